/*
 * Exercises the COM port map from its text form to the list a caller sees: parsing, checking with
 * line numbers, registering and unregistering entries, concurrent writers, and the numbering rule
 * for machine devices. The file tests share a fixture whose scoped map supplies the file; they put
 * text there, call the library on that path and compare entries or the file's content. The listing
 * tests replace the clock, so the one-second wait shows up only as counted virtual time.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "devicelib/platform/ComPortMap.h"
#include "devicelib/platform/UdevSerialDevices.h"
#include "devicelib/platform/VirtualClock.h"
#include "devicelib/port/ComPortList.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ScopedComPortMap.h"

namespace {

using ZoDor::ComPortMapEntry;

// Drops the driver field, so comparisons cover only number, path and order.
std::vector<std::pair<int, std::string>> numbersAndPaths(const std::vector<ComPortMapEntry>& map) {
    std::vector<std::pair<int, std::string>> result;
    for (const ComPortMapEntry& entry : map) {
        result.emplace_back(entry.number, entry.devicePath);
    }
    return result;
}

// Reads the whole file unchanged, blanks and line ends included; a file that cannot be opened
// gives an empty string.
std::string contentOf(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ComPortMapFileTest : public ::testing::Test {
protected:
    // The stream is a temporary that ends with the statement, so the text is flushed and closed
    // before a test reads the file. Opening it replaces earlier content.
    void write(const std::string& text) { std::ofstream(map_.file()) << text; }

    kxtest::ScopedComPortMap map_;
};

TEST_F(ComPortMapFileTest, ParsesEntriesInFileOrder) {
    // A # starts a comment only at the line's start or after a blank: the display path loses its
    // remark, while ttyUSB#1 stays whole. Blanks inside a path are kept, those around it are cut.
    write(
        "# serial ports of the test rig\n"
        "1 /dev/ttyS0\n"
        "\n"
        "  10\t/dev/pts/7  \n"
        "3 /dev/serial/by-id/usb-Kestrix display-if00   # with a blank in the name\n"
        "4 /dev/ttyUSB#1\n"
        "7\r\n"
        "x /dev/pts/1\n"
        "12345 /dev/pts/2\n"
        "5/dev/pts/3\n"
        "6 # no path\n"
        "0 /dev/pts/4\r\n");
    using Entries = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(numbersAndPaths(ZoDor::readComPortMapFile(map_.file())),
              (Entries{{1, "/dev/ttyS0"},
                       {10, "/dev/pts/7"},
                       {3, "/dev/serial/by-id/usb-Kestrix display-if00"},
                       {4, "/dev/ttyUSB#1"}}));
}

TEST_F(ComPortMapFileTest, CheckNamesEveryLineThatIsNotUsed) {
    write(
        "# rig\n"                   // 1
        "2 /dev/pts/2\n"            // 2
        "0 /dev/null\n"             // 3
        "junk\n"                    // 4
        "2 /dev/pts/20\n"           // 5: number again
        "3 /dev/pts/2\n"            // 6: path again
        "10000 /dev/pts/3\n"        // 7
        "12345678901 /dev/pts/4\n"  // 8
        "\n"                        // 9
        "4 /dev/pts/4   # ok\n");   // 10
    const ZoDor::ComPortMapCheck check = ZoDor::checkComPortMapFile(map_.file());
    EXPECT_EQ(check.error, 0);
    using Entries = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(numbersAndPaths(check.entries), (Entries{{2, "/dev/pts/2"}, {4, "/dev/pts/4"}}));
    std::vector<std::pair<int, std::string>> issues;
    for (const ZoDor::ComPortMapIssue& issue : check.issues) {
        issues.emplace_back(issue.line, issue.problem);
    }
    EXPECT_EQ(issues, (std::vector<std::pair<int, std::string>>{
                          {3, "has COM number 0, which is not between 1 and 9999"},
                          {4, "is not \"N PATH\" (N from 1 to 9999)"},
                          {5, "has COM2 again (first on line 2)"},
                          {6, "has /dev/pts/2 again (first on line 2 as COM2)"},
                          {7, "has COM number 10000, which is not between 1 and 9999"},
                          {8, "has a COM number that is not between 1 and 9999"},
                      }));
    // The plain reader has to agree with the check, or a line reported as unused could still take
    // effect.
    EXPECT_EQ(numbersAndPaths(ZoDor::readComPortMapFile(map_.file())),
              numbersAndPaths(check.entries));
}

TEST_F(ComPortMapFileTest, TwoNamesOfOneNodeAreOnePort) {
    kxtest::PtyPair pty;
    const std::string link = map_.file() + ".link";
    ASSERT_EQ(::symlink(pty.slavePath().c_str(), link.c_str()), 0);
    // The path and the symlink differ as text but lead to the same node, so comparing the strings
    // would not find this duplicate; the first line wins.
    write("5 " + pty.slavePath() + "\n6 " + link + "\n");
    const ZoDor::ComPortMapCheck check = ZoDor::checkComPortMapFile(map_.file());
    ASSERT_EQ(check.entries.size(), 1u);
    EXPECT_EQ(check.entries[0].number, 5);
    ASSERT_EQ(check.issues.size(), 1u);
    EXPECT_EQ(check.issues[0].line, 2);
    std::remove(link.c_str());
}

TEST_F(ComPortMapFileTest, CheckOfAMissingFileGivesItsError) {
    const ZoDor::ComPortMapCheck check = ZoDor::checkComPortMapFile(map_.file() + ".missing");
    EXPECT_EQ(check.error, ENOENT);
    EXPECT_TRUE(check.entries.empty());
}

TEST_F(ComPortMapFileTest, MissingFileIsAnEmptyMap) {
    EXPECT_TRUE(ZoDor::readComPortMapFile(map_.file() + ".missing").empty());
}

TEST_F(ComPortMapFileTest, RegisterAddsAndReplacesAndKeepsTheRest) {
    write("# rig\n2 /dev/pts/2\n9 /dev/pts/9\n2 /dev/pts/old\n");
    // Number 2 stands on two lines: the first is rewritten in place and the later one removed,
    // while a new number such as 5 goes to the end.
    ZoDor::registerComPort(map_.file(), 2, "/dev/pts/20");
    ZoDor::registerComPort(map_.file(), 5, "/dev/pts/5");
    EXPECT_EQ(contentOf(map_.file()), "# rig\n2 /dev/pts/20\n9 /dev/pts/9\n5 /dev/pts/5\n");

    ZoDor::unregisterComPort(map_.file(), 9);
    // Removing a number that has no entry changes nothing and raises no error.
    ZoDor::unregisterComPort(map_.file(), 42);
    EXPECT_EQ(contentOf(map_.file()), "# rig\n2 /dev/pts/20\n5 /dev/pts/5\n");
}

TEST_F(ComPortMapFileTest, RegisterCreatesTheFileAndUnregisterToleratesItsAbsence) {
    const std::string file = map_.file() + ".new";
    ZoDor::unregisterComPort(file, 1);
    ZoDor::registerComPort(file, 7, "/dev/pts/3");
    EXPECT_EQ(numbersAndPaths(ZoDor::readComPortMapFile(file)),
              (std::vector<std::pair<int, std::string>>{{7, "/dev/pts/3"}}));
    std::remove(file.c_str());
}

TEST_F(ComPortMapFileTest, RegisterRefusesWhatCannotBeReadBack) {
    for (int number : {0, -1, 10000}) {
        EXPECT_THROW(ZoDor::registerComPort(map_.file(), number, "/dev/pts/1"),
                     std::invalid_argument)
            << number;
    }
    // Written to the file, these would not come back as given: outer blanks are trimmed, a # at
    // the start or after a blank opens a comment, and a newline splits the entry.
    for (const char* path : {"", " /dev/pts/1", "/dev/pts/1 ", "/dev/a #b", "/dev/a\nb", "#x"}) {
        EXPECT_THROW(ZoDor::registerComPort(map_.file(), 1, path), std::invalid_argument) << path;
    }
    EXPECT_THROW(ZoDor::registerComPort("/nonexistent-folder/com.map", 1, "/dev/pts/1"),
                 std::system_error);
    EXPECT_TRUE(ZoDor::readComPortMapFile(map_.file()).empty());
}

TEST_F(ComPortMapFileTest, ConcurrentRegistrationsAreAllKept) {
    constexpr int kWriters = 8;
    constexpr int kPerWriter = 10;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([this, w] {
            for (int i = 0; i < kPerWriter; ++i) {
                // Writer w gets its own block of ten numbers: writer 0 has 1 to 10 and writer 7
                // has 71 to 80, so no two writers replace each other's entry.
                const int number = 1 + w * kPerWriter + i;
                ZoDor::registerComPort(map_.file(), number, "/dev/pts/" + std::to_string(number));
                ZoDor::readComPortMapFile(map_.file());
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    std::vector<int> numbers;
    for (const ComPortMapEntry& entry : ZoDor::readComPortMapFile(map_.file())) {
        EXPECT_EQ(entry.devicePath, "/dev/pts/" + std::to_string(entry.number));
        numbers.push_back(entry.number);
    }
    // The order in the file depends on how the threads interleave, so the numbers are sorted
    // before the comparison with 1 to 80.
    std::sort(numbers.begin(), numbers.end());
    std::vector<int> expected(kWriters * kPerWriter);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i] = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(numbers, expected);
}

TEST_F(ComPortMapFileTest, MapSettingMakesTheFileTheWholeMap) {
    kxtest::PtyPair pty;
    map_.add(4, pty.slavePath());
    const std::vector<ComPortMapEntry> map = ZoDor::readComPortMap();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].number, 4);
    EXPECT_EQ(map[0].devicePath, pty.slavePath());
    EXPECT_EQ(map[0].driver, "") << "a pseudo-terminal has no driver behind it";
}

TEST_F(ComPortMapFileTest, ListComPortsKeepsMapOrderAndListsEachNumberOnce) {
    write("1 /dev/pts/1\n10 /dev/pts/10\n0 /dev/pts/0\n3 /dev/pts/3\n10 /dev/pts/11\n");
    ZoDor::VirtualClock clock;
    ZoDor::ScopedClockOverride clockOverride(clock);
    std::vector<int> list{99, 98};
    ZoDor::listComPorts(list);
    // The old 99 and 98 are gone, 0 is out of range and the second 10 repeats a number, which
    // leaves 1, 10, 3 in file order.
    EXPECT_EQ(list, (std::vector<int>{1, 10, 3}));
    EXPECT_EQ(clock.sleptMilliseconds(), 1000u);
}

TEST_F(ComPortMapFileTest, ListComPortsOfAnUnreadableMapIsEmpty) {
    kxtest::ScopedEnvironmentVariable unreadable("KESTRIX_COM_MAP", map_.file() + ".missing");
    ZoDor::VirtualClock clock;
    ZoDor::ScopedClockOverride clockOverride(clock);
    std::vector<int> list{5};
    ZoDor::listComPorts(list);
    EXPECT_TRUE(list.empty());
}

TEST(ComPortNumbering, NumberDependsOnlyOnTheNodeName) {
    struct Case {
        const char* name;
        int number;
    };
    // Each name family has its own base: ttyS3 gives 3 + 1 = 4 and ttyUSB99 gives 99 + 101 = 200.
    // Zero means no number, as for ttyS100, which would run into the number of ttyUSB0, and for a
    // leading zero as in ttyS01.
    for (const Case& c :
         {Case{"ttyS0", 1},     Case{"ttyS3", 4},      Case{"ttyS99", 100},  Case{"ttyS100", 0},
          Case{"ttyUSB0", 101}, Case{"ttyUSB99", 200}, Case{"ttyACM0", 201}, Case{"ttyACM3", 204},
          Case{"rfcomm0", 301}, Case{"ttyAMA0", 401},  Case{"ttyAMA20", 0},  Case{"ttymxc1", 422},
          Case{"ttyO2", 443},   Case{"ttySAC2", 463},  Case{"ttyTHS0", 481}, Case{"ttyMSM0", 501},
          Case{"ttyAML0", 521}, Case{"ttyS01", 0},     Case{"ttyS", 0},      Case{"ttyUSB-1", 0},
          Case{"tty0", 0},      Case{"tty12", 0},      Case{"ptmx", 0},      Case{"console", 0},
          Case{"ttySX0", 0},    Case{"ttyusb0", 0}}) {
        EXPECT_EQ(ZoDor::comNumberOfTtyName(c.name), c.number) << c.name;
    }
}

TEST(ComPortNumbering, MachineScanFollowsTheRuleAndIsStable) {
    const std::vector<ComPortMapEntry> first = ZoDor::scanSerialDevices();
    // On a machine without serial devices the loop has nothing to check and the test still passes.
    for (std::size_t i = 0; i < first.size(); ++i) {
        const std::string& path = first[i].devicePath;
        EXPECT_EQ(first[i].number, ZoDor::comNumberOfTtyName(path.substr(path.rfind('/') + 1)))
            << path;
        if (i > 0) {
            EXPECT_LT(first[i - 1].number, first[i].number);
        }
    }
    EXPECT_EQ(numbersAndPaths(ZoDor::scanSerialDevices()), numbersAndPaths(first));
}

}  // namespace
