/*
 * Runs one parallel search over COM and USB-HID ports and turns the outcomes into a result and
 * error lines. The observer hears the probes on their threads and, under a mutex, stores one
 * outcome per probe index and redraws the status line. When the search has returned,
 * searchDisplays copies the ports out; reportSearchProblems and nothingFound then word the
 * problems for a search with and without displays. A stop request ends in an exception, not in a
 * partial result.
 */
#include "cli/DisplaySearch.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/StopSignal.h"
#include "devicelib/core/DeviceSearchObserver.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/platform/ComPortMap.h"
#include "devicelib/platform/DeviceNode.h"
#include "devicelib/platform/Text.h"
#include "devicelib/port/ComPortList.h"

namespace kestrix {
namespace {

// Any identified display offers this service: the search keeps every display.
constexpr int kAnyService = ZoDor::ServiceCode::kAlwaysSupported;

// Any count but 1 takes the plural, 0 included: "0 ports", "1 port", "2 ports".
std::string plural(std::size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Hears the probes (on their threads), keeps the last outcome of each port and keeps the
// status line up to date.
class SearchObserver final : public ZoDor::DeviceSearchObserver {
public:
    SearchObserver(ToolContext& context, const std::vector<ZoDor::ComPortMapEntry>& map)
        : context_(context), map_(map) {}

    void searchStarted() override {}
    void searchFinished() override {}

    void probesStarting(std::size_t count) override {
        std::lock_guard<std::mutex> lock(mutex_);
        count_ = count;
        showStatusLocked();
    }

    void portProbed(const ZoDor::ProbeOutcome& outcome) override {
        ProbedPort port;
        // A COM port number of 0 marks a USB-HID outcome, which is named by its path instead.
        port.place = outcome.comPort != 0 ? PortPlace::com(outcome.comPort, map_)
                                          : PortPlace::hid(ZoDor::toUtf8(outcome.hidPath));
        port.found = outcome.device != nullptr;
        port.problem = diagnosePort(port.place, outcome.failure, outcome.identification);
        tell(port, outcome);
        // The diagnosis and the note come before the lock, so a slow one does not hold up the
        // other probe threads.
        std::lock_guard<std::mutex> lock(mutex_);
        // A display counts as answered once its device type is known, even if the probe gave no
        // device. The set holds indexes, so a port that answers on both tries counts once.
        if (outcome.identification.deviceType != 0) {
            answered_.insert(outcome.index);
        }
        // A later outcome for the same index replaces the earlier one, so a retry that succeeds
        // also removes the first try's problem.
        ports_[outcome.index] = std::move(port);
        showStatusLocked();
    }

    bool stopRequested() override { return context_.stop.requested(); }

    std::vector<ProbedPort> ports() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<ProbedPort> result;
        result.reserve(ports_.size());
        // The map is ordered by probe index, so the ports come out in search order however the
        // probes ended: outcomes stored as 2, 0, 1 are returned as 0, 1, 2.
        for (auto& [index, port] : ports_) {
            result.push_back(port);
        }
        return result;
    }

private:
    // Runs without the mutex, so it must not read count_, answered_ or ports_.
    void tell(const ProbedPort& port, const ZoDor::ProbeOutcome& outcome) const {
        if (!context_.console.verbose()) {
            return;
        }
        const std::string where = port.place.nameWithPath();
        std::string line;
        if (port.found) {
            const std::string model = ZoDor::toUtf8(outcome.device->getDeviceName(nullptr));
            line = where + ": found " + (model.empty() ? "a display" : model);
        } else if (port.problem) {
            line = port.problem->message;
            // The library's text is added only when the message does not already contain it, so it
            // is not told twice.
            if (!port.problem->libraryText.empty() &&
                line.find(port.problem->libraryText) == std::string::npos) {
                line += " (the library says: " + port.problem->libraryText + ")";
            }
        } else {
            line = where + ": no display answered";
        }
        if (outcome.retryFollows) {
            line += "; trying once more after the other ports";
        }
        context_.console.note(line);
    }

    // The caller must hold mutex_, which is not recursive, so this must not lock it again. With
    // three ports and one answer the line reads "Searching 3 ports... 1 display answered".
    void showStatusLocked() const {
        if (context_.stop.requested()) {
            return;  // the stop action's status stays
        }
        std::string text = "Searching " + plural(count_, "port", "ports") + "...";
        if (!answered_.empty()) {
            text += " " + plural(answered_.size(), "display", "displays") + " answered";
        }
        context_.console.status(text);
    }

    ToolContext& context_;
    // Held by reference: the vector must outlive the observer, which is why searchDisplays
    // declares the map first.
    const std::vector<ZoDor::ComPortMapEntry>& map_;
    std::mutex mutex_;
    std::size_t count_ = 0;                    // under mutex_
    std::set<std::size_t> answered_;           // under mutex_
    std::map<std::size_t, ProbedPort> ports_;  // under mutex_
};

// The COM ports to probe: those of the list whose tty is there. A map file can keep lines of
// pseudo-terminals whose simulator was killed.
std::vector<int> presentComPorts(ToolContext& context, const std::vector<int>& listed,
                                 const std::vector<ZoDor::ComPortMapEntry>& map) {
    std::vector<int> present;
    for (int number : listed) {
        const PortPlace place = PortPlace::com(number, map);
        // Only a mapped port whose node is missing is dropped. A number without a map entry has no
        // path to check, and a node in another state stays in the list so that its probe can show
        // the cause.
        if (place.mapped &&
            ZoDor::inspectDeviceNode(place.devicePath).state == ZoDor::DeviceNodeState::Missing) {
            context.console.note("COM" + std::to_string(number) + " skipped: " + place.devicePath +
                                 " no longer exists (a line left behind in the COM map)");
            continue;
        }
        present.push_back(number);
    }
    return present;
}

}  // namespace

std::size_t SearchResult::problemCount() const {
    std::size_t count = 0;
    for (const ProbedPort& port : ports) {
        count += port.problem ? 1 : 0;
    }
    return count;
}

SearchResult searchDisplays(ToolContext& context) {
    context.stop.throwIfRequested();
    // The registration is kept in a named local so that it lasts for the whole search; a temporary
    // would end with this statement.
    const StopSignal::Registration stopping = context.stop.onStop([&context] {
        context.console.status("Stopping once the ports being probed now are closed...");
    });
    context.console.status("Searching for displays...");
    std::vector<int> listed;
    ZoDor::listComPorts(listed);
    context.stop.throwIfRequested();
    // Read once and used for both the filter and the observer, so both see the same paths for a
    // port.
    const std::vector<ZoDor::ComPortMapEntry> map = ZoDor::readComPortMap();
    const std::vector<int> comPorts = presentComPorts(context, listed, map);

    SearchResult result;
    result.displays = std::make_unique<ZoDor::DeviceList>();
    SearchObserver observer(context, map);
    result.displays->searchDevicesParallel(
        {ZoDor::DeviceList::kComPorts, ZoDor::DeviceList::kUsbHid}, comPorts, {kAnyService},
        &observer);
    context.console.clearStatus();
    // Checked after the status line is cleared, so the failure is not printed behind it. The throw
    // also destroys the displays found so far.
    context.stop.throwIfRequested();
    result.ports = observer.ports();
    return result;
}

namespace {

std::string problemSummary(const SearchResult& result) {
    // Groups the problems by cause, in the order of the Cause values rather than of the ports.
    // With two problems of one cause and one of another among five ports, the text starts "3 of 5
    // ports could not be searched" and lists the counts 2 and 1.
    std::map<Cause, std::size_t> byCause;
    for (const ProbedPort& port : result.ports) {
        if (port.problem) {
            ++byCause[port.problem->cause];
        }
    }
    std::string why;
    for (const auto& [cause, count] : byCause) {
        why += (why.empty() ? "" : ", ") + std::to_string(count) + " " +
               std::string(causeWords(cause));
    }
    return std::to_string(result.problemCount()) + " of " +
           plural(result.ports.size(), "port", "ports") + " could not be searched (" + why + ")";
}

}  // namespace

void reportSearchProblems(ToolContext& context, const SearchResult& result) {
    if (context.console.json() || result.problemCount() == 0) {
        return;
    }
    for (const ProbedPort& port : result.ports) {
        if (port.problem && !context.console.verbose()) {  // --verbose told them already
            context.console.error(port.problem->message);
        }
    }
    // Printed with --verbose too, since the notes told during the search give no totals.
    context.console.error(problemSummary(result));
}

ToolFailure nothingFound(const SearchResult& result) {
    // A search that had no ports to probe ends here as well.
    if (result.problemCount() == 0) {
        return {Cause::NotFound, "no display found"};
    }
    std::vector<ToolFailure::Problem> problems;
    for (const ProbedPort& port : result.ports) {
        if (port.problem) {
            problems.push_back({port.problem->cause, port.problem->message});
        }
    }
    // There is at least one entry, because a count of zero returned above.
    const Cause cause = problems.front().cause;
    return {cause, "no display found; " + problemSummary(result), std::move(problems)};
}

}  // namespace kestrix
