#pragma once

#include <string>
#include <string_view>

#include "devicelib/firmware/KxFile.h"
#include "devicelib/platform/FileDescriptor.h"

namespace ZoDor {

// A local file, open from construction until destruction or erase().
//
// Mode 0 reads an existing file and shares it with other readers; mode 1 writes a new empty
// file (an existing one is replaced) that nobody else may have open. Sharing is enforced with
// advisory locks (flock), which every WinFile honours. Any other mode opens nothing, and
// every read or write then fails.
//
// The path is taken as given, except that a leading and a trailing double quote are dropped.
// Used by one thread at a time.
class WinFile : public KxFile {
public:
    static constexpr int kRead = 0;
    static constexpr int kWrite = 1;

    WinFile(std::wstring_view path, int mode);
    WinFile(const WinFile&) = delete;
    WinFile& operator=(const WinFile&) = delete;

    int writeBuffer(const std::uint8_t* data, int length) override;
    int readBuffer(std::uint8_t* data, int length) override;
    bool getLine(std::string& line) override;
    std::uint32_t getSize() override;

    ~WinFile() override;
    // Closes and deletes the file.
    virtual void erase();

    const std::wstring& path() const { return path_; }

private:
    void checkNotErased(std::wstring_view prefix) const;

    std::wstring path_;
    int mode_;
    FileDescriptor fd_;
    bool erased_ = false;
};

}  // namespace ZoDor
