/*
 * Uploads one file over a serial port in lockstep: each block waits for its acknowledgement before
 * the next one goes out, and a failed wait leaves receiveFile as an exception. The names, the
 * table number and the file size are checked before the first byte is written, so a refusal there
 * leaves the device untouched. The running flag is the only state that changes; cancelTransfer
 * clears it and receiveFile looks at it at fixed points. The other transfer operations end in
 * serviceNotSupported.
 */
#include "devicelib/transfer/VellixFileTransferStrategy.h"

#include <limits>
#include <optional>
#include <vector>

#include "devicelib/core/FileTransferSink.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/WinFile.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/DeviceFileName.h"
#include "devicelib/transfer/FileTransferServiceCodes.h"
#include "devicelib/transfer/VellixAcknowledgement.h"
#include "devicelib/transfer/VellixMarkerIndex.h"

namespace ZoDor {
namespace {

using Strategy = VellixFileTransferStrategy;

std::wstring prefixOf(std::wstring_view operation) {
    return operationPrefix(Strategy::kClassName, operation);
}

constexpr std::uint64_t kProgressPeriod = 10;

// A null sink means no progress reports. One call moves one file, so both counts are 1 and the
// total and the done value are each passed twice.
void report(FileTransferSink* sink, KestrixDevice& device, std::wstring_view name,
            std::uint64_t total, std::uint64_t done) {
    if (sink != nullptr) {
        sink->onProgress(&device, name, 1, 1, total, total, done, done);
    }
}

void writeCommand(SerialPort& port, std::uint8_t command) {
    const std::uint8_t bytes[2] = {Strategy::kCommand, command};
    port.writeBuffer(bytes, 2);
}

// The whole file, for the marker index. Files the platform cannot read in one piece are
// refused.
std::vector<std::uint8_t> readWholeFile(std::wstring_view path, std::uint64_t& size,
                                        std::wstring_view prefix) {
    WinFile file(path, WinFile::kRead);
    size = file.getSize();
    // The read below takes its length as an int, so 2147483647 bytes is the largest size accepted.
    // The check comes before the allocation, which would otherwise be made for a file that is then
    // refused.
    if (size > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        raise<CannotReadFileSizeException>(
            {prefix, L" Can't detect size of file ", file.path(), L"."});
    }
    std::vector<std::uint8_t> content(static_cast<std::size_t>(size));
    const int got = file.readBuffer(content.data(), static_cast<int>(content.size()));
    // After a short read only the bytes received are kept, so the marker search does not run over
    // the zeros the vector was created with.
    content.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return content;
}

}  // namespace

void Strategy::waitForAck(SerialPort& port, std::wstring_view prefix) const {
    VellixAcknowledgement::waitForAck(port, prefix);
}

void Strategy::raiseVellixDeviceError(SerialPort& port, std::uint8_t code,
                                      std::wstring_view prefix) const {
    VellixAcknowledgement::raiseVellixDeviceError(port, code, prefix);
}

VellixBlock::ShortName Strategy::buildTargetFileName(std::wstring_view targetName,
                                                     std::wstring_view sourceName) const {
    static const std::wstring prefix = prefixOf(L"buildTargetFileName");
    sourceName = DeviceFileName::untilNul(sourceName);
    targetName = DeviceFileName::untilNul(targetName);
    // The source is checked even when a target name is given, so an empty source is refused
    // although its name would not have been used.
    if (sourceName.empty()) {
        raise<IllegalSourceFileNameException>({prefix, L"SourceFileName is empty."});
    }
    return VellixBlock::shortName(targetName.empty() ? sourceName : targetName);
}

void Strategy::checkBrailleTableNumber(int tableNumber) const {
    static const std::wstring prefix = prefixOf(L"checkBrailleTableNumber");
    if (tableNumber < 0) {
        raise<InvalidArgumentException>({prefix, L"Parameter brailleTableNumber < 0"});
    }
    if (tableNumber > 9) {
        raise<InvalidArgumentException>({prefix, L"Parameter brailleTableNumber > 9"});
    }
}

void Strategy::startUpload(SerialPort& port, std::wstring_view prefix) const {
    writeCommand(port, kStartUpload);
    // Any KxException from the first wait leads to the reset, whatever its cause. The buffers are
    // cleared on both sides of the reset so that leftover bytes are not taken for the answer to
    // the second start. If that one fails too, its exception goes to the caller.
    try {
        waitForAck(port, prefix);
    } catch (const KxException&) {
        port.clearBuffers();
        writeCommand(port, kResetProtocol);
        port.clearBuffers();
        writeCommand(port, kStartUpload);
        waitForAck(port, prefix);
    }
}

void Strategy::cancelUpload(SerialPort& port, std::wstring_view prefix) const {
    writeCommand(port, kCancelUpload);
    // If this wait fails, its exception reaches the caller instead of the cancellation.
    waitForAck(port, prefix);
    raise<TransmissionCanceledByUserException>({L"Transmission cancelled by User"});
}

void Strategy::receiveFile(SerialPort& port, KestrixDevice& device, std::wstring_view sourcePath,
                           std::wstring_view targetName, int tableNumber, std::uint8_t,
                           FileTransferSink* sink) {
    static const std::wstring prefix = prefixOf(L"receiveFile");
    // Set before anything else, so a cancel counts only when it comes after this point.
    running_ = true;
    const VellixBlock::ShortName name = buildTargetFileName(targetName, sourcePath);
    checkBrailleTableNumber(tableNumber);
    // Up to the start command nothing has been sent, so a cancel noticed here or after the index
    // is built simply returns, with no cancel command and no exception.
    if (!running_) {
        return;
    }
    std::uint64_t size = 0;
    std::optional<VellixMarkerIndex> index;
    {
        // The content lives only in this scope: the index keeps its own bytes, and the memory of
        // the whole file is released before the slow upload begins.
        const std::vector<std::uint8_t> content = readWholeFile(sourcePath, size, prefix);
        index.emplace(content);
    }
    if (!running_) {
        return;
    }
    report(sink, device, sourcePath, size, 0);
    startUpload(port, prefix);

    WinFile file(sourcePath, WinFile::kRead);
    std::vector<std::uint8_t> piece(VellixBlock::kSize);
    int count = file.readBuffer(piece.data(), static_cast<int>(VellixBlock::kHeaderFileBytes));
    if (!running_) {
        return;
    }
    // The SYNC byte is a write of its own after the block, and the wait holds back the next block
    // until this one is acknowledged.
    const auto sendBlock = [&](const VellixBlock::Block& block) {
        port.writeBuffer(block.data(), static_cast<std::uint32_t>(block.size()));
        port.writeByte(kSync);
        waitForAck(port, prefix);
    };
    // Turns a negative count into 0; cast directly, it would become a huge span length.
    const auto countOf = [](int n) { return static_cast<std::size_t>(n > 0 ? n : 0); };
    sendBlock(VellixBlock::header(name, tableNumber,
                                  std::span<const std::uint8_t>(piece.data(), countOf(count))));
    // Each data block overwrites this flag, so after the loop it speaks for the last block sent.
    // If that block did not end the file, a separate end-of-file block follows.
    bool endMarkSent = VellixBlock::endsFile(countOf(count), VellixBlock::kHeaderFileBytes);
    std::uint64_t sent = countOf(count);
    for (;;) {
        count = file.readBuffer(piece.data(), static_cast<int>(VellixBlock::kSize));
        if (count <= 0) {
            break;
        }
        if (!running_) {
            cancelUpload(port, prefix);
        }
        sendBlock(VellixBlock::data(std::span<const std::uint8_t>(piece.data(), countOf(count))));
        endMarkSent = VellixBlock::endsFile(countOf(count), VellixBlock::kSize);
        sent += countOf(count);
        // The file is opened a second time here and may have grown since its size was taken; the
        // comparison keeps the unsigned subtraction from wrapping.
        const std::uint64_t remaining = size > sent ? size - sent : 0;
        // Gives one report in ten full blocks. With 4096 bytes remaining, 4096 / 512 + 2 is 10, so
        // a report goes out; the one before it came at 9216 bytes, where the sum is 20.
        if ((remaining / VellixBlock::kSize + 2) % kProgressPeriod == 0) {
            report(sink, device, sourcePath, size, sent);
        }
    }
    // Catches a cancel that arrived during the last block. From here on the flag is not read
    // again, so the index and the end byte are sent regardless.
    if (!running_) {
        cancelUpload(port, prefix);
    }
    if (!endMarkSent) {
        sendBlock(VellixBlock::endOfFile());
    }
    // The index holds at least its end byte, so one block is sent even for a file without markers.
    for (std::size_t i = 0; i < index->blockCount(); ++i) {
        sendBlock(VellixBlock::padded(index->block(i)));
    }
    port.writeByte(kEndOfUpload);
    waitForAck(port, prefix);
}

void Strategy::sendFile(SerialPort&, KestrixDevice&, std::wstring_view, std::wstring_view,
                        std::uint64_t, FileTransferSink*) {
    serviceNotSupported(prefixOf(L"sendFile"));
}

// The directory operations and deleting share the deleting prefix, as the devices' tools do.
void Strategy::makeDirectory(SerialPort&, std::wstring_view) {
    serviceNotSupported(prefixOf(L"deleteFile"));
}

void Strategy::changeDirectory(SerialPort&, std::wstring_view) {
    serviceNotSupported(prefixOf(L"deleteFile"));
}

void Strategy::deleteFile(SerialPort&, std::wstring_view) {
    serviceNotSupported(prefixOf(L"deleteFile"));
}

void Strategy::makePath(SerialPort&, std::wstring_view) {
    serviceNotSupported(prefixOf(L"makePath"));
}

std::size_t Strategy::sendFileList(SerialPort&, DeviceFileList&) {
    serviceNotSupported(prefixOf(L"sendFileList"));
    return 0;  // not reached
}

std::size_t Strategy::sendFolderList(SerialPort&, DeviceFileList&) {
    serviceNotSupported(prefixOf(L"sendFolderList"));
    return 0;  // not reached
}

void Strategy::sendDiskSpace(SerialPort&, std::uint64_t&, std::uint64_t&) {
    serviceNotSupported(prefixOf(L"sendDiskSpace"));
}

void Strategy::renameFile(SerialPort&, std::wstring_view, std::wstring_view) {
    serviceNotSupported(prefixOf(L"renameFile"));
}

bool Strategy::isVellixFamily() const { return true; }

// Only clears the flag and does not touch the port: a wait already in progress in receiveFile runs
// to its end before the cancel is noticed.
void Strategy::cancelTransfer() { running_ = false; }

bool Strategy::isServiceSupported(int code) const {
    return file_service::contains(file_service::kVellix, code);
}

// The atomic flag makes the class non-copyable, so the clone is default-built; there is no other
// state to carry over.
std::unique_ptr<FileTransferStrategy> Strategy::clone() const {
    return std::make_unique<VellixFileTransferStrategy>();
}

}  // namespace ZoDor
