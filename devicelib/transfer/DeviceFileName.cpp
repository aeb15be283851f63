/*
 * Turns wide names into the ANSI bytes a display stores: cut at the first NUL, check, convert.
 * target() checks a source and target pair and hands the trimmed target to toAnsi(), which repeats
 * the cut and the length check for callers that use it directly.
 */
#include "devicelib/transfer/DeviceFileName.h"

#include "devicelib/core/error/ProtocolException.h"
#include "devicelib/platform/CodePage.h"

namespace ZoDor {

std::wstring_view DeviceFileName::untilNul(std::wstring_view name) {
    const std::size_t nul = name.find(L'\0');
    return nul == std::wstring_view::npos ? name : name.substr(0, nul);
}

std::string DeviceFileName::target(std::wstring_view source, std::wstring_view target,
                                   const TargetRules& rules) {
    source = untilNul(source);
    target = untilNul(target);
    if (source.empty()) {
        raise<IllegalSourceFileNameException>({rules.prefix, rules.emptySourceText});
    }
    if (target.empty()) {
        raise<IllegalTargetFileNameException>({rules.prefix, L"Empty target file name."});
    }
    const std::size_t start = target.find_first_not_of(L" \t");
    // A target of blanks only gives npos, and substr(npos) would throw std::out_of_range, so that
    // case becomes an empty view.
    const std::wstring_view trimmed =
        start == std::wstring_view::npos ? std::wstring_view{} : target.substr(start);
    // The limit counts what is left after trimming: with maxChars 260, two blanks and 260
    // characters pass.
    if (trimmed.size() > rules.maxChars) {
        raise<IllegalTargetFileNameException>({rules.prefix, kTooLongText});
    }
    return toAnsi(trimmed, rules.maxChars, rules.prefix);
}

std::string DeviceFileName::toAnsi(std::wstring_view name, std::size_t maxBytes,
                                   std::wstring_view prefix) {
    name = untilNul(name);
    // One byte per character in a single-byte code page: the size is known before converting.
    if (name.size() > maxBytes) {
        raise<IllegalTargetFileNameException>({prefix, kTooLongText});
    }
    return ZoDor::toAnsi(name);
}

}  // namespace ZoDor
