#include "devicelib/transfer/DownloadFile.h"

#include <cerrno>
#include <cstring>

#include "devicelib/core/error/FileException.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/StagedFile.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {
namespace {

std::wstring stripQuotes(std::wstring_view path) {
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

void debugFailure(std::string_view operation, const std::string& path, int error) {
    debugOutput(L"DownloadFile: " + fromUtf8(operation) + L" " + fromUtf8(path) + L": " +
                fromUtf8(std::strerror(error)));
}

}  // namespace

DownloadFile::DownloadFile(std::wstring_view path) : path_(stripQuotes(path)) {
    int error = 0;
    file_ = StagedFile::create(toUtf8(path_), error);
    if (!file_) {
        debugFailure("create a temporary file beside", toUtf8(path_), error);
        raise<CannotOpenFileException>(
            {L"WinFile::WinFile -- ", L"Cannot open file ", path, L" in write-Mode."});
    }
}

DownloadFile::~DownloadFile() { discard(); }

void DownloadFile::failWrite(std::string_view operation, int error) {
    debugFailure(operation, file_ ? file_->temporaryPath() : toUtf8(path_), error);
    discard();
    raise<CannotWriteToFileException>({L"WinFile::writeBuffer -- ", L" Can't write to file ", path_,
                                       L". Error occured while writing."});
}

void DownloadFile::write(const std::uint8_t* data, std::size_t length) {
    if (!file_) {
        failWrite("write", EBADF);
    }
    if (const int error = file_->write(data, length); error != 0) {
        failWrite("write", error);
    }
    written_ += length;
}

void DownloadFile::commit() {
    if (!file_) {
        failWrite("commit", EBADF);
    }
    if (const int error = file_->commit(); error != 0) {
        failWrite("rename the temporary file to", error);
    }
    file_.reset();
}

void DownloadFile::discard() noexcept {
    if (file_) {
        file_->discard();
        file_.reset();
    }
}

}  // namespace ZoDor
