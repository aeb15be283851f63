/*
 * Parses the text resource line by line into a map from id to text, and cuts a text to its buffer
 * size only when it is loaded, so the map holds full texts.
 */
#include "app/StringTable.h"

#include <charconv>

#include "app/UpdaterTexts.h"
#include "devicelib/platform/Text.h"

namespace {

struct TextMaximum {
    int id;
    std::size_t maxChars;
};

constexpr TextMaximum kMaxima[] = {
    {UpdaterText::kConfirmWithSerial, 300}, {UpdaterText::kConfirmWithoutSerial, 300},
    {UpdaterText::kRetryQuestion, 500},     {UpdaterText::kNoSpaceForTable, 500},
    {UpdaterText::kUpdateComplete, 200},    {UpdaterText::kUpdateFailed, 200},
};
constexpr std::size_t kDefaultMaxChars = 100;

}  // namespace

StringTable::StringTable(std::string_view resource) {
    while (!resource.empty()) {
        const std::size_t end = resource.find('\n');
        std::string_view line = resource.substr(0, end);
        // The last line may lack a line break; `end` is then npos and the rest is used up.
        resource.remove_prefix(end == std::string_view::npos ? resource.size() : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        int id = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), id);
        const std::size_t open = line.find('"');
        const std::size_t close = line.rfind('"');
        // from_chars skips no blanks, so a line with a blank before its id is ignored. Equal
        // positions mean a single quote character.
        if (error != std::errc() || rest == line.data() || open == std::string_view::npos ||
            close == open) {
            continue;
        }
        // Quotes between the first and the last one stay in the text.
        texts_[id] = ZoDor::fromUtf8(line.substr(open + 1, close - open - 1));
    }
}

std::wstring StringTable::loadString(int id) const {
    const auto found = texts_.find(id);
    if (found == texts_.end()) {
        return {};
    }
    // One place is left for the terminator: a limit of 100 gives at most 99 characters.
    return ZoDor::cutText(found->second, maxCharsFor(id) - 1);
}

std::size_t StringTable::maxCharsFor(int id) {
    for (const TextMaximum& entry : kMaxima) {
        if (entry.id == id) {
            return entry.maxChars;
        }
    }
    return kDefaultMaxChars;
}
