/*
 * Makes wide text from displays and library messages fit for printing as UTF-8. deviceText() and
 * oneLine() share appendEscaped(), but oneLine() handles blanks and backslashes itself before it
 * gets there.
 */
#include "cli/PrintableText.h"

#include <cstdio>

#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

bool isControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void appendEscaped(std::wstring& out, wchar_t c) {
    if (c == L'\\') {
        out += L"\\\\";
        return;
    }
    if (!isControl(c)) {
        out.push_back(c);
        return;
    }
    // Five cells hold the four characters of a text such as \x1B and the terminating null.
    wchar_t escape[5];
    std::swprintf(escape, sizeof escape / sizeof escape[0], L"\\x%02X", static_cast<unsigned>(c));
    out += escape;
}

}  // namespace

std::string deviceText(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        appendEscaped(out, c);
    }
    return ZoDor::toUtf8(out);
}

std::string oneLine(std::wstring_view message) {
    std::wstring out;
    bool blank = false;
    for (wchar_t c : message) {
        if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r') {
            // A run of blanks is only noted here and written before the next other character,
            // which drops it at both ends: "  a   b " gives "a b".
            blank = !out.empty();
            continue;
        }
        if (blank) {
            out.push_back(L' ');
            blank = false;
        }
        if (c == L'\\') {
            out.push_back(c);  // library texts hold paths such as \\.\COM3
        } else {
            appendEscaped(out, c);
        }
    }
    return ZoDor::toUtf8(out);
}

}  // namespace kestrix
