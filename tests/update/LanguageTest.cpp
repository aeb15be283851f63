// The language of the tool's update texts: the one the desktop front end takes for the same
// environment.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/UiLanguage.h"
#include "tests/support/ToolProcess.h"

namespace {

// Holds the choice between German and English to a table of environments, each with the language
// expected for it. The first test looks the row's variables up in memory, lets systemLocaleName
// pick a locale name from them and passes that name to languageForLocale. The second test is built
// where KX_QT_SETTINGS_PROBE is defined; it starts that program with the same variables and
// compares the language it prints. Both tests walk the same rows, so a row that is changed must
// hold for the tool and for the desktop front end.
struct Case {
    // A variable that is not named here counts as unset, which is not the same as set to an empty
    // value.
    std::map<std::string, std::string> variables;
    UiLanguage language;
};

// Found with the desktop front end's toolkit; the comparison below keeps them true.
const Case kCases[] = {
    {{{"LANG", "de_DE.UTF-8"}}, UiLanguage::German},
    {{{"LANG", "de_AT.UTF-8"}}, UiLanguage::German},
    {{{"LANG", "de_CH"}}, UiLanguage::German},
    {{{"LANG", "de"}}, UiLanguage::German},
    {{{"LANG", "De"}}, UiLanguage::German},
    {{{"LANG", "deu_DE"}}, UiLanguage::German},
    {{{"LANG", "ger"}}, UiLanguage::German},
    {{{"LANG", "de-AT"}}, UiLanguage::German},
    {{{"LC_ALL", "de_DE@euro"}}, UiLanguage::German},
    {{{"LC_MESSAGES", "de_DE.UTF-8"}}, UiLanguage::German},
    {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, UiLanguage::German},
    {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, UiLanguage::English},
    {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C"}}, UiLanguage::English},
    {{{"LANG", "de_DE.UTF-8"}, {"LC_NUMERIC", "en_US.UTF-8"}}, UiLanguage::German},
    {{{"LC_NUMERIC", "de_DE.UTF-8"}}, UiLanguage::English},
    {{{"LANG", "en_US.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}}, UiLanguage::English},
    {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de"}}, UiLanguage::German},
    {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de_AT:en"}}, UiLanguage::German},
    {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "en"}}, UiLanguage::English},
    {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ":de"}}, UiLanguage::English},
    {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "xx:de"}}, UiLanguage::English},
    {{{"LANG", "C"}, {"LANGUAGE", "de"}}, UiLanguage::English},
    {{{"LANG", "POSIX"}, {"LANGUAGE", "de"}}, UiLanguage::English},
    {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, UiLanguage::German},
    {{{"LANGUAGE", "de"}}, UiLanguage::English},
    {{{"LANG", "deutsch"}}, UiLanguage::English},
    {{{"LANG", "gsw_CH"}}, UiLanguage::English},
    {{{"LANG", "fr_FR.UTF-8"}, {"LC_MONETARY", "de_DE"}}, UiLanguage::English},
    {{}, UiLanguage::English},
};

// Has to name each variable used in kCases: one that is missing here would not reach the probe,
// and its row would be tested without it.
const char* const kLocaleVariables[] = {"LC_ALL",     "LC_MESSAGES", "LANG",       "LANGUAGE",
                                        "LC_NUMERIC", "LC_TIME",     "LC_MONETARY"};

// Labels a row in failure messages, in the map's order by name: "LANG=en_US.UTF-8 LANGUAGE=de ".
// The row without variables gives an empty label.
std::string describe(const Case& c) {
    std::string text;
    for (const auto& [name, value] : c.variables) {
        text += name + "=" + value + " ";
    }
    return text;
}

TEST(Language, ChosenFromTheLocaleVariablesAsTheDesktopFrontEndChoosesIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c));
        // The lookup answers as getenv does, with null for an unset variable. The pointer it
        // returns points into the row, which outlives the call.
        const std::string name = systemLocaleName([&c](const char* variable) -> const char* {
            const auto found = c.variables.find(variable);
            return found == c.variables.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(languageForLocale(name), c.language) << name;
    }
}

#ifdef KX_QT_SETTINGS_PROBE
TEST(Language, TheDesktopFrontEndChoosesTheSame) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c));
        kxtest::ToolProcess::Options o;
        o.arguments = {"language"};
        for (const char* variable : kLocaleVariables) {
            const auto found = c.variables.find(variable);
            // An unset variable is handed over as nullopt instead of being skipped, so the run is
            // told about all seven names.
            o.environment.emplace_back(variable, found == c.variables.end()
                                                     ? std::nullopt
                                                     : std::optional<std::string>(found->second));
        }
        const kxtest::ToolProcess::Result run = kxtest::runToolProcess(KX_QT_SETTINGS_PROBE, o);
        // The probe's whole output is compared, line end included; its error output is shown if
        // the two differ.
        EXPECT_EQ(run.out, c.language == UiLanguage::German ? "German\n" : "English\n") << run.err;
    }
}
#endif

}  // namespace
