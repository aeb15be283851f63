/*
 * Simulates programming a secondary processor from a stored file. The start is acknowledged at
 * once, the outcome is settled in the same call, and the progress and final reports are queued
 * with growing delays.
 */
#include "sim/responders/SecondaryProcessorCommands.h"

#include <array>
#include <string>

#include "sim/model/RequestKind.h"
#include "sim/wire/ExtendedFrame.h"

namespace kxsim {
namespace {

constexpr std::uint8_t kStart = 0x5A;
constexpr std::uint8_t kProgress = 0x5B;
constexpr std::uint8_t kFinal = 0x5C;
constexpr std::uint8_t kBrailleTarget = 1;
constexpr std::uint8_t kUsbTarget = 2;
constexpr std::uint8_t kDone = 0;
constexpr std::uint8_t kEmptyFile = 1;
constexpr std::uint8_t kNoFile = 2;

std::vector<std::uint8_t> report(std::uint8_t deviceType, std::uint8_t kind, std::uint8_t target,
                                 std::uint8_t value) {
    const std::array<std::uint8_t, 2> data = {target, value};
    return extendedFrame(deviceType, kind, data);
}

}  // namespace

bool SecondaryProcessorCommands::handle(std::uint8_t command, std::span<const std::uint8_t> data,
                                        DisplayContext& context) {
    if (command != kStart) {
        return false;
    }
    if (data.empty()) {
        return true;
    }
    DisplayState& state = context.state();
    const std::uint8_t type = state.deviceType;
    const std::uint8_t target = data[0];
    if (target != kBrailleTarget && target != kUsbTarget) {
        context.answer(request::kProcessorStart, extendedRefusal(type));
        return true;
    }
    context.answer(request::kProcessorStart, extendedAck(type));

    // The name is the data after the target byte; it may be empty and is looked up as it stands.
    const std::string name(data.begin() + 1, data.end());
    const std::vector<std::uint8_t>* file = state.files.find(name);
    const ProcessorUpdateSettings& settings = state.processorUpdate;
    std::uint8_t code = kDone;
    if (file == nullptr) {
        code = kNoFile;
    } else if (file->empty()) {
        code = kEmptyFile;
    }
    // A configured code overrides what the file check found, including 0 for a file that does not
    // exist.
    if (settings.resultCode) {
        code = *settings.resultCode;
    }
    std::uint32_t at = 0;
    if (code == kDone) {
        for (std::uint8_t percent : settings.progress) {
            // Delays add up: with an interval of 500 and two progress values, the reports are due
            // at 500 and 1000 and the final one at 1500. On failure the final one is due at 500.
            at += settings.reportIntervalMs;
            context.answerAfter(request::kProcessorReport, report(type, kProgress, target, percent),
                                at);
        }
        // Targets are 1 and 2, so target - 1 indexes the array. The firmware changes now, not when
        // the final report goes out.
        SecondaryProcessorState& processor = state.processors[target - 1];
        // The file can be null here when the configured code is 0; the firmware then becomes
        // empty.
        processor.firmware = file != nullptr ? *file : std::vector<std::uint8_t>{};
        ++processor.updates;
    }
    at += settings.reportIntervalMs;
    context.answerAfter(request::kProcessorReport, report(type, kFinal, target, code), at);
    return true;
}

}  // namespace kxsim
