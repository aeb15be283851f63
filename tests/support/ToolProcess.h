#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kxtest {

// One run of a program of this project (kestrix, kestrix-sim) as its users start it: its own
// process, its own environment, standard output and standard error captured apart. Every wait
// is bounded in real time; a process still running when the object goes is killed.
class ToolProcess {
public:
    enum class Output {
        Pipe,        // captured
        Full,        // /dev/full: every write fails with ENOSPC
        ClosedPipe,  // a pipe whose reading end is closed: every write fails with EPIPE
    };

    struct Options {
        std::vector<std::string> arguments;
        // Variables to set (a value) or remove (nullopt), on top of this process's environment.
        std::vector<std::pair<std::string, std::optional<std::string>>> environment;
        // Run under this user and its group (needs root).
        std::optional<uid_t> user;
        Output output = Output::Pipe;
        // Standard error is a terminal (a pseudo-terminal the test reads), as in a user's shell.
        bool errorIsTerminal = false;
        // Standard input is a terminal that the test types into (type()); otherwise it is
        // /dev/null, or a pipe that holds `inputText` and then ends.
        bool inputIsTerminal = false;
        std::optional<std::string> inputText;
    };

    struct Result {
        int exitCode = -1;  // -1 when ended by a signal
        int signal = 0;
        std::string out;
        std::string err;
    };

    ToolProcess(const std::string& program, const Options& options);  // throws on fork failure
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Reads until `text` has appeared on standard output (or standard error), at most
    // `realMs`; true when it did.
    bool waitForOutput(std::string_view text, int realMs);
    bool waitForError(std::string_view text, int realMs);

    void sendSignal(int signal);
    // Types `text` at the terminal of standard input (Options::inputIsTerminal).
    void type(std::string_view text);
    // Ctrl-D at the start of a line: the end of that terminal's input.
    void endInput();
    // What the terminal of standard input showed since the last call (its echo of what was
    // typed), read for at most `realMs`.
    std::string inputTerminalShows(int realMs);

    // Waits for the end, at most `realMs` (then kills the process), and returns what it
    // wrote and how it ended.
    Result finish(int realMs = 60000);

private:
    bool readFor(int realMs, const std::string& text, const std::string& in);
    void readAvailable(int realMs);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    int inputFd_ = -1;  // the input terminal's master
    std::string out_;
    std::string err_;
    std::optional<Result> result_;
};

// Runs `program` to its end (at most 60 s).
ToolProcess::Result runToolProcess(const std::string& program, const ToolProcess::Options& options);

// The unprivileged user tests run a program as when they need a user's view of file
// permissions: nobody (65534) when this process runs as root, else nothing (this user is
// unprivileged already).
std::optional<uid_t> unprivilegedUser();

}  // namespace kxtest
