/*
 * Performs the loader's short exchanges by writing a command and comparing the answer with the
 * expected bytes. A wrong answer gives false, which leaves the reaction to the caller.
 */
#include "devicelib/firmware/EpromLoaderProtocol.h"

#include <algorithm>

#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::uint8_t kAttention = 0xAE;
constexpr std::uint8_t kAttentionAnswer = 'O';
constexpr std::uint8_t kRecordConfirmed = 0xFF;
constexpr std::uint8_t kRecordConfirmedToo = 'O';
constexpr std::string_view kInfoCommand = "INFO ";
constexpr std::string_view kInfoAnswer = "INFOI";

// Indexed by address bit. Bit 0 is set with 'O', answered 'o', and cleared with 'U', answered 'u';
// the other bits echo the command.
constexpr EpromLoaderProtocol::AddressBitCommand kAddressBitCommands[] = {
    {'O', 'o', 'U', 'u'},
    {'2', '2', '3', '3'},
    {'5', '5', '6', '6'},
};

}  // namespace

const EpromLoaderProtocol::AddressBitCommand* EpromLoaderProtocol::addressBit(int bit) {
    // Keeps the index inside the table, which needs kAddressBits rows.
    if (bit < 0 || bit >= kAddressBits) {
        return nullptr;
    }
    return &kAddressBitCommands[bit];
}

bool EpromLoaderProtocol::attention(SerialPort& port) {
    port.writeByte(kAttention);
    return port.readByte() == kAttentionAnswer;
}

bool EpromLoaderProtocol::infoMode(SerialPort& port) {
    send(port, kInfoCommand);
    return receiveEach(port, kInfoAnswer);
}

bool EpromLoaderProtocol::infoModeInOneRead(SerialPort& port) {
    send(port, kInfoCommand);
    std::array<std::uint8_t, kInfoAnswer.size()> answer{};
    const std::uint32_t got = port.readBuffer(answer.data(), answer.size());
    // The count is compared first, so a short read fails even if the bytes that came were right.
    return got == answer.size() &&
           std::equal(answer.begin(), answer.end(), kInfoAnswer.begin(), kInfoAnswer.end(),
                      [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

bool EpromLoaderProtocol::confirmsRecord(std::uint8_t answer) {
    return answer == kRecordConfirmed || answer == kRecordConfirmedToo;
}

void EpromLoaderProtocol::send(SerialPort& port, std::string_view text) {
    port.writeBuffer(reinterpret_cast<const std::uint8_t*>(text.data()),
                     static_cast<std::uint32_t>(text.size()));
}

bool EpromLoaderProtocol::receiveEach(SerialPort& port, std::string_view expected) {
    for (char c : expected) {
        if (port.readByte() != static_cast<std::uint8_t>(c)) {
            // The rest of a differing answer is not read here and is left to the caller.
            return false;
        }
    }
    return true;
}

}  // namespace ZoDor
