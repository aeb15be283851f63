#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace ZoDor {

// How a supported USB-HID display carries the byte stream.
enum class HidProductKind {
    Native,        // speaks the protocols directly over HID reports
    SerialBridge,  // its HID interface leads to a serial line, configured by output reports
};

struct HidProduct {
    std::uint16_t productId;
    HidProductKind kind;
};

// The supported product ids of the configured vendor (see HidVendorId.h).
inline constexpr std::array<HidProduct, 25> kSupportedHidProducts{{
    {0x0033, HidProductKind::Native},       {0x0054, HidProductKind::Native},
    {0x0055, HidProductKind::Native},       {0x0061, HidProductKind::Native},
    {0x0064, HidProductKind::Native},       {0x0081, HidProductKind::Native},
    {0x0082, HidProductKind::Native},       {0x0083, HidProductKind::Native},
    {0x0084, HidProductKind::Native},       {0x0086, HidProductKind::Native},
    {0x0087, HidProductKind::Native},       {0x008A, HidProductKind::Native},
    {0x008B, HidProductKind::Native},       {0x0003, HidProductKind::SerialBridge},
    {0x0005, HidProductKind::SerialBridge}, {0x0032, HidProductKind::SerialBridge},
    {0x0036, HidProductKind::SerialBridge}, {0x0038, HidProductKind::SerialBridge},
    {0x003A, HidProductKind::SerialBridge}, {0x0044, HidProductKind::SerialBridge},
    {0x0072, HidProductKind::SerialBridge}, {0x0074, HidProductKind::SerialBridge},
    {0x0078, HidProductKind::SerialBridge}, {0x008C, HidProductKind::SerialBridge},
    {0x0090, HidProductKind::SerialBridge},
}};

// The kind of a supported product id; nothing for an id outside the table.
std::optional<HidProductKind> supportedHidProductKind(std::uint16_t productId);

// Only the native ids: every other id, supported or not, is treated as a serial bridge by
// HidPort.
bool isNativeHidProduct(std::uint16_t productId);

}  // namespace ZoDor
