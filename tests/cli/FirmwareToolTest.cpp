// kestrix firmware as its users run it: checks without a display, uploads to simulated displays
// on a pseudo-terminal COM port (EPROM loader) and on a virtual USB-HID device (IAP loader),
// refusals before the display is touched, and Ctrl-C during an upload. The displays run in
// this process, so that their flash can be read back; the waits the loaders must make keep
// each upload at 15 to 20 seconds, so the firmware is small and each upload runs once.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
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
// At 16 bytes a record this makes 16 data records and a closing one, the 17 records that both
// upload tests expect. Change it and those counts have to follow.
constexpr std::size_t kFirmwareBytes = 256;

class FirmwareTool : public ToolTest {
protected:
    // A firmware file of `data`, 16 bytes a record, and its path.
    std::string writeFirmware(const std::string& name, const std::vector<std::uint8_t>& data) {
        return writeText(name, hexText(data));
    }
    std::string writeText(const std::string& name, const std::string& text) {
        // Binary mode writes the "\r\n" line ends as they are, so the file has exactly as many
        // bytes as the text. The size checks depend on that. The unnamed stream closes the file at
        // the end of the statement.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    kxsim::HidOptions hidOptions() const {
        kxsim::HidOptions o;
        o.directory = hidFolder();
        o.vendorId = kVendorId;
        o.name = "display";
        return o;
    }
    // The lines of standard error in order, "\r\n" (a terminal's) taken as a line end.
    static bool inOrder(const std::string& text, const std::vector<std::string>& parts) {
        // Each search starts behind the previous match, so the parts must appear in this order
        // without overlapping, with any text between them. In "a b a" the parts {"a", "a"} are
        // found, {"b", "a", "b"} are not. An empty list gives true.
        std::size_t at = 0;
        for (const std::string& part : parts) {
            at = text.find(part, at);
            if (at == std::string::npos) {
                return false;
            }
            at += part.size();
        }
        return true;
    }
};

// The two loaders judge different sets of files: the EPROM loader follows FW.H00 to its
// continuation, the IAP loader reads the named file alone. A fault placed in the second file
// therefore makes one refuse and the other accept.
TEST_F(FirmwareTool, CheckTellsTheFilesRecordsAndTheFirstFaultForEachLoader) {
    const std::string first = writeFirmware("FW.H00", firmwareBytes(64));
    std::string broken = hexText(firmwareBytes(32, 7));
    char& checksumDigit = broken[broken.find("\r\n", broken.find("\r\n") + 2) - 1];
    // The digit always changes: '0' becomes '1' and any other becomes '0'. The length stays the
    // same, so the sizes expected below still hold.
    checksumDigit = checksumDigit == '0' ? '1' : '0';  // line 2's checksum
    writeText("fw.h01", broken);                       // a continuation file, found ignoring case

    const ToolProcess::Result both = kestrix({"firmware", "check", first});
    // One accepting loader is enough for exit code 0. With the choice narrowed to the EPROM
    // loader, the same file gives 1 in the cases below.
    EXPECT_EQ(both.exitCode, 0) << both.err;
    const std::string firstSize = std::to_string(hexText(firmwareBytes(64)).size());
    // Sizes are computed from the same text that was written, not typed in as numbers. The record
    // counts are fixed: 64 bytes make 4 + 1 records, 32 bytes make 2 + 1, and together 8.
    const std::string bothSize = std::to_string(hexText(firmwareBytes(64)).size() + broken.size());
    EXPECT_EQ(both.out,
              "EPROM loader: refused: Invalid hex file, line 2: checksum does not match. File: " +
                  path("fw.h01") + "\n  " + first + ": " + firstSize + " bytes, 5 records\n  " +
                  path("fw.h01") + ": " + std::to_string(broken.size()) +
                  " bytes, 3 records\n  2 files, 8 records, " + bothSize +
                  " bytes\n"
                  "IAP loader over USB-HID: accepted\n  " +
                  first + ": " + firstSize + " bytes, 5 records\n  1 file, 5 records, " +
                  firstSize +
                  " bytes\n"
                  "Only the IAP loader over USB-HID accepts it.\n");
    EXPECT_EQ(both.err, "");

    struct Case {
        std::vector<std::string> options;
        int exitCode;
        const char* firstLine;
        std::size_t lines;  // one loader's: no summary line
    };
    // A refusal by the EPROM loader has 4 lines (verdict, two files, total), an acceptance by the
    // IAP loader 3 (verdict, one file, total). --model picks the loader and takes a decimal code,
    // a hexadecimal one (0x54 is 84) or a name in lower case.
    const Case cases[] = {
        {{"--loader", "eprom"}, 1, "EPROM loader: refused: Invalid hex file, line 2:", 4},
        {{"--loader", "iap"}, 0, "IAP loader over USB-HID: accepted", 3},
        {{"--model", "5"}, 1, "EPROM loader: refused:", 4},
        {{"--model", "0x54"}, 0, "IAP loader over USB-HID: accepted", 3},
        {{"--model", "vivanta"}, 0, "IAP loader over USB-HID: accepted", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1]);
        std::vector<std::string> arguments = {"firmware", "check", first};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolProcess::Result run = kestrix(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out.rfind(c.firstLine, 0), 0u) << run.out;
        EXPECT_EQ(linesOf(run.out).size(), c.lines);
    }

    const ToolProcess::Result json = kestrix({"firmware", "check", first, "--json"});
    EXPECT_EQ(json.exitCode, 0);
    const nlohmann::json result = nlohmann::json::parse(json.out);
    EXPECT_EQ(result["acceptedBy"], nlohmann::json::array({"iap"}));
    // The verdicts come in the same order as in the text output: index 0 is the EPROM loader,
    // index 1 the IAP loader.
    EXPECT_EQ(result["verdicts"][0]["fault"]["file"], path("fw.h01"));
    EXPECT_EQ(result["verdicts"][0]["fault"]["line"], 2);
    EXPECT_EQ(result["verdicts"][0]["fault"]["reason"], "checksum does not match");
    EXPECT_EQ(result["verdicts"][1]["recordCount"], 5);

    const ToolProcess::Result none = kestrix({"firmware", "check", path("NONE.H00")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "kestrix: there is no firmware file " + path("NONE.H00") + "\n");
    // Exit code 1 although the IAP loader accepts this very file: the chosen model decides, and it
    // has no loader to check for.
    const ToolProcess::Result vellix = kestrix({"firmware", "check", first, "--model", "144"});
    EXPECT_EQ(vellix.exitCode, 1);
    EXPECT_EQ(vellix.err, "kestrix: the model with device-type code 144 has no firmware upload\n");
}

TEST_F(FirmwareTool, UploadsOverAComPortWithTheEpromLoaderShowingABarOnATerminal) {
    const std::vector<std::uint8_t> data = firmwareBytes(kFirmwareBytes, 3);
    const std::string firmware = writeFirmware("CORVELLE.H00", data);
    kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(5));
    kxsim::PtyFrontEnd port(display, {3, comMap()});

    ToolProcess::Options o = options({"firmware", "upload", firmware, "--com", "3"});
    // With a terminal as standard error the tool draws a bar, and the terminal turns "\n" into
    // "\r\n". That is why the expected parts below end in "\r\n", unlike those in the Ctrl-C test.
    o.errorIsTerminal = true;
    const ToolProcess::Result run = runToolProcess(KESTRIX_BINARY, o);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The whole line must match; only the duration is left open, since it differs from run to run.
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex("Firmware uploaded to the Corvelle on COM3 with the EPROM loader: 1 "
                            "file, 17 records, " +
                            std::to_string(hexText(data).size()) + " bytes in [0-9]+ s\n")))
        << run.out;
    // The bar is searched for by its opening and by its end at 100%, because what stands between
    // them changes as it is redrawn.
    EXPECT_TRUE(inOrder(
        run.err, {"kestrix: counting firmware files\r\n", "kestrix: looking for the display\r\n",
                  "kestrix: switching to EPROM mode\r\n", "kestrix: counting flash banks\r\n",
                  "kestrix: sending firmware data\r\n", "Sending firmware data [", "] 100%",
                  "kestrix: switching to flash mode\r\n"}))
        << run.err;
    // The colon and space matter: the step line "kestrix: sending firmware data" is expected above
    // and does not contain this text.
    EXPECT_EQ(run.err.find("sending firmware data: "), std::string::npos)
        << "a bar on a terminal, no percentage lines";

    const kxsim::DisplayState state = display.state();
    // The flash is compared with the raw bytes and not with the hex text, so records must have
    // been decoded and written to their addresses from 0 on.
    EXPECT_EQ(state.eprom.flash.read(0, data.size()), data);
    EXPECT_EQ(state.eprom.recordsRefused, 0u);
    EXPECT_EQ(state.eprom.flashSwitches, 1u) << "the new firmware was started";
}

TEST_F(FirmwareTool, UploadsOverUsbHidWithTheIapLoaderAsJsonLines) {
    const std::vector<std::uint8_t> data = firmwareBytes(kFirmwareBytes, 9);
    const std::string firmware = writeFirmware("VIVANTA.hex", data);
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(84);
    config.restartMs = 100;  // back on USB, under a new path, within the loader's wait
    kxsim::SimulatedDisplay display(config);
    kxsim::HidFrontEnd usb(display, hidOptions());
    // Saved before the upload because the path changes when the display restarts. Calling
    // usb.path() afterwards would give the new one.
    const std::string before = ZoDor::toUtf8(usb.path());

    const ToolProcess::Result run =
        kestrix({"firmware", "upload", firmware, "--hid", before, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> steps;
    std::vector<nlohmann::json> progress;
    nlohmann::json result;
    for (const std::string& line : linesOf(run.out)) {
        const nlohmann::json event = nlohmann::json::parse(line);  // one object per line
        if (event["event"] == "step") {
            steps.push_back(event["step"]);
        } else if (event["event"] == "progress") {
            progress.push_back(event);
        } else {
            // Whatever is neither a step nor progress lands here, and a later one replaces an
            // earlier one. An error object would end up here too and fail the check for "result"
            // below.
            result = event;
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"switchingToEpromMode", "erasingFlashMemory",
                                               "sendingFirmwareData", "switchingToFlashMode"}));
    // At least two events are needed for the first and the last to be different ones. Comparing
    // done with total as well makes sure that the 100 is not merely a rounded figure.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front()["percent"], 0);
    EXPECT_EQ(progress.back()["percent"], 100);
    EXPECT_EQ(progress.back()["done"], progress.back()["total"]);
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["uploaded"], true);
    EXPECT_EQ(result["loader"], "iap");
    EXPECT_EQ(result["records"], 17);
    // The result names the port the user gave, although the display has come back under another
    // path by then, as the last check of this test shows.
    EXPECT_EQ(result["port"], before);

    const kxsim::DisplayState state = display.state();
    EXPECT_EQ(state.iap.flash.read(0, data.size()), data);
    EXPECT_EQ(state.iap.restarts, 3u);
    EXPECT_TRUE(state.iap.locked);
    EXPECT_EQ(state.firmware.mode, 1) << "back in normal mode";
    EXPECT_NE(ZoDor::toUtf8(usb.path()), before) << "found again under its new path";
}

TEST_F(FirmwareTool, RefusesAFirmwareBeforeTheDisplayIsTouched) {
    // Refused by both loaders: no display is looked for.
    std::string text = hexText(firmwareBytes(32));
    char& checksumDigit = text[text.find("\r\n") - 1];
    checksumDigit = checksumDigit == '0' ? '1' : '0';  // the first record's checksum
    const std::string bad = writeText("BAD.hex", text);
    const ToolProcess::Result refused = kestrix({"firmware", "upload", bad});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "kestrix: firmware refused, no display was looked for: Invalid hex file, line 1: "
              "checksum does not match. File: " +
                  bad + "\n");
    const ToolProcess::Result json = kestrix({"firmware", "upload", bad, "--json"});
    EXPECT_EQ(json.exitCode, 1);
    // With --json the error goes to standard output as an object too, so a program reading the
    // lines needs no second stream.
    ASSERT_EQ(linesOf(json.out).size(), 1u) << "one object per line, the error too";
    EXPECT_EQ(nlohmann::json::parse(json.out)["error"]["cause"], "invalidFirmware");

    // Records too long for the IAP loader's packet: refused for that display alone.
    const std::string wide = writeFirmware("WIDE.hex", firmwareBytes(96));
    // 48 data bytes make a record of 107 characters: 1 for the colon, 8 for length, address and
    // type, 96 for the data and 2 for the checksum. The limit of 95 leaves room for 42 data bytes:
    // 11 + 84 = 95.
    writeText("wide-records.hex", hexText(firmwareBytes(96), 0, 48));
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(84);
    config.restartMs = 100;
    kxsim::SimulatedDisplay display(config);
    kxsim::HidFrontEnd usb(display, hidOptions());
    const std::string hid = ZoDor::toUtf8(usb.path());
    const ToolProcess::Result forIap =
        kestrix({"firmware", "upload", path("wide-records.hex"), "--hid", hid});
    EXPECT_EQ(forIap.exitCode, 1);
    EXPECT_EQ(forIap.err,
              "kestrix: firmware refused for the IAP loader over USB-HID of the "
              "Vivanta on " +
                  hid +
                  ", nothing was sent: Invalid hex file, line 1: record of 107 "
                  "characters, the loader takes 95 at most. File: " +
                  path("wide-records.hex") + "\n");
    // The successful upload to this model counts 3 restarts. None here shows that the length was
    // checked before the display was sent into its loader.
    EXPECT_EQ(display.state().iap.restarts, 0u) << "never restarted into its loader";
    EXPECT_EQ(display.state().firmware.mode, 1);

    // A model without a firmware upload.
    const ToolProcess::Result vellix = kestrix({"firmware", "upload", wide, "--simulate", "144"});
    EXPECT_EQ(vellix.exitCode, 1);
    // A pattern because the number of the simulated port is not fixed; the parentheses of the
    // message are escaped so that they do not form a group.
    EXPECT_TRUE(std::regex_match(
        vellix.err,
        std::regex("kestrix: uploading firmware \\(firmware upload\\) is not supported by the "
                   "display with device-type code 144 on COM[0-9]+ \\(its firmware upload: not "
                   "available\\)\n")))
        << vellix.err;
}

TEST_F(FirmwareTool, CtrlCStopsTheUploadAtTheLoadersNextCancelPoint) {
    const std::string firmware = writeFirmware("CORVELLE.H00", firmwareBytes(kFirmwareBytes));
    kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(5));
    kxsim::PtyFrontEnd port(display, {3, comMap()});

    ToolProcess tool(KESTRIX_BINARY, options({"firmware", "upload", firmware, "--com", "3"}));
    // This step comes after the search for the display and before any firmware data. An earlier
    // signal would not test the loader's cancel, and a later one could meet records already
    // accepted, which the checks below rule out.
    ASSERT_TRUE(tool.waitForError("kestrix: switching to EPROM mode\n", 30000));
    tool.sendSignal(SIGINT);
    const ToolProcess::Result run = tool.finish();
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("kestrix: stopping the upload at the loader's next cancel point"),
              std::string::npos)
        << run.err;
    // The EPROM loader returns as if done after a cancel; the tool still says what happened.
    EXPECT_TRUE(std::regex_search(
        run.err, std::regex("\nkestrix: firmware upload to the Corvelle on COM3 cancelled while "
                            "[a-z ]+ \\(stopped by Ctrl-C\\)\n$")))
        << run.err;
    const kxsim::DisplayState state = display.state();
    // No record was taken and the display was not told to start new firmware, so the cancel came
    // before the flash could change.
    EXPECT_EQ(state.eprom.recordsAccepted, 0u);
    EXPECT_EQ(state.eprom.flashSwitches, 0u);
    EXPECT_EQ(run.err.find("run the upload again"), std::string::npos)
        << "the flash was not touched yet";
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kxtest
