/*
 * Collects a download in a temporary file beside the target, which gets its final name only in
 * commit(). Writes come first, then one commit(); a failure in either discards the temporary file
 * and throws. An empty file_ marks the object as finished: a later write() or commit() fails with
 * EBADF, and discard() does nothing.
 */
#include "devicelib/transfer/DownloadFile.h"

#include <cerrno>

#include "devicelib/core/error/FileException.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/StagedFile.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {
namespace {

std::wstring stripQuotes(std::wstring_view path) {
    // A single character is left alone, so a lone quote stays, while two quotes give an empty
    // path. Each end is checked by itself.
    if (path.size() > 1) {
        if (path.front() == L'"') {
            path.remove_prefix(1);
        }
        if (!path.empty() && path.back() == L'"') {
            path.remove_suffix(1);
        }
    }
    return std::wstring(path);
}

constexpr std::wstring_view kCreatePrefix = L"WinFile::WinFile -- ";
constexpr std::wstring_view kWritePrefix = L"WinFile::writeBuffer -- ";

}  // namespace

DownloadFile::DownloadFile(std::wstring_view path) : path_(stripQuotes(path)) {
    int error = 0;
    file_ = StagedFile::create(toUtf8(path_), error);
    if (!file_) {
        debugOsFailure(kCreatePrefix, "create a temporary file beside", toUtf8(path_), error);
        raise<CannotOpenFileException>(
            {kCreatePrefix, L"Cannot open file ", path, L" in write-Mode."});
    }
}

DownloadFile::~DownloadFile() { discard(); }

void DownloadFile::failWrite(std::string_view call, const std::string& subject, int error) {
    // Logged before discard(), since subject may refer to a string that file_ owns.
    debugOsFailure(kWritePrefix, call, subject, error);
    discard();
    raise<CannotWriteToFileException>(
        {kWritePrefix, L" Can't write to file ", path_, L". Error occured while writing."});
}

void DownloadFile::write(const std::uint8_t* data, std::size_t length) {
    if (!file_) {
        failWrite("write", toUtf8(path_), EBADF);
    }
    if (const int error = file_->write(data, length); error != 0) {
        failWrite("write", file_->temporaryPath(), error);
    }
    written_ += length;
}

void DownloadFile::commit() {
    if (!file_) {
        failWrite("rename", toUtf8(path_), EBADF);
    }
    if (const int error = file_->commit(); error != 0) {
        failWrite("fsync and rename " + file_->temporaryPath() + " to", file_->finalPath(), error);
    }
    // With file_ released, the destructor finds nothing to discard and the committed file stays.
    file_.reset();
}

void DownloadFile::discard() noexcept {
    if (file_) {
        file_->discard();
        file_.reset();
    }
}

}  // namespace ZoDor
