/*
 * Pins down the texts shown to users, from the resource files to the finished string. The
 * StringTable tests load both language files and compare selected ids character by character, then
 * use small tables written in the test to check length limits and line parsing. The other two
 * tests cover the filling of placeholders and the choice of language from a locale name. The tests
 * share no state, and only the first one reads files, through resource().
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/StringTable.h"
#include "app/TextFormat.h"
#include "app/UiLanguage.h"

namespace {

// Binary mode keeps the bytes as they are in the file, line ends included. A file that cannot be
// opened gives an empty string, which then shows up as failed comparisons rather than as an error
// here.
std::string resource(const std::string& language) {
    std::ifstream in(std::string(KX_APP_RESOURCES) + "/strings-" + language + ".txt",
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TextCase {
    int id;
    const wchar_t* german;
    const wchar_t* english;
};

// The texts users see, with their misspellings, trailing blanks and mixed ellipses.
const TextCase kTexts[] = {
    {103, L"Firmware übertragen", L"Update Firmware"},
    {104, L"Möchten Sie die Firmware %s mit der Seriennummer %s aktuallisieren?",
     L"Do you want to update the firmware of %s with serial number %s?"},
    {125, L"an COM%d", L"at COM%d"},
    {138, L"Schalte in Flash-Modus...", L"Switching to flash mode…"},
    {146,
     L"Bei der Übertragung ist ein Fehler aufgetreten. Bitte überprüfen Sie, ob momentan eine "
     L"Warnung auf dem Zielgerät angezeigt wird. Sollte dies der Fall sein, betätigen Sie bitte "
     L"die Escape-Taste des Gerätes sooft bis keine Warnung mehr angezeigt wird. Wollen Sie die "
     L"Übertragung erneut starten?",
     L"Error while sending. Please check, if the target device is showing an error message. If "
     L"so, press ESC till no error message is shown. Do you want to start sending again?"},
    {148,
     L"Während der Übertragung trat ein Fehler auf. Die Firmware wurde nicht erfolgreich "
     L"übertragen.",
     L"Error during sending firmware data. File transfer aborted. "},
    {149,
     L"Es ist kein freier Platz mehr für die Brailletabelle vorhanden. Bitte löschen Sie eine "
     L"Brailletabelle von Ihrem System. Laden Sie danach die gewünschte Brailletabelle mit ZODor "
     L"auf Ihr System.",
     L"No space for the new Braille table. Please delete one Braille table from your device. "
     L"Than you can use ZODor to load the new Braille table. "},
    {114, L"des Kestrix Gerätes", L"Kestrix device"},
    {124, L"Unbekannt", L"Unknown"},
    {120, L"Tessano Nova Brailletastatur", L"Tessano Nova Brailletastatur"},
    {110, L"der Tessano Nova Brailletastatur", L"Tessano Nova keyboard"},
    {166, L"der Planova 80", L"Planova 80"},
    {174, L"Tutorialdateien werden übertragen...", L""},
    {131, L"", L""},
};

TEST(StringTable, BothLanguagesHoldTheTextsExactly) {
    const StringTable german(resource("de"));
    const StringTable english(resource("en"));
    // For 174 the English table has no entry and an empty text is expected, so a missing id and an
    // empty text look the same to loadString. The sizes checked below tell the two languages
    // apart.
    for (const TextCase& c : kTexts) {
        EXPECT_EQ(german.loadString(c.id), c.german) << c.id;
        EXPECT_EQ(english.loadString(c.id), c.english) << c.id;
    }
    EXPECT_EQ(german.size(), 70U);
    EXPECT_EQ(english.size(), 69U);  // 174 has no English text
}

TEST(StringTable, TextsAreCutToTheirBuffers) {
    const std::string long300(300, 'a');
    // The limit belongs to the id, not to the table: the same 300 characters come back as 99 for
    // 141, 299 for 104 and 199 for 147, while 146 returns them uncut.
    const StringTable table("141 \"" + long300 + "\"\n104 \"" + long300 + "\"\n147 \"" + long300 +
                            "\"\n146 \"" + long300 + "\"\n");
    EXPECT_EQ(table.loadString(141).size(), 99U);
    EXPECT_EQ(table.loadString(104).size(), 299U);
    EXPECT_EQ(table.loadString(147).size(), 199U);
    EXPECT_EQ(table.loadString(146).size(), 300U);
}

TEST(StringTable, ReadsQuotesAndBlanksAsWrittenAndSkipsOtherLines) {
    // A text runs from the first quote of its line to the last, so inner quotes and the blank
    // before the closing quote survive in 150. A line with a single quote, such as 152, loads as
    // empty, and a repeated id keeps its last text.
    const StringTable table(
        "# comment 150 \"no\"\n"
        "150 \"a \"quoted\" text \"\n"
        "not a line\n"
        "151 \"\"\n"
        "152 \"only one quote\n"
        "153 \"first\"\n"
        "153 \"second\"\n");
    EXPECT_EQ(table.loadString(150), L"a \"quoted\" text ");
    EXPECT_EQ(table.loadString(151), L"");
    EXPECT_EQ(table.loadString(152), L"");
    EXPECT_EQ(table.loadString(153), L"second");
}

TEST(TextFormat, FillsPlaceholdersInOrderWithBounds) {
    struct Case {
        const wchar_t* pattern;
        // The list refers to an array that lives as long as `cases` because the cases are
        // brace-initialized in place. Copying a Case into a container such as std::vector would
        // leave its list dangling.
        std::initializer_list<std::wstring_view> values;
        std::size_t max;
        const wchar_t* expected;
    };
    // A placeholder without a value becomes empty ("%s %s" with one value gives "only "), and
    // inserted values are not scanned again, so "%s%d" stays as it is. The limit applies to the
    // finished text: "abcdef!" with a maximum of 4 becomes "abcd".
    const Case cases[] = {
        {L"%s (%s) %s",
         {L"Vivanta", L"1084A1-24001", L"at COM3"},
         259,
         L"Vivanta (1084A1-24001) at COM3"},
        {L"an COM%d", {L"12"}, 99, L"an COM12"},
        {L"%s %s", {L"only"}, 259, L"only "},
        {L"100%% %s", {L"%s%d"}, 259, L"100% %s%d"},
        {L"%x stays %", {}, 259, L"%x stays %"},
        {L"%s!", {L"abcdef"}, 4, L"abcd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fillPlaceholders(c.pattern, c.values, c.max), c.expected) << c.pattern;
    }
}

TEST(UiLanguage, GermanForEveryGermanLocale) {
    // The language code must end at the end of the name or at a separator such as "_" or "-". That
    // is why "de-AT" is German but "den" is not, and why an empty name falls to English.
    const std::pair<const char*, UiLanguage> cases[] = {
        {"de", UiLanguage::German},          {"de_DE", UiLanguage::German},
        {"de_CH.UTF-8", UiLanguage::German}, {"de-AT", UiLanguage::German},
        {"de_LU@euro", UiLanguage::German},  {"den", UiLanguage::English},
        {"en_US", UiLanguage::English},      {"C", UiLanguage::English},
        {"", UiLanguage::English},           {"fr_CH", UiLanguage::English},
    };
    for (const auto& [locale, language] : cases) {
        EXPECT_EQ(languageForLocale(locale), language) << locale;
    }
}

}  // namespace
