#include "devicelib/core/ModelTable.h"

#include <algorithm>
#include <array>

#include "devicelib/core/DeviceNameSource.h"

namespace ZoDor {

namespace {

// Some cell counts differ from the number in the name (code 130: 24, code 136: 80); they are
// what the devices have.
constexpr std::array<ModelTable::Entry, 31> kModels{{
    {1, L"Tessano 24", 0, false, false},
    {2, L"Tessano 24", 0, false, false},
    {4, L"Pelion", 0, false, false},
    {5, L"Corvelle", 40, false, false},
    {50, L"RDX Navora", 16, false, false},
    {51, L"Zelo 16", 16, false, false},
    {53, L"Keyloom", 0, false, false},
    {54, L"Tessano Nova 64", 64, false, false},
    {56, L"Tessano Nova 88", 88, false, false},
    {58, L"Tessano Linka 88", 88, false, false},
    {68, L"Eloria", 40, false, false},
    {84, L"Vivanta", 40, false, false},
    {85, L"Linkara", 40, false, false},
    {97, L"Rilavo", 16, false, false},
    {100, L"Solvina", 40, false, false},
    {114, L"Mirabel", 20, false, false},
    {116, L"Lumira 40", 40, false, false},
    {120, L"Lumira 80", 80, false, false},
    {128, L"Tessano 24", 20, false, false},
    {129, L"Planova 16", 16, true, false},
    {130, L"Planova 20", 24, true, false},
    {131, L"Planova 32", 32, true, false},
    {132, L"Planova 40", 40, true, false},
    {134, L"Planova 64", 64, true, false},
    {135, L"Planova 80", 80, true, false},
    {136, L"Tessano 84", 80, false, false},
    {137, L"Tessano 24", 40, false, false},
    {138, L"Planova 48", 48, true, false},
    {139, L"Planova 160", 160, true, false},
    {140, L"Planova 84", 84, true, false},
    {144, L"", 8, false, true},
}};

static_assert(std::is_sorted(kModels.begin(), kModels.end(),
                             [](const ModelTable::Entry& a, const ModelTable::Entry& b) {
                                 return a.code < b.code;
                             }),
              "the model table is kept sorted by code");

}  // namespace

const ModelTable::Entry* ModelTable::find(std::uint8_t code) {
    const auto it = std::lower_bound(kModels.begin(), kModels.end(), code,
                                     [](const Entry& e, std::uint8_t c) { return e.code < c; });
    return it != kModels.end() && it->code == code ? &*it : nullptr;
}

std::span<const ModelTable::Entry> ModelTable::entries() { return kModels; }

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

int ModelTable::numberOfCells(std::uint8_t code) {
    const Entry* entry = find(code);
    return entry != nullptr ? entry->cells : 0;
}

bool ModelTable::isPlanova(std::uint8_t code) {
    const Entry* entry = find(code);
    return entry != nullptr && entry->planova;
}

}  // namespace ZoDor
