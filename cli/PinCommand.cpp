/*
 * Reads or sets the Bluetooth PIN of one display while keeping the PIN out of messages about wrong
 * input. define() creates the two actions and keeps pointers to them, which run() needs to see
 * which one was parsed. Setting goes from readNewPin(), which asks and checks, through a wide copy
 * to the display; getting goes from a fixed buffer to the printed result. Both look for a stop
 * request after the display is chosen and before the PIN is exchanged.
 */
#include "cli/PinCommand.h"

#include <string.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <array>
#include <optional>

#include "cli/CommandResult.h"
#include "cli/Console.h"
#include "cli/DeviceChoice.h"
#include "cli/PrintableText.h"
#include "cli/Prompter.h"
#include "cli/SecretText.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/platform/TerminalEcho.h"

namespace kestrix {
namespace {

const OperationWords kGet = maintenanceWords("reading the Bluetooth PIN", "pin get");
const OperationWords kSet = maintenanceWords("setting the Bluetooth PIN", "pin set");

constexpr char kFirstPrintable = 0x20;
constexpr char kLastPrintable = 0x7E;

// A wide copy of a secret that is wiped when it goes.
class WideSecret {
public:
    // Widens byte by byte, which is right for ASCII only: 0x41 becomes L'A'. problemWith() has
    // refused all else by then.
    explicit WideSecret(std::string_view text) : text_(text.begin(), text.end()) {}
    ~WideSecret() { wipe(text_); }
    // Not copyable, so the destructor of this one object wipes the text it holds.
    WideSecret(const WideSecret&) = delete;
    WideSecret& operator=(const WideSecret&) = delete;
    std::wstring_view view() const { return text_; }

private:
    std::wstring text_;
};

}  // namespace

std::string_view PinCommand::summary() const {
    return "The Bluetooth PIN of one display: get, set (never on the command line).";
}

void PinCommand::define(CLI::App& command) {
    // No action at all is accepted here, so that run() can answer with its own usage message.
    command.require_subcommand(0, 1);
    command.footer(
        "The display is chosen by the options after the action (kestrix pin set --help). A "
        "display without a Bluetooth PIN ends with a line that names it and the model (exit "
        "1).\n\n" +
        command.get_footer());
    get_ = command.add_subcommand("get", "Print the display's Bluetooth PIN.");
    set_ = command.add_subcommand("set", "Give the display a new Bluetooth PIN.");
    set_->footer(
        "The new PIN is the first line of standard input when that is no terminal (printf "
        "'%s\\n' \"$PIN\" | kestrix pin set), else it is typed twice without echo. It is never "
        "taken from the command line, where the process list and the shell's history would "
        "keep it. 1 to 40 printable ASCII characters.");
    // Whatever stands after "set" is taken here and refused in run(), so that CLI11's own
    // message does not repeat it.
    set_->allow_extras();
}

// Returns the reason the PIN is refused, or an empty string when it can be sent. The reasons never
// quote the PIN, since they end up in an error message.
std::string PinCommand::problemWith(const SecretText& pin) {
    if (pin.empty()) {
        return "the new PIN is empty";
    }
    if (pin.size() > kMaxPinChars) {
        return "the new PIN is longer than " + std::to_string(kMaxPinChars) +
               " characters, the most a display takes";
    }
    for (const char c : pin.view()) {
        // Bytes above 0x7F are refused whichever sign char has: 0xC3 is -61 when signed, below the
        // first bound, and 195 when unsigned, above the last.
        if (c < kFirstPrintable || c > kLastPrintable) {
            return "the new PIN holds a character that is not printable ASCII (a display "
                   "takes each character as one byte)";
        }
    }
    return {};
}

int PinCommand::run(ToolContext& context) {
    if (get_->parsed()) {
        ChosenDevice chosen = chooseDevice(context);
        context.stop.throwIfRequested();
        return get(context, chosen);
    }
    if (set_->parsed()) {
        // Comes before chooseDevice(), so a PIN typed as an argument is refused before any display
        // is looked for.
        if (!set_->remaining().empty()) {
            throw ToolFailure(Cause::Usage,
                              "pin set takes no arguments (not repeated here): the new PIN is "
                              "never taken from the command line; type it when asked or give "
                              "it on standard input");
        }
        ChosenDevice chosen = chooseDevice(context);
        context.stop.throwIfRequested();
        return set(context, chosen);
    }
    throw ToolFailure(Cause::Usage, "pin needs an action: get or set (kestrix pin --help)");
}

int PinCommand::get(ToolContext& context, ChosenDevice& chosen) {
    // Room for the longest PIN a display answers and its terminator.
    std::array<wchar_t, kMaxPinChars + 2> buffer{};
    std::string shown;
    // An array has no destructor that clears it, so both the failing and the normal way out wipe
    // the buffer. explicit_bzero is used because a plain memset before the end of a variable's
    // life may be optimised away.
    try {
        onDisplay(chosen, kGet,
                  [&] { chosen.device->getBluetoothPin(buffer.data(), buffer.size()); });
        std::wstring pin(buffer.data());
        shown = deviceText(pin);
        wipe(pin);
    } catch (...) {
        ::explicit_bzero(buffer.data(), sizeof buffer);
        throw;
    }
    ::explicit_bzero(buffer.data(), sizeof buffer);
    // The printable copy is wiped on both ways out as well, as a failing output would otherwise
    // leave it in freed memory.
    try {
        printResult(context, "Bluetooth PIN of " + displayWords(chosen) + ": " + shown,
                    {{"pin", shown}});
    } catch (...) {
        wipe(shown);
        throw;
    }
    wipe(shown);
    return kExitSuccess;
}

SecretText PinCommand::readNewPin(ToolContext& context, const ChosenDevice& chosen) {
    Prompter prompter(context.console);
    ZoDor::TerminalEcho echo(STDIN_FILENO);
    // The echo is turned off only when there is someone to ask; with piped input the second test
    // is not reached.
    if (prompter.canAsk() && !echo.off()) {
        throw ToolFailure(Cause::System,
                          "pin set: the echo of the terminal cannot be turned off, so the new PIN "
                          "would show; give it on standard input instead");
    }
    // Ctrl-C ends the question; a second one ends the tool at once, with the echo back on.
    const StopSignal::Registration stopping =
        context.stop.onStop([&prompter] { prompter.interrupt(); });
    // Both registrations are declared after the prompter and the echo that their actions refer to,
    // so they are destroyed first.
    const StopSignal::Registration ending = context.stop.onForcedExit([&echo] { echo.restore(); });
    context.stop.throwIfRequested();
    const std::string who = displayWords(chosen);
    std::optional<SecretText> pin = prompter.readSecret("New Bluetooth PIN for " + who + ": ");
    // Looked at before the missing PIN, so that a Ctrl-C during the question is reported as a stop
    // and not as "no PIN typed".
    context.stop.throwIfRequested();
    if (!pin) {
        throw ToolFailure(Cause::Usage, prompter.canAsk()
                                            ? "pin set: no PIN typed; nothing was changed"
                                            : "pin set: no PIN on standard input; nothing was "
                                              "changed");
    }
    if (const std::string problem = problemWith(*pin); !problem.empty()) {
        throw ToolFailure(Cause::Usage, "pin set: " + problem + "; nothing was changed");
    }
    // Only a typed PIN is asked for twice, since without echo a slip goes unseen; from standard
    // input one line is enough.
    if (prompter.canAsk()) {
        const std::optional<SecretText> again = prompter.readSecret("The same PIN again: ");
        context.stop.throwIfRequested();
        if (!again || again->view() != pin->view()) {
            throw ToolFailure(Cause::Usage,
                              "pin set: the two PINs typed differ; nothing was changed");
        }
    }
    // *pin is not a plain local variable, so without the move the return would ask for a copy of
    // the secret.
    return std::move(*pin);
}

int PinCommand::set(ToolContext& context, ChosenDevice& chosen) {
    // Nothing has been sent to the display up to here, so each failure inside can truly say that
    // nothing was changed.
    const SecretText pin = readNewPin(context, chosen);
    const WideSecret wide(pin.view());
    onDisplay(chosen, kSet, [&] { chosen.device->setBluetoothPin(wide.view()); });
    printResult(context, "Bluetooth PIN of " + displayWords(chosen) + " set", {{"pinSet", true}});
    return kExitSuccess;
}

}  // namespace kestrix
