/*
 * Checks how a device path is classified and which processes are found to have it open, with an
 * ordinary file in a temporary folder in place of a real node. Forked children play the parts this
 * process cannot: a user without root and a foreign holder. They report through exit codes and
 * pipes, and the parent collects them with waitpid.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "devicelib/platform/DeviceNode.h"

namespace ZoDor {
namespace {

class DeviceNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep runs in parallel from sharing a folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("kx-node-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The mode set next lets the child without root pass through the folder whatever the
        // umask, so that its EACCES comes from the node itself.
        std::filesystem::create_directories(folder_);
        ::chmod(folder_.c_str(), 0755);
        node_ = (folder_ / "ttyTEST0").string();
        std::ofstream(node_).flush();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    std::string node_;
};

TEST_F(DeviceNodeTest, PresentMissingAndForbidden) {
    EXPECT_EQ(inspectDeviceNode(node_).state, DeviceNodeState::Usable);
    const DeviceNodeFacts missing = inspectDeviceNode(node_ + "-gone");
    EXPECT_EQ(missing.state, DeviceNodeState::Missing);
    EXPECT_EQ(missing.error, ENOENT);
    // A path below a regular file fails with ENOTDIR rather than ENOENT, and still counts as
    // missing.
    EXPECT_EQ(inspectDeviceNode(node_ + "/below-a-file").state, DeviceNodeState::Missing);

    // An unprivileged user's view: root may open anything, so the check runs in a child
    // that has given up root.
    ::chmod(node_.c_str(), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. Exit code 3 marks a failure here, 1 a wrong answer.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        const DeviceNodeFacts facts = inspectDeviceNode(node_);
        ::_exit(facts.state == DeviceNodeState::PermissionDenied && facts.error == EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The raw status is printed: exit code 3 appears as 768, which is 3 * 256.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(DeviceNodeTest, HoldersAreTheOtherProcessesWithTheNodeOpen) {
    EXPECT_TRUE(processesHoldingNode(node_).empty());
    const int own = ::open(node_.c_str(), O_RDONLY);  // this process is never named
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // The child inherits the descriptor opened above and opens the node once more, yet must be
    // listed once.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(node_.c_str(), O_RDONLY);
        const char ok = fd >= 0 ? 'y' : 'n';
        static_cast<void>(::write(ready[1], &ok, 1));
        char go = 0;
        // Blocks until the parent has looked, which keeps the node open meanwhile.
        static_cast<void>(::read(release[0], &go, 1));
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    const std::vector<DeviceNodeHolder> holders = processesHoldingNode(node_);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, child);
    EXPECT_FALSE(holders[0].command.empty());
    // A second name of the node finds the same holder.
    const std::string link = node_ + "-link";
    ASSERT_EQ(::symlink(node_.c_str(), link.c_str()), 0);
    EXPECT_EQ(processesHoldingNode(link).size(), 1u);
    EXPECT_TRUE(processesHoldingNode(node_ + "-gone").empty());

    ASSERT_EQ(::write(release[1], "g", 1), 1);
    ::waitpid(child, nullptr, 0);
    // Waiting for the child first makes sure its descriptors are closed. This process still has
    // the node open, so the empty list also shows that it leaves itself out.
    EXPECT_TRUE(processesHoldingNode(node_).empty());
    for (int fd : {own, ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
}

}  // namespace
}  // namespace ZoDor
