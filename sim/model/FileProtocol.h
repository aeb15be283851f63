#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/model/ModelTable.h"

namespace kxsim {

// The generations of the file protocol a display's firmware speaks, from the device's side.
enum class FileProtocol {
    None,
    BrailleSystem2000,
    BrailleSystem2005,   // + delete, rename
    BrailleSystem20010,  // + speed switch
    DiRevAz,             // + folders, larger blocks, dated headers, 64-bit sizes
    DiRevAzFolderList,   // + the folder list
};

// What a generation's firmware can do and how large its buffers are.
struct FileProtocolTraits {
    bool deleteAndRename = false;
    bool speedSwitch = false;
    bool folders = false;
    bool folderList = false;
    std::size_t receiveBuffer = 80;  // the largest frame payload the display takes
    std::size_t sendBlock = 80;      // the blocks it sends
    std::size_t maxName = 64;        // bytes of a file name
    std::size_t sizeBytes = 4;       // of sizes in lists and of the disk-space values
    bool datedHeader = false;
};

// Which generation a display of the file-protocol families in `families` runs with firmware
// that reports `protocolVersion` (the simulator's own rules, from the firmware releases).
FileProtocol fileProtocolOf(Family families, std::uint16_t protocolVersion);
FileProtocolTraits traitsOf(FileProtocol protocol);

}  // namespace kxsim
