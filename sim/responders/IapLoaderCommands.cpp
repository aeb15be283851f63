/*
 * Models the firmware update of the USB displays as a set of flags in the shared IapLoaderState.
 * The expected order is restart into the loader, unlock if locked, erase, begin, records, end, and
 * restart into the firmware. Each command checks the flags its predecessors left and is refused
 * when they do not fit. The flags live in the display state, not in this object, which keeps
 * nothing between calls.
 */
#include "sim/responders/IapLoaderCommands.h"

#include <optional>

#include "sim/model/RequestKind.h"
#include "sim/wire/ExtendedFrame.h"
#include "sim/wire/HexRecordText.h"

namespace kxsim {
namespace {

constexpr std::uint8_t kRestart = 0x99;
constexpr std::uint8_t kLock = 0x4A;
constexpr std::uint8_t kErase = 0x4B;
constexpr std::uint8_t kBegin = 0x4C;
constexpr std::uint8_t kRecord = 0x4D;
constexpr std::uint8_t kEnd = 0x4E;
constexpr std::uint8_t kAbort = 0x4F;
constexpr std::uint8_t kIntoLoader = 1;
constexpr std::uint8_t kIntoFirmware = 0;
constexpr std::uint8_t kLoaderMode = 0;
constexpr std::uint8_t kNormalMode = 1;

bool inLoader(const DisplayState& state) { return state.firmware.mode == kLoaderMode; }

// Must run before context.restart(), since the display leaves the line after its answer.
void reply(DisplayContext& context, std::string_view kind, bool accepted) {
    const std::uint8_t type = context.state().deviceType;
    context.answer(kind, accepted ? extendedAck(type) : extendedRefusal(type));
}

// Acknowledges first, then changes the mode and restarts. An upload in progress ends here, while
// locked, erased and the flash contents are kept.
void restart(std::uint8_t mode, DisplayContext& context) {
    DisplayState& state = context.state();
    IapLoaderState& iap = state.iap;
    reply(context, request::kIapRestart, true);
    ++iap.restarts;
    iap.uploading = false;
    if (mode == kIntoLoader) {
        state.firmware.mode = kLoaderMode;
    } else if (inLoader(state) && iap.complete) {
        // A complete firmware need not come from an upload; the version changes just when one was
        // uploaded since the last erase.
        if (iap.uploaded) {
            state.firmware.major = iap.uploadedMajor;
            state.firmware.minor = iap.uploadedMinor;
        }
        state.firmware.mode = kNormalMode;
    }
    // Without a whole firmware in its flash the display starts its loader again.
    context.restart(iap.restartMs);
}

// Returns whether the record was accepted; a refused one leaves flash and base untouched. The
// loader mode needs no check of its own, because uploading is set in the loader and restart()
// clears it.
bool record(std::span<const std::uint8_t> text, IapLoaderState& iap) {
    if (!iap.uploading || iap.endOfFileSeen) {
        return false;
    }
    const std::optional<HexRecordText> r = HexRecordText::parse(text);
    if (!r) {
        return false;
    }
    switch (r->type) {
        case HexRecordText::kData:
            // Addresses are used in full, without banks: base 0x10000 and address 0x0200 write at
            // 0x10200.
            iap.flash.write(iap.base + r->address, r->data);
            break;
        case HexRecordText::kEndOfFile:
            iap.endOfFileSeen = true;
            break;
        case HexRecordText::kSegmentAddress:
        case HexRecordText::kLinearAddress:
            iap.base = r->baseAddress();
            break;
        default:
            break;
    }
    return true;
}

}  // namespace

bool IapLoaderCommands::handle(std::uint8_t command, std::span<const std::uint8_t> data,
                               DisplayContext& context) {
    DisplayState& state = context.state();
    IapLoaderState& iap = state.iap;
    switch (command) {
        case kRestart:
            if (data.size() != 1) {
                return true;
            }
            // A mode byte of the right length but an unknown value, such as 2, is refused aloud,
            // unlike a wrong length, which gets no answer.
            if (data[0] != kIntoLoader && data[0] != kIntoFirmware) {
                reply(context, request::kIapRestart, false);
                return true;
            }
            restart(data[0], context);
            return true;
        case kLock:
            if (data.size() != 1) {
                return true;
            }
            if (inLoader(state) && data[0] <= 1) {
                iap.locked = data[0] == 1;
                reply(context, request::kIapLock, true);
            } else {
                reply(context, request::kIapLock, false);
            }
            return true;
        case kErase:
            if (!data.empty()) {
                return true;
            }
            if (inLoader(state) && !iap.locked) {
                iap.flash.erase();
                iap.erased = true;
                // The old firmware is gone, so a restart from here stays in the loader until an
                // upload has been ended properly.
                iap.complete = false;
                iap.uploaded = false;
                iap.uploading = false;
                reply(context, request::kIapErase, true);
            } else {
                reply(context, request::kIapErase, false);
            }
            return true;
        case kBegin:
            if (!data.empty()) {
                return true;
            }
            if (inLoader(state) && !iap.locked && iap.erased) {
                iap.uploading = true;
                iap.endOfFileSeen = false;
                // Clearing the base and the end-of-file flag keeps an earlier, aborted upload from
                // affecting this one.
                iap.base = 0;
                reply(context, request::kIapBegin, true);
            } else {
                reply(context, request::kIapBegin, false);
            }
            return true;
        case kRecord: {
            // The data length is not checked here: text that is empty or malformed fails to parse
            // and is counted and answered as refused.
            const bool accepted = record(data, iap);
            accepted ? ++iap.recordsAccepted : ++iap.recordsRefused;
            reply(context, request::kIapRecord, accepted);
            return true;
        }
        case kEnd:
            if (!data.empty()) {
                return true;
            }
            // Without the end-of-file record the upload may be cut short, so the end is refused
            // and the upload stays open for more records.
            if (iap.uploading && iap.endOfFileSeen) {
                iap.uploading = false;
                iap.complete = true;
                iap.uploaded = true;
                // Another upload needs a new erase first.
                iap.erased = false;
                reply(context, request::kIapEnd, true);
            } else {
                reply(context, request::kIapEnd, false);
            }
            return true;
        case kAbort:
            if (!data.empty()) {
                return true;
            }
            // Leaves erased set and complete as the erase left it, so begin is accepted again but
            // a restart does not run the partial firmware.
            iap.uploading = false;
            reply(context, request::kIapAbort, true);
            return true;
        default:
            return false;
    }
}

}  // namespace kxsim
