/*
 * Keeps one row per display and redraws all rows as a single status block whenever one is added or
 * updated. A display has to be added first: status() and progress() do nothing for a number
 * without a row, which is also the case after clear(). One mutex guards the rows, and the methods
 * that touch them take it before drawing.
 */
#include "cli/ProgressBoard.h"

#include <algorithm>

#include "cli/Console.h"

namespace kestrix {
namespace {

constexpr int kBarCells = 20;
constexpr int kFull = 100;

// `text` cut to `columns` characters (UTF-8 code points; the texts have no wide characters).
std::string cutToColumns(const std::string& text, int columns) {
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a character. Counting only the others counts code
        // points, and the cut falls between two characters, not inside one.
        if ((byte & 0xC0) != 0x80) {
            if (seen == columns) {
                return text.substr(0, i);
            }
            ++seen;
        }
    }
    return text;
}

std::string percentText(int percent) {
    std::string number = std::to_string(percent);
    return std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + " %";
}

}  // namespace

ProgressBoard::ProgressBoard(Console& console, bool numbered)
    : console_(console), numbered_(numbered) {}

ProgressBoard::~ProgressBoard() { clear(); }

bool ProgressBoard::shown() const { return console_.showsStatus(); }

std::string ProgressBoard::bar(int percent) {
    // The division rounds down: 25 gives 5 cells and 99 gives 19, so the last cell fills only at
    // 100.
    const int filled = std::clamp(percent, 0, kFull) * kBarCells / kFull;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarCells - filled), '-') + "]";
}

void ProgressBoard::add(int display) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // emplace leaves a row that already exists as it is, with its percentage and status.
    rows_.emplace(display, Row{});
    drawLocked();
}

void ProgressBoard::status(int display, const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A display whose bar has been taken down (a result after the board was cleared) does not
    // get a new, empty bar.
    const auto row = rows_.find(display);
    if (row == rows_.end()) {
        return;
    }
    row->second.status = text;
    drawLocked();
}

void ProgressBoard::progress(int display, int percent) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto row = rows_.find(display);
    if (row == rows_.end()) {
        return;
    }
    row->second.percent = std::clamp(percent, 0, kFull);
    drawLocked();
}

void ProgressBoard::clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    rows_.clear();
    console_.clearStatus();
}

// The caller must hold mutex_. It is not recursive, so this method must not lock it again.
void ProgressBoard::drawLocked() {
    if (!console_.showsStatus()) {
        return;
    }
    // Leaves the last column free, but keeps a width of at least one character.
    const int columns = std::max(1, console_.statusColumns() - 1);
    std::string block;
    // The map is sorted by key, so the lines come out in ascending display number.
    for (const auto& [display, row] : rows_) {
        std::string line = bar(row.percent) + " " + percentText(row.percent);
        if (numbered_) {
            line = "[" + std::to_string(display) + "] " + line;
            if (!row.status.empty()) {
                line += "  " + row.status;
            }
        }
        block += (block.empty() ? "" : "\n") + cutToColumns(line, columns);
    }
    console_.status(block);
}

}  // namespace kestrix
