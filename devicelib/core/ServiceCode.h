/*
 * Gives the numbers of the optional device functions one shared set of names, plus a list to walk
 * through them. A strategy compares the code it is asked about with these constants; the
 * service-information strategy, for instance, answers true to kServiceInformation alone. The
 * numbers run from 0 to 37 without a gap, and kAll holds them in the same order, so the entry at
 * index i is the code i. A new code needs its constant, its entry in kAll and a larger array size
 * together.
 */
#pragma once

#include <array>

namespace ZoDor {

// The service codes that KestrixDevice::isServiceSupported and the strategies' own
// isServiceSupported answer: small integers that name optional device functions. Where the
// devices define a code only by the protocol family that answers it, the name is that family
// with the number. Every code is named here once; nothing else writes them as numbers.
struct ServiceCode {
    // Zero is also what std::array puts in places that have no initializer. If an entry of kAll
    // were dropped without lowering its size, the list would still compile and end in a second 0.
    static constexpr int kAlwaysSupported = 0;  // answered by the device itself
    static constexpr int kMonitorMode = 1;
    static constexpr int kVellixMaintenance2 = 2;
    static constexpr int kVellixMaintenance3 = 3;
    static constexpr int kFileTransfer = 4;
    // The family's codes are not one range: 5 to 8 belong together with 15 further down, so a test
    // such as "5 to 15" would also take in firmware upload, serial numbers and Braille tables.
    static constexpr int kBrailleSystemFileTransfer5 = 5;
    static constexpr int kBrailleSystemFileTransfer6 = 6;
    static constexpr int kBrailleSystemFileTransfer7 = 7;
    static constexpr int kBrailleSystemFileTransfer8 = 8;
    static constexpr int kBrailleSystem2005FileTransfer9 = 9;
    static constexpr int kBrailleSystem2005FileTransfer10 = 10;
    static constexpr int kFirmwareUpload = 11;
    static constexpr int kReadSerialNumber = 12;
    // Reading and writing the serial number are separate codes, so a strategy can answer true to
    // one and false to the other.
    static constexpr int kWriteSerialNumber = 13;
    static constexpr int kBrailleTables = 14;
    static constexpr int kBrailleSystemFileTransfer15 = 15;
    static constexpr int kBrailleTableBackwardSearch = 16;
    static constexpr int kVellixFileTransfer = 17;
    static constexpr int kBrailleSystem20010FileTransfer18 = 18;
    static constexpr int kBrailleSystem20010Maintenance19 = 19;
    static constexpr int kBrailleSystem20010FileTransfer20 = 20;
    static constexpr int kServiceInformation = 21;
    static constexpr int kBrailleTableNames = 22;
    static constexpr int kDiRevAzQdxMaintenance23 = 23;
    // Codes 23 to 26 carry the same family name, and only the number tells them apart; 28 is named
    // for a family without Qdx, so it must not be folded into this group.
    static constexpr int kDiRevAzQdxMaintenance24 = 24;
    static constexpr int kDiRevAzQdxMaintenance25 = 25;
    static constexpr int kDiRevAzQdxMaintenance26 = 26;
    static constexpr int kRealTimeClock = 27;
    static constexpr int kDiRevAzMaintenance28 = 28;
    static constexpr int kBrailleProcessorFirmware = 29;
    static constexpr int kUsbProcessorFirmware = 30;
    static constexpr int kDirectories = 31;
    static constexpr int kFolders = 32;
    static constexpr int kDiRevAzVersion102FileTransfer = 33;
    static constexpr int kDiRevAzVersion103Maintenance = 34;
    static constexpr int kStopRdx = 35;
    static constexpr int kFirmwareVersion = 36;
    // The highest code, and the reason kAll has 38 places: 0 to 37 inclusive. One entry too many
    // in the list fails to compile, but a constant that is missing from it goes unnoticed.
    static constexpr int kBluetoothVariant = 37;

    // Every code above, ascending.
    static constexpr std::array<int, 38> kAll = {
        kAlwaysSupported,
        kMonitorMode,
        kVellixMaintenance2,
        kVellixMaintenance3,
        kFileTransfer,
        kBrailleSystemFileTransfer5,
        kBrailleSystemFileTransfer6,
        kBrailleSystemFileTransfer7,
        kBrailleSystemFileTransfer8,
        kBrailleSystem2005FileTransfer9,
        kBrailleSystem2005FileTransfer10,
        kFirmwareUpload,
        kReadSerialNumber,
        kWriteSerialNumber,
        kBrailleTables,
        kBrailleSystemFileTransfer15,
        kBrailleTableBackwardSearch,
        kVellixFileTransfer,
        kBrailleSystem20010FileTransfer18,
        kBrailleSystem20010Maintenance19,
        kBrailleSystem20010FileTransfer20,
        kServiceInformation,
        kBrailleTableNames,
        kDiRevAzQdxMaintenance23,
        kDiRevAzQdxMaintenance24,
        kDiRevAzQdxMaintenance25,
        kDiRevAzQdxMaintenance26,
        kRealTimeClock,
        kDiRevAzMaintenance28,
        kBrailleProcessorFirmware,
        kUsbProcessorFirmware,
        kDirectories,
        kFolders,
        kDiRevAzVersion102FileTransfer,
        kDiRevAzVersion103Maintenance,
        kStopRdx,
        kFirmwareVersion,
        kBluetoothVariant,
    };
};

}  // namespace ZoDor
