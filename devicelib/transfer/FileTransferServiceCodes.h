#pragma once

#include <algorithm>
#include <array>
#include <span>

#include "devicelib/core/ServiceCode.h"

namespace ZoDor {

// The service codes the file transfer and Vellix maintenance strategies answer yes to, as
// data: each generation's set is its parent's and what it adds. The devices define most of
// these codes only by the family that answers them.
namespace file_service {

using C = ServiceCode;
inline constexpr int kFileTransfer = C::kFileTransfer;
inline constexpr int kVellixFileTransfer = C::kVellixFileTransfer;
inline constexpr int kDirectoriesFirst = C::kDirectories;
inline constexpr int kDirectoriesSecond = C::kFolders;
inline constexpr int kFolderList = C::kDiRevAzVersion102FileTransfer;

inline constexpr std::array<int, 6> kBrailleSystem2000 = {kFileTransfer,
                                                          C::kBrailleSystemFileTransfer5,
                                                          C::kBrailleSystemFileTransfer6,
                                                          C::kBrailleSystemFileTransfer7,
                                                          C::kBrailleSystemFileTransfer8,
                                                          C::kBrailleSystemFileTransfer15};
inline constexpr std::array<int, 2> kAddedBy2005 = {C::kBrailleSystem2005FileTransfer9,
                                                    C::kBrailleSystem2005FileTransfer10};
inline constexpr std::array<int, 2> kAddedBy20010 = {C::kBrailleSystem20010FileTransfer18,
                                                     C::kBrailleSystem20010FileTransfer20};
inline constexpr std::array<int, 2> kAddedByDiRevAz = {kDirectoriesFirst, kDirectoriesSecond};
inline constexpr std::array<int, 1> kAddedByDiRevAz102 = {kFolderList};
inline constexpr std::array<int, 2> kVellix = {kFileTransfer, kVellixFileTransfer};
inline constexpr std::array<int, 3> kVellixMaintenance = {
    C::kVellixMaintenance2, C::kVellixMaintenance3, C::kBrailleTables};

inline bool contains(std::span<const int> codes, int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace file_service
}  // namespace ZoDor
