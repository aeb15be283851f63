#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct UpdatePlan;

namespace kestrix {

class Console;
class ProgressBoard;

// The display an update is for, as told before it starts.
struct UpdateTarget {
    std::wstring text;  // the updater's device text: "Vivanta (1234) at USB-HID"
    std::optional<std::wstring> firmwareVersion;
    nlohmann::json device;  // the device report (DeviceReport.h), for JSON
};

// One kind of file the plan sends, with the names it found, in the order they are sent.
struct PlanItem {
    std::string key;    // for JSON: "firmware", "languageFiles", ...
    std::string label;  // in words: "Firmware", "Language files", ...
    std::vector<std::wstring> names;
};

// The kinds of file `plan` holds, in the order the update sends them; bare file names.
std::vector<PlanItem> planItems(const UpdatePlan& plan);

// How one display's update ended.
struct UpdateOutcome {
    bool success = false;
    bool cancelled = false;
    std::wstring message;  // the updater's result message
    std::wstring problem;  // what made it fail, when known
    std::optional<std::wstring> versionBefore;
    std::optional<std::wstring> versionAfter;
    std::string warning;  // the version check's finding, empty when none
};

// Writes `text` on standard output beside the bar; a failure is kept by the console and
// thrown by its next write that does not come through here.
void writeDuringUpdate(Console& console, const std::string& text);

// "update failed", with what made it fail when that is known.
std::string failureLine(const UpdateOutcome& outcome);

// What one display's update tells as it goes: the display, the plan, each status text and
// bar position, the updater's messages, and the end. As text (TextUpdateReport) or as one JSON
// object per line (JsonUpdateReport), on standard output; the bar on a terminal goes to the
// progress board as well. Calls come from the display's UI thread; the console keeps the
// lines of several displays whole.
//
// Standard output that cannot be written (a closed pipe, a full disk) ends the command before
// the update starts (target and plan throw the console's ToolFailure, OutputFailed), but it
// does not stop an update half-way: result() throws it, once the update has ended.
class UpdateReport {
public:
    virtual void target(const UpdateTarget& target) = 0;
    virtual void plan(std::wstring_view folder, const std::vector<PlanItem>& items) = 0;
    virtual void status(std::wstring_view text) = 0;
    virtual void progress(int percent) = 0;
    // A message of the updater during the update (no room for the braille table).
    virtual void message(std::wstring_view text) = 0;
    // What the tool does about a Ctrl-C.
    virtual void cancelling() = 0;
    virtual void result(const UpdateOutcome& outcome) = 0;
    virtual ~UpdateReport() = default;

protected:
    UpdateReport() = default;
    UpdateReport(const UpdateReport&) = default;
    UpdateReport& operator=(const UpdateReport&) = default;
};

// Lines for terminals, screen readers and logs: "Display: ...", "Status: ...", "Progress: NN %"
// (only where no bar is shown), the result message; with `numbered` each line starts with
// "[N] ", the display's number.
class TextUpdateReport final : public UpdateReport {
public:
    TextUpdateReport(Console& console, ProgressBoard& board, int display, bool numbered);

    void target(const UpdateTarget& target) override;
    void plan(std::wstring_view folder, const std::vector<PlanItem>& items) override;
    void status(std::wstring_view text) override;
    void progress(int percent) override;
    void message(std::wstring_view text) override;
    void cancelling() override;
    void result(const UpdateOutcome& outcome) override;

private:
    void line(const std::string& text);

    Console& console_;
    ProgressBoard& board_;
    const int display_;
    const std::string prefix_;
    std::optional<std::string> lastStatus_;  // a repeated step changes nothing on the screen
};

// One JSON object per line, each with "display" (the display's number) and "event":
// "display", "plan", "status", "progress", "message", "cancelling" and "result".
class JsonUpdateReport final : public UpdateReport {
public:
    JsonUpdateReport(Console& console, ProgressBoard& board, int display);

    void target(const UpdateTarget& target) override;
    void plan(std::wstring_view folder, const std::vector<PlanItem>& items) override;
    void status(std::wstring_view text) override;
    void progress(int percent) override;
    void message(std::wstring_view text) override;
    void cancelling() override;
    void result(const UpdateOutcome& outcome) override;

private:
    void event(const std::string& name, nlohmann::json fields);

    Console& console_;
    ProgressBoard& board_;
    const int display_;
};

// The words said when Ctrl-C cancels an update.
inline constexpr std::string_view kCancellingText =
    "Cancelling: the display stops the transfer (up to 5 s); Ctrl-C again ends kestrix at "
    "once and can leave the display without firmware";

}  // namespace kestrix
