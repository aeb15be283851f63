/*
 * Turns an exception of the device library into the one-line failure the tool prints. A table of
 * class tests gives the exception a kind, the kind picks cause and wording, and an exception
 * without a row counts as a device failure. The failures are returned, not thrown, so the caller
 * decides when to throw.
 */
#include "cli/DisplayOperation.h"

#include <array>

#include "cli/PrintableText.h"
#include "cli/StrategyWords.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

enum class Kind { NotSupported, NoSuchFile, BadArgument };

// The cast also accepts classes derived from E. Each instantiation has the same signature, which
// lets the table hold them as plain function pointers.
template <class E>
bool isA(const ZoDor::KxException& e) {
    return dynamic_cast<const E*>(&e) != nullptr;
}

struct KindRow {
    bool (*matches)(const ZoDor::KxException&);
    Kind kind;
};

// Rows are tried from the top and the first match wins, so a derived class with a kind of its own
// must stand above its base.
constexpr std::array kKinds = std::to_array<KindRow>({
    {isA<ZoDor::WrongProtocolVersionException>, Kind::NotSupported},
    {isA<ZoDor::FileNotFoundOnDeviceException>, Kind::NoSuchFile},
    {isA<ZoDor::IllegalSourceFileNameException>, Kind::BadArgument},
    {isA<ZoDor::IllegalTargetFileNameException>, Kind::BadArgument},
    {isA<ZoDor::PathTooLongException>, Kind::BadArgument},
    {isA<ZoDor::InvalidArgumentException>, Kind::BadArgument},
});

}  // namespace

std::string displayWords(const ChosenDevice& chosen) {
    // chosen.device must not be null here or in notSupported.
    const ZoDor::KestrixDevice& device = *chosen.device;
    const std::string model = ZoDor::toUtf8(device.getDeviceName(nullptr));
    const std::string who = model.empty() ? "the display with device-type code " +
                                                std::to_string(device.getDeviceType())
                                          : "the " + model;
    return who + " on " + chosen.place.name();
}

ToolFailure notSupported(const ChosenDevice& chosen, const OperationWords& operation) {
    const ZoDor::StrategyFamilies families = chosen.device->getSelectedFamilies();
    const std::wstring_view family = families[static_cast<std::size_t>(operation.family)];
    return ToolFailure(
        Cause::NotSupported,
        operation.doing + " (" + operation.command + ") is not supported by " +
            displayWords(chosen) + " (its " +
            ZoDor::toUtf8(ZoDor::StrategySelection::interfaceName(operation.family)) + ": " +
            familyWords(family) + ")");
}

ToolFailure operationFailure(const ChosenDevice& chosen, const OperationWords& operation,
                             const ZoDor::KxException& failure) {
    const std::string text = oneLine(failure.getMessage());
    for (const KindRow& row : kKinds) {
        if (!row.matches(failure)) {
            continue;
        }
        switch (row.kind) {
            case Kind::NotSupported:
                // The library's text is dropped in this case; the line names the display's
                // protocol family instead.
                return notSupported(chosen, operation);
            case Kind::NoSuchFile:
                return ToolFailure(
                    Cause::NotFound,
                    operation.command + ": " + displayWords(chosen) + " has no such file: " + text);
            case Kind::BadArgument:
                return ToolFailure(Cause::Usage, operation.command + ": " + text);
        }
    }
    // Reached only when no row matched, since each case above returns.
    return ToolFailure(Cause::DeviceFailed,
                       operation.command + " failed on " + displayWords(chosen) + ": " + text);
}

}  // namespace kestrix
