/*
 * Translates between the ids, socket files and library paths of simulated HID devices. Folders
 * come from one setting and are resolved first, so that different spellings of an existing folder
 * give the same string. A socket's file name carries the device ids, which the parser recovers
 * without opening the file, and the library path is the socket path behind a fixed prefix. The
 * remaining functions build a report descriptor from two lengths and list the sockets that still
 * have a listener. No state is kept between calls.
 */
#include "devicelib/platform/VirtualHidPath.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "devicelib/platform/HidDeviceInfo.h"
#include "devicelib/platform/Settings.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {
namespace {

// Reads exactly count digits from the front and ignores what follows them. Uppercase digits are
// refused. "1a2b" with a count of 4 goes through 1, 26 and 418 to 6699 (0x1a2b).
std::optional<unsigned> hexDigits(std::string_view text, std::size_t count) {
    if (text.size() < count) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

std::vector<std::string> configuredFolders() {
    std::vector<std::string> folders;
    const std::string value = setting("virtual_hid_dir").value_or(std::string());
    std::size_t start = 0;
    while (start <= value.size()) {
        // find gives npos after the last colon, and min turns that into the end of the string.
        // "/a::/b" yields "/a", skips the empty piece between the colons, yields "/b" and stops
        // with start at 7, past the size of 6. An unset or empty setting gives no folders.
        const std::size_t end = std::min(value.find(':', start), value.size());
        if (end > start) {
            folders.push_back(value.substr(start, end - start));
        }
        start = end + 1;
    }
    return folders;
}

std::string resolvedFolder(std::string directory) {
    char resolved[PATH_MAX];
    if (::realpath(directory.c_str(), resolved) != nullptr) {
        return resolved;
    }
    // realpath fails for a folder that does not exist yet. The text is then kept as given,
    // relative or not, apart from its trailing slashes: "/tmp/x//" becomes "/tmp/x", while "/"
    // stays.
    while (directory.size() > 1 && directory.back() == '/') {
        directory.pop_back();
    }
    return directory;
}

}  // namespace

std::string virtualHidDirectory(const std::string& explicitDirectory) {
    if (!explicitDirectory.empty()) {
        return resolvedFolder(explicitDirectory);
    }
    const std::vector<std::string> folders = configuredFolders();
    return folders.empty() ? std::string() : resolvedFolder(folders.front());
}

std::vector<std::string> virtualHidDirectories() {
    std::vector<std::string> folders;
    for (const std::string& folder : configuredFolders()) {
        std::string resolved = resolvedFolder(folder);
        // The comparison uses resolved names, so a folder listed both directly and through a
        // symbolic link counts once, at its first position.
        if (std::find(folders.begin(), folders.end(), resolved) == folders.end()) {
            folders.push_back(std::move(resolved));
        }
    }
    return folders;
}

// The result must keep the form that parseVirtualHidSocketName reads. A new generation number
// gives a new file name for the same ids and name.
std::string virtualHidSocketName(std::uint16_t vendorId, std::uint16_t productId,
                                 int interfaceNumber, const std::string& name,
                                 unsigned generation) {
    return hidPathIdentity(vendorId, productId, interfaceNumber) + "#" + name + "." +
           std::to_string(generation);
}

std::optional<VirtualHidSocketIds> parseVirtualHidSocketName(std::string_view fileName) {
    constexpr std::string_view kVid = "hid#vid_";
    constexpr std::string_view kPid = "&pid_";
    constexpr std::string_view kMi = "&mi_";
    if (fileName.substr(0, kVid.size()) != kVid) {
        return std::nullopt;
    }
    fileName.remove_prefix(kVid.size());
    VirtualHidSocketIds ids;
    const auto vid = hexDigits(fileName, 4);
    // The test of vid has to come first: it proves that at least 4 characters are left, and substr
    // throws when its start lies past the end.
    if (!vid || fileName.substr(4, kPid.size()) != kPid) {
        return std::nullopt;
    }
    fileName.remove_prefix(4 + kPid.size());
    const auto pid = hexDigits(fileName, 4);
    if (!pid) {
        return std::nullopt;
    }
    fileName.remove_prefix(4);
    // The interface part is optional, and without it interfaceNumber stays -1. Its two digits are
    // hexadecimal, so "&mi_0a" gives 10.
    if (fileName.substr(0, kMi.size()) == kMi) {
        fileName.remove_prefix(kMi.size());
        const auto mi = hexDigits(fileName, 2);
        if (!mi) {
            return std::nullopt;
        }
        fileName.remove_prefix(2);
        ids.interfaceNumber = static_cast<int>(*mi);
    }
    // At least one character must follow the '#'. The descriptor file beside a socket has the same
    // name plus the suffix, so it would pass as a second device without the last test.
    if (fileName.size() < 2 || fileName.front() != '#' ||
        fileName.ends_with(kVirtualHidInfoSuffix)) {
        return std::nullopt;
    }
    ids.vendorId = static_cast<std::uint16_t>(*vid);
    ids.productId = static_cast<std::uint16_t>(*pid);
    return ids;
}

std::wstring virtualHidPathForSocket(const std::string& socketPath) {
    return std::wstring(kVirtualHidPathPrefix) + fromUtf8(socketPath);
}

std::optional<std::string> virtualHidSocketForPath(std::wstring_view path) {
    if (path.substr(0, kVirtualHidPathPrefix.size()) != kVirtualHidPathPrefix) {
        return std::nullopt;
    }
    path.remove_prefix(kVirtualHidPathPrefix.size());
    if (path.empty()) {
        return std::nullopt;
    }
    return toUtf8(path);
}

std::vector<std::uint8_t> virtualHidReportDescriptor(std::uint16_t inputReportLength,
                                                     std::uint16_t outputReportLength) {
    std::vector<std::uint8_t> d{
        0x06, 0x00, 0xFF,  // Usage Page (vendor defined 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
    };
    const auto report = [&d](std::uint8_t id, std::uint8_t usage, std::uint16_t length,
                             std::uint8_t mainItem) {
        // The length includes the report id byte but the descriptor's count does not. A length of
        // 300 gives 299 (0x012B), stored low byte first as 0x2B, 0x01.
        const auto count = static_cast<std::uint16_t>(length - 1);
        const std::array<std::uint8_t, 9> item{0x85,
                                               id,
                                               0x09,
                                               usage,
                                               0x96,
                                               static_cast<std::uint8_t>(count & 0xFF),
                                               static_cast<std::uint8_t>(count >> 8),
                                               mainItem,
                                               0x02};
        for (const std::uint8_t b : item) {
            d.push_back(b);
        }
    };
    // A length of 1 would leave no data after the id, and a length of 0 would make the count wrap
    // to 65535.
    if (inputReportLength >= 2) {
        report(0x01, 0x02, inputReportLength, 0x81);  // Input (Data, Variable, Absolute)
    }
    if (outputReportLength >= 2) {
        report(0x02, 0x03, outputReportLength, 0x91);  // Output (Data, Variable, Absolute)
    }
    d.push_back(0xC0);  // End Collection
    return d;
}

std::optional<std::set<std::string>> listeningUnixSocketPaths() {
    constexpr unsigned long kAcceptingConnections = 0x10000;  // __SO_ACCEPTCON
    std::ifstream in("/proc/net/unix");
    if (!in) {
        // Nothing means that the list could not be read, which differs from an empty set, where no
        // socket listens.
        return std::nullopt;
    }
    std::set<std::string> paths;
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
        // "Num: RefCount Protocol Flags Type St Inode Path"; the path may hold blanks.
        std::istringstream fields(line);
        std::string num, refCount, protocol, flags, type, state, inode;
        if (!(fields >> num >> refCount >> protocol >> flags >> type >> state >> inode)) {
            continue;
        }
        std::string path;
        std::getline(fields >> std::ws, path);
        // Unbound sockets have no path, and abstract ones are shown with a leading '@'. Neither is
        // a file in a folder.
        if (path.empty() || path.front() != '/') {
            continue;
        }
        // The flags column is hexadecimal. A connection accepted from a listener is listed under
        // the same path without this flag, so the path alone does not prove that someone listens.
        if ((std::strtoul(flags.c_str(), nullptr, 16) & kAcceptingConnections) != 0) {
            paths.insert(path);
        }
    }
    return paths;
}

}  // namespace ZoDor
