/*
 * Tests a display's file name against a list of refusals and returns the first that applies, or
 * nothing.
 */
#include "cli/LocalFileName.h"

#include <algorithm>

namespace kestrix {

std::optional<std::string> whyNotLocalName(std::string_view name) {
    if (name.empty()) {
        return "is empty";
    }
    if (name == ".") {
        return "names the current folder";
    }
    if (name.front() == '/') {
        return "begins with '/'";
    }
    if (name.find("..") != std::string_view::npos) {
        return "holds '..'";
    }
    if (name.find_first_of("/\\") != std::string_view::npos) {
        return "holds a separator ('/' or '\\')";
    }
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // pass for control characters.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        return "holds a control character";
    }
    return std::nullopt;
}

}  // namespace kestrix
