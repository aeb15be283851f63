// Ctrl-C and SIGTERM during a search, the status line on a terminal, and output that cannot be
// written: the tool ends with the documented code and a line, and leaves nothing behind.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/cli/ToolFixture.h"

namespace kxtest {
namespace {

// Starts the real kestrix binary as a child process and checks how it ends when a signal
// interrupts a search or its output fails. The tests take their options from the fixture, run the
// tool to its end and compare the exit code or ending signal, the captured error text and the
// names left in the test's own temporary folder. The signal tests must first wait for the status
// text, because a signal sent earlier could arrive before there is a search to stop.
class Stop : public ToolTest {
protected:
    // A search that lasts: two displays that answer and one that stays silent.
    ToolProcess::Options longSearch() const {
        ToolProcess::Options o = options(
            {"list", "--simulate", "84", "--simulate", "5", "--simulate", "model=5,silent=yes"});
        // The tests wait for status text, and the tool shows that only when its error stream is a
        // terminal.
        o.errorIsTerminal = true;
        return o;
    }
};

TEST_F(Stop, SignalDuringASearchWithSimulatedDisplaysLeavesNothingBehind) {
    struct Case {
        int signal;
        int exitCode;
        const char* line;
    };
    // The codes follow the shell's rule of 128 plus the signal number: 128 + 2 for SIGINT and 128
    // + 15 for SIGTERM.
    const Case cases[] = {
        {SIGINT, 130, "kestrix: stopped by Ctrl-C"},
        {SIGTERM, 143, "kestrix: stopped by SIGTERM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ToolProcess tool(KESTRIX_BINARY, longSearch());
        ASSERT_TRUE(tool.waitForError("Searching 3 ports...", 20000));
        // Proves there is something to remove; otherwise the empty-folder check after the end
        // would prove nothing.
        EXPECT_FALSE(leftInTmp().empty()) << "the simulated displays' folder";
        tool.sendSignal(c.signal);
        const ToolProcess::Result run = tool.finish();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, "") << "a stopped search lists nothing";
        EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
        // The status line is erased; the last thing on the terminal is the line.
        const std::string end = std::string(c.line) + "\r\n";
        // Must stop the test here: with shorter text the unsigned subtraction below would wrap
        // round and substr would throw.
        ASSERT_GE(run.err.size(), end.size());
        EXPECT_EQ(run.err.substr(run.err.size() - end.size()), end) << run.err;
        EXPECT_NE(run.err.find("Stopping once the ports being probed now are closed..."),
                  std::string::npos);
    }
}

TEST_F(Stop, SecondCtrlCEndsAtOnceAndStillCleansUp) {
    ToolProcess tool(KESTRIX_BINARY, longSearch());
    ASSERT_TRUE(tool.waitForError("Searching 3 ports...", 20000));
    tool.sendSignal(SIGINT);
    // The first signal must have been taken before the second is sent, since two pending SIGINTs
    // merge into one.
    ASSERT_TRUE(tool.waitForError("Stopping", 5000));
    tool.sendSignal(SIGINT);
    const ToolProcess::Result run = tool.finish();
    EXPECT_EQ(run.signal, SIGINT) << "ended by the signal itself, which a shell shows as 130";
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

TEST_F(Stop, StatusLineShowsOnATerminalOnly) {
    ToolProcess::Options terminal = options({"list", "--simulate", "84"});
    terminal.errorIsTerminal = true;
    const ToolProcess::Result shown = runToolProcess(KESTRIX_BINARY, terminal);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.err.find("Searching for displays..."), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("Searching 1 port... 1 display answered"), std::string::npos)
        << shown.err;
    EXPECT_EQ(shown.err.back(), '\r') << "erased at the end: " << shown.err;

    const ToolProcess::Result piped = kestrix({"list", "--simulate", "84"});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "") << "nothing extra for scripts";
}

TEST_F(Stop, OutputThatCannotBeWrittenEndsWithALine) {
    struct Case {
        ToolProcess::Output output;
        const char* line;
    };
    const Case cases[] = {
        {ToolProcess::Output::Full, "kestrix: cannot write the output: No space left on device\n"},
        {ToolProcess::Output::ClosedPipe, "kestrix: cannot write the output: Broken pipe\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"list", "--simulate", "84"},
              std::vector<std::string>{"list", "--json", "--simulate", "84"},
              std::vector<std::string>{"--help"}}) {
            ToolProcess::Options o = options(arguments);
            o.output = c.output;
            const ToolProcess::Result run = runToolProcess(KESTRIX_BINARY, o);
            EXPECT_EQ(run.exitCode, 2) << arguments.front();
            // Zero means no signal ended the tool, so even the closed pipe led to an ordinary
            // exit.
            EXPECT_EQ(run.signal, 0);
            EXPECT_EQ(run.err, c.line);
        }
    }
    // One look covers all six runs, two outputs by three commands, because they share the
    // fixture's folder.
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kxtest
