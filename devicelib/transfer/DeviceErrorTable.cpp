/*
 * Turns an error code from the device into a typed exception with a matching text. Each row pairs
 * a code with its text and a function that throws the right exception, so a lookup followed by one
 * call is enough. The file transfer and maintenance tables are two views of the same rows, the
 * second one shorter, and a code outside the chosen view ends in a general protocol error.
 */
#include "devicelib/transfer/DeviceErrorTable.h"

#include <cstdlib>

#include "devicelib/core/error/Exceptions.h"

namespace ZoDor {
namespace {

// Gives every exception type a function of the same signature, so that a plain pointer in a row
// can select the type to throw.
template <class E>
void raiseAs(std::wstring_view prefix, std::wstring_view text) {
    raise<E>({prefix, text});
}

constexpr auto kProtocol = &raiseAs<ErrorInProtocolException>;
constexpr auto kDevice = &raiseAs<ErrorOnDeviceException>;

// Leading blanks and the missing full stop of code 19 are the devices' texts.
constexpr DeviceErrorTable::Row kRows[] = {
    {1, L"Invalid package size.", kProtocol},
    {2, L"Missing BEGIN_OF_FILE marker.", kProtocol},
    {3, L"Missing END_OF_FILE marker.", kProtocol},
    {4, L"Missing file attribute flag byte.", kProtocol},
    {5, L"Missing start of file data marker.", kProtocol},
    {6, L"Missing GET_FILE command.", kProtocol},
    {7, L"Missing DELETE_FILE command.", kProtocol},
    {8, L"Missing RENAME_FILE command.", kProtocol},
    {9, L"Cannot open temp file.", kDevice},
    {10, L"Cannot close temp file.", kDevice},
    {11, L"Cannot rename temp file.", kDevice},
    {12, L"Cannot delete temp file.", kDevice},
    {13, L"Cannot open requested file.", kDevice},
    {14, L"Cannot write to file.", kDevice},
    {15, L"Cannot delete requested file.", kDevice},
    {16, L"Cannot rename requested file.", kDevice},
    {17, L"Cannot retrieve disk info.", kDevice},
    {18, L"Page frame error.", kProtocol},
    {19, L"File already exists on device", &raiseAs<FileAlreadyExistsOnDeviceException>},
    {20, L"Connection timeout.", kProtocol},
    {21, L" Editor is open.", kDevice},
    {22, L"Buffer overflow.", kProtocol},
    {23, L"Transmission canceled by user (PC side).",
     &raiseAs<TransmissionCanceledByUserException>},
    {24, L"File not found on device.", &raiseAs<FileNotFoundOnDeviceException>},
    {26, L"Wrong command confirmed (Wrong ACK).", kDevice},
    {29, L"invalid folder specified.", &raiseAs<CannotChangeToDirectoryException>},
};

// The maintenance copy: the rows up to code 26.
constexpr std::size_t kMaintenanceRows = 25;
// Codes 1 to 24 and 26 make 25 rows, so index 24 must hold code 26 and index 25 a later one.
// Inserting, removing or reordering rows around this border stops the build until the count is
// adjusted.
static_assert(kRows[kMaintenanceRows - 1].code == 26 && kRows[kMaintenanceRows].code > 26);

}  // namespace

// The table holds only a span, which stays valid because the rows have static storage. It is built
// on the first call and shared by later ones.
const DeviceErrorTable& DeviceErrorTable::fileTransfer() {
    static const DeviceErrorTable table{std::span<const Row>(kRows)};
    return table;
}

const DeviceErrorTable& DeviceErrorTable::maintenance() {
    static const DeviceErrorTable table{std::span<const Row>(kRows, kMaintenanceRows)};
    return table;
}

const DeviceErrorTable::Row* DeviceErrorTable::find(std::uint8_t code) const {
    // Codes have gaps, so a row's index is not its code and the rows are compared one by one.
    for (const Row& row : rows_) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

void DeviceErrorTable::raise(std::uint8_t code, std::wstring_view prefix) const {
    if (const Row* row = find(code)) {
        row->raise(prefix, row->text);
    }
    // Reached when this table has no row for the code. Code 29, for example, throws
    // CannotChangeToDirectoryException from the file transfer table but ends here from the
    // maintenance table.
    raiseAs<ErrorInProtocolException>(prefix, kNoDescription);
    std::abort();  // every thrower throws
}

}  // namespace ZoDor
