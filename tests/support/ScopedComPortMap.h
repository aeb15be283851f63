#pragma once

#include <memory>
#include <string>

#include "tests/support/ScopedEnvironmentVariable.h"

namespace kxtest {

// A COM map file of its own in a fresh temporary folder, in force (KESTRIX_COM_MAP) while the
// object lives, so that COM numbers reach pseudo-terminals. Starts empty. Create it before the
// test starts threads.
class ScopedComPortMap {
public:
    ScopedComPortMap();
    ~ScopedComPortMap();
    ScopedComPortMap(const ScopedComPortMap&) = delete;
    ScopedComPortMap& operator=(const ScopedComPortMap&) = delete;

    void add(int number, const std::string& devicePath);
    void remove(int number);
    const std::string& file() const { return file_; }

private:
    std::string folder_;
    std::string file_;
    std::unique_ptr<ScopedEnvironmentVariable> environment_;
};

}  // namespace kxtest
