#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kestrix {

class Console;

// How a long transfer shows how far it has come, in one of three ways:
//  - standard error is a terminal: the status line, "Sending firmware data [######------] 50%"
//    (plain characters, rewritten in place; erased by end());
//  - otherwise a line "kestrix: sending firmware data: 40%" at each further tenth;
//  - with --json also one object per line on standard output, {"event": "progress", ...,
//    "done": D, "total": T, "percent": P}, at each further percent (then no percentage lines).
// With an unknown total (0) the terminal shows the bytes so far, JSON has "percent": null for
// every report, and no percentage lines are written. Used by one thread.
class ProgressLine {
public:
    explicit ProgressLine(Console& console) : console_(console) {}
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A new stretch of work, told in `words` ("sending firmware data", lower case); `fields`
    // (an object) go into each of its JSON objects.
    void begin(std::string words, nlohmann::json fields = nlohmann::json::object());
    void update(std::uint64_t done, std::uint64_t total);
    // Erases the status line; the next update needs a begin.
    void end();

    // The percentage of `done` in `total`, 0 to 100 (done beyond the total counts as all).
    static int percentOf(std::uint64_t done, std::uint64_t total);
    // "[##########----------]" for `percent`, `width` characters between the brackets.
    static std::string bar(int percent, int width = 30);

private:
    Console& console_;
    bool active_ = false;
    std::string words_;
    nlohmann::json fields_;
    std::optional<int> lastPercent_;  // last told with JSON or on the status line
    int lastTenth_ = -1;              // last tenth told as a line
};

}  // namespace kestrix
