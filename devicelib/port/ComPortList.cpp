/*
 * Fills the caller's list from the serial-port map, blocking the caller first so that a port
 * mapped during the wait is still found.
 */
#include "devicelib/port/ComPortList.h"

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/ComPortMap.h"

namespace ZoDor {

namespace {
constexpr std::uint32_t kSettleWaitMs = 1000;
}  // namespace

void listComPorts(std::vector<int>& list) {
    list.clear();
    currentClock().sleep(kSettleWaitMs);
    for (const ComPortMapEntry& entry : readComPortMap()) {
        if (entry.number != 0) {
            list.push_back(entry.number);
        }
    }
}

}  // namespace ZoDor
