#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace ZoDor
