/*
 * Looks through the library's settings and tells the user about values that will not work. The
 * configuration file is read first, and its usable lines are kept with the place they came from.
 * Each later check asks source() for its setting, which prefers the environment to the file, and
 * reports a bad value with that place. Problems give a warning and the checks go on, except for a
 * bad vendor id, which ends them with an exception.
 */
#include "cli/SettingsCheck.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/Console.h"
#include "cli/ToolFailure.h"
#include "devicelib/platform/CodePage.h"
#include "devicelib/platform/ComPortMap.h"
#include "devicelib/platform/HidVendorId.h"
#include "devicelib/platform/Settings.h"
#include "devicelib/platform/VirtualHidPath.h"

namespace kestrix {
namespace {

constexpr std::string_view kNotUsed = "; the line is not used";

// A setting's value and where it comes from: "KESTRIX_CODEPAGE" or "FILE line N".
struct Source {
    std::string value;
    std::string where;
};

class Checker {
public:
    explicit Checker(Console& console) : console_(console) {}

    // readFile has to run first because source() looks in the map it fills. The vendor id follows,
    // so a bad one throws before the code page, the COM map and the folders are looked at, but
    // after the warnings about the file's lines are written.
    void run() {
        readFile();
        checkVendorId();
        checkCodePage();
        checkComMap();
        checkVirtualHidFolders();
    }

private:
    void readFile() {
        location_ = ZoDor::settingsFileLocation();
        // Without a path there is no file to read: fromFile_ stays empty, and only environment
        // variables can supply values.
        if (location_.path.empty()) {
            return;
        }
        const ZoDor::SettingsFileContent content = ZoDor::readSettingsFile(location_.path);
        if (content.error != 0) {
            // A default file that does not exist is a normal case and gives no warning. A file
            // named by the user is reported for any error, ENOENT included, and the default one
            // for any other error, such as EACCES.
            if (location_.named || content.error != ENOENT) {
                console_.warning("configuration file " + location_.path +
                                 (location_.named ? " (named by KESTRIX_CONFIG)" : "") +
                                 " cannot be read (" + std::strerror(content.error) +
                                 "); its settings are not used");
            }
            return;
        }
        for (int line : content.malformedLines) {
            console_.warning(at(line) + " is not \"key = value\"" + std::string(kNotUsed));
        }
        std::map<std::string, int> firstLine;
        for (const ZoDor::SettingsFileLine& line : content.settings) {
            if (!known(line.key)) {
                console_.warning(at(line.line) + ": unknown setting '" + line.key +
                                 "' (known: " + knownList() + ")" + std::string(kNotUsed));
                continue;
            }
            if (const auto first = firstLine.find(line.key); first != firstLine.end()) {
                console_.warning(at(line.line) + ": " + line.key + " is set again (first on line " +
                                 std::to_string(first->second) + ")" + std::string(kNotUsed));
                continue;
            }
            // Noted even when the value is empty, so an empty first line still claims its key and
            // a later one is reported as a repeat.
            firstLine.emplace(line.key, line.line);
            // An empty value is not stored, so the setting counts as not set and its check is
            // skipped.
            if (!line.value.empty()) {
                fromFile_[line.key] = {line.value, at(line.line)};
            }
        }
    }

    // Finds the value that counts: the environment variable if it is set and not empty, otherwise
    // the file's line, otherwise nothing. The place goes along with the value so that a warning
    // names the variable or line the user has to change.
    std::optional<Source> source(const std::string& key) const {
        const std::string variable = ZoDor::settingEnvironmentName(key);
        if (const char* value = std::getenv(variable.c_str()); value != nullptr && *value != '\0') {
            return Source{value, variable};
        }
        if (const auto it = fromFile_.find(key); it != fromFile_.end()) {
            return it->second;
        }
        return std::nullopt;
    }

    void checkVendorId() const {
        const auto vendor = source("vendor_id");
        if (vendor && !ZoDor::parseHidVendorId(vendor->value)) {
            throw ToolFailure(Cause::Settings,
                              vendor->where + ": vendor_id '" + vendor->value +
                                  "' is not four hexadecimal digits; no USB-HID display "
                                  "could be found");
        }
    }

    void checkCodePage() const {
        const auto codePage = source("codepage");
        if (!codePage) {
            return;
        }
        // The page is built only to see whether its constructor refuses the name. Just
        // std::invalid_argument becomes a warning; another exception would leave the check.
        try {
            ZoDor::CodePage page(codePage->value);
        } catch (const std::invalid_argument&) {
            console_.warning(codePage->where + ": codepage '" + codePage->value +
                             "' is not a single-byte code page that iconv knows; WINDOWS-1252 "
                             "is used");
        }
    }

    void checkComMap() const {
        const auto map = source("com_map");
        if (!map) {
            return;
        }
        const ZoDor::ComPortMapCheck check = ZoDor::checkComPortMapFile(map->value);
        if (check.error != 0) {
            console_.warning(map->where + ": COM map " + map->value + " cannot be read (" +
                             std::strerror(check.error) + "); no COM port is searched");
            return;
        }
        // These line numbers count in the COM map itself, not in the configuration file, so the
        // text starts with the map's path.
        for (const ZoDor::ComPortMapIssue& issue : check.issues) {
            console_.warning("COM map " + map->value + " line " + std::to_string(issue.line) + " " +
                             issue.problem + std::string(kNotUsed));
        }
    }

    void checkVirtualHidFolders() const {
        const auto folders = source("virtual_hid_dir");
        if (!folders) {
            return;
        }
        // The setting only decides whether to look and which place to name. The folders themselves
        // come from the library, so its way of reading the value is not repeated here.
        for (const std::string& folder : ZoDor::virtualHidDirectories()) {
            struct stat st {};
            // stat follows symbolic links, so a link to a folder is accepted like the folder
            // itself.
            if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                console_.warning(folders->where + ": virtual HID folder " + folder +
                                 " does not exist");
            }
        }
    }

    std::string at(int line) const { return location_.path + " line " + std::to_string(line); }

    static bool known(const std::string& key) {
        for (std::string_view k : ZoDor::settingKeys()) {
            if (k == key) {
                return true;
            }
        }
        return false;
    }

    static std::string knownList() {
        std::string list;
        for (std::string_view k : ZoDor::settingKeys()) {
            list += (list.empty() ? "" : ", ") + std::string(k);
        }
        return list;
    }

    Console& console_;
    ZoDor::SettingsFileLocation location_;
    std::map<std::string, Source> fromFile_;
};

}  // namespace

void checkSettings(Console& console) { Checker(console).run(); }

}  // namespace kestrix
