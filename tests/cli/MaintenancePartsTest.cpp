// The parts of the maintenance and monitor commands on their own: the date and time that clock
// set takes, the PINs that pin set refuses, cells as Unicode braille, and what kestrix monitor
// prints for each kind of monitor event.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/BrailleCells.h"
#include "cli/ClockText.h"
#include "cli/MonitorReport.h"
#include "cli/PinCommand.h"
#include "cli/SecretText.h"

namespace kestrix {
namespace {

// Each accepted text is also printed again and must come back unchanged, so parsing and printing
// are held to the same form.
TEST(ClockTextTest, OneFormCheckedForARealDate) {
    struct Case {
        const char* text;
        // Left at its default in the refused cases, where it is not compared.
        ZoDor::DeviceDateTime read;  // when accepted
        const char* problem;         // "" when accepted
    };
    // The February dates cover the leap year rule: 2024 divides by 4, 2000 by 400, but 2100 by 100
    // and not by 400, so its February ends at 28. A text of the wrong length or with a wrong
    // separator, such as "8:30:05" for the time, gets the message with an example. One of the
    // right shape with a character that is no digit gets the "in digits" message, and that
    // includes a leading plus sign, which many number parsers would take.
    const Case cases[] = {
        {"2026-12-19 08:30:05", {2026, 12, 19, 8, 30, 5}, ""},
        {"2024-02-29 23:59:59", {2024, 2, 29, 23, 59, 59}, ""},
        {"2000-02-29 00:00:00", {2000, 2, 29, 0, 0, 0}, ""},
        {"0001-01-01 00:00:00", {1, 1, 1, 0, 0, 0}, ""},
        {"2100-02-29 00:00:00", {}, "that month has days 01 to 28"},
        {"2026-04-31 00:00:00", {}, "that month has days 01 to 30"},
        {"2026-00-10 00:00:00", {}, "the month must be 01 to 12"},
        {"2026-13-10 00:00:00", {}, "the month must be 01 to 12"},
        {"2026-12-00 00:00:00", {}, "that month has days 01 to 31"},
        {"0000-12-10 00:00:00", {}, "the year must be 0001 to 9999"},
        {"2026-12-19 24:00:00", {}, "the hour must be 00 to 23"},
        {"2026-12-19 08:60:00", {}, "the minutes must be 00 to 59"},
        {"2026-12-19 08:30:60", {}, "the seconds must be 00 to 59"},
        {"2026-12-19 8:30:05",
         {},
         "give it as YYYY-MM-DD HH:MM:SS, for example 2026-12-19 08:30:00"},
        {"2026-12-19T08:30:05",
         {},
         "give it as YYYY-MM-DD HH:MM:SS, for example 2026-12-19 08:30:00"},
        {"", {}, "give it as YYYY-MM-DD HH:MM:SS, for example 2026-12-19 08:30:00"},
        {"2026-1a-19 08:30:05", {}, "give it as YYYY-MM-DD HH:MM:SS in digits"},
        {"+026-12-19 08:30:05", {}, "give it as YYYY-MM-DD HH:MM:SS in digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Declared inside the loop, so that the message of one case cannot leak into the next.
        std::string problem;
        const std::optional<ZoDor::DeviceDateTime> read = parseClockText(c.text, problem);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(read.has_value(), problem.empty());
        if (read) {
            EXPECT_EQ(*read, c.read);
            EXPECT_TRUE(isRealDateTime(*read));
            EXPECT_EQ(clockText(*read), c.text) << "printed in the form it is given";
        }
    }
}

// Printing neither checks nor corrects the clock. Fields are filled with zeros to four digits for
// the year and two for the others, and grow when the value is larger: 25:61:99 stays as it is, and
// a month of 255 takes three digits. Whether the date exists is a separate question for
// isRealDateTime.
TEST(ClockTextTest, ClockOfADisplayPrintedAsItIs) {
    struct Case {
        ZoDor::DeviceDateTime clock;
        const char* text;
        const char* iso;
        bool real;
    };
    const Case cases[] = {
        {{2026, 12, 19, 8, 30, 5}, "2026-12-19 08:30:05", "2026-12-19T08:30:05", true},
        {{0, 0, 0, 0, 0, 0}, "0000-00-00 00:00:00", "0000-00-00T00:00:00", false},
        {{2026, 13, 40, 25, 61, 99}, "2026-13-40 25:61:99", "2026-13-40T25:61:99", false},
        {{65535, 255, 255, 255, 255, 255},
         "65535-255-255 255:255:255",
         "65535-255-255T255:255:255",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clockText(c.clock), c.text);
        EXPECT_EQ(clockIsoText(c.clock), c.iso);
        EXPECT_EQ(isRealDateTime(c.clock), c.real);
    }
}

TEST(PinRuleTest, RefusedPinsAreNotRepeated) {
    struct Case {
        std::string pin;
        const char* problem;  // "" when a display can take it
    };
    // The length limit is tried on both sides: 40 characters pass, 41 do not. Blank and tilde are
    // the two ends of printable ASCII and are accepted, while a tab is ASCII but not printable.
    // The bytes C3 A4 are one letter in UTF-8, yet two bytes, which does not fit a display that
    // takes one byte for a character. Comparing the whole message also shows that it does not
    // quote the PIN.
    const Case cases[] = {
        {"0000", ""},
        {std::string(40, '9'), ""},
        {"a b~!", ""},
        {"", "the new PIN is empty"},
        {std::string(41, '9'),
         "the new PIN is longer than 40 characters, the most a display takes"},
        {"12\t34",
         "the new PIN holds a character that is not printable ASCII (a display takes each "
         "character as one byte)"},
        {"12\xC3\xA4",
         "the new PIN holds a character that is not printable ASCII (a display takes each "
         "character as one byte)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        EXPECT_EQ(PinCommand::problemWith(SecretText(c.pin)), c.problem);
    }
}

// Dot n is bit n-1 in both codings, so a cell becomes the code point 0x2800 plus its byte: 0x13
// has bits 0, 1 and 4, dots 1 2 5, and gives U+2813. An empty cell is still a character, U+2800,
// whereas no cells give an empty string.
TEST(BrailleCellsTest, DeviceDotBitsAreTheUnicodeBrailleBits) {
    struct Case {
        std::vector<std::uint8_t> cells;
        const char* braille;
    };
    const Case cases[] = {
        {{}, ""},
        {{0x00}, "\u2800"},
        {{0x01}, "\u2801"},              // dot 1
        {{0x11}, "\u2811"},              // dots 1 5: e
        {{0x40, 0x80}, "\u2840\u2880"},  // dot 7, dot 8
        {{0xFF}, "\u28FF"},
        {{0x13, 0x11, 0x07}, "\u2813\u2811\u2807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.braille);
        EXPECT_EQ(brailleText(c.cells), c.braille);
    }
}

// Leaves `kind` at its default, which the report describes as a content event. `changed` is given
// by the caller and not worked out from the bytes.
MonitorEvent content(std::vector<std::uint8_t> bytes, int position, bool changed) {
    MonitorEvent event;
    event.content = std::move(bytes);
    event.position = position;
    event.changed = changed;
    return event;
}

MonitorEvent readingPosition(std::uint8_t value) {
    MonitorEvent event;
    event.kind = MonitorEvent::Kind::ReadingPosition;
    event.value = value;
    return event;
}

// The report remembers the last position, so the steps of a family depend on their order. For the
// second family, unchanged content at position 2 prints nothing after a line for position 2, and
// the same content at 5 prints the new position alone.
TEST(MonitorReportTest, OneLineOrObjectPerChange) {
    struct Step {
        MonitorEvent event;
        const char* json;  // "" when nothing is printed
        const char* text;
    };
    struct Family {
        const wchar_t* family;
        std::vector<Step> steps;
    };
    // The first family repeats the same text with `changed` set and gets a second line, so the
    // report goes by the flag. Byte 0x1B is a control character and is shown as \x1B, with the
    // backslash doubled in JSON; 0xE4 is read as one Latin-1 letter. Cells are listed in decimal,
    // 0x13 as 19. Position 0 is left out of the content lines but is printed when it is the change
    // itself.
    const std::vector<Family> families = {
        {L"VellixMonitorModeStrategy",
         {{content({'H', 'i'}, 0, true), R"({"event":"text","position":0,"text":"Hi"})",
           "Text: Hi"},
          {content({'H', 'i'}, 0, true), R"({"event":"text","position":0,"text":"Hi"})",
           "Text: Hi"},
          {content({'a', 0x1B, '[', 0xE4}, 0, true),
           R"({"event":"text","position":0,"text":"a\\x1B[ä"})", "Text: a\\x1B[ä"},
          {content({}, 0, true), R"({"event":"text","position":0,"text":""})", "Text: "}}},
        {L"PlakonMonitorModeStrategy",
         {{content({'a', 'b'}, 2, true), R"({"event":"text","position":2,"text":"ab"})",
           "Text: ab (position 2)"},
          {content({'a', 'b'}, 2, false), "", ""},
          {content({'a', 'b'}, 5, false), R"({"event":"position","position":5})", "Position: 5"}}},
        {L"DiRevAzMonitorModeStrategy",
         {{content({0x13, 0x11}, 1, true),
           R"({"braille":"⠓⠑","cells":[19,17],"event":"cells","position":1})",
           "Braille: ⠓⠑ (position 1)"},
          {content({0x13, 0x11}, 1, false), "", ""},
          {readingPosition(7), R"({"event":"readingPosition","value":7})", "Reading position: 7"},
          {content({0x13, 0x11}, 0, false), R"({"event":"position","position":0})", "Position: 0"},
          {content({}, 0, true), R"({"braille":"","cells":[],"event":"cells","position":0})",
           "Braille: "}}},
    };
    for (const Family& f : families) {
        // A new report for each family, since a position remembered from the one before would
        // change what is printed. The strategy name decides between text and cells.
        MonitorReport report(monitorContentOf(f.family));
        for (const Step& step : f.steps) {
            SCOPED_TRACE(step.json);
            const std::optional<nlohmann::json> described = report.describe(step.event);
            ASSERT_EQ(described.has_value(), step.json[0] != '\0');
            if (described) {
                // dump() without an indent gives one line, with keys in alphabetical order because
                // the library's default object is a sorted map. That is why "braille" stands
                // before "event" here.
                EXPECT_EQ(described->dump(), step.json);
                // The text is made from the JSON object and not from the event, so both forms tell
                // the same thing.
                EXPECT_EQ(MonitorReport::textOf(*described), step.text);
            }
        }
    }
}

}  // namespace
}  // namespace kestrix
