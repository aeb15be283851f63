#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ZoDor {

// The naming and files shared by both sides of a virtual HID device (VirtualHidDevice and
// VirtualHidBackend).
//
// A plugged-in device is two files in the virtual device folder:
//   SOCKET       "hid#vid_VVVV&pid_PPPP[&mi_NN]#NAME.GENERATION", a listening Unix socket of
//                type SOCK_SEQPACKET; one packet is one report, report id at [0];
//   SOCKET.info  the device's HID report descriptor; a host holds an exclusive flock on it
//                while connected, which is how a device "in use by another handle" shows.
// The library's path of the device is "virtual:" followed by the socket's absolute path.

inline constexpr std::wstring_view kVirtualHidPathPrefix = L"virtual:";
inline constexpr std::string_view kVirtualHidInfoSuffix = ".info";

// The folder: `explicitDirectory` when given, else the (first) folder of the setting
// virtual_hid_dir; made absolute and free of symbolic links when it exists. Empty when
// neither is set.
std::string virtualHidDirectory(const std::string& explicitDirectory = {});

// Every folder of the setting virtual_hid_dir, which may name several separated by ":" (a
// tool adds its own folder this way without hiding the user's), each resolved as above, in
// the order given and without repeats.
std::vector<std::string> virtualHidDirectories();

std::string virtualHidSocketName(std::uint16_t vendorId, std::uint16_t productId,
                                 int interfaceNumber, const std::string& name, unsigned generation);

struct VirtualHidSocketIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    int interfaceNumber = -1;
};

// The ids in a socket file name; nothing when the name is not of that form.
std::optional<VirtualHidSocketIds> parseVirtualHidSocketName(std::string_view fileName);

std::wstring virtualHidPathForSocket(const std::string& socketPath);
std::optional<std::string> virtualHidSocketForPath(std::wstring_view path);

// A vendor-defined report descriptor whose largest input and output reports have the given
// lengths (counting the report id byte); lengths below 2 leave that direction out.
std::vector<std::uint8_t> virtualHidReportDescriptor(std::uint16_t inputReportLength,
                                                     std::uint16_t outputReportLength);

// The paths of the listening Unix sockets of this machine, so that socket files left behind
// by a process that died are not taken for devices; nothing when the kernel does not say.
std::optional<std::set<std::string>> listeningUnixSocketPaths();

}  // namespace ZoDor
