/*
 * Turns the events of one display's update into output, either as lines of text or as one JSON
 * object per line, and passes the state on to the progress board. A report expects target() and
 * plan() first, then any number of status, progress and message calls, and result() at the end;
 * plan() is what adds the display to the board. Writes before the update starts and at its end let
 * a ToolFailure through, while those in between go through writeDuringUpdate(), which swallows it
 * so that the transfer goes on.
 */
#include "cli/UpdateReport.h"

#include <filesystem>

#include "app/UpdatePlan.h"
#include "cli/Console.h"
#include "cli/PrintableText.h"
#include "cli/ProgressBoard.h"
#include "cli/ToolFailure.h"

namespace kestrix {
namespace {

// The plan's members in the order the worker sends them (file-system models send the
// configuration and the lists, the others the single files; a plan holds one group).
struct PlanMember {
    const char* key;
    const char* label;
    std::wstring UpdatePlan::*file;               // a full path, or
    std::vector<std::wstring> UpdatePlan::*list;  // bare names
};

// Each row sets one of the two member pointers and leaves the other null. The order of the rows
// becomes the order of the items, so a new kind of file belongs at the place where the worker
// sends it.
constexpr PlanMember kPlanMembers[] = {
    {"firmware", "Firmware", &UpdatePlan::firmwareFile, nullptr},
    {"configuration", "Configuration", &UpdatePlan::configFile, nullptr},
    {"languageFiles", "Language files", nullptr, &UpdatePlan::languageFiles},
    {"wordLists", "Word lists", nullptr, &UpdatePlan::hangmanLists},
    {"musicFiles", "Music files", nullptr, &UpdatePlan::musicFiles},
    {"tutorialFiles", "Tutorial files", nullptr, &UpdatePlan::tutorialFiles},
    {"demoFiles", "Demo files", nullptr, &UpdatePlan::demoFiles},
    {"messageFile", "Message file", &UpdatePlan::messageFile, nullptr},
    {"keyboardLayout", "Keyboard layout", &UpdatePlan::keyboardLayoutFile, nullptr},
    {"printerDefinitions", "Printer definitions", &UpdatePlan::printersFile, nullptr},
    {"brailleTable", "Braille table", &UpdatePlan::brailleTableFile, nullptr},
    {"helpFile", "Help file", &UpdatePlan::helpFile, nullptr},
    {"wordList", "Word list", &UpdatePlan::hangmanFile, nullptr},
    {"brailleProcessor", "Braille processor", &UpdatePlan::brailleProcessorFile, nullptr},
    {"usbProcessor", "USB processor", &UpdatePlan::usbProcessorFile, nullptr},
};

std::string names(const std::vector<std::wstring>& list) {
    std::string text;
    for (const std::wstring& name : list) {
        text += (text.empty() ? "" : ", ") + deviceText(name);
    }
    return text;
}

// A missing text becomes a JSON null, so the key stays in the object and a reader can tell
// "unknown" from an empty text.
nlohmann::json textOrNull(const std::optional<std::wstring>& text) {
    return text ? nlohmann::json(deviceText(*text)) : nlohmann::json();
}

}  // namespace

std::vector<PlanItem> planItems(const UpdatePlan& plan) {
    std::vector<PlanItem> items;
    for (const PlanMember& member : kPlanMembers) {
        std::vector<std::wstring> found;
        // Single files are held as full paths and cut down to their names here: "/fw/main.bin"
        // gives "main.bin". The lists hold bare names already and are copied as they are.
        if (member.file != nullptr && !(plan.*member.file).empty()) {
            found.push_back(std::filesystem::path(plan.*member.file).filename().wstring());
        }
        if (member.list != nullptr) {
            found = plan.*member.list;
        }
        // Kinds without a file are left out, so an empty result means that the plan has nothing to
        // send.
        if (!found.empty()) {
            items.push_back({member.key, member.label, std::move(found)});
        }
    }
    return items;
}

void writeDuringUpdate(Console& console, const std::string& text) {
    try {
        console.outAroundStatus(text);
    } catch (const ToolFailure&) {
        // Output that cannot be written does not stop an update half-way; the console keeps
        // the failure and the result's write tells it.
    }
}

std::string failureLine(const UpdateOutcome& outcome) {
    return outcome.problem.empty() ? "update failed" : "update failed: " + oneLine(outcome.problem);
}

TextUpdateReport::TextUpdateReport(Console& console, ProgressBoard& board, int display,
                                   bool numbered)
    : console_(console),
      board_(board),
      display_(display),
      prefix_(numbered ? "[" + std::to_string(display) + "] " : "") {}

// For lines during the transfer: a failed write does not throw from here. target(), plan() and
// result() write to the console directly because their failures must reach the caller.
void TextUpdateReport::line(const std::string& text) {
    writeDuringUpdate(console_, prefix_ + text + "\n");
}

// Both lines go out in a single write, so that the lines of another display cannot come between
// them.
void TextUpdateReport::target(const UpdateTarget& target) {
    std::string text = prefix_ + "Display: " + deviceText(target.text) + "\n";
    if (target.firmwareVersion) {
        text += prefix_ + "Firmware version: " + deviceText(*target.firmwareVersion) + "\n";
    }
    console_.outAroundStatus(text);
}

void TextUpdateReport::plan(std::wstring_view folder, const std::vector<PlanItem>& items) {
    std::string text = prefix_ + "Folder: " + deviceText(folder) + "\n";
    for (const PlanItem& item : items) {
        text += prefix_ + item.label + ": " + names(item.names) + "\n";
    }
    console_.outAroundStatus(text);
    // Comes after the write: when that throws, the update does not start and the board gets no row
    // for it.
    board_.add(display_);
}

void TextUpdateReport::status(std::wstring_view text) {
    const std::string words = deviceText(text);
    // An optional that is not set differs from an empty text, so a first status that is empty is
    // still written, as "Status:". The same words twice in a row give one line.
    if (lastStatus_ == words) {
        return;
    }
    lastStatus_ = words;
    line(words.empty() ? "Status:" : "Status: " + words);
    board_.status(display_, words);
}

void TextUpdateReport::progress(int percent) {
    // With a bar on the screen the position goes there alone; otherwise each call writes a line,
    // such as "Progress: 40 %".
    if (board_.shown()) {
        board_.progress(display_, percent);
    } else {
        line("Progress: " + std::to_string(percent) + " %");
    }
}

void TextUpdateReport::message(std::wstring_view text) { line(deviceText(text)); }

void TextUpdateReport::cancelling() {
    // Forgets the last status, so that the next one is written even if it repeats the words from
    // before the cancelling.
    lastStatus_.reset();
    line(std::string(kCancellingText));
    board_.status(display_, "Cancelling...");
}

void TextUpdateReport::result(const UpdateOutcome& outcome) {
    // Goes before the write, which may throw, so the board shows the end of the update in any
    // case.
    board_.status(display_, deviceText(outcome.message));
    std::string text = prefix_ + deviceText(outcome.message) + "\n";
    // The versions are told after a success when at least one is known. With "1.2" before and none
    // after, the line reads "Firmware version: 1.2 before the update, unknown after it".
    if (outcome.success && (outcome.versionBefore || outcome.versionAfter)) {
        const auto shown = [](const std::optional<std::wstring>& v) {
            return v ? deviceText(*v) : std::string("unknown");
        };
        text += prefix_ + "Firmware version: " + shown(outcome.versionBefore) +
                " before the update, " + shown(outcome.versionAfter) + " after it\n";
    }
    console_.outAroundStatus(text);
}

JsonUpdateReport::JsonUpdateReport(Console& console, ProgressBoard& board, int display)
    : console_(console), board_(board), display_(display) {}

void JsonUpdateReport::event(const std::string& name, nlohmann::json fields) {
    nlohmann::json object = {{"display", display_}, {"event", name}};
    // update() replaces keys that exist already, so `fields` must not use "display" or "event".
    // dump() without an indent escapes line breaks inside texts, which keeps each event on one
    // line.
    object.update(fields);
    // Before the worker and at its end a failed write stops the command; in between it waits.
    if (name == "display" || name == "plan" || name == "result") {
        console_.outAroundStatus(object.dump() + "\n");
    } else {
        writeDuringUpdate(console_, object.dump() + "\n");
    }
}

void JsonUpdateReport::target(const UpdateTarget& target) {
    event("display", {{"text", deviceText(target.text)}, {"device", target.device}});
}

void JsonUpdateReport::plan(std::wstring_view folder, const std::vector<PlanItem>& items) {
    // Created as an object, so that a plan without files is written as {} and not as null.
    nlohmann::json files = nlohmann::json::object();
    for (const PlanItem& item : items) {
        nlohmann::json list = nlohmann::json::array();
        for (const std::wstring& name : item.names) {
            list.push_back(deviceText(name));
        }
        files[item.key] = list;
    }
    event("plan", {{"folder", deviceText(folder)}, {"files", files}});
    board_.add(display_);
}

void JsonUpdateReport::status(std::wstring_view text) {
    // Repeated texts are not filtered here, unlike in the text report: each call gives an event.
    event("status", {{"text", deviceText(text)}});
    board_.status(display_, deviceText(text));
}

void JsonUpdateReport::progress(int percent) {
    // Written even while a bar is shown, so a program reading the events gets each position.
    event("progress", {{"percent", percent}});
    board_.progress(display_, percent);
}

void JsonUpdateReport::message(std::wstring_view text) {
    event("message", {{"text", deviceText(text)}});
}

void JsonUpdateReport::cancelling() {
    event("cancelling", {{"text", std::string(kCancellingText)}});
    board_.status(display_, "Cancelling...");
}

void JsonUpdateReport::result(const UpdateOutcome& outcome) {
    nlohmann::json fields = {{"success", outcome.success},
                             {"cancelled", outcome.cancelled},
                             {"message", deviceText(outcome.message)},
                             {"firmwareVersionBefore", textOrNull(outcome.versionBefore)},
                             {"firmwareVersionAfter", textOrNull(outcome.versionAfter)}};
    // "problem" and "warning" are present only when there is something to tell, while the version
    // keys are present in each result and may be null.
    if (!outcome.problem.empty()) {
        fields["problem"] = oneLine(outcome.problem);
    }
    if (!outcome.warning.empty()) {
        fields["warning"] = outcome.warning;
    }
    event("result", fields);
    board_.status(display_, deviceText(outcome.message));
}

}  // namespace kestrix
