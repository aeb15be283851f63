#pragma once

#include <cstdint>
#include <string>

#include "tests/support/ScopedEnvironmentVariable.h"

namespace kxtest {

// A fresh folder for virtual HID devices, in force as the setting virtual_hid_dir while the
// object lives, with the vendor id setting fixed to kVendorId (so that nothing depends on a
// user's configuration). Removed with everything in it at the end. Create it before the test
// starts threads.
class HidTestFolder {
public:
    static constexpr std::uint16_t kVendorId = 0xa1b2;
    static constexpr const char* kVendorText = "a1b2";

    HidTestFolder();  // throws std::runtime_error
    ~HidTestFolder();
    HidTestFolder(const HidTestFolder&) = delete;
    HidTestFolder& operator=(const HidTestFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    ScopedEnvironmentVariable folder_;
    ScopedEnvironmentVariable vendor_;
};

}  // namespace kxtest
