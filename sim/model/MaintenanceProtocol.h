#pragma once

#include <cstdint>

#include "sim/model/ModelTable.h"

namespace kxsim {

// Which maintenance commands a display's firmware knows, from the device's side: the braille
// table slots over the BrailleSystem command bytes, the mass-storage lock, and the service
// commands in extended packets.
struct MaintenanceTraits {
    bool tableUpload = false;       // a file upload whose attribute has bit 7 goes into a slot
    bool backwardSearch = false;    // bit 6 of that attribute is kept
    bool datedTableHeader = false;  // the table header carries the seven date bytes
    bool usedTables = false;        // 0x0F
    bool tableNames = false;        // 0x44 activate, 0x45 names
    bool massStorage = false;       // 0x70 query, 0x71 lock, 0x72 release
    bool serviceCommands = false;   // extended 0x42, 0x43 battery, 0x46, 0x47 PIN
    bool clock = false;             // extended 0x44, 0x45
};

// The simulator's own rules, from the firmware releases of each family:
//   BrailleSystem tables: version 1 adds backward search, 2 the used-tables query, 3 names
//     and activation; other versions upload only
//   DiRevAz: the service commands and the clock always; the table slots (dated header) from
//     any answered version on; the mass-storage lock at version 1.3
//   Qdx service: PIN and battery only
MaintenanceTraits maintenanceOf(Family families, std::uint16_t protocolVersion);

}  // namespace kxsim
