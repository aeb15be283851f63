#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/FolderMemory.h"

// The remembered folder in the desktop front end's own settings file, read and written
// without its toolkit: value "lastUpdaterPath" of the root section of
// $XDG_CONFIG_HOME/Kestrix/Updater.conf (~/.config/Kestrix/Updater.conf when that variable
// is not set), in the format IniSettingsFile describes. Both front ends therefore remember
// the same folder.
//
// Reading gives nothing whenever the desktop front end would read nothing: no file, no
// value, a value that is no string, a file with a format error. Writing replaces the file
// at once (a new file renamed over the old one, with the old one's permissions), keeps every
// other setting in it, and leaves a file with a format error as it is. Failures are silent
// to the caller, as the interface asks; writeProblem() tells the last one, and the debug
// channel the cause. One thread at a time.
class IniFolderMemory final : public FolderMemory {
public:
    // The settings file of this process's environment (settingsPath()).
    IniFolderMemory();
    // The settings file at `path`; an empty path remembers nothing.
    explicit IniFolderMemory(std::string path);

    std::optional<std::wstring> readLastUpdaterPath() override;
    void writeLastUpdaterPath(std::wstring_view folder) override;

    const std::string& path() const { return path_; }
    // Why the last write stored nothing; empty when it stored the folder.
    const std::string& writeProblem() const { return writeProblem_; }

    // Where the desktop front end keeps its settings in this environment; empty when
    // neither XDG_CONFIG_HOME nor HOME is set.
    static std::string settingsPath();

private:
    // The file's content; nothing when it cannot be read (a missing file reads as empty).
    std::optional<std::string> readFile();
    bool replaceFile(const std::string& content);

    std::string path_;
    std::string writeProblem_;
};
