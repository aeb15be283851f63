#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devicelib/core/DeviceList.h"
#include "devicelib/platform/FileDescriptor.h"
#include "devicelib/platform/VirtualClock.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/ScopedComPortMap.h"

namespace ZoDor {
namespace {

constexpr int kReadSerialNumber = 12;
constexpr int kPorts = 8;

// Counts how often a file is opened, by anyone, while the object lives. The kernel merges an
// event into the one before it when both are the same and unread, so closes are watched too:
// every open after the first close is counted, and exactly one open counts as one.
class OpenCounter {
public:
    explicit OpenCounter(const std::string& file)
        : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (!inotify_.valid() ||
            ::inotify_add_watch(inotify_.get(), file.c_str(), IN_OPEN | IN_CLOSE) < 0) {
            ADD_FAILURE() << "cannot watch " << file;
        }
    }

    int opens() const {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
            if (n <= 0) {
                return count;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                count += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    FileDescriptor inotify_;
};

// Each read of the map looks up every entry's driver; a search of N ports must not read it
// for every probe. The ports lead to no device, so each probe ends as soon as its port fails
// to open, and nothing waits.
TEST(DeviceListComPortMap, ASearchReadsTheMapOnce) {
    kxtest::ScopedComPortMap map;
    std::vector<int> ports;
    for (int number = 1; number <= kPorts; ++number) {
        map.add(number, "/dev/kestrix-no-tty-" + std::to_string(number));
        ports.push_back(number);
    }
    const kxtest::NoSessionBus noBus;
    VirtualClock clock;
    const ScopedClockOverride clockOverride(clock);
    const struct {
        const char* name;
        void (DeviceList::*search)(std::set<int>, std::vector<int>, std::set<int>,
                                   DeviceSearchObserver*);
    } searches[] = {
        {"parallel", &DeviceList::searchDevicesParallel},
        {"sequential", &DeviceList::searchDevices},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.name);
        const OpenCounter counter(map.file());
        DeviceList list;
        (list.*s.search)({DeviceList::kComPorts}, ports, {kReadSerialNumber}, nullptr);
        EXPECT_EQ(list.getNumberOfDevices(), 0);
        EXPECT_EQ(counter.opens(), 1);
    }
}

}  // namespace
}  // namespace ZoDor
