// kestrix-sim: simulated Kestrix displays on pseudo-terminal COM ports and virtual HID devices.

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "devicelib/platform/Text.h"
#include "sim/SimulatedDisplay.h"
#include "sim/cli/DisplayOption.h"
#include "sim/cli/MonitorTicker.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "sim/model/ModelTable.h"

#ifndef KX_VERSION
// Has to be a string literal, because the version flag joins it to "kestrix-sim " at compile time.
#define KX_VERSION "unknown"
#endif

namespace {

std::mutex outputMutex;

// Lines come from the main thread and from the plug-in callbacks of HID displays, so the lock
// keeps them whole. std::endl flushes each one, so a program reading through a pipe sees it at
// once.
void say(const std::string& line) {
    std::lock_guard lock(outputMutex);
    std::cout << line << std::endl;
}

std::string describe(const kxsim::DisplayConfig& c) {
    const kxsim::ModelInfo m = kxsim::ModelTable::lookup(c.deviceType);
    std::string text = std::to_string(c.deviceType);
    // A model without a name in the table is shown by its code alone.
    if (!m.name.empty()) {
        text += " " + std::string(m.name);
    }
    return text;
}

std::string footer() {
    std::ostringstream out;
    out << "DISPLAY is a comma-separated list of key=value:\n";
    for (const kxsim::DisplayOptionKey& k : kxsim::displayOptionKeys()) {
        std::string left = "  " + std::string(k.key) + "=" + std::string(k.value);
        // Pads the left column to 28 characters, but always leaves at least one space: an entry of
        // 12 characters grows to 28, one of 30 to 31.
        left.resize(std::max<std::size_t>(left.size() + 1, 28), ' ');
        out << left << k.help << "\n";
    }
    out << "\nRequests for only=:";
    for (std::string_view r : kxsim::requestNames()) {
        out << " " << r;
    }
    out << "\n\nExamples:\n"
           "  kestrix-sim --com-map /tmp/com.map --display model=84,port=com,com=7\n"
           "  kestrix-sim --hid-dir /tmp/hid --display model=Vivanta,port=hid "
           "--display model=5,serial=5000A1-23004\n"
           "  kestrix-sim --display model=129,port=hid,drop-after=3,come-back=2000\n"
           "  kestrix-sim --model 84 --monitor-text \"Hello\" --monitor-text \"World\"\n"
           "  kestrix-sim --display model=84,port=hid,restart=2000,new-firmware=3.14\n"
           "  kestrix-sim --display model=5,address-bits=2,only=eprom-record,answer-after=3\n"
           "\nEach display prints one line: \"COM<n> <tty>\" (\"PTY <tty>\" without a COM map)\n"
           "or \"HID <path>\", then its model code and name; \"ready\" follows when all are up.\n"
           "A HID display that comes back after dropping off prints its new path. Runs until\n"
           "SIGINT or SIGTERM, then removes its COM registrations and virtual devices.\n"
           "Exit status: 0 after a signal, 1 when a display cannot be started, 2 for bad "
           "options.";
    return out.str();
}

void listModels() {
    std::cout << "code  cells  version  usb-id  name\n";
    for (const kxsim::ModelInfo& m : kxsim::ModelTable::all()) {
        const std::uint16_t pid = kxsim::ModelTable::defaultProductId(m.code);
        char line[128];
        // The version holds the major number in its high byte and the minor in its low byte, so
        // 0x0103 prints as 1.3. A line longer than the buffer is cut at 127 characters.
        std::snprintf(line, sizeof line, "%4u  %5d  %2u.%-5u 0x%04X  %s%s", m.code, m.cells,
                      m.usualProtocolVersion >> 8, m.usualProtocolVersion & 0xFFU, pid,
                      std::string(m.name).c_str(),
                      kxsim::ModelTable::isNativeProductId(pid) ? "" : " (serial bridge)");
        std::cout << line << "\n";
    }
}

// One started display with its front end; the other front-end pointer stays null. Members are
// destroyed in reverse order, so the front ends go before the display they refer to, also when
// start-up fails. The display sits behind a pointer, so its address holds when this struct is
// moved.
struct Running {
    std::unique_ptr<kxsim::SimulatedDisplay> display;
    std::unique_ptr<kxsim::PtyFrontEnd> pty;
    std::unique_ptr<kxsim::HidFrontEnd> hid;
};

}  // namespace

// Works in stages: parse the command line, turn every display text into options, block the
// signals, start the displays one by one, then wait for a signal and take everything down. Bad
// options return before anything is started.
int main(int argc, char** argv) {
    CLI::App app{
        "Simulated Kestrix braille displays, reachable as COM ports (pseudo-terminals "
        "in a COM map file) and as virtual USB-HID devices."};
    std::vector<std::string> displays;
    std::vector<std::string> models;
    std::string comMap;
    std::string hidDir;
    bool pacing = false;
    bool list = false;
    std::vector<std::string> monitorLines;
    std::uint32_t monitorPeriodMs = 1000;
    app.add_option("-d,--display", displays,
                   "Start a display described by DISPLAY (below); repeatable")
        ->type_name("DISPLAY");
    app.add_option("-m,--model", models,
                   "Start a well-behaved display of this model on a COM port; the same as "
                   "--display model=MODEL; repeatable")
        ->type_name("MODEL");
    app.add_option("--com-map", comMap,
                   "COM map file to register COM ports in (default: the setting com_map, "
                   "environment KESTRIX_COM_MAP)")
        ->type_name("FILE");
    app.add_option("--hid-dir", hidDir,
                   "Folder of the virtual HID devices (default: the setting virtual_hid_dir, "
                   "environment KESTRIX_VIRTUAL_HID_DIR)")
        ->type_name("DIR");
    app.add_flag("--pacing", pacing, "Deliver every display's bytes at the line rate");
    app.add_option("--monitor-text", monitorLines,
                   "Let every display show this line in turn with the others, for its monitor "
                   "stream; repeatable")
        ->type_name("LINE");
    app.add_option("--monitor-every", monitorPeriodMs,
                   "Milliseconds between two --monitor-text lines (default 1000)")
        ->type_name("MS")
        ->check(CLI::Range(10U, 3600000U));
    app.add_flag("--list-models", list, "Print the model table and exit");
    app.set_version_flag("--version", "kestrix-sim " KX_VERSION, "Print the version and exit");
    // Set before parsing, since --help leaves through the first handler below.
    app.footer(footer());
    // CLI::Success derives from CLI::ParseError, so its handler has to come first; the other way
    // round --help and --version would end with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help, --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line and the documented status, not CLI11's own codes.
        std::cerr << "kestrix-sim: " << e.what() << " (see kestrix-sim --help)\n";
        return 2;
    }

    // Handled before the check for an empty display list, so the table can be printed without
    // naming a display.
    if (list) {
        listModels();
        return 0;
    }
    // These join the end of the list, so --display entries start first wherever --model stands on
    // the command line. That order matters when COM numbers are picked automatically.
    for (const std::string& m : models) {
        displays.push_back("model=" + m);
    }
    if (displays.empty()) {
        std::cerr << "kestrix-sim: no display given (use --display or --model; see --help)\n";
        return 2;
    }

    std::vector<kxsim::DisplayOption> options;
    try {
        for (const std::string& text : displays) {
            kxsim::DisplayOption display = kxsim::parseDisplayOption(text);
            // The global flag can only switch pacing on; it does not override a display that asks
            // for it itself. The map file and folder work the other way: a display's own value
            // wins and the global one fills the gap.
            display.config.pacing = display.config.pacing || pacing;
            if (display.pty.comMapFile.empty()) {
                display.pty.comMapFile = comMap;
            }
            if (display.hid.directory.empty()) {
                display.hid.directory = hidDir;
            }
            options.push_back(std::move(display));
        }
    } catch (const std::invalid_argument& e) {
        std::cerr << "kestrix-sim: " << e.what() << "\n";
        return 2;
    }

    // Signals are taken by sigwait below; the front-end threads inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the first front end exists, because a thread started earlier would keep these
    // signals open and their default action would end the process with its COM registrations left
    // behind.
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::vector<Running> running;
    try {
        // Each front end registers its COM port while it is constructed, so the search for a free
        // number by the next one sees it: two displays without a number on an empty map become
        // COM1 and COM2.
        for (kxsim::DisplayOption& option : options) {
            Running r;
            r.display = std::make_unique<kxsim::SimulatedDisplay>(option.config);
            const std::string what = describe(option.config);
            if (option.frontEnd == kxsim::FrontEndKind::Com) {
                r.pty = std::make_unique<kxsim::PtyFrontEnd>(*r.display, option.pty);
                say((r.pty->comNumber() != 0 ? "COM" + std::to_string(r.pty->comNumber())
                                             : std::string("PTY")) +
                    " " + r.pty->slavePath() + " " + what);
            } else {
                // Set before the front end is made, and it prints the line for this display, so
                // this branch prints none itself. `what` is captured by copy because the callback
                // outlives this round of the loop.
                option.hid.onPlugIn = [what](const std::wstring& path) {
                    say("HID " + ZoDor::toUtf8(path) + " " + what);
                };
                r.hid = std::make_unique<kxsim::HidFrontEnd>(*r.display, option.hid);
            }
            running.push_back(std::move(r));
        }
    } catch (const std::exception& e) {
        // Returning destroys `running`, so displays that had already started are unregistered and
        // unplugged again.
        std::cerr << "kestrix-sim: cannot start a display: " << e.what() << "\n";
        return 1;
    }
    std::vector<kxsim::SimulatedDisplay*> shown;
    shown.reserve(running.size());
    for (Running& r : running) {
        shown.push_back(r.display.get());
    }
    // The ticker gets plain pointers to the displays, so it has to be gone before `running` is;
    // the reset after the wait sees to that.
    auto ticker = std::make_unique<kxsim::MonitorTicker>(shown, monitorLines, monitorPeriodMs);
    say("ready");

    int received = 0;
    // A signal sent during start-up stays pending and is taken here at once, after "ready". Which
    // of the three came makes no difference: the status is 0.
    sigwait(&signals, &received);
    ticker.reset();
    // Front ends first (they unregister and unplug), then their displays.
    for (Running& r : running) {
        r.pty.reset();
        r.hid.reset();
    }
    return 0;
}
