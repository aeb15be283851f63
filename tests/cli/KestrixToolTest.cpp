/*
 * Runs the built kestrix program through a shell, mostly with simulated displays, and checks what
 * its users would see. Each test hands an argument line to one helper, which returns the exit code
 * and the joined output; the test then parses that as JSON or searches it for a message. Because
 * both streams are joined, a stray diagnostic line would make the JSON parse fail. The tests share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace {

struct ToolRun {
    // Stays -1 when the pipe cannot be opened, a value no real exit code has.
    int exitCode = -1;
    std::string out;
};

// Runs the kestrix tool with `arguments` (stderr joined to stdout).
ToolRun kestrix(const std::string& arguments) {
    const std::string command = std::string(KESTRIX_BINARY) + " " + arguments + " 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // Reads until end of file before pclose, so the program is not held up by a full pipe. The
    // count `n` is needed because the buffer has no terminating null.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    // pclose returns a wait status and not the exit code itself, so the code is taken out once the
    // status says the process exited normally.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(KestrixTool, ListFindsTwoSimulatedModelsThroughTheRealSearch) {
    const ToolRun run = kestrix("list --json --simulate 84 --simulate Corvelle");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const nlohmann::json list = nlohmann::json::parse(run.out);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 2u) << run.out;

    // USB-HID displays come first, then COM ports.
    const auto& vivanta = list[0];
    EXPECT_EQ(vivanta["deviceType"], 84);
    EXPECT_EQ(vivanta["model"], "Vivanta");
    EXPECT_EQ(vivanta["cells"], 40);
    // The product id in the port's path is the device type in hexadecimal: 84 is 0x54.
    EXPECT_NE(vivanta["port"].get<std::string>().find("pid_0054"), std::string::npos);
    EXPECT_TRUE(vivanta["serialNumber"].is_string());
    EXPECT_TRUE(vivanta["firmwareVersion"].is_string());

    const auto& corvelle = list[1];
    EXPECT_EQ(corvelle["deviceType"], 5);
    EXPECT_EQ(corvelle["model"], "Corvelle");
    EXPECT_EQ(corvelle["cells"], 40);
    EXPECT_EQ(corvelle["port"].get<std::string>().rfind("COM", 0), 0u);
    EXPECT_TRUE(corvelle["serialNumber"].is_string());
    EXPECT_TRUE(corvelle["firmwareVersion"].is_null());  // this family has no version query
}

TEST(KestrixTool, InfoTellsServicesAndStrategies) {
    const ToolRun run = kestrix("info --json --simulate 84");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const nlohmann::json info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info["model"], "Vivanta");
    bool serialNumber = false;
    for (const auto& s : info["services"]) {
        serialNumber = serialNumber || s["code"] == 12;
    }
    EXPECT_TRUE(serialNumber);
    EXPECT_EQ(info["strategies"]["serial number"], "DiRevAzSerialNumberRequestStrategy");
    EXPECT_EQ(info["protocolVersion"], "1.3");
}

TEST(KestrixTool, BadInputGivesOneLineAndANonZeroExit) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"list --simulate 133", 2, "unknown model '133'"},
        {"list --simulate Nonesuch", 2, "unknown model 'Nonesuch'"},
        {"list --simulate 84:usb", 2, "unknown port kind"},
        {"info --hid /dev/hidraw-not-a-display", 2, "not the path of a supported USB-HID display"},
        {"info --com 250", 1, "COM250"},
        {"frobnicate", 2, ""},
    };
    for (const Case& c : cases) {
        const ToolRun run = kestrix(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.arguments << "\n" << run.out;
        if (c.exitCode == 2 && *c.says != '\0') {
            // The first newline must also be the last character, which allows exactly one finished
            // line. On empty output both sides would be npos, but the search above has failed by
            // then.
            EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "more than one line: " << run.out;
        }
    }
}

}  // namespace
