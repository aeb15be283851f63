#pragma once

#include <string>
#include <string_view>

#include "devicelib/core/StrategySelection.h"

namespace kestrix {

// A strategy family (a class name the strategy selection gives) in words for people:
// "DiRevAzVersion103MaintenanceStrategy" -> "DiRevAz 1.03", "EpromVersion11FirmwareUploadStrategy"
// -> "EPROM loader", a null strategy -> "not available". A name the table does not know stays
// as it is.
std::string familyWords(std::wstring_view family);

// The key of an interface in JSON objects: "serviceInformation", "serialNumber", ...
std::string interfaceKey(ZoDor::StrategyInterface which);

}  // namespace kestrix
