/*
 * Turns the exception that ended a port probe into a cause for the tool and one line for the user.
 * A PortPlace, built by com() or hid(), says which port was meant and which file lies behind it.
 * diagnosePort() sorts the exception by type, looks at how far identification came, and then
 * examines the node itself: presence, permission, other holders. The first test that fits returns,
 * so their order decides the outcome.
 */
#include "cli/PortDiagnosis.h"

#include "cli/PrintableText.h"
#include "devicelib/core/ModelTable.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/DeviceNode.h"
#include "devicelib/platform/HidBackend.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

using ZoDor::StrategyInterface;

// UnableToOpenPort is what a COM port throws when it stays held by someone else;
// ErrorOnInitialization is what it throws for a node it cannot open at all.
enum class Kind { NothingThere, UnableToOpen, CannotInitialize, Other };

// Sorts the exception by rethrowing it into typed handlers. `failure` must not be null, as
// rethrowing a null pointer is undefined; diagnosePort() returns before that.
Kind kindOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ZoDor::NoDeviceFoundException&) {
        return Kind::NothingThere;
    } catch (const ZoDor::UnableToOpenPortException&) {
        return Kind::UnableToOpen;
    } catch (const ZoDor::ErrorOnInitializationException&) {
        return Kind::CannotInitialize;
    } catch (...) {
        return Kind::Other;
    }
}

// The model with its article, ready for use inside a sentence. A code 7 without a name would give
// "a display with device-type code 7".
std::string modelWords(std::uint8_t deviceType) {
    const std::wstring name = ZoDor::ModelTable::deviceName(deviceType, nullptr);
    if (name.empty()) {
        return "a display with device-type code " + std::to_string(deviceType);
    }
    const std::string text = ZoDor::toUtf8(name);
    const bool vowel = std::string_view("AEIOU").find(text.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + text;
}

// Each branch has to be a noun phrase, because diagnosePort() puts " failed: " after it.
std::string stepWords(const std::optional<StrategyInterface>& creating) {
    if (!creating) {
        return "setting it up";
    }
    switch (*creating) {
        case StrategyInterface::SerialNumber:
            return "its serial number query";
        case StrategyInterface::FirmwareVersion:
            return "its firmware version query";
        case StrategyInterface::BluetoothVersion:
            return "its Bluetooth variant query";
        default:
            return "its " + ZoDor::toUtf8(ZoDor::StrategySelection::interfaceName(*creating)) +
                   " setup";
    }
}

// A holder "term" with pid 812 and one without a command and pid 90 give "term (pid 812), a
// process (pid 90)". The command is text from outside, so deviceText() escapes its control
// characters.
std::string holdersText(const std::vector<ZoDor::DeviceNodeHolder>& holders) {
    std::string text;
    for (const ZoDor::DeviceNodeHolder& h : holders) {
        text += (text.empty() ? "" : ", ") +
                (h.command.empty() ? std::string("a process")
                                   : deviceText(ZoDor::fromUtf8(h.command))) +
                " (pid " + std::to_string(h.pid) + ")";
    }
    return text;
}

}  // namespace

PortPlace PortPlace::com(int number, const std::vector<ZoDor::ComPortMapEntry>& map) {
    PortPlace place;
    place.comPort = number;
    // The member's default is true, so it is cleared before the search and only a match sets it
    // again. A number the map lacks keeps an empty path and node.
    place.mapped = false;
    for (const ZoDor::ComPortMapEntry& entry : map) {
        if (entry.number == number) {
            place.devicePath = entry.devicePath;
            place.node = entry.devicePath;
            place.mapped = true;
            break;
        }
    }
    return place;
}

// comPort stays 0, which marks the place as USB-HID in the later tests. When no node is found for
// the path, node is left empty and nothing is reported here.
PortPlace PortPlace::hid(const std::string& path) {
    PortPlace place;
    place.devicePath = path;
    place.node = ZoDor::hidDeviceNode(ZoDor::fromUtf8(path)).value_or(std::string());
    return place;
}

std::string PortPlace::name() const {
    return comPort != 0 ? "COM" + std::to_string(comPort) : devicePath;
}

std::string PortPlace::nameWithPath() const {
    if (comPort == 0 || devicePath.empty()) {
        return name();
    }
    return name() + " (" + devicePath + ")";
}

// The library's exceptions are caught first, so that their wide text from getMessage() is used and
// not what(). A null pointer gives an empty text.
std::string failureText(const std::exception_ptr& failure) {
    if (!failure) {
        return {};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ZoDor::KxException& e) {
        return oneLine(e.getMessage());
    } catch (const std::exception& e) {
        return oneLine(ZoDor::fromUtf8(e.what()));
    } catch (...) {
        return "an unknown failure";
    }
}

std::optional<PortProblem> diagnosePort(const PortPlace& place, const std::exception_ptr& failure,
                                        const ZoDor::IdentificationProgress& identification) {
    if (!failure) {
        return std::nullopt;
    }
    const Kind kind = kindOf(failure);
    PortProblem problem;
    problem.libraryText = failureText(failure);
    // This has to come before the test for NothingThere: a nonzero type code means that a display
    // answered, so even a "no device found" exception is then a failed setup and must not be
    // passed over as silence.
    if (identification.deviceType != 0) {
        problem.cause = Cause::SetupFailed;
        problem.message = place.name() + ": " + modelWords(identification.deviceType) +
                          " answered, but " + stepWords(identification.creating) +
                          " failed: " + problem.libraryText;
        return problem;
    }
    if (kind == Kind::NothingThere) {
        return std::nullopt;
    }
    if (kind == Kind::Other) {
        problem.cause = Cause::DeviceFailed;
        problem.message = place.nameWithPath() + ": " + problem.libraryText;
        return problem;
    }
    // Only the two kinds about opening a port get this far. The map is checked first, since an
    // unmapped number has no node to examine.
    if (place.comPort != 0 && !place.mapped) {
        problem.cause = Cause::NoSuchPort;
        problem.message = "there is no COM" + std::to_string(place.comPort) +
                          " on this machine (see kestrix ports)";
        return problem;
    }
    // Without a node there is nothing to inspect: a mapped COM port falls back on the library's
    // text, while a USB-HID path counts as gone.
    if (place.node.empty()) {
        problem.cause = place.comPort != 0 ? Cause::OpenFailed : Cause::NoSuchPort;
        problem.message = place.comPort != 0
                              ? place.nameWithPath() + " cannot be opened: " + problem.libraryText
                              : place.name() + " is not there any more";
        return problem;
    }
    const ZoDor::DeviceNodeFacts facts = ZoDor::inspectDeviceNode(place.node);
    if (facts.state == ZoDor::DeviceNodeState::Missing) {
        problem.cause = Cause::NoSuchPort;
        problem.message = place.comPort != 0 ? "there is no device behind " + place.name() + ": " +
                                                   place.node + " does not exist"
                                             : place.name() + " is not there any more";
        return problem;
    }
    if (facts.state == ZoDor::DeviceNodeState::PermissionDenied) {
        problem.cause = Cause::PermissionDenied;
        problem.message = "permission denied on " + place.node + " (" +
                          (place.comPort != 0 ? place.name() : "USB-HID " + place.name()) +
                          "); see Device permissions in the README";
        return problem;
    }
    const std::vector<ZoDor::DeviceNodeHolder> holders = ZoDor::processesHoldingNode(place.node);
    // A holder that was found settles it for both kinds. With none found, UnableToOpen on a COM
    // port still counts as busy, because that exception stands for a port held elsewhere, and the
    // message then names nobody. A USB-HID device without a known holder goes on to OpenFailed.
    if (!holders.empty() || (kind == Kind::UnableToOpen && place.comPort != 0)) {
        problem.cause = Cause::PortBusy;
        problem.message = place.nameWithPath() + " is in use by another program" +
                          (holders.empty() ? "" : ": " + holdersText(holders));
        return problem;
    }
    problem.cause = Cause::OpenFailed;
    problem.message = place.nameWithPath() + " cannot be opened: " + problem.libraryText;
    return problem;
}

}  // namespace kestrix
