/*
 * Ties each firmware loader to its key, its strategy family and its rule in one table, which the
 * lookups search row by row. loaderOfModel gets the family from the library's strategy selection
 * and passes it to loaderOfFamily, so a model's loader follows from the table too.
 */
#include "cli/FirmwareLoaders.h"

#include <array>

#include "cli/StrategyWords.h"
#include "devicelib/core/StrategySelection.h"

namespace kestrix {
namespace {

// The family text must equal the name the library selects, character for character; otherwise
// loaderOfFamily finds nothing and the model counts as having no upload.
constexpr std::array kLoaders = std::to_array<FirmwareLoaderRow>({
    {FirmwareLoader::Eprom, "eprom", L"EpromVersion11FirmwareUploadStrategy",
     "NAME.H00 and its continuation files NAME.H01 to NAME.H08, records of any length"},
    {FirmwareLoader::Iap, "iap", L"DiRevAzFirmwareUploadStrategy",
     "one file, records of at most 95 characters"},
});

// The firmware upload families do not depend on the protocol version.
constexpr std::uint16_t kAnyVersion = 0;

}  // namespace

std::span<const FirmwareLoaderRow> firmwareLoaders() { return kLoaders; }

const FirmwareLoaderRow& loaderRow(FirmwareLoader loader) {
    for (const FirmwareLoaderRow& row : kLoaders) {
        if (row.loader == loader) {
            return row;
        }
    }
    // Both enum values have a row, so this just completes the function; a new value without a row
    // would pass for the first one.
    return kLoaders.front();
}

std::string loaderWords(FirmwareLoader loader) { return familyWords(loaderRow(loader).family); }

std::optional<FirmwareLoader> loaderByKey(std::string_view key) {
    for (const FirmwareLoaderRow& row : kLoaders) {
        if (row.key == key) {
            return row.loader;
        }
    }
    return std::nullopt;
}

std::optional<FirmwareLoader> loaderOfFamily(std::wstring_view family) {
    for (const FirmwareLoaderRow& row : kLoaders) {
        if (row.family == family) {
            return row.loader;
        }
    }
    return std::nullopt;
}

std::optional<FirmwareLoader> loaderOfModel(std::uint8_t deviceType) {
    const ZoDor::StrategyFamilies families =
        ZoDor::StrategySelection::selectAll(deviceType, kAnyVersion);
    // A family that is not in the table gives nullopt.
    return loaderOfFamily(
        families[static_cast<std::size_t>(ZoDor::StrategyInterface::FirmwareUpload)]);
}

}  // namespace kestrix
