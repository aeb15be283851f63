/*
 * Settles where a downloaded file goes before the download starts, and moves it there afterwards.
 * The constructor picks the final path and a free staging path beside it; place() renames one to
 * the other, and the destructor removes a staging file that was not placed. placed_ links these
 * steps: once it is set, discard() does nothing and stagedBytes() measures the final file.
 */
#include "cli/LocalDownload.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/LocalFileName.h"
#include "cli/ToolFailure.h"
#include "devicelib/platform/FilePlacement.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

bool exists(const std::string& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing.
    return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

LocalDownload::LocalDownload(const std::string& deviceName, const std::string& local, bool force)
    : force_(force) {
    std::error_code error;
    const bool intoFolder = local.empty() || fs::is_directory(local, error);
    if (intoFolder) {
        // The display's name is checked only where it becomes the local name; a path the user
        // typed is taken as it is.
        if (const auto why = whyNotLocalName(deviceName)) {
            throw ToolFailure(Cause::Usage,
                              "the display's name " + quoted(deviceName) + " " + *why +
                                  ", so it is not taken as a local file name; give one: "
                                  "kestrix files get NAME LOCAL");
        }
        finalPath_ = local.empty() ? deviceName : (fs::path(local) / deviceName).string();
    } else {
        finalPath_ = local;
    }
    // Also catches a folder that holds a subfolder with the display's file name.
    if (fs::is_directory(finalPath_, error)) {
        throw ToolFailure(Cause::Usage, finalPath_ + " is a folder");
    }
    if (exists(finalPath_) && !force_) {
        throw ToolFailure(Cause::Usage,
                          finalPath_ + " exists; --force replaces it with the display's file");
    }
    const fs::path final(finalPath_);
    // The process number keeps parallel runs apart: for out/a.txt and process 812 the staging path
    // is out/.a.txt.kestrix-812, and if that is taken, out/.a.txt.kestrix-812-1.
    const std::string stem = "." + final.filename().string() + ".kestrix-" +
                             std::to_string(static_cast<long>(::getpid()));
    stagingPath_ = (final.parent_path() / stem).string();
    for (int n = 1; exists(stagingPath_); ++n) {
        stagingPath_ = (final.parent_path() / (stem + "-" + std::to_string(n))).string();
    }
}

LocalDownload::~LocalDownload() { discard(); }

bool LocalDownload::staged() const { return !placed_ && exists(stagingPath_); }

std::uint64_t LocalDownload::stagedBytes() const {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(placed_ ? finalPath_ : stagingPath_, error);
    return error ? 0 : size;
}

void LocalDownload::place() {
    int error = 0;
    if (force_) {
        std::error_code renameError;
        fs::rename(stagingPath_, finalPath_, renameError);
        error = renameError.value();
    } else {
        // The constructor's check is old by now, so the move itself must refuse a file that has
        // appeared since.
        error = ZoDor::FilePlacement::moveWithoutReplacing(stagingPath_, finalPath_);
    }
    if (error != 0) {
        discard();
        if (error == EEXIST) {
            throw ToolFailure(Cause::Usage, finalPath_ +
                                                " appeared during the download and was kept; "
                                                "--force replaces it");
        }
        throw ToolFailure(Cause::System,
                          "cannot put the file at " + finalPath_ + ": " + std::strerror(error));
    }
    placed_ = true;
}

void LocalDownload::discard() noexcept {
    if (!placed_) {
        std::error_code ignored;
        fs::remove(stagingPath_, ignored);
    }
}

}  // namespace kestrix
