#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cli/SecretText.h"
#include "devicelib/platform/FileDescriptor.h"

namespace kestrix {

class Console;

// Questions to the user, answered on standard input, one at a time (displays updated at the
// same time take turns). A question is asked only when the input is a terminal: a script
// gets no question it would have to answer blind. The question goes to standard error
// without a line end; the answer is the line typed after it.
//
// interrupt() (any thread; Ctrl-C) ends the question being asked and every later one at
// once, without an answer. The end of the input (Ctrl-D) is no answer either.
class Prompter {
public:
    // Reads from `inputFd` (not owned), a terminal when `inputIsTerminal`.
    Prompter(Console& console, int inputFd, bool inputIsTerminal);
    // Standard input, when it is a terminal.
    explicit Prompter(Console& console);
    Prompter(const Prompter&) = delete;
    Prompter& operator=(const Prompter&) = delete;

    bool canAsk() const { return inputIsTerminal_; }

    // Writes `question` and reads the line typed after it (without its line end, blanks
    // trimmed); nothing when there is no terminal, at the end of the input, or after
    // interrupt().
    std::optional<std::string> ask(std::string_view question);

    // A secret (a PIN): on a terminal, `question` is written first (the caller turns the echo
    // off, TerminalEcho.h); without a terminal, the next line of the input is read as it
    // stands, without a question. The line is not trimmed; every copy the prompter made of it
    // is wiped. Nothing at the end of the input or after interrupt().
    std::optional<SecretText> readSecret(std::string_view question);

    void interrupt();
    bool interrupted() const { return interrupted_.load(); }

private:
    // Waits for input or the interrupt; false after the interrupt or at a failure.
    bool waitForInput();
    // The next line from the input; nothing at its end.
    std::optional<std::string> readLine();

    Console& console_;
    const int inputFd_;
    const bool inputIsTerminal_;
    ZoDor::FileDescriptor wake_;  // an eventfd that interrupt() sets
    std::atomic<bool> interrupted_{false};
    std::mutex askMutex_;     // one question at a time
    std::string typedAhead_;  // under askMutex_: input after the line last read
};

// Whether `answer` says yes in English or German ("y", "yes", "j", "ja", any case).
bool isYes(std::string_view answer);
// Whether `answer` says no ("n", "no", "nein", any case).
bool isNo(std::string_view answer);

}  // namespace kestrix
