/*
 * Lists the files of one folder that fit a wildcard pattern and answers small questions about
 * paths. Names arrive from the file system as UTF-8, become wide text, and pass through one case
 * folding that serves matching, comparing and sorting alike, so the three agree on which letters
 * are equal. File system errors end as an empty result, a zero size or false instead of an
 * exception, and a search also reports them on the debug channel.
 */
#include "app/FolderSearch.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/Text.h"

namespace {

// Upper case of ASCII and Latin-1 letters, the characters file names of firmware folders
// use; others compare as they are.
wchar_t folded(wchar_t c) {
    // Lower and upper case lie 0x20 apart in both ranges, so 0xE9 becomes 0xC9. 0xF7 is the
    // division sign, and folding it would make it equal to the multiplication sign 0xD7.
    if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return static_cast<wchar_t>(c - 0x20);
    }
    return c;
}

// Orders by folded names first. Names that differ in case alone fall back to the exact comparison,
// so "A.KSF" comes before "a.ksf" whatever order the folder delivers.
bool lessIgnoringCase(const FolderSearch::Match& a, const FolderSearch::Match& b) {
    const auto cmp = [](wchar_t x, wchar_t y) { return folded(x) < folded(y); };
    if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                     cmp)) {
        return true;
    }
    if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                     cmp)) {
        return false;
    }
    return a.name < b.name;
}

std::filesystem::path osPath(std::wstring_view path) {
    return std::filesystem::path(ZoDor::toUtf8(path));
}

void reportFailure(std::wstring_view what, std::wstring_view path, const std::error_code& error) {
    ZoDor::debugOutput(std::wstring(L"FolderSearch -- ") + std::wstring(what) + L" " +
                       std::wstring(path) + L": " + ZoDor::fromUtf8(error.message()));
}

}  // namespace

bool FolderSearch::sameName(std::wstring_view a, std::wstring_view b) {
    // The sizes must agree first, as std::equal takes its length from a and would read past a
    // shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return folded(x) == folded(y); });
}

bool FolderSearch::matches(std::wstring_view pattern, std::wstring_view name) {
    // Iterative wildcard match with one back-track point for the last "*".
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::wstring_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        // A "*" in the pattern is never compared literally, even if the name contains one.
        if (p < pattern.size() &&
            (pattern[p] == L'?' || (pattern[p] != L'*' && folded(pattern[p]) == folded(name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            // The star first stands for nothing; resume remembers where its run began.
            star = p++;
            resume = n;
        } else if (star != std::wstring_view::npos) {
            // After a mismatch the last star takes one more character and the rest of the pattern
            // starts over. With "*.ksf" and "a.b.ksf", the first dot fits, "k" against "b" fails,
            // and the search goes on from "b".
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "A*" fits "A".
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<FolderSearch::Match> FolderSearch::find(std::wstring_view folder,
                                                    std::wstring_view pattern) {
    std::vector<Match> found;
    std::error_code error;
    std::filesystem::directory_iterator it(osPath(folder), error);
    if (error) {
        reportFailure(L"cannot read folder", folder, error);
        return found;
    }
    // A failing increment makes the iterator the end iterator; the loop stops, and the matches
    // found so far are still returned.
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        // Separate from error, so that one unreadable entry is not taken for a failure of the
        // whole folder.
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) {
            continue;
        }
        const std::wstring name = ZoDor::fromUtf8(it->path().filename().string());
        if (!matches(pattern, name)) {
            continue;
        }
        const std::uintmax_t size = it->file_size(entryError);
        if (entryError) {
            reportFailure(L"cannot read the size of", name, entryError);
        }
        // A file whose size cannot be read stays a match, with size 0.
        found.push_back({name, entryError ? 0U : static_cast<std::uint32_t>(size & 0xFFFFFFFFU)});
    }
    if (error) {
        reportFailure(L"cannot read folder", folder, error);
    }
    std::sort(found.begin(), found.end(), lessIgnoringCase);
    return found;
}

std::optional<FolderSearch::Match> FolderSearch::findFirst(std::wstring_view folder,
                                                           std::wstring_view pattern) {
    // The whole folder is read because the first match is the first in sorted order, not the first
    // one met.
    std::vector<Match> found = find(folder, pattern);
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

std::optional<std::uint32_t> FolderSearch::sizeOf(std::wstring_view path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(osPath(path), error);
    if (error) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(size & 0xFFFFFFFFU);
}

bool FolderSearch::exists(std::wstring_view path) {
    std::error_code error;
    // An empty path is answered without asking the file system.
    const bool present = !path.empty() && std::filesystem::exists(osPath(path), error);
    return present && !error;
}

std::optional<std::wstring> FolderSearch::join(std::wstring_view folder, std::wstring_view name) {
    std::wstring path(folder);
    path += L'/';
    path += name;
    // The limit counts the slash: a folder of 250 characters leaves room for a name of 9.
    if (path.size() > ZoDor::kMaxNameChars) {
        return std::nullopt;
    }
    return path;
}
