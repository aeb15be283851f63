/*
 * Finds virtual HID devices as Unix sockets in the configured folders and opens one for exclusive
 * use. enumerate reports a socket when its name parses, it appears to be listening and its
 * descriptor file lies beside it; the path it gives out is what open turns back into the socket.
 * open first locks the descriptor file, then reads it, then connects, so the lock settles who gets
 * the device before the device sees a connection. Lock, socket and descriptor bytes pass together
 * into the handle that is returned.
 */
#include "devicelib/platform/VirtualHidBackend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/Text.h"
#include "devicelib/platform/VirtualHidHandle.h"
#include "devicelib/platform/VirtualHidPath.h"

namespace ZoDor {
namespace {

// Upper limit for the one read of the descriptor file; bytes beyond it are not taken.
constexpr std::size_t kMaxDescriptorBytes = 4096;

bool isSocket(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

HidOpenResult failure(HidOpenError error) { return {nullptr, error}; }

constexpr std::wstring_view kOpenPrefix = L"VirtualHidBackend::open -- ";

// Copies errno before the logging call, which may change it; callers must come here straight after
// the failed call.
HidOpenResult systemFailure(const char* call, const std::string& subject) {
    const int error = errno;
    debugOsFailure(kOpenPrefix, call, subject, error);
    return failure(hidOpenErrorOf(error));
}

}  // namespace

std::vector<HidDeviceInfo> VirtualHidBackend::enumerate() {
    std::vector<HidDeviceInfo> devices;
    const std::vector<std::string> directories = virtualHidDirectories();
    if (directories.empty()) {
        return devices;
    }
    // When the list of listening sockets cannot be had, live holds no value and sockets are
    // accepted without that check.
    const auto live = listeningUnixSocketPaths();
    for (const std::string& directory : directories) {
        std::vector<std::string> names;
        std::error_code error;
        for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
             it.increment(error)) {
            names.push_back(it->path().filename().string());
        }
        // An error at the start or midway drops the whole folder, including names already read,
        // and the next folder is tried.
        if (error) {
            debugOsFailure(L"VirtualHidBackend::enumerate -- ", "read folder", directory,
                           error.value());
            continue;
        }
        std::sort(names.begin(), names.end());

        for (const std::string& name : names) {
            const auto ids = parseVirtualHidSocketName(name);
            if (!ids) {
                continue;
            }
            const std::string socketPath = directory + "/" + name;
            // A socket file can outlive its process, so existing is not enough: it must also be
            // listening and have its descriptor file.
            if (!isSocket(socketPath) || (live && live->count(socketPath) == 0) ||
                ::access((socketPath + std::string(kVirtualHidInfoSuffix)).c_str(), F_OK) != 0) {
                continue;
            }
            devices.push_back({virtualHidPathForSocket(socketPath), ids->vendorId, ids->productId,
                               ids->interfaceNumber});
        }
    }
    return devices;
}

std::optional<std::string> VirtualHidBackend::deviceNode(std::wstring_view path) const {
    const auto socketPath = virtualHidSocketForPath(path);
    if (!socketPath) {
        return std::nullopt;
    }
    return *socketPath + std::string(kVirtualHidInfoSuffix);
}

bool VirtualHidBackend::ownsPath(std::wstring_view path) const {
    return path.substr(0, kVirtualHidPathPrefix.size()) == kVirtualHidPathPrefix;
}

HidOpenResult VirtualHidBackend::open(std::wstring_view path) {
    const auto socketPath = virtualHidSocketForPath(path);
    if (!socketPath) {
        debugNote(kOpenPrefix, toUtf8(path), "not a virtual HID device's path");
        return failure(HidOpenError::Failed);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison keeps room for the terminating zero, which the zeroed address supplies after
    // the copied characters.
    if (socketPath->size() >= sizeof address.sun_path) {
        debugNote(kOpenPrefix, *socketPath, "socket path too long");
        return failure(HidOpenError::Failed);
    }
    socketPath->copy(address.sun_path, socketPath->size());

    // The descriptor file beside the socket is the device's lock: whoever holds it has the
    // device, as an exclusive handle has a real one.
    const std::string infoPath = *socketPath + std::string(kVirtualHidInfoSuffix);
    FileDescriptor lock(::open(infoPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!lock.valid()) {
        return systemFailure("open", infoPath);
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, which is told apart as Busy; other
    // errors are translated from errno.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            debugNote(kOpenPrefix, infoPath, "locked by another program (flock)");
            return failure(HidOpenError::Busy);
        }
        return systemFailure("flock", infoPath);
    }
    std::vector<std::uint8_t> descriptor(kMaxDescriptorBytes);
    const ssize_t n = ::pread(lock.get(), descriptor.data(), descriptor.size(), 0);
    if (n < 0) {
        debugOsFailure(kOpenPrefix, "pread", infoPath, errno);
        return failure(HidOpenError::Failed);
    }
    descriptor.resize(static_cast<std::size_t>(n));

    // SOCK_SEQPACKET keeps message boundaries, so one send arrives as one report.
    FileDescriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) {
        debugOsFailure(kOpenPrefix, "socket", *socketPath, errno);
        return failure(HidOpenError::Failed);
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The lock above decides who holds the device; a refused connection is a device gone.
        debugOsFailure(kOpenPrefix, "connect", *socketPath, errno);
        return failure(HidOpenError::Failed);
    }
    // The lock descriptor moves into the handle because a flock lasts as long as its open file:
    // closing it here would free the device for another host.
    return {std::make_unique<VirtualHidHandle>(std::move(lock), std::move(socket),
                                               std::move(descriptor), *socketPath),
            HidOpenError::None};
}

}  // namespace ZoDor
