/*
 * Runs the Vellix byte protocol as a state machine: 0x05 introduces a command, and a started
 * upload turns the following bytes into fixed-size blocks, each closed by SYNC and answered with
 * ACK or NAK. Once the upload is complete, a 0x04 commits it to the display state. Step tells
 * which byte comes next, while upload_ outlives single steps, so Idle with an unfinished upload
 * means that the next block is due. After some NAK codes the PC's reply is followed byte by byte
 * before new commands are taken.
 */
#include "sim/responders/VellixResponder.h"

#include <vector>

#include "sim/model/FileTransferFault.h"
#include "sim/model/RequestKind.h"
#include "sim/wire/MonitorStreams.h"

namespace kxsim {
namespace {

constexpr std::uint8_t kPrefix = 0x05;
constexpr std::uint8_t kSerialNumber = 0x05;
constexpr std::uint8_t kStartUpload = 0x02;
constexpr std::uint8_t kStartTable = 0x04;
constexpr std::uint8_t kCancel = 0x08;
constexpr std::uint8_t kReset = 0xFF;
constexpr std::uint8_t kDeleteFlash = 0x03;
constexpr std::uint8_t kFactoryReset = 0x0F;
constexpr std::uint8_t kMonitor = 0x07;
constexpr std::uint8_t kEnd = 0x04;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kSync = 0x16;
constexpr std::uint8_t kPageFrameError = 9;
constexpr std::size_t kSerialLength = 8;

// What the PC sends back before it raises a code: nothing, ACK, ACK + 0x05 0xFF, ACK + 0x04.
std::vector<std::uint8_t> replyTo(std::uint8_t code) {
    switch (code) {
        case 7:
        case 10:
            return {kAck, kPrefix, kReset};
        case 8:
            return {kAck, kEnd};
        case 9:
        case 12:
        case 14:
            return {kAck};
        default:
            return {};
    }
}

// The commands that are recognised at the start of a block; after 0x05, other bytes there count as
// block data.
bool isBlockCommand(std::uint8_t byte) {
    return byte == kStartUpload || byte == kStartTable || byte == kCancel || byte == kReset;
}

}  // namespace

// Drops the whole upload along with the step, so a half-sent file does not turn later commands
// into block data.
void VellixResponder::reset() {
    step_ = Step::Idle;
    upload_.reset();
    filled_ = 0;
    reply_.clear();
    replied_ = 0;
}

void VellixResponder::ack(DisplayContext& context) { context.answer(request::kVellixAck, {kAck}); }

void VellixResponder::nak(std::uint8_t code, DisplayContext& context) {
    // The upload must go first: if it stayed unfinished, the next Idle byte would be read as the
    // start of a block.
    upload_.reset();
    context.answer(request::kVellixAck, {kNak, code});
    // For code 7 the PC is expected to send ACK, 0x05, 0xFF, so the step becomes Reply; a code
    // without a reply goes straight to Idle.
    reply_ = replyTo(code);
    replied_ = 0;
    step_ = reply_.empty() ? Step::Idle : Step::Reply;
}

bool VellixResponder::offer(std::uint8_t byte, DisplayContext& context) {
    switch (step_) {
        case Step::Idle:
            // The step is changed before the call to itself, so the byte lands in the Block case
            // and the recursion goes one level deep.
            if (upload_ && !upload_->complete()) {
                step_ = Step::Block;
                filled_ = 0;
                return offer(byte, context);
            }
            if (byte == kPrefix) {
                step_ = Step::Command;
                return true;
            }
            // Reached only with a finished upload, since an unfinished one was sent to Block
            // above. The upload is released whether or not the commit succeeds.
            if (byte == kEnd && upload_) {
                const std::uint8_t code = upload_->commit(context.state());
                upload_.reset();
                if (code != 0) {
                    nak(code, context);
                } else {
                    ack(context);
                }
                return true;
            }
            return false;
        case Step::Command:
            // Set before the call, so an unknown command is refused with the responder already
            // idle.
            step_ = Step::Idle;
            return command(byte, context);
        case Step::Block:
            // Only the first byte of a block can introduce a command; a 0x05 further in is plain
            // data.
            if (filled_ == 0 && byte == kPrefix) {
                step_ = Step::BlockPrefix;
                return true;
            }
            block_[filled_++] = byte;
            // The byte after a full block is its end mark and is not stored.
            if (filled_ == block_.size()) {
                step_ = Step::BlockEnd;
            }
            return true;
        case Step::BlockPrefix:
            if (isBlockCommand(byte)) {
                step_ = Step::Idle;
                return command(byte, context);
            }
            // The 0x05 was data after all: both bytes are put into the block, so 0x05 0x41 fills
            // positions 0 and 1 and reading goes on at 2.
            block_[0] = kPrefix;
            block_[1] = byte;
            filled_ = 2;
            step_ = Step::Block;
            return true;
        case Step::BlockEnd:
            // Idle is set first because a refusal in blockComplete may move the step on to Reply.
            step_ = Step::Idle;
            blockComplete(byte, context);
            return true;
        case Step::Reply:
            // Compares with the next expected reply byte; a mismatch goes to the shared exit
            // below.
            if (byte != reply_[replied_]) {
                break;
            }
            if (++replied_ == reply_.size()) {
                step_ = Step::Idle;
                reply_.clear();
            }
            return true;
    }
    // Not what the display waits for: it drops the exchange and looks at the byte afresh.
    step_ = Step::Idle;
    reply_.clear();
    return false;
}

bool VellixResponder::command(std::uint8_t byte, DisplayContext& context) {
    DisplayState& state = context.state();
    MonitorState& monitor = state.monitor;
    if (byte == kMonitor) {
        monitor.stream = MonitorStream::Vellix;
        std::vector<std::uint8_t> opening = monitor::contentMessage(state);
        // The ACK and the content go out as one answer, with the ACK in front.
        opening.insert(opening.begin(), kAck);
        context.answer(request::kMonitorStart, std::move(opening));
        return true;
    }
    // Any other command ends the monitor stream: the display answers it instead.
    monitor.stream = MonitorStream::Off;
    switch (byte) {
        case kSerialNumber: {
            // Padded with spaces to eight bytes: "AB12" is followed by four spaces, and a longer
            // number is cut.
            std::vector<std::uint8_t> serial(kSerialLength, ' ');
            const std::string& stored = state.serialNumber;
            for (std::size_t i = 0; i < stored.size() && i < kSerialLength; ++i) {
                serial[i] = static_cast<std::uint8_t>(stored[i]);
            }
            context.answer(request::kVellixSerialNumber, std::move(serial));
            return true;
        }
        case kStartUpload:
        case kStartTable:
            // Replaces an upload already in progress. The step is Idle, so the next byte begins
            // the first block.
            upload_.emplace(byte == kStartUpload ? VellixUpload::Kind::File
                                                 : VellixUpload::Kind::Table);
            filled_ = 0;
            ack(context);
            return true;
        case kCancel:
            upload_.reset();
            ack(context);
            return true;
        case kReset:
            // Taken without an ACK, unlike cancel.
            upload_.reset();
            return true;
        case kDeleteFlash:
            upload_.reset();
            state.files.clear();
            state.vellixTables.clear();
            // The files and tables are gone at once; only the ACK waits for the erase time.
            context.answerAfter(request::kFlashDelete, {kAck}, state.flashEraseMs);
            return true;
        case kFactoryReset:
            upload_.reset();
            state.files.clear();
            state.vellixTables.clear();
            // Puts PIN, battery and clock back to their defaults; the serial number is not
            // touched.
            state.maintenance = MaintenanceState();
            return true;
        default:
            return false;
    }
}

void VellixResponder::blockComplete(std::uint8_t endByte, DisplayContext& context) {
    // Every outcome below needs the next block to start at position 0.
    filled_ = 0;
    if (endByte != kSync) {
        nak(kPageFrameError, context);
        return;
    }
    DisplayState& state = context.state();
    std::optional<FileTransferFault>& fault = state.fileFault;
    // Fault blocks count from 1 and blocks() counts those taken before: with two taken, a fault
    // set for block 3 strikes now.
    if (fault && fault->block == upload_->blocks() + 1) {
        // Copied before the reset, which destroys the original. Clearing it makes the fault strike
        // once, so a repeated upload can pass.
        const FileTransferFault taken = *fault;
        fault.reset();
        switch (taken.kind) {
            case FileTransferFault::Kind::Nak:
                nak(taken.code, context);
                return;
            // The end mark was right, but the block is refused as if it had not been.
            case FileTransferFault::Kind::Corrupt:
                nak(kPageFrameError, context);
                return;
            case FileTransferFault::Kind::Silence:
                // No answer goes out, and the upload is dropped, so the PC's next bytes are read
                // as commands.
                upload_.reset();
                return;
            case FileTransferFault::Kind::DropOff:
                upload_.reset();
                context.dropOff();
                return;
            case FileTransferFault::Kind::Oversized:
            case FileTransferFault::Kind::DeviceCancel:
                break;  // downloads only; a Vellix display has none
        }
    }
    // Reached with an upload present, since the block steps are entered only while one is running.
    // A code other than 0 refuses the block and ends the upload.
    const std::uint8_t code = upload_->take(block_, state);
    if (code != 0) {
        nak(code, context);
        return;
    }
    ack(context);
}

}  // namespace kxsim
