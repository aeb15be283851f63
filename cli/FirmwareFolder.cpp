/*
 * Turns the folder a user typed into an absolute path and tells in words why a path cannot serve
 * as the firmware folder.
 */
#include "cli/FirmwareFolder.h"

#include <cstdlib>
#include <system_error>

#include "devicelib/platform/Text.h"

namespace kestrix {

std::filesystem::path firmwareFolderPath(const std::string& named) {
    std::string text = named;
    // Without HOME, or with an empty one, "~" stays an ordinary name. "~/fw" with HOME=/home/u
    // becomes "/home/u/fw"; "~bob" is not expanded.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
        if (text == "~") {
            text = home;
        } else if (text.rfind("~/", 0) == 0) {
            text = std::string(home) + text.substr(1);
        }
    }
    // On an error absolute returns an empty path, which firmwareFolderProblem then reports as no
    // folder.
    std::error_code ignored;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(text), ignored);
    path = path.lexically_normal();
    // "/a/b/" names the folder b, as "/a/b" does.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
        path = path.parent_path();
    }
    return path;
}

std::string firmwareFolderProblem(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return folder.string() +
               (std::filesystem::exists(folder, error) ? " is not a folder" : " does not exist");
    }
    // Counts the characters after conversion from UTF-8, not the bytes.
    if (ZoDor::fromUtf8(folder.string()).size() > ZoDor::kMaxNameChars) {
        return folder.string() + " is longer than the updater's 260 characters";
    }
    return {};
}

}  // namespace kestrix
