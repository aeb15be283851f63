/*
 * Gives a test two pipes to write into and reads the written text back through drain; the
 * destructor closes the descriptors that are still open.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace kestrix {

// A console writing into two pipes.
class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest() {
        EXPECT_EQ(::pipe(out_), 0);
        EXPECT_EQ(::pipe(err_), 0);
    }
    ~ConsoleTest() override {
        for (int fd : {out_[0], out_[1], err_[0], err_[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // read() reports the end once no write end is open, hence the close first; -1 keeps the
    // destructor from closing it again.
    static std::string drain(int& writeEnd, int readEnd) {
        ::close(writeEnd);
        writeEnd = -1;
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
    int out_[2] = {-1, -1};
    int err_[2] = {-1, -1};
};

}  // namespace kestrix
