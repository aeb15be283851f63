/*
 * Looks a setting up in the environment first and, if that gives nothing, in the configuration
 * file, which is opened and parsed again on each such call. setting() falls back to fromFile(),
 * which takes the path from settingsFileLocation() and searches the lines that readSettingsFile()
 * has split. On this route an unreadable file looks the same as a missing key; a caller that needs
 * the reason calls readSettingsFile() itself and looks at the error and the malformed lines.
 */
#include "devicelib/platform/Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace ZoDor {
namespace {

std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// The first line with the key decides, even when its value is empty: a later line with the same
// key is then not consulted.
std::optional<std::string> fromFile(std::string_view key) {
    const SettingsFileLocation location = settingsFileLocation();
    if (location.path.empty()) {
        return std::nullopt;
    }
    for (const SettingsFileLine& line : readSettingsFile(location.path).settings) {
        if (line.key == key) {
            return line.value.empty() ? std::nullopt : std::optional<std::string>(line.value);
        }
    }
    return std::nullopt;
}

// The whole file; nullopt with errno set when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // close() may overwrite errno, which the caller reads after the return.
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

}  // namespace

std::string settingEnvironmentName(std::string_view key) {
    std::string name = "KESTRIX_";
    // The cast to unsigned char is needed because toupper() is undefined for negative char values.
    for (char c : key) {
        name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return name;
}

const std::vector<std::string_view>& settingKeys() {
    static const std::vector<std::string_view> keys = {"vendor_id", "com_map", "virtual_hid_dir",
                                                       "codepage"};
    return keys;
}

SettingsFileLocation settingsFileLocation() {
    // Picks a path without checking that the file exists, so a wrong KESTRIX_CONFIG does not fall
    // through to the other places.
    if (const char* named = std::getenv("KESTRIX_CONFIG"); named && *named) {
        return {named, true};
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        return {std::string(xdg) + "/kestrix/kestrix.conf", false};
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return {std::string(home) + "/.config/kestrix/kestrix.conf", false};
    }
    return {};
}

SettingsFileContent readSettingsFile(const std::string& path) {
    SettingsFileContent content;
    const std::optional<std::string> text = readWholeFile(path);
    if (!text) {
        content.error = errno;
        return content;
    }
    // A view into `text`, which has to outlive the loop.
    std::string_view rest = *text;
    int number = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        ++number;
        // Cuts at the first "#" anywhere in the line, so a value cannot contain one: "com_map =
        // /a#b" yields "/a".
        if (const auto hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        if (trim(line).empty()) {
            continue;
        }
        // Only the first "=" separates, so "a=b=c" has the value "b=c". A line without "=" gets an
        // empty key and is caught by the same test as "=value", before `eq + 1` is used.
        const auto eq = line.find('=');
        const std::string key =
            eq == std::string_view::npos ? std::string() : trim(line.substr(0, eq));
        if (key.empty()) {
            content.malformedLines.push_back(number);
            continue;
        }
        content.settings.push_back({number, key, trim(line.substr(eq + 1))});
    }
    return content;
}

std::optional<std::string> setting(std::string_view key) {
    const std::string env = settingEnvironmentName(key);
    if (const char* value = std::getenv(env.c_str()); value != nullptr && *value != '\0') {
        return std::string(value);
    }
    return fromFile(key);
}

}  // namespace ZoDor
