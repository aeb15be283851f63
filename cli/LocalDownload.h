#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace kestrix {

// Where `kestrix files get` puts a file from a display: its final path, and a hidden staging
// path in the same folder that the download writes. The library makes the staging file appear
// only once the whole file has arrived; place() then moves it to the final path, never over an
// existing file unless `force` was given (and not over one that appeared during the download
// either). Whatever is not placed is removed, so a cancelled or failed download leaves no
// file. Used by one thread; discard() may also come from the tool's exit hook.
class LocalDownload {
public:
    // `deviceName` is the file's name on the display; `local` the local path the user gave
    // ("" for none: the device name in the current folder; a folder: the device name in it).
    // Throws ToolFailure before anything is sent: Usage when the device name would have to be
    // the local name but cannot be (LocalFileName.h), or when the final path exists and
    // `force` is not given or is a folder.
    LocalDownload(const std::string& deviceName, const std::string& local, bool force);
    ~LocalDownload();
    LocalDownload(const LocalDownload&) = delete;
    LocalDownload& operator=(const LocalDownload&) = delete;

    const std::string& finalPath() const { return finalPath_; }
    const std::string& stagingPath() const { return stagingPath_; }
    // Whether the download has put the staging file there.
    bool staged() const;
    // The staged file's size.
    std::uint64_t stagedBytes() const;

    // Moves the staged file to the final path; throws ToolFailure (the staged file is then
    // removed).
    void place();
    // Removes the staged file if it is there. Never throws.
    void discard() noexcept;

private:
    std::string finalPath_;
    std::string stagingPath_;
    bool force_;
    std::atomic<bool> placed_{false};
};

}  // namespace kestrix
