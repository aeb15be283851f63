// The toolkit's INI rules, as its settings files are read and written on Linux. Each rule
// below names the toolkit's behaviour that it reproduces; tests compare both on a table of
// files.
#include "app/IniSettingsFile.h"

#include <cstdint>

#include "devicelib/platform/Text.h"

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// readLine runs over every other character without looking at it. Its last two branches take
// whatever is not handled before them as ";", so a character added here needs its own branch
// there.
bool isSpecial(char c) {
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

int octalValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// Only the letters A to Z are folded, whatever the locale; bytes of UTF-8 sequences must match
// exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// One logical line from `pos` on: it ends at a line break or a ";" outside quotes; a
// backslash takes the next character (a line break too) into the line; comment lines and
// empty lines are skipped. False at the end of the data.
struct Line {
    std::size_t start = 0;
    std::size_t length = 0;
    std::size_t equals = kNone;  // the first "=" outside quotes
};

// Leaves `pos` on the character that ended the line, not behind it: the next call skips a line
// break as leading space and sees a ";" as the start of a comment. With "a=1 ;x\nb=2" the first
// call gives start 0, length 4 and pos 4; the second skips ";x" and gives "b=2" from start 7.
bool readLine(std::string_view data, std::size_t& pos, Line& line) {
    const std::size_t n = data.size();
    bool inQuotes = false;
    line.equals = kNone;
    line.start = pos;
    while (line.start < n && isSpace(data[line.start])) {
        ++line.start;
    }
    std::size_t i = line.start;
    while (i < n) {
        char c = data[i];
        while (!isSpecial(c)) {
            // The data may end inside quotes or without a line break; what was read so far is then
            // the last line.
            if (++i == n) {
                pos = i;
                line.length = i - line.start;
                return line.length > 0;
            }
            c = data[i];
        }
        ++i;
        if (c == '=') {
            // Only the first "=" separates key and value, so a value may hold more of them. `i` is
            // already one past the character, hence i - 1.
            if (!inQuotes && line.equals == kNone) {
                line.equals = i - 1;
            }
        } else if (c == '\n' || c == '\r') {
            if (i == line.start + 1) {
                ++line.start;
            } else if (!inQuotes) {
                // Steps back so that the line break is not counted in the length; withRootString
                // relies on this to keep it in place.
                --i;
                break;
            }
        } else if (c == '\\') {
            // The escaped character is passed unseen, so \" does not switch the quotes and "\;"
            // does not end the line. A two-character line break counts as one, otherwise its
            // second half would end the line.
            if (i < n) {
                const char next = data[i++];
                if (i < n) {
                    const char after = data[i];
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n')) {
                        ++i;
                    }
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (i == line.start + 1) {  // ";" first on the line: a comment
            // Looks for the line break alone, so a quote or "=" inside a comment has no effect.
            // The same call then goes on with the next line that has content; at the end of the
            // data the length stays 0 and the result is false.
            while (i < n && data[i] != '\n' && data[i] != '\r') {
                ++i;
            }
            while (i < n && isSpace(data[i])) {
                ++i;
            }
            line.start = i;
        } else if (!inQuotes) {
            --i;
            break;
        }
    }
    pos = i;
    line.length = i - line.start;
    return line.length > 0;
}

// A key as written: "%XX" and "%UXXXX" are characters, "\" separates groups.
std::wstring unescapedKey(std::string_view raw) {
    // UTF-8 is decoded before the escapes, so "%XX" is one character by its code and not a byte:
    // "%E9" is one character, "%C3%A9" is two.
    const std::wstring key = ZoDor::fromUtf8(raw);
    std::wstring result;
    std::size_t i = 0;
    while (i < key.size()) {
        const wchar_t c = key[i];
        if (c == L'\\') {
            result += L'/';
            ++i;
            continue;
        }
        if (c != L'%' || i + 1 == key.size()) {
            result += c;
            ++i;
            continue;
        }
        std::size_t first = i + 1;
        std::size_t digits = 2;
        if (key[first] == L'U') {
            ++first;
            digits = 4;
        }
        std::uint32_t value = 0;
        // With too few characters left the loop below does not run, which keeps key[first + d] in
        // range.
        bool ok = first + digits <= key.size();
        for (std::size_t d = 0; ok && d < digits; ++d) {
            const wchar_t digit = key[first + d];
            // The range check must come before the narrowing: U+0141 cut to a char would be 0x41,
            // "A", and pass for a hex digit.
            const int v = digit < 0x80 ? hexValue(static_cast<char>(digit)) : -1;
            ok = v >= 0;
            value = value * 16 + static_cast<std::uint32_t>(v < 0 ? 0 : v);
        }
        // A malformed escape is kept as written: only the "%" is copied here, and the characters
        // after it are read as ordinary ones.
        if (!ok) {
            result += L'%';
            ++i;
            continue;
        }
        result += static_cast<wchar_t>(value);
        i = first + digits;
    }
    return result;
}

// UTF-16 code units, as the toolkit's strings hold them, to a wide string.
std::wstring fromUtf16(const std::u16string& units) {
    std::wstring result;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // This needs a wchar_t that holds a whole code point, as on Linux. A half without its
        // partner becomes U+FFFD below.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            result += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) +
                                           (static_cast<char32_t>(units[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            result += L'\uFFFD';
        } else {
            result += static_cast<wchar_t>(unit);
        }
    }
    return result;
}

// The reverse of fromUtf16. Values are collected in 16-bit units because a \x escape yields one
// unit, so a pair written as two escapes can only be joined once the whole value is read.
void appendUtf16(std::u16string& units, std::wstring_view text) {
    for (const wchar_t c : text) {
        const std::uint32_t code = static_cast<char32_t>(c);
        if (code >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
    }
}

// Trailing blanks of an unquoted value, back to `limit` (what an escape or a quote ended).
void chopTrailingBlanks(std::u16string& text, std::size_t limit) {
    // For a\t followed by two blanks the limit is 2, just behind the tab from the escape: the
    // blanks go and the tab stays.
    while (text.size() > limit && (text.back() == u' ' || text.back() == u'\t')) {
        text.pop_back();
    }
}

// With isList set, `text` holds only what followed the last unquoted ",", so it must not be used
// as the value.
struct Unescaped {
    std::u16string text;
    bool isList = false;
};

// A value as written: quotes, escapes, and an unquoted "," that makes it a list.
Unescaped unescapedValue(std::string_view raw) {
    static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                           {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                           {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    Unescaped result;
    bool inQuotes = false;
    // Set by a quote in the current list element. It turns off the chopping at the end, since
    // blanks inside the quotes belong to the value and those behind the closing quote are skipped
    // at once.
    bool quoted = false;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) {
            ++i;
        }
    };
    skipBlanks();
    // The length of text that chopping must not go below; it moves up after each escape and each
    // closing quote.
    std::size_t chopLimit = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            ++i;
            if (i >= raw.size()) {
                return result;  // a lone backslash at the end ends the value unchopped
            }
            const char e = raw[i++];
            bool known = false;
            for (const auto& escape : kEscapes) {
                if (e == escape[0]) {
                    result.text += static_cast<char16_t>(escape[1]);
                    known = true;
                    break;
                }
            }
            if (known) {
                chopLimit = result.text.size();
                continue;
            }
            if (e == 'x' || octalValue(e) >= 0) {
                const bool hex = e == 'x';
                // "\x" without a hex digit adds nothing, and reading goes on with the next
                // character: "\xg" gives "g".
                if (hex && (i >= raw.size() || hexValue(raw[i]) < 0)) {
                    if (i >= raw.size()) {
                        return result;
                    }
                    chopLimit = result.text.size();
                    continue;
                }
                std::uint32_t value = hex ? 0 : static_cast<std::uint32_t>(octalValue(e));
                // Takes as many digits as follow, without a limit on their number, and keeps the
                // low 16 bits: "\x12345" gives 0x2345, "\101" gives 65. escapedValue has to guard
                // against this when a hex digit follows an escape.
                for (;;) {
                    const int digit =
                        i < raw.size() ? (hex ? hexValue(raw[i]) : octalValue(raw[i])) : -1;
                    if (digit < 0) {
                        break;
                    }
                    value = ((value << (hex ? 4 : 3)) + static_cast<std::uint32_t>(digit)) & 0xFFFF;
                    ++i;
                }
                result.text += static_cast<char16_t>(value);
                if (i >= raw.size()) {
                    return result;
                }
                chopLimit = result.text.size();
                continue;
            }
            // An escaped line break adds nothing, so a value can continue on the next line. An
            // unknown escape such as "\q" also ends up here and vanishes with its letter.
            if ((e == '\n' || e == '\r') && i < raw.size()) {
                const char after = raw[i];
                if ((after == '\n' || after == '\r') && after != e) {
                    ++i;
                }
            }
            chopLimit = result.text.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                // Blanks behind a closing quote do not count, so "a" "b" in two pairs of quotes
                // reads as ab.
                skipBlanks();
                chopLimit = result.text.size();
            }
            continue;
        }
        if (c == ',' && !inQuotes) {
            result.isList = true;
            result.text.clear();
            quoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
            continue;
        }
        // Starts behind `c`, which is thereby copied even when it is a quoted ",". A quoted run
        // also stops at each ",", which the next round copies. The stop characters are ASCII, so a
        // run never ends inside a UTF-8 sequence.
        std::size_t j = i + 1;
        while (j < raw.size() && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',') {
            ++j;
        }
        appendUtf16(result.text, ZoDor::fromUtf8(raw.substr(i, j - i)));
        i = j;
    }
    if (!quoted) {
        chopTrailingBlanks(result.text, chopLimit);
    }
    return result;
}

// The string a stored value stands for; nothing for the other types the toolkit writes with
// an "@" in front.
std::optional<std::u16string> stringOf(const std::u16string& value) {
    if (value.empty() || value.front() != u'@') {
        return value;
    }
    // The typed forms count only with their closing parenthesis. It also keeps the length below
    // from wrapping: "@String(a)" has 10 units, and 10 - 8 - 1 leaves 1.
    if (value.back() == u')') {
        static constexpr std::u16string_view kString = u"@String(";
        if (value.starts_with(kString)) {
            return value.substr(kString.size(), value.size() - kString.size() - 1);
        }
        for (const std::u16string_view other :
             {u"@ByteArray(", u"@Variant(", u"@DateTime(", u"@Rect(", u"@Size(", u"@Point("}) {
            if (value.starts_with(other)) {
                return std::nullopt;
            }
        }
        if (value == u"@Invalid()") {
            return std::nullopt;
        }
    }
    // Undoes the doubling in escapedValue: "@@home" is the string "@home". Any other "@" text
    // falls through and is kept whole.
    if (value.starts_with(u"@@")) {
        return value.substr(1);
    }
    return value;
}

// Works byte by byte: "/" becomes "\", the group separator of the file, and "a b" becomes "a%20b".
std::string escapedKey(std::string_view key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    for (const char c : key) {
        // char may be signed; without the cast a byte from 0x80 up would give a negative index
        // into kHex.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/') {
            result += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.') {
            result += c;
        } else {
            result += '%';
            result += kHex[u / 16];
            result += kHex[u % 16];
        }
    }
    return result;
}

std::string hexNumber(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    // The loop body runs at least once, so 0 gives "0". There are no leading zeros: 27 gives "1b".
    do {
        digits.insert(digits.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return digits;
}

// A string value as the toolkit writes it: "@" doubled in front, C-like escapes, UTF-8, and
// quotes when it holds ";", "," or "=" or starts or ends with a blank.
std::string escapedValue(std::wstring_view value) {
    std::wstring text(value);
    // A text with a null character is wrapped as a whole, so an "@" at its front needs no
    // doubling; stringOf takes the wrapper off again.
    if (text.find(L'\0') != std::wstring::npos) {
        text = L"@String(" + text + L")";
    } else if (!text.empty() && text.front() == L'@') {
        text.insert(text.begin(), L'@');
    }
    std::string result;
    bool needsQuotes = false;
    bool escapeNextIfHexDigit = false;
    for (const wchar_t c : text) {
        const std::uint32_t code = static_cast<char32_t>(c);
        if (c == L';' || c == L',' || c == L'=') {
            needsQuotes = true;
        }
        // The reader takes every hex digit behind "\x" into the number. The character 1 followed
        // by "b" is therefore written "\x1\x62", as "\x1b" would read back as the single character
        // 27. The flag stays set on `continue`, because this output ends in a hex escape too.
        if (escapeNextIfHexDigit && code < 0x80 && hexValue(static_cast<char>(code)) >= 0) {
            result += "\\x" + hexNumber(code);
            continue;
        }
        escapeNextIfHexDigit = false;
        switch (c) {
            case L'\0':
                result += "\\0";
                escapeNextIfHexDigit = true;
                break;
            case L'\a':
                result += "\\a";
                break;
            case L'\b':
                result += "\\b";
                break;
            case L'\f':
                result += "\\f";
                break;
            case L'\n':
                result += "\\n";
                break;
            case L'\r':
                result += "\\r";
                break;
            case L'\t':
                result += "\\t";
                break;
            case L'\v':
                result += "\\v";
                break;
            // Without the backslash a quote in the text would switch the quoting, both in readLine
            // and in unescapedValue.
            case L'"':
            case L'\\':
                result += '\\';
                result += static_cast<char>(code);
                break;
            default:
                if (code <= 0x1F) {
                    result += "\\x" + hexNumber(code);
                    escapeNextIfHexDigit = true;
                } else {
                    result += ZoDor::toUtf8(std::wstring_view(&c, 1));
                }
        }
    }
    // Unquoted, a ";" would end the line, a "," would make a list, and blanks at the ends would be
    // dropped on reading. Tabs need no check here, as they are already written as "\t".
    if (needsQuotes || (!result.empty() && (result.front() == ' ' || result.back() == ' '))) {
        result = '"' + result + '"';
    }
    return result;
}

}  // namespace

// parse() reads content_, so the content has to be moved in first. Entries hold offsets and not
// views, so they stay valid when the object is copied or moved.
IniSettingsFile::IniSettingsFile(std::string content) : content_(std::move(content)) { parse(); }

void IniSettingsFile::parse() {
    const std::string_view data = content_;
    std::size_t pos = 0;
    // The prefix for the keys that follow: empty for the root, otherwise the group name with a "/"
    // at its end.
    std::wstring section;
    Line line;
    while (readLine(data, pos, line)) {
        const std::string_view text = data.substr(line.start, line.length);
        if (text.front() == '[') {
            std::size_t close = text.find(']');
            if (close == kNone) {
                // A format error does not stop the parsing; later entries are still collected, and
                // rootString refuses the file as a whole.
                readable_ = false;
                close = text.size();
            }
            // What follows the "]" is ignored. For "[General]" `close` is 8, and the 7 characters
            // from 1 on are the name.
            const std::string_view name = trimmed(text.substr(1, close - 1));
            if (equalsIgnoringCase(name, "general")) {
                // "[%General]" stands for a group that is really called General, apart from the
                // root; only the "%" is dropped and the case is kept.
                section.clear();
            } else if (equalsIgnoringCase(name, "%general")) {
                section = ZoDor::fromUtf8(name.substr(1)) + L"/";
            } else {
                section = unescapedKey(name) + L"/";
            }
            continue;
        }
        if (line.equals == kNone) {
            if (text.front() != ';') {
                readable_ = false;
            }
            continue;
        }
        // Blanks before the "=" are not part of the key; those behind it are left to
        // unescapedValue.
        std::size_t keyEnd = line.equals;
        while (keyEnd > line.start && (data[keyEnd - 1] == ' ' || data[keyEnd - 1] == '\t')) {
            --keyEnd;
        }
        entries_.push_back({section + unescapedKey(data.substr(line.start, keyEnd - line.start)),
                            line.start, line.length, line.equals + 1});
    }
}

// Compares decoded keys with exact case, so a key spelled with "%XX" matches too. The pointers
// lead into entries_ and are valid only as long as this object is unchanged.
std::vector<const IniSettingsFile::Entry*> IniSettingsFile::rootEntries(
    std::string_view key) const {
    const std::wstring wanted = ZoDor::fromUtf8(key);
    std::vector<const Entry*> found;
    for (const Entry& entry : entries_) {
        if (entry.key == wanted) {
            found.push_back(&entry);
        }
    }
    return found;
}

std::optional<std::wstring> IniSettingsFile::rootString(std::string_view key) const {
    if (!readable_) {
        return std::nullopt;
    }
    const std::vector<const Entry*> found = rootEntries(key);
    if (found.empty()) {
        return std::nullopt;
    }
    const Entry& last = *found.back();
    // The value runs from behind the "=" to the end of the line and may be empty: for "key=ab" at
    // offset 10 the length is 10 + 6 - 14 = 2.
    const Unescaped value = unescapedValue(std::string_view(content_).substr(
        last.valueStart, last.lineStart + last.lineLength - last.valueStart));
    if (value.isList) {
        return std::nullopt;
    }
    const std::optional<std::u16string> text = stringOf(value.text);
    if (!text) {
        return std::nullopt;
    }
    return fromUtf16(*text);
}

std::string IniSettingsFile::entryLine(std::string_view key, std::wstring_view value) {
    return escapedKey(key) + "=" + escapedValue(value);
}

// Does not look at readable_, so a caller that wants to leave a file with a format error alone
// must check readable() first.
std::string IniSettingsFile::withRootString(std::string_view key, std::wstring_view value) const {
    const std::string line = entryLine(key, value);
    const std::vector<const Entry*> found = rootEntries(key);
    if (found.empty()) {
        // Root keys that stood at the top without a section now follow "[General]" and so remain
        // root keys.
        std::string result = "[General]\n" + line + "\n";
        if (!content_.empty()) {
            result += "\n" + content_;
        }
        return result;
    }
    std::string result = content_;
    // From the end, so that the earlier places stay where they are.
    for (std::size_t k = found.size(); k-- > 0;) {
        const Entry& entry = *found[k];
        if (k + 1 == found.size()) {
            // Blanks before a comment on the same line stay.
            std::size_t length = entry.lineLength;
            while (length > 0 && (result[entry.lineStart + length - 1] == ' ' ||
                                  result[entry.lineStart + length - 1] == '\t')) {
                --length;
            }
            // The line length leaves out the comment and the line break, so both survive: "key=old
            // ; note" becomes "key=new  ; note". This is the first change made, so the offsets
            // still fit `result`.
            result.replace(entry.lineStart, length, line);
            continue;
        }
        // Takes the line break along so that no empty line remains. A comment behind the entry
        // stays and becomes a line of its own.
        std::size_t end = entry.lineStart + entry.lineLength;
        if (end < result.size() && result[end] == '\n') {
            ++end;
        }
        result.erase(entry.lineStart, end - entry.lineStart);
    }
    return result;
}
