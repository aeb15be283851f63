/*
 * Turns the command line into one command run and one exit code. runTool registers the commands as
 * CLI11 subcommands, judges the first word, parses, and hands the parsed command to runCommand.
 * Failures travel as exceptions up to runTool, where tell writes them and the exit code is chosen.
 * The subcommands and their actions fill one shared CommonOptions, so its values mean something
 * only after the parse.
 */
#include "cli/Tool.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/CommonOptions.h"
#include "cli/Console.h"
#include "cli/EmbeddedSimulation.h"
#include "cli/PrintableText.h"
#include "cli/SettingsCheck.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/error/KxException.h"
#include "devicelib/platform/Text.h"

#ifndef KX_VERSION
// Has to be a string literal: runTool joins it to "kestrix " by literal concatenation.
#define KX_VERSION "unknown"
#endif

namespace kestrix {
namespace {

constexpr const char* kDescription =
    "kestrix: find Kestrix braille displays and talk to them.\n"
    "Run kestrix COMMAND --help for the options of a command.";

constexpr const char* kFooter =
    "Exit codes: 0 done, 1 searched and found nothing (also: a firmware that fails its "
    "check, an operation the display does not have, no free braille table slot, a question "
    "answered No), 2 a usage or system problem (one line "
    "on standard error, or a JSON error object with --json), 130 stopped by Ctrl-C, 143 "
    "stopped by SIGTERM.\n"
    "Settings: KESTRIX_CONFIG, KESTRIX_VENDOR_ID, KESTRIX_COM_MAP, KESTRIX_VIRTUAL_HID_DIR, "
    "KESTRIX_CODEPAGE, KESTRIX_DEBUG; see the README.";

// Owns neither pointer: the command belongs to runTool's vector and the app to its parent
// CLI::App, so both must outlive the list.
struct Registered {
    Command* command;
    CLI::App* app;
};

// Joins the names as a sentence does: three give "a, b and c", two give "a and b". The test for
// the first index comes before the one for the last, so a single name stands alone.
std::string commandNames(const std::vector<Registered>& commands) {
    std::string names;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        names += (i == 0                     ? ""
                  : i + 1 == commands.size() ? " and "
                                             : ", ") +
                 std::string(commands[i].command->name());
    }
    return names;
}

// An unknown first word, or no command at all, in the words of the tool.
void checkCommandWord(int argc, char** argv, const std::vector<Registered>& commands) {
    // Only the first word is judged, as each pass returns or throws. The throw after the loop is
    // reached only when there is no word at all.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "-h" || word == "--help" || word == "--version") {
            return;
        }
        // Options belong after the command, so "kestrix --json list" ends here, before CLI11 sees
        // it.
        if (!word.empty() && word.front() == '-') {
            throw ToolFailure(Cause::Usage, "unknown option '" + word +
                                                "' before the command; the commands are " +
                                                commandNames(commands) + " (kestrix --help)");
        }
        for (const Registered& r : commands) {
            if (word == r.command->name()) {
                return;
            }
        }
        throw ToolFailure(Cause::Usage, "unknown command '" + word + "'; the commands are " +
                                            commandNames(commands) + " (kestrix --help)");
    }
    throw ToolFailure(Cause::Usage, "no command given; the commands are " + commandNames(commands) +
                                        " (kestrix --help)");
}

// The actions of a command that has them ("check and upload"), or "".
std::string actionNames(CLI::App& command) {
    std::string names;
    // With a filter, get_subcommands looks at all defined subcommands; without one it returns only
    // those that were parsed.
    const std::vector<CLI::App*> actions = command.get_subcommands([](CLI::App*) { return true; });
    for (std::size_t i = 0; i < actions.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == actions.size() ? " and " : ", ") + actions[i]->get_name();
    }
    return names;
}

std::string extraLine(const std::string& extra, const std::string& command,
                      const std::string& actions) {
    // The dash is tested first, so a misspelt option is called an option even where the command
    // has actions.
    if (!extra.empty() && extra.front() == '-') {
        return "unknown option '" + extra + "' for " + command + " (" + command +
               " --help lists its options)";
    }
    if (!actions.empty()) {
        return "unknown action '" + extra + "' for " + command + "; the actions are " + actions;
    }
    return "unexpected argument '" + extra + "' for " + command;
}

// CLI11's message without its internals, on one line.
std::string usageLine(const CLI::ParseError& e, const std::vector<Registered>& commands) {
    std::string what = e.what();
    // The leftover words are not taken from the message but from the app that could not place
    // them. Actions are asked before their command, so the line names the most exact place, such
    // as "kestrix COMMAND ACTION".
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        for (const Registered& r : commands) {
            if (!r.app->parsed()) {
                continue;
            }
            const std::string command = "kestrix " + std::string(r.command->name());
            for (CLI::App* action : r.app->get_subcommands()) {
                if (!action->remaining().empty()) {
                    // The empty action list keeps a stray word after an action from being called
                    // an unknown action.
                    return extraLine(action->remaining().front(),
                                     command + " " + action->get_name(), {});
                }
            }
            if (!r.app->remaining().empty()) {
                return extraLine(r.app->remaining().front(), command, actionNames(*r.app));
            }
        }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        // Keeps what stands before the first colon: "--x: ..." becomes "--x needs a value". With
        // no colon, find gives npos and substr keeps the whole message.
        return what.substr(0, what.find(':')) + " needs a value";
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
        const auto at = what.find(" excludes ");
        if (at != std::string::npos) {
            // 10 is the length of " excludes " with both spaces, so "--a excludes --b" becomes
            // "--a and --b cannot be given together".
            return what.substr(0, at) + " and " + what.substr(at + 10) +
                   " cannot be given together";
        }
    }
    return what;
}

// The "problems" key is there only when the failure carries some, so a reader of the JSON must
// accept its absence.
nlohmann::json errorJson(const ToolFailure& failure) {
    nlohmann::json error = {{"message", failure.what()}, {"cause", causeName(failure.cause())}};
    if (!failure.problems().empty()) {
        error["problems"] = nlohmann::json::array();
        for (const ToolFailure::Problem& p : failure.problems()) {
            error["problems"].push_back({{"cause", causeName(p.cause)}, {"message", p.message}});
        }
    }
    return {{"error", error}};
}

// The status line goes first, so that the report does not run into it. In JSON mode the object on
// standard output replaces the lines on standard error, unless that output is what failed.
void tell(Console& console, const ToolFailure& failure) {
    console.clearStatus();
    if (console.json() && failure.cause() != Cause::OutputFailed) {
        try {
            const nlohmann::json error = errorJson(failure);
            // With JSON lines the object must stay on one line; otherwise it is indented by two.
            console.out((console.jsonLines() ? error.dump() : error.dump(2)) + "\n");
            return;
        } catch (const ToolFailure&) {
            // Standard output is gone: the line below is all that can be told.
        }
    }
    if (!console.verbose()) {  // --verbose told each problem as it came
        for (const ToolFailure::Problem& p : failure.problems()) {
            console.error(p.message);
        }
    }
    console.error(failure.what());
}

// The cause table knows no signal, so the code for Stopped comes from the StopSignal.
int exitCodeFor(const ToolFailure& failure, const StopSignal& stop) {
    return failure.cause() == Cause::Stopped ? stop.exitCode() : exitCodeOf(failure.cause());
}

int runCommand(Command& command, CommonOptions& options, Console& console, StopSignal& stop) {
    checkSettings(console);
    // Declared before the registration, whose callback refers to it, so it is destroyed after the
    // registration.
    EmbeddedSimulation simulation;
    const StopSignal::Registration forcedExit = stop.onForcedExit([&console, &simulation] {
        console.clearStatus();
        simulation.removeEverythingNow();
    });
    for (const std::string& description : options.simulate) {
        std::string problem;
        if (!simulation.start(description, problem)) {
            throw ToolFailure(Cause::Usage, problem);
        }
        // Asked after each start, so a stop does not wait for the remaining simulated displays.
        stop.throwIfRequested();
    }
    ToolContext context{console, stop, options, simulation};
    const int code = command.run(context);
    // A command may return normally although a stop was requested. Its code is then dropped and
    // the run ends as Stopped, unless stopEndsTheWork is set.
    if (!context.stopEndsTheWork) {
        stop.throwIfRequested();
    }
    return code;
}

}  // namespace

int runTool(int argc, char** argv) {
    StopSignal stop;
    Console console;
    std::vector<std::unique_ptr<Command>> commands = makeCommands();
    CommonOptions options;

    // Parsing writes into the options object, so that and the commands are declared before the app
    // and outlive it.
    CLI::App app{kDescription, "kestrix"};
    app.set_version_flag("--version", "kestrix " KX_VERSION, "Print the version and exit");
    app.footer(kFooter);
    std::vector<Registered> registered;
    for (const std::unique_ptr<Command>& command : commands) {
        CLI::App* sub =
            app.add_subcommand(std::string(command->name()), std::string(command->summary()));
        sub->footer(kFooter);
        addCommonOptions(*sub, options, command->commonOptions());
        command->define(*sub);
        // The actions exist only once define has added them, so this loop must follow it.
        for (CLI::App* action : sub->get_subcommands([](CLI::App*) { return true; })) {
            const std::string own = action->get_footer();
            action->footer(own.empty() ? std::string(kFooter) : own + "\n\n" + kFooter);
            addCommonOptions(*action, options, command->actionOptions(action->get_name()));
        }
        registered.push_back({command.get(), sub});
    }

    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--json") {
            console.setJson(true);  // so that a usage error is JSON too
        }
    }
    try {
        // Runs before the parse, so that a bad first word is reported in this wording and not in
        // CLI11's.
        checkCommandWord(argc, argv, registered);
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help, --version
        // CLI::Success derives from CLI::ParseError, so its handler has to stand before that one.
        std::ostringstream text;
        // The text is collected first and written through the console, so a failed write is
        // reported and exits with 2.
        app.exit(e, text, text);
        try {
            console.out(text.str());
        } catch (const ToolFailure& failure) {
            tell(console, failure);
            return kExitProblem;
        }
        return kExitSuccess;
    } catch (const CLI::ParseError& e) {
        tell(console, ToolFailure(Cause::Usage, usageLine(e, registered)));
        return kExitProblem;
    } catch (const ToolFailure& failure) {
        tell(console, failure);
        return kExitProblem;
    }

    // Replaces the guess from the raw arguments, where any word "--json" counted, by the parsed
    // value.
    console.setJson(options.json);
    console.setVerbose(options.verbose);
    // A value the user has set stays. The variable is set before the command runs, as setenv is
    // not safe while other threads read the environment.
    if (options.verbose && std::getenv("KESTRIX_DEBUG") == nullptr) {
        setenv("KESTRIX_DEBUG", "1", 1);  // the library's diagnostic lines
    }
    for (const Registered& r : registered) {
        if (!r.app->parsed()) {
            continue;
        }
        try {
            // ToolFailure is a std::exception too, so its handler must come before the general one
            // to keep its cause and problems.
            return runCommand(*r.command, options, console, stop);
        } catch (const ToolFailure& failure) {
            tell(console, failure);
            return exitCodeFor(failure, stop);
        } catch (const ZoDor::KxException& e) {
            tell(console, ToolFailure(Cause::DeviceFailed, oneLine(e.getMessage())));
        } catch (const std::exception& e) {
            tell(console, ToolFailure(Cause::System, oneLine(ZoDor::fromUtf8(e.what()))));
        }
        // Reached after a library or system error. If a stop was requested meanwhile, the signal's
        // code wins over 2.
        return stop.requested() ? stop.exitCode() : kExitProblem;
    }
    return kExitProblem;
}

}  // namespace kestrix
