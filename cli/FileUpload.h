#pragma once

#include <cstdint>
#include <string>

namespace kestrix {

struct ChosenDevice;
struct ToolContext;

// What kestrix files put sends with the file.
struct UploadOptions {
    int tableNumber = 0;         // Vellix displays: the braille table the file is shown with
    std::uint8_t attribute = 1;  // the header's attribute byte, as the updater sends it
};

// kestrix files put LOCAL [NAME]: one local file onto the display, as NAME (the local file's
// name when not given). Ctrl-C cancels at the next block (the stop hook calls the device's
// cancelTransfer; the display is told). A Vellix display keeps eight characters of a name:
// a longer one is sent with a warning. With --json the progress and the result are one object
// per line.
class FileUpload {
public:
    FileUpload(ToolContext& context, ChosenDevice& chosen) : context_(context), chosen_(chosen) {}

    // Throws ToolFailure before a display is chosen when `local` is no file that can be sent.
    static void requireLocalFile(const std::string& local);

    int run(const std::string& local, std::string deviceName, const UploadOptions& options);

private:
    ToolContext& context_;
    ChosenDevice& chosen_;
};

}  // namespace kestrix
