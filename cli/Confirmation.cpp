/*
 * Asks a yes-or-no question until the answer is clear, returning only on Yes and throwing
 * otherwise. A stop request interrupts the waiting prompter and is checked before the answer is
 * judged.
 */
#include "cli/Confirmation.h"

#include <optional>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/Prompter.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"

namespace kestrix {

void confirmOrThrow(ToolContext& context, bool yes, const std::string& question,
                    const std::string& what) {
    if (yes) {
        return;
    }
    Prompter prompter(context.console);
    if (!prompter.canAsk()) {
        throw ToolFailure(Cause::Usage, what + " asks \"" + question +
                                            "\" and there is no terminal to answer; --yes "
                                            "answers Yes");
    }
    const StopSignal::Registration stopping =
        context.stop.onStop([&prompter] { prompter.interrupt(); });
    // Covers a stop that came before the registration, ahead of the first question.
    context.stop.throwIfRequested();
    for (;;) {
        const std::optional<std::string> answer = prompter.ask(question + " [y/N] ");
        // An interrupted question may come back without an answer; checking the stop first keeps
        // it from being reported as a No.
        context.stop.throwIfRequested();
        if (!answer || answer->empty() || isNo(*answer)) {
            throw ToolFailure(Cause::Declined, what + " not done: the answer was No");
        }
        if (isYes(*answer)) {
            return;
        }
        context.console.error("please answer y or n");
    }
}

}  // namespace kestrix
