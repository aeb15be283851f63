#pragma once

#include <cstdint>
#include <string>

namespace ZoDor {

// A local file opened for reading or for writing. Failures are FileException subclasses.
class KxFile {
public:
    virtual ~KxFile() = default;

    // Writes all `length` bytes and returns `length`, or throws.
    virtual int writeBuffer(const std::uint8_t* data, int length) = 0;
    // Reads up to `length` bytes; fewer at the end of the file, 0 at its end.
    virtual int readBuffer(std::uint8_t* data, int length) = 0;
    // Reads the next line of bytes without its line end ("\n" or "\r\n") into `line`;
    // false at the end of the file.
    virtual bool getLine(std::string& line) = 0;
    // The size in bytes; files of 4 GiB and more cannot be sized.
    virtual std::uint32_t getSize() = 0;

protected:
    KxFile() = default;
    KxFile(const KxFile&) = default;
    KxFile& operator=(const KxFile&) = default;
};

}  // namespace ZoDor
