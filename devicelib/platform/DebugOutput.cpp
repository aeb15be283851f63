/*
 * Sends each diagnostic line to the active ScopedDebugCapture, or else to stderr when the
 * environment turns the channel on. debugOsFailure and debugNote only compose text and pass it to
 * debugOutput, which decides where it goes. The capture is found through one process-wide pointer,
 * so it receives lines from every thread.
 */
#include "devicelib/platform/DebugOutput.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "devicelib/platform/Text.h"

namespace ZoDor {
namespace {

std::atomic<ScopedDebugCapture*> capture{nullptr};

// Lets the composing functions return before they convert any text when nobody would receive the
// line.
bool wanted() { return capture.load(std::memory_order_acquire) != nullptr || debugOutputEnabled(); }

}  // namespace

bool debugOutputEnabled() {
    // Read again on each call, so a change to the variable takes effect at the next line.
    const char* value = std::getenv("KESTRIX_DEBUG");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

void debugOutput(std::wstring_view line) {
    if (ScopedDebugCapture* collector = capture.load(std::memory_order_acquire)) {
        std::lock_guard lock(collector->mutex_);
        collector->lines_.emplace_back(line);
        return;
    }
    if (!debugOutputEnabled()) {
        return;
    }
    static std::mutex stderrMutex;
    std::string text = toUtf8(line);
    // A line that already ends in a newline gets no second one; an empty line becomes a bare
    // newline.
    if (text.empty() || text.back() != '\n') {
        text.push_back('\n');
    }
    // The text is complete before the lock is taken, so only the write and the flush are
    // serialised.
    std::lock_guard<std::mutex> lock(stderrMutex);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void debugOsFailure(std::wstring_view prefix, std::string_view call, std::string_view subject,
                    int error) {
    if (!wanted()) {
        return;
    }
    // std::error_code's message is the thread-safe strerror.
    const std::string cause = std::error_code(error, std::generic_category()).message();
    debugOutput(std::wstring(prefix) + fromUtf8(call) + L" " + fromUtf8(subject) + L": " +
                fromUtf8(cause));
}

void debugNote(std::wstring_view prefix, std::string_view subject, std::string_view finding) {
    if (!wanted()) {
        return;
    }
    debugOutput(std::wstring(prefix) + fromUtf8(subject) + L": " + fromUtf8(finding));
}

// The members are built before this body runs, and the release store pairs with the acquire loads,
// so a thread that sees the pointer also sees a ready mutex and list.
ScopedDebugCapture::ScopedDebugCapture() { capture.store(this, std::memory_order_release); }

ScopedDebugCapture::~ScopedDebugCapture() { capture.store(nullptr, std::memory_order_release); }

std::vector<std::wstring> ScopedDebugCapture::lines() const {
    // Other threads may still be appending, so the copy is made under the lock.
    std::lock_guard lock(mutex_);
    return lines_;
}

bool ScopedDebugCapture::contains(std::wstring_view text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(), [text](const std::wstring& line) {
        return line.find(text) != std::wstring::npos;
    });
}

}  // namespace ZoDor
