#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A settings file in the INI format of the desktop front end's toolkit (QSettings on Linux,
// UTF-8), read the way the toolkit reads it and changed without the toolkit, so that both
// front ends share one file.
//
// Reading follows the toolkit: lines end at an unquoted line break; ";" starts a comment;
// "[General]" (any case) and keys before any section are the root; a value may be quoted,
// holds C-like escapes (\n, \", \\, \xHH, octal) and is a list when it has an unquoted ",";
// a later line for the same key wins; values that start with "@" name other types
// ("@ByteArray(...)", "@Invalid()", ...) except "@@...", which is a string. A line that is no
// section, no comment and has no "=" is a format error, and then the toolkit reads nothing
// from the file.
//
// Writing changes one root key and keeps every other byte of the file.
//
// A value type; no I/O.
class IniSettingsFile {
public:
    explicit IniSettingsFile(std::string content);

    // Whether the toolkit reads the file without a format error.
    bool readable() const { return readable_; }
    // The string that the root key `key` holds; nothing when the key is missing, when its
    // value is not a string (a list, a byte array, ...) or when the file is not readable.
    std::optional<std::wstring> rootString(std::string_view key) const;
    // The file with the root key `key` set to the string `value`, written as the toolkit
    // writes it: the key's last line replaced (its earlier lines removed), or a "[General]"
    // section with the key put in front of everything else.
    std::string withRootString(std::string_view key, std::wstring_view value) const;

    const std::string& content() const { return content_; }

    // "key=value" as the toolkit writes a root string entry (without the line end).
    static std::string entryLine(std::string_view key, std::wstring_view value);

private:
    struct Entry {
        std::wstring key;  // with its section ("Group/key"); root keys have no "/"
        std::size_t lineStart;
        std::size_t lineLength;
        std::size_t valueStart;
    };

    void parse();
    // The root entries of `key`, in file order.
    std::vector<const Entry*> rootEntries(std::string_view key) const;

    std::string content_;
    std::vector<Entry> entries_;
    bool readable_ = true;
};
