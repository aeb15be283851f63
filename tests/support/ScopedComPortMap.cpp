/*
 * Makes a temporary folder, points KESTRIX_COM_MAP at a file path inside it, and removes both file
 * and folder at the end.
 */
#include "tests/support/ScopedComPortMap.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "devicelib/platform/ComPortMap.h"

namespace kxtest {

ScopedComPortMap::ScopedComPortMap() {
    std::string pattern = "/tmp/kestrix-commap-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a folder for the COM map");
    }
    folder_ = pattern;
    file_ = folder_ + "/com.map";
    environment_ = std::make_unique<ScopedEnvironmentVariable>("KESTRIX_COM_MAP", file_);
}

ScopedComPortMap::~ScopedComPortMap() {
    // Restored first, so the variable does not name a deleted file.
    environment_.reset();
    ::unlink(file_.c_str());
    ::rmdir(folder_.c_str());
}

void ScopedComPortMap::add(int number, const std::string& devicePath) {
    ZoDor::registerComPort(file_, number, devicePath);
}

void ScopedComPortMap::remove(int number) { ZoDor::unregisterComPort(file_, number); }

}  // namespace kxtest
