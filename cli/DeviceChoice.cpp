/*
 * Turns the device choice options into one constructed device and the place it is on. A COM port
 * or USB-HID path is opened directly; a number, a serial number or no choice at all goes through a
 * search, whose list then gives up the chosen device. With no choice but a simulation present, its
 * first display is opened directly instead. Each path returns a ChosenDevice that owns the device,
 * or ends in an exception.
 */
#include "cli/DeviceChoice.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "cli/ComPortArgument.h"
#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/EmbeddedSimulation.h"
#include "cli/PrintableText.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/ComPortMap.h"
#include "devicelib/platform/DeviceNode.h"
#include "devicelib/platform/Text.h"
#include "devicelib/port/DevicePath.h"

namespace kestrix {
namespace {

constexpr int kMostDisplays = 9999;
constexpr int kReadSerialNumber = ZoDor::ServiceCode::kReadSerialNumber;

// The COM number that `argument` names in the machine's COM map.
int comNumberOf(const ComPortArgument& argument, const std::vector<ZoDor::ComPortMapEntry>& map) {
    // The number is 0 when the argument names a tty path instead.
    if (argument.number != 0) {
        if (!PortPlace::com(argument.number, map).mapped) {
            throw ToolFailure(Cause::NoSuchPort, "there is no COM" +
                                                     std::to_string(argument.number) +
                                                     " on this machine (see kestrix ports)");
        }
        return argument.number;
    }
    if (ZoDor::inspectDeviceNode(argument.ttyPath).state == ZoDor::DeviceNodeState::Missing) {
        throw ToolFailure(Cause::NoSuchPort, argument.ttyPath + " does not exist");
    }
    for (const ZoDor::ComPortMapEntry& entry : map) {
        std::error_code ignored;
        // Equal text is tried first; equivalent() then recognises another name of the same file,
        // such as a symbolic link. Its errors, for instance for a mapped tty that is absent, count
        // as no match.
        if (entry.devicePath == argument.ttyPath ||
            std::filesystem::equivalent(entry.devicePath, argument.ttyPath, ignored)) {
            return entry.number;
        }
    }
    throw ToolFailure(Cause::NoSuchPort, argument.ttyPath +
                                             " is not a COM port of this machine (see kestrix "
                                             "ports)");
}

// Constructs the device on `place`, telling the cause when that fails.
std::unique_ptr<ZoDor::KestrixDevice> openDirectly(ToolContext& context, const PortPlace& place) {
    context.console.status("Asking " + place.name() + " for a display...");
    // Handed to the constructor and, if that fails, to diagnosePort() together with the exception.
    ZoDor::IdentificationProgress progress;
    std::exception_ptr failure;
    std::unique_ptr<ZoDor::KestrixDevice> device;
    try {
        device = place.comPort != 0
                     ? std::make_unique<ZoDor::KestrixDevice>(place.comPort, &progress)
                     : std::make_unique<ZoDor::KestrixDevice>(ZoDor::fromUtf8(place.devicePath),
                                                              &progress);
    } catch (...) {
        // The exception is held back instead of leaving at once, so that the status line is
        // cleared and a stop request wins over the failure.
        failure = std::current_exception();
    }
    context.console.clearStatus();
    // A device that was opened just before the stop is freed by the unique_ptr as this throws.
    context.stop.throwIfRequested();
    if (device) {
        return device;
    }
    if (const auto problem = diagnosePort(place, failure, progress)) {
        // The library's own words go to the verbose notes only if the message does not already
        // quote them.
        if (!problem->libraryText.empty() &&
            problem->message.find(problem->libraryText) == std::string::npos) {
            context.console.note("the library says: " + problem->libraryText);
        }
        throw ToolFailure(problem->cause, problem->message);
    }
    throw ToolFailure(Cause::NotFound, "no display answers on " + place.nameWithPath());
}

ChosenDevice onCom(ToolContext& context, const ComPortArgument& argument) {
    // One reading of the map serves both the lookup and the place, so the two cannot disagree.
    const std::vector<ZoDor::ComPortMapEntry> map = ZoDor::readComPortMap();
    ChosenDevice chosen;
    chosen.place = PortPlace::com(comNumberOf(argument, map), map);
    chosen.device = openDirectly(context, chosen.place);
    return chosen;
}

ChosenDevice onHid(ToolContext& context, const std::string& path) {
    // checkDevicePath() needs somewhere to put the product ID; only its verdict is used here.
    std::uint16_t productId = 0;
    if (!ZoDor::checkDevicePath(ZoDor::fromUtf8(path), productId)) {
        throw ToolFailure(Cause::Usage, "'" + path +
                                            "' is not the path of a supported USB-HID display "
                                            "(kestrix ports lists the USB-HID devices)");
    }
    ChosenDevice chosen;
    chosen.place = PortPlace::hid(path);
    chosen.device = openDirectly(context, chosen.place);
    return chosen;
}

// Takes display `index` (0-based) out of the search's list.
ChosenDevice take(SearchResult& result, int index) {
    ZoDor::KestrixDevice* device = result.displays->getDevice(index);
    // The pointer stays in use after the removal and then passes to the unique_ptr, so that
    // `chosen` owns the device. The list has changed by then, so indexes taken earlier should not
    // be used again.
    result.displays->removeDevice(device);
    ChosenDevice chosen;
    chosen.device.reset(device);
    chosen.place = device->isUsbHid()
                       ? PortPlace::hid(ZoDor::toUtf8(device->getHidPath()))
                       : PortPlace::com(device->getComPort(), ZoDor::readComPortMap());
    return chosen;
}

// An unsupported service or a library exception gives an empty text, so one display that cannot
// tell its number does not end the search through the others. bySearch() compares only with a
// non-empty choice, so the empty text matches nothing.
std::string serialOf(const ZoDor::KestrixDevice& device) {
    if (!device.isServiceSupported(kReadSerialNumber)) {
        return {};
    }
    try {
        return deviceText(device.getSerialNumber());
    } catch (const ZoDor::KxException&) {
        return {};
    }
}

ChosenDevice bySearch(ToolContext& context) {
    const DeviceChoiceOptions& choice = context.options.device;
    SearchResult result = searchDisplays(context);
    const int count = result.displays->getNumberOfDevices();
    if (count == 0) {
        throw nothingFound(result);
    }
    reportSearchProblems(context, result);
    if (!choice.device.empty()) {
        // The option's form was checked at parsing, with the same limit. With two displays found,
        // 3 exceeds the count and throws, while 2 takes index 1.
        const int number = parsePositiveNumber(choice.device, kMostDisplays).value_or(0);
        if (number > count) {
            throw ToolFailure(Cause::NotFound, "there is no display " + choice.device +
                                                   ": the search found " + std::to_string(count) +
                                                   (count == 1 ? " display" : " displays"));
        }
        return take(result, number - 1);
    }
    if (!choice.serial.empty()) {
        for (int i = 0; i < count; ++i) {
            // With equal serial numbers the first display in the list wins.
            if (serialOf(*result.displays->getDevice(i)) == choice.serial) {
                return take(result, i);
            }
        }
        throw ToolFailure(Cause::NotFound, "no display has the serial number " + choice.serial +
                                               " (kestrix list shows the serial numbers)");
    }
    if (count > 1) {
        throw ToolFailure(Cause::Usage, std::to_string(count) +
                                            " displays found; choose one with --device N (1 to " +
                                            std::to_string(count) + ") or --serial TEXT");
    }
    return take(result, 0);
}

}  // namespace

ChosenDevice chooseDevice(ToolContext& context) {
    const DeviceChoiceOptions& choice = context.options.device;
    if (!choice.com.empty()) {
        std::string problem;
        const auto argument = parseComPortArgument(choice.com, problem);
        if (!argument) {
            throw ToolFailure(Cause::Usage, "--com: '" + choice.com + "' " + problem);
        }
        return onCom(context, *argument);
    }
    if (!choice.hid.empty()) {
        return onHid(context, choice.hid);
    }
    // front() needs at least one simulated display, which this condition makes sure of.
    if (choice.device.empty() && choice.serial.empty() && !context.simulation.empty()) {
        const EmbeddedSimulation::Display& first = context.simulation.displays().front();
        // A comPort of 0 marks a display that is reached by its USB-HID path.
        if (first.comPort != 0) {
            return onCom(context, ComPortArgument{first.comPort, {}});
        }
        return onHid(context, first.hidPath);
    }
    return bySearch(context);
}

}  // namespace kestrix
