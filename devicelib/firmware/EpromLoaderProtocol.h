#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ZoDor {

class SerialPort;

// The byte protocol of the loader in the older displays' EPROM as the PC speaks it: its
// commands and answers, and the exchanges the upload steps repeat. Port exceptions pass
// through. Stateless; any thread.
class EpromLoaderProtocol {
public:
    static constexpr std::uint8_t kReset = 0xFF;  // also the leave byte after a cancel
    static constexpr std::uint8_t kResetAnswer = 0xFE;
    static constexpr std::uint8_t kEraseFlash = 'L';  // and its answer
    static constexpr std::uint8_t kBeginUpload = 0xAD;
    static constexpr std::uint8_t kBeginUploadAnswer = 'O';
    static constexpr std::uint8_t kCellsCommand = 0x01;
    // The frame after which the display shows raw cells, whatever the model.
    static constexpr std::array<std::uint8_t, 6> kMessageMode = {0x79, 0x38, 0x02,
                                                                 0x50, 0x00, 0x16};
    static constexpr std::string_view kEpromSwitch = "EPROMUmschaltung ";  // written one by one
    static constexpr std::string_view kEpromSwitchAnswer = "EPROMUmschaltung";
    static constexpr std::string_view kFlashSwitch = "FLASHUmschaltung ";
    static constexpr std::string_view kFlashSwitchAnswer = "FLASHUmschaltungF";

    // Command and answer for setting and clearing one address bit (valid in INFO mode).
    struct AddressBitCommand {
        std::uint8_t set;
        std::uint8_t setAnswer;
        std::uint8_t clear;
        std::uint8_t clearAnswer;
    };
    static constexpr int kAddressBits = 3;

    // The commands of address bit `bit` (0 to 2); null for any other bit.
    static const AddressBitCommand* addressBit(int bit);

    // Attention: 0xAE, answered "O".
    static bool attention(SerialPort& port);
    // INFO mode: "INFO ", answered "INFOI", read byte by byte (stopping at the first that
    // differs) or, for the Nova preparation, with one read of five bytes.
    static bool infoMode(SerialPort& port);
    static bool infoModeInOneRead(SerialPort& port);
    // A record is confirmed by 0xFF or "O".
    static bool confirmsRecord(std::uint8_t answer);

    // Writes `text` with one write.
    static void send(SerialPort& port, std::string_view text);
    // Reads one byte per character of `expected`, stopping at the first that differs.
    static bool receiveEach(SerialPort& port, std::string_view expected);
};

}  // namespace ZoDor
