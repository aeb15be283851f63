// What the three monitor strategies have in common: services, the texts of what they do not
// support, copies, and an idle stop.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/monitor/DiRevAzMonitorModeStrategy.h"
#include "devicelib/monitor/PlakonMonitorModeStrategy.h"
#include "devicelib/monitor/VellixMonitorModeStrategy.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/ScriptedPort.h"

namespace {

using kxtest::messageOf;
using ZoDor::MonitorModeStrategy;

// One row per family. The factory gives each test a fresh strategy, and the two texts hold only
// the part of the message that comes before the shared ending.
struct StrategyCase {
    const char* name;
    std::function<std::unique_ptr<MonitorModeStrategy>()> make;
    std::set<int> services;
    std::wstring startRdxText;  // empty: supported
    std::wstring stopRdxText;
};

class MonitorStrategies : public ::testing::TestWithParam<StrategyCase> {};

TEST_P(MonitorStrategies, AnswerTheirServices) {
    const std::unique_ptr<MonitorModeStrategy> strategy = GetParam().make();
    // Codes outside the set must be refused too. The range takes in both codes the table lists, 1
    // and 35; a service numbered above 40 needs a wider range to be checked.
    for (int code = 0; code <= 40; ++code) {
        EXPECT_EQ(strategy->isServiceSupported(code), GetParam().services.count(code) == 1) << code;
    }
}

// Families without RDX name their class (as spelt in the messages users know); DiRevAz sends
// the switch.
TEST_P(MonitorStrategies, RdxIsSupportedOrNamesTheClass) {
    const StrategyCase& c = GetParam();
    const std::unique_ptr<MonitorModeStrategy> strategy = c.make();
    kxtest::ScriptedPort port(kxtest::ScriptedPort::Semantics::Hid);
    const std::wstring tail = L"Service isn't supported for currently selected device.";
    // The start text alone picks the branch; when it is empty, the stop text is not looked at.
    if (c.startRdxText.empty()) {
        EXPECT_NO_THROW(strategy->startRDX(port));
        EXPECT_NO_THROW(strategy->stopRDX(port));
        // Start and stop write to the same port, so 12 is the sum of the bytes both sent.
        EXPECT_EQ(port.written().size(), 12U);
    } else {
        using ZoDor::WrongProtocolVersionException;
        EXPECT_EQ(messageOf<WrongProtocolVersionException>([&] { strategy->startRDX(port); }),
                  c.startRdxText + tail);
        EXPECT_EQ(messageOf<WrongProtocolVersionException>([&] { strategy->stopRDX(port); }),
                  c.stopRdxText + tail);
        // The refusal has to come before the first byte goes out.
        EXPECT_TRUE(port.written().empty());
    }
}

TEST_P(MonitorStrategies, IdleStopReturnsAtOnceAndCopiesAreIdle) {
    const std::unique_ptr<MonitorModeStrategy> strategy = GetParam().make();
    EXPECT_FALSE(strategy->isMonitorModeActive());
    // No run was started, so there is no end to wait for; a stop that waited for one would hang
    // here.
    strategy->stopMonitorMode();
    strategy->abortMonitorMode();
    EXPECT_FALSE(strategy->isMonitorModeActive());
    const std::unique_ptr<MonitorModeStrategy> copy = strategy->clone();
    // typeid of a dereferenced polymorphic object gives its run-time type, so a clone of the wrong
    // class shows up although both pointers have the base type.
    EXPECT_EQ(typeid(*copy), typeid(*strategy));
    EXPECT_FALSE(copy->isMonitorModeActive());
}

// The last argument turns the row's name into the test's suffix, as in
// Families/MonitorStrategies.AnswerTheirServices/Vellix; googletest wants these names unique and
// without spaces.
INSTANTIATE_TEST_SUITE_P(
    Families, MonitorStrategies,
    ::testing::Values(
        StrategyCase{"Vellix",
                     [] { return std::make_unique<ZoDor::VellixMonitorModeStrategy>(); },
                     {1},
                     L"VellixMonitorModeeStrategy::startRDX -- ",
                     L"VellixMonitorModeStrategy::stopRDX -- "},
        StrategyCase{"DiRevAz",
                     [] { return std::make_unique<ZoDor::DiRevAzMonitorModeStrategy>(); },
                     {1, 35},
                     L"",
                     L""},
        StrategyCase{"Plakon",
                     [] { return std::make_unique<ZoDor::PlakonMonitorModeStrategy>(); },
                     {1},
                     L"PlakonMonitorModeStrategy::startRDX -- ",
                     L"NoMonitorodeStrategy::stopRDX -- "}),
    [](const ::testing::TestParamInfo<StrategyCase>& p) { return std::string(p.param.name); });

}  // namespace
