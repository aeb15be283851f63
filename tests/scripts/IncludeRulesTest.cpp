/*
 * Runs the include-checking shell script as a child process and judges it by its exit status and
 * printed output. The parameterised cases each write one small source file into a temporary tree,
 * run the script on that tree and expect either status 0, or status 1 with the file and line
 * named. A further test puts several broken rules into one tree, and the last one points the
 * script at the project's own sources. Only the text of a directive matters in the temporary
 * trees, since the headers it names are never created there.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kScript = fs::path(KX_SOURCE_DIR) / "scripts" / "check-includes.sh";

struct Outcome {
    // Stays -1 when the pipe cannot be opened or the script is ended by a signal, so it matches
    // neither of the expected values 0 and 1.
    int status = -1;
    std::string output;
};

Outcome run(const fs::path& root) {
    Outcome outcome;
    // The single quotes keep a path with blanks together as one shell word, and 2>&1 sends error
    // output down the same pipe, so a message is found whichever stream it was printed to.
    const std::string command = "'" + kScript.string() + "' '" + root.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return outcome;
    }
    std::array<char, 256> buffer{};
    // A line longer than 255 characters arrives in pieces, which the appending joins again.
    // Reading to the end before pclose keeps the script from blocking on a full pipe.
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        outcome.output += buffer.data();
    }
    // pclose returns a wait status, not the exit code, so it has to be unpacked first. A script
    // the shell cannot find gives 127, which fails the allowed and the forbidden cases alike.
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// A source tree of its own in a fresh folder (not a git checkout).
class SourceTree {
public:
    // The process id keeps test programs running side by side apart. Within one process the path
    // is the same each time, so only one tree may exist at once: a second would wipe the first.
    SourceTree()
        : root_(fs::temp_directory_path() / ("kx-includes-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~SourceTree() { fs::remove_all(root_); }
    // A copy would delete the folder while the other object still uses it.
    SourceTree(const SourceTree&) = delete;
    SourceTree& operator=(const SourceTree&) = delete;

    void write(const std::string& file, const std::string& text) {
        fs::create_directories((root_ / file).parent_path());
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the script runs.
        std::ofstream(root_ / file) << text;
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

struct RuleCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* file;
    const char* include;  // the whole directive
    bool allowed;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class IncludeRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(IncludeRule, IsJudgedByTheIncludingFolder) {
    const RuleCase& c = GetParam();
    SourceTree tree;
    tree.write(c.file, std::string("#include <vector>\n") + c.include + "\n");
    const Outcome outcome = run(tree.root());
    EXPECT_EQ(outcome.status, c.allowed ? 0 : 1) << outcome.output;
    if (!c.allowed) {
        EXPECT_NE(outcome.output.find(std::string(c.file) + ":2: "), std::string::npos)
            << outcome.output;
    }
}

// The folder of the including file selects the rule: a bare local name is refused under sim but
// accepted under tests. The angle-bracket case also has blanks after the #, so both spellings must
// be recognised.
const RuleCase kRules[] = {
    {"PlatformWithinItself", "devicelib/platform/A.cpp", "#include \"devicelib/platform/Clock.h\"",
     true},
    {"PlatformUsesErrors", "devicelib/platform/A.cpp",
     "#include \"devicelib/core/error/KxException.h\"", false},
    {"PlatformUsesPort", "devicelib/platform/A.h", "#include \"devicelib/port/SerialPort.h\"",
     false},
    {"PortUsesErrors", "devicelib/port/B.cpp", "#include \"devicelib/core/error/PortException.h\"",
     true},
    {"PortUsesPlatform", "devicelib/port/B.cpp", "#include \"devicelib/platform/Text.h\"", true},
    {"PortUsesCore", "devicelib/port/B.h", "#include \"devicelib/core/PortFactory.h\"", false},
    {"PortUsesFirmwareInAngles", "devicelib/port/B.h", "#  include <devicelib/firmware/WinFile.h>",
     false},
    {"ErrorsUsePort", "devicelib/core/error/E.h", "#include \"devicelib/port/SerialPort.h\"",
     false},
    {"CoreUsesTransfer", "devicelib/core/C.cpp", "#include \"devicelib/transfer/BatteryInfo.h\"",
     true},
    {"LibraryUsesSimulator", "devicelib/core/C.cpp", "#include \"sim/SimulatedDisplay.h\"", false},
    {"SimulatorUsesPort", "sim/frontends/S.cpp", "#include \"devicelib/port/SerialPort.h\"", true},
    {"SimulatorUsesErrors", "sim/S.cpp", "#include \"devicelib/core/error/PortException.h\"", true},
    {"SimulatorUsesCore", "sim/S.cpp", "#include \"devicelib/core/ExtendedPacket.h\"", false},
    {"SimulatorUsesFirmware", "sim/model/S.h", "#include \"devicelib/firmware/KxFile.h\"", false},
    {"SimulatorUsesTransfer", "sim/S.cpp", "#include \"devicelib/transfer/DeviceDateTime.h\"",
     false},
    {"SimulatorUsesMonitor", "sim/S.cpp", "#include \"devicelib/monitor/Anything.h\"", false},
    {"SimulatorByShortPath", "sim/responders/S.cpp", "#include \"Responder.h\"", false},
    {"ToolUsesLibraryAndSimulator", "cli/T.cpp", "#include \"sim/SimulatedDisplay.h\"", true},
    {"ToolUsesTests", "cli/T.cpp", "#include \"tests/support/PtyPair.h\"", false},
    // kestrix update is a front end of the update engine, as the desktop program is.
    {"ToolUsesTheUpdateEngine", "cli/T.cpp", "#include \"app/FirmwareUploadControler.h\"", true},
    {"EngineUsesTheTool", "app/A.cpp", "#include \"cli/Console.h\"", false},
    {"TestsUseAnything", "tests/core/X.cpp", "#include \"Local.h\"", true},
};

INSTANTIATE_TEST_SUITE_P(Folders, IncludeRule, ::testing::ValuesIn(kRules),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(IncludeRules, EveryBrokenRuleIsListed) {
    SourceTree tree;
    // Two broken rules in one file and a third in another show that the script goes on after its
    // first finding.
    tree.write("devicelib/platform/A.cpp",
               "#include \"devicelib/core/KestrixDevice.h\"\n#include \"devicelib/port/X.h\"\n");
    tree.write("sim/S.cpp", "#include \"devicelib/monitor/M.h\"\n");
    const Outcome outcome = run(tree.root());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.output.find("devicelib/platform/A.cpp:1: "), std::string::npos);
    EXPECT_NE(outcome.output.find("devicelib/platform/A.cpp:2: "), std::string::npos);
    EXPECT_NE(outcome.output.find("sim/S.cpp:1: "), std::string::npos);
}

TEST(IncludeRules, TheProjectKeepsThem) {
    const Outcome outcome = run(KX_SOURCE_DIR);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
}

}  // namespace
