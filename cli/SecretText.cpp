#include "cli/SecretText.h"

#include <string.h>

namespace kestrix {
namespace {

template <class Text>
void wipeText(Text& text) noexcept {
    // Grown to its capacity first, so that bytes past the end are overwritten as well
    // (no reallocation: the size stays within the capacity).
    text.resize(text.capacity());
    ::explicit_bzero(text.data(), text.size() * sizeof(typename Text::value_type));
    text.clear();
}

}  // namespace

void wipe(std::string& text) noexcept { wipeText(text); }

void wipe(std::wstring& text) noexcept { wipeText(text); }

}  // namespace kestrix
