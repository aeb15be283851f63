// Ports that yield no display, as the user sees them: the line names the cause the tool found
// out (permissions, the holder of a busy port, a COM number without a device, a display that
// answered but could not be set up), the search goes on and sums up.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "devicelib/platform/Text.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "sim/model/DisplayConfig.h"
#include "tests/cli/ToolFixture.h"

namespace kxtest {
namespace {

// Sets up ports that cannot give a display, runs the kestrix tool on them and compares its
// messages, mostly word for word. A test first puts the port into the fixture's COM map or HID
// folder, or has it simulated, then asks for it directly with info and lets list search for it.
// The exit codes follow one pattern: 2 when a port failed and no display was found, 0 when another
// display was listed, and 1 when there was merely a stale map line to skip. The permission tests
// start the tool as the unprivileged user.
class PortProblem : public ToolTest {
protected:
    // The tool as a user without special rights runs it.
    ToolProcess::Result asUser(std::vector<std::string> arguments) const {
        ToolProcess::Options o = options(std::move(arguments));
        // Root may open a file whatever its mode bits say, so under root the chmod to 0 in these
        // tests would deny nothing.
        o.user = unprivilegedUser();
        return runToolProcess(KESTRIX_BINARY, o);
    }
};

TEST_F(PortProblem, PermissionDeniedOnATtyIsNamedAndTheSearchGoesOn) {
    // A node the user may not open. The test covers the unprivileged user's view by running
    // the tool as nobody when it runs as root.
    const std::string tty = path("ttyDENIED0");
    // Opening the stream creates an empty file, and the temporary closes it at the end of the
    // statement. The file has to exist before chmod can take its rights away.
    std::ofstream(tty).flush();
    ::chmod(tty.c_str(), 0);
    // The map line "5 PATH" makes the file COM5, which is how the messages below come to name both
    // the path and the number.
    writeComMap("5 " + tty + "\n");

    const ToolProcess::Result list = asUser({"list"});
    EXPECT_EQ(list.exitCode, 2) << list.err;
    EXPECT_EQ(list.out, "");
    // A search prints one line for the port's cause and then the sum. The info run below asks for
    // the port itself and so prints the cause alone.
    EXPECT_EQ(linesOf(list.err),
              (std::vector<std::string>{
                  "kestrix: permission denied on " + tty +
                      " (COM5); see Device permissions in the README",
                  "kestrix: no display found; 1 of 1 port could not be searched (1 permission "
                  "denied)",
              }));

    const ToolProcess::Result info = asUser({"info", "--com", "5"});
    EXPECT_EQ(info.exitCode, 2);
    EXPECT_EQ(info.err, "kestrix: permission denied on " + tty +
                            " (COM5); see Device permissions in the README\n");

    // Beside a display that can be opened, the display is listed and the port is summed up.
    const ToolProcess::Result beside = asUser({"list", "--json", "--simulate", "5"});
    // One display found is enough for exit 0. The port that failed is then reported in the
    // "problems" array of the JSON.
    EXPECT_EQ(beside.exitCode, 0) << beside.err;
    const nlohmann::json result = nlohmann::json::parse(beside.out);
    ASSERT_EQ(result["displays"].size(), 1u);
    EXPECT_EQ(result["displays"][0]["model"], "Corvelle");
    ASSERT_EQ(result["problems"].size(), 1u);
    EXPECT_EQ(result["problems"][0]["port"], "COM5");
    EXPECT_EQ(result["problems"][0]["cause"], "permissionDenied");
}

TEST_F(PortProblem, PermissionDeniedOnAHidDevice) {
    kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(84));
    kxsim::HidOptions hid;
    hid.directory = hidFolder();
    hid.vendorId = 0xF4E5;
    hid.name = "denied";
    kxsim::HidFrontEnd frontEnd(display, hid);
    const std::string path = ZoDor::toUtf8(frontEnd.path());
    // The path the tool uses is "virtual:" followed by a file path, and the rights are taken from
    // the file beside it: virtual:X gives X.info. The front end must already exist, since its path
    // is needed here.
    const std::string node = path.substr(std::string("virtual:").size()) + ".info";
    ::chmod(node.c_str(), 0);

    ToolProcess::Options o = options({"info", "--hid", path});
    o.user = unprivilegedUser();
    const ToolProcess::Result run = runToolProcess(KESTRIX_BINARY, o);
    EXPECT_EQ(run.exitCode, 2);
    // The message names both the file that could not be opened, whose rights the user has to
    // change, and the USB-HID path that was asked for.
    EXPECT_EQ(run.err, "kestrix: permission denied on " + node + " (USB-HID " + path +
                           "); see Device permissions in the README\n");
}

TEST_F(PortProblem, BusyPortNamesTheProgramThatHoldsIt) {
    ToolProcess holder(KESTRIX_SIM_BINARY,
                       options({"--com-map", comMap(), "--display", "model=5,com=7,busy=yes"}));
    // The map is read next, so the simulator must have reported that it is ready; before that, the
    // line for COM7 might not be there yet.
    ASSERT_TRUE(holder.waitForOutput("ready", 10000));
    std::ifstream map(comMap());
    std::string pts;
    for (std::string line; std::getline(map, line);) {
        // The blank after the 7 keeps numbers such as 70 from matching. The rest from index 2 is
        // the path: "7 /dev/pts/3" gives "/dev/pts/3".
        if (line.rfind("7 ", 0) == 0) {
            pts = line.substr(2);
        }
    }
    // An empty path would make the expected message and the --com argument below meaningless, so
    // the test ends here if the map has no COM7.
    ASSERT_FALSE(pts.empty());
    const std::string busy = "kestrix: COM7 (" + pts +
                             ") is in use by another program: "
                             "kestrix-sim (pid " +
                             std::to_string(holder.pid()) + ")";

    // The tty's path names the same port as its COM number.
    const ToolProcess::Result info = kestrix({"info", "--com", pts});
    EXPECT_EQ(info.exitCode, 2);
    EXPECT_EQ(info.err, busy + "\n");

    // The search repeats the same line that info printed and adds its sum, in which the port
    // counts as "in use".
    const ToolProcess::Result list = kestrix({"list"});
    EXPECT_EQ(list.exitCode, 2);
    EXPECT_EQ(
        linesOf(list.err),
        (std::vector<std::string>{
            busy, "kestrix: no display found; 1 of 1 port could not be searched (1 in use)"}));
    // The simulator has to hold the port through both runs above, so it is stopped last. It must
    // also end with 0 on SIGTERM.
    holder.sendSignal(SIGTERM);
    EXPECT_EQ(holder.finish().exitCode, 0);
}

TEST_F(PortProblem, ComNumberWithoutADevice) {
    writeComMap("9 /dev/pts/99999\n");
    const ToolProcess::Result info = kestrix({"info", "--com", "9"});
    EXPECT_EQ(info.exitCode, 2);
    EXPECT_EQ(info.err, "kestrix: there is no device behind COM9: /dev/pts/99999 does not exist\n");

    // In a search the line left behind is skipped, with a note when asked for.
    const ToolProcess::Result list = kestrix({"list", "-v"});
    // A map line without a device is not counted as a port that failed, so the exit code is 1 for
    // "nothing found", not 2 as in the info run above.
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_EQ(list.out, "No display found.\n");
    EXPECT_NE(list.err.find("kestrix: COM9 skipped: /dev/pts/99999 no longer exists (a line left "
                            "behind in the COM map)\n"),
              std::string::npos)
        << list.err;
    // Without -v the skipped line leaves standard error empty.
    EXPECT_EQ(kestrix({"list"}).err, "");
}

TEST_F(PortProblem, DisplayThatAnsweredButCouldNotBeSetUp) {
    // The display answers the search, but its serial number query fails. The message must
    // therefore name the model that answered, not call the port empty.
    const std::string planova = "model=129,port=com,silent=yes,only=serial";
    const std::string failed =
        "kestrix: COM1: a Planova 16 answered, but its serial number query failed: "
        "WinSerialPort::readBuffer -- Error while reading from port \"\\\\.\\COM1\".";

    const ToolProcess::Result info = kestrix({"info", "--simulate", planova});
    EXPECT_EQ(info.exitCode, 2);
    EXPECT_EQ(info.err, failed + "\n");

    const ToolProcess::Result list = kestrix({"list", "--simulate", planova, "--simulate", "84"});
    EXPECT_EQ(list.exitCode, 0) << "the other display is listed";
    EXPECT_NE(list.out.find("Model: Vivanta"), std::string::npos);
    // The sum counts the port of the listed display too: one of the two ports failed, so it says 1
    // of 2.
    EXPECT_EQ(linesOf(list.err),
              (std::vector<std::string>{
                  failed,
                  "kestrix: 1 of 2 ports could not be searched (1 answered but could not "
                  "be set up)"}));
}

TEST_F(PortProblem, ComMapWithJunkAndRepeatsListsEveryDisplayOnce) {
    kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(5));
    kxsim::PtyFrontEnd pty(display, {4, comMap()});
    const std::string tty = pty.slavePath();
    writeComMap(
        "# the rig\n"
        "4 " +
        tty +
        "\n"
        "junk\n"
        "0 /dev/null\n"
        "4 /dev/null\n"
        "6 " +
        tty +
        "\n"
        "12 /dev/pts/99999\n");
    const ToolProcess::Result run = kestrix({"list", "--json", "-v"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json result = nlohmann::json::parse(run.out);
    // COM4 and COM6 lead to the same tty, yet the display appears once, under the number that came
    // first in the map.
    ASSERT_EQ(result["displays"].size(), 1u) << run.out;
    EXPECT_EQ(result["displays"][0]["port"], "COM4");
    const std::string map = comMap();
    // The messages are looked for one by one, so their order is left open. The last one is wrapped
    // in std::string because a braced list in a range-based for needs elements of one type, and
    // the others are already strings through +.
    for (const std::string& warning : {
             "kestrix: warning: COM map " + map +
                 " line 3 is not \"N PATH\" (N from 1 to 9999); the line is not used\n",
             "kestrix: warning: COM map " + map +
                 " line 4 has COM number 0, which is not between 1 and 9999; the line is not "
                 "used\n",
             "kestrix: warning: COM map " + map +
                 " line 5 has COM4 again (first on line 2); the line is not used\n",
             "kestrix: warning: COM map " + map + " line 6 has " + tty +
                 " again (first on line 2 as COM4); the line is not used\n",
             std::string("kestrix: COM12 skipped: /dev/pts/99999 no longer exists (a line left "
                         "behind in the COM map)\n"),
         }) {
        EXPECT_NE(run.err.find(warning), std::string::npos) << warning << "\nin\n" << run.err;
    }
}

}  // namespace
}  // namespace kxtest
