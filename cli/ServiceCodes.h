#pragma once

#include <string_view>
#include <vector>

namespace kestrix {

// A service code with a short English description of what a device offers with it.
struct ServiceCode {
    int code;
    std::string_view meaning;
};

// Every service code the library knows, ascending.
const std::vector<ServiceCode>& serviceCodes();

}  // namespace kestrix
