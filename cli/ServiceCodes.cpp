/*
 * Pairs each service code of the library with a short text for people. The table is compared with
 * the library's own list while compiling, so the two cannot drift apart unnoticed, and
 * serviceCodes hands the rows out as one shared vector.
 */
#include "cli/ServiceCodes.h"

#include <iterator>

#include "devicelib/core/ServiceCode.h"

namespace kestrix {

namespace {

using C = ZoDor::ServiceCode;

// Where the library defines a code only by the protocol family that answers it, the text
// names that family rather than guessing a function.
constexpr ServiceCode kCodes[] = {
    {C::kAlwaysSupported, "device present"},
    {C::kMonitorMode, "monitor mode"},
    {C::kVellixMaintenance2, "Vellix maintenance"},
    {C::kVellixMaintenance3, "Vellix maintenance"},
    {C::kFileTransfer, "file transfer"},
    {C::kBrailleSystemFileTransfer5, "BrailleSystem/DiRevAz file operations"},
    {C::kBrailleSystemFileTransfer6, "BrailleSystem/DiRevAz file operations"},
    {C::kBrailleSystemFileTransfer7, "BrailleSystem/DiRevAz file operations"},
    {C::kBrailleSystemFileTransfer8, "BrailleSystem/DiRevAz file operations"},
    {C::kBrailleSystem2005FileTransfer9, "file transfer, BrailleSystem 2005 and later"},
    {C::kBrailleSystem2005FileTransfer10, "file transfer, BrailleSystem 2005 and later"},
    {C::kFirmwareUpload, "firmware upload"},
    {C::kReadSerialNumber, "read the serial number"},
    {C::kWriteSerialNumber, "write the serial number"},
    {C::kBrailleTables, "braille tables"},
    {C::kBrailleSystemFileTransfer15, "BrailleSystem/DiRevAz file operations"},
    {C::kBrailleTableBackwardSearch, "braille tables searched backwards"},
    {C::kVellixFileTransfer, "Vellix file transfer"},
    {C::kBrailleSystem20010FileTransfer18, "file transfer, BrailleSystem 20010 and later"},
    {C::kBrailleSystem20010Maintenance19, "braille tables, BrailleSystem 20010 and later"},
    {C::kBrailleSystem20010FileTransfer20, "file transfer, BrailleSystem 20010 and later"},
    {C::kServiceInformation, "service information"},
    {C::kBrailleTableNames, "braille table names and activation"},
    {C::kDiRevAzQdxMaintenance23, "DiRevAz/Qdx maintenance"},
    {C::kDiRevAzQdxMaintenance24, "DiRevAz/Qdx maintenance"},
    {C::kDiRevAzQdxMaintenance25, "DiRevAz/Qdx maintenance"},
    {C::kDiRevAzQdxMaintenance26, "DiRevAz/Qdx maintenance"},
    {C::kRealTimeClock, "real-time clock"},
    {C::kDiRevAzMaintenance28, "DiRevAz maintenance"},
    {C::kBrailleProcessorFirmware, "braille processor firmware"},
    {C::kUsbProcessorFirmware, "USB processor firmware"},
    {C::kDirectories, "directories"},
    {C::kFolders, "directories"},
    {C::kDiRevAzVersion102FileTransfer, "DiRevAz 1.02 file transfer"},
    {C::kDiRevAzVersion103Maintenance, "DiRevAz 1.03 maintenance"},
    {C::kStopRdx, "RDX monitor (stopRDX)"},
    {C::kFirmwareVersion, "firmware version"},
    {C::kBluetoothVariant, "Bluetooth variant"},
};

// Compares the table with the library's list position by position, so the order counts as well as
// the set of codes. If the rows for kVellixMaintenance2 and kVellixMaintenance3 changed places,
// every code would still be there, yet the check would fail at the first of the two.
constexpr bool describesEveryCode() {
    // The sizes come first: with equal sizes, an index into kAll is also a valid index into
    // kCodes.
    if (std::size(kCodes) != C::kAll.size()) {
        return false;
    }
    for (std::size_t i = 0; i < C::kAll.size(); ++i) {
        if (kCodes[i].code != C::kAll[i]) {
            return false;
        }
    }
    return true;
}
// A code added to the library stops the build here until a row stands at the same place in kCodes.
// Only the codes are compared, so the wording of a row is not checked.
static_assert(describesEveryCode(), "one text for every service code of the library, in order");

}  // namespace

const std::vector<ServiceCode>& serviceCodes() {
    // Built at the first call and then kept, so callers share one vector. The texts are views of
    // string literals, which last as long as the program.
    static const std::vector<ServiceCode> codes(std::begin(kCodes), std::end(kCodes));
    return codes;
}

}  // namespace kestrix
