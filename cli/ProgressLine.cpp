/*
 * Reports how far one transfer has come: as JSON events, as a bar on the status line or, with
 * neither, as a plain line per ten percent. begin() ends a running report and resets what update()
 * remembers in order to leave out repeats. Outside begin() and end(), update() does nothing.
 */
#include "cli/ProgressLine.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "cli/Console.h"

namespace kestrix {
namespace {

std::string capitalized(std::string text) {
    if (!text.empty()) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    return text;
}

}  // namespace

ProgressLine::~ProgressLine() { end(); }

int ProgressLine::percentOf(std::uint64_t done, std::uint64_t total) {
    if (total == 0 || done >= total) {
        return total == 0 ? 0 : 100;
    }
    constexpr std::uint64_t kLargest = UINT64_MAX / 100;
    // Up to this bound done * 100 cannot overflow. The division rounds down, so 999 of 1000 gives
    // 99, and 100 comes only from the test above.
    if (done <= kLargest) {
        return static_cast<int>(done * 100 / total);
    }
    // Only beyond 2^57 bytes: near enough, and never 100 before the end.
    return std::min(99, static_cast<int>(done / (total / 100)));
}

std::string ProgressLine::bar(int percent, int width) {
    // percent has to lie in 0 to 100, as percentOf() gives it, or one of the two counts would turn
    // negative. With a width of 20, 25 percent fills 5 cells.
    const int filled = percent * width / 100;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '-') + "]";
}

void ProgressLine::begin(std::string words, nlohmann::json fields) {
    end();
    active_ = true;
    words_ = std::move(words);
    fields_ = std::move(fields);
    lastPercent_.reset();
    lastTenth_ = -1;
}

void ProgressLine::update(std::uint64_t done, std::uint64_t total) {
    if (!active_) {
        return;
    }
    const bool known = total != 0;
    const int percent = percentOf(done, total);
    // lastPercent_ is empty after begin(), so the first update counts as changed. Without a total
    // the percentage stays 0, so every update is let through.
    const bool changed = !known || lastPercent_ != percent;
    if (console_.json() && changed) {
        nlohmann::json event = {{"event", "progress"}};
        event.update(fields_);
        event["done"] = done;
        event["total"] = known ? nlohmann::json(total) : nlohmann::json();
        event["percent"] = known ? nlohmann::json(percent) : nlohmann::json();
        console_.out(event.dump() + "\n");
    }
    if (console_.showsStatus() && changed) {
        console_.status(known ? capitalized(words_) + " " + bar(percent) + " " +
                                    std::to_string(percent) + "%"
                              : capitalized(words_) + ": " + std::to_string(done) + " bytes");
    } else if (!console_.showsStatus() && !console_.json() && known && percent / 10 > lastTenth_) {
        // lastTenth_ starts at -1, so 0% is told as well. A jump from 9 to 34 percent tells only
        // 30%.
        lastTenth_ = percent / 10;
        console_.tell(words_ + ": " + std::to_string(lastTenth_ * 10) + "%");
    }
    lastPercent_ = percent;
}

void ProgressLine::end() {
    if (active_) {
        console_.clearStatus();
        active_ = false;
    }
}

}  // namespace kestrix
