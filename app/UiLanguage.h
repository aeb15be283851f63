#pragma once

#include <string_view>

// The language of the updater's texts, chosen once at start from the system locale.
enum class UiLanguage : int {
    German = 1031,
    English = 1033,
};

// German for every German locale ("de", "de_DE", "de_CH.UTF-8", "de-AT", ...), English for
// any other locale name.
UiLanguage languageForLocale(std::string_view localeName);
