/*
 * Supplies the usual settings for a model code and turns a finished config into the state a
 * display starts with.
 */
#include "sim/model/DisplayConfig.h"

#include <cstdio>

#include "sim/model/ModelTable.h"

namespace kxsim {

// Copies by value, so what the display later does to its files or maintenance data leaves the
// config reusable. State without a counterpart in the config, such as the flash erase time, keeps
// its own default; misbehaviour and pacing are not carried over.
DisplayState DisplayConfig::initialState() const {
    DisplayState s;
    s.deviceType = deviceType;
    s.protocolVersion = protocolVersion;
    s.serialNumber = serialNumber;
    s.firmware = firmware;
    s.bluetooth = bluetooth;
    s.serviceInfo = serviceInfo;
    s.cellCount = cellCount;
    s.eprom.addressBits = epromAddressBits;
    s.iap.restartMs = restartMs;
    s.iap.uploadedMajor = uploadedMajor;
    s.iap.uploadedMinor = uploadedMinor;
    s.processorUpdate = processorUpdate;
    s.files = files;
    s.maxFiles = maxFiles;
    s.maxVellixTables = maxVellixTables;
    s.fileFault = fileFault;
    s.maintenance = maintenance;
    return s;
}

DisplayConfig DisplayConfig::forModel(std::uint8_t code) {
    DisplayConfig c;
    const ModelInfo m = ModelTable::lookup(code);
    c.deviceType = code;
    c.cellCount = m.cells;
    c.protocolVersion = m.usualProtocolVersion;
    // The Nova loaders answer every address bit, though the PC treats them as one bank.
    c.epromAddressBits = code == 54 || code == 56 ? 3 : 1;
    // The code prints as three digits at most 255, so both formats fit: 84 gives "1084A1-24001",
    // 12 characters plus the terminator.
    char serial[16];
    if (hasFamily(m.families, Family::Vellix)) {
        std::snprintf(serial, sizeof serial, "V%03u0001", static_cast<unsigned>(code));
    } else {
        std::snprintf(serial, sizeof serial, "1%03uA1-24001", static_cast<unsigned>(code));
    }
    c.serialNumber = serial;
    return c;
}

}  // namespace kxsim
