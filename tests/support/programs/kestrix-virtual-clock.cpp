// The kestrix tool on the virtual clock: the tool as users start it (its options, terminals,
// signals, exit codes, embedded simulated displays), with every protocol wait of the library,
// the updater and the simulated displays passing on a clock that runs ahead. For the tests
// that run whole updates, which take minutes of real time on the real clock.
#include "cli/Tool.h"
#include "devicelib/platform/Clock.h"
#include "tests/support/PacedVirtualClock.h"

int main(int argc, char** argv) {
    kxtest::PacedVirtualClock clock;
    // Answers on real channels take real time; a silent wait counts as passed only after
    // this much of it.
    clock.virtualClock().setRealSliceMilliseconds(200);
    const ZoDor::ScopedClockOverride virtualTime(clock);
    return kestrix::runTool(argc, argv);
}
