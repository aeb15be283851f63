/*
 * Keeps the mapping from COM numbers to device paths in a text file with one "N PATH" entry per
 * line. classifyLine is the single parser: checking, reading and editing all go through it, so
 * they agree on what an entry is. LockedFile guards the file with flock, shared for checks and
 * exclusive for edits, which read, change and rewrite it under one lock. Failures travel in errno
 * from LockedFile to its callers, so errno must be used or saved before other calls.
 * readComPortMap uses the configured file or, without one, a scan of the serial devices.
 */
#include "devicelib/platform/ComPortMap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/FileDescriptor.h"
#include "devicelib/platform/Settings.h"
#include "devicelib/platform/UdevSerialDevices.h"

namespace ZoDor {
namespace {

constexpr int kMaxComNumber = 9999;

// The carriage return counts as blank so that files with CRLF line ends parse as well.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Returns a view into the same text, empty when there are only blanks.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

enum class LineKind { Empty, Entry, Malformed, OutOfRange };

// The entry is filled for Entry; for OutOfRange only its number is set.
struct ParsedLine {
    LineKind kind = LineKind::Empty;
    ComPortMapEntry entry{};
};

// "N PATH" with an optional trailing " # comment". Blank lines and comments are Empty; a line
// of digits and a path whose number is 0 or above 9999 is OutOfRange (entry.number holds it
// when it fits).
ParsedLine classifyLine(std::string_view line) {
    line = trimBlanks(line);
    if (line.empty() || line.front() == '#') {
        return {};
    }
    // Nine digits fit an int. Further digits are still counted, so the path is found behind them,
    // but no longer added to the number.
    constexpr std::size_t kMostDigitsShown = 9;
    std::size_t digits = 0;
    int number = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
        if (digits < kMostDigitsShown) {
            number = number * 10 + (line[digits] - '0');
        }
        ++digits;
    }
    // The order of the tests matters: line[digits] is read only when something follows the digits.
    // "12" and "12abc" are both malformed.
    if (digits == 0 || digits == line.size() || !isBlank(line[digits])) {
        return {LineKind::Malformed, {}};
    }
    std::string_view path = line.substr(digits);
    for (std::size_t i = 1; i < path.size(); ++i) {
        // A '#' opens a comment only after a blank, so "/dev/a#b" stays whole while "/dev/a #
        // left" is cut to "/dev/a". The loop starts at 1, so there is a character before each one
        // it tests.
        if (path[i] == '#' && isBlank(path[i - 1])) {
            path = path.substr(0, i);
            break;
        }
    }
    path = trimBlanks(path);
    if (path.empty() || path.front() == '#') {
        return {LineKind::Malformed, {}};
    }
    // Tested after the path, so "0" alone is malformed while "0 /dev/a" is out of range. A number
    // of ten or more digits is reported as -1. Leading zeros are accepted: "007 /dev/a" is COM7.
    if (digits > kMostDigitsShown || number < 1 || number > kMaxComNumber) {
        return {LineKind::OutOfRange, {digits > kMostDigitsShown ? -1 : number, {}, {}}};
    }
    return {LineKind::Entry, ComPortMapEntry{number, std::string(path), {}}};
}

std::optional<ComPortMapEntry> parseLine(std::string_view line) {
    ParsedLine parsed = classifyLine(line);
    if (parsed.kind != LineKind::Entry) {
        return std::nullopt;
    }
    return std::move(parsed.entry);
}

// The device a path stands for, so that two names of one node count as the same port.
std::string canonicalPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) {
        return resolved;
    }
    // A path that cannot be resolved, such as that of an unplugged device, is compared as written.
    return path;
}

// Owns one descriptor of the map file, locked for the object's lifetime.
class LockedFile {
public:
    // Takes over the descriptor and waits until the lock is granted, trying again after a signal.
    // On another error it closes the descriptor but puts errno back, since closing may change it.
    // A failed open can be passed straight in: the loop is skipped and valid() is false.
    LockedFile(int fd, int lockOperation) : fd_(fd) {
        while (fd_.valid() && ::flock(fd_.get(), lockOperation) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                fd_.reset();
                errno = error;
            }
        }
    }

    bool valid() const { return fd_.valid(); }

    // The whole content; nullopt when reading failed.
    std::optional<std::string> readAll() const {
        std::string content;
        char buffer[4096];
        off_t offset = 0;
        for (;;) {
            // Reads at its own offset, so the descriptor's file position plays no part.
            const ssize_t n = ::pread(fd_.get(), buffer, sizeof buffer, offset);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return std::nullopt;
            }
            if (n == 0) {
                return content;
            }
            content.append(buffer, static_cast<std::size_t>(n));
            offset += n;
        }
    }

    // Replaces the whole content; false when the file could not be rewritten.
    bool replaceAll(const std::string& content) const {
        // The file is rewritten in place rather than replaced by a new one, because the lock
        // belongs to this file and others wait on it.
        if (::ftruncate(fd_.get(), 0) != 0) {
            return false;
        }
        std::size_t done = 0;
        while (done < content.size()) {
            // One call may write less than asked for; the loop goes on from the bytes already
            // done.
            const ssize_t n = ::pwrite(fd_.get(), content.data() + done, content.size() - done,
                                       static_cast<off_t>(done));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        // EINVAL means that the file does not support syncing, which does not count as a failed
        // write.
        return ::fsync(fd_.get()) == 0 || errno == EINVAL;
    }

private:
    FileDescriptor fd_;  // closing it releases the lock
};

// Takes the error code from errno, so call it directly after the failing operation.
[[noreturn]] void throwFileError(const std::string& what, const std::string& file) {
    throw std::system_error(errno, std::generic_category(), what + " " + file);
}

std::vector<std::string_view> splitLines(std::string_view content) {
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        const auto end = content.find('\n');
        // The views point into content, which must outlive them. A final newline adds no empty
        // line: "a\n" gives one line, as does "a".
        lines.push_back(content.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        content.remove_prefix(end + 1);
    }
    return lines;
}

// Rewrites the file with entry `number` replaced by `replacement` (dropped when empty).
void rewriteEntry(const std::string& file, int fd, int number, const std::string& replacement) {
    // Locked before reading, so that two processes editing at once cannot lose each other's entry.
    // The descriptor belongs to this object from here on and is closed on return or throw.
    LockedFile locked(fd, LOCK_EX);
    if (!locked.valid()) {
        throwFileError("cannot lock COM map", file);
    }
    const std::optional<std::string> content = locked.readAll();
    if (!content) {
        throwFileError("cannot read COM map", file);
    }
    std::string result;
    bool written = false;
    bool changed = false;
    for (std::string_view line : splitLines(*content)) {
        const auto entry = parseLine(line);
        if (entry && entry->number == number) {
            changed = true;
            // The new line takes the place of the first entry with this number; later entries with
            // the same number are dropped.
            if (!written && !replacement.empty()) {
                result += replacement;
                result += '\n';
                written = true;
            }
            continue;
        }
        // Other lines, including comments and malformed ones, are kept as they are. A last line
        // without a newline gains one.
        result.append(line);
        result += '\n';
    }
    // The number was not in the file, so the entry goes to its end.
    if (!written && !replacement.empty()) {
        result += replacement;
        result += '\n';
        changed = true;
    }
    // Removing a number that is not there leaves the file untouched.
    if (changed && !locked.replaceAll(result)) {
        throwFileError("cannot write COM map", file);
    }
}

}  // namespace

ComPortMapCheck checkComPortMapFile(const std::string& file) {
    ComPortMapCheck check;
    LockedFile locked(::open(file.c_str(), O_RDONLY | O_CLOEXEC), LOCK_SH);
    if (!locked.valid()) {
        // Saved first, as the debug output may change errno.
        check.error = errno;
        debugOsFailure(L"checkComPortMapFile -- ", "open", file, check.error);
        return check;
    }
    const std::optional<std::string> content = locked.readAll();
    if (!content) {
        check.error = errno;
        return check;
    }
    // These two maps hold only accepted lines. After "3 /dev/a", the line "3 /dev/b" is an issue,
    // yet a following "4 /dev/b" is accepted, because the rejected line did not claim its path.
    std::unordered_map<int, int> lineOfNumber;
    std::unordered_map<std::string, std::pair<int, int>> lineAndNumberOfPath;
    int lineNumber = 0;
    for (std::string_view line : splitLines(*content)) {
        // Blank lines and comments count too, so the number matches what an editor shows.
        ++lineNumber;
        ParsedLine parsed = classifyLine(line);
        switch (parsed.kind) {
            case LineKind::Empty:
                continue;
            case LineKind::Malformed:
                check.issues.push_back({lineNumber, "is not \"N PATH\" (N from 1 to 9999)"});
                continue;
            case LineKind::OutOfRange:
                check.issues.push_back(
                    {lineNumber, parsed.entry.number < 0
                                     ? "has a COM number that is not between 1 and 9999"
                                     : "has COM number " + std::to_string(parsed.entry.number) +
                                           ", which is not between 1 and 9999"});
                continue;
            case LineKind::Entry:
                break;
        }
        const ComPortMapEntry& entry = parsed.entry;
        if (const auto seen = lineOfNumber.find(entry.number); seen != lineOfNumber.end()) {
            check.issues.push_back({lineNumber,
                                    "has COM" + std::to_string(entry.number) +
                                        " again (first on line " + std::to_string(seen->second) +
                                        ")",
                                    entry.number});
            continue;
        }
        // Used only for comparing; the entry keeps the path as it was written.
        const std::string device = canonicalPath(entry.devicePath);
        if (const auto seen = lineAndNumberOfPath.find(device); seen != lineAndNumberOfPath.end()) {
            check.issues.push_back({lineNumber,
                                    "has " + entry.devicePath + " again (first on line " +
                                        std::to_string(seen->second.first) + " as COM" +
                                        std::to_string(seen->second.second) + ")",
                                    entry.number});
            continue;
        }
        lineOfNumber.emplace(entry.number, lineNumber);
        lineAndNumberOfPath.emplace(device, std::make_pair(lineNumber, entry.number));
        // Has to come last: entry refers to parsed.entry, which is moved from here.
        check.entries.push_back(std::move(parsed.entry));
    }
    return check;
}

std::vector<ComPortMapEntry> readComPortMapFile(const std::string& file) {
    // Drops the issues and the error code, so a file that cannot be opened looks like an empty
    // map.
    return checkComPortMapFile(file).entries;
}

std::vector<ComPortMapEntry> readComPortMap() {
    // A configured file decides alone: even if it yields no entries, the devices are not scanned.
    if (const std::optional<std::string> file = setting("com_map")) {
        std::vector<ComPortMapEntry> entries = readComPortMapFile(*file);
        for (ComPortMapEntry& entry : entries) {
            // The file does not store the driver, so it is looked up from the path on each read.
            entry.driver = ttyDriverOfPath(entry.devicePath);
        }
        return entries;
    }
    return scanSerialDevices();
}

void registerComPort(const std::string& file, int number, const std::string& devicePath) {
    if (number < 1 || number > kMaxComNumber) {
        throw std::invalid_argument("COM number out of range: " + std::to_string(number));
    }
    const std::string line = std::to_string(number) + " " + devicePath;
    // The line is parsed back to prove that it will read the same. "/dev/a #1" would come back as
    // "/dev/a" and is refused, as is a path with blanks at either end. A newline needs its own
    // test, because the parser expects a single line and does not split it.
    const auto parsed = parseLine(line);
    if (!parsed || parsed->devicePath != devicePath || devicePath.find('\n') != std::string::npos) {
        throw std::invalid_argument("device path cannot be stored in a COM map: " + devicePath);
    }
    // Creates the file on first use; the entry is then appended to the empty content.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throwFileError("cannot open COM map", file);
    }
    rewriteEntry(file, fd, number, line);
}

void unregisterComPort(const std::string& file, int number) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Without a file there is no entry to remove, so this counts as done, and the file is not
        // created.
        if (errno == ENOENT) {
            return;
        }
        throwFileError("cannot open COM map", file);
    }
    // The empty replacement makes rewriteEntry drop each entry with this number.
    rewriteEntry(file, fd, number, {});
}

}  // namespace ZoDor
