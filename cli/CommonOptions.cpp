/*
 * Declares the shared options on a CLI11 command and binds them to the fields of a CommonOptions,
 * so that parsing fills the fields. The caller's bit mask decides which groups are added. Two
 * validators test the form of the display number and the COM port while the command line is
 * parsed; the texts are stored as typed and are parsed again when the device is chosen.
 */
#include "cli/CommonOptions.h"

#include <CLI/CLI.hpp>

#include "cli/ComPortArgument.h"

namespace kestrix {
namespace {

// Same bound as in DeviceChoice.cpp, which reads the accepted number again; a text let through
// here but refused there would count as 0, so change both together.
constexpr int kMostDisplays = 9999;

CLI::Validator comPortForm() {
    return CLI::Validator(
        [](std::string& value) {
            // CLI11 takes an empty string as acceptance and any other as the error message;
            // `problem` supplies the end of that sentence.
            std::string problem;
            if (parseComPortArgument(value, problem)) {
                return std::string();
            }
            return "'" + value + "' " + problem;
        },
        "PORT");
}

CLI::Validator displayNumberForm() {
    return CLI::Validator(
        [](std::string& value) {
            if (parsePositiveNumber(value, kMostDisplays)) {
                return std::string();
            }
            return "'" + value + "' is not the number of a display in kestrix list (1, 2, ...)";
        },
        "N");
}

}  // namespace

// CLI11 keeps references to the fields, so `options` has to outlive the parsing of `command`.
void addCommonOptions(CLI::App& command, CommonOptions& options, unsigned which) {
    command.add_flag("-v,--verbose", options.verbose,
                     "Tell each step on standard error: every port's outcome and the library's "
                     "diagnostic lines.");
    if ((which & Command::kJson) != 0) {
        command.add_flag("--json", options.json,
                         "Print JSON for scripts (errors too, as {\"error\": {...}}).");
    }
    if ((which & Command::kSimulate) != 0) {
        command
            .add_option("--simulate", options.simulate,
                        "Start an embedded simulated display first, beside the user's own "
                        "ports: MODEL is a device-type code (84 or 0x54) or a model name "
                        "(Vivanta), optionally with :com or :hid; or a display description as "
                        "kestrix-sim --display takes it (model=5,port=com,silent=yes). "
                        "Repeatable.")
            ->type_name("MODEL");
    }
    if ((which & Command::kDeviceChoice) != 0) {
        CLI::Option* device =
            command
                .add_option("--device", options.device.device,
                            "The display with this number in kestrix list (a search runs first).")
                ->type_name("N")
                ->check(displayNumberForm());
        CLI::Option* serial =
            command
                .add_option("--serial", options.device.serial,
                            "The display with this serial number (a search runs first).")
                ->type_name("TEXT");
        CLI::Option* com =
            command
                .add_option("--com", options.device.com,
                            "The display on this COM port: its number, COMn, or its tty "
                            "(/dev/ttyUSB0).")
                ->type_name("PORT")
                ->check(comPortForm());
        CLI::Option* hid = command
                               .add_option("--hid", options.device.hid,
                                           "The display on this USB-HID path (in single quotes: "
                                           "it holds # and &; kestrix ports lists them).")
                               ->type_name("PATH");
        // An exclusion in CLI11 works both ways, so naming each of the six pairs once, 3 + 2 + 1,
        // is enough to refuse any two of the four options together.
        device->excludes(serial)->excludes(com)->excludes(hid);
        serial->excludes(com)->excludes(hid);
        com->excludes(hid);
    }
}

}  // namespace kestrix
