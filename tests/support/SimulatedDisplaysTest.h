#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "devicelib/core/PortFactory.h"
#include "devicelib/platform/Clock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/SimulatedPort.h"
#include "sim/model/DisplayConfig.h"
#include "tests/support/SimulatedPortFactory.h"
#include "tests/support/SteppedVirtualClock.h"

namespace kxtest {

// The fixture of tests against simulated displays: the virtual clock and the simulated-port
// factory installed for the whole test, so that devices constructed on COM numbers and HID
// paths (ports_.attachCom, ports_.attachHid) reach the displays attached there, and one
// display behind an in-process port for strategies that are given the port directly.
class SimulatedDisplaysTest : public ::testing::Test {
protected:
    // A fresh display of `config` behind a fresh in-process port (port_); returns the port.
    kxsim::SimulatedPort& connect(kxsim::DisplayConfig config, kxsim::PortSemantics semantics);

    SteppedVirtualClock clock_;
    ZoDor::ScopedClockOverride clockOverride_{clock_};
    SimulatedPortFactory ports_{clock_};
    ZoDor::ScopedPortFactoryOverride portsOverride_{ports_};
    std::unique_ptr<kxsim::SimulatedDisplay> display_;
    std::unique_ptr<kxsim::SimulatedPort> port_;
};

}  // namespace kxtest
