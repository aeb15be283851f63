#pragma once

// The ids of the updater's user texts (StringTable). Model names are looked up through
// ModelNames.
namespace UpdaterText {

inline constexpr int kCaption = 103;
inline constexpr int kConfirmWithSerial = 104;     // model, serial number
inline constexpr int kConfirmWithoutSerial = 129;  // model
inline constexpr int kNoDeviceFound = 130;
inline constexpr int kUnknownModel = 124;
inline constexpr int kAtComPort = 125;  // COM number
inline constexpr int kAtUsbHid = 126;
inline constexpr int kDeviceWithSerial = 127;     // model, serial number, port
inline constexpr int kDeviceWithoutSerial = 128;  // model, port
inline constexpr int kSendingMessageFile = 141;
inline constexpr int kSendingKeyboardLayout = 142;
inline constexpr int kSendingPrinterFile = 143;
inline constexpr int kSendingHelpFile = 144;
inline constexpr int kSendingBrailleTable = 145;
inline constexpr int kRetryQuestion = 146;
inline constexpr int kUpdateComplete = 147;
inline constexpr int kUpdateFailed = 148;
inline constexpr int kNoSpaceForTable = 149;
inline constexpr int kUpdatingBrailleProcessor = 152;
inline constexpr int kUpdatingUsbProcessor = 153;
inline constexpr int kChooseFolderTitle = 154;
inline constexpr int kSendingWordLists = 167;
inline constexpr int kSendingSystemFiles = 169;
inline constexpr int kSendingMusicFiles = 170;
inline constexpr int kSendingTutorialFiles = 174;

}  // namespace UpdaterText
