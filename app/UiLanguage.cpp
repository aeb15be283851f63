#include "app/UiLanguage.h"

UiLanguage languageForLocale(std::string_view localeName) {
    const bool german = localeName.substr(0, 2) == "de" &&
                        (localeName.size() == 2 || localeName[2] == '_' || localeName[2] == '-' ||
                         localeName[2] == '.' || localeName[2] == '@');
    return german ? UiLanguage::German : UiLanguage::English;
}
