#include "tests/support/HidTestFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace kxtest {
namespace {

// Under /tmp rather than $TMPDIR: socket paths must stay within the 108 bytes of sun_path.
std::string makeFolder() {
    char pattern[] = "/tmp/kxhid-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("HidTestFolder: mkdtemp failed");
    }
    return pattern;
}

}  // namespace

HidTestFolder::HidTestFolder()
    : path_(makeFolder()),
      folder_("KESTRIX_VIRTUAL_HID_DIR", path_),
      vendor_("KESTRIX_VENDOR_ID", std::string(kVendorText)) {}

HidTestFolder::~HidTestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace kxtest
