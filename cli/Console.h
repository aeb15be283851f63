#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace kestrix {

// Where the tool's words go.
//
// Standard output carries the result only: the text a command prints, or its JSON with
// --json. Standard error carries everything else in whole lines that start with "kestrix: ":
// errors, warnings ("kestrix: warning: ..."), and with --verbose notes about each step. When
// standard error is a terminal it also shows one status line during waits ("Searching 12
// ports..."), rewritten in place with a carriage return only (no colour, no other cursor
// movement) and erased before any other line and when the wait ends. Without a terminal no
// status line is written, so scripts see only the result and the problems.
//
// Thread-safe: probe threads write notes while the main thread waits.
class Console {
public:
    // Descriptors to write to; `statusLine` says whether the status line is shown (by default:
    // when `err` is a terminal).
    Console();
    Console(int out, int err, bool statusLine);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void setJson(bool json) { json_ = json; }
    void setVerbose(bool verbose) { verbose_ = verbose; }
    // A command that streams its JSON as one object per line (events, then the result) sets
    // this, so that an error object is one line too.
    void setJsonLines(bool lines) { jsonLines_ = lines; }
    bool json() const { return json_; }
    bool verbose() const { return verbose_; }
    bool jsonLines() const { return jsonLines_; }
    bool outputIsTerminal() const;
    // Whether status() shows anything (standard error is a terminal).
    bool showsStatus() const { return statusLine_; }

    // Writes `text` to standard output as it is. Throws ToolFailure (OutputFailed) when it
    // cannot be written (a full disk, a closed pipe); so does every later call.
    void out(std::string_view text);

    void error(std::string_view message);
    void warning(std::string_view message);
    // Only with --verbose.
    void note(std::string_view message);
    // Always: how a long job goes, for a log or a screen reader ("sending firmware data: 40%").
    void tell(std::string_view message);

    // Shows `text` as the status line (terminal only).
    void status(std::string_view text);
    void clearStatus();

private:
    void writeErrorLine(std::string_view line);
    void eraseStatusLocked();
    void drawStatusLocked();
    bool writeAll(int fd, std::string_view text);

    const int out_;
    const int err_;
    const bool statusLine_;
    bool json_ = false;
    bool verbose_ = false;
    bool jsonLines_ = false;

    std::mutex mutex_;
    std::string status_;        // under mutex_
    bool statusShown_ = false;  // under mutex_
    int outputError_ = 0;       // under mutex_: errno of the first failed write to out_
};

}  // namespace kestrix
