// What the tool prints when things go well: the displays numbered for --device, the choice
// options, info in words (class names under --verbose and in JSON), device text escaped, one
// key style in JSON, and the ports a search looks at.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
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

// Runs the kestrix tool as a separate process and checks its exit code, standard output and
// standard error. The displays come from two sources: --simulate arguments, which the tool serves
// itself, and front ends that a test opens in the fixture's HID folder and COM map, which the tool
// finds like a user's own devices. Such front ends must stay in scope until the run has ended.
// Where output is JSON, it is parsed first, and the list, info and ports tests pass the result
// through expectLowerCamelKeys, which gathers the keys with collectKeys.
class Output : public ToolTest {};

// Every key of every object in `value`, wherever it sits.
void collectKeys(const nlohmann::json& value, std::vector<std::string>& keys) {
    // Numbers, strings, booleans and null hold no keys, so the recursion ends there. Names that
    // occur in several objects are added once per object, which does no harm to a check of their
    // spelling.
    if (value.is_object()) {
        for (const auto& [key, child] : value.items()) {
            keys.push_back(key);
            collectKeys(child, keys);
        }
    } else if (value.is_array()) {
        // Arrays need their own branch: items() on an array would give the indices "0", "1" and so
        // on as keys, and those would fail the spelling check.
        for (const auto& child : value) {
            collectKeys(child, keys);
        }
    }
}

void expectLowerCamelKeys(const nlohmann::json& value) {
    std::vector<std::string> keys;
    collectKeys(value, keys);
    // Without this an empty result, for instance from {}, would pass, because the loop below would
    // have nothing to check.
    EXPECT_FALSE(keys.empty());
    const std::regex lowerCamel("[a-z][a-zA-Z0-9]*");
    for (const std::string& key : keys) {
        // regex_match has to cover the whole key, so "serialNumber" passes while "serial_number"
        // and "SerialNumber" fail. EXPECT lets the loop go on, so one run reports each wrong key.
        EXPECT_TRUE(std::regex_match(key, lowerCamel)) << key;
    }
}

// One display is asked for by its type number and one by its model name, and each has to come back
// with both. The second run repeats this with 0x54, which is 84, and with 5.
TEST_F(Output, ListFindsTwoSimulatedModelsThroughTheRealSearch) {
    const ToolProcess::Result run =
        kestrix({"list", "--json", "--simulate", "84", "--simulate", "Corvelle"});
    // A failed run stops the test here with the tool's own message; parsing its output as JSON
    // could throw and hide the cause.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json result = nlohmann::json::parse(run.out);
    expectLowerCamelKeys(result);
    const nlohmann::json& list = result["displays"];
    // The elements 0 and 1 are read below through a const reference, where nlohmann::json does not
    // check the index, so a shorter list must end the test here.
    ASSERT_EQ(list.size(), 2u) << run.out;
    EXPECT_TRUE(result["problems"].empty());

    // USB-HID displays come first, then COM ports.
    const auto& vivanta = list[0];
    EXPECT_EQ(vivanta["number"], 1);
    EXPECT_EQ(vivanta["deviceType"], 84);
    EXPECT_EQ(vivanta["model"], "Vivanta");
    EXPECT_EQ(vivanta["cells"], 40);
    // The product id in the HID path is the device type in hexadecimal: 84 is 0x54, written with
    // four digits as 0054.
    EXPECT_NE(vivanta["port"].get<std::string>().find("pid_0054"), std::string::npos);
    EXPECT_TRUE(vivanta["serialNumber"].is_string());
    EXPECT_TRUE(vivanta["firmwareVersion"].is_string());

    const auto& corvelle = list[1];
    EXPECT_EQ(corvelle["number"], 2);
    EXPECT_EQ(corvelle["deviceType"], 5);
    EXPECT_EQ(corvelle["model"], "Corvelle");
    EXPECT_EQ(corvelle["port"], "COM1");
    EXPECT_TRUE(corvelle["serialNumber"].is_string());
    EXPECT_TRUE(corvelle["firmwareVersion"].is_null());  // this family has no version query

    const ToolProcess::Result text = kestrix({"list", "--simulate", "0x54", "--simulate", "5"});
    EXPECT_EQ(linesOf(text.out).front(), "Display 1 of 2");
    // The leading line break pins the heading to the start of a line, and the text after it shows
    // that the model follows directly.
    EXPECT_NE(text.out.find("\nDisplay 2 of 2\nModel: Corvelle\n"), std::string::npos) << text.out;
}

TEST_F(Output, InfoTellsServicesAndProtocolsInWordsAndClassNamesWhenAsked) {
    const ToolProcess::Result words = kestrix({"info", "--simulate", "84"});
    ASSERT_EQ(words.exitCode, 0) << words.err;
    // Each piece is looked for on its own, so the order of the lines and any further lines between
    // them are left open. The line break at the end of each piece keeps a longer line, such as one
    // with a class name added, from matching.
    for (const char* line :
         {"Protocol version: 1.3\n", "Services:\n", "  read the serial number\n",
          "  file transfer: DiRevAz\n", "  maintenance: DiRevAz 1.03\n",
          "  firmware upload: IAP loader over USB-HID\n", "  Bluetooth variant: not available\n"}) {
        EXPECT_NE(words.out.find(line), std::string::npos) << line << "\nin\n" << words.out;
    }
    EXPECT_EQ(words.out.find("Strategy"), std::string::npos) << "no class names: " << words.out;

    const ToolProcess::Result verbose = kestrix({"info", "-v", "--simulate", "84"});
    // Under -v the service's code stands before its words. It is the same 12 that the JSON run
    // looks for in "code".
    EXPECT_NE(verbose.out.find("  12: read the serial number\n"), std::string::npos);
    EXPECT_NE(
        verbose.out.find("  maintenance: DiRevAz 1.03 (DiRevAzVersion103MaintenanceStrategy)"),
        std::string::npos)
        << verbose.out;

    const ToolProcess::Result json = kestrix({"info", "--json", "--simulate", "84"});
    const nlohmann::json info = nlohmann::json::parse(json.out);
    expectLowerCamelKeys(info);
    EXPECT_EQ(info["model"], "Vivanta");
    EXPECT_EQ(info["strategies"]["serialNumber"], "DiRevAzSerialNumberRequestStrategy");
    EXPECT_EQ(info["strategies"]["bluetoothVariant"], "NoIsBluetoothVersionRequestStrategy");
    EXPECT_EQ(info["protocolVersion"], "1.3");
    // The service is searched for by its code, so the test does not depend on its place in the
    // list.
    bool serialNumber = false;
    for (const auto& s : info["services"]) {
        serialNumber = serialNumber || s["code"] == 12;
    }
    EXPECT_TRUE(serialNumber);
}

TEST_F(Output, AnUnansweredProtocolVersionIsSaidSo) {
    // The run still succeeds with exit 0; the version the display did not give is told in words
    // here and as null in the JSON run. File transfer, which this model offers when its version is
    // known, is then reported as not available.
    const ToolProcess::Result run = kestrix({"info", "--simulate", "model=84,port=hid,version=0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Protocol version: not answered, so the library treats it as unknown "
                           "and some services may be missing\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  file transfer: not available\n"), std::string::npos);
    const nlohmann::json info = nlohmann::json::parse(
        kestrix({"info", "--json", "--simulate", "model=84,port=hid,version=0"}).out);
    EXPECT_TRUE(info["protocolVersion"].is_null());
}

TEST_F(Output, DeviceTextIsEscaped) {
    // The literal is split after \x07 because a hexadecimal escape takes in all hex digits that
    // follow: in one piece, C and D would become part of the number. The serial number holds an
    // escape character, a bell and one backslash.
    const std::string noisy =
        "model=84,port=hid,serial=AB\x1b[2J\x07"
        "CD\\E";
    const ToolProcess::Result text = kestrix({"list", "--simulate", noisy});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Control characters appear as \x and two capital hex digits, and the backslash is doubled, so
    // the printed text shows AB\x1B[2J\x07CD\\E. Doubling keeps a real backslash apart from one
    // that starts an escape.
    EXPECT_NE(text.out.find("Serial number: AB\\x1B[2J\\x07CD\\\\E\n"), std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);

    const nlohmann::json json =
        nlohmann::json::parse(kestrix({"list", "--json", "--simulate", noisy}).out);
    // This is the value after JSON parsing, and it still has the visible escapes. The tool
    // therefore escapes device text before it builds the JSON, and both forms of output show the
    // same serial number.
    EXPECT_EQ(json["displays"][0]["serialNumber"], "AB\\x1B[2J\\x07CD\\\\E");
}

TEST_F(Output, DeviceChoiceByNumberSerialAndPort) {
    // Both displays are of the same model, so the serial number and the port are what tells them
    // apart: 23001 is on COM1 and 23002 on COM2.
    const std::vector<std::string> two = {"--simulate", "model=5,serial=5000A1-23001", "--simulate",
                                          "model=5,serial=5000A1-23002"};
    auto with = [&two](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), two.begin(), two.end());
        return arguments;
    };
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;  // on standard output, or the whole line on standard error
    };
    // The last case does not go through with(), so it runs without any display and gets "no
    // display found" instead of the message about a number that is too high.
    const Case cases[] = {
        {with({"info", "--device", "2"}), 0, "Serial number: 5000A1-23002\n"},
        {with({"info", "--serial", "5000A1-23001"}), 0, "Port: COM1\n"},
        {with({"info", "--com", "COM2"}), 0, "Serial number: 5000A1-23002\n"},
        {with({"info", "--device", "3"}), 1,
         "kestrix: there is no display 3: the search found 2 displays\n"},
        {with({"info", "--serial", "nope"}), 1,
         "kestrix: no display has the serial number nope (kestrix list shows the serial "
         "numbers)\n"},
        {{"info", "--device", "1"}, 1, "kestrix: no display found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const ToolProcess::Result run = kestrix(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode == 0) {
            // A successful info prints many lines, so one telling line is looked for. A refused
            // choice must print its one line and nothing else, hence the exact comparison below.
            EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.err, c.says);
        }
    }
    // Several displays and no choice: the user is asked to choose; a simulated display is
    // the choice when there is no other.
    kxsim::SimulatedDisplay first(kxsim::DisplayConfig::forModel(84));
    kxsim::SimulatedDisplay second(kxsim::DisplayConfig::forModel(84));
    kxsim::HidOptions a;
    a.directory = hidFolder();
    // The search takes a HID device by its vendor id, so both devices need f4e5 to count as
    // displays. Options b are a copy of a in which the name alone differs.
    a.vendorId = 0xF4E5;
    a.name = "a";
    kxsim::HidOptions b = a;
    b.name = "b";
    kxsim::HidFrontEnd hidA(first, a);
    kxsim::HidFrontEnd hidB(second, b);
    const ToolProcess::Result several = kestrix({"info"});
    EXPECT_EQ(several.exitCode, 2);
    EXPECT_EQ(several.err,
              "kestrix: 2 displays found; choose one with --device N (1 to 2) or --serial TEXT\n");
    // Naming one HID path settles the choice that the run before was refused for, with the same
    // two displays still present.
    const ToolProcess::Result quoted = kestrix({"info", "--hid", ZoDor::toUtf8(hidB.path())});
    EXPECT_EQ(quoted.exitCode, 0) << quoted.err;
}

TEST_F(Output, SimulatedDisplaysAreAddedToTheUsersOwnDevices) {
    kxsim::SimulatedDisplay ownUsb(kxsim::DisplayConfig::forModel(84));
    kxsim::HidOptions hid;
    hid.directory = hidFolder();
    hid.vendorId = 0xF4E5;
    hid.name = "own";
    kxsim::HidFrontEnd ownDevice(ownUsb, hid);
    kxsim::SimulatedDisplay ownCom(kxsim::DisplayConfig::forModel(116));
    // The user's own display takes COM3 in the fixture's COM map, which leaves COM1 free for the
    // simulated one.
    kxsim::PtyFrontEnd ownPort(ownCom, {3, comMap()});
    const ToolProcess::Result run = kestrix({"list", "--json", "--simulate", "5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json list = nlohmann::json::parse(run.out)["displays"];
    ASSERT_EQ(list.size(), 3u) << run.out;
    // The order is HID first and then COM ports by number, so the simulated display on COM1 comes
    // between the user's own two.
    EXPECT_EQ(list[0]["port"], ZoDor::toUtf8(ownDevice.path()));
    EXPECT_EQ(list[1]["port"], "COM1");
    EXPECT_EQ(list[1]["model"], "Corvelle") << "the simulated display takes a free number";
    EXPECT_EQ(list[2]["port"], "COM3");
    EXPECT_EQ(list[2]["deviceType"], 116);
}

TEST_F(Output, PortsListsWhatASearchLooksAt) {
    // Neither entry leads to a display: /dev/null exists but is no known kind of port, and the
    // other path is expected not to exist. Both must still be listed, each with its state.
    writeComMap("3 /dev/null\n8 /dev/pts/99999\n");
    kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(84));
    kxsim::HidOptions foreign;
    foreign.directory = hidFolder();
    // The device has the same product id as a real display, 0054, so the vendor id is what keeps
    // it out of the search.
    foreign.vendorId = 0x1234;
    foreign.name = "mouse";
    kxsim::HidFrontEnd mouse(display, foreign);
    const ToolProcess::Result run = kestrix({"ports", "--simulate", "84"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_GE(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[1], "  COM3: /dev/null (other serial)");
    EXPECT_EQ(lines[2], "  COM8: /dev/pts/99999 (other serial), does not exist");
    EXPECT_EQ(lines[3], "USB-HID devices (the displays' vendor id is f4e5):");
    EXPECT_NE(run.out.find("#sim1.1: vendor f4e5, product 0054, interface 0, searched (native "
                           "display)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(ZoDor::toUtf8(mouse.path()) +
                           ": vendor 1234, product 0054, interface 0, not searched: another "
                           "vendor\n"),
              std::string::npos)
        << run.out;

    // This run has no --simulate, so the foreign device is the one HID device left, and COM8 is
    // the second port of the map.
    const nlohmann::json json = nlohmann::json::parse(kestrix({"ports", "--json"}).out);
    expectLowerCamelKeys(json);
    EXPECT_EQ(json["comMap"], comMap());
    ASSERT_EQ(json["comPorts"].size(), 2u);
    EXPECT_EQ(json["comPorts"][1]["state"], "missing");
    ASSERT_EQ(json["hidDevices"].size(), 1u);
    EXPECT_EQ(json["hidDevices"][0]["searched"], false);
}

}  // namespace
}  // namespace kxtest
