#pragma once

#include <string>

namespace kestrix {

class LocalDownload;
struct ChosenDevice;
struct ToolContext;

// kestrix files get NAME [LOCAL]: one file from the display into `target` (LocalDownload.h,
// which has already checked the local side). The file's size, for the progress line, comes
// from the display's file list where it can give one. Ctrl-C cancels at the next block (the
// stop hook calls the device's cancelTransfer): the display is told, nothing is left locally,
// and the command ends with the stop's exit code. With --json the progress and the result
// are one object per line.
class FileDownload {
public:
    FileDownload(ToolContext& context, ChosenDevice& chosen) : context_(context), chosen_(chosen) {}

    int run(const std::string& deviceName, LocalDownload& target);

private:
    ToolContext& context_;
    ChosenDevice& chosen_;
};

}  // namespace kestrix
