#include "cli/MonitorCommand.h"

#include <system_error>

#include "cli/CommandResult.h"
#include "cli/Console.h"
#include "cli/DeviceChoice.h"
#include "cli/EmbeddedSimulation.h"
#include "cli/MonitorEvents.h"
#include "cli/MonitorReport.h"
#include "cli/PrintableText.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/KxException.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/port/HidDeviceList.h"

namespace kestrix {
namespace {

using ZoDor::ServiceCode;

const OperationWords kMonitor{"the monitor mode", "monitor", ZoDor::StrategyInterface::MonitorMode};
const OperationWords kRdx{"reading-position events", "monitor",
                          ZoDor::StrategyInterface::MonitorMode};

// How often the tool looks whether the monitor mode still runs, between the events.
constexpr std::uint32_t kLookMs = 200;
// How often a USB-HID display is looked for among the devices present: a monitor mode over
// USB-HID does not end when its device goes (its reads only come back empty).
constexpr std::uint32_t kPresenceEveryMs = 2000;
// A stopped monitor mode lets the display go within one read time-out and its closing
// exchange; the device's own bound for that hand-over is 20 s.
constexpr std::uint32_t kStopBoundMs = 25000;
// What simulated displays show in turn.
constexpr std::uint32_t kSimulatedLineMs = 1000;
const std::vector<std::string> kSimulatedLines = {
    "Kestrix monitor",
    "Hello from the simulated display",
    "Line 3: abc 123",
};

// Prints what waits; the output's failure ends the command (the monitor mode is stopped by
// the caller's guard).
void print(ToolContext& context, MonitorEvents& events, MonitorReport& report,
           std::uint32_t waitMs) {
    for (const MonitorEvent& event : events.take(waitMs)) {
        if (const std::optional<nlohmann::json> described = report.describe(event)) {
            context.console.out(
                (context.console.json() ? described->dump() : MonitorReport::textOf(*described)) +
                "\n");
        }
    }
    if (const std::size_t dropped = events.takeDropped(); dropped != 0) {
        context.console.warning(std::to_string(dropped) +
                                " display changes were not shown: the output did not keep up");
    }
}

// Stops the monitor mode when the run ends, however it ends, and waits (bounded) until the
// library has let the display go.
// Whether the USB-HID device of `device` is still among the devices present; a COM display
// always counts as present (a silent line says nothing about it).
bool stillThere(const ZoDor::KestrixDevice& device) {
    if (!device.isUsbHid()) {
        return true;
    }
    ZoDor::HidDeviceList present;
    ZoDor::listHidDevices(present);
    for (std::size_t i = 0; i < present.count(); ++i) {
        if (present.devicePath(i) == device.getHidPath()) {
            return true;
        }
    }
    return false;
}

class RunningMonitor {
public:
    RunningMonitor(ZoDor::KestrixDevice& device, MonitorEvents& events)
        : device_(device), events_(events) {
        device_.startMonitorMode(&events_);
    }
    ~RunningMonitor() { stop(); }
    RunningMonitor(const RunningMonitor&) = delete;
    RunningMonitor& operator=(const RunningMonitor&) = delete;

    // True when the library let the display go within the bound.
    bool stop() {
        if (!stopped_) {
            stopped_ = true;
            device_.stopMonitorMode();
        }
        ZoDor::Clock& clock = ZoDor::currentClock();
        const std::uint32_t start = clock.tickCount();
        while (!device_.isMonitorModeIdle()) {
            if (clock.tickCount() - start >= kStopBoundMs) {
                return false;
            }
            clock.sleep(kLookMs / 4);
        }
        return true;
    }

private:
    ZoDor::KestrixDevice& device_;
    MonitorEvents& events_;
    bool stopped_ = false;
};

}  // namespace

std::string_view MonitorCommand::summary() const {
    return "Follow what one display shows, line by line, until Ctrl-C.";
}

int MonitorCommand::run(ToolContext& context) {
    context.console.setJsonLines(true);
    const ChosenDevice chosen = chooseDevice(context);
    ZoDor::KestrixDevice& device = *chosen.device;
    const std::string who = displayWords(chosen);
    if (!device.isServiceSupported(ServiceCode::kMonitorMode)) {
        throw notSupported(chosen, kMonitor);
    }
    context.stop.throwIfRequested();
    // Reading-position events come only while they are switched on; the families that
    // answer the stop request for them are those that have them.
    const bool readingPositions = device.isServiceSupported(ServiceCode::kStopRdx);
    if (readingPositions) {
        onDisplay(chosen, kRdx, [&] { device.startRDX(); });
    }
    const ZoDor::StrategyFamilies families = device.getSelectedFamilies();
    MonitorReport report(monitorContentOf(
        families[static_cast<std::size_t>(ZoDor::StrategyInterface::MonitorMode)]));
    MonitorEvents events;
    const StopSignal::Registration stopping = context.stop.onStop([&events] { events.wake(); });
    bool endedByItself = false;
    bool gone = false;
    {
        std::optional<RunningMonitor> monitor;
        try {
            monitor.emplace(device, events);
        } catch (const std::system_error& e) {
            throw ToolFailure(Cause::System, "monitor: cannot start the monitor thread for " + who +
                                                 ": " + e.what());
        }
        if (!context.simulation.empty()) {
            context.simulation.showChangingText(kSimulatedLines, kSimulatedLineMs);
        }
        context.console.note("following " + who + " until Ctrl-C");
        ZoDor::Clock& clock = ZoDor::currentClock();
        std::uint32_t lookedAt = clock.tickCount();
        while (!context.stop.requested()) {
            print(context, events, report, kLookMs);
            if (device.isMonitorModeIdle()) {
                endedByItself = !context.stop.requested();
                break;
            }
            if (clock.tickCount() - lookedAt >= kPresenceEveryMs) {
                lookedAt = clock.tickCount();
                if (!stillThere(device)) {
                    gone = true;
                    break;
                }
            }
        }
        if (!monitor->stop()) {
            context.console.warning("the monitor mode of " + who +
                                    " did not let the display go in time");
        }
        print(context, events, report, 0);
    }
    if (gone) {
        throw ToolFailure(Cause::DeviceFailed,
                          "monitor: " + who + " is gone (unplugged or switched off)");
    }
    if (readingPositions) {
        try {
            device.stopRDX();
        } catch (const ZoDor::KxException& e) {
            context.console.warning("reading-position events of " + who +
                                    " could not be switched off: " + oneLine(e.getMessage()));
        }
    }
    if (endedByItself) {
        throw ToolFailure(Cause::DeviceFailed, "monitor: the monitor mode of " + who +
                                                   " ended by itself: the display no longer "
                                                   "answers, or refused the monitor mode");
    }
    context.stopEndsTheWork = true;
    return kExitSuccess;
}

}  // namespace kestrix
