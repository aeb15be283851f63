/*
 * Chooses the file protocol generation from a display's families and reported version, then maps
 * that generation to its abilities and buffer sizes.
 */
#include "sim/model/FileProtocol.h"

namespace kxsim {

FileProtocol fileProtocolOf(Family families, std::uint16_t version) {
    // The families are tested in a fixed order, so the first match decides for a display that has
    // several. Here version 0 still yields a protocol, unlike in the branches below.
    if (hasFamily(families, Family::BrailleSystemFiles)) {
        switch (version) {
            case 1:
                return FileProtocol::BrailleSystem2005;
            case 2:
                return FileProtocol::BrailleSystem20010;
            default:
                return FileProtocol::BrailleSystem2000;
        }
    }
    if (hasFamily(families, Family::DiRevAzFiles)) {
        if (version == 0) {
            return FileProtocol::None;
        }
        if (version <= 0x0100) {
            return FileProtocol::BrailleSystem20010;
        }
        // Only 0x0102 gets the folder list; 0x0101 and 0x0103 both give DiRevAz.
        return version == 0x0102 ? FileProtocol::DiRevAzFolderList : FileProtocol::DiRevAz;
    }
    if (hasFamily(families, Family::DiRevAzFolderFiles)) {
        return version == 0 ? FileProtocol::None : FileProtocol::DiRevAzFolderList;
    }
    return FileProtocol::None;
}

FileProtocolTraits traitsOf(FileProtocol protocol) {
    FileProtocolTraits t;
    switch (protocol) {
        case FileProtocol::None:
        case FileProtocol::BrailleSystem2000:
            // Both keep the struct's defaults, so the traits alone cannot tell "no protocol" from
            // the oldest generation.
            break;
        case FileProtocol::BrailleSystem2005:
            t.deleteAndRename = true;
            break;
        case FileProtocol::BrailleSystem20010:
            t.deleteAndRename = true;
            t.speedSwitch = true;
            break;
        case FileProtocol::DiRevAzFolderList:
            t.folderList = true;
            // The folder-list generation has everything DiRevAz has, so it adds its one flag and
            // shares the rest.
            [[fallthrough]];
        case FileProtocol::DiRevAz:
            t.deleteAndRename = true;
            t.speedSwitch = true;
            t.folders = true;
            t.receiveBuffer = 514;
            t.sendBlock = 514;
            t.maxName = 260;
            t.sizeBytes = 8;
            t.datedHeader = true;
            break;
    }
    return t;
}

}  // namespace kxsim
