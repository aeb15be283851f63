#pragma once

#include <string>

#include "devicelib/core/DeviceNameSource.h"

namespace ZoDor {

// The name source for callers that have none: the name is empty. Stateless, shareable.
class NoDeviceNameSource final : public DeviceNameSource {
public:
    std::wstring getName() const override { return {}; }
};

}  // namespace ZoDor
