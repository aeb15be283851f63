#pragma once

#include <string_view>

#include "cli/FirmwareLoaders.h"
#include "devicelib/core/UploadStep.h"

namespace kestrix {

// A step of a firmware upload (the library's step codes) in words for people, as the loader
// that reports it does the step: the IAP loader reports its restart into the loader as the
// step "switching to EPROM mode", for example. Lower case, to stand in a line or after a
// colon: "switching to EPROM mode", "restarting into the IAP loader".
std::string_view stepWords(ZoDor::UploadStep step, FirmwareLoader loader);

// The step's key for JSON: "switchingToEpromMode"; "unknownStep" for a code the table does
// not know.
std::string_view stepKey(ZoDor::UploadStep step);

// Whether a failure at or after this step may have left the display without a whole
// firmware (its flash erased or partly written).
bool stepTouchesFlash(ZoDor::UploadStep step);

}  // namespace kestrix
