#pragma once

#include <vector>

#include "devicelib/platform/ComPortMap.h"

namespace ZoDor {

// The COM map entries of one COM number, as a port that opens that number needs them: its
// device path and driver.
//
// A device search reads the map once and hands each probe the entries of its number with a
// ScopedComPortEntries on the probe's thread; the port opened there then reads nothing. Each
// read of the map looks up the driver of every entry in udev under one process-wide lock
// (UdevLock.h), so reading it for every probe costs the number of ports squared and
// serialises the probes' start. Outside such a scope the map is read when asked.

// The entries with `number` among `map`, in map order.
std::vector<ComPortMapEntry> comPortEntriesIn(const std::vector<ComPortMapEntry>& map, int number);

// The entries of `number`: those handed to this thread for `number`, else from the map read now.
std::vector<ComPortMapEntry> comPortEntriesOf(int number);

// Hands `entries` (those of COM `number`, possibly none) to the ports opened for `number` on
// the constructing thread while the object lives. Other threads and other numbers are not
// affected. Scopes nest; the inner one wins for its number.
class ScopedComPortEntries {
public:
    ScopedComPortEntries(int number, std::vector<ComPortMapEntry> entries);
    ~ScopedComPortEntries();
    ScopedComPortEntries(const ScopedComPortEntries&) = delete;
    ScopedComPortEntries& operator=(const ScopedComPortEntries&) = delete;

private:
    friend std::vector<ComPortMapEntry> comPortEntriesOf(int number);

    int number_;
    std::vector<ComPortMapEntry> entries_;
    ScopedComPortEntries* outer_;
};

}  // namespace ZoDor
