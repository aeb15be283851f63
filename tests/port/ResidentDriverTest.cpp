/*
 * Plays fake driver windows on a private session bus against the process-wide ResidentDriver and
 * compares two things: the messages a fake received and the milliseconds slept on a virtual clock.
 * The fixture supplies the bus and the clock and resets the singleton around the test body, since
 * the window and kind it remembers would otherwise carry over. The parameterised suites build the
 * expected message list from the driver kind and a released flag, so a missing, extra or misplaced
 * message fails. The last tests go one level down, to the message numbers, bus names, window
 * lookup and sending that the driver logic rests on.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/platform/VirtualClock.h"
#include "devicelib/platform/WindowMessageBus.h"
#include "devicelib/port/ResidentDriver.h"
#include "tests/support/FakeResidentDriver.h"
#include "tests/support/PrivateSessionBus.h"

namespace {

using kxtest::FakeResidentDriver;
using ZoDor::ResidentDriver;
using ZoDor::ResidentDriverKind;
using Kind = FakeResidentDriver::Kind;
using Message = FakeResidentDriver::Message;

// Has to stand above the server messages that use it: objects in one file are initialised from top
// to bottom, so a Message built earlier could pick up a zero here.
const std::uint32_t M = FakeResidentDriver::serverMessage();
const Message kServerQuery{M, 1, 2};
const Message kServerRelease{M, 100, 1};
const Message kServerTakeBack{M, 100, 0};
const Message kQuorlinQuery{1138, 0, 0};
const Message kQuorlinRelease{1137, 0, 0};
// Equal to kQuorlinQuery, so a received list cannot tell a take-back from a query by content.
// Tests have to know from the calls they made which of the two it is.
const Message kQuorlinTakeBack{1138, 0, 0};

class ResidentDriverTest : public ::testing::Test {
protected:
    // GoogleTest calls SetUp after the members are constructed and TearDown before they are
    // destroyed, so both resets run with the private bus and the virtual clock in place.
    void SetUp() override { driver().reset(); }
    void TearDown() override { driver().reset(); }

    static ResidentDriver& driver() { return ResidentDriver::instance(); }

    kxtest::PrivateSessionBus bus_;
    ZoDor::VirtualClock clock_;
    // Must stay below clock_, which it is given: members are destroyed in reverse order, so the
    // override goes before the clock does.
    ZoDor::ScopedClockOverride clockOverride_{clock_};
};

TEST_F(ResidentDriverTest, WithoutDriverNothingIsSentAndNothingWaits) {
    EXPECT_FALSE(driver().findResidentDriver());
    driver().suspendResidentDriver(3);
    driver().suspendResidentDriver();
    driver().resumeResidentDriverImmediately();
    // A release would have cost 750 ms with a port number and 1500 ms without one, so zero shows
    // that neither suspend call got that far.
    EXPECT_EQ(clock_.sleptMilliseconds(), 0u);
}

TEST_F(ResidentDriverTest, WithoutSessionBusNothingFailsAndNothingWaits) {
    FakeResidentDriver server(Kind::DriverServer);  // on the private bus, now out of reach
    // Comes after the fake on purpose: the fake has to join the private bus before this guard
    // takes the bus away.
    kxtest::NoSessionBus noBus;
    EXPECT_FALSE(driver().findResidentDriver());
    driver().suspendResidentDriver(3);
    driver().suspendResidentDriver();
    EXPECT_EQ(clock_.sleptMilliseconds(), 0u);
    EXPECT_TRUE(server.received().empty());
}

struct SerialCase {
    const char* name;
    Kind kind;
    // The fake's reply to the query. Server cases hold the port number as it is, so 3 is COM3;
    // Quorlin cases hold it in bits 8 to 15, so 0x0300 is COM3. Zero means no port for both.
    std::int64_t answer;
    int comNumber;
    bool released;
};

// GoogleTest finds this through argument-dependent lookup when it prints a parameter, so it must
// share the namespace of SerialCase. Without it the struct is shown as raw bytes.
void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.name; }

class SerialSuspendTest : public ResidentDriverTest,
                          public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialSuspendTest, ReleasesOnlyForThisPortOrNone) {
    const SerialCase& c = GetParam();
    FakeResidentDriver fake(c.kind, c.answer);
    driver().suspendResidentDriver(c.comNumber);

    const bool server = c.kind == Kind::DriverServer;
    // The query is expected in both outcomes, because the answer to it decides about the release.
    // Comparing the whole list also pins the order, query first.
    std::vector<Message> expected{server ? kServerQuery : kQuorlinQuery};
    if (c.released) {
        expected.push_back(server ? kServerRelease : kQuorlinRelease);
    }
    EXPECT_EQ(fake.received(), expected);
    EXPECT_EQ(clock_.sleptMilliseconds(), c.released ? 750u : 0u);
}

// Two Quorlin answers show the decoding. 0x0503 holds 5 in bits 8 to 15, so COM3 gets no release
// although the low byte is 3. 0x7F03FF holds 3 there, so it counts as COM3 whatever the bits above
// and below say.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialSuspendTest,
    ::testing::Values(SerialCase{"ServerOnThisPort", Kind::DriverServer, 3, 3, true},
                      SerialCase{"ServerOnNoPort", Kind::DriverServer, 0, 3, true},
                      SerialCase{"ServerOnOtherPort", Kind::DriverServer, 5, 3, false},
                      SerialCase{"QuorlinAnswer0x0300IsCom3", Kind::Quorlin, 0x0300, 3, true},
                      SerialCase{"QuorlinOnNoPort", Kind::Quorlin, 0, 3, true},
                      SerialCase{"QuorlinOnOtherPort", Kind::Quorlin, 0x0500, 3, false},
                      SerialCase{"QuorlinLowByteIsNotThePort", Kind::Quorlin, 0x0503, 3, false},
                      SerialCase{"QuorlinOnlyBits8To15Count", Kind::Quorlin, 0x7F03FF, 3, true}),
    [](const auto& p) { return std::string(p.param.name); });

struct HidCase {
    const char* name;
    Kind kind;
    std::int64_t answer;
    bool released;
};

void PrintTo(const HidCase& c, std::ostream* os) { *os << c.name; }

class HidSuspendTest : public ResidentDriverTest, public ::testing::WithParamInterface<HidCase> {};

// Without a port number there is nothing to compare the answer with, so a driver that names a port
// is left alone. The wait after a release is 1500 ms here, twice that of the serial call.
TEST_P(HidSuspendTest, ReleasesOnlyWhenDriverUsesNoComPort) {
    const HidCase& c = GetParam();
    FakeResidentDriver fake(c.kind, c.answer);
    driver().suspendResidentDriver();

    const bool server = c.kind == Kind::DriverServer;
    std::vector<Message> expected{server ? kServerQuery : kQuorlinQuery};
    if (c.released) {
        expected.push_back(server ? kServerRelease : kQuorlinRelease);
    }
    EXPECT_EQ(fake.received(), expected);
    EXPECT_EQ(clock_.sleptMilliseconds(), c.released ? 1500u : 0u);
}

// The Quorlin answer 0xFF has zero in bits 8 to 15 and therefore means no port, although the
// number as a whole is not zero.
INSTANTIATE_TEST_SUITE_P(Cases, HidSuspendTest,
                         ::testing::Values(HidCase{"ServerOnNoPort", Kind::DriverServer, 0, true},
                                           HidCase{"ServerOnCom3", Kind::DriverServer, 3, false},
                                           HidCase{"QuorlinOnNoPort", Kind::Quorlin, 0xFF, true},
                                           HidCase{"QuorlinOnCom3", Kind::Quorlin, 0x0300, false}),
                         [](const auto& p) { return std::string(p.param.name); });

struct ResumeCase {
    const char* name;
    Kind kind;
    bool immediate;
};

void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class ResumeTest : public ResidentDriverTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, TakeBackGoesToTheDriverFound) {
    const ResumeCase& c = GetParam();
    FakeResidentDriver fake(c.kind);
    // The lookup has to come first, because resuming sends to the window already remembered and
    // does not search for one.
    ASSERT_TRUE(driver().findResidentDriver());
    EXPECT_TRUE(fake.received().empty()) << "a lookup sends no message";

    if (c.immediate) {
        driver().resumeResidentDriverImmediately();
    } else {
        driver().resumeResidentDriver();
    }
    const bool server = c.kind == Kind::DriverServer;
    // The list was empty after the lookup, so the single message must come from the resume. That
    // matters for Quorlin, whose take-back looks like its query.
    EXPECT_EQ(fake.received(), std::vector<Message>{server ? kServerTakeBack : kQuorlinTakeBack});
    EXPECT_EQ(clock_.sleptMilliseconds(), c.immediate ? 0u : 750u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResumeTest,
                         ::testing::Values(ResumeCase{"Server", Kind::DriverServer, false},
                                           ResumeCase{"ServerImmediate", Kind::DriverServer, true},
                                           ResumeCase{"Quorlin", Kind::Quorlin, false},
                                           ResumeCase{"QuorlinImmediate", Kind::Quorlin, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ResidentDriverTest, ResumeAfterEmptyLookupSendsToNoWindow) {
    // The optional lets the test destroy the fake halfway through, and std::in_place constructs it
    // inside the optional without a move.
    std::optional<FakeResidentDriver> first(std::in_place, Kind::DriverServer);
    ASSERT_TRUE(driver().findResidentDriver());
    first.reset();
    // An empty lookup also forgets the window found before; the resume below then has no target.
    EXPECT_FALSE(driver().findResidentDriver());

    FakeResidentDriver later(Kind::DriverServer);  // no lookup has seen this one
    driver().resumeResidentDriver();
    EXPECT_TRUE(later.received().empty());
}

TEST_F(ResidentDriverTest, ResumeMakesNoNewLookup) {
    std::optional<FakeResidentDriver> first(std::in_place, Kind::Quorlin);
    ASSERT_TRUE(driver().findResidentDriver());
    first.reset();

    // Another driver process under the same window class is not the window that was found.
    FakeResidentDriver replacement(Kind::Quorlin);
    // The remembered window vanished with the first fake. The take-back must be lost with it and
    // not reach a newcomer of the same kind.
    driver().resumeResidentDriverImmediately();
    EXPECT_TRUE(replacement.received().empty());
}

TEST_F(ResidentDriverTest, KindFollowsTheLastSuccessfulLookup) {
    // After reset() the kind is DriverServer, before any lookup has succeeded.
    EXPECT_EQ(driver().kind(), ResidentDriverKind::DriverServer);
    {
        FakeResidentDriver quorlin(Kind::Quorlin);
        ASSERT_TRUE(driver().findResidentDriver());
        EXPECT_EQ(driver().kind(), ResidentDriverKind::Quorlin);
    }
    EXPECT_FALSE(driver().findResidentDriver());
    EXPECT_EQ(driver().kind(), ResidentDriverKind::Quorlin) << "an empty lookup keeps the kind";
}

TEST_F(ResidentDriverTest, DriverServerIsPreferredOverQuorlin) {
    // The Quorlin fake appears first and both answer "no port", so neither order of arrival nor
    // the answer can explain why the server is chosen.
    FakeResidentDriver quorlin(Kind::Quorlin, 0);
    FakeResidentDriver server(Kind::DriverServer, 0);
    driver().suspendResidentDriver(4);
    EXPECT_EQ(server.received(), (std::vector<Message>{kServerQuery, kServerRelease}));
    EXPECT_TRUE(quorlin.received().empty());
    EXPECT_EQ(driver().kind(), ResidentDriverKind::DriverServer);
}

TEST_F(ResidentDriverTest, ParallelProbesShareTheStateSafely) {
    // Answer 0 suits any port number, so the six threads, asking for ports 1 to 6, should all get
    // as far as a release.
    FakeResidentDriver fake(Kind::DriverServer, 0);
    constexpr int kThreads = 6;
    std::vector<std::thread> probes;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value, since the loop goes on changing it while the thread runs.
        probes.emplace_back([i] {
            ResidentDriver::instance().suspendResidentDriver(i + 1);
            ResidentDriver::instance().resumeResidentDriver();
        });
    }
    for (std::thread& probe : probes) {
        probe.join();
    }
    EXPECT_EQ(fake.queries(), kThreads);
    EXPECT_EQ(fake.releases(), kThreads);
    // Query, release and take-back make three messages a thread, 18 in total. Their order is left
    // open because the threads interleave.
    EXPECT_EQ(fake.received().size(), 3u * kThreads);
}

// The bus layer itself.

TEST(WindowMessageBusTest, RegisteredMessageDependsOnlyOnTheName) {
    using ZoDor::WindowMessageBus;
    const std::uint32_t number = WindowMessageBus::registerWindowMessage("Kestrix_Server");
    // Registered window messages lie between 0xC000 and 0xFFFF, as on Windows. That is 16384
    // numbers, so different names can collide in principle; zero lies outside and marks the
    // refused empty name.
    EXPECT_GE(number, 0xC000u);
    EXPECT_LE(number, 0xFFFFu);
    EXPECT_EQ(WindowMessageBus::registerWindowMessage("Kestrix_Server"), number);
    EXPECT_NE(WindowMessageBus::registerWindowMessage("Kestrix_server"), number);
    EXPECT_EQ(WindowMessageBus::registerWindowMessage(""), 0u);
}

TEST(WindowMessageBusTest, BusNameOfWindowClass) {
    using ZoDor::WindowMessageBus;
    struct Case {
        const char* className;
        const char* busName;
    };
    // A dot would split the name into further elements, and an element of a D-Bus name may neither
    // be empty nor begin with a digit. So ".", "-" and the blank become "_", "32bit" gets a "_" in
    // front, and the empty name turns into "_".
    for (const Case& c :
         {Case{"Kestrix_Server", "org.kestrix.Window.Kestrix_Server"},
          Case{"QUORLIN32", "org.kestrix.Window.QUORLIN32"},
          Case{"a.b-c d", "org.kestrix.Window.a_b_c_d"}, Case{"32bit", "org.kestrix.Window._32bit"},
          Case{"", "org.kestrix.Window._"}}) {
        EXPECT_EQ(WindowMessageBus::windowBusName(c.className), c.busName) << c.className;
    }
}

TEST(WindowMessageBusTest, TitleMustMatchExactly) {
    kxtest::PrivateSessionBus bus;
    FakeResidentDriver server(Kind::DriverServer);
    auto connection = ZoDor::WindowMessageBus::connectSession();
    ASSERT_NE(connection, nullptr);
    // The exact title is tried first: it proves that the window is there, so the refusals after it
    // are due to the title.
    EXPECT_TRUE(connection->findWindow("Kestrix_Server", "Kestrix Server").has_value());
    EXPECT_FALSE(connection->findWindow("Kestrix_Server", "kestrix server").has_value());
    EXPECT_FALSE(connection->findWindow("Kestrix_Server", "Kestrix Server ").has_value());
    EXPECT_FALSE(connection->findWindow("QUORLIN32", "QUORLIN32").has_value());
}

TEST(WindowMessageBusTest, MessageToVanishedWindowAnswersZero) {
    kxtest::PrivateSessionBus bus;
    ZoDor::VirtualClock clock;
    ZoDor::ScopedClockOverride clockOverride(clock);
    auto connection = ZoDor::WindowMessageBus::connectSession();
    ASSERT_NE(connection, nullptr);
    std::string handle;
    {
        FakeResidentDriver quorlin(Kind::Quorlin, 0x0300);
        // A failed lookup becomes an empty handle, which the assertion below catches. The string
        // lives outside the block because it is used again once the fake is gone.
        handle = connection->findWindow("QUORLIN32", "QUORLIN32").value_or("");
        ASSERT_FALSE(handle.empty());
        EXPECT_EQ(connection->sendMessage(handle, 1138, 0, 0), 0x0300);
    }
    // Zero is also what a running driver answers for "no port", so the caller cannot tell the two
    // apart by this value.
    EXPECT_EQ(connection->sendMessage(handle, 1138, 0, 0), 0);
}

}  // namespace
