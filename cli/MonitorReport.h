#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "cli/MonitorEvents.h"

namespace kestrix {

// What a monitor protocol family reports as content: text lines (Vellix, Plakon) or the
// dot patterns of the cells (DiRevAz).
enum class MonitorContent { Text, Cells };

// The content kind of the monitor family named `family` (a class name, as
// KestrixDevice::getSelectedFamilies gives it).
MonitorContent monitorContentOf(std::wstring_view family);

// Turns monitor events into what kestrix monitor prints, one object per change:
//   {"event": "text", "text": "Hello", "position": 0}          a new text line
//   {"event": "cells", "braille": "⠓⠑", "cells": [19, 17], "position": 1}
//   {"event": "position", "position": 3}       the same content, another position
//   {"event": "readingPosition", "value": 5}   a reading-position event
// and the same as one line of text ("Text: Hello", "Braille: ⠓⠑ (position 1)",
// "Position: 3", "Reading position: 5"). Content that did not change, at the same position,
// shows nothing. Text bytes are read in the display's code page and escaped as all text from
// a display.
class MonitorReport {
public:
    explicit MonitorReport(MonitorContent kind) : kind_(kind) {}

    std::optional<nlohmann::json> describe(const MonitorEvent& event);
    static std::string textOf(const nlohmann::json& described);

private:
    MonitorContent kind_;
    int lastPosition_ = 0;
};

}  // namespace kestrix
