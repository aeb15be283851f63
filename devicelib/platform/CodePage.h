#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ZoDor {

// A single-byte code page for names on the wire (the devices' "ANSI" code page).
//
// Both directions are tables built once through iconv. A byte that the code page leaves
// undefined decodes to the character of the same number (as U+0081 for 0x81 in
// Windows-1252), so decoding never fails; a character without a byte encodes as
// kReplacementByte. Immutable after construction, so it may be shared between threads.
class CodePage {
public:
    static constexpr char kReplacementByte = '?';

    // Throws std::invalid_argument when iconv does not know `name` or it is not single-byte.
    // "WINDOWS-1252" always works: a built-in table stands in when iconv lacks it.
    explicit CodePage(const std::string& name);

    std::string encode(std::wstring_view text) const;
    std::wstring decode(std::string_view bytes) const;
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::array<wchar_t, 256> toWide_{};
    std::unordered_map<wchar_t, unsigned char> toByte_;
};

// The code page in force: Windows-1252 unless the setting "codepage" (KESTRIX_CODEPAGE) names
// another single-byte code page that iconv knows (an unknown name falls back to Windows-1252).
std::shared_ptr<const CodePage> ansiCodePage();

// Replaces the code page in force; throws std::invalid_argument for an unknown one.
void setAnsiCodePage(const std::string& name);

std::string toAnsi(std::wstring_view text);
std::wstring fromAnsi(std::string_view bytes);

// A single byte read from a device, as one wide character (no code-page conversion).
inline wchar_t widenByte(std::uint8_t byte) { return static_cast<wchar_t>(byte); }

}  // namespace ZoDor
