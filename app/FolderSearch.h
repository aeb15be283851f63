#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The firmware folder as the updater searches it: names compare without regard to case (as
// on the file system the devices' files were made for), and matches come sorted by name
// without regard to case, so that a plan is the same on every machine.
//
// Only regular files (or links to them) match; folders never do. An unreadable folder has
// no matches (a line on the debug channel says why). Stateless; any thread.
class FolderSearch {
public:
    struct Match {
        std::wstring name;   // as the file system spells it
        std::uint32_t size;  // low 32 bits of the file size
    };

    // The files of `folder` whose names match `pattern`: "*" stands for any run of
    // characters, "?" for one, everything else for itself without regard to case.
    static std::vector<Match> find(std::wstring_view folder, std::wstring_view pattern);
    // The first of find, or nothing.
    static std::optional<Match> findFirst(std::wstring_view folder, std::wstring_view pattern);
    // The size (low 32 bits) of the file at `path`; nothing when there is none.
    static std::optional<std::uint32_t> sizeOf(std::wstring_view path);
    // Whether anything (a folder or a file) exists at `path`.
    static bool exists(std::wstring_view path);
    // `folder` + "/" + `name`; nothing when that is longer than a path may be (260
    // characters).
    static std::optional<std::wstring> join(std::wstring_view folder, std::wstring_view name);
    // Equal without regard to case.
    static bool sameName(std::wstring_view a, std::wstring_view b);
    static bool matches(std::wstring_view pattern, std::wstring_view name);
};
