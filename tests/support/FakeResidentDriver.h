#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ZoDor {
class WindowMessageService;
}

namespace kxtest {

// A resident braille driver on the session bus in force (a PrivateSessionBus), playing one of
// the two known kinds: it publishes the driver's window, answers the port query with a set
// value and records every message it receives.
//
// Driver server ("Kestrix_Server" / "Kestrix Server", message M = the registered message
// "Kestrix_Server"): (M, 1, 2) is the query, (M, 100, 1) the release, (M, 100, 0) the take-back.
// Quorlin ("QUORLIN32" / "QUORLIN32"): 1137 is the release; 1138 is the take-back after a
// release and the query otherwise.
//
// The hooks run on the driver's own thread, before it answers. Thread-safe.
class FakeResidentDriver {
public:
    enum class Kind { DriverServer, Quorlin };

    struct Message {
        std::uint32_t message;
        std::uint64_t wParam;
        std::int64_t lParam;
        friend bool operator==(const Message&, const Message&) = default;
    };

    // Throws std::runtime_error when there is no session bus.
    explicit FakeResidentDriver(Kind kind, std::int64_t queryAnswer = 0);
    ~FakeResidentDriver();
    FakeResidentDriver(const FakeResidentDriver&) = delete;
    FakeResidentDriver& operator=(const FakeResidentDriver&) = delete;

    void setQueryAnswer(std::int64_t answer);
    void onRelease(std::function<void()> hook);
    void onTakeBack(std::function<void()> hook);

    std::vector<Message> received() const;
    int queries() const;
    int releases() const;
    int takeBacks() const;

    // The registered message "Kestrix_Server", as the driver server decodes it.
    static std::uint32_t serverMessage();

private:
    std::int64_t handle(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

    const Kind kind_;
    mutable std::mutex mutex_;
    std::int64_t queryAnswer_;
    bool released_ = false;
    int queries_ = 0;
    int releases_ = 0;
    int takeBacks_ = 0;
    std::vector<Message> received_;
    std::function<void()> onRelease_;
    std::function<void()> onTakeBack_;
    std::unique_ptr<ZoDor::WindowMessageService> window_;  // last: it calls handle()
};

}  // namespace kxtest
