/*
 * Assembles extended packets byte by byte and offers each complete one to the command sets in
 * order until one takes it. step_ follows the fields of the frame; a byte that does not fit leaves
 * the switch by break, which resets the reader and reports the byte as not taken.
 */
#include "sim/responders/ExtendedPacketResponder.h"

#include <span>

#include "sim/wire/ExtendedFrame.h"

namespace kxsim {

ExtendedPacketResponder::ExtendedPacketResponder(
    std::vector<std::unique_ptr<ExtendedCommandSet>> sets)
    : sets_(std::move(sets)) {}

void ExtendedPacketResponder::reset() {
    step_ = Step::Idle;
    length_ = 0;
    body_.clear();
}

bool ExtendedPacketResponder::offer(std::uint8_t byte, DisplayContext& context) {
    switch (step_) {
        case Step::Idle:
            if (byte != frame::kStart) {
                return false;
            }
            step_ = Step::Code;
            return true;
        case Step::Code:
            if (byte != context.state().deviceType) {
                break;
            }
            step_ = Step::Length;
            return true;
        case Step::Length:
            if (byte == 0) {
                break;
            }
            // L counts the command byte too: L = 2 with body 0x99 0x01 is command 0x99 with one
            // data byte.
            length_ = byte;
            body_.clear();
            step_ = Step::Body;
            return true;
        case Step::Body:
            body_.push_back(byte);
            // The body ends by count, so a 0x16 inside the data does not end the packet.
            if (body_.size() == length_) {
                step_ = Step::End;
            }
            return true;
        case Step::End: {
            if (byte != frame::kEnd) {
                break;
            }
            // Moving the body out lets the reader be idle before a set runs, while data still
            // points at live bytes.
            const std::vector<std::uint8_t> body = std::move(body_);
            reset();
            const std::uint8_t command = body.front();
            const std::span<const std::uint8_t> data(body.data() + 1, body.size() - 1);
            for (const auto& set : sets_) {
                if (set->handle(command, data, context)) {
                    return true;
                }
            }
            ++unknownCommands_;
            return true;
        }
    }
    reset();
    return false;
}

}  // namespace kxsim
