#include "devicelib/platform/Settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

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

std::string configFilePath() {
    if (const char* explicitPath = std::getenv("KESTRIX_CONFIG"); explicitPath && *explicitPath) {
        return explicitPath;
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        return std::string(xdg) + "/kestrix/kestrix.conf";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/.config/kestrix/kestrix.conf";
    }
    return {};
}

std::optional<std::string> fromFile(std::string_view key) {
    const std::string path = configFilePath();
    if (path.empty()) {
        return std::nullopt;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        if (trim(std::string_view(line).substr(0, eq)) == key) {
            std::string value = trim(std::string_view(line).substr(eq + 1));
            return value.empty() ? std::nullopt : std::optional<std::string>(value);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string settingEnvironmentName(std::string_view key) {
    std::string name = "KESTRIX_";
    for (char c : key) {
        name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return name;
}

std::optional<std::string> setting(std::string_view key) {
    const std::string env = settingEnvironmentName(key);
    if (const char* value = std::getenv(env.c_str()); value != nullptr && *value != '\0') {
        return std::string(value);
    }
    return fromFile(key);
}

}  // namespace ZoDor
