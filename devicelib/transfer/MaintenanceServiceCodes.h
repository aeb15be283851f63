#pragma once

#include <algorithm>
#include <array>
#include <span>

#include "devicelib/core/ServiceCode.h"

namespace ZoDor {

// The service codes the BrailleSystem, DiRevAz and Qdx maintenance strategies answer yes to,
// as data: each generation's set is its parent's and what it adds. The DiRevAz classes add the
// braille-table codes only when the device answered a protocol version.
namespace maintenance_service {

using C = ServiceCode;

inline constexpr std::array<int, 1> kBrailleSystem2000 = {C::kBrailleTables};
inline constexpr std::array<int, 1> kAddedBy2005 = {C::kBrailleTableBackwardSearch};
inline constexpr std::array<int, 1> kAddedBy20010 = {C::kBrailleSystem20010Maintenance19};
inline constexpr std::array<int, 1> kAddedBy428 = {C::kBrailleTableNames};
inline constexpr std::array<int, 6> kDiRevAz = {
    C::kDiRevAzQdxMaintenance23, C::kDiRevAzQdxMaintenance24, C::kDiRevAzQdxMaintenance25,
    C::kDiRevAzQdxMaintenance26, C::kRealTimeClock,           C::kDiRevAzMaintenance28};
inline constexpr std::array<int, 1> kAddedByDiRevAz103 = {C::kDiRevAzVersion103Maintenance};
inline constexpr std::array<int, 4> kQdx = {
    C::kDiRevAzQdxMaintenance23, C::kDiRevAzQdxMaintenance24, C::kDiRevAzQdxMaintenance25,
    C::kDiRevAzQdxMaintenance26};

inline bool contains(std::span<const int> codes, int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace maintenance_service
}  // namespace ZoDor
