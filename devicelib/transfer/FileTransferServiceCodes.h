#pragma once

#include <algorithm>
#include <array>
#include <span>

namespace ZoDor {

// The service codes the file transfer and Vellix maintenance strategies answer yes to, as
// data: each generation's set is its parent's and what it adds. The devices define most of
// these codes only by the family that answers them.
namespace file_service {

inline constexpr int kFileTransfer = 4;
inline constexpr int kVellixFileTransfer = 17;
inline constexpr int kDirectoriesFirst = 31;
inline constexpr int kDirectoriesSecond = 32;
inline constexpr int kFolderList = 33;

inline constexpr std::array<int, 6> kBrailleSystem2000 = {kFileTransfer, 5, 6, 7, 8, 15};
inline constexpr std::array<int, 2> kAddedBy2005 = {9, 10};
inline constexpr std::array<int, 2> kAddedBy20010 = {18, 20};
inline constexpr std::array<int, 2> kAddedByDiRevAz = {kDirectoriesFirst, kDirectoriesSecond};
inline constexpr std::array<int, 1> kAddedByDiRevAz102 = {kFolderList};
inline constexpr std::array<int, 2> kVellix = {kFileTransfer, kVellixFileTransfer};
inline constexpr std::array<int, 3> kVellixMaintenance = {2, 3, 14};

inline bool contains(std::span<const int> codes, int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace file_service
}  // namespace ZoDor
