/*
 * Copies a pattern from left to right, putting the given texts in place of its placeholders; "%d"
 * takes ready text just like "%s".
 */
#include "app/TextFormat.h"

std::wstring fillPlaceholders(std::wstring_view pattern,
                              std::initializer_list<std::wstring_view> values,
                              std::size_t maxChars) {
    std::wstring result;
    const std::wstring_view* next = values.begin();
    for (std::size_t i = 0; i < pattern.size() && result.size() < maxChars; ++i) {
        const wchar_t c = pattern[i];
        const wchar_t following = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
        if (c == L'%' && (following == L's' || following == L'd')) {
            if (next != values.end()) {
                result.append(*next);
                ++next;
            }
            ++i;
        } else if (c == L'%' && following == L'%') {
            result.push_back(L'%');
            ++i;
        } else {
            result.push_back(c);
        }
    }
    // The loop checks the length only between steps, so one value can overshoot: "ab%s" with
    // "wxyz" and a limit of 5 reaches 6 and is cut to "abwxy".
    if (result.size() > maxChars) {
        result.resize(maxChars);
    }
    return result;
}
