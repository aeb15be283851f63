#pragma once

#include <string>

#include "sim/model/DeviceFileStore.h"

namespace kxsim {

// Fills a display's store from a local folder, for kestrix-sim's files= key: every regular
// file, dated with its last-write time; with `folders`, the subfolders and their files too
// (otherwise only the files at the top). The names are taken byte for byte. Throws
// std::invalid_argument naming the folder when it cannot be read.
void loadFolder(const std::string& folder, bool folders, DeviceFileStore& store);

}  // namespace kxsim
