/*
 * Derives a display's maintenance commands from its family flags and protocol version, starting
 * from none and adding what each family brings.
 */
#include "sim/model/MaintenanceProtocol.h"

namespace kxsim {
namespace {
constexpr std::uint16_t kMassStorageVersion = 0x0103;
}

MaintenanceTraits maintenanceOf(Family families, std::uint16_t version) {
    MaintenanceTraits t;
    if (hasFamily(families, Family::BrailleSystemTables)) {
        t.tableUpload = true;
        // These are exact ranges, not minimums: version 4 still uploads tables but has neither
        // backward search, used-tables query nor names.
        t.backwardSearch = version >= 1 && version <= 3;
        t.usedTables = version == 2 || version == 3;
        t.tableNames = version == 3;
    }
    if (hasFamily(families, Family::DiRevAzMaintenance)) {
        t.serviceCommands = true;
        t.clock = true;
        if (version != 0) {
            t.tableUpload = true;
            t.backwardSearch = true;
            t.datedTableHeader = true;
            t.usedTables = true;
            t.tableNames = true;
        }
        // Exact match: 0x0102 gets the table slots without the mass-storage lock.
        t.massStorage = version == kMassStorageVersion;
    }
    if (hasFamily(families, Family::QdxService)) {
        t.serviceCommands = true;
    }
    return t;
}

}  // namespace kxsim
