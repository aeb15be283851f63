#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "devicelib/core/ServiceCode.h"

// The device services and device-type groups the update sequence decides by.
namespace UpdaterServices {

inline constexpr int kFirmwareUpload = ZoDor::ServiceCode::kFirmwareUpload;
inline constexpr int kBrailleTableNames = ZoDor::ServiceCode::kBrailleTableNames;
inline constexpr int kBrailleProcessor = ZoDor::ServiceCode::kBrailleProcessorFirmware;
inline constexpr int kUsbProcessor = ZoDor::ServiceCode::kUsbProcessorFirmware;

}  // namespace UpdaterServices

namespace UpdaterModels {

// Models that get system files.
inline constexpr std::uint8_t kSystemFileTypes[] = {5,   84,  85,  97,  100, 114, 116,
                                                    120, 129, 130, 131, 132, 134, 135};
// The system-file models with a file system of folders.
inline constexpr std::uint8_t kFileSystemTypes[] = {84, 85, 97, 100};
// Models whose protocol version is read again after the firmware upload.
inline constexpr std::uint8_t kRefreshedTypes[] = {5, 84, 85, 97, 100, 114, 116, 120};
// The model that is asked for availability before every file of its lists.
inline constexpr std::uint8_t kAlwaysAvailabilityType = 100;

inline bool isIn(std::span<const std::uint8_t> group, std::uint8_t type) {
    return std::find(group.begin(), group.end(), type) != group.end();
}

}  // namespace UpdaterModels
