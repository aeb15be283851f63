/*
 * Moves files between the PC and a braille device over a serial port, and fetches the device's
 * file list and free space. The public transfer calls set the running flag and pass a small rules
 * struct to upload or download, which hold the protocol itself. An upload settles the name and
 * free space first, then sends a header and confirmed blocks; in a download the device leads and
 * each byte it sends selects the next step. Both test the flag between blocks, so a cancel goes
 * out where the device expects a command or an answer.
 */
#include "devicelib/transfer/BrailleSystemVersion2000FileTransferStrategy.h"

#include <optional>
#include <vector>

#include "devicelib/core/FileTransferSink.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/WinFile.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/FileTime.h"
#include "devicelib/platform/Text.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/BrailleSystemConfirmation.h"
#include "devicelib/transfer/BrailleSystemFrame.h"
#include "devicelib/transfer/DownloadFile.h"
#include "devicelib/transfer/FileTransferServiceCodes.h"

namespace ZoDor {
namespace {

using Frame = BrailleSystemFrame;
using Strategy = BrailleSystemVersion2000FileTransferStrategy;

std::wstring prefixOf(std::wstring_view operation) {
    return operationPrefix(Strategy::kClassName, operation);
}

// Progress is thinned to about every 50 blocks of 80 bytes, as the devices' own tools do.
constexpr std::uint64_t kThinningBlock = 80;
constexpr std::uint64_t kThinningPeriod = 50;

// Counts the whole blocks still to come, so reports fall at fixed distances from the end. With
// total 4000 and done 160, 3840 / 80 is 48, plus 2 makes 50, and a report is due. At the end the
// sum is 2, so this test does not pick the last block.
bool thinnedReport(std::uint64_t total, std::uint64_t done, std::uint64_t block) {
    // `done` can pass `total` when the size given was too small; the clamp to 0 keeps the unsigned
    // subtraction from wrapping to a huge remainder.
    const std::uint64_t remaining = total > done ? total - done : 0;
    return (remaining / block + 2) % kThinningPeriod == 0;
}

void report(FileTransferSink* sink, KestrixDevice& device, std::wstring_view name,
            std::uint64_t total, std::uint64_t done) {
    if (sink != nullptr) {
        sink->onProgress(&device, name, 1, 1, total, total, done, done);
    }
}

// Returns once the device has confirmed the same command byte, so the caller may send the frame
// that belongs to it straight away.
void writeCommand(SerialPort& port, std::uint8_t command, std::wstring_view prefix) {
    port.writeByte(command);
    BrailleSystemConfirmation::confirmCommand(port, command, prefix);
}

// The seven date bytes of a dated header: the local file's last-write time, or the current
// system time when that cannot be read.
Frame::DateBytes headerDate(std::wstring_view sourcePath) {
    // One quote is taken off each end, independently of the other. The size tests keep a path made
    // of quotes alone from becoming empty: two quotes end as one.
    std::wstring_view path = sourcePath;
    if (path.size() > 1 && path.front() == L'"') {
        path.remove_prefix(1);
    }
    if (path.size() > 1 && path.back() == L'"') {
        path.remove_suffix(1);
    }
    // The argument of value_or is evaluated in either case, so the clock is read even when the
    // file's time is available.
    const SystemTime time = lastWriteLocalTime(toUtf8(path)).value_or(currentClock().systemTime());
    // The year takes two bytes, high byte first: 2024 is 0x07E8 and gives 7 and 232.
    return {static_cast<std::uint8_t>(time.year >> 8), static_cast<std::uint8_t>(time.year & 0xFF),
            static_cast<std::uint8_t>(time.month),     static_cast<std::uint8_t>(time.day),
            static_cast<std::uint8_t>(time.hour),      static_cast<std::uint8_t>(time.minute),
            static_cast<std::uint8_t>(time.second)};
}

constexpr std::wstring_view kEmptySourceText = L"SourceFileName ist empty.";

const DeviceFileName::TargetRules kTargetRules = {
    L"BrailleSystemVersion2000FileTransferStrategy::getTargetFileName -- ", Strategy::kMaxNameChars,
    kEmptySourceText};

}  // namespace

std::string Strategy::getTargetFileName(std::wstring_view source, std::wstring_view target) const {
    return DeviceFileName::target(source, target, kTargetRules);
}

void Strategy::receiveFile(SerialPort& port, KestrixDevice& device, std::wstring_view sourcePath,
                           std::wstring_view targetName, int, std::uint8_t attribute,
                           FileTransferSink* sink) {
    // Set before any other work, so a cancel that arrives while the name or the free space is
    // being checked is still seen by upload.
    running_ = true;
    // The rules hold a view of this text, so the string has to outlive the call; being static, it
    // is also built just once.
    static const std::wstring prefix = prefixOf(L"receiveFile");
    upload(port, device, sourcePath, targetName, attribute, sink,
           {prefix, kUploadBlockSize, false, false});
}

void Strategy::upload(SerialPort& port, KestrixDevice& device, std::wstring_view sourcePath,
                      std::wstring_view targetName, std::uint8_t attribute, FileTransferSink* sink,
                      const UploadRules& rules) {
    // Settled before the file is opened or the port is used, so a refused name costs no exchange
    // with the device. The call is virtual: a derived generation's own name limit applies here.
    const std::string name = getTargetFileName(sourcePath, targetName);
    if (!running_) {
        return;
    }
    std::optional<Frame::DateBytes> date;
    if (rules.datedHeader) {
        date = headerDate(sourcePath);
    }
    WinFile file(sourcePath, WinFile::kRead);
    std::optional<std::uint64_t> size;
    try {
        size = file.getSize();
    } catch (const CannotReadFileSizeException&) {
        // Sent without a known size: no free-space test, progress against kUnknownSize.
    }
    const std::uint64_t total = size.value_or(kUnknownSize);
    if (size) {
        std::uint64_t firstValue = 0;
        std::uint64_t freeBytes = 0;
        // Errors raised inside this query carry the prefix of sendDiskSpace, not rules.prefix.
        sendDiskSpace(port, firstValue, freeBytes);
        // A file exactly as large as the free space is let through.
        if (freeBytes < *size) {
            raise<NotEnoughMemoryException>(
                {rules.prefix, L"Not enough disk space for file ", sourcePath, L"."});
        }
    }
    report(sink, device, sourcePath, total, 0);
    // The sink has just run and may itself have cancelled. No upload is open on the device yet, so
    // returning is enough and no cancel command is due.
    if (!running_) {
        return;
    }

    // Bytes left from an earlier exchange could otherwise be read as the confirmation of the next
    // command.
    port.clearBuffers();
    writeCommand(port, Frame::kReceiveDataBlock, rules.prefix);
    const std::vector<std::uint8_t> header =
        date ? Frame::datedFileHeader(name, *date, attribute) : Frame::fileHeader(name, attribute);
    Frame::write(port, header);
    // A command is confirmed by its own code, a frame by SYNC; the same pair of waits repeats for
    // each data block below.
    BrailleSystemConfirmation::confirmCommand(port, Frame::kSync, rules.prefix);

    std::vector<std::uint8_t> piece(rules.blockSize);
    std::uint64_t sent = 0;
    bool cancelled = false;
    for (;;) {
        // The last piece may be short: 200 bytes go out in blocks of 78 as 78, 78 and 44. An empty
        // file sends no data block, just the header and the end command.
        const int count = file.readBuffer(piece.data(), static_cast<int>(piece.size()));
        if (count <= 0) {
            break;
        }
        if (!running_) {
            cancelled = true;
            break;
        }
        writeCommand(port, Frame::kReceiveDataBlock, rules.prefix);
        Frame::write(port,
                     std::span<const std::uint8_t>(piece.data(), static_cast<std::size_t>(count)));
        BrailleSystemConfirmation::confirmCommand(port, Frame::kSync, rules.prefix);
        sent += static_cast<std::uint64_t>(count);
        if (rules.progressEachBlock || thinnedReport(total, sent, kThinningBlock)) {
            report(sink, device, sourcePath, total, sent);
        }
    }
    // The flag is tested once more, so a cancel that came during the last block still withdraws
    // the upload instead of completing it.
    if (!cancelled && running_) {
        writeCommand(port, Frame::kEndOfTransfer, rules.prefix);
        return;
    }
    // The device is told before the exception leaves; without this it would be left in an open
    // upload, waiting for the next command.
    writeCommand(port, Frame::kCancelUpload, rules.prefix);
    raise<TransmissionCanceledByUserException>({rules.prefix, kCanceledOnPcText});
}

void Strategy::sendFile(SerialPort& port, KestrixDevice& device, std::wstring_view deviceFileName,
                        std::wstring_view localPath, std::uint64_t expectedSize,
                        FileTransferSink* sink) {
    running_ = true;
    static const std::wstring prefix = prefixOf(L"sendFile");
    download(port, device, deviceFileName, localPath, expectedSize, sink,
             {prefix, kDownloadBlockSize, kMaxNameChars, L"targetFileName ist empty."});
}

void Strategy::download(SerialPort& port, KestrixDevice& device, std::wstring_view deviceFileName,
                        std::wstring_view localPath, std::uint64_t expectedSize,
                        FileTransferSink* sink, const DownloadRules& rules) {
    // Both names are cut at the first NUL before the empty tests, so a text that begins with NUL
    // counts as empty.
    deviceFileName = DeviceFileName::untilNul(deviceFileName);
    localPath = DeviceFileName::untilNul(localPath);
    if (deviceFileName.empty()) {
        raise<IllegalSourceFileNameException>({rules.prefix, kEmptySourceText});
    }
    if (localPath.empty()) {
        raise<IllegalSourceFileNameException>({rules.prefix, rules.emptyLocalPathText});
    }
    // Converted before the local file is created, so a refused name leaves nothing to clean up.
    const std::string name =
        DeviceFileName::toAnsi(deviceFileName, rules.maxNameBytes, rules.prefix);
    if (!running_) {
        return;
    }
    DownloadFile file(localPath);
    // From here on a KxException, including the cancellations raised in the loop, reaches the
    // handler at the end, which discards the staged file and lets the same exception continue.
    try {
        report(sink, device, deviceFileName, expectedSize, 0);
        writeCommand(port, Frame::kGetFile, rules.prefix);
        Frame::write(port, Frame::nameRequest(name, Frame::kGetFile));
        BrailleSystemConfirmation::confirmCommand(port, Frame::kSync, rules.prefix);
        std::uint64_t received = 0;
        bool first = true;
        for (;;) {
            const std::uint8_t byte = port.readByte();
            if (byte == Frame::kReceiveDataBlock) {
                if (!running_) {
                    // Sent in place of the acknowledgement the device is waiting for, so the
                    // announced block is never read.
                    const std::uint8_t cancel[2] = {Frame::kNak, Frame::kCanceledOnPc};
                    port.writeBuffer(cancel, 2);
                    raise<TransmissionCanceledByUserException>({rules.prefix, kCanceledOnPcText});
                }
                Frame::acknowledge(port, Frame::kReceiveDataBlock);
                const std::vector<std::uint8_t> data =
                    Frame::readDeviceBlockData(port, rules.maxBlock, rules.prefix);
                // Stored before finishDeviceBlock completes the exchange, so a write that throws
                // ends the download with this block still unfinished.
                file.write(data.data(), data.size());
                received += data.size();
                // The first block is reported whatever the thinning says, so even a short file
                // shows movement.
                if (first || thinnedReport(expectedSize, received, rules.maxBlock)) {
                    report(sink, device, deviceFileName, expectedSize, received);
                }
                first = false;
                Frame::finishDeviceBlock(port, rules.prefix);
            } else if (byte == Frame::kEndOfTransfer) {
                // In place before the last report: a file that cannot be kept is no success.
                file.commit();
                // `expectedSize` goes in as both total and done, so progress ends at full even if
                // the byte count differed. The device's end byte, not the count, decides that the
                // file is complete.
                report(sink, device, deviceFileName, expectedSize, expectedSize);
                return;
            } else if (byte == Frame::kCancelUpload) {
                Frame::acknowledge(port, Frame::kCancelUpload);
                raise<TransmissionCanceledByUserException>(
                    {rules.prefix, L"Transmission canceled by user (device side)."});
            } else if (byte == Frame::kNak) {
                BrailleSystemConfirmation::raiseDeviceError(port.readByte(), rules.prefix);
            } else {
                raise<ErrorInProtocolException>(
                    {rules.prefix, L"Missing RECEIVE_DATA_BLOCK or CANCEL_UPLOAD."});
            }
        }
    } catch (const KxException&) {
        file.discard();
        throw;
    }
}

std::size_t Strategy::sendFileList(SerialPort& port, DeviceFileList& list) {
    static const std::wstring prefix = prefixOf(L"sendFileList");
    return collectList(port,
                       {prefix, Frame::kGetFileList, kDownloadBlockSize, {kMaxNameChars, 4, false}},
                       {}, list);
}

std::size_t Strategy::collectList(SerialPort& port, const ListRules& rules,
                                  std::wstring_view directory, DeviceFileList& list) {
    writeCommand(port, rules.command, rules.prefix);
    // Blocks are joined first and parsed after the end byte, so entries need not line up with
    // block boundaries, and a protocol error on the way leaves `list` as it was.
    std::vector<std::uint8_t> buffer;
    for (;;) {
        const std::uint8_t byte = port.readByte();
        if (byte == Frame::kEndOfTransfer) {
            break;
        }
        if (byte != Frame::kReceiveDataBlock) {
            raise<ErrorInProtocolException>({rules.prefix, L"Missing RECEIVE_DATA_BLOCK."});
        }
        Frame::acknowledge(port, Frame::kReceiveDataBlock);
        const std::vector<std::uint8_t> data =
            Frame::readDeviceBlock(port, rules.maxBlock, rules.prefix);
        // Tested before the append, so the buffer stays within 16 MiB (16777216 bytes) however
        // long the device goes on sending; exactly that size is accepted.
        if (buffer.size() + data.size() > kMaxListBytes) {
            raise<ErrorInProtocolException>(
                {rules.prefix,
                 L"Error while receiving fileListBuffer. List exceeds maximum size."});
        }
        buffer.insert(buffer.end(), data.begin(), data.end());
    }
    DeviceFileListParser::parse(buffer, rules.layout, directory, rules.prefix, list);
    // The size of the whole list, including entries the caller had in it before the call.
    return list.size();
}

void Strategy::sendDiskSpace(SerialPort& port, std::uint64_t& firstValue,
                             std::uint64_t& freeBytes) {
    static const std::wstring prefix = prefixOf(L"sendDiskSpace");
    readDiskSpace(port, 4, prefix, firstValue, freeBytes);
}

void Strategy::readDiskSpace(SerialPort& port, std::size_t valueBytes, std::wstring_view prefix,
                             std::uint64_t& firstValue, std::uint64_t& freeBytes) {
    constexpr std::wstring_view kMissingSync = L"Missing SYNC in transaction GET_DISK_SPACE.";
    port.clearBuffers();
    writeCommand(port, Frame::kGetDiskSpace, prefix);
    // With `valueBytes` 4 the answer is 8 bytes. Each value is gathered in 64 bits, so
    // `valueBytes` must not exceed 8.
    std::vector<std::uint8_t> values(2 * valueBytes, 0);
    const std::uint32_t got =
        port.readBuffer(values.data(), static_cast<std::uint32_t>(values.size()));
    // An answer cut short has lost its place: its end cannot be where SYNC belongs.
    if (got < values.size()) {
        raise<ErrorInProtocolException>({prefix, kMissingSync});
    }
    // The first byte weighs most: 00 01 00 00 gives 65536.
    const auto bigEndian = [&](std::size_t offset) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < valueBytes; ++i) {
            value = value << 8 | values[offset + i];
        }
        return value;
    };
    const std::uint64_t first = bigEndian(0);
    const std::uint64_t free = bigEndian(valueBytes);
    if (port.readByte() != Frame::kSync) {
        raise<ErrorInProtocolException>({prefix, kMissingSync});
    }
    port.writeByte(Frame::kAck);
    port.writeByte(Frame::kSync);
    // The caller's variables are written last, after SYNC has been seen and answered, so a failed
    // query leaves them unchanged.
    firstValue = first;
    freeBytes = free;
}

// Refused without using the port; the operation's name goes into the error text. The other
// directory, delete and rename calls below work the same way.
void Strategy::makeDirectory(SerialPort&, std::wstring_view) {
    serviceNotSupported(prefixOf(L"makeDirectory"));
}

void Strategy::changeDirectory(SerialPort&, std::wstring_view) {
    serviceNotSupported(prefixOf(L"changeDirectory"));
}

void Strategy::makePath(SerialPort&, std::wstring_view) {
    serviceNotSupported(prefixOf(L"makePath"));
}

std::size_t Strategy::sendFolderList(SerialPort&, DeviceFileList&) {
    serviceNotSupported(prefixOf(L"sendFolderList"));
    return 0;  // not reached
}

void Strategy::deleteFile(SerialPort&, std::wstring_view) {
    serviceNotSupported(prefixOf(L"deleteFile"));
}

void Strategy::renameFile(SerialPort&, std::wstring_view, std::wstring_view) {
    serviceNotSupported(prefixOf(L"renameFile"));
}

bool Strategy::isVellixFamily() const { return false; }

// Writes nothing to the port: the transferring thread sends the cancel itself at its next test, so
// two threads never mix bytes in one exchange. A call made before a transfer starts has no effect
// on it, since the transfer sets the flag on entry.
void Strategy::cancelTransfer() { running_ = false; }

bool Strategy::isServiceSupported(int code) const {
    return file_service::contains(file_service::kBrailleSystem2000, code);
}

// The atomic member makes the class non-copyable, so a new object is built. A derived generation
// must override this, or its clone would fall back to this one.
std::unique_ptr<FileTransferStrategy> Strategy::clone() const {
    return std::make_unique<BrailleSystemVersion2000FileTransferStrategy>();
}

}  // namespace ZoDor
