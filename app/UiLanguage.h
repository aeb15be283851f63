#pragma once

#include <functional>
#include <string>
#include <string_view>

// The language of the updater's texts, chosen once at start from the system locale.
enum class UiLanguage : int {
    German = 1031,
    English = 1033,
};

// German for every German locale ("de", "de_DE", "de_CH.UTF-8", "de-AT", "deu", "ger", in
// any case), English for any other locale name.
UiLanguage languageForLocale(std::string_view localeName);

// The name of the system locale as the desktop front end's toolkit finds it in the
// environment: LC_ALL, else LC_MESSAGES, else LANG; a "C" or "POSIX" locale, or none, stays
// as it is; otherwise the first entry of LANGUAGE decides when it is not empty. `variable`
// gives a variable's value, or null when it is not set.
std::string systemLocaleName(const std::function<const char*(const char*)>& variable);

// The language for systemLocaleName of this process's environment: the choice the desktop
// front end makes, for the front ends without the toolkit.
UiLanguage languageOfEnvironment();
