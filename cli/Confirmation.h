#pragma once

#include <string>

namespace kestrix {

struct ToolContext;

// The question before an operation that cannot be undone (a factory reset, deleting the flash
// memory). With `yes` (--yes) nothing is asked. Otherwise `question` is asked on the terminal
// of standard input ("[y/N]": Enter, Ctrl-D and no all answer No); without a terminal it is a
// usage problem that names --yes. A No is ToolFailure Declined ("<what> not done: the answer
// was No", exit 1); Ctrl-C during the question stops the tool as usual.
void confirmOrThrow(ToolContext& context, bool yes, const std::string& question,
                    const std::string& what);

}  // namespace kestrix
