#include "app/BuiltInStrings.h"

#include <string_view>

#include "app/BuiltInStringsData.h"

namespace {

std::string_view textOf(const unsigned char* bytes, std::size_t size) {
    // The resource is UTF-8 text; a string_view over its bytes is what StringTable reads.
    return {reinterpret_cast<const char*>(bytes),
            size};  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

}  // namespace

StringTable builtInStrings(UiLanguage language) {
    if (language == UiLanguage::German) {
        return StringTable(textOf(BuiltInStringsData::kGerman, sizeof BuiltInStringsData::kGerman));
    }
    return StringTable(textOf(BuiltInStringsData::kEnglish, sizeof BuiltInStringsData::kEnglish));
}
