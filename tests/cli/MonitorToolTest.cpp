// kestrix monitor as its users run it: a simulated display of each monitor family shows a few
// lines in turn, the tool prints each change (text lines as text, cells as Unicode braille,
// reading-position events) until Ctrl-C or SIGTERM, and then ends with exit 0.

#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/ToolFixture.h"

namespace kxtest {
namespace {

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int signal;
    // Two lines that the simulated display's changes print (the monitor mode may start after
    // the first change, so their order is not fixed).
    std::string first;
    std::string second;
    std::string alsoShown = {};  // another line of that run
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class MonitorTool : public ToolTest, public ::testing::WithParamInterface<Case> {};

// The simulated displays show "Kestrix monitor", "Hello from the simulated display", "Line 3:
// abc 123" in turn, each with a reading-position event (on the DiRevAz models) numbering them.
const Case kCases[] = {
    {"VellixTextLines",
     {"monitor", "--simulate", "144"},
     SIGINT,
     "Text: Kestrix monitor\n",
     "Text: Hello from the simulated display\n"},
    {"PlakonTextLinesWithTheirCursor",
     {"monitor", "--simulate", "5"},
     SIGINT,
     "Text: Kestrix monitor (position 1)\n",
     "Text: Hello from the simulated display (position 1)\n"},
    // Dots: "H" is 1 2 5 with dot 7 (U+2853), "e" 1 5, "l" 1 2 3, "o" 1 3 5, a blank none;
    // "K" 1 3 with dot 7, "s" 2 3 4, "t" 2 3 4 5, "r" 1 2 3 5, "i" 2 4, "x" 1 3 4 6.
    {"DiRevAzCellsAsBrailleWithReadingPositions",
     {"monitor", "--simulate", "84"},
     SIGINT,
     "Braille: \u2853\u2811\u2807\u2807\u2815\u2800",
     "Braille: \u2845\u2811\u280E\u281E\u2817\u280A\u282D\u2800",
     "Reading position: "},
    {"JsonOneObjectPerLine",
     {"monitor", "--json", "--simulate", "144"},
     SIGINT,
     "{\"event\":\"text\",\"position\":0,\"text\":\"Kestrix monitor\"}\n",
     "{\"event\":\"text\",\"position\":0,\"text\":\"Hello from the simulated display\"}\n"},
    {"EndedBySigterm",
     {"monitor", "--simulate", "144"},
     SIGTERM,
     "Text: Kestrix monitor\n",
     "Text: Hello from the simulated display\n"},
};

TEST_P(MonitorTool, PrintsChangesUntilStoppedThenEndsWithZero) {
    const Case& c = GetParam();
    ToolProcess tool(KESTRIX_BINARY, options(c.arguments));
    ASSERT_TRUE(tool.waitForOutput(c.first, 30000));
    ASSERT_TRUE(tool.waitForOutput(c.second, 10000));
    tool.sendSignal(c.signal);
    const ToolProcess::Result run = tool.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "a stop is the monitor's normal end";
    EXPECT_NE(run.out.find(c.alsoShown), std::string::npos) << run.out;
    for (const std::string& line : linesOf(run.out)) {
        if (c.arguments[1] == "--json") {
            EXPECT_TRUE(nlohmann::json::accept(line)) << line;
        } else {
            EXPECT_NE(line, "") << "one line per change";
        }
    }
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Families, MonitorTool, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

using Monitor = ToolTest;

TEST_F(Monitor, OfAModelWithoutOneEndsWithItsLine) {
    const ToolProcess::Result run = kestrix({"monitor", "--simulate", "4"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "kestrix: the monitor mode (monitor) is not supported by the Pelion on COM1 (its "
              "monitor mode: not available)\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(Monitor, DisplayThatGoesEndsWithOneLine) {
    // The display drops off USB after its first answers to the monitor mode.
    const ToolProcess::Result run =
        kestrix({"monitor", "--simulate", "model=84,port=hid,drop-after=14"});
    EXPECT_EQ(run.exitCode, 2);
    const std::vector<std::string> lines = linesOf(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("kestrix: monitor: the Vivanta on virtual:", 0), 0u) << run.err;
    EXPECT_NE(lines[0].find(" is gone (unplugged or switched off)"), std::string::npos) << run.err;
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kxtest
