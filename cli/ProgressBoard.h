#pragma once

#include <map>
#include <mutex>
#include <string>

namespace kestrix {

class Console;

// The bars of the displays being updated, as the console's status line on a terminal (and
// nothing elsewhere). One display has one line, the bar and its percentage:
//
//   [#####---------------]  25 %
//
// Several displays (kestrix update --all) have a block of lines, one per display in the order
// they were added, each with the display's number and its status text:
//
//   [1] [#####---------------]  25 %  Sending firmware data…
//   [2] [####################] 100 %  Sending firmware data complete.
//
// Lines are cut to the terminal's width so that the block can be redrawn in place.
// Thread-safe.
class ProgressBoard {
public:
    ProgressBoard(Console& console, bool numbered);
    // Takes the bars away.
    ~ProgressBoard();
    ProgressBoard(const ProgressBoard&) = delete;
    ProgressBoard& operator=(const ProgressBoard&) = delete;

    // Whether the bars are shown at all (standard error is a terminal).
    bool shown() const;

    void add(int display);
    void status(int display, const std::string& text);
    void progress(int display, int percent);
    // Takes the bars away (the update has ended, or a line must stand on its own).
    void clear();

    // The bar of `percent` (0 to 100), 20 characters between brackets.
    static std::string bar(int percent);

private:
    struct Row {
        int percent = 0;
        std::string status;
    };
    void drawLocked();

    Console& console_;
    const bool numbered_;
    std::mutex mutex_;
    std::map<int, Row> rows_;  // under mutex_
};

}  // namespace kestrix
