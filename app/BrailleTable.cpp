/*
 * Turns a braille table file into 256 dot patterns indexed by character code. The constructor
 * takes the table's name from the path, chooses the format by extension, loads the file into one
 * string and passes it to one of two line parsers. Both split it with linesOf and decode patterns
 * with dotString; their views point into that string, which lives until the constructor returns.
 * Codes that the file leaves out keep pattern 0.
 */
#include "app/BrailleTable.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "devicelib/firmware/WinFile.h"
#include "devicelib/platform/Text.h"

namespace {

constexpr std::string_view kSearchBackwardsMarker = "{SearchBackwards}";
constexpr int kReadChunk = 64 * 1024;

std::string readWholeFile(std::wstring_view path) {
    ZoDor::WinFile file(path, ZoDor::WinFile::kRead);
    std::string text;
    std::vector<std::uint8_t> chunk(kReadChunk);
    for (;;) {
        const int count = file.readBuffer(chunk.data(), kReadChunk);
        if (count <= 0) {
            break;
        }
        text.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(count));
    }
    return text;
}

// The non-empty lines of `text`; "\r" before "\n" stays in its line.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty()) {
            lines.push_back(line);
        }
        // A last line without "\n" takes the rest of the text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

std::uint8_t dotString(std::string_view text) {
    std::uint8_t pattern = 0;
    for (char c : text) {
        if (c < '1' || c > '8') {
            break;
        }
        // "1245" sets bits 0, 1, 3 and 4, giving 0x1B; repeating a digit changes nothing.
        pattern = static_cast<std::uint8_t>(pattern | (1U << (c - '1')));
    }
    return pattern;
}

// The decimal number at the start of `text`, reduced to its low 8 bits digit by digit.
std::uint8_t lowByteOfNumber(std::string_view text) {
    unsigned value = 0;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            break;
        }
        // Masking at each digit keeps the value from overflowing: "300" goes 3, 30, 300 and ends
        // as 44.
        value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xFFU;
    }
    return static_cast<std::uint8_t>(value);
}

std::wstring lowerCase(std::wstring_view text) {
    std::wstring lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) {
        return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    });
    return lower;
}

}  // namespace

BrailleTable::BrailleTable(std::wstring_view path) {
    const std::size_t slash = path.rfind(L'/');
    const std::size_t nameStart = slash == std::wstring_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind(L'.');
    // A dot in a folder does not cut the name: "v1.2/table" gives "table".
    const bool dotInName = dot != std::wstring_view::npos && dot >= nameStart;
    const std::size_t nameEnd = dotInName ? dot : path.size();
    name = ZoDor::cutText(path.substr(nameStart, nameEnd - nameStart), kMaxNameChars);

    const std::wstring extension =
        dot == std::wstring_view::npos ? std::wstring() : lowerCase(path.substr(dot));
    const bool jbt = extension == L".jbt";
    // Returns before the file is opened, so only the name is set.
    if (!jbt && extension != L".asc") {
        return;
    }
    const std::string text = readWholeFile(path);
    searchBackwards = text.find(kSearchBackwardsMarker) != std::string::npos;
    if (jbt) {
        readJbt(text);
    } else {
        readAsc(text);
    }
}

void BrailleTable::readAsc(std::string_view text) {
    const std::vector<std::string_view> lines = linesOf(text);
    for (std::size_t k = 1; k < lines.size() && k <= kCodes; ++k) {
        dots[k - 1] = dotString(lines[k]);
    }
}

void BrailleTable::readJbt(std::string_view text) {
    for (std::string_view line : linesOf(text)) {
        line = line.substr(0, line.find(';'));
        if (line.find('[') != std::string_view::npos && line.find(']') != std::string_view::npos) {
            continue;
        }
        // Searching from index 1 lets "==12" define "=" itself, and a hit proves that line[0] and
        // line[1] exist.
        const std::size_t separator = line.find('=', 1);
        if (separator == std::string_view::npos) {
            continue;
        }
        std::uint8_t code = static_cast<std::uint8_t>(line[0]);
        // "\65=1" sets code 65, while "\=1" sets the backslash's own code.
        if (line[0] == '\\' && line[1] != '=') {
            code = lowByteOfNumber(line.substr(1));
        }
        dots[code] = dotString(line.substr(separator + 1));
    }
}
