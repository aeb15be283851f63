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
// movement) and erased before any other line and when the wait ends. Without
// a terminal no status line is written, so scripts see only the result and the problems.
//
// A status of several lines (one per display that `kestrix update --all` updates) is drawn
// as a block and erased line by line; only then does the console move the cursor up.
//
// Questions: prompt() writes a question's text on standard error without a line end; until
// endPrompt() the status line is not drawn, so that the answer is typed after the question.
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
    // The width of the terminal on standard error (80 when it cannot be told).
    int statusColumns() const;

    // Writes `text` to standard output as it is. Throws ToolFailure (OutputFailed) when it
    // cannot be written (a full disk, a closed pipe); so does every later call.
    void out(std::string_view text);
    // The same while a status line may be up (output as it happens, beside a progress bar):
    // the status line is taken away before and drawn again after, so that on one terminal
    // the output never lands behind it.
    void outAroundStatus(std::string_view text);

    void error(std::string_view message);
    void warning(std::string_view message);
    // Only with --verbose.
    void note(std::string_view message);
    // Always: how a long job goes, for a log or a screen reader ("sending firmware data: 40%").
    void tell(std::string_view message);

    // Shows `text` as the status line (terminal only); lines of a block are separated by
    // "\n", and none may be wider than statusColumns() - 1.
    void status(std::string_view text);
    void clearStatus();

    // Writes `question` on standard error (erasing the status line), without a line end.
    void prompt(std::string_view question);
    // The answer has been read: the status line may be drawn again.
    void endPrompt();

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
    bool promptOpen_ = false;   // under mutex_
    int outputError_ = 0;       // under mutex_: errno of the first failed write to out_
};

}  // namespace kestrix
