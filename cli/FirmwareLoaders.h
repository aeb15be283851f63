#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrix {

// The two loaders that put a main firmware on a display, as the tool names them. Their
// record rules differ (the IAP loader's record packet holds 95 characters of record text, the
// EPROM loader takes any Intel HEX record) and so do their file sets (the EPROM loader takes
// NAME.H00 with its continuation files NAME.H01 to NAME.H08, the IAP loader one file).
enum class FirmwareLoader { Eprom, Iap };

struct FirmwareLoaderRow {
    FirmwareLoader loader;
    std::string_view key;      // for --loader and JSON: "eprom", "iap"
    std::wstring_view family;  // the strategy class the library selects for it
    std::string_view rule;     // what its check asks of a record, for the help text
};

std::span<const FirmwareLoaderRow> firmwareLoaders();
const FirmwareLoaderRow& loaderRow(FirmwareLoader loader);
// The loader as people read it: "EPROM loader", "IAP loader over USB-HID".
std::string loaderWords(FirmwareLoader loader);
std::optional<FirmwareLoader> loaderByKey(std::string_view key);
// The loader of a firmware-upload strategy family; none for the null strategy.
std::optional<FirmwareLoader> loaderOfFamily(std::wstring_view family);
// The loader the library selects for model `deviceType`; none when the model has no firmware
// upload.
std::optional<FirmwareLoader> loaderOfModel(std::uint8_t deviceType);

}  // namespace kestrix
