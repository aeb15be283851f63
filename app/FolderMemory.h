#pragma once

#include <optional>
#include <string>
#include <string_view>

// The firmware folder chosen last time, kept between runs by the front end (the desktop
// front end keeps it in QSettings "Kestrix"/"Updater", value "lastUpdaterPath"). Failures
// are silent: nothing remembered, nothing stored.
class FolderMemory {
public:
    // The remembered folder, at most 260 characters; nothing when none is kept.
    virtual std::optional<std::wstring> readLastUpdaterPath() = 0;
    virtual void writeLastUpdaterPath(std::wstring_view folder) = 0;
    virtual ~FolderMemory() = default;

protected:
    FolderMemory() = default;
    FolderMemory(const FolderMemory&) = default;
    FolderMemory& operator=(const FolderMemory&) = default;
};

// Remembers nothing.
class NoFolderMemory final : public FolderMemory {
public:
    std::optional<std::wstring> readLastUpdaterPath() override { return std::nullopt; }
    void writeLastUpdaterPath(std::wstring_view) override {}
};
