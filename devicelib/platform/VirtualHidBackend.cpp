#include "devicelib/platform/VirtualHidBackend.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>

#include "devicelib/platform/VirtualHidHandle.h"
#include "devicelib/platform/VirtualHidPath.h"

namespace ZoDor {
namespace {

constexpr std::size_t kMaxDescriptorBytes = 4096;

bool isSocket(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

HidOpenResult failure(HidOpenError error) { return {nullptr, error}; }

HidOpenError openErrorFor(int error) {
    return error == EACCES || error == EPERM || error == EWOULDBLOCK ? HidOpenError::Busy
                                                                     : HidOpenError::Failed;
}

}  // namespace

std::vector<HidDeviceInfo> VirtualHidBackend::enumerate() {
    std::vector<HidDeviceInfo> devices;
    const std::string directory = virtualHidDirectory();
    if (directory.empty()) {
        return devices;
    }
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return devices;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());

    const auto live = listeningUnixSocketPaths();
    for (const std::string& name : names) {
        const auto ids = parseVirtualHidSocketName(name);
        if (!ids) {
            continue;
        }
        const std::string socketPath = directory + "/" + name;
        if (!isSocket(socketPath) || (live && live->count(socketPath) == 0) ||
            ::access((socketPath + std::string(kVirtualHidInfoSuffix)).c_str(), F_OK) != 0) {
            continue;
        }
        devices.push_back({virtualHidPathForSocket(socketPath), ids->vendorId, ids->productId,
                           ids->interfaceNumber});
    }
    return devices;
}

bool VirtualHidBackend::ownsPath(std::wstring_view path) const {
    return path.substr(0, kVirtualHidPathPrefix.size()) == kVirtualHidPathPrefix;
}

HidOpenResult VirtualHidBackend::open(std::wstring_view path) {
    const auto socketPath = virtualHidSocketForPath(path);
    if (!socketPath) {
        return failure(HidOpenError::Failed);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath->size() >= sizeof address.sun_path) {
        return failure(HidOpenError::Failed);
    }
    socketPath->copy(address.sun_path, socketPath->size());

    HidFd lock(
        ::open((*socketPath + std::string(kVirtualHidInfoSuffix)).c_str(), O_RDONLY | O_CLOEXEC));
    if (!lock.valid()) {
        return failure(openErrorFor(errno));
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return failure(openErrorFor(errno));
    }
    std::vector<std::uint8_t> descriptor(kMaxDescriptorBytes);
    const ssize_t n = ::pread(lock.get(), descriptor.data(), descriptor.size(), 0);
    if (n < 0) {
        return failure(HidOpenError::Failed);
    }
    descriptor.resize(static_cast<std::size_t>(n));

    HidFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid() ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return failure(HidOpenError::Failed);
    }
    return {std::make_unique<VirtualHidHandle>(std::move(lock), std::move(socket),
                                               std::move(descriptor)),
            HidOpenError::None};
}

}  // namespace ZoDor
