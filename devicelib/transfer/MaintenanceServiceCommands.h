#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devicelib/transfer/BatteryInfo.h"
#include "devicelib/transfer/DeviceDateTime.h"

namespace ZoDor {

class SerialPort;

// The device-service commands of the DiRevAz and Qdx families, in extended packets
// (ExtendedPacket) addressed with the device-type code: the Bluetooth PIN, the battery, the
// battery test mode and the clock. Both families send the same bytes; only the class name that
// begins their messages ("<className>::<operation> -- ") differs.
//
// The PIN is a secret: it appears in no message and no diagnostic line, and every buffer of
// this code that held it is wiped before it is freed, on every path.
//
// Stateless; called on the device's transaction thread.
class MaintenanceServiceCommands {
public:
    static constexpr std::uint8_t kSetBluetoothPin = 0x46;
    static constexpr std::uint8_t kGetBluetoothPin = 0x47;
    static constexpr std::uint8_t kBatteryInfo = 0x42;
    static constexpr std::uint8_t kBatteryTestMode = 0x43;
    static constexpr std::uint8_t kSetClock = 0x44;
    static constexpr std::uint8_t kGetClock = 0x45;
    static constexpr std::size_t kMaxPinChars = 40;
    // The clock answer: header, seven date bytes, end byte.
    static constexpr std::size_t kClockAnswerSize = 12;
    static constexpr std::uint8_t kClockLength = 8;
    // A battery answer of this many bytes after its header is taken whatever its length says.
    static constexpr std::size_t kBatteryFrameSize = 17;
    static constexpr std::size_t kBatteryDataBytes = 7;

    static constexpr std::wstring_view kPinNotSetText =
        L"Not ACK for setting bluetooth pin received.";
    static constexpr std::wstring_view kPinWrongAnswerText = L"Error in protocol. Wrong answer-";
    static constexpr std::wstring_view kPinWrongSizeText = L"Error in protocol. Wrong size.";
    static constexpr std::wstring_view kBatteryParameterText = L"Error in parameter.";
    static constexpr std::wstring_view kBatteryWrongAnswerText =
        L"Error in protocol. Wrong answer.";
    static constexpr std::wstring_view kBatteryFrameSizeText =
        L"Error in protocol. Wrong frame size.";
    static constexpr std::wstring_view kTestModeText =
        L"No ACK for starting battery test mode received.";
    static constexpr std::wstring_view kClockNotSetText =
        L"No ACK for setting date and time received.";
    static constexpr std::wstring_view kClockInvalidText = L"Error in protocol. Invalid answer.";

    // The first 40 characters of `pin` (up to its first NUL), each as its low byte, after a
    // checksum byte that makes them add up to 0 modulo 256. An answer that is not the
    // acknowledgement: ErrorOnSettingBluetoothPin.
    static void setBluetoothPin(SerialPort& port, std::uint8_t deviceType,
                                std::wstring_view className, std::wstring_view pin);
    // The device's PIN into `buffer` of `capacity` characters, terminated. A PIN that does not
    // fit leaves the empty text and is no failure. A wrong answer header or a short PIN frame:
    // ErrorOnReceivingBluetoothPin. Whenever an exception leaves, the buffer holds the empty
    // text.
    static void getBluetoothPin(SerialPort& port, std::uint8_t deviceType,
                                std::wstring_view className, wchar_t* buffer, std::size_t capacity);
    // Null `info`: ErrorOnReceivingBatteryInfo before any byte is sent. The five numbers come
    // from the first seven bytes after the answer header; a frame of its length or of 17
    // bytes is taken, if it holds those seven.
    static void requestBatteryInfo(SerialPort& port, std::uint8_t deviceType,
                                   std::wstring_view className, BatteryInfo* info);
    static void startBatteryTestMode(SerialPort& port, std::uint8_t deviceType,
                                     std::wstring_view className);
    // The year goes low byte first.
    static void setRealTimeClock(SerialPort& port, std::uint8_t deviceType,
                                 std::wstring_view className, const DeviceDateTime& dateTime);
    // The year arrives high byte first. Null `dateTime`: nothing is sent. Otherwise year, month
    // and day are 0 until a valid answer fills the record.
    static void getRealTimeClock(SerialPort& port, std::uint8_t deviceType,
                                 std::wstring_view className, DeviceDateTime* dateTime);
};

}  // namespace ZoDor
