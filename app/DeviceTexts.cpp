/*
 * Composes the texts that name a device from its type byte, serial number and port. The type
 * selects a pair of text ids, one for lists and one for use inside a sentence, with a fallback
 * pair for types not in the table. The device line and the confirmation question both ask
 * serialNumberOf first, and a missing number selects a template without that placeholder instead
 * of failing.
 */
#include "app/DeviceTexts.h"

#include "app/TextFormat.h"
#include "app/UpdaterTexts.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/KxException.h"

namespace {

struct ModelTexts {
    std::uint8_t type;
    int listId;
    int sentenceId;
};

// Searched from the front by type, so the row order carries no meaning, but a second row for the
// same type would not be reached.
constexpr ModelTexts kModelTexts[] = {
    {4, 116, 106},   {5, 115, 105},   {50, 123, 113},  {53, 120, 110},  {54, 121, 111},
    {56, 122, 112},  {84, 151, 150},  {97, 172, 173},  {100, 168, 171}, {114, 117, 107},
    {116, 118, 108}, {120, 119, 109}, {129, 155, 161}, {130, 156, 162}, {131, 157, 163},
    {132, 158, 164}, {134, 159, 165}, {135, 160, 166},
};
// Kept outside the table, so its type 0 is not compared; type 133, for example, has no row and
// gets this entry.
constexpr ModelTexts kOtherModel = {0, UpdaterText::kUnknownModel, 114};

const ModelTexts& modelTexts(std::uint8_t type) {
    for (const ModelTexts& entry : kModelTexts) {
        if (entry.type == type) {
            return entry;
        }
    }
    return kOtherModel;
}

}  // namespace

std::wstring DeviceTexts::getModelName(std::uint8_t type) const {
    return texts_.loadString(modelTexts(type).listId);
}

std::wstring DeviceTexts::getModelNameInSentence(std::uint8_t type) const {
    return texts_.loadString(modelTexts(type).sentenceId);
}

std::optional<std::wstring> DeviceTexts::serialNumberOf(const ZoDor::KestrixDevice& device) {
    // Asked first so that a device without this service is not asked for its number.
    if (!device.isServiceSupported(ZoDor::ServiceCode::kReadSerialNumber)) {
        return std::nullopt;
    }
    try {
        std::wstring serial = device.getSerialNumber();
        if (serial.empty()) {
            return std::nullopt;
        }
        // Only KxException is turned into "no number"; other exceptions pass to the caller.
        return serial;
    } catch (const ZoDor::KxException&) {
        return std::nullopt;
    }
}

std::wstring DeviceTexts::deviceText(const ZoDor::KestrixDevice& device) const {
    const std::wstring model = getModelName(device.getDeviceType());
    const std::optional<std::wstring> serial = serialNumberOf(device);
    const std::wstring port =
        device.isUsbHid() ? texts_.loadString(UpdaterText::kAtUsbHid)
                          : fillPlaceholders(texts_.loadString(UpdaterText::kAtComPort),
                                             {std::to_wstring(device.getComPort())},
                                             StringTable::maxCharsFor(UpdaterText::kAtComPort) - 1);
    if (serial) {
        // Template and value list belong together: the port is the third value here but the second
        // in the template without a serial number.
        return fillPlaceholders(texts_.loadString(UpdaterText::kDeviceWithSerial),
                                {model, *serial, port}, kMaxDeviceTextChars);
    }
    return fillPlaceholders(texts_.loadString(UpdaterText::kDeviceWithoutSerial), {model, port},
                            kMaxDeviceTextChars);
}

std::wstring DeviceTexts::confirmationQuestion(const ZoDor::KestrixDevice& device) const {
    const std::wstring model = getModelNameInSentence(device.getDeviceType());
    const std::optional<std::wstring> serial = serialNumberOf(device);
    if (serial) {
        // The length limit comes from the same text id as the template, so change both together.
        return fillPlaceholders(texts_.loadString(UpdaterText::kConfirmWithSerial),
                                {model, *serial},
                                StringTable::maxCharsFor(UpdaterText::kConfirmWithSerial) - 1);
    }
    return fillPlaceholders(texts_.loadString(UpdaterText::kConfirmWithoutSerial), {model},
                            StringTable::maxCharsFor(UpdaterText::kConfirmWithoutSerial) - 1);
}
