/*
 * Replaces a display's firmware by talking to its loader over a serial port, a command byte or a
 * record at a time. The set is read and checked in memory first, so the port is touched only once
 * the content has passed. Each later stage relies on the one before: the reset finds the display,
 * the EPROM switch makes the loader listen, and the bank count decides how many files fit, whether
 * to erase and which address bits to drive. Failures leave by exception, while a cancel clears a
 * shared atomic flag that is polled between stages and records and ends the upload with a normal
 * return.
 */
#include "devicelib/firmware/EpromVersion11FirmwareUploadStrategy.h"

#include <algorithm>
#include <array>

#include "devicelib/core/FirmwareUploadProgressSink.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/EpromLoaderProtocol.h"
#include "devicelib/firmware/WinFile.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::wstring_view kLoadPrefix = L"EpromVersion11FirmwareUploadStrategy::loadFirmware -- ";
constexpr std::wstring_view kCountPrefix =
    L"EpromVersion11FirmwareUploadStrategy::countFirmwareFiles--";
constexpr std::wstring_view kEpromPrefix =
    L"EpromVersion11FirmwareUploadStrategy::switchToEpromMode--";
constexpr std::wstring_view kMexPrefix =
    L"EpromVersion11FirmwareUploadStrategy::switchMexToEpromMode--";
constexpr std::wstring_view kAddressBitPrefix =
    L"EpromVersion11FirmwareUploadStrategy::setAddressBit--";
constexpr std::wstring_view kBankPrefix =
    L"EpromVersion11FirmwareUploadStrategy::switchToFlashBank--";
// Also the prefix of the upload errors.
constexpr std::wstring_view kDeletePrefix =
    L"EpromVersion11FirmwareUploadStrategy::deleteFlashMemory--";
constexpr std::wstring_view kFlashPrefix =
    L"EpromVersion11FirmwareUploadStrategy::switchToFlashMode--";

using Protocol = EpromLoaderProtocol;

constexpr std::uint8_t kNovaTypes[] = {54, 56};  // one bank, extra preparation
// Displays of this type code get no upload message; showUploadMessage returns before it writes a
// byte.
constexpr std::uint8_t kNoMessageType = 4;

constexpr int kResetAttempts = 50;
constexpr int kMexResetAttempts = 50;
constexpr int kMexEraseTries = 15;
constexpr int kEraseTries = 20;
constexpr int kRecordTries = 4;
// Progress is reported when the running count of confirmed records, taken before it is raised,
// leaves 5 on division by 100: after the 6th, 106th and 206th record, and so on.
constexpr int kProgressEvery = 100;
constexpr int kProgressAt = 5;
constexpr int kHighestBank = 7;

void sleep(std::uint32_t ms) { currentClock().sleep(ms); }

bool isNova(std::uint8_t type) {
    return std::find(std::begin(kNovaTypes), std::end(kNovaTypes), type) != std::end(kNovaTypes);
}

}  // namespace

EpromVersion11FirmwareUploadStrategy::EpromVersion11FirmwareUploadStrategy(KestrixDevice& device)
    : device_(&device) {}

// A null sink is allowed throughout the upload and only drops the reports.
void EpromVersion11FirmwareUploadStrategy::step(FirmwareUploadProgressSink* sink,
                                                UploadStep code) const {
    if (sink != nullptr) {
        sink->onStep(device_, code);
    }
}

// The buffers are cleared after the wait, so that whatever arrives during it is dropped as well.
void EpromVersion11FirmwareUploadStrategy::leave(SerialPort& port, std::uint32_t waitMs) {
    port.writeByte(Protocol::kReset);
    if (waitMs != 0) {
        sleep(waitMs);
    }
    port.clearBuffers();
}

void EpromVersion11FirmwareUploadStrategy::loadFirmware(SerialPort& port, std::wstring_view path,
                                                        FirmwareUploadProgressSink* sink) {
    // Set before any other work, so a cancel counts from here on; one that came before this store
    // is overwritten.
    running_.store(true);
    std::uint64_t totalSize = 0;
    const std::vector<FirmwareFileSet::Member> set = firmwareSet(path, totalSize, sink);
    const auto fileCount = static_cast<int>(set.size());
    // Nothing has reached the display yet: a faulty set is refused here.
    FirmwareCheck::Report checked = FirmwareCheck::check(set, FirmwareCheck::kEpromMaxRecordChars);
    if (checked.fault) {
        FirmwareCheck::raiseFault(kLoadPrefix, *checked.fault);
    }
    if (!running_.load()) {
        leave(port, 0);
        return;
    }
    switchToEpromMode(port, sink);
    // Nova types are not probed: their count is fixed at one, which also keeps them out of
    // deleteFlashMemory and makes switchToFlashBank send nothing for them.
    const int bankCount = isNova(device_->getDeviceType()) ? 1 : countFlashBanks(port, sink);
    // Fewer files than banks are accepted and fill the banks from 0 upwards. With four banks,
    // three files pass and five are refused.
    if (fileCount > bankCount) {
        raise<WrongAmountOfHexFilesException>({kLoadPrefix, L"Wrong number of firmware files."});
    }
    if (!running_.load()) {
        leave(port, 0);
        return;
    }
    // Only four or eight banks get this separate erase. A Nova display has already been told to
    // erase at the end of switchMexToEpromMode.
    if (bankCount > 2) {
        deleteFlashMemory(port, bankCount, sink);
    }
    if (!running_.load()) {
        leave(port, 500);
        return;
    }
    uploadFiles(port, checked.files, bankCount, totalSize, sink);
    // uploadFiles returns normally after a cancel too, so the flag must be read again here;
    // otherwise a cancelled upload would go on to switch the display to flash mode.
    if (running_.load()) {
        switchToFlashMode(port, sink);
    } else {
        leave(port, 0);
    }
}

std::vector<FirmwareFileSet::Member> EpromVersion11FirmwareUploadStrategy::firmwareSet(
    std::wstring_view path, std::uint64_t& totalSize, FirmwareUploadProgressSink* sink) {
    step(sink, UploadStep::CountingFirmwareFiles);
    std::vector<FirmwareFileSet::Member> set = FirmwareFileSet::members(path);
    totalSize = 0;
    // Each file is opened just for its size. The sum is the total that uploadFiles later hands to
    // the progress sink.
    for (const FirmwareFileSet::Member& member : set) {
        WinFile file(member.path, WinFile::kRead);
        totalSize += file.getSize();
    }
    // Tested before the total, because a set without files also adds up to 0 and would otherwise
    // be reported as empty files.
    if (set.empty()) {
        raise<NoHexFileFoundException>({kCountPrefix, L"No hex-file found."});
    }
    if (totalSize == 0) {
        raise<HexFilesAreEmptyException>({kCountPrefix, L"Firmware files are empty."});
    }
    return set;
}

void EpromVersion11FirmwareUploadStrategy::countFirmwareFiles(std::wstring_view path, int& count,
                                                              std::uint64_t& totalSize,
                                                              std::wstring& baseName,
                                                              FirmwareUploadProgressSink* sink) {
    // Count and base name are set before firmwareSet can throw, so after a failure the caller
    // finds a count of 0 rather than an old value.
    count = 0;
    baseName = FirmwareFileSet::baseName(path);
    count = static_cast<int>(firmwareSet(path, totalSize, sink).size());
}

void EpromVersion11FirmwareUploadStrategy::switchToEpromMode(SerialPort& port,
                                                             FirmwareUploadProgressSink* sink) {
    step(sink, UploadStep::LookingForTargetDevice);
    const std::uint8_t type = device_->getDeviceType();
    bool found = false;
    // The display counts as found only when one read brings exactly two bytes, the reset answer
    // and the type code of the expected device. A display of another type is therefore treated
    // like no display at all.
    for (int attempt = 0; attempt < kResetAttempts && !found; ++attempt) {
        try {
            port.clearBuffers();
            port.writeByte(Protocol::kReset);
            std::array<std::uint8_t, 2> answer{};
            const std::uint32_t got = port.readBuffer(answer.data(), answer.size());
            found =
                got == answer.size() && answer[0] == Protocol::kResetAnswer && answer[1] == type;
        } catch (const KxException&) {
            continue;  // a failed attempt; the next one follows at once
        }
        // The pause applies to a wrong or short answer. Fifty such attempts add 5 seconds of
        // waiting to the time spent in the reads.
        if (!found) {
            sleep(100);
        }
    }
    if (!found) {
        raise<NoDeviceFoundException>({kEpromPrefix, L"No response on reset."});
    }
    step(sink, UploadStep::SwitchingToEpromMode);
    // The message is written before the loader is addressed; the clear and the pause after it keep
    // leftover input from being taken for the answer to the attention request.
    showUploadMessage(port);
    port.clearBuffers();
    sleep(100);
    if (!Protocol::attention(port)) {
        raise<CannotSwitchToEpromException>({kEpromPrefix, L"Cannot start INFO mode."});
    }
    for (char c : Protocol::kEpromSwitch) {
        port.writeByte(static_cast<std::uint8_t>(c));
    }
    if (!Protocol::receiveEach(port, Protocol::kEpromSwitchAnswer)) {
        raise<CannotSwitchToEpromException>(
            {kEpromPrefix, L"Wrong answer to switch eprom command."});
    }
    // The display gets 3 seconds to complete the switch, and the clear then drops anything it sent
    // meanwhile, so the next exchange starts with an empty buffer.
    sleep(3000);
    port.clearBuffers();
    if (isNova(type)) {
        switchMexToEpromMode(port);
    }
}

// Builds one command byte followed by one byte for each cell. With 40 cells the buffer has 41
// bytes: the command, the 18 pattern bytes and 22 zeros. With 10 cells the pattern is cut to its
// first 10 bytes. It runs once before the EPROM switch and again before each file.
void EpromVersion11FirmwareUploadStrategy::showUploadMessage(SerialPort& port) {
    if (device_->getDeviceType() == kNoMessageType) {
        return;
    }
    // A negative cell count is raised to 0 before the cast, since as an unsigned size it would
    // become a huge buffer length.
    const auto cells = static_cast<std::size_t>(std::max(device_->getNumberOfCells(), 0));
    std::vector<std::uint8_t> message(cells + 1, 0);
    message[0] = Protocol::kCellsCommand;
    std::copy_n(std::begin(kUploadMessage), std::min(cells, std::size(kUploadMessage)),
                message.begin() + 1);
    port.writeBuffer(Protocol::kMessageMode.data(), Protocol::kMessageMode.size());
    sleep(200);
    port.writeByte(Protocol::kReset);
    port.writeByte(Protocol::kReset);
    sleep(500);
    port.writeBuffer(message.data(), static_cast<std::uint32_t>(message.size()));
    port.writeByte(Protocol::kReset);
    sleep(500);
    port.clearBuffers();
    sleep(500);
}

// Takes a Nova display through four rounds of attention and INFO, and then starts the erase. The
// erase has to be requested here because loadFirmware skips deleteFlashMemory for a single bank.
void EpromVersion11FirmwareUploadStrategy::switchMexToEpromMode(SerialPort& port) {
    const auto fail = [](std::wstring_view text) {
        raise<CannotSwitchToEpromException>({kMexPrefix, text});
    };
    // The loader restarts after the switch; it answers the reset once it runs. Bounded, since
    // a USB-HID port reads a silent display as 0 and never throws.
    bool reset = false;
    // Each attempt waits 200 ms before it reads, so 50 unanswered attempts take at least 10
    // seconds.
    for (int attempt = 0; attempt < kMexResetAttempts && !reset; ++attempt) {
        port.writeByte(Protocol::kReset);
        sleep(200);
        reset = port.readByte() == Protocol::kResetAnswer;
    }
    if (!reset) {
        fail(L"No response on reset.");
    }
    port.clearBuffers();
    sleep(500);
    port.writeByte(Protocol::kReset);
    port.clearBuffers();
    sleep(500);

    struct Preparation {
        std::wstring_view noAttention;
        std::uint8_t command;  // 0: none (the last round ends with the erase)
        std::uint8_t answer;
        std::wstring_view wrongAnswer;
    };
    // The rounds must run in this order. Each of the first three sends its command after INFO and
    // expects one given byte back: '6' for '6', '3' for '3', but a lower-case 'u' for 'U'.
    static constexpr Preparation kRounds[] = {
        {L"didn't get 0x4f after sending 0xae.", '6', '6', L"Failed to read 6"},
        {L"didn't get 0x4f after sending 0xae the second time.", '3', '3', L"Failed to read 3"},
        {L"didn't get 0x4f after sending 0xae the third time.", 'U', 'u', L"Failed to read u"},
        {L"didn't get 0x4f after sending 0xae the fourth time.", 0, 0, L""},
    };
    for (const Preparation& round : kRounds) {
        if (!Protocol::attention(port)) {
            fail(round.noAttention);
        }
        if (!Protocol::infoModeInOneRead(port)) {
            fail(L"failed to retrieve INFOI.");
        }
        // The last round stops right after its INFO exchange, so the erase byte below is the next
        // thing the loader receives.
        if (round.command == 0) {
            break;
        }
        port.writeByte(round.command);
        if (port.readByte() != round.answer) {
            fail(round.wrongAnswer);
        }
    }
    port.writeByte(Protocol::kEraseFlash);
    // Not receiving "L" is not an error: the erase may simply take longer. A poll that finds
    // the line silent (a COM port's read time-out) is such a poll too; failing there would
    // leave a display half-erased in its loader.
    for (int attempt = 0; attempt < kMexEraseTries; ++attempt) {
        // The wait comes before each read, so the loop allows up to 15 times 3 seconds, 45 seconds
        // plus the read times, and then carries on without the answer.
        sleep(3000);
        try {
            if (port.readByte() == Protocol::kEraseFlash) {
                break;
            }
        } catch (const KxException&) {
        }
    }
}

// Opens a fresh INFO exchange and then drives one bank address bit to the given value. False means
// that the bit was not confirmed, which countFlashBanks reads as a bit the display lacks and
// switchToFlashBank as an error. A loader that does not enter INFO mode raises an exception in
// both cases.
bool EpromVersion11FirmwareUploadStrategy::setAddressBit(SerialPort& port, int bit, int value) {
    port.clearBuffers();
    if (!Protocol::attention(port)) {
        raise<CannotSwitchFlashBanksException>({kAddressBitPrefix, L"Cannot start INFO mode."});
    }
    if (!Protocol::infoMode(port)) {
        raise<CannotSwitchFlashBanksException>(
            {kAddressBitPrefix, L"Invalid confirmation of INFO command"});
    }
    const Protocol::AddressBitCommand* command = Protocol::addressBit(bit);
    if (command == nullptr) {
        return false;
    }
    // Setting and clearing have separate request and answer bytes, so both must be picked by the
    // same value.
    const std::uint8_t request = value != 0 ? command->set : command->clear;
    const std::uint8_t expected = value != 0 ? command->setAnswer : command->clearAnswer;
    // Cleared once more after the INFO exchange, so that the single byte read below belongs to
    // this request.
    port.clearBuffers();
    port.writeByte(request);
    try {
        return port.readByte() == expected;
    } catch (const KxException&) {
        // A read that fails counts as an unconfirmed bit. This lets the bank count move on to the
        // next lower bit instead of ending the upload.
        sleep(100);
        return false;
    }
}

// Tries to clear the address bits from the highest down; the first one confirmed gives the size.
// Bit 2 means three address bits and 8 banks, bit 1 means 4, bit 0 means 2, and no confirmed bit
// means a single bank. Starting with bit 0 would stop at 2 on a larger display that confirms that
// bit too.
int EpromVersion11FirmwareUploadStrategy::countFlashBanks(SerialPort& port,
                                                          FirmwareUploadProgressSink* sink) {
    step(sink, UploadStep::CountingFlashBanks);
    if (setAddressBit(port, 2, 0)) {
        return 8;
    }
    if (setAddressBit(port, 1, 0)) {
        return 4;
    }
    if (setAddressBit(port, 0, 0)) {
        return 2;
    }
    return 1;
}

void EpromVersion11FirmwareUploadStrategy::switchToFlashBank(SerialPort& port, int bank,
                                                             int bankCount) {
    // A bank outside 0 to 7 is ignored without sending anything. The upload stays inside the
    // range, as loadFirmware refuses more files than banks.
    if (bank < 0 || bank > kHighestBank) {
        return;
    }
    // Bit 2 only on eight banks, bit 1 from four, bit 0 from two; highest first.
    for (int bit = Protocol::kAddressBits - 1; bit >= 0; --bit) {
        // A bit is used only when the bank count reaches 2 << bit. For bank 2 of 4, bit 2 is
        // skipped because 4 < 8, bit 1 is set to 1 and bit 0 to 0. With one bank no bit is sent.
        if (bankCount < (2 << bit)) {
            continue;
        }
        if (!setAddressBit(port, bit, (bank >> bit) & 1)) {
            raise<CannotSwitchFlashBanksException>(
                {kBankPrefix, L"Error while switching to flash bank"});
        }
    }
}

// Sends a single erase command with bank 0 selected, not one for each bank. The bank switch has
// its own INFO exchange, so attention and INFO are repeated before the erase byte.
void EpromVersion11FirmwareUploadStrategy::deleteFlashMemory(SerialPort& port, int bankCount,
                                                             FirmwareUploadProgressSink* sink) {
    step(sink, UploadStep::ErasingFlashMemory);
    switchToFlashBank(port, 0, bankCount);
    sleep(500);
    port.clearBuffers();
    sleep(500);
    if (!Protocol::attention(port)) {
        raise<CannotSwitchFlashBanksException>({kDeletePrefix, L"Cannot start INFO mode."});
    }
    if (!Protocol::infoMode(port)) {
        raise<CannotSwitchFlashBanksException>(
            {kDeletePrefix, L"Invalid confirmation of INFO command"});
    }
    port.writeByte(Protocol::kEraseFlash);
    // Allows 20 tries of 500 ms, 10 seconds plus the read times. Unlike the Nova erase, a missing
    // confirmation is an error here, so no file is sent after it.
    for (int attempt = 0; attempt < kEraseTries; ++attempt) {
        sleep(500);
        try {
            if (port.readByte() == Protocol::kEraseFlash) {
                return;
            }
        } catch (const KxException&) {
            // A try without an answer; the erase may still be running.
        }
    }
    raise<CannotDeleteFlashException>({kDeletePrefix, L"No ACK_DELETE_FLASH received"});
}

// Sends the same bytes again, up to four times in all, until the loader's answer confirms them.
// Only an answer that does not confirm leads to a repeat; an exception from the read ends the
// upload.
void EpromVersion11FirmwareUploadStrategy::sendRecord(SerialPort& port,
                                                      std::span<const std::uint8_t> record,
                                                      bool settleFirst) {
    for (int attempt = 0; attempt < kRecordTries; ++attempt) {
        // Repeated on every try, so a record that needs all four spends 4 seconds in these pauses.
        if (settleFirst) {
            sleep(500);
            port.clearBuffers();
            sleep(500);
        }
        port.writeBuffer(record.data(), static_cast<std::uint32_t>(record.size()));
        if (Protocol::confirmsRecord(port.readByte())) {
            return;
        }
    }
    raise<ErrorWhileLoadingHexFileException>({kDeletePrefix, L"Firmware block not confirmed"});
}

// Sends file i to bank i, so the order of the set decides which bank each file lands in. The
// caller must have made sure that there are no more files than banks.
void EpromVersion11FirmwareUploadStrategy::uploadFiles(SerialPort& port,
                                                       const std::vector<FirmwareFile>& files,
                                                       int bankCount, std::uint64_t totalSize,
                                                       FirmwareUploadProgressSink* sink) {
    const auto fileCount = static_cast<std::uint32_t>(files.size());
    std::uint64_t scanned = 0;
    int confirmed = 0;
    for (std::uint32_t i = 0; i < fileCount; ++i) {
        const FirmwareFile& file = files[i];
        showUploadMessage(port);
        sleep(500);
        port.clearBuffers();
        sleep(500);
        switchToFlashBank(port, static_cast<int>(i), bankCount);
        port.writeByte(Protocol::kBeginUpload);
        // The loader has to accept the start of an upload for each file before its first record
        // goes out.
        if (port.readByte() != Protocol::kBeginUploadAnswer) {
            raise<ErrorWhileLoadingHexFileException>(
                {kDeletePrefix, L"Invalid response for BEGIN_UPLOAD"});
        }
        sleep(500);
        port.clearBuffers();
        sleep(500);
        const std::uint64_t n = file.data.size();
        step(sink, UploadStep::SendingFirmwareData);
        if (sink != nullptr) {
            sink->onProgress(device_, file.name, fileCount, i, totalSize, n, scanned, 0);
        }
        // Record boundaries are offsets within one file; adding the value from before the file
        // turns them into a position in the whole set.
        const std::uint64_t scannedBefore = scanned;
        // Every record but the last ends at the ":" of the next one.
        for (std::size_t r = 0; r + 1 < file.records.size(); ++r) {
            const HexRecord& record = file.records[r];
            scanned = scannedBefore + record.boundary;
            // A cancel is noticed before every record but the last of a file, so a record is never
            // cut off halfway by it.
            if (!running_.load()) {
                leave(port, 500);
                return;
            }
            sendRecord(port, record.text(file.data), false);
            if (confirmed % kProgressEvery == kProgressAt && sink != nullptr) {
                sink->onProgress(device_, file.name, fileCount, i, totalSize, n, scanned,
                                 record.boundary);
            }
            ++confirmed;
        }
        // Without the test, an empty first file would give 0 + 0 - 1, which wraps to a huge
        // unsigned position.
        if (n > 0) {
            scanned = scannedBefore + n - 1;
        }
        // FirmwareCheck has made sure that this is the end-of-file record. It is sent with a
        // second of quiet and a cleared buffer before each try.
        if (!file.records.empty()) {
            sendRecord(port, file.records.back().text(file.data), true);
        }
        sleep(2000);
        port.clearBuffers();
        sleep(1000);
    }
    // Catches a cancel that came during the last record or the pauses after it, where the loop no
    // longer looks at the flag.
    if (!running_.load()) {
        leave(port, 500);
    }
}

// Must follow the last file, as its closing wait of 3 seconds ends the upload. Without the right
// answer to the switch command the upload fails, even though all records were confirmed.
void EpromVersion11FirmwareUploadStrategy::switchToFlashMode(SerialPort& port,
                                                             FirmwareUploadProgressSink* sink) {
    step(sink, UploadStep::SwitchingToFlashMode);
    sleep(500);
    port.clearBuffers();
    if (!Protocol::attention(port)) {
        raise<CannotSwitchToFlashException>({kFlashPrefix, L"Cannot start INFO mode."});
    }
    Protocol::send(port, Protocol::kFlashSwitch);
    if (!Protocol::receiveEach(port, Protocol::kFlashSwitchAnswer)) {
        raise<CannotSwitchToFlashException>(
            {kFlashPrefix, L"Invalid confirmation of FLASHUmschaltung command"});
    }
    sleep(3000);
    port.clearBuffers();
}

// Only stores the flag and does not interrupt a wait or a read. The reset and erase loops do not
// look at it, so a cancel during an erase takes effect once that loop has ended.
void EpromVersion11FirmwareUploadStrategy::cancel() { running_.store(false); }

void EpromVersion11FirmwareUploadStrategy::executeBrailleFirmwareUpdate(
    SerialPort&, std::wstring_view, SecondaryFirmwareUploadProgressSink*) {
    serviceNotSupported(L"NoFirmwareUploadStrategy::executeBrailleFirmwareUpdate -- ");
}

void EpromVersion11FirmwareUploadStrategy::executeUsbFirmwareUpdate(
    SerialPort&, std::wstring_view, SecondaryFirmwareUploadProgressSink*) {
    serviceNotSupported(L"NoFirmwareUploadStrategy::executeUsbFirmwareUpdate -- ");
}

bool EpromVersion11FirmwareUploadStrategy::isServiceSupported(int code) const {
    return code == ServiceCode::kFirmwareUpload;
}

bool EpromVersion11FirmwareUploadStrategy::restartSystem(SerialPort&, bool) {
    serviceNotSupported(L"EpromVersion11FirmwareUploadStrategy::restartSystem -- ");
}

// Builds a new strategy for the same device with its own cleared flag, so cancelling one does not
// stop the other. The atomic member rules out a plain copy.
std::unique_ptr<FirmwareUploadStrategy> EpromVersion11FirmwareUploadStrategy::clone() const {
    return std::make_unique<EpromVersion11FirmwareUploadStrategy>(*device_);
}

}  // namespace ZoDor
