#include "cli/StrategyWords.h"

#include <array>
#include <cctype>
#include <cwctype>

#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

struct Words {
    std::wstring_view name;  // a whole class name, or the start of one
    std::string_view words;
};

// Whole class names whose family is told by what it does rather than by its protocol name.
constexpr std::array kWholeNames = std::to_array<Words>({
    {L"EpromVersion11FirmwareUploadStrategy", "EPROM loader"},
    {L"DiRevAzFirmwareUploadStrategy", "IAP loader over USB-HID"},
    {L"ServiceInfoAwareDeviceMaintenanceStrategy", "service information record"},
});

// Family names at the start of a class name; longer names before the ones they start with.
constexpr std::array kFamilies = std::to_array<Words>({
    {L"BrailleSystemVersion20010", "BrailleSystem 20010"},
    {L"BrailleSystemVersion2005", "BrailleSystem 2005"},
    {L"BrailleSystemVersion2000", "BrailleSystem 2000"},
    {L"BrailleSystemVersion428", "BrailleSystem 428"},
    {L"DiRevAzVersion102", "DiRevAz 1.02"},
    {L"DiRevAzVersion103", "DiRevAz 1.03"},
    {L"DiRevAz", "DiRevAz"},
    {L"InfoMode", "INFO mode"},
    {L"Packet", "extended packets"},
    {L"Plakon", "Plakon"},
    {L"Qdx", "Qdx"},
    {L"Vellix", "Vellix"},
});

bool isNullStrategy(std::wstring_view family) {
    return family.size() > 2 && family.substr(0, 2) == L"No" && std::iswupper(family[2]) != 0;
}

}  // namespace

std::string familyWords(std::wstring_view family) {
    for (const Words& w : kWholeNames) {
        if (family == w.name) {
            return std::string(w.words);
        }
    }
    if (isNullStrategy(family)) {
        return "not available";
    }
    for (const Words& w : kFamilies) {
        if (family.substr(0, w.name.size()) == w.name) {
            return std::string(w.words);
        }
    }
    return ZoDor::toUtf8(family);
}

std::string interfaceKey(ZoDor::StrategyInterface which) {
    const std::string name = ZoDor::toUtf8(ZoDor::StrategySelection::interfaceName(which));
    std::string key;
    bool upper = false;
    for (char c : name) {
        if (c == ' ') {
            upper = !key.empty();
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        key.push_back(
            static_cast<char>(upper ? std::toupper(u) : (key.empty() ? std::tolower(u) : c)));
        upper = false;
    }
    return key;
}

}  // namespace kestrix
