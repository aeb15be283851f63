// kestrix files as its users run it, against simulated displays of each file transfer family:
// BrailleSystem on a pseudo-terminal COM port and over a USB serial bridge, DiRevAz with
// folders on a virtual USB-HID device, Vellix (uploads only). The displays run in this process,
// so that their file stores can be looked at; the files are small to keep the suite quick.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "devicelib/platform/Text.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "tests/cli/ToolFixture.h"
#include "tests/support/FirmwareFiles.h"

namespace kxtest {
namespace {

constexpr std::uint16_t kVendorId = 0xF4E5;

// A file that cannot be opened gives an empty vector, the same as an empty file, so comparing with
// non-empty bytes also proves that the file exists.
std::vector<std::uint8_t> contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Bare names without their folder, in whatever order the directory yields them. The tests here
// expect one name at most; a test that expects more would have to sort them first.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class FilesTool : public ToolTest {
protected:
    // Downloads go into a folder of their own, apart from the files that writeLocal puts one level
    // up. A check of the names in "got" therefore sees what downloads left behind and nothing the
    // test wrote itself.
    FilesTool() { std::filesystem::create_directory(path("got")); }

    std::string writeLocal(const std::string& name, const std::vector<std::uint8_t>& content) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file. The tool, a separate process started later with the returned path, thus finds
        // the whole content.
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        return path(name);
    }
    kxsim::HidOptions hidOptions() const {
        kxsim::HidOptions o;
        o.directory = hidFolder();
        o.vendorId = kVendorId;
        o.name = "display";
        return o;
    }
    // kestrix files ACTION ARGUMENTS... with the device choice at the end.
    ToolProcess::Result files(std::vector<std::string> arguments,
                              const std::vector<std::string>& choice) const {
        // The arguments are taken by value, so they can be extended here without changing the
        // caller's list. {"list"} with {"--com", "3"} becomes files list --com 3.
        arguments.insert(arguments.begin(), "files");
        arguments.insert(arguments.end(), choice.begin(), choice.end());
        return kestrix(arguments);
    }
};

// The steps share one display and build on each other: the file sent by put is the one that mv
// renames, and the local copy fetched by get is the one that --force later replaces. Moving a step
// changes what the later ones find.
TEST_F(FilesTool, EveryActionOnABrailleSystemDisplayOnAComPort) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(5);
    config.protocolVersion = 1;  // BrailleSystem 2005: delete and rename
    const std::vector<std::uint8_t> message = firmwareBytes(300, 1);
    config.files.put("MSG.KSF", message);
    config.files.put("HELP.KSF", firmwareBytes(20, 2));
    kxsim::SimulatedDisplay display(config);
    // Declared after the display it is given, so it is destroyed before it. Keep this order in the
    // other tests too.
    kxsim::PtyFrontEnd port(display, {3, comMap()});
    const std::vector<std::string> com3 = {"--com", "3"};

    const ToolProcess::Result list = files({"list"}, com3);
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // The whole text is compared, so column widths and order count: HELP.KSF comes first although
    // MSG.KSF was put into the store first, and the sizes are right-aligned. The total is 300 + 20
    // = 320 bytes.
    EXPECT_EQ(list.out,
              "Name      Size  Date                 Attributes\n"
              "HELP.KSF    20  2026-01-01 00:00:00  0x00\n"
              "MSG.KSF    300  2026-01-01 00:00:00  0x00\n"
              "2 files, 320 bytes\n");

    const ToolProcess::Result get = files({"get", "MSG.KSF", path("got")}, com3);
    ASSERT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.out, "Received MSG.KSF (300 bytes) from the Corvelle on COM3 as " +
                           path("got/MSG.KSF") + "\n");
    // The percentage is coarser than the bytes received: 80 of 300 bytes are 26.7%, and the line
    // says 20%. Comparing the whole text also fixes how many progress lines there are.
    EXPECT_EQ(get.err,
              "kestrix: receiving MSG.KSF: 0%\n"
              "kestrix: receiving MSG.KSF: 20%\n"  // after the first block of 80 bytes
              "kestrix: receiving MSG.KSF: 100%\n");
    EXPECT_EQ(contentOf(path("got/MSG.KSF")), message);

    // An existing local file stays unless --force is given.
    const ToolProcess::Result again = files({"get", "HELP.KSF", path("got/MSG.KSF")}, com3);
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_EQ(again.err, "kestrix: " + path("got/MSG.KSF") +
                             " exists; --force replaces it with the display's file\n");
    // The exit code alone would not show that the file was spared: it must still hold the 300
    // bytes of the first download, not the 20 bytes of HELP.KSF.
    EXPECT_EQ(contentOf(path("got/MSG.KSF")), message);
    const ToolProcess::Result forced =
        files({"get", "HELP.KSF", path("got/MSG.KSF"), "--force", "--json"}, com3);
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    const std::vector<std::string> lines = linesOf(forced.out);
    // With at least two lines, front() and back() are different objects, a progress event and the
    // result. It also keeps both calls off an empty vector.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines.back()), nlohmann::json({{"event", "result"},
                                                                   {"name", "HELP.KSF"},
                                                                   {"local", path("got/MSG.KSF")},
                                                                   {"bytes", 20}}));
    EXPECT_EQ(nlohmann::json::parse(lines.front())["event"], "progress");
    EXPECT_EQ(contentOf(path("got/MSG.KSF")), firmwareBytes(20, 2));
    EXPECT_EQ(namesIn(path("got")), std::vector<std::string>{"MSG.KSF"}) << "nothing staged left";

    const std::vector<std::uint8_t> table = firmwareBytes(200, 3);
    const ToolProcess::Result put =
        files({"put", writeLocal("table.jbt", table), "TABLE.JBT"}, com3);
    ASSERT_EQ(put.exitCode, 0) << put.err;
    EXPECT_EQ(put.out,
              "Sent " + path("table.jbt") + " (200 bytes) to the Corvelle on COM3 as TABLE.JBT\n");
    // file() gives a null pointer for a name that is not in the store, so this has to be an
    // ASSERT: the next lines dereference the result.
    ASSERT_NE(display.state().files.file("TABLE.JBT"), nullptr);
    EXPECT_EQ(display.state().files.file("TABLE.JBT")->content, table);
    // The files put in through the configuration were listed with attribute 0x00; a file that
    // arrives by upload is stored with 1.
    EXPECT_EQ(display.state().files.file("TABLE.JBT")->attribute, 1);

    const ToolProcess::Result mv = files({"mv", "TABLE.JBT", "GERMAN.JBT"}, com3);
    ASSERT_EQ(mv.exitCode, 0) << mv.err;
    EXPECT_EQ(mv.out, "Renamed TABLE.JBT to GERMAN.JBT on the Corvelle on COM3\n");
    const ToolProcess::Result rm = files({"rm", "HELP.KSF", "--json"}, com3);
    ASSERT_EQ(rm.exitCode, 0) << rm.err;
    EXPECT_EQ(nlohmann::json::parse(rm.out), nlohmann::json({{"deleted", "HELP.KSF"}}));
    // One snapshot taken after both the rename and the deletion. It also serves the free space
    // check below, which holds because df changes nothing in the store.
    const kxsim::DisplayState state = display.state();
    EXPECT_EQ(state.files.file("TABLE.JBT"), nullptr);
    EXPECT_NE(state.files.file("GERMAN.JBT"), nullptr);
    EXPECT_EQ(state.files.file("HELP.KSF"), nullptr);

    const ToolProcess::Result df = files({"df"}, com3);
    ASSERT_EQ(df.exitCode, 0) << df.err;
    EXPECT_EQ(linesOf(df.out).front(),
              "Free space: " + std::to_string(state.files.freeBytes()) + " bytes");

    // What the BrailleSystem protocols do not have.
    const ToolProcess::Result mkdir = files({"mkdir", "/KXSYS"}, com3);
    // A request that the display's protocol cannot carry out ends with exit code 1. The refusal to
    // overwrite a local file above, and a folder missing on the display in the next test, end with
    // 2.
    EXPECT_EQ(mkdir.exitCode, 1);
    EXPECT_EQ(mkdir.err,
              "kestrix: making folders (files mkdir) is not supported by the Corvelle on COM3 "
              "(its file transfer: BrailleSystem 2005)\n");
    const ToolProcess::Result dir = files({"list", "--dir", "/KXSYS"}, com3);
    EXPECT_EQ(dir.exitCode, 1);
    EXPECT_EQ(dir.err,
              "kestrix: changing folders (files --dir) is not supported by the Corvelle on COM3 "
              "(its file transfer: BrailleSystem 2005)\n");
}

// The folder made first is used by every transfer that follows, and the file goes through put,
// list, get, mv and rm in turn. Each step needs the one before it, so those that would make the
// rest meaningless are ASSERTs.
TEST_F(FilesTool, FoldersOnADiRevAzDisplayOverUsbHid) {
    kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(84));
    kxsim::HidFrontEnd usb(display, hidOptions());
    const std::vector<std::string> hid = {"--hid", ZoDor::toUtf8(usb.path())};

    // A path of two levels in a single call: the test makes no separate request for /KXSYS.
    const ToolProcess::Result mkdir = files({"mkdir", "/KXSYS/LANGUAGE"}, hid);
    ASSERT_EQ(mkdir.exitCode, 0) << mkdir.err;
    EXPECT_EQ(mkdir.out, "Folder /KXSYS/LANGUAGE is there on the Vivanta on " + hid[1] + "\n");
    EXPECT_TRUE(display.state().files.isDirectory("/KXSYS/LANGUAGE"));

    const std::vector<std::uint8_t> language = firmwareBytes(1500, 4);
    const ToolProcess::Result put =
        files({"put", writeLocal("de.ksf", language), "DE.KSF", "--dir", "/KXSYS/LANGUAGE"}, hid);
    ASSERT_EQ(put.exitCode, 0) << put.err;
    // The tool was given a bare name and --dir, while the simulated store is asked with the joined
    // absolute path. A file that landed in the root folder would give a null pointer here.
    ASSERT_NE(display.state().files.file("/KXSYS/LANGUAGE/DE.KSF"), nullptr);
    EXPECT_EQ(display.state().files.file("/KXSYS/LANGUAGE/DE.KSF")->content, language);

    const ToolProcess::Result folders = files({"list", "--dir", "/KXSYS", "--json"}, hid);
    ASSERT_EQ(folders.exitCode, 0) << folders.err;
    const nlohmann::json listed = nlohmann::json::parse(folders.out);
    EXPECT_EQ(listed["folder"], "/KXSYS");
    // Only direct children are expected: LANGUAGE is listed, while DE.KSF, one level further down,
    // must not be. The count is asserted before element 0 is read.
    ASSERT_EQ(listed["files"].size(), 1u) << folders.out;
    EXPECT_EQ(listed["files"][0]["name"], "LANGUAGE");
    EXPECT_EQ(listed["files"][0]["folder"], true);
    const ToolProcess::Result text = files({"list", "--dir", "/KXSYS/LANGUAGE"}, hid);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(linesOf(text.out).at(1).rfind("DE.KSF  1500  ", 0), 0u) << text.out;

    // Here the local argument names a file, not a folder as in the COM port test, so the download
    // is saved under that name instead of the display's.
    const ToolProcess::Result get =
        files({"get", "DE.KSF", path("got/de-copy.ksf"), "--dir", "/KXSYS/LANGUAGE"}, hid);
    ASSERT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(contentOf(path("got/de-copy.ksf")), language);

    ASSERT_EQ(files({"mv", "DE.KSF", "EN.KSF", "--dir", "/KXSYS/LANGUAGE"}, hid).exitCode, 0);
    // The file is renamed through --dir and then deleted by its absolute path, so both ways of
    // naming it must lead to the same entry. The test never removes the folder, so the count of 0
    // below is about files alone.
    ASSERT_EQ(files({"rm", "/KXSYS/LANGUAGE/EN.KSF"}, hid).exitCode, 0);
    EXPECT_EQ(display.state().files.fileCount(), 0u);

    const ToolProcess::Result missing = files({"list", "--dir", "/NOWHERE"}, hid);
    EXPECT_EQ(missing.exitCode, 2);
    // Only the start of the message is fixed; the reason after the colon is left open and printed
    // if the check fails.
    EXPECT_EQ(
        missing.err.rfind("kestrix: files --dir failed on the Vivanta on " + hid[1] + ": ", 0), 0u)
        << missing.err;
}

TEST_F(FilesTool, ABrailleSystemDisplayBehindASerialBridgeSwitchesItsSpeed) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(5);  // BrailleSystem 20010
    config.files.put("HELP.KSF", firmwareBytes(2000, 5));
    kxsim::SimulatedDisplay display(config);
    kxsim::HidFrontEnd bridge(display, hidOptions());
    const std::vector<std::string> hid = {"--hid", ZoDor::toUtf8(bridge.path())};

    const ToolProcess::Result get = files({"get", "HELP.KSF", path("got")}, hid);
    ASSERT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(contentOf(path("got/HELP.KSF")), firmwareBytes(2000, 5));
    // The file just downloaded is the source of the upload, so the bytes make a full round trip.
    // The ASSERT on the first exit code keeps a failed download from showing up as an upload
    // fault.
    const ToolProcess::Result put = files({"put", path("got/HELP.KSF"), "COPY.KSF"}, hid);
    ASSERT_EQ(put.exitCode, 0) << put.err;
    ASSERT_NE(display.state().files.file("COPY.KSF"), nullptr);
    EXPECT_EQ(display.state().files.file("COPY.KSF")->content, firmwareBytes(2000, 5));
    // Two transfers with two switches each, up and back, make 4. The bound is a minimum, so
    // further switches do not fail the test, but the rate must be the normal one at the end.
    EXPECT_GE(display.state().line.switches, 4u) << "to 115200 and back, for each transfer";
    EXPECT_EQ(display.state().line.rate, kxsim::SerialLine::kNormalRate) << "back at 19200";
}

TEST_F(FilesTool, AVellixDisplayTakesAFileWithItsBrailleTable) {
    kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(144));
    kxsim::PtyFrontEnd port(display, {4, comMap()});

    const std::vector<std::uint8_t> text = firmwareBytes(700, 6);
    const ToolProcess::Result put = files(
        {"put", writeLocal("chapter.txt", text), "CHAPTER12.TXT", "--table", "3"}, {"--com", "4"});
    ASSERT_EQ(put.exitCode, 0) << put.err;
    // Shortening the name is a warning and not a failure: the exit code stays 0. The first 8
    // characters of CHAPTER12.TXT are CHAPTER1, so the last digit and the extension are lost.
    EXPECT_NE(put.err.find("kestrix: warning: the display with device-type code 144 on COM4 "
                           "keeps 8 characters of a name: CHAPTER12.TXT is stored as CHAPTER1\n"),
              std::string::npos)
        << put.err;
    // Kept in a variable because name and stored below refer into it; bound to a temporary state
    // they would dangle after their own line.
    const kxsim::DisplayState state = display.state();
    // begin() may be dereferenced only if the store holds something, so the count is asserted
    // first. Exactly one file also shows that nothing was stored under the full name.
    ASSERT_EQ(state.files.fileCount(), 1u);
    const auto& [name, stored] = *state.files.files().begin();
    EXPECT_EQ(name, "/CHAPTER1");
    EXPECT_EQ(stored.content, text);
    EXPECT_EQ(stored.tableNumber, 3);
}

TEST_F(FilesTool, AVellixDisplaySaysWhatItDoesNotHave) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(144);
    // The file named in the get, rm and mv cases really exists, so their refusals cannot come from
    // a missing file. It must still be there after the loop.
    config.files.put("CHAPTER1", firmwareBytes(10));
    kxsim::SimulatedDisplay display(config);
    kxsim::PtyFrontEnd port(display, {4, comMap()});
    struct Case {
        std::vector<std::string> arguments;
        const char* doing;
    };
    const Case cases[] = {
        {{"list"}, "listing files (files list)"},
        {{"get", "CHAPTER1", path("got")}, "fetching files from the display (files get)"},
        {{"rm", "CHAPTER1"}, "deleting files (files rm)"},
        {{"mv", "CHAPTER1", "OTHER"}, "renaming files (files mv)"},
        {{"mkdir", "/A"}, "making folders (files mkdir)"},
        {{"df"}, "reading the free space (files df)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doing);
        const ToolProcess::Result run = files(c.arguments, {"--com", "4"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "kestrix: " + std::string(c.doing) +
                               " is not supported by the display with device-type code 144 on "
                               "COM4 (its file transfer: Vellix)\n");
    }
    EXPECT_EQ(namesIn(path("got")), std::vector<std::string>{});
    EXPECT_EQ(display.state().files.fileCount(), 1u);
}

TEST_F(FilesTool, ANameFromTheDisplayIsNoLocalPathAsItStands) {
    struct Case {
        const char* name;
        const char* why;
    };
    // The first matching reason is the one reported, and some names match several. "../outside"
    // also holds a separator and "/etc/passwd" does too, yet '..' and the leading '/' are what the
    // user is told.
    const Case cases[] = {
        {"../outside", "holds '..'"},
        {"/etc/passwd", "begins with '/'"},
        {"KXSYS/MSG.KSF", "holds a separator ('/' or '\\')"},
        {"..\\outside", "holds '..'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused before a display is looked for: none is there.
        const ToolProcess::Result run = kestrix({"files", "get", c.name});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "kestrix: the display's name '" + std::string(c.name) + "' " + c.why +
                               ", so it is not taken as a local file name; give one: kestrix "
                               "files get NAME LOCAL\n");
    }
    // Old-style BrailleSystem 2000 displays have no delete either.
    const ToolProcess::Result rm = kestrix({"files", "rm", "X", "--simulate", "model=5,version=0"});
    EXPECT_EQ(rm.exitCode, 1);
    // The number of the simulated port is not fixed by the test, so the text before it and the
    // text after it are searched for separately.
    EXPECT_NE(rm.err.find("deleting files (files rm) is not supported by the Corvelle on COM"),
              std::string::npos);
    EXPECT_NE(rm.err.find("(its file transfer: BrailleSystem 2000)\n"), std::string::npos);
}

TEST_F(FilesTool, ACancelledOrFailedDownloadLeavesNoLocalFile) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(5);
    config.pacing = true;  // 19200 baud: the download lasts long enough to be stopped
    // At 10 bits a byte, 19200 baud carries 1920 bytes a second, so 16000 bytes would need more
    // than 8 seconds.
    config.files.put("BOOK.TXT", firmwareBytes(16000, 7));
    kxsim::SimulatedDisplay display(config);
    kxsim::PtyFrontEnd port(display, {3, comMap()});

    // Started as an object instead of through files(), since the test has to act while the tool is
    // still running. Waiting for the 0% line puts the signal inside the download and not into the
    // tool's start.
    ToolProcess tool(KESTRIX_BINARY,
                     options({"files", "get", "BOOK.TXT", path("got"), "--com", "3"}));
    ASSERT_TRUE(tool.waitForError("kestrix: receiving BOOK.TXT: 0%\n", 30000));
    tool.sendSignal(SIGINT);
    const ToolProcess::Result stopped = tool.finish();
    // 130 is 128 + 2, the shell's convention for a program ended by SIGINT. It sets a stop by the
    // user apart from a failure, which gives 2 further down.
    EXPECT_EQ(stopped.exitCode, 130) << stopped.err;
    EXPECT_EQ(stopped.out, "");
    EXPECT_NE(stopped.err.find("kestrix: stopping the download at the next block\n"),
              std::string::npos);
    EXPECT_NE(stopped.err.find("\nkestrix: download of BOOK.TXT from the Corvelle on COM3 "
                               "cancelled, nothing was kept (stopped by Ctrl-C)\n"),
              std::string::npos)
        << stopped.err;
    // Neither the target folder nor the temporary place may keep a partial file, under its final
    // name or any other.
    EXPECT_EQ(namesIn(path("got")), std::vector<std::string>{});
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});

    // The display cancels in the middle of a download.
    display.updateState([](kxsim::DisplayState& s) {
        s.fileFault = kxsim::FileTransferFault{kxsim::FileTransferFault::Kind::DeviceCancel, 3, 0};
    });
    const ToolProcess::Result cancelled =
        kestrix({"files", "get", "BOOK.TXT", path("got"), "--com", "3"});
    EXPECT_EQ(cancelled.exitCode, 2);
    EXPECT_NE(cancelled.err.find("kestrix: files get failed on the Corvelle on COM3: "
                                 "BrailleSystemVersion2000FileTransferStrategy::sendFile -- "
                                 "Transmission canceled by user (device side).\n"),
              std::string::npos)
        << cancelled.err;
    EXPECT_EQ(namesIn(path("got")), std::vector<std::string>{});
}

}  // namespace
}  // namespace kxtest
