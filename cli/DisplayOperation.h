#pragma once

#include <string>
#include <utility>

#include "cli/DeviceChoice.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/StrategySelection.h"
#include "devicelib/core/error/KxException.h"

namespace kestrix {

// The display a command works with, in words: "the Corvelle on COM3", "the display with
// device-type code 144 on COM2" (a model whose name the library does not hold).
std::string displayWords(const ChosenDevice& chosen);

// One operation of a command, as its failure lines name it.
struct OperationWords {
    std::string doing;    // "deleting files": what the operation does
    std::string command;  // "files rm": how the user asked for it
    ZoDor::StrategyInterface family = ZoDor::StrategyInterface::FileTransfer;
};

// The tool's line for a library failure of `operation` on `chosen`, decided by the
// exception's class:
//  - the display's protocol family lacks the operation (WrongProtocolVersionException):
//    NotSupported, "deleting files (files rm) is not supported by the Corvelle on COM3 (its
//    file transfer: BrailleSystem 2000)";
//  - the display has no such file: NotFound, "files get: the Corvelle on COM3 has no such
//    file: <library text>";
//  - a name the protocol cannot carry, a bad argument: Usage, "files put: <library text>";
//  - anything else: DeviceFailed, "files get failed on the Corvelle on COM3: <library text>".
ToolFailure operationFailure(const ChosenDevice& chosen, const OperationWords& operation,
                             const ZoDor::KxException& failure);

// The not-supported line of `operation` on `chosen` (see above), for a command that finds out
// before calling the library.
ToolFailure notSupported(const ChosenDevice& chosen, const OperationWords& operation);

// Runs `call` (library calls on chosen.device) and throws operationFailure for what it throws.
template <class Call>
decltype(auto) onDisplay(const ChosenDevice& chosen, const OperationWords& operation, Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (const ZoDor::KxException& e) {
        throw operationFailure(chosen, operation, e);
    }
}

}  // namespace kestrix
