/*
 * Turns monitor events into JSON objects, and those objects into lines of text, so that both
 * outputs say the same. The report remembers the last position, so the events of one run must pass
 * through one report in their order. The content kind is set at construction and decides how the
 * bytes are read.
 */
#include "cli/MonitorReport.h"

#include <array>

#include "cli/BrailleCells.h"
#include "cli/PrintableText.h"
#include "devicelib/platform/CodePage.h"

namespace kestrix {
namespace {

struct ContentRow {
    std::wstring_view family;
    MonitorContent content;
};

// The families whose content is cells; every other family reports text lines.
constexpr std::array kCellFamilies = std::to_array<ContentRow>({
    {L"DiRevAzMonitorModeStrategy", MonitorContent::Cells},
});

std::string withPosition(std::string text, int position) {
    return position == 0 ? text : text + " (position " + std::to_string(position) + ")";
}

}  // namespace

MonitorContent monitorContentOf(std::wstring_view family) {
    for (const ContentRow& row : kCellFamilies) {
        // The whole name must match; a name not in the table, an empty one included, gives Text.
        if (row.family == family) {
            return row.content;
        }
    }
    return MonitorContent::Text;
}

std::optional<nlohmann::json> MonitorReport::describe(const MonitorEvent& event) {
    if (event.kind == MonitorEvent::Kind::ReadingPosition) {
        return nlohmann::json{{"event", "readingPosition"}, {"value", event.value}};
    }
    // Compared before the position is stored, and stored even when nothing is shown. From the
    // start value 0, unchanged content at 3 gives a position event; the same again gives nothing;
    // a return to 0 gives one more.
    const bool moved = event.position != lastPosition_;
    lastPosition_ = event.position;
    if (!event.changed) {
        if (!moved) {
            return std::nullopt;
        }
        return nlohmann::json{{"event", "position"}, {"position", event.position}};
    }
    if (kind_ == MonitorContent::Cells) {
        return nlohmann::json{{"event", "cells"},
                              {"braille", brailleText(event.content)},
                              {"cells", event.content},
                              {"position", event.position}};
    }
    // Only a view of the event's bytes, valid while the event lives; fromAnsi reads them before
    // describe() returns.
    const std::string_view bytes(reinterpret_cast<const char*>(event.content.data()),
                                 event.content.size());
    return nlohmann::json{{"event", "text"},
                          {"text", deviceText(ZoDor::fromAnsi(bytes))},
                          {"position", event.position}};
}

// Takes objects made by describe(): at() throws when a key is missing. The reading position is
// handled first because its object has no "position".
std::string MonitorReport::textOf(const nlohmann::json& described) {
    const std::string kind = described.at("event").get<std::string>();
    if (kind == "readingPosition") {
        return "Reading position: " + std::to_string(described.at("value").get<int>());
    }
    const int position = described.at("position").get<int>();
    if (kind == "position") {
        return "Position: " + std::to_string(position);
    }
    if (kind == "cells") {
        return withPosition("Braille: " + described.at("braille").get<std::string>(), position);
    }
    return withPosition("Text: " + described.at("text").get<std::string>(), position);
}

}  // namespace kestrix
