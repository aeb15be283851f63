#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ZoDor {

class StagedFile;

// The local file a download writes. The bytes go to a temporary file beside the target and
// reach the target path only with commit(), once the whole file has arrived; a download that
// fails or is cancelled discards the temporary file, so no partial file is ever left, neither
// under the target name nor beside it, and a file already at the target stays until the new
// one is complete.
//
// The path is taken as WinFile takes it (a leading and a trailing double quote dropped).
// Failures throw what a WinFile opened for writing throws, with the same texts, and leave the
// operating system's reason on the debug channel. One thread at a time.
class DownloadFile {
public:
    // Creates the temporary file: CannotOpenFileException "WinFile::WinFile -- Cannot open
    // file P in write-Mode." when that is not possible.
    explicit DownloadFile(std::wstring_view path);
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    // Writes everything or throws CannotWriteToFileException (a full disk is a failure,
    // never a short file).
    void write(const std::uint8_t* data, std::size_t length);
    // Puts the complete file in place; CannotWriteToFileException when that fails (the
    // temporary file is then discarded).
    void commit();
    // Removes the temporary file; nothing is left. Never throws.
    void discard() noexcept;

    const std::wstring& path() const { return path_; }
    std::uint64_t bytesWritten() const { return written_; }

private:
    [[noreturn]] void failWrite(std::string_view call, const std::string& subject, int error);

    std::wstring path_;
    std::unique_ptr<StagedFile> file_;
    std::uint64_t written_ = 0;
};

}  // namespace ZoDor
