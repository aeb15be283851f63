/*
 * Keeps the last chosen folder as one value in a settings file below the user's configuration
 * folder. Reading loads the whole file and picks out the key; writing loads it too, changes that
 * one value in the text and puts the new text in place of the file through a temporary file and a
 * rename. A file that cannot be read or understood is therefore never overwritten. Failures do not
 * reach the caller as exceptions or results: they go to the debug channel, and those of a write
 * leave a reason in writeProblem_.
 */
#include "app/IniFolderMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/IniSettingsFile.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/FileDescriptor.h"
#include "devicelib/platform/Text.h"

namespace {

constexpr std::string_view kKey = "lastUpdaterPath";
constexpr std::string_view kRelativePath = "/Kestrix/Updater.conf";
constexpr std::wstring_view kReadPrefix = L"IniFolderMemory::readLastUpdaterPath -- ";
constexpr std::wstring_view kWritePrefix = L"IniFolderMemory::writeLastUpdaterPath -- ";
constexpr std::size_t kMostBytes = 1 << 20;  // far more than a settings file holds

constexpr int kTemporaryNameTries = 100;

// A write may take just part of the text, so the loop goes on with the rest. On false, errno holds
// the cause; a write of 0 bytes sets none, hence EIO.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

IniFolderMemory::IniFolderMemory() : IniFolderMemory(settingsPath()) {}

IniFolderMemory::IniFolderMemory(std::string path) : path_(std::move(path)) {}

// A variable that is set but empty counts as unset. With HOME=/home/u alone the result is
// /home/u/.config/Kestrix/Updater.conf; with neither variable it is empty, which turns reading and
// writing off.
std::string IniFolderMemory::settingsPath() {
    // As the toolkit does: the variable as it stands, also when relative.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != 0) {
        return std::string(config) + std::string(kRelativePath);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
        return std::string(home) + "/.config" + std::string(kRelativePath);
    }
    return {};
}

// Tells two cases apart: a missing file gives an empty text, so that a first write can create it,
// while a file that cannot be read gives nothing, which makes the writer leave it alone.
std::optional<std::string> IniFolderMemory::readFile() {
    const ZoDor::FileDescriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT) {
            return std::string();
        }
        ZoDor::debugOsFailure(kReadPrefix, "open", path_, errno);
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ZoDor::debugOsFailure(kReadPrefix, "read", path_, errno);
            return std::nullopt;
        }
        if (n == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(n));
        // Tested after each block, so memory use stays within one buffer of the limit.
        if (content.size() > kMostBytes) {
            ZoDor::debugNote(kReadPrefix, path_, "larger than a settings file can be");
            return std::nullopt;
        }
    }
}

std::optional<std::wstring> IniFolderMemory::readLastUpdaterPath() {
    if (path_.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> content = readFile();
    if (!content) {
        return std::nullopt;
    }
    const std::optional<std::wstring> folder = IniSettingsFile(*content).rootString(kKey);
    if (!folder) {
        return std::nullopt;
    }
    // Keeps the promise of FolderMemory about the greatest length, even if the file was edited by
    // hand.
    return ZoDor::cutText(*folder, ZoDor::kMaxNameChars);
}

void IniFolderMemory::writeLastUpdaterPath(std::wstring_view folder) {
    // Cleared first, so that an empty text after the call means the folder was stored.
    writeProblem_.clear();
    if (path_.empty()) {
        writeProblem_ = "no settings file: neither XDG_CONFIG_HOME nor HOME is set";
        return;
    }
    const std::optional<std::string> content = readFile();
    if (!content) {
        writeProblem_ = path_ + " cannot be read";
        return;
    }
    const IniSettingsFile file(*content);
    if (!file.readable()) {
        // The desktop front end reads nothing from it either; its owner decides, not we.
        ZoDor::debugNote(kWritePrefix, path_, "has lines that are no setting; left as it is");
        writeProblem_ = path_ + " has lines that are no setting; it is left as it is";
        return;
    }
    // The result is not needed here, since replaceFile leaves its reason in writeProblem_.
    replaceFile(file.withRootString(kKey, folder));
}

// Writes a complete new file beside the target and renames it over the old one as the last step.
// Up to that point a failure leaves the old content untouched.
bool IniFolderMemory::replaceFile(const std::string& content) {
    std::error_code error;
    // A settings file that is a link (to a dotfiles folder, say) stays one: its target is
    // replaced.
    std::filesystem::path target(path_);
    if (std::filesystem::is_symlink(target, error)) {
        const std::filesystem::path resolved = std::filesystem::canonical(target, error);
        // If the link cannot be resolved, the path of the link itself stays the target.
        if (!error) {
            target = resolved;
        }
    }
    error.clear();
    const std::string file = target.string();
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) {
            ZoDor::debugOsFailure(kWritePrefix, "mkdir", target.parent_path().string(),
                                  error.value());
            writeProblem_ = "cannot make " + target.parent_path().string() + ": " + error.message();
            return false;
        }
    }
    // A new file gets what the umask leaves of 0666, as any program's new file; a replaced
    // one keeps its permissions.
    struct stat old {};
    const bool replacing = ::stat(file.c_str(), &old) == 0;
    std::string temporary;
    ZoDor::FileDescriptor fd;
    // O_EXCL refuses a name that exists already, and just that case moves on to the next number:
    // process 812 tries "Updater.conf.new-812-0", then "-1". Any other error would repeat, so it
    // ends the loop.
    for (int attempt = 0; attempt < kTemporaryNameTries && !fd.valid(); ++attempt) {
        temporary = file + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.valid() && errno != EEXIST) {
            break;
        }
    }
    if (!fd.valid()) {
        // Saved at once, because the calls that follow may change errno.
        const int cause = errno;
        ZoDor::debugOsFailure(kWritePrefix, "open", temporary, cause);
        writeProblem_ = "cannot write beside " + file + ": " + std::strerror(cause);
        return false;
    }
    // Names the call under way for the debug line; after the first failure the later steps are
    // skipped and the name stays.
    const char* step = "write";
    bool done = writeAll(fd.get(), content);
    if (done && replacing) {
        step = "fchmod";
        // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
        done = ::fchmod(fd.get(), old.st_mode & 07777) == 0;
    }
    if (done) {
        // The content must reach the disk before the rename; otherwise a crash could leave the
        // settings name on an incomplete file.
        step = "fsync";
        done = ::fsync(fd.get()) == 0;
    }
    if (done) {
        // Both names lie in the same folder, so the rename replaces the file in one step and a
        // reader sees either the old or the new content.
        step = "rename";
        done = ::rename(temporary.c_str(), file.c_str()) == 0;
    }
    if (!done) {
        const int cause = errno;
        ZoDor::debugOsFailure(kWritePrefix, step, temporary, cause);
        ::unlink(temporary.c_str());
        writeProblem_ = "cannot write " + file + ": " + std::strerror(cause);
        return false;
    }
    return true;
}
