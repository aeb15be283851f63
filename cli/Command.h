#pragma once

// A subcommand of the kestrix tool, and the conventions every command follows.
//
// Adding a command: write NameCommand.h/.cpp in cli/ with a class derived from Command, and add
// one line to the table in CommandTable.cpp. The tool then gives it, without further code:
//
//  - the common options it asks for in options(): -v/--verbose always; --json; --simulate
//    MODEL (embedded simulated displays, added to the user's own COM map and virtual HID
//    folders); the device choice --device N, --serial TEXT, --com N|COMn|/dev/tty..., --hid PATH
//    (DeviceChoice::open gives the display they name);
//  - the settings check before run() (warnings naming file and line; a fatal setting stops);
//  - Ctrl-C and SIGTERM: context.stop.requested() turns true; call throwIfRequested() at the
//    points where the command can stop (before each step), and register with
//    context.stop.onStop what must be told at once (a device's cancelTransfer). The tool then
//    removes the simulated displays and their folder and exits with 130 or 143;
//  - errors: throw ToolFailure (ToolFailure.h) with the cause and one line that names the
//    problem; the tool prints "kestrix: <line>" (a JSON error object with --json) and exits
//    with the cause's code. Library exceptions that escape are printed on one line too, but a
//    command that knows more (which port, which step) catches them and says so;
//  - output: only the result goes to context.console.out (text, or JSON with lower camel case
//    keys); everything else goes through the console's error, warning and note, which write
//    whole lines on standard error. A write that fails ends the command with exit 2;
//  - waits longer than a second are announced with context.console.status ("Asking COM3..."),
//    which shows only on a terminal, and cleared when they end;
//  - exit codes: run() returns 0 when it did its job, 1 (kExitNotFound) when it searched and
//    found nothing; every problem is a ToolFailure (exit 2).
//
// Text that came from a display goes through deviceText (PrintableText.h) before it is
// printed, in text and in JSON.

#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace kestrix {

class Console;
class EmbeddedSimulation;
class StopSignal;

// The device choice options as given (validated for their form when parsed).
struct DeviceChoiceOptions {
    std::string device;  // --device N: "" when not given
    std::string serial;  // --serial TEXT
    std::string com;     // --com N, COMn or a tty path
    std::string hid;     // --hid PATH
};

struct CommonOptions {
    bool json = false;
    bool verbose = false;
    std::vector<std::string> simulate;
    DeviceChoiceOptions device;
};

// What a running command works with.
struct ToolContext {
    Console& console;
    StopSignal& stop;
    const CommonOptions& options;
    EmbeddedSimulation& simulation;
    // Set by a command for which Ctrl-C or SIGTERM is the normal end of its work (kestrix
    // monitor runs until interrupted): the tool then exits with what run() returned.
    bool stopEndsTheWork = false;
};

class Command {
public:
    // The common options a command takes (besides -v/--verbose), as a set of these bits.
    static constexpr unsigned kJson = 1;
    static constexpr unsigned kSimulate = 2;
    static constexpr unsigned kDeviceChoice = 4;

    virtual ~Command() = default;

    virtual std::string_view name() const = 0;
    // One sentence for the help text.
    virtual std::string_view summary() const = 0;
    virtual unsigned commonOptions() const = 0;
    // Adds the command's own options and arguments; the variables they fill belong to the
    // command object. A command with actions of its own ("kestrix files get") adds them here
    // as subcommands of `command`; the tool then gives each action the common options that
    // actionOptions names, so that they stand after the action's name.
    virtual void define(CLI::App& command) { static_cast<void>(command); }
    virtual unsigned actionOptions(std::string_view action) const {
        static_cast<void>(action);
        return commonOptions();
    }
    // Does the command's job; returns kExitSuccess or kExitNotFound, throws ToolFailure.
    virtual int run(ToolContext& context) = 0;

protected:
    Command() = default;
    Command(const Command&) = default;
    Command& operator=(const Command&) = default;
};

}  // namespace kestrix
