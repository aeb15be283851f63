// The device operations that stand on the maintenance strategies: the clock set from the
// computer's time, and the availability, lock and release of a display's mass-storage
// protocol, each in one port transaction.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/PortFactory.h"
#include "devicelib/core/StrategySet.h"
#include "devicelib/core/error/Exceptions.h"
#include "tests/maintenance/MaintenanceFixture.h"

namespace ZoDor {
namespace {

using kxtest::Bytes;
using kxtest::Maintenance;
using kxtest::make;
using kxtest::nameOf;

// A device of `code` with the maintenance strategy of `m` (every other strategy null), on
// scripted COM ports.
class FacadeMaintenance : public kxtest::MaintenanceTest {
protected:
    std::unique_ptr<KestrixDevice> deviceWith(Maintenance m, std::uint8_t code) {
        // Set again on each call, which does no harm when a test builds several devices, as they
        // all share the one conversation.
        ports_.setResponder(talk_.responder());
        StrategySet strategies;
        strategies.maintenance = make(m);
        return KestrixDevice::assemble(4, L"", code, std::move(strategies));
    }

    // Declared before the ports, whose responder uses it, so that it is destroyed after them.
    kxtest::ScriptedConversation talk_;
    kxtest::ScriptedPortFactory ports_;
    // Declared last so that the override is lifted before the ports it points to are destroyed.
    ScopedPortFactoryOverride usePorts_{ports_};
};

TEST_F(FacadeMaintenance, TheClockIsSetFromTheComputersLocalTime) {
    SystemTime utc;
    utc.year = 2026;
    utc.month = 3;
    utc.day = 4;
    utc.hour = 5;
    utc.minute = 6;
    utc.second = 7;
    clock_.setSystemTime(utc);
    clock_.setLocalOffsetMinutes(60);
    // Local time is 05:06:07 plus 60 minutes, so the hour sent is 6. The year 2026 is 0x07EA and
    // goes out low byte first, followed by month, day, hour, minute and second.
    talk_.expect(kxtest::packet(0x54, 0x44, {0xEA, 0x07, 3, 4, 6, 6, 7}),
                 kxtest::acknowledgement(0x54));
    const auto device = deviceWith(Maintenance::DiRevAz, 0x54);
    device->synchronizeDateTimeToPc();
    EXPECT_EQ(talk_.mismatch(), "");
    EXPECT_TRUE(talk_.finished());
    // The whole operation uses one port, opened once and closed again.
    EXPECT_EQ(ports_.opened(), 1);
    EXPECT_EQ(ports_.closed(), 1);
}

TEST_F(FacadeMaintenance, AClockThatIsNotThereIsNotSet) {
    for (Maintenance m : {Maintenance::Qdx, Maintenance::BS428}) {
        SCOPED_TRACE(nameOf(m));
        const auto device = deviceWith(m, 0x81);
        device->synchronizeDateTimeToPc();
    }
    // Neither call throws, and the missing clock is recognised without opening a port.
    EXPECT_EQ(ports_.opened(), 0);
}

TEST_F(FacadeMaintenance, AvailabilityLockAndRelease) {
    struct Case {
        Maintenance strategy;
        Bytes written;  // by the three operations in turn
        bool available;
        // Qdx and Vellix are not available yet count as supported: block and unblock succeed there
        // without writing a byte.
        bool supported;  // false: block and unblock fail as not supported
    };
    // For DiRevAz103 each operation writes its command, 0x70, 0x71 or 0x72, and then acknowledges
    // the answer with 0x06 0x16.
    const Case cases[] = {
        {Maintenance::DiRevAz103,
         {0x70, 0x06, 0x16, 0x71, 0x06, 0x16, 0x72, 0x06, 0x16},
         true,
         true},
        {Maintenance::Qdx, {}, false, true},
        {Maintenance::Vellix, {}, false, true},
        {Maintenance::DiRevAz, {}, false, false},
        {Maintenance::BS2000, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.strategy));
        kxtest::ScriptedPortFactory ports;
        ports.setResponder([](std::span<const std::uint8_t> written) -> Bytes {
            // Only a lone command byte gets an answer; the acknowledgements get none. The answer
            // to 0x70 carries one more byte, 0x00, before its 0x16, and the case expects it to
            // mean available.
            if (written.size() == 1 && written[0] >= 0x70 && written[0] <= 0x72) {
                return written[0] == 0x70 ? Bytes{0x06, 0x70, 0x00, 0x16}
                                          : Bytes{0x06, written[0], 0x16};
            }
            return {};
        });
        // Replaces the fixture's ports for this round, so the written bytes and the counts belong
        // to one case.
        const ScopedPortFactoryOverride usePorts(ports);
        StrategySet strategies;
        strategies.maintenance = make(c.strategy);
        const auto device = KestrixDevice::assemble(4, L"", 0x54, std::move(strategies));
        EXPECT_EQ(device->isAvailable(), c.available);
        if (c.supported) {
            device->block();
            device->unblock();
        } else {
            EXPECT_THROW(device->block(), WrongProtocolVersionException);
            EXPECT_THROW(device->unblock(), WrongProtocolVersionException);
        }
        EXPECT_EQ(ports.written(), c.written);
        // Compared with each other because some cases open no port at all. Together with the depth
        // of 0 this shows that refused operations leave no transaction open either.
        EXPECT_EQ(ports.opened(), ports.closed());
        EXPECT_EQ(device->getTransactionDepth(), 0);
    }
}

}  // namespace
}  // namespace ZoDor
