/*
 * Resolves the name of a chosen firmware file, and of the continuation files that belong to it, to
 * files that exist on disk. members() sends the chosen path and then each formed continuation name
 * through find(), stopping at the first that is missing. find() tries the exact path and lists the
 * folder only when that fails. Nothing is kept between calls, so each call looks at the disk
 * afresh.
 */
#include "devicelib/firmware/FirmwareFileSet.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>

#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {

namespace {

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Characters are folded one by one under the current C locale, so which letters beyond ASCII match
// can depend on that locale.
bool equalIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) ==
                      std::towlower(static_cast<wint_t>(y));
           });
}

// The name in `folder` that equals `name` ignoring case, the first in name order.
std::optional<std::wstring> matchInFolder(const std::wstring& folder, std::wstring_view name) {
    // Only the listing needs "." for an empty folder. The result is still built from the empty
    // string, so "fw.h00" can become "FW.H00" but not "./FW.H00".
    const std::string native = toUtf8(folder.empty() ? std::wstring(L".") : folder);
    DIR* dir = ::opendir(native.c_str());
    if (dir == nullptr) {
        // A folder that does not exist is an ordinary "not found"; other failures are logged, but
        // the caller gets the same empty result.
        if (errno != ENOENT) {
            debugOutput(L"FirmwareFileSet::find -- cannot list " + folder + L": " +
                        fromUtf8(std::strerror(errno)));
        }
        return std::nullopt;
    }
    std::vector<std::wstring> matches;
    while (const dirent* entry = ::readdir(dir)) {
        const std::wstring candidate = fromUtf8(entry->d_name);
        if (equalIgnoringCase(candidate, name)) {
            matches.push_back(candidate);
        }
    }
    ::closedir(dir);
    // readdir gives no fixed order. Sorting makes the choice repeatable: "FW.H01" comes before
    // "fw.h01".
    std::sort(matches.begin(), matches.end());
    for (const std::wstring& match : matches) {
        std::wstring path = folder + match;
        if (isFile(toUtf8(path))) {
            return path;
        }
    }
    return std::nullopt;
}

}  // namespace

std::wstring FirmwareFileSet::baseName(std::wstring_view path) {
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring_view::npos || dot == 0) {
        return std::wstring(path);
    }
    return std::wstring(path.substr(0, dot));
}

std::wstring FirmwareFileSet::continuationName(std::wstring_view baseName, int k) {
    return std::wstring(baseName) + L".H0" + std::to_wstring(k);
}

std::optional<std::wstring> FirmwareFileSet::find(std::wstring_view path) {
    if (path.empty()) {
        return std::nullopt;
    }
    const std::wstring exact(path);
    if (isFile(toUtf8(exact))) {
        return exact;
    }
    const std::size_t slash = path.rfind(L'/');
    const std::wstring folder =
        slash == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, slash + 1));
    const std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        return std::nullopt;
    }
    return matchInFolder(folder, name);
}

std::vector<FirmwareFileSet::Member> FirmwareFileSet::members(std::wstring_view path) {
    std::vector<Member> set;
    std::optional<std::wstring> first = find(path);
    if (!first) {
        return set;
    }
    set.push_back({std::wstring(path), *first});
    // The base comes from the path as given, not from the file found. For "fw.h00" found as
    // "FW.H00", the next name is "fw.H01", and find() settles its case separately.
    const std::wstring base = baseName(path);
    for (int k = 1; k <= kMaxContinuationFiles; ++k) {
        std::wstring name = continuationName(base, k);
        std::optional<std::wstring> found = find(name);
        if (!found) {
            // A gap ends the set: with H01 and H03 present but no H02, H03 is left out.
            break;
        }
        set.push_back({std::move(name), *found});
    }
    return set;
}

}  // namespace ZoDor
