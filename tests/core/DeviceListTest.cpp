/*
 * Runs the three device searches against simulated displays and checks which devices are kept, in
 * what order, and what an observer hears; a second group checks adding, looking up, removing and
 * clearing on devices built without a display. A search test attaches displays to ports_, calls
 * run() for one kind of search and compares places() of the list with the expected COM numbers and
 * HID paths. The fixture's list is reused from search to search, so the expectations also rely on
 * a new search dropping the earlier result. Opening counters and holds on COM ports show how often
 * a port was tried.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "devicelib/core/DeviceList.h"
#include "devicelib/core/DeviceSearchObserver.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "sim/model/DisplayConfig.h"
#include "sim/model/RequestKind.h"
#include "tests/support/DisplayMisbehaviour.h"
#include "tests/support/SimulatedDisplaysTest.h"

namespace ZoDor {
namespace {

constexpr int kFirmwareUpload = 11;
constexpr int kReadSerialNumber = 12;
constexpr int kWriteSerialNumber = 13;
// What the searches below ask for: every model they attach offers it.
constexpr int kWanted = kReadSerialNumber;

// A device list whose HID enumeration is the test's.
class TestDeviceList : public DeviceList {
public:
    // Empty unless a test fills it, so a test that sets nothing here finds no HID device. The
    // order given is the order in which the HID devices are expected in the list.
    std::vector<std::wstring> hidPaths;

protected:
    // Returns a copy, so the same paths are there for the next search in the loop.
    std::vector<std::wstring> listHidDevicePaths() override { return hidPaths; }
};

// The kinds of search that run() can start. PortSet takes its ports as a set, which changes what
// duplicates do.
enum class Search { Sequential, PortSet, Parallel };

const char* name(Search search) {
    switch (search) {
        case Search::Sequential:
            return "searchDevices";
        case Search::PortSet:
            return "searchDevicesInPortSet";
        case Search::Parallel:
            return "searchDevicesParallel";
    }
    // Reached for a value outside the enumerators. Without it, control would run off the end of a
    // function that returns a value, which is undefined.
    return "?";
}

constexpr Search kAllSearches[] = {Search::Sequential, Search::PortSet, Search::Parallel};

// Gives the three searches one signature, so a test can loop over them. A new enumerator needs a
// case here, in name() and in kAllSearches; without a case here nothing would be searched and the
// list would keep its old content.
void run(DeviceList& list, Search search, std::set<int> kinds, std::vector<int> comPorts,
         std::set<int> services, DeviceSearchObserver* observer = nullptr) {
    switch (search) {
        case Search::Sequential:
            list.searchDevices(kinds, comPorts, services, observer);
            return;
        case Search::PortSet:
            // The conversion to a set sorts the ports and merges equal numbers: {5, 5} becomes
            // {5}. That is why the test for a number given twice leaves this search out.
            list.searchDevicesInPortSet(kinds, std::set<int>(comPorts.begin(), comPorts.end()),
                                        services, observer);
            return;
        case Search::Parallel:
            list.searchDevicesParallel(kinds, comPorts, services, observer);
            return;
    }
}

// Where each listed device is: its COM number, or its HID path.
std::vector<std::wstring> places(const DeviceList& list) {
    std::vector<std::wstring> result;
    for (int i = 0; i < list.getNumberOfDevices(); ++i) {
        const KestrixDevice* device = list.getDevice(i);
        // The explicit std::wstring copies the path, so the result stays usable after the next
        // search has replaced the devices.
        result.push_back(device->isUsbHid() ? std::wstring(device->getHidPath())
                                            : L"COM" + std::to_wstring(device->getComPort()));
    }
    return result;
}

class DeviceListSearch : public kxtest::SimulatedDisplaysTest {
protected:
    // Makes a display, keeps it alive for the whole test and returns a reference for attaching.
    // The model code defaults to 84.
    kxsim::SimulatedDisplay& display(std::uint8_t code = 84) {
        displays_.push_back(
            std::make_unique<kxsim::SimulatedDisplay>(kxsim::DisplayConfig::forModel(code)));
        return *displays_.back();
    }

    // Held by pointer because attached ports refer to the displays: when the vector grows it moves
    // the pointers, while the displays stay where they are.
    std::vector<std::unique_ptr<kxsim::SimulatedDisplay>> displays_;
    // Declared last, so it is destroyed first, while the displays behind its devices still exist.
    TestDeviceList list_;
};

// The ports are attached as 7 then 3 and requested as 7, 9, 3, so the ascending result can come
// from neither order. Port 9 has nothing attached and adds no entry.
TEST_F(DeviceListSearch, HidDevicesComeFirstThenComPortsAscending) {
    const std::wstring hidA = ports_.attachHid(display(), "a");
    const std::wstring hidB = ports_.attachHid(display(129), "b");
    ports_.attachCom(7, display());
    ports_.attachCom(3, display(5));
    list_.hidPaths = {hidA, hidB};
    for (Search search : kAllSearches) {
        SCOPED_TRACE(name(search));
        run(list_, search, {0, 1}, {7, 9, 3}, {kWanted});
        EXPECT_EQ(places(list_), (std::vector<std::wstring>{hidA, hidB, L"COM3", L"COM7"}));
    }
}

TEST_F(DeviceListSearch, KeepsOnlyDevicesWithARequiredService) {
    ports_.attachCom(1, display(84));   // reads and writes its serial number
    ports_.attachCom(2, display(133));  // unknown model: no services at all
    ports_.attachCom(4, display(68));   // reads its serial number only
    for (Search search : kAllSearches) {
        SCOPED_TRACE(name(search));
        run(list_, search, {0}, {1, 2, 4}, {kWriteSerialNumber});
        EXPECT_EQ(places(list_), (std::vector<std::wstring>{L"COM1"}));
        // One service of the set is enough: COM4 cannot write its serial number but is kept
        // because it can read it.
        run(list_, search, {0}, {1, 2, 4}, {kWriteSerialNumber, kReadSerialNumber});
        EXPECT_EQ(places(list_), (std::vector<std::wstring>{L"COM1", L"COM4"}));
        // An empty set keeps nothing; it does not mean that any device will do.
        run(list_, search, {0}, {1, 2, 4}, {});
        EXPECT_EQ(list_.getNumberOfDevices(), 0);
        // The application's search: the unknown model can never take a firmware update.
        run(list_, search, {0}, {2}, {kFirmwareUpload});
        EXPECT_EQ(list_.getNumberOfDevices(), 0);
    }
}

TEST_F(DeviceListSearch, PortKindsSelectWhatIsProbed) {
    const std::wstring hid = ports_.attachHid(display(), "h");
    ports_.attachCom(2, display());
    list_.hidPaths = {hid};
    struct Case {
        std::set<int> kinds;
        std::vector<std::wstring> found;
    };
    // Kind 0 selects the COM ports and kind 1 the HID paths. Other numbers probe nothing and raise
    // no error, so {0, 1, 5} finds the same as {0, 1} would, and {2, -1} the same as the empty
    // set.
    const Case cases[] = {
        {{0}, {L"COM2"}}, {{1}, {hid}}, {{0, 1, 5}, {hid, L"COM2"}}, {{2, -1}, {}}, {{}, {}},
    };
    for (Search search : kAllSearches) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << name(search) << " " << testing::PrintToString(c.kinds));
            run(list_, search, {0, 1}, {2}, {kWanted});  // an earlier result to clear
            // The counters run on over the searches, including the one just above, so the checks
            // below compare growth and not totals.
            const unsigned comBefore = ports_.comOpenings(2);
            const unsigned hidBefore = ports_.hidOpenings();
            run(list_, search, c.kinds, {2}, {kWanted});
            EXPECT_EQ(places(list_), c.found);
            // An empty result alone would not show that a port was left in peace; an unselected
            // kind must not even be opened.
            EXPECT_EQ(ports_.comOpenings(2) > comBefore, c.kinds.contains(0));
            EXPECT_EQ(ports_.hidOpenings() > hidBefore, c.kinds.contains(1));
        }
    }
}

TEST_F(DeviceListSearch, FailingPortsAreSkipped) {
    kxsim::DisplayConfig silent;
    silent.misbehaviour.silent = true;
    // This display and the other local one live until the test ends, after the last search that
    // can reach them.
    kxsim::SimulatedDisplay quiet(silent);
    ports_.attachCom(1, quiet);
    ports_.attachCom(6, display());
    kxsim::DisplayConfig busy;
    busy.misbehaviour.busyPort = true;
    kxsim::SimulatedDisplay held(busy);
    ports_.attachCom(8, held);
    // Neither path comes from attachHid(), so there is no display behind them; a bad path must not
    // end the search for the rest.
    list_.hidPaths = {L"virtual:/sim/hid#vid_f4e5&pid_0054#gone", L"not a device path"};
    for (Search search : kAllSearches) {
        SCOPED_TRACE(name(search));
        // Port 1 stays silent, port 2 has nothing attached and port 8 is busy, which leaves COM6.
        // The failures come both before and after the good port.
        run(list_, search, {0, 1}, {1, 2, 6, 8}, {kWanted});
        EXPECT_EQ(places(list_), (std::vector<std::wstring>{L"COM6"}));
    }
}

TEST_F(DeviceListSearch, ComNumberGivenTwiceIsListedTwice) {
    ports_.attachCom(5, display());
    for (Search search : {Search::Sequential, Search::Parallel}) {
        SCOPED_TRACE(name(search));
        run(list_, search, {0}, {5, 5}, {kWanted});
        EXPECT_EQ(places(list_), (std::vector<std::wstring>{L"COM5", L"COM5"}));
        // The two entries must be separate objects, one per probe, and not one device listed
        // twice.
        EXPECT_NE(list_.getDevice(0), list_.getDevice(1));
    }
}

TEST_F(DeviceListSearch, PortBusyDuringTheParallelPhaseIsFoundByTheRetry) {
    ports_.attachCom(4, display());
    ports_.attachCom(9, display());
    // Makes the next opening of port 4 fail. The parallel attempt uses that up and the retry gets
    // through: two openings for port 4, one for port 9.
    ports_.holdComPort(4, 1);
    list_.searchDevicesParallel({0}, {9, 4}, {kWanted}, nullptr);
    EXPECT_EQ(places(list_), (std::vector<std::wstring>{L"COM4", L"COM9"}));
    EXPECT_EQ(ports_.comOpenings(4), 2u);
    EXPECT_EQ(ports_.comOpenings(9), 1u);

    // Held for longer: one retry only, then the port yields nothing.
    ports_.holdComPort(4, 2);
    // With two failures ahead, the first attempt and the retry both fail. The counter goes from 2
    // to 4; a further retry would have made it 5 and found the device.
    list_.searchDevicesParallel({0}, {9, 4}, {kWanted}, nullptr);
    EXPECT_EQ(places(list_), (std::vector<std::wstring>{L"COM9"}));
    EXPECT_EQ(ports_.comOpenings(4), 4u);
}

TEST_F(DeviceListSearch, SequentialSearchesDoNotRetry) {
    ports_.attachCom(4, display());
    for (Search search : {Search::Sequential, Search::PortSet}) {
        SCOPED_TRACE(name(search));
        const unsigned before = ports_.comOpenings(4);
        // Has to be set anew for each search, since the single attempt uses it up. A retry would
        // find the display and open the port a second time.
        ports_.holdComPort(4, 1);
        run(list_, search, {0}, {4}, {kWanted});
        EXPECT_EQ(list_.getNumberOfDevices(), 0);
        EXPECT_EQ(ports_.comOpenings(4), before + 1);
    }
}

TEST_F(DeviceListSearch, FoundDevicesKeepWhatTheProbeLearnt) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(129);
    config.bluetooth = true;
    kxsim::SimulatedDisplay planova(config);
    list_.hidPaths = {ports_.attachHid(planova, "planova")};
    for (Search search : kAllSearches) {
        SCOPED_TRACE(name(search));
        run(list_, search, {1}, {}, {kWanted});
        // Ends the test here if nothing was found, because getDevice(0) on an empty list throws.
        ASSERT_EQ(list_.getNumberOfDevices(), 1);
        const KestrixDevice& device = *list_.getDevice(0);
        EXPECT_EQ(device.getDeviceType(), 129);
        EXPECT_EQ(device.getSerialNumber(), L"1129A1-24001");
        EXPECT_EQ(device.getFirmwareVersion(), L"3.12_normal_mode");
        EXPECT_TRUE(device.isBluetoothVersion());
        EXPECT_EQ(device.getSelectedFamilies(),
                  StrategySelection::selectAll(129, config.protocolVersion));
    }
}

TEST_F(DeviceListSearch, ObserverSeesStartAndEnd) {
    // Overrides the start and end callbacks alone; the other callbacks keep the base class's
    // behaviour and so leave no trace in events.
    class Recorder : public DeviceSearchObserver {
    public:
        void searchStarted() override { events.push_back("started"); }
        void searchFinished() override { events.push_back("finished"); }
        std::vector<std::string> events;
    };
    ports_.attachCom(1, display());
    for (Search search : kAllSearches) {
        SCOPED_TRACE(name(search));
        // A new one for each search, so that the comparison covers exactly one started and one
        // finished.
        Recorder recorder;
        run(list_, search, {0, 1}, {1}, {kWanted}, &recorder);
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"started", "finished"}));
    }
}

// Records every probe outcome the way a front end would keep them: by the probe's place.
class OutcomeRecorder : public DeviceSearchObserver {
public:
    // A copy of what an outcome said, so the tests can look at it after the search has returned.
    // Of the device it notes just whether there was one.
    struct Seen {
        int comPort = 0;
        std::wstring hidPath;
        bool kept = false;
        std::string failure;  // the exception's class, "" for none
        IdentificationProgress identification;
        bool retryFollows = false;
    };

    void searchStarted() override {}
    void searchFinished() override {}
    void probesStarting(std::size_t count) override { announced = count; }
    void portProbed(const ProbeOutcome& outcome) override {
        // Built before the lock is taken, so the rethrow inside className() does not hold up
        // another thread's report.
        Seen seen{outcome.comPort,           std::wstring(outcome.hidPath),
                  outcome.device != nullptr, className(outcome.failure),
                  outcome.identification,    outcome.retryFollows};
        std::lock_guard<std::mutex> lock(mutex_);
        // A retry comes with the same index and is appended, so back() is the last word on a place
        // and front() the first attempt.
        seenByIndex[outcome.index].push_back(std::move(seen));
    }
    bool stopRequested() override { return stop; }

    std::size_t announced = 0;
    // Atomic because the search may ask for it from a thread other than the one that set it.
    std::atomic<bool> stop{false};
    // Indexing with a missing place creates an empty entry, on which back() would be undefined.
    // Tests therefore check a size before they look inside.
    std::map<std::size_t, std::vector<Seen>> seenByIndex;

private:
    // Finds the type by rethrowing, since an exception_ptr cannot be asked for it. Types not named
    // here become "other", which no test expects, so an unforeseen failure shows up as a mismatch.
    static std::string className(const std::exception_ptr& failure) {
        // Rethrowing a null exception_ptr is undefined, so the case without a failure has to leave
        // first.
        if (!failure) {
            return "";
        }
        try {
            std::rethrow_exception(failure);
        } catch (const NoDeviceFoundException&) {
            return "NoDeviceFoundException";
        } catch (const UnableToOpenPortException&) {
            return "UnableToOpenPortException";
        } catch (const ErrorOnInitializationException&) {
            return "ErrorOnInitializationException";
        } catch (const CannotReadFromPortException&) {
            return "CannotReadFromPortException";
        } catch (...) {
            return "other";
        }
    }
    std::mutex mutex_;
};

TEST_F(DeviceListSearch, ObserverHearsHowEveryProbeEnded) {
    const std::wstring hid = ports_.attachHid(display(84), "vivanta");
    ports_.attachCom(2, display(5));
    kxsim::DisplayConfig noSerial = kxsim::DisplayConfig::forModel(129);
    // This display identifies itself but stays silent when asked for its serial number, so its
    // probe fails halfway.
    noSerial.misbehaviour = kxtest::silentFor(kxsim::request::kSerialNumber);
    kxsim::SimulatedDisplay mute(noSerial);
    ports_.attachCom(3, mute);
    list_.hidPaths = {hid};
    for (Search search : kAllSearches) {
        SCOPED_TRACE(name(search));
        OutcomeRecorder recorder;
        run(list_, search, {0, 1}, {2, 3, 4}, {kWanted}, &recorder);
        // One HID path and three COM ports make four probes. Their places follow that order: 0 is
        // the HID path, 1 to 3 are COM2, COM3 and COM4.
        EXPECT_EQ(recorder.announced, 4u);
        ASSERT_EQ(recorder.seenByIndex.size(), 4u);
        const auto& found = recorder.seenByIndex[0].back();
        EXPECT_EQ(found.hidPath, hid);
        EXPECT_TRUE(found.kept);
        EXPECT_EQ(found.failure, "");
        EXPECT_EQ(found.identification.deviceType, 84);
        // No value here means that no strategy was still being created when the probe ended; the
        // failed probe on COM3 names the one it was stuck at.
        EXPECT_FALSE(found.identification.creating.has_value());
        EXPECT_TRUE(recorder.seenByIndex[1].back().kept);
        EXPECT_EQ(recorder.seenByIndex[1].back().comPort, 2);

        // Answered the identification, then its serial number query timed out.
        const auto& answered = recorder.seenByIndex[2].back();
        EXPECT_EQ(answered.comPort, 3);
        EXPECT_FALSE(answered.kept);
        EXPECT_EQ(answered.failure, "CannotReadFromPortException");
        EXPECT_EQ(answered.identification.deviceType, 129);
        EXPECT_TRUE(answered.identification.versionRequested);
        EXPECT_EQ(answered.identification.creating, StrategyInterface::SerialNumber);

        // Nothing is attached to COM4, so no model was learnt and the device type is still 0.
        const auto& missing = recorder.seenByIndex[3].back();
        EXPECT_EQ(missing.comPort, 4);
        EXPECT_EQ(missing.failure, "ErrorOnInitializationException");
        EXPECT_EQ(missing.identification.deviceType, 0);
    }
}

TEST_F(DeviceListSearch, ARetryIsReportedUnderTheSamePlace) {
    ports_.attachCom(4, display());
    ports_.holdComPort(4, 1);
    OutcomeRecorder recorder;
    list_.searchDevicesParallel({0}, {4}, {kWanted}, &recorder);
    // Must stop the test on a mismatch, as the lines below index both reports: the failed first
    // attempt and the retry.
    ASSERT_EQ(recorder.seenByIndex[0].size(), 2u);
    EXPECT_EQ(recorder.seenByIndex[0][0].failure, "UnableToOpenPortException");
    EXPECT_TRUE(recorder.seenByIndex[0][0].retryFollows);
    EXPECT_TRUE(recorder.seenByIndex[0][1].kept);
    EXPECT_FALSE(recorder.seenByIndex[0][1].retryFollows);
}

TEST_F(DeviceListSearch, AStopEndsTheSearchBeforeTheNextSequentialProbe) {
    ports_.attachCom(4, display());
    ports_.attachCom(5, display());
    {
        OutcomeRecorder recorder;
        recorder.stop = true;
        ports_.holdComPort(4, 1);
        // The stop does not keep the parallel phase from probing, so COM5 is found. COM4 fails on
        // its held port, and the retry that would have found it is left out.
        list_.searchDevicesParallel({0}, {4, 5}, {kWanted}, &recorder);
        EXPECT_EQ(places(list_), (std::vector<std::wstring>{L"COM5"})) << "no retry after a stop";
        EXPECT_EQ(recorder.seenByIndex[0].size(), 1u);
    }
    for (Search search : {Search::Sequential, Search::PortSet}) {
        SCOPED_TRACE(name(search));
        OutcomeRecorder recorder;
        recorder.stop = true;
        // The stop is seen before the first port, so there is no device and no outcome at all.
        run(list_, search, {0}, {4, 5}, {kWanted}, &recorder);
        EXPECT_EQ(list_.getNumberOfDevices(), 0);
        EXPECT_TRUE(recorder.seenByIndex.empty());
    }
}

// The list operations, on devices put together without a display.
class DeviceListEntries : public ::testing::Test {
protected:
    // Hands out a raw pointer that the caller owns until addDevice() takes it over. A device that
    // never reaches the list, or is removed from it, must be deleted by the test.
    static KestrixDevice* device(int comPort, std::wstring_view hidPath = L"") {
        return KestrixDevice::assemble(comPort, hidPath, 84, {}).release();
    }
    DeviceList list_;
};

TEST_F(DeviceListEntries, AddKeepsComOrderAndInsertionOrderForEqualNumbers) {
    KestrixDevice* com5a = device(5);
    KestrixDevice* com5b = device(5);
    KestrixDevice* com2 = device(2);
    KestrixDevice* hidA = device(0, L"a");
    KestrixDevice* hidB = device(0, L"b");
    for (KestrixDevice* d : {com5a, hidA, com5b, com2, hidB}) {
        list_.addDevice(d);
    }
    // HID devices carry COM number 0 and so sort to the front. Each new device goes behind those
    // with an equal number: com5b lands after com5a, and hidB, added last, lands right after hidA.
    const std::vector<KestrixDevice*> expected = {hidA, hidB, com2, com5a, com5b};
    ASSERT_EQ(list_.getNumberOfDevices(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list_.getDevice(i), expected[static_cast<std::size_t>(i)]) << "index " << i;
    }
    // The lookup returns the first entry with that number, so 0 yields the first HID device; a
    // number that is not in the list yields null.
    EXPECT_EQ(list_.getDeviceByComPort(0), hidA);
    EXPECT_EQ(list_.getDeviceByComPort(5), com5a);
    EXPECT_EQ(list_.getDeviceByComPort(3), nullptr);
}

TEST_F(DeviceListEntries, GetDeviceOutsideTheListThrows) {
    EXPECT_THROW(list_.getDevice(0), std::out_of_range);
    list_.addDevice(device(1));
    list_.addDevice(device(2));
    // With two devices the valid indexes are 0 and 1, so 2 is the first one past the end, and -1
    // must not wrap round to a valid place.
    for (int index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        try {
            list_.getDevice(index);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception&) {
            // The standard library's exception, not the library's own.
        }
    }
    EXPECT_EQ(list_.getDevice(1)->getComPort(), 2);
}

TEST_F(DeviceListEntries, RemoveGivesBackEveryEntryOfADevice) {
    KestrixDevice* twice = device(3);
    KestrixDevice* other = device(4);
    list_.addDevice(twice);
    list_.addDevice(other);
    // The same pointer goes in a second time. Removing it has to drop both entries, or clear()
    // would delete a device that the caller owns again.
    list_.addDevice(twice);
    list_.removeDevice(twice);
    ASSERT_EQ(list_.getNumberOfDevices(), 1);
    EXPECT_EQ(list_.getDevice(0), other);
    // Deletes the device still listed; the removed one must survive this.
    list_.clear();
    EXPECT_EQ(list_.getNumberOfDevices(), 0);
    EXPECT_EQ(twice->getComPort(), 3);  // still alive: the caller owns it now
    delete twice;
}

TEST_F(DeviceListEntries, DeviceAddedTwiceIsDeletedOnce) {
    KestrixDevice* twice = device(3);
    list_.addDevice(twice);
    list_.addDevice(twice);
    EXPECT_EQ(list_.getNumberOfDevices(), 2);
    // Two entries hold one pointer, so clearing entry by entry would free the device twice.
    list_.clear();  // a double delete shows under the address sanitizer
    EXPECT_EQ(list_.getNumberOfDevices(), 0);
}

}  // namespace
}  // namespace ZoDor
