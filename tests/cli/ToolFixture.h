#pragma once

// The fixture of the tool tests: each test runs kestrix (or kestrix-sim) as a user would, in a
// world of its own, so that nothing depends on the machine's ports or the user's settings.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ToolProcess.h"

namespace kxtest {

// A fresh folder (readable by every user, for the tests that run the tool unprivileged) with
// an empty COM map, an empty virtual HID folder, a home without settings and a folder for
// temporary files; environment() points the tool at them.
class ToolTest : public ::testing::Test {
protected:
    ToolTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-tool-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a test folder");
        }
        folder_ = pattern;
        ::chmod(folder_.c_str(), 0755);
        for (const char* sub : {"hid", "home", "tmp"}) {
            std::filesystem::create_directory(folder_ / sub);
            ::chmod((folder_ / sub).c_str(), 0777);
        }
        std::ofstream(comMap()).flush();
        ::chmod(comMap().c_str(), 0644);
    }
    ~ToolTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    std::string comMap() const { return path("com-map"); }
    std::string hidFolder() const { return path("hid"); }
    std::string tmpFolder() const { return path("tmp"); }
    void writeComMap(const std::string& text) const { std::ofstream(comMap()) << text; }

    std::vector<std::pair<std::string, std::optional<std::string>>> environment() const {
        return {{"KESTRIX_COM_MAP", comMap()},
                {"KESTRIX_VIRTUAL_HID_DIR", hidFolder()},
                {"KESTRIX_VENDOR_ID", std::nullopt},
                {"KESTRIX_CODEPAGE", std::nullopt},
                {"KESTRIX_CONFIG", std::nullopt},
                {"KESTRIX_DEBUG", std::nullopt},
                {"XDG_CONFIG_HOME", std::nullopt},
                {"HOME", path("home")},
                {"TMPDIR", tmpFolder()},
                {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                {"LC_ALL", "C"}};
    }

    ToolProcess::Options options(std::vector<std::string> arguments) const {
        ToolProcess::Options o;
        o.arguments = std::move(arguments);
        o.environment = environment();
        return o;
    }

    ToolProcess::Result kestrix(std::vector<std::string> arguments) const {
        return runToolProcess(KESTRIX_BINARY, options(std::move(arguments)));
    }
    ToolProcess::Result kestrix(
        std::vector<std::string> arguments,
        const std::vector<std::pair<std::string, std::optional<std::string>>>& extraEnvironment)
        const {
        ToolProcess::Options o = options(std::move(arguments));
        o.environment.insert(o.environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        return runToolProcess(KESTRIX_BINARY, o);
    }

    // Everything left in the folder for temporary files.
    std::vector<std::string> leftInTmp() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tmpFolder())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::filesystem::path folder_;
};

// The lines of `text`.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace kxtest
