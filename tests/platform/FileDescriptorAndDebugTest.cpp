/*
 * Follows pipe descriptors through moves, assignment, reset and the end of a scope, asking the
 * kernel after each step which are still open, and compares captured debug lines with their exact
 * text.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/FileDescriptor.h"

namespace ZoDor {
namespace {

// F_GETFD fails on a closed number. The answer holds only until the number is reused, so open
// nothing between a close and this check.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptor, ClosesWhatItOwnsOnEveryPath) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        FileDescriptor reader(ends[0]);
        FileDescriptor moved(std::move(reader));
        EXPECT_FALSE(reader.valid());  // NOLINT(bugprone-use-after-move): the moved-from state
        EXPECT_EQ(moved.get(), ends[0]);
        FileDescriptor writer(ends[1]);
        writer = std::move(moved);  // closes the writer's descriptor, takes the reader's
        EXPECT_FALSE(isOpen(ends[1]));
        EXPECT_TRUE(isOpen(ends[0]));
    }
    // Only the last owner closed it; the two moved-from objects had nothing left to close.
    EXPECT_FALSE(isOpen(ends[0]));

    ASSERT_EQ(::pipe(ends), 0);
    FileDescriptor fd(ends[0]);
    fd.reset(ends[1]);
    EXPECT_FALSE(isOpen(ends[0]));
    fd.reset();
    EXPECT_FALSE(isOpen(ends[1]));
    EXPECT_FALSE(fd.valid());
}

TEST(DebugOutput, OsFailureNamesTheOperationTheCallThePathAndTheReason) {
    const ScopedDebugCapture debug;
    debugOsFailure(L"WinSerialPort::openPort -- ", "open", "/dev/ttyUSB0", EACCES);
    debugNote(L"HidPort::openPort -- ", "/dev/hidraw3", "locked by another program (flock)");
    // The capture must also receive lines from other threads. Joining before the comparison fixes
    // the order of the lines.
    std::thread other([] { debugOsFailure(L"X::y -- ", "read", "/dev/ttyS0", EIO); });
    other.join();
    EXPECT_EQ(debug.lines(),
              (std::vector<std::wstring>{
                  L"WinSerialPort::openPort -- open /dev/ttyUSB0: Permission denied",
                  L"HidPort::openPort -- /dev/hidraw3: locked by another program (flock)",
                  L"X::y -- read /dev/ttyS0: Input/output error"}));
    EXPECT_TRUE(debug.contains(L"Permission denied"));
    EXPECT_FALSE(debug.contains(L"No such file"));
}

}  // namespace
}  // namespace ZoDor
