/*
 * Holds the known models in one constant array sorted by device-type code and answers lookups from
 * it. Every query by code goes through find, a binary search, and turns an unknown code into an
 * empty or zero answer instead of an error. One model has its name supplied by a DeviceNameSource
 * at call time.
 */
#include "devicelib/core/ModelTable.h"

#include <algorithm>
#include <array>

#include "devicelib/core/DeviceNameSource.h"

namespace ZoDor {

namespace {

// Some cell counts differ from the number in the name (code 130: 24, code 136: 80); they are
// what the devices have.
using G = ModelGroup;
// Shared group sets, so that models of one kind cannot drift apart. The bits are joined: 2 | 64 |
// 128 gives 194 here.
constexpr ModelGroups kBrailleSystemModel = G::BrailleSystem | G::InfoMode | G::EpromLoader;
constexpr ModelGroups kInfoModeModel = G::InfoMode | G::EpromLoader | G::ServiceInfo;
constexpr ModelGroups kPlanovaModel = G::Planova | G::Qdx | G::ServiceInfo;

// The size must match the rows: a missing row would leave a last entry with code 0, which fails
// the order check below. An empty {} means the model is in no group.
constexpr std::array<ModelTable::Entry, 31> kModels{{
    {1, L"Tessano 24", 0, {}},
    {2, L"Tessano 24", 0, {}},
    {4, L"Pelion", 0, G::EpromLoader},
    {5, L"Corvelle", 40, kBrailleSystemModel},
    {50, L"RDX Navora", 16, G::InfoMode | G::EpromLoader},
    {51, L"Zelo 16", 16, G::Qdx | G::ServiceInfo},
    {53, L"Keyloom", 0, G::EpromLoader},
    {54, L"Tessano Nova 64", 64, kInfoModeModel},
    {56, L"Tessano Nova 88", 88, kInfoModeModel},
    {58, L"Tessano Linka 88", 88, kInfoModeModel},
    {68, L"Eloria", 40, G::InfoMode | G::ServiceInfo},
    {84, L"Vivanta", 40, G::DiRevAzEarly | G::ServiceInfo},
    {85, L"Linkara", 40, G::DiRevAzEarly | G::ServiceInfo},
    {97, L"Rilavo", 16, G::DiRevAzLate | G::ServiceInfo},
    {100, L"Solvina", 40, G::DiRevAzLate | G::ServiceInfo},
    {114, L"Mirabel", 20, kBrailleSystemModel},
    {116, L"Lumira 40", 40, kBrailleSystemModel},
    {120, L"Lumira 80", 80, kBrailleSystemModel},
    {128, L"Tessano 24", 20, {}},
    {129, L"Planova 16", 16, kPlanovaModel},
    {130, L"Planova 20", 24, kPlanovaModel},
    {131, L"Planova 32", 32, kPlanovaModel},
    {132, L"Planova 40", 40, kPlanovaModel},
    {134, L"Planova 64", 64, kPlanovaModel},
    {135, L"Planova 80", 80, kPlanovaModel},
    {136, L"Tessano 84", 80, {}},
    {137, L"Tessano 24", 40, {}},
    {138, L"Planova 48", 48, kPlanovaModel},
    {139, L"Planova 160", 160, kPlanovaModel},
    {140, L"Planova 84", 84, kPlanovaModel},
    {144, L"", 8, G::Vellix, true},
}};

// Checked at compile time, because the binary search in find needs this order. Equal codes would
// pass, and find would return the first of them.
static_assert(std::is_sorted(kModels.begin(), kModels.end(),
                             [](const ModelTable::Entry& a, const ModelTable::Entry& b) {
                                 return a.code < b.code;
                             }),
              "the model table is kept sorted by code");

}  // namespace

// The pointer refers to the static table and never expires.
const ModelTable::Entry* ModelTable::find(std::uint8_t code) {
    const auto it = std::lower_bound(kModels.begin(), kModels.end(), code,
                                     [](const Entry& e, std::uint8_t c) { return e.code < c; });
    // lower_bound gives the first code not below the one sought, so the match must be tested: 133
    // lands on 134 and gives null. The end test comes first, as 200 lands past the last row.
    return it != kModels.end() && it->code == code ? &*it : nullptr;
}

std::span<const ModelTable::Entry> ModelTable::entries() { return kModels; }

// Names are not unique: codes 1, 2, 128 and 137 all give the same one, so a name cannot stand in
// for the code.
std::wstring ModelTable::deviceName(std::uint8_t code, const DeviceNameSource* nameSource) {
    const Entry* entry = find(code);
    if (entry == nullptr) {
        return {};
    }
    if (entry->nameFromSource) {
        return nameSource != nullptr ? nameSource->getName() : std::wstring{};
    }
    return std::wstring(entry->name);
}

// 0 does not prove the code unknown: code 4 is in the table with 0 cells.
int ModelTable::numberOfCells(std::uint8_t code) {
    const Entry* entry = find(code);
    return entry != nullptr ? entry->cells : 0;
}

bool ModelTable::isPlanova(std::uint8_t code) {
    return groupsOf(code).contains(ModelGroup::Planova);
}

// An empty set also comes back for known models without groups, such as code 136.
ModelGroups ModelTable::groupsOf(std::uint8_t code) {
    const Entry* entry = find(code);
    return entry != nullptr ? entry->groups : ModelGroups{};
}

}  // namespace ZoDor
