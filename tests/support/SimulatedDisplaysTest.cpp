/*
 * Swaps in a new simulated display and a port on it.
 */
#include "tests/support/SimulatedDisplaysTest.h"

namespace kxtest {

kxsim::SimulatedPort& SimulatedDisplaysTest::connect(kxsim::DisplayConfig config,
                                                     kxsim::PortSemantics semantics) {
    // The old port refers to the old display, so it goes first.
    port_.reset();
    display_ = std::make_unique<kxsim::SimulatedDisplay>(config);
    port_ = std::make_unique<kxsim::SimulatedPort>(*display_, semantics);
    return *port_;
}

}  // namespace kxtest
