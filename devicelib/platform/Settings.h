#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZoDor {

// The library's few settings, each read where it is used (nothing is cached, so a test can
// change one between cases):
//
//   key              environment variable        meaning
//   vendor_id        KESTRIX_VENDOR_ID           USB vendor id of the displays, 4 hex digits
//   com_map          KESTRIX_COM_MAP             file mapping COM numbers to tty paths
//   virtual_hid_dir  KESTRIX_VIRTUAL_HID_DIR     folder of the virtual HID devices
//   codepage         KESTRIX_CODEPAGE            single-byte code page of names on the wire
//
// The environment variable wins; otherwise the key is looked up in the configuration file
// named by KESTRIX_CONFIG, else $XDG_CONFIG_HOME/kestrix/kestrix.conf, else
// ~/.config/kestrix/kestrix.conf. The file holds "key = value" lines; "#" starts a comment.
// An empty value counts as unset.
std::optional<std::string> setting(std::string_view key);

// The environment variable that stands for `key` ("vendor_id" -> "KESTRIX_VENDOR_ID").
std::string settingEnvironmentName(std::string_view key);

// The keys of the table above, in its order.
const std::vector<std::string_view>& settingKeys();

// The configuration file that setting() reads, and whether KESTRIX_CONFIG named it. The path
// is empty when there is no home folder to look in.
struct SettingsFileLocation {
    std::string path;
    bool named = false;
};
SettingsFileLocation settingsFileLocation();

// The configuration file as setting() reads it, for checks that name a file and a line.
// Lines count from 1. `settings` holds every "key = value" line in file order (of a key that
// appears twice, setting() takes the first); `malformedLines` the lines that are neither
// blank, a comment nor "key = value". `error` is the errno of a file that cannot be opened or
// read, 0 otherwise.
struct SettingsFileLine {
    int line = 0;
    std::string key;
    std::string value;
};
struct SettingsFileContent {
    std::vector<SettingsFileLine> settings;
    std::vector<int> malformedLines;
    int error = 0;
};
SettingsFileContent readSettingsFile(const std::string& path);

}  // namespace ZoDor
