#pragma once

#include <string>

namespace kestrix {

struct ToolContext;

// kestrix firmware upload PATH: the main firmware onto the chosen display.
//  1. The firmware is checked for both loaders; when neither takes it, it is refused before a
//     display is looked for (InvalidFirmware, exit 1).
//  2. The display is chosen (DeviceChoice.h); a model without a firmware upload ends with the
//     not-supported line (exit 1); a firmware its loader would not take is refused with that
//     loader's fault, nothing sent.
//  3. The upload runs with its steps in words and a progress line (FirmwareUploadReport); the
//     result is one line ({"event": "result", ...} with --json, after the step and progress
//     objects, one object per line).
// Ctrl-C asks the loader to stop at its next cancel point (the stop hook calls the device's
// cancelTransfer). The EPROM loader then returns as if done; either way the command ends
// with "cancelled" and the stop's exit code, and says that the display needs the upload again
// once its flash was touched. A failure names the step it happened in.
class FirmwareUpload {
public:
    explicit FirmwareUpload(ToolContext& context) : context_(context) {}

    int run(const std::string& path);

private:
    ToolContext& context_;
};

}  // namespace kestrix
