/*
 * Pins down the text helpers and the code-page conversion by feeding fixed strings and comparing
 * exact results: bounded copies with their terminator, the 260-character name string, UTF-8 with
 * broken input, and single-byte encoding in both directions. One test swaps the code page that
 * toAnsi and fromAnsi share across the process, so it has to put WINDOWS-1252 back before it ends.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "devicelib/platform/CodePage.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {
namespace {

TEST(Text, CopyBoundedCutsAndAlwaysTerminates) {
    struct Case {
        std::wstring_view text;
        std::size_t capacity;
        std::wstring expected;
    };
    // The capacity counts the terminator: with capacity 3, abc is cut to ab plus the zero, and
    // with capacity 1 only the zero fits.
    const Case cases[] = {
        {L"abc", 10, L"abc"}, {L"abc", 4, L"abc"}, {L"abc", 3, L"ab"},
        {L"abc", 1, L""},     {L"", 5, L""},
    };
    for (const Case& c : cases) {
        wchar_t buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        const std::size_t copied = copyBounded(buffer, c.capacity, c.text);
        EXPECT_EQ(std::wstring(buffer), c.expected) << c.capacity;
        EXPECT_EQ(copied, c.expected.size());
        EXPECT_EQ(buffer[c.capacity], L'#') << "wrote past the capacity";
    }
    EXPECT_EQ(copyBounded(nullptr, 5, L"abc"), 0u);
}

TEST(Text, NameStringHoldsAt260Characters) {
    const std::wstring long_(300, L'p');
    NameString name(long_);
    EXPECT_EQ(name.size(), 260u);
    EXPECT_EQ(name.view(), std::wstring_view(long_).substr(0, 260));
    EXPECT_EQ(name.c_str()[260], L'\0');
    name = L"short";
    EXPECT_EQ(name.str(), L"short");
}

TEST(Text, Utf8RoundTripAndInvalidInput) {
    const std::wstring text = L"M\u00fcller \u20ac \U0001F600";
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);
    EXPECT_EQ(toUtf8(L"\u00e4"), "\xC3\xA4");
    // The literal is split because a hex escape takes every hex digit that follows, so the b would
    // otherwise be read as part of it.
    EXPECT_EQ(fromUtf8("a\xFF"
                       "b"),
              L"a\uFFFDb");
    EXPECT_EQ(fromUtf8("\xC3"), L"\uFFFD");            // cut sequence
    EXPECT_EQ(fromUtf8("\xC0\xAF"), L"\uFFFD\uFFFD");  // overlong form
}

TEST(CodePage, Windows1252EncodesGermanTextAndReplacesTheRest) {
    const CodePage cp("WINDOWS-1252");
    EXPECT_EQ(cp.encode(L"\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc\u00df"),
              "\xC4\xD6\xDC\xE4\xF6\xFC\xDF");
    EXPECT_EQ(cp.encode(L"\u20ac"), "\x80");
    // No byte for these: the replacement byte, one per character, never an exception.
    EXPECT_EQ(cp.encode(L"a\u4e2d\U0001F600b"), "a??b");
    EXPECT_EQ(CodePage::kReplacementByte, '?');
}

TEST(CodePage, DecodingNeverFails) {
    const CodePage cp("WINDOWS-1252");
    EXPECT_EQ(cp.decode("\xE4\x80"), L"\u00e4\u20ac");
    // Bytes the code page leaves undefined keep their number.
    EXPECT_EQ(cp.decode("\x81\x8D\x8F\x90\x9D"), L"\u0081\u008d\u008f\u0090\u009d");
    // Decoding has to map the 255 byte values to different characters that encode back, including
    // the undefined ones; otherwise some byte would return as the replacement byte or another
    // value.
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp.encode(cp.decode(one)), one) << b;
    }
}

TEST(CodePage, OtherSingleByteCodePagesAndUnknownNames) {
    const CodePage latin9("ISO-8859-15");
    EXPECT_EQ(latin9.encode(L"\u20ac"), "\xA4");
    EXPECT_THROW(CodePage("NO-SUCH-CODE-PAGE"), std::invalid_argument);
    EXPECT_THROW(CodePage("UTF-16"), std::invalid_argument);
}

TEST(CodePage, ProcessCodePageIsWindows1252AndReplaceable) {
    EXPECT_EQ(toAnsi(L"\u00fc"), "\xFC");
    EXPECT_EQ(fromAnsi("\xFC"), L"\u00fc");
    setAnsiCodePage("ISO-8859-15");
    EXPECT_EQ(toAnsi(L"\u20ac"), "\xA4");
    setAnsiCodePage("WINDOWS-1252");
    EXPECT_EQ(toAnsi(L"\u20ac"), "\x80");
    // A failed switch leaves the current code page in place, which the name check after it shows.
    EXPECT_THROW(setAnsiCodePage("NO-SUCH-CODE-PAGE"), std::invalid_argument);
    EXPECT_EQ(ansiCodePage()->name(), "WINDOWS-1252");
}

TEST(CodePage, DeviceBytesWidenOneToOne) {
    EXPECT_EQ(widenByte(0x41), L'A');
    EXPECT_EQ(widenByte(0xFC), L'\u00fc');
    EXPECT_EQ(widenByte(0x80), static_cast<wchar_t>(0x80));  // no code-page conversion
}

}  // namespace
}  // namespace ZoDor
