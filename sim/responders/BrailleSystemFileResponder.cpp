/*
 * Plays the display's end of a file transfer as a state machine driven byte by byte. `offer`
 * passes an idle byte to `command`, which sets up the frame or acknowledgement to wait for; once
 * complete, that comes back through `frameComplete` or `ackComplete`, with `frameFor_` and
 * `ackFor_` recalling its purpose. Uploads gather in `upload_` and reach the file store or a table
 * slot only on END_OF_TRANSFER. Downloads are cut into `outgoing_` and sent one confirmed block at
 * a time. `block_` counts the blocks in both directions, so that a planned fault can strike one of
 * them.
 */
#include "sim/responders/BrailleSystemFileResponder.h"

#include <algorithm>

#include "devicelib/platform/Clock.h"
#include "sim/model/MaintenanceProtocol.h"
#include "sim/model/RequestKind.h"
#include "sim/responders/FileListing.h"
#include "sim/wire/FileFrames.h"

namespace kxsim {
namespace {

namespace e = files::error;
using Fault = FileTransferFault;

// BEGIN_OF_FILE, END_OF_NAME, attribute, START_OF_DATA; the dated header adds seven bytes.
constexpr std::size_t kHeaderOverhead = 4;
constexpr std::size_t kDateBytes = 7;
// Written over the last byte of an outgoing block to spoil it.
constexpr std::uint8_t kBrokenSync = 0x00;
constexpr std::uint8_t kTableFlag = 0x80;
constexpr std::uint8_t kBackwardFlag = 0x40;
constexpr std::uint8_t kSlotMask = 0x0F;
constexpr std::size_t kTableSize = 256;
constexpr std::uint8_t kTableClose = 0xFF;

std::string textOf(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

FileDate deviceNow() {
    const ZoDor::SystemTime t = ZoDor::currentClock().localTime();
    return {t.year,
            static_cast<std::uint8_t>(t.month),
            static_cast<std::uint8_t>(t.day),
            static_cast<std::uint8_t>(t.hour),
            static_cast<std::uint8_t>(t.minute),
            static_cast<std::uint8_t>(t.second)};
}

}  // namespace

// Drops a half-finished exchange, with any open upload and pending rename. `traits_`, `frameFor_`
// and `ackFor_` may keep old values, because `command`, `awaitFrame` and `awaitAck` set them again
// before they are read.
void BrailleSystemFileResponder::reset() {
    step_ = Step::Idle;
    payload_.clear();
    upload_.reset();
    renameFrom_.reset();
    outgoing_.clear();
    next_ = 0;
    block_ = 0;
}

// Compares the fault with `block_`, so a caller must advance `block_` first. In an upload the
// header is block 1 and the first data frame block 2; in a download the first block of content is
// block 1. The method can be const although it clears the fault, since that lives in the display's
// state and not in this object.
std::optional<FileTransferFault> BrailleSystemFileResponder::takeFault(
    DisplayContext& context) const {
    std::optional<FileTransferFault>& fault = context.state().fileFault;
    if (!fault || fault->block != block_) {
        return std::nullopt;
    }
    // Copied before the reset, because `fault` refers to the optional in the display's state.
    const FileTransferFault taken = *fault;
    fault.reset();
    return taken;
}

void BrailleSystemFileResponder::refuse(std::uint8_t code, DisplayContext& context) {
    context.answer(request::kFileFrame, {files::kNak, code});
}

// Starts collecting a frame: two length bytes, the payload and one end byte. The payload must be
// emptied here, since `offer` finds the end of the frame by comparing its size with
// `frameLength_`.
void BrailleSystemFileResponder::awaitFrame(FrameFor purpose) {
    frameFor_ = purpose;
    frameLength_ = 0;
    payload_.clear();
    step_ = Step::LengthLow;
}

// Waits for two bytes from the PC, ACK and then `byte`, the same form in which `command`
// acknowledges the PC's commands. `purpose` decides how `ackComplete` goes on.
void BrailleSystemFileResponder::awaitAck(std::uint8_t byte, AckFor purpose) {
    ackByte_ = byte;
    ackFor_ = purpose;
    step_ = Step::Ack;
}

// Returns whether the byte was taken. A byte that breaks an expected confirmation ends the sending
// and returns false; it is not tried here as a new command.
bool BrailleSystemFileResponder::offer(std::uint8_t byte, DisplayContext& context) {
    switch (step_) {
        case Step::Idle:
            return command(byte, context);
        case Step::LengthLow:
            frameLength_ = byte;
            step_ = Step::LengthHigh;
            return true;
        case Step::LengthHigh:
            // The low byte comes first: 0x04 and then 0x01 give 0x0104, or 260 bytes. A length of
            // zero must skip the payload step, where the size is compared only after a byte has
            // been added and so could never equal 0.
            frameLength_ |= std::size_t{byte} << 8;
            step_ = frameLength_ == 0 ? Step::FrameEnd : Step::Payload;
            return true;
        case Step::Payload:
            payload_.push_back(byte);
            if (payload_.size() == frameLength_) {
                step_ = Step::FrameEnd;
            }
            return true;
        case Step::FrameEnd:
            // Set before the call, because `frameComplete` may choose the next step itself: a file
            // request ends up waiting for the ACK of the first announcement, and going idle
            // afterwards would lose that wait.
            step_ = Step::Idle;
            frameComplete(byte, context);
            return true;
        case Step::Ack:
            if (byte == files::kAck) {
                step_ = Step::AckByte;
                return true;
            }
            // A NAK counts as a proper reply only to an announcement. After a block or the disk
            // space it is a failed confirmation like any other wrong byte.
            if (byte == files::kNak && ackFor_ == AckFor::Announcement) {
                step_ = Step::CancelCode;
                return true;
            }
            break;
        case Step::AckByte:
            if (byte == ackByte_) {
                // Idle first for the same reason as after a frame: `ackComplete` may send the next
                // block or announcement and wait again.
                step_ = Step::Idle;
                ackComplete(context);
                return true;
            }
            break;
        case Step::CancelCode:
            // The PC cancelled the download (code 23) or refused the block: it ends here.
            step_ = Step::Idle;
            outgoing_.clear();
            return true;
        case Step::TableClose:
            step_ = Step::Idle;
            if (byte == kTableClose) {
                return true;
            }
            return false;  // the table is stored all the same
    }
    // The PC did not confirm: the transfer is over for it.
    step_ = Step::Idle;
    outgoing_.clear();
    return false;
}

// Handles the first byte of an exchange. It returns false, with nothing sent, for a command the
// generation lacks and for END_OF_TRANSFER when no upload is open.
bool BrailleSystemFileResponder::command(std::uint8_t byte, DisplayContext& context) {
    const DisplayState& state = context.state();
    const FileProtocol protocol = fileProtocolOf(family_, state.protocolVersion);
    if (protocol == FileProtocol::None) {
        return false;
    }
    // Looked up for each command, as the protocol version in the display's state can change; the
    // frames and blocks that follow work with these values.
    traits_ = traitsOf(protocol);
    const auto acknowledge = [&] { context.answer(request::kFileCommand, {files::kAck, byte}); };
    switch (byte) {
        case files::kReceiveDataBlock:
            acknowledge();
            // Without an open upload this command announces a header, so the block count starts
            // again. With one open it announces data and the count must go on.
            if (!upload_) {
                block_ = 0;
            }
            awaitFrame(upload_ ? FrameFor::UploadData : FrameFor::UploadHeader);
            return true;
        case files::kEndOfTransfer:
            if (!upload_) {
                return false;
            }
            finishUpload(context);
            return true;
        case files::kCancelUpload:
            // Acknowledged even when no upload is open.
            upload_.reset();
            acknowledge();
            return true;
        default:
            break;
    }
    // Any other command ends an upload the PC left open.
    const bool folders = traits_.folders;
    const bool renames = traits_.deleteAndRename;
    switch (byte) {
        case files::kGetFile:
            acknowledge();
            awaitFrame(FrameFor::GetFile);
            break;
        case files::kGetFileList:
            acknowledge();
            startSending(fileListing(state.files, traits_, true, true), context);
            break;
        case files::kGetFolderList:
            if (!traits_.folderList) {
                return false;
            }
            acknowledge();
            startSending(fileListing(state.files, traits_, false, true), context);
            break;
        case files::kGetDiskSpace: {
            acknowledge();
            std::vector<std::uint8_t> values;
            // The largest number the field can hold, so that a larger store reports this maximum
            // instead of losing its high bytes: 4 bytes give 0xFFFFFFFF. Widths from 8 bytes are
            // treated apart, because shifting a 64-bit value by 64 is undefined.
            const std::uint64_t limit =
                traits_.sizeBytes >= 8 ? UINT64_MAX : (1ULL << (8 * traits_.sizeBytes)) - 1;
            appendBigEndian(values, std::min(state.files.capacity(), limit), traits_.sizeBytes);
            appendBigEndian(values, std::min(state.files.freeBytes(), limit), traits_.sizeBytes);
            values.push_back(files::kSync);
            context.answer(request::kDiskSpace, std::move(values));
            awaitAck(files::kSync, AckFor::DiskSpace);
            break;
        }
        case files::kRenameFile:
            if (!renames) {
                return false;
            }
            acknowledge();
            // A name kept from the first rename command shows that this one brings the new name.
            awaitFrame(renameFrom_ ? FrameFor::RenameTo : FrameFor::RenameFrom);
            break;
        case files::kDeleteFile:
            if (!renames) {
                return false;
            }
            acknowledge();
            awaitFrame(FrameFor::Delete);
            break;
        case files::kMakeDirectory:
        case files::kChangeDirectory:
            if (!folders) {
                return false;
            }
            acknowledge();
            awaitFrame(byte == files::kMakeDirectory ? FrameFor::MakeFolder
                                                     : FrameFor::ChangeFolder);
            break;
        default:
            return false;
    }
    // Reached only by accepted commands. One that returned false above leaves an open upload and a
    // pending rename as they were.
    upload_.reset();
    // A rename needs the old name for its second half; the other commands that get here abandon
    // it.
    if (byte != files::kRenameFile) {
        renameFrom_.reset();
    }
    return true;
}

// Makes the checks common to all frames, so the handlers below can rely on the end byte and on a
// payload that fits the buffer. Either refusal also abandons the upload and the pending rename,
// and the PC has to begin again with the header or the old name.
void BrailleSystemFileResponder::frameComplete(std::uint8_t endByte, DisplayContext& context) {
    if (endByte != files::kSync) {
        upload_.reset();
        renameFrom_.reset();
        refuse(e::kPageFrameError, context);
        return;
    }
    if (payload_.size() > traits_.receiveBuffer) {
        upload_.reset();
        renameFrom_.reset();
        refuse(e::kInvalidPackageSize, context);
        return;
    }
    switch (frameFor_) {
        case FrameFor::UploadHeader:
            uploadHeader(context);
            return;
        case FrameFor::UploadData:
            uploadData(context);
            return;
        case FrameFor::GetFile:
            nameRequest(files::kGetFile, context);
            return;
        case FrameFor::Delete:
            nameRequest(files::kDeleteFile, context);
            return;
        case FrameFor::RenameFrom:
        case FrameFor::RenameTo:
            nameRequest(files::kRenameFile, context);
            return;
        case FrameFor::MakeFolder:
            nameRequest(files::kMakeDirectory, context);
            return;
        case FrameFor::ChangeFolder:
            nameRequest(files::kChangeDirectory, context);
            return;
    }
}

// Locates the fields from the end of the payload, since only the name varies in length. Undated,
// the name ABC makes 7 bytes with an overhead of 4, so END_OF_NAME is at 7 - 4 + 1 = 4, right
// after the name. Dated, it makes 14 bytes with an overhead of 11, and the index is again 4. With
// no table found, `uploadHeader` judges the payload as a file header.
std::optional<BrailleSystemFileResponder::Upload> BrailleSystemFileResponder::tableHeader(
    const DisplayState& state) const {
    const MaintenanceTraits tables =
        maintenanceOf(ModelTable::lookup(state.deviceType).families, state.protocolVersion);
    // Uses the table traits and not `traits_`, because tables and files can have different header
    // layouts on the same display.
    const std::size_t overhead = kHeaderOverhead + (tables.datedTableHeader ? kDateBytes : 0);
    const std::vector<std::uint8_t>& p = payload_;
    // The size test must stay ahead of the indexing: with a shorter payload the unsigned `p.size()
    // - overhead` would wrap around.
    if (!tables.tableUpload || p.size() < overhead || p.front() != files::kBeginOfFile ||
        p.back() != files::kStartOfData || p[p.size() - overhead + 1] != files::kEndOfName ||
        (p[p.size() - 2] & kTableFlag) == 0) {
        return std::nullopt;
    }
    const std::uint8_t attribute = p[p.size() - 2];
    Upload upload;
    upload.name = textOf(std::span<const std::uint8_t>(p.data() + 1, p.size() - overhead));
    upload.attribute = attribute;
    // Attribute 0xC3, for example, is a table (0x80) for slot 3 with backward search (0x40). The
    // mask lets through 0 to 15, and `uploadHeader` refuses 0 and numbers above `kSlots`.
    upload.tableSlot = attribute & kSlotMask;
    upload.searchBackwards = tables.backwardSearch && (attribute & kBackwardFlag) != 0;
    return upload;
}

// Reduces the header checks to one error code, lets a fault planned for block 1 override it, and
// only then opens the upload. After a refusal `upload_` is still empty, so the next 0x03 announces
// a header again.
void BrailleSystemFileResponder::uploadHeader(DisplayContext& context) {
    const std::size_t overhead = kHeaderOverhead + (traits_.datedHeader ? kDateBytes : 0);
    const std::vector<std::uint8_t>& p = payload_;
    std::uint8_t code = 0;
    std::optional<Upload> table = tableHeader(context.state());
    if (table) {
        if (table->tableSlot == 0 || table->tableSlot > MaintenanceState::kSlots) {
            code = e::kMissingAttribute;
        }
    } else if (p.empty() || p.front() != files::kBeginOfFile) {
        code = e::kMissingBeginOfFile;
    } else if (p.size() < overhead) {
        // Too short to hold the markers. This has to be ruled out before the branches below
        // subtract `overhead` from the size.
        code = e::kMissingAttribute;
    } else if (p.back() != files::kStartOfData) {
        code = e::kMissingStartOfData;
    } else if (p[p.size() - overhead + 1] != files::kEndOfName) {
        code = e::kMissingEndOfName;
    } else if (p.size() - overhead > traits_.maxName) {
        code = e::kCannotOpenFile;
    }
    block_ = 1;
    // Taken after the checks, so that a planned NAK or frame error replaces whatever code they
    // found, even 0.
    if (const std::optional<Fault> fault = takeFault(context)) {
        if (fault->kind == Fault::Kind::Nak) {
            code = fault->code;
        } else if (fault->kind == Fault::Kind::Corrupt) {
            code = e::kPageFrameError;
        } else if (fault->kind == Fault::Kind::Silence) {
            return;
        } else if (fault->kind == Fault::Kind::DropOff) {
            context.dropOff();
            return;
        }
    }
    if (code != 0) {
        refuse(code, context);
        return;
    }
    if (table) {
        // The date keeps its default here, as `finishTable` does not use it.
        upload_ = std::move(*table);
        context.answer(request::kFileFrame, {files::kAck, files::kSync});
        return;
    }
    // Index of END_OF_NAME. The name fills positions 1 to `nameEnd - 1`, after BEGIN_OF_FILE.
    const std::size_t nameEnd = p.size() - overhead + 1;
    Upload upload;
    upload.name = textOf(std::span<const std::uint8_t>(p.data() + 1, nameEnd - 1));
    upload.attribute = p[p.size() - 2];
    // A header without a date leaves the file with the time of the display's clock; a dated one
    // replaces it below.
    upload.date = deviceNow();
    if (traits_.datedHeader) {
        const std::uint8_t* d = p.data() + nameEnd + 1;
        // The year takes two bytes, high byte first: 0x07 0xE8 is 2024. Month, day, hour, minute
        // and second follow in one byte each.
        upload.date = {static_cast<std::uint16_t>(d[0] << 8 | d[1]), d[2], d[3], d[4], d[5], d[6]};
    }
    upload_ = std::move(upload);
    context.answer(request::kFileFrame, {files::kAck, files::kSync});
}

// Needs an open upload, which holds because `command` selects this purpose only when there is one
// and nothing clears it while the frame arrives. Accepted data is only gathered here; a refused
// block discards all that came before it.
void BrailleSystemFileResponder::uploadData(DisplayContext& context) {
    ++block_;
    std::uint8_t code = 0;
    // An empty data frame is refused, and so is one that takes a table past its size: after 200
    // bytes, 56 more are the most it accepts. A table that stays too short is found in
    // `finishTable`.
    if (payload_.empty() ||
        (upload_->tableSlot != 0 && upload_->content.size() + payload_.size() > kTableSize)) {
        code = e::kInvalidPackageSize;
    } else if (upload_->tableSlot == 0) {
        const DeviceFileStore& store = context.state().files;
        const StoredFile* replaced = store.file(upload_->name);
        // The space of a file about to be replaced counts as free: with 100 bytes free and an old
        // copy of 50, the upload may reach 150. The gathered content is added to this block
        // because none of it is in the store yet.
        const std::uint64_t room = store.freeBytes() + (replaced ? replaced->content.size() : 0);
        if (upload_->content.size() + payload_.size() > room) {
            code = e::kCannotWrite;
        }
    }
    if (const std::optional<Fault> fault = takeFault(context)) {
        if (fault->kind == Fault::Kind::Nak) {
            code = fault->code;
        } else if (fault->kind == Fault::Kind::Corrupt) {
            code = e::kPageFrameError;
        } else if (fault->kind == Fault::Kind::Silence) {
            // The PC gets no answer and the upload is gone, so a later 0x03 expects a header.
            upload_.reset();
            return;
        } else if (fault->kind == Fault::Kind::DropOff) {
            context.dropOff();
            return;
        }
    }
    if (code != 0) {
        upload_.reset();
        refuse(code, context);
        return;
    }
    upload_->content.insert(upload_->content.end(), payload_.begin(), payload_.end());
    context.answer(request::kFileFrame, {files::kAck, files::kSync});
}

// Moves the upload out of the member first, so that it is closed whether or not it can be stored.
// The PC learns the outcome from the ACK or NAK to its END_OF_TRANSFER.
void BrailleSystemFileResponder::finishUpload(DisplayContext& context) {
    Upload upload = std::move(*upload_);
    upload_.reset();
    if (upload.tableSlot != 0) {
        finishTable(std::move(upload), context);
        return;
    }
    DeviceFileStore& store = context.state().files;
    // The limit on files applies only to new names, since a replacement does not raise the count.
    // A `maxFiles` of 0 means no limit.
    const bool isNew = store.file(upload.name) == nullptr;
    if (isNew && context.state().maxFiles != 0 && store.fileCount() >= context.state().maxFiles) {
        context.answer(request::kFileCommand, {files::kNak, e::kCannotWrite});
        return;
    }
    StoredFile file;
    file.content = std::move(upload.content);
    file.date = upload.date;
    file.attribute = upload.attribute;
    switch (store.store(upload.name, std::move(file))) {
        case DeviceFileStore::Result::Done:
            context.answer(request::kFileCommand, {files::kAck, files::kEndOfTransfer});
            return;
        case DeviceFileStore::Result::NoSpace:
            context.answer(request::kFileCommand, {files::kNak, e::kCannotWrite});
            return;
        default:
            // The name cannot be given to the received temporary file.
            context.answer(request::kFileCommand, {files::kNak, e::kCannotRenameTemp});
            return;
    }
}

void BrailleSystemFileResponder::finishTable(Upload upload, DisplayContext& context) {
    // Must come before the copy into the slot's patterns: `uploadData` limits the size from above,
    // but the PC can end the transfer early.
    if (upload.content.size() != kTableSize) {
        context.answer(request::kFileCommand, {files::kNak, e::kInvalidPackageSize});
        return;
    }
    BrailleTableSlot table;
    table.name = std::move(upload.name);
    std::copy(upload.content.begin(), upload.content.end(), table.patterns.begin());
    table.searchBackwards = upload.searchBackwards;
    context.state().maintenance.slot(upload.tableSlot) = std::move(table);
    context.answer(request::kFileCommand, {files::kAck, files::kEndOfTransfer});
    // Keeps the machine out of idle, so that the closing byte is not offered to `command` as a new
    // request.
    step_ = Step::TableClose;
}

// Serves the frames that hold a name followed by the command byte: LOG for 0x21 arrives as four
// bytes, of which the first three are the name. `command` selects the error code when that last
// byte is missing, while `frameFor_` selects the action, as both halves of a rename share one
// command.
void BrailleSystemFileResponder::nameRequest(std::uint8_t command, DisplayContext& context) {
    // A command without a row here would get no answer to a malformed frame, so each one that
    // `frameComplete` passes needs its own.
    static constexpr struct {
        std::uint8_t command;
        std::uint8_t missingCode;
    } kMissing[] = {{files::kGetFile, e::kMissingGetFile},
                    {files::kDeleteFile, e::kMissingDeleteFile},
                    {files::kRenameFile, e::kMissingRenameFile},
                    {files::kMakeDirectory, e::kInvalidPackageSize},
                    {files::kChangeDirectory, e::kInvalidPackageSize}};
    if (payload_.empty() || payload_.back() != command) {
        renameFrom_.reset();
        for (const auto& row : kMissing) {
            if (row.command == command) {
                refuse(row.missingCode, context);
            }
        }
        return;
    }
    const std::string name =
        textOf(std::span<const std::uint8_t>(payload_.data(), payload_.size() - 1));
    DeviceFileStore& store = context.state().files;
    using Result = DeviceFileStore::Result;
    const auto done = [&] { context.answer(request::kFileFrame, {files::kAck, files::kSync}); };
    switch (frameFor_) {
        case FrameFor::GetFile: {
            const StoredFile* file = store.file(name);
            if (file == nullptr) {
                // A folder of that name exists but has no content to send, so it gets a different
                // code from an unknown name.
                refuse(store.isDirectory(name) ? e::kCannotOpenFile : e::kFileNotFound, context);
                return;
            }
            // The name frame has to be confirmed before `startSending`, which sends the first
            // announcement at once. The content is passed by value, so the transfer no longer
            // depends on the stored file.
            done();
            startSending(file->content, context);
            return;
        }
        case FrameFor::Delete: {
            const Result r = store.remove(name);
            if (r == Result::Done) {
                done();
            } else {
                refuse(r == Result::NotFound ? e::kFileNotFound : e::kCannotDelete, context);
            }
            return;
        }
        case FrameFor::RenameFrom:
            if (store.file(name) == nullptr) {
                refuse(e::kFileNotFound, context);
                return;
            }
            // Nothing changes in the store until the second frame brings the new name.
            renameFrom_ = name;
            done();
            return;
        case FrameFor::RenameTo: {
            const std::string from = renameFrom_.value_or(std::string());
            // Forgotten before the result is known, so a rename that fails has to start again with
            // the old name.
            renameFrom_.reset();
            const Result r = store.rename(from, name);
            if (r == Result::Done) {
                done();
            } else if (r == Result::NotFound) {
                refuse(e::kFileNotFound, context);
            } else {
                refuse(r == Result::Exists ? e::kFileExists : e::kCannotRename, context);
            }
            return;
        }
        case FrameFor::MakeFolder: {
            const Result r = store.makeDirectory(name);
            if (r == Result::Done) {
                done();
            } else {
                refuse(r == Result::Exists ? e::kFileExists : e::kInvalidFolder, context);
            }
            return;
        }
        case FrameFor::ChangeFolder:
            if (store.changeDirectory(name) == Result::Done) {
                done();
            } else {
                refuse(e::kInvalidFolder, context);
            }
            return;
        default:
            return;
    }
}

// Cuts the bytes into blocks and announces the first. With a `sendBlock` of 100, 250 bytes become
// blocks of 100, 100 and 50. Empty content makes no blocks, and the PC gets END_OF_TRANSFER
// straight away. `sendBlock` must not be 0, or the loop would not advance.
void BrailleSystemFileResponder::startSending(std::vector<std::uint8_t> bytes,
                                              DisplayContext& context) {
    outgoing_.clear();
    for (std::size_t i = 0; i < bytes.size(); i += traits_.sendBlock) {
        const std::size_t count = std::min(traits_.sendBlock, bytes.size() - i);
        outgoing_.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                               bytes.begin() + static_cast<std::ptrdiff_t>(i + count));
    }
    next_ = 0;
    block_ = 0;
    announceNext(context);
}

// Announces block `next_`, or ends the transfer when none is left. The content itself waits until
// the PC has confirmed the announcement and `ackComplete` calls `sendBlock`.
void BrailleSystemFileResponder::announceNext(DisplayContext& context) {
    if (next_ >= outgoing_.size()) {
        outgoing_.clear();
        context.answer(request::kFileBlock, {files::kEndOfTransfer});
        return;
    }
    // Counted before the fault is looked up, so the first block is number 1. `sendBlock` does not
    // count again and therefore sees the same number.
    ++block_;
    if (const std::optional<Fault> fault = takeFault(context)) {
        switch (fault->kind) {
            case Fault::Kind::Nak:
                outgoing_.clear();
                context.answer(request::kFileBlock, {files::kNak, fault->code});
                return;
            case Fault::Kind::Silence:
                outgoing_.clear();
                return;
            case Fault::Kind::DropOff:
                outgoing_.clear();
                context.dropOff();
                return;
            case Fault::Kind::DeviceCancel:
                outgoing_.clear();
                // The display breaks off in place of the announcement and waits for the PC to
                // confirm that; `ackComplete` then has nothing more to do.
                context.answer(request::kFileBlock, {files::kCancelUpload});
                awaitAck(files::kCancelUpload, AckFor::DeviceCancel);
                return;
            case Fault::Kind::Corrupt:
            case Fault::Kind::Oversized:
                // Put back: it strikes in the block itself.
                context.state().fileFault = fault;
                break;
        }
    }
    context.answer(request::kFileBlock, {files::kReceiveDataBlock});
    awaitAck(files::kReceiveDataBlock, AckFor::Announcement);
}

// Sends the announced block, spoiled if a fault was put back for it. `next_` stays where it is
// until the PC confirms the block.
void BrailleSystemFileResponder::sendBlock(DisplayContext& context) {
    std::vector<std::uint8_t> data = outgoing_[next_];
    const std::optional<Fault> fault = takeFault(context);
    if (fault && fault->kind == Fault::Kind::Oversized) {
        // One byte more than the generation's block size, filled up with zeros: 101 for a
        // `sendBlock` of 100, even if the block was a short last one.
        data.resize(traits_.sendBlock + 1, 0);
    }
    std::vector<std::uint8_t> block = fileBlock(data);
    if (fault && fault->kind == Fault::Kind::Corrupt) {
        // Done after `fileBlock` has built the frame, so that only its last byte is wrong.
        block.back() = kBrokenSync;
    }
    context.answer(request::kFileBlock, std::move(block));
    awaitAck(files::kSync, AckFor::Block);
}

// Drives a download: a confirmed announcement releases its block, and a confirmed block leads to
// the next announcement or the end. The other two purposes finish their exchange here, with
// `step_` already idle.
void BrailleSystemFileResponder::ackComplete(DisplayContext& context) {
    switch (ackFor_) {
        case AckFor::Announcement:
            sendBlock(context);
            return;
        case AckFor::Block:
            ++next_;
            announceNext(context);
            return;
        case AckFor::DiskSpace:
        case AckFor::DeviceCancel:
            return;
    }
}

}  // namespace kxsim
