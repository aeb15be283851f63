#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

// The updater's user texts in one language, by id (103 to 174), read from the front end's
// text resource. Immutable after construction; safe to share between threads.
//
// Resource format (UTF-8): one text per line, the decimal id, blanks, then the text between
// the first and the last double quote of the line, taken exactly (blanks and all). Lines
// starting with "#" and lines without an id and two quotes are ignored; a later line for the
// same id replaces an earlier one.
class StringTable {
public:
    StringTable() = default;
    explicit StringTable(std::string_view resource);

    // The text of `id`, cut to maxCharsFor(id) - 1 characters; empty when the table has none.
    std::wstring loadString(int id) const;
    // The buffer size (with the terminator) a text is loaded into: 300 for the confirmation
    // questions, 500 for the retry question and the no-space message, 200 for the result
    // messages, 100 for every other text.
    static std::size_t maxCharsFor(int id);

    std::size_t size() const { return texts_.size(); }

private:
    std::map<int, std::wstring> texts_;
};
