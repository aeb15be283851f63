#pragma once

#include <filesystem>
#include <string>

namespace kestrix {

// The firmware folder as the user names it (FOLDER, or typed at the folder question): "~" and
// "~/..." are in the home folder, a relative path is taken from the current folder; the
// result is absolute and without "." and ".." steps.
std::filesystem::path firmwareFolderPath(const std::string& named);

// Why `folder` cannot be the firmware folder ("... is not a folder", "... is longer than the
// updater's 260 characters"); empty when it can.
std::string firmwareFolderProblem(const std::filesystem::path& folder);

}  // namespace kestrix
