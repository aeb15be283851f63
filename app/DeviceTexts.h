#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/StringTable.h"

namespace ZoDor {
class KestrixDevice;
}

// The texts that describe a device to the user: the model name in lists and in sentences,
// the chooser's and the progress dialog's device line, and the confirmation question.
// Reads only cached device state (no port traffic); UI thread.
class DeviceTexts {
public:
    // The longest device line (a chooser entry keeps room for its terminator).
    static constexpr std::size_t kMaxDeviceTextChars = 259;

    explicit DeviceTexts(const StringTable& texts) : texts_(texts) {}

    // "Unknown" ("Unbekannt") for a type without a name of its own.
    std::wstring getModelName(std::uint8_t type) const;
    // "Kestrix device" ("des Kestrix Gerätes") for a type without a name of its own.
    std::wstring getModelNameInSentence(std::uint8_t type) const;
    // The serial number of a device that supports reading it and has one; an empty or
    // refused answer counts as none.
    static std::optional<std::wstring> serialNumberOf(const ZoDor::KestrixDevice& device);
    // Model, serial number in parentheses when there is one, and the port.
    std::wstring deviceText(const ZoDor::KestrixDevice& device) const;
    // Whether to update the device's firmware (with its serial number when there is one).
    std::wstring confirmationQuestion(const ZoDor::KestrixDevice& device) const;

private:
    const StringTable& texts_;
};
