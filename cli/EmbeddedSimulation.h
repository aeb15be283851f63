#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kxsim {
class MonitorTicker;
}

namespace kestrix {

// Simulated displays started inside the tool (--simulate), reachable only through the real
// search path: COM displays on pseudo-terminals registered in a COM map, USB displays as
// virtual HID devices.
//
// They are added to what the user's settings already name: the first start makes a private
// folder with its own COM map, into which the user's COM ports are copied, and points the
// process's settings at it (com_map), and puts the private HID folder before the user's own
// folders in virtual_hid_dir. Everything is removed on destruction.
//
// Used from the main thread before any search runs (it changes environment variables);
// removeEverythingNow may be called from another thread when the process is about to end.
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

    // Starts a display. `description` is a model (a device-type code of the model table in
    // decimal or 0x hexadecimal, or a model name), optionally followed by ":com" or ":hid"; or
    // a display description as kestrix-sim --display takes it ("model=5,port=com,silent=yes").
    // False with `problem` set (one line) when the description names no model the library
    // knows or cannot be read. Throws std::system_error when the folder, a pseudo-terminal or a
    // virtual device cannot be made.
    bool start(const std::string& description, std::string& problem);

    bool empty() const { return displays_.empty(); }
    const std::vector<Display>& displays() const { return displays_; }

    // Lets every display started so far show `lines` in turn, the next one every `periodMs`
    // (on the process clock), each with a reading-position event: what their monitor streams
    // then carry (kestrix monitor). Replaces lines given before.
    void showChangingText(std::vector<std::string> lines, std::uint32_t periodMs);

    // Removes the private folder with everything in it, without stopping the displays: for a
    // process that ends at once.
    void removeEverythingNow() noexcept;

private:
    struct Running;
    void prepareFolder();

    mutable std::mutex folderMutex_;
    std::string folder_;  // under folderMutex_
    std::string comMap_;
    std::string hidFolder_;
    std::vector<std::unique_ptr<Running>> running_;
    std::vector<Display> displays_;
    std::unique_ptr<kxsim::MonitorTicker> ticker_;  // stopped before the displays go
};

}  // namespace kestrix
