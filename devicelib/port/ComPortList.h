#pragma once

#include <vector>

namespace ZoDor {

// The COM port numbers of the machine, the candidates of the device search.
//
// Empties `list`, waits 1000 ms (on the process clock), then appends the numbers of the
// serial-port map (ComPortMap.h) in map order, skipping 0. Never fails: an unreadable map
// gives an empty list.
void listComPorts(std::vector<int>& list);

}  // namespace ZoDor
