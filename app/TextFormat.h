#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// Fills the placeholders of a user text: each "%s" or "%d" takes the next of `values` (an
// empty text when they run out), "%%" stands for "%", anything else is copied. The values
// are inserted as they are, never read as placeholders themselves. The result is cut to
// `maxChars` characters.
std::wstring fillPlaceholders(std::wstring_view pattern,
                              std::initializer_list<std::wstring_view> values,
                              std::size_t maxChars);
