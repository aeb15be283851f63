#pragma once

#include "app/FolderMemory.h"

// The remembered firmware folder in QSettings "Kestrix"/"Updater", value "lastUpdaterPath"
// (on Linux ~/.config/Kestrix/Updater.conf). A value that is not a text counts as none.
class QtFolderMemory final : public FolderMemory {
public:
    std::optional<std::wstring> readLastUpdaterPath() override;
    void writeLastUpdaterPath(std::wstring_view folder) override;
};
