/*
 * Drives UploadDialogLink from both of its sides: a worker thread that makes requests and a UI
 * side that carries them out. Once open has handed over a view and a wakeup, a request signals
 * wake and blocks its caller until runPending has called the view. Requests made before open or
 * after close return false and leave the view untouched. RecordingView logs the calls it gets as
 * text, so one comparison covers their order and their arguments.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/UploadDialogLink.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/VirtualClock.h"
#include "tests/support/FakeStrategies.h"

namespace {

// A progress dialog whose UI thread is the test's: wake only counts.
class RecordingView final : public UploadProgressView, public UiWakeup {
public:
    void showStatus(std::wstring_view text) override {
        calls.push_back("status:" + kxtest::narrow(text));
    }
    void moveBar(int position) override { calls.push_back("bar:" + std::to_string(position)); }
    bool askRetry(std::wstring_view, std::wstring_view) override {
        calls.push_back("retry");
        return true;
    }
    void showInformation(std::wstring_view, std::wstring_view text) override {
        calls.push_back("info:" + kxtest::narrow(text));
    }
    void endDialog(int result) override { calls.push_back("end:" + std::to_string(result)); }
    void wake() override { wakes.fetch_add(1); }

    // Has no lock: the view's methods run on the thread that opens the link or calls runPending,
    // which is the test's own thread wherever calls are recorded.
    std::vector<std::string> calls;
    // Atomic because the worker's requests raise it while the test's thread reads it.
    std::atomic<int> wakes{0};
};

TEST(UploadDialogLink, RequestsBeforeTheDialogIsOpenAreDropped) {
    UploadDialogLink link;
    EXPECT_FALSE(link.showStatus(L"early"));
    EXPECT_FALSE(link.moveBar(5));
    EXPECT_FALSE(link.askRetry(L"c", L"t"));
}

TEST(UploadDialogLink, WorkerWaitsUntilTheUiThreadHasCarriedItOut) {
    UploadDialogLink link;
    RecordingView view;
    link.open(view, view);
    // Starts at -1, so that the 1 checked below can only come from an answer that reached the
    // worker.
    std::atomic<int> answered{-1};
    std::thread worker([&] {
        link.showStatus(L"Sending");
        answered = link.askRetry(L"c", L"t") ? 1 : 0;
        link.finish(0);
    });
    // The UI loop: serve until the worker's finish ended the dialog.
    while (!link.isClosed()) {
        link.runPending();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"status:Sending", "retry", "end:0"}));
    EXPECT_EQ(answered.load(), 1);
    // One wake for each of the three requests is the least; further ones would do no harm.
    EXPECT_GE(view.wakes.load(), 3);
    EXPECT_EQ(link.finishedWith(), 0);
}

TEST(UploadDialogLink, ClosingReleasesAWaitingWorkerAndDropsLaterRequests) {
    UploadDialogLink link;
    RecordingView view;
    link.open(view, view);
    std::atomic<bool> retry{true};
    std::thread worker([&] { retry = link.askRetry(L"c", L"t"); });
    // The wake shows that the request is already waiting. Without this step close could come
    // first, and the test would only cover a request refused at once.
    ASSERT_TRUE(kxtest::eventually([&] { return view.wakes.load() == 1; }));
    link.close();
    worker.join();
    // The abandoned request must not be carried out by a later run of the queue.
    link.runPending();
    EXPECT_FALSE(retry.load());
    EXPECT_TRUE(view.calls.empty());
    EXPECT_FALSE(link.showStatus(L"late"));
    // The result is still stored after close, but no endDialog call reaches the view.
    link.finish(-1);
    EXPECT_EQ(link.finishedWith(), -1);
    EXPECT_TRUE(view.calls.empty());
}

TEST(UploadDialogLink, ADialogOpeningAfterTheWorkerFinishedEndsAtOnce) {
    UploadDialogLink link;
    link.finish(0);
    RecordingView view;
    link.open(view, view);
    // The stored result is delivered by open itself, with no runPending in between.
    EXPECT_EQ(view.calls, std::vector<std::string>{"end:0"});
    EXPECT_TRUE(link.isClosed());
}

// The worker's wait for the dialog: it ends when the dialog opens or ends, and at its bound
// when neither happens.
TEST(UploadDialogLink, TheWaitForTheDialogEndsWhenItOpensEndsOrTheTimeIsUp) {
    ZoDor::VirtualClock clock;
    ZoDor::ScopedClockOverride clockOverride(clock);
    // Gives the other thread up to five real seconds to act before the virtual wait may count as
    // passed.
    clock.setRealSliceMilliseconds(5000);
    {
        UploadDialogLink link;
        RecordingView view;
        std::thread ui([&] { link.open(view, view); });
        EXPECT_TRUE(link.waitUntilOpen(60000));
        ui.join();
    }
    {
        UploadDialogLink link;
        std::thread ui([&] { link.close(); });
        EXPECT_FALSE(link.waitUntilOpen(60000));
        ui.join();
    }
    // Nobody opens or closes this link, so a short slice lets the full virtual wait pass quickly.
    clock.setRealSliceMilliseconds(1);
    UploadDialogLink link;
    const std::uint64_t start = clock.elapsed();
    EXPECT_FALSE(link.waitUntilOpen(5000));
    EXPECT_EQ(clock.elapsed() - start, 5000U);
}

}  // namespace
