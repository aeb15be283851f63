/*
 * Plays the loader's side of the serial line, one byte per offer() call; step_ picks the handler,
 * and a result of false means the byte was not taken. The read position lives in this object,
 * while bank, base address, flash and counters live in the shared EpromLoaderState and outlast
 * reset(). InfoModeResponder sets the active flag there that opens this responder, and the flash
 * switch clears it. An upload runs as 0xAD, data and address records, then the end-of-file record.
 */
#include "sim/responders/EpromLoaderResponder.h"

#include <optional>

#include "sim/model/RequestKind.h"
#include "sim/wire/HexRecordText.h"

namespace kxsim {
namespace {

constexpr std::uint8_t kAttention = 0xAE;
constexpr std::uint8_t kBeginUpload = 0xAD;
constexpr std::uint8_t kOk = 'O';
constexpr std::uint8_t kErase = 'L';
constexpr std::uint8_t kRecordMark = ':';
constexpr std::string_view kInfo = "INFO ";
constexpr std::string_view kInfoAnswer = "INFOI";
constexpr std::string_view kFlashSwitch = "FLASHUmschaltung ";
constexpr std::string_view kFlashSwitchAnswer = "FLASHUmschaltungF";
constexpr std::uint32_t kBankSize = 0x10000;

// Address bit commands: set and clear of bits 0, 1 and 2, with their answers.
struct BitCommand {
    std::uint8_t command;
    int bit;
    bool set;
    std::uint8_t answer;
};
constexpr BitCommand kBitCommands[] = {
    {'O', 0, true, 'o'},  {'U', 0, false, 'u'}, {'2', 1, true, '2'},
    {'3', 1, false, '3'}, {'5', 2, true, '5'},  {'6', 2, false, '6'},
};

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

// Drops partly read input alone: the selected bank and an upload in progress stay as they are,
// which lets offerRecord() call this after every record.
void EpromLoaderResponder::reset() {
    step_ = Step::Idle;
    matched_ = 0;
    record_.clear();
    recordLength_ = 0;
}

bool EpromLoaderResponder::offer(std::uint8_t byte, DisplayContext& context) {
    // Resetting on each byte while the loader is inactive keeps a half-read command from being
    // continued when it is started later.
    if (!context.state().eprom.active) {
        reset();
        return false;
    }
    switch (step_) {
        case Step::Idle:
            return offerIdle(byte, context);
        case Step::Attention:
            return offerAttention(byte, context);
        case Step::Info:
            return offerText(byte, kInfo, context);
        case Step::Flash:
            return offerText(byte, kFlashSwitch, context);
        case Step::InfoCommand:
            return offerCommand(byte, context);
        case Step::Record:
            return offerRecord(byte, context);
    }
    return false;
}

bool EpromLoaderResponder::offerIdle(std::uint8_t byte, DisplayContext& context) {
    EpromLoaderState& eprom = context.state().eprom;
    switch (byte) {
        case kAttention:
            context.answer(request::kLoaderAttention, {kOk});
            step_ = Step::Attention;
            return true;
        case kBeginUpload:
            // The bank stays as the address bit commands left it. The base returns to 0 so that an
            // address record of an earlier upload does not shift this one.
            eprom.uploading = true;
            eprom.base = 0;
            context.answer(request::kBeginUpload, {kOk});
            return true;
        case kRecordMark:
            record_.assign(1, byte);
            recordLength_ = 0;
            step_ = Step::Record;
            return true;
        default:
            return false;
    }
}

bool EpromLoaderResponder::offerAttention(std::uint8_t byte, DisplayContext& context) {
    if (byte == static_cast<std::uint8_t>(kInfo[0])) {
        step_ = Step::Info;
        // The first letter was compared here, so offerText() goes on at index 1.
        matched_ = 1;
        return true;
    }
    if (byte == static_cast<std::uint8_t>(kFlashSwitch[0])) {
        step_ = Step::Flash;
        matched_ = 1;
        return true;
    }
    (void)context;
    reset();
    return false;
}

// Compares one byte with text[matched_]. The index stays in range because the last match moves on
// to another step with matched_ at 0 or resets. A mismatch drops the whole exchange, so the PC
// must start again with 0xAE.
bool EpromLoaderResponder::offerText(std::uint8_t byte, std::string_view text,
                                     DisplayContext& context) {
    if (byte != static_cast<std::uint8_t>(text[matched_])) {
        reset();
        return false;
    }
    if (++matched_ < text.size()) {
        return true;
    }
    if (step_ == Step::Info) {
        context.answer(request::kLoaderInfo, bytesOf(kInfoAnswer));
        step_ = Step::InfoCommand;
        matched_ = 0;
        return true;
    }
    EpromLoaderState& eprom = context.state().eprom;
    context.answer(request::kFlashSwitch, bytesOf(kFlashSwitchAnswer));
    // From the next byte on, offer() turns everything away and InfoModeResponder can take 0xAE
    // again.
    eprom.active = false;
    eprom.uploading = false;
    ++eprom.flashSwitches;
    reset();
    return true;
}

// Takes one command per INFO exchange: every path ends in reset(), so setting two address bits
// needs 0xAE, "INFO " and a command twice.
bool EpromLoaderResponder::offerCommand(std::uint8_t byte, DisplayContext& context) {
    EpromLoaderState& eprom = context.state().eprom;
    if (byte == kErase) {
        eprom.flash.erase();
        context.answer(request::kEpromErase, {kErase});
        reset();
        return true;
    }
    for (const BitCommand& c : kBitCommands) {
        if (c.command != byte) {
            continue;
        }
        // With bank 1, "5" has mask 4 and gives 1 | 4 = 5; "6" then gives 5 & ~4 = 1. If
        // addressBits is 2, both are refused and the bank stays unchanged.
        if (c.bit < eprom.addressBits) {
            const auto mask = static_cast<std::uint8_t>(1U << c.bit);
            eprom.bank = static_cast<std::uint8_t>(c.set ? eprom.bank | mask : eprom.bank & ~mask);
            context.answer(request::kAddressBit, {c.answer});
        } else {
            context.answer(request::kAddressBit, {kRefused});
        }
        reset();
        return true;
    }
    reset();
    return false;
}

bool EpromLoaderResponder::offerRecord(std::uint8_t byte, DisplayContext& context) {
    record_.push_back(byte);
    // The mark and the two length digits are enough to know the full length, which is compared
    // with record_.size() and so includes the mark. Once it is set, this block is skipped for the
    // rest of the record.
    if (recordLength_ == 0 && record_.size() == 3) {
        const std::optional<std::size_t> length =
            HexRecordText::lengthFrom(record_[0], record_[1], record_[2]);
        if (!length) {
            // Not a record: the bytes that came with the ":" are line noise.
            reset();
            return false;
        }
        recordLength_ = *length;
    }
    if (recordLength_ != 0 && record_.size() == recordLength_) {
        acceptRecord(context);
        reset();
    }
    return true;
}

void EpromLoaderResponder::acceptRecord(DisplayContext& context) {
    EpromLoaderState& eprom = context.state().eprom;
    const std::optional<HexRecordText> record = HexRecordText::parse(record_);
    // A refused record touches neither flash nor base and leaves uploading as it was, so during an
    // upload the PC can send the record again.
    if (!record || !eprom.uploading) {
        ++eprom.recordsRefused;
        context.answer(request::kEpromRecord, {kRefused});
        return;
    }
    switch (record->type) {
        case HexRecordText::kData:
            // The remainder keeps the start address inside the selected bank: bank 2, base 0x10000
            // and address 0x1234 give 0x20000 + 0x1234 = 0x21234.
            eprom.flash.write(eprom.bank * kBankSize + ((eprom.base + record->address) % kBankSize),
                              record->data);
            break;
        case HexRecordText::kEndOfFile:
            // Further records are refused until 0xAD begins another upload.
            eprom.uploading = false;
            ++eprom.uploadsCompleted;
            break;
        case HexRecordText::kSegmentAddress:
        case HexRecordText::kLinearAddress:
            eprom.base = record->baseAddress();
            break;
        default:
            break;  // start addresses: nothing to store
    }
    ++eprom.recordsAccepted;
    context.answer(request::kEpromRecord, {kOk});
}

}  // namespace kxsim
