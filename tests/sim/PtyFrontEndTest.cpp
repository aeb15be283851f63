// The display on a real pseudo-terminal, with this test as the PC. Real time, bounded.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "devicelib/platform/ComPortMap.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/PtyFrontEnd.h"

namespace kxsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The PC's end: the slave opened raw, reads bounded by a real deadline.
class PcLine {
public:
    explicit PcLine(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        if (fd_ >= 0) {
            termios tio{};
            ::tcgetattr(fd_, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~PcLine() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PcLine(const PcLine&) = delete;
    PcLine& operator=(const PcLine&) = delete;

    bool open() const { return fd_ >= 0; }

    void write(const Bytes& bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads until `count` bytes came or 5 s passed.
    Bytes read(std::size_t count) {
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                std::uint8_t buffer[64];
                const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
                if (n > 0) {
                    got.insert(got.end(), buffer, buffer + n);
                }
            }
        }
        return got;
    }

private:
    int fd_;
};

class PtyFrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short: the folder becomes part of Unix socket paths (at most 107 bytes).
        char dir[] = "/tmp/kxpty-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        mapFile_ = (dir_ / "com.map").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    std::string mapFile_;
};

TEST_F(PtyFrontEndTest, AnswersOnItsRegisteredComPortAndUnregistersAtTheEnd) {
    SimulatedDisplay display(DisplayConfig::forModel(120));
    {
        PtyFrontEnd pty(display, {7, mapFile_});
        EXPECT_EQ(pty.comNumber(), 7);
        const std::vector<ZoDor::ComPortMapEntry> map = ZoDor::readComPortMapFile(mapFile_);
        ASSERT_EQ(map.size(), 1U);
        EXPECT_EQ(map[0].number, 7);
        EXPECT_EQ(map[0].devicePath, pty.slavePath());

        PcLine pc(pty.slavePath());
        ASSERT_TRUE(pc.open());
        pc.write({0xFF, 0x0C});
        EXPECT_EQ(pc.read(7), (Bytes{0xFE, 0x78, 0x06, 0x0C, 0x00, 0x02, 0x16}));
        pc.write({0x06, 0x16, 0xAE});
        EXPECT_EQ(pc.read(1), (Bytes{0x4F}));
    }
    EXPECT_TRUE(ZoDor::readComPortMapFile(mapFile_).empty());
}

TEST_F(PtyFrontEndTest, TakesTheFirstFreeComNumber) {
    ZoDor::registerComPort(mapFile_, 1, "/dev/null");
    ZoDor::registerComPort(mapFile_, 2, "/dev/null");
    SimulatedDisplay display;
    PtyFrontEnd pty(display, {0, mapFile_});
    EXPECT_EQ(pty.comNumber(), 3);
}

TEST_F(PtyFrontEndTest, BusyPortCannotBeTakenUntilReleased) {
    DisplayConfig cfg;
    cfg.misbehaviour.busyPort = true;
    SimulatedDisplay display(cfg);
    PtyFrontEnd pty(display, {0, mapFile_});

    // As the COM port does it: open, then an exclusive lock (TIOCEXCL alone does not stop root).
    auto canTakeExclusively = [&] {
        const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            return false;
        }
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return locked;
    };
    EXPECT_FALSE(canTakeExclusively());
    pty.setBusy(false);
    EXPECT_TRUE(canTakeExclusively());
}

// What the display sends on its own (a monitor stream) reaches the PC between its requests.
TEST_F(PtyFrontEndTest, MonitorStreamGoesOutWithoutARequest) {
    SimulatedDisplay display(DisplayConfig::forModel(144));
    PtyFrontEnd pty(display, {0, mapFile_});
    PcLine pc(pty.slavePath());
    ASSERT_TRUE(pc.open());
    pc.write({0x05, 0x07});
    EXPECT_EQ(pc.read(3), (Bytes{0x06, 0x0D, 0x0A}));
    display.showText("Hi");
    EXPECT_EQ(pc.read(4), (Bytes{'H', 'i', 0x0D, 0x0A}));
}

}  // namespace
}  // namespace kxsim
