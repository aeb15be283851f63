/*
 * Finds the locale name in the environment, reduces it to its language code and picks German or
 * English from that.
 */
#include "app/UiLanguage.h"

#include <array>
#include <cctype>
#include <cstdlib>

namespace {

// The codes of German a locale name can start with (ISO 639-1, 639-2/T and 639-2/B).
constexpr std::array<std::string_view, 3> kGermanCodes = {"de", "deu", "ger"};

bool endsLanguageCode(char c) { return c == '_' || c == '-' || c == '.' || c == '@'; }

}  // namespace

UiLanguage languageForLocale(std::string_view localeName) {
    std::string code;
    for (const char c : localeName) {
        if (endsLanguageCode(c)) {
            break;
        }
        // The cast is needed because tolower is undefined for negative values other than EOF.
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const std::string_view german : kGermanCodes) {
        // The whole code must match: "de_DE.UTF-8" gives "de", while a longer code that merely
        // starts with "de" is English.
        if (code == german) {
            return UiLanguage::German;
        }
    }
    return UiLanguage::English;
}

std::string systemLocaleName(const std::function<const char*(const char*)>& variable) {
    const auto valueOf = [&variable](const char* name) {
        const char* value = variable(name);
        return std::string(value == nullptr ? "" : value);
    };
    std::string name;
    for (const char* source : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        name = valueOf(source);
        // A variable that is set but empty counts as not set, and the next one is asked.
        if (!name.empty()) {
            break;
        }
    }
    if (name.empty() || name == "C" || name == "POSIX") {
        return name;
    }
    const std::string languages = valueOf("LANGUAGE");
    // Without a ":" find gives npos and the whole value is taken; "de:en" gives "de".
    const std::string first = languages.substr(0, languages.find(':'));
    return first.empty() ? name : first;
}

UiLanguage languageOfEnvironment() {
    return languageForLocale(systemLocaleName([](const char* name) { return std::getenv(name); }));
}
