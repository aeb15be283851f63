#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kestrix {

// Simulated displays started inside the tool (--simulate), reachable only through the real
// search path: COM displays on pseudo-terminals registered in a COM map, USB displays as
// virtual HID devices. The first start points the process's settings com_map and
// virtual_hid_dir at a private folder; the machine's own serial ports are copied into that
// map first, so that real displays are still found. Everything is removed on destruction.
//
// Used from the main thread before any search runs (it changes environment variables).
class EmbeddedSimulation {
public:
    struct Display {
        int comPort = 0;      // 0 for a USB-HID display
        std::string hidPath;  // empty for a COM display
    };

    EmbeddedSimulation();
    ~EmbeddedSimulation();
    EmbeddedSimulation(const EmbeddedSimulation&) = delete;
    EmbeddedSimulation& operator=(const EmbeddedSimulation&) = delete;

    // Starts a display of `model`: a device-type code of the model table or a model name,
    // optionally followed by ":com" or ":hid". False with `problem` set for a model the table
    // does not know or a port kind that is not "com" or "hid".
    bool start(const std::string& model, std::string& problem);

    bool empty() const { return displays_.empty(); }
    const std::vector<Display>& displays() const { return displays_; }

private:
    struct Running;
    void prepareFolder();

    std::string folder_;
    std::string comMap_;
    std::string hidFolder_;
    std::vector<std::unique_ptr<Running>> running_;
    std::vector<Display> displays_;
};

}  // namespace kestrix
