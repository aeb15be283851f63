#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/model/FileProtocol.h"
#include "sim/model/FileTransferFault.h"
#include "sim/responders/Responder.h"

namespace kxsim {

// The BrailleSystem file protocol from the display's side, in the generation its firmware
// runs (FileProtocol.h, from its families and current protocol version):
//
//   0x03  opens an upload (then the header frame) or announces its next data frame;
//         0x04 ends it (the file is stored only then), 0x43 cancels it
//   0x21  GET_FILE and a name frame: the file in blocks the display announces with 0x03,
//         ending with 0x04; the PC confirms each announcement (or cancels with NAK 0x17) and
//         each block
//   0x20  the file list, 0x28 the folder list, in the same blocks
//   0x25  the disk space: capacity and free bytes
//   0x22  (twice) rename, 0x23 delete; 0x26 make and 0x27 change folders
//
// On the models with braille table slots (MaintenanceProtocol.h) an upload whose attribute has
// bit 7 set is a table for the slot in its low four bits (1 to 9; bit 6: search backwards, kept
// where the firmware knows it), in the header layout of the table generation (with the seven
// date bytes on DiRevAz, whatever its file generation). It must hold exactly 256 bytes; it
// replaces the slot's table on END_OF_TRANSFER, and the single byte 0xFF the PC sends after
// the acknowledgement closes it without an answer. A slot out of range is refused with code 4,
// a table of another size with code 1.
//
// Every frame is checked (length within the display's buffer, SYNC at the end, the header's
// markers, the command byte that ends a name frame) and refused with the device error code a
// display answers, after the whole frame has arrived. Commands the generation lacks are not
// answered. The display's file fault (FileTransferFault) strikes at its block.
class BrailleSystemFileResponder final : public Responder {
public:
    explicit BrailleSystemFileResponder(Family family) : family_(family) {}

    std::string_view name() const override { return "BrailleSystem files"; }
    bool offer(std::uint8_t byte, DisplayContext& context) override;
    bool inExchange() const override { return step_ != Step::Idle; }
    void reset() override;
    // A PC that stops half-way through a frame or an acknowledgement has given up.
    std::optional<std::uint32_t> interByteTimeoutMs() const override { return 5000; }

private:
    enum class Step {
        Idle,
        LengthLow,
        LengthHigh,
        Payload,
        FrameEnd,
        Ack,
        AckByte,
        CancelCode,
        TableClose
    };
    enum class FrameFor {
        UploadHeader,
        UploadData,
        GetFile,
        Delete,
        RenameFrom,
        RenameTo,
        MakeFolder,
        ChangeFolder
    };
    enum class AckFor { Announcement, Block, DiskSpace, DeviceCancel };

    struct Upload {
        std::string name;
        FileDate date;
        std::uint8_t attribute = 0;
        std::vector<std::uint8_t> content;
        std::uint8_t tableSlot = 0;  // 0: a file
        bool searchBackwards = false;
    };

    bool command(std::uint8_t byte, DisplayContext& context);
    void awaitFrame(FrameFor purpose);
    void awaitAck(std::uint8_t byte, AckFor purpose);
    void frameComplete(std::uint8_t endByte, DisplayContext& context);
    void uploadHeader(DisplayContext& context);
    void uploadData(DisplayContext& context);
    void finishUpload(DisplayContext& context);
    // A table header in the layout of the display's table generation, if `payload_` is one.
    std::optional<Upload> tableHeader(const DisplayState& state) const;
    void finishTable(Upload upload, DisplayContext& context);
    void nameRequest(std::uint8_t command, DisplayContext& context);
    void ackComplete(DisplayContext& context);
    void startSending(std::vector<std::uint8_t> bytes, DisplayContext& context);
    void announceNext(DisplayContext& context);
    void sendBlock(DisplayContext& context);
    void refuse(std::uint8_t code, DisplayContext& context);
    // The display's fault for the current block, taken (it strikes once).
    std::optional<FileTransferFault> takeFault(DisplayContext& context) const;

    Family family_;
    FileProtocolTraits traits_;
    Step step_ = Step::Idle;
    FrameFor frameFor_ = FrameFor::UploadHeader;
    std::size_t frameLength_ = 0;
    std::vector<std::uint8_t> payload_;
    AckFor ackFor_ = AckFor::Announcement;
    std::uint8_t ackByte_ = 0;
    std::optional<Upload> upload_;
    std::optional<std::string> renameFrom_;
    unsigned block_ = 0;  // of the transfer under way
    std::vector<std::vector<std::uint8_t>> outgoing_;
    std::size_t next_ = 0;
};

}  // namespace kxsim
