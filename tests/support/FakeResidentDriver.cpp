/*
 * Plays a resident driver behind a message window, so that tests can watch how it is asked,
 * released and taken back. Each message reaches handle(), which records it, works out its meaning
 * for the driver's kind, updates the counters and the released state, and then runs the test's
 * hook. The window's thread and the test share this state through one mutex.
 */
#include "tests/support/FakeResidentDriver.h"

#include "devicelib/platform/WindowMessageBus.h"
#include "devicelib/platform/WindowMessageService.h"

namespace kxtest {
namespace {

constexpr std::uint32_t kQuorlinRelease = 1137;
constexpr std::uint32_t kQuorlinQuery = 1138;

}  // namespace

FakeResidentDriver::FakeResidentDriver(Kind kind, std::int64_t queryAnswer)
    : kind_(kind), queryAnswer_(queryAnswer) {
    // The kind chooses the window's class and title here, and in handle() the messages that are
    // understood.
    const bool server = kind == Kind::DriverServer;
    window_ = std::make_unique<ZoDor::WindowMessageService>(
        server ? "Kestrix_Server" : "QUORLIN32", server ? "Kestrix Server" : "QUORLIN32",
        [this](std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
            return handle(message, wParam, lParam);
        });
}

// The window goes first, while the mutex, counters and hooks that handle() uses still exist.
FakeResidentDriver::~FakeResidentDriver() { window_.reset(); }

std::uint32_t FakeResidentDriver::serverMessage() {
    return ZoDor::WindowMessageBus::registerWindowMessage("Kestrix_Server");
}

std::int64_t FakeResidentDriver::handle(std::uint32_t message, std::uint64_t wParam,
                                        std::int64_t lParam) {
    enum class Meaning { Other, Query, Release, TakeBack } meaning = Meaning::Other;
    std::function<void()> hook;
    std::int64_t answer = 0;
    {
        std::lock_guard lock(mutex_);
        // Recorded before decoding, so messages without a meaning show up in received() as well.
        received_.push_back({message, wParam, lParam});
        if (kind_ == Kind::DriverServer && message == serverMessage()) {
            if (wParam == 1 && lParam == 2) {
                meaning = Meaning::Query;
            } else if (wParam == 100 && lParam == 1) {
                meaning = Meaning::Release;
            } else if (wParam == 100 && lParam == 0) {
                meaning = Meaning::TakeBack;
            }
        } else if (kind_ == Kind::Quorlin && message == kQuorlinRelease) {
            meaning = Meaning::Release;
        } else if (kind_ == Kind::Quorlin && message == kQuorlinQuery) {
            // 1138 depends on what came before: the sequence 1138, 1137, 1138, 1138 reads as
            // query, release, take-back, query.
            meaning = released_ ? Meaning::TakeBack : Meaning::Query;
        }
        switch (meaning) {
            case Meaning::Query:
                ++queries_;
                answer = queryAnswer_;
                break;
            case Meaning::Release:
                ++releases_;
                released_ = true;
                // Copied under the lock, so a test may replace the hook while this message is
                // being handled.
                hook = onRelease_;
                break;
            case Meaning::TakeBack:
                ++takeBacks_;
                released_ = false;
                hook = onTakeBack_;
                break;
            case Meaning::Other:
                break;
        }
    }
    // Runs after the lock is gone, because the mutex is not recursive and a hook may call
    // queries() or setQueryAnswer(). The counters already include this message.
    if (hook) {
        hook();
    }
    // Stays 0 for anything but a query.
    return answer;
}

void FakeResidentDriver::setQueryAnswer(std::int64_t answer) {
    std::lock_guard lock(mutex_);
    queryAnswer_ = answer;
}

void FakeResidentDriver::onRelease(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onRelease_ = std::move(hook);
}

void FakeResidentDriver::onTakeBack(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onTakeBack_ = std::move(hook);
}

std::vector<FakeResidentDriver::Message> FakeResidentDriver::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

int FakeResidentDriver::queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

int FakeResidentDriver::releases() const {
    std::lock_guard lock(mutex_);
    return releases_;
}

int FakeResidentDriver::takeBacks() const {
    std::lock_guard lock(mutex_);
    return takeBacks_;
}

}  // namespace kxtest
