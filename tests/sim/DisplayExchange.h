#pragma once

// Helpers for tests that talk to a SimulatedDisplay directly, without a port.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimulatedDisplay.h"

namespace kxsim::test {

using Bytes = std::vector<std::uint8_t>;

// Sends `request` and returns every answer byte the display produced for it.
inline Bytes answersTo(SimulatedDisplay& display, const Bytes& request) {
    display.receive(request);
    Bytes out;
    for (const Delivery& d : display.takeOutput()) {
        out.insert(out.end(), d.bytes.begin(), d.bytes.end());
    }
    return out;
}

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Names parameterised cases after their `name` member.
struct CaseName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& p) const {
        return p.param.name;
    }
};

}  // namespace kxsim::test
