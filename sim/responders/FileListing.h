#pragma once

#include <cstdint>
#include <vector>

#include "sim/model/DeviceFileStore.h"
#include "sim/model/FileProtocol.h"

namespace kxsim {

// The file and folder lists a display sends, built from its store: one entry per file or
// folder of the current folder,
//   0x1C, name length n, name, flags, year (high byte first), month, day, hour, minute,
//   second, size (4 or 8 bytes, high first)
// where folders have flags 0x02 and size 0, and a file's flags are its attribute without
// that bit (generations without folders send the attribute as it is). Names longer than 255
// bytes are cut: the length is one byte.
std::vector<std::uint8_t> fileListing(const DeviceFileStore& store,
                                      const FileProtocolTraits& traits, bool files, bool folders);

}  // namespace kxsim
