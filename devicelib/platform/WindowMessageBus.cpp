/*
 * Finds windows on the session bus and sends them messages, as blocking calls built on sd-bus's
 * asynchronous ones. A request is made by newCall and passed to callAndWait, which drives the bus
 * until onReply has stored the answer or the time runs out. Finding a window takes two such calls:
 * the owner of the bus name, then that owner's title. Failures along the way come back as an empty
 * result or 0, not as exceptions. Message numbers are computed from names without the bus.
 */
#include "devicelib/platform/WindowMessageBus.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/DebugOutput.h"

namespace ZoDor {
namespace {

struct MessageDeleter {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageDeleter>;

// The state shared by callAndWait and onReply. When done is set and reply is empty, the other side
// answered with an error.
struct PendingCall {
    bool done = false;
    MessagePtr reply;
};

int onReply(sd_bus_message* message, void* userdata, sd_bus_error* /*error*/) {
    auto* pending = static_cast<PendingCall*>(userdata);
    pending->done = true;
    if (!sd_bus_message_is_method_error(message, nullptr)) {
        // sd-bus drops its own reference after the callback, so the reply needs one more to
        // outlive it.
        pending->reply.reset(sd_bus_message_ref(message));
    }
    return 0;
}

// Sends `call` and waits for its reply on the process clock; nullptr on error or time-out.
MessagePtr callAndWait(sd_bus* bus, sd_bus_message* call) {
    // onReply gets the address of this local variable. The slot must therefore be released before
    // returning, or a late reply would write into a dead stack frame.
    PendingCall pending;
    sd_bus_slot* slot = nullptr;
    // sd-bus's own time-out is only a backstop; the loop below decides on the process clock.
    constexpr std::uint64_t kBackstopUsec = 60ull * 1000 * 1000;
    if (sd_bus_call_async(bus, &slot, call, onReply, &pending, kBackstopUsec) < 0) {
        return nullptr;
    }
    // The budget counts this call's own waits, not the clock's ticks: other threads' waits
    // must not use it up (they do on a shared virtual clock).
    Clock& clock = currentClock();
    std::uint32_t elapsed = 0;
    while (!pending.done) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) {
            break;
        }
        // Something was handled and more may be queued, so done is checked again before any wait.
        if (processed > 0) {
            continue;
        }
        // The budget is tested after processing, so a reply that came in during the last wait
        // still counts.
        if (elapsed >= WindowMessageBus::kCallTimeoutMs) {
            break;
        }
        const int fd = sd_bus_get_fd(bus);
        const int events = sd_bus_get_events(bus);
        if (fd < 0 || events < 0) {
            break;
        }
        const std::uint32_t step =
            std::min(WindowMessageBus::kPollStepMs, WindowMessageBus::kCallTimeoutMs - elapsed);
        pollfd poll{fd, static_cast<short>(events), 0};
        const std::uint32_t before = clock.tickCount();
        const int ready = clock.poll(&poll, 1, step);
        // A wait that ran out costs its full step, so a silent bus ends the call after 50 rounds
        // of 100 ms. A wake-up costs the time measured, but at least 1 ms, so that wake-ups
        // without a reply cannot go on for ever.
        elapsed +=
            ready == 0 ? step : std::clamp<std::uint32_t>(clock.tickCount() - before, 1, step);
    }
    sd_bus_slot_unref(slot);  // cancels the call when no reply came
    return std::move(pending.reply);
}

MessagePtr newCall(sd_bus* bus, const char* destination, const char* path, const char* interface,
                   const char* member) {
    sd_bus_message* message = nullptr;
    if (sd_bus_message_new_method_call(bus, &message, destination, path, interface, member) < 0) {
        return nullptr;
    }
    return MessagePtr(message);
}

std::optional<std::string> nameOwner(sd_bus* bus, const std::string& name) {
    MessagePtr call = newCall(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "GetNameOwner");
    if (!call || sd_bus_message_append(call.get(), "s", name.c_str()) < 0) {
        return std::nullopt;
    }
    MessagePtr reply = callAndWait(bus, call.get());
    const char* owner = nullptr;
    if (!reply || sd_bus_message_read(reply.get(), "s", &owner) < 0 || owner == nullptr) {
        return std::nullopt;
    }
    // The text read belongs to the reply message, so it is copied before the reply is released.
    return std::string(owner);
}

std::optional<std::string> windowTitle(sd_bus* bus, const std::string& window) {
    MessagePtr call = newCall(bus, window.c_str(), WindowMessageBus::kWindowObjectPath,
                              "org.freedesktop.DBus.Properties", "Get");
    if (!call ||
        sd_bus_message_append(call.get(), "ss", WindowMessageBus::kWindowInterface, "Title") < 0) {
        return std::nullopt;
    }
    MessagePtr reply = callAndWait(bus, call.get());
    const char* title = nullptr;
    // Properties.Get wraps its value in a variant, which has to be entered before the string can
    // be read.
    if (!reply || sd_bus_message_enter_container(reply.get(), 'v', "s") < 0 ||
        sd_bus_message_read(reply.get(), "s", &title) < 0 || title == nullptr) {
        return std::nullopt;
    }
    return std::string(title);
}

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::unique_ptr<WindowMessageBus> WindowMessageBus::connectSession() {
    sd_bus* bus = nullptr;
    const int rc = sd_bus_open_user(&bus);
    if (rc < 0 || bus == nullptr) {
        // Usual without a desktop session: then there is no resident driver to ask.
        debugOsFailure(L"WindowMessageBus::connectSession -- ", "sd_bus_open_user", "session bus",
                       rc < 0 ? -rc : ENOTCONN);
        return nullptr;
    }
    return std::unique_ptr<WindowMessageBus>(new WindowMessageBus(bus));
}

WindowMessageBus::WindowMessageBus(sd_bus* bus) : bus_(bus) {}

WindowMessageBus::~WindowMessageBus() { sd_bus_flush_close_unref(bus_); }

std::optional<std::string> WindowMessageBus::findWindow(std::string_view className,
                                                        std::string_view title) {
    std::optional<std::string> owner = nameOwner(bus_, windowBusName(className));
    if (!owner) {
        return std::nullopt;
    }
    // The title is asked of the unique name, not of the window's bus name, so title and handle
    // belong to the same process even if the name changes hands in between. Both calls have their
    // own time limit.
    const std::optional<std::string> actual = windowTitle(bus_, *owner);
    if (!actual || *actual != title) {
        return std::nullopt;
    }
    return owner;
}

std::int64_t WindowMessageBus::sendMessage(const std::string& window, std::uint32_t message,
                                           std::uint64_t wParam, std::int64_t lParam) {
    MessagePtr call =
        newCall(bus_, window.c_str(), kWindowObjectPath, kWindowInterface, "SendMessage");
    // The values are passed as varargs, so their widths must match the signature: u is 32 bits, t
    // 64 unsigned and x 64 signed.
    if (!call || sd_bus_message_append(call.get(), "utx", message, wParam, lParam) < 0) {
        return 0;
    }
    MessagePtr reply = callAndWait(bus_, call.get());
    std::int64_t result = 0;
    // A caller cannot tell a failed delivery from a window that answered 0.
    if (!reply || sd_bus_message_read(reply.get(), "x", &result) < 0) {
        return 0;
    }
    return result;
}

std::string WindowMessageBus::windowBusName(std::string_view className) {
    std::string name(kWindowBusNamePrefix);
    // An element of a bus name may be neither empty nor start with a digit. "2nd App" becomes
    // "_2nd_App" after the prefix, and an empty class becomes "_". Replacement works byte by byte,
    // so a letter of two UTF-8 bytes gives two underscores, and different classes can share one
    // name.
    if (className.empty() || (className.front() >= '0' && className.front() <= '9')) {
        name += '_';
    }
    for (char c : className) {
        name += isAsciiAlnum(c) || c == '_' ? c : '_';
    }
    return name;
}

std::uint32_t WindowMessageBus::registerWindowMessage(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : name) {
        // The cast gives bytes from 0x80 up the same value whether char is signed or not, which
        // keeps the number equal between programs.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // The remainder is at most 0x3FFF, so the sum ends at 0xFFFF. "a" hashes to 0xE40C292C, leaves
    // 0x292C and gives 0xE92C. Two names can share a number.
    return 0xC000u + hash % 0x4000u;
}

}  // namespace ZoDor
