/*
 * Checks how the entries for one COM number are chosen: normally from the map, but from a handed
 * list while a ScopedComPortEntries for that number lives on the calling thread. The paths differ
 * by source, so each result shows where it came from.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devicelib/platform/ComPortMapEntries.h"
#include "tests/support/ScopedComPortMap.h"

namespace {

using ZoDor::comPortEntriesOf;
using ZoDor::ComPortMapEntry;
using ZoDor::ScopedComPortEntries;

std::vector<std::string> pathsOf(const std::vector<ComPortMapEntry>& entries) {
    std::vector<std::string> paths;
    for (const ComPortMapEntry& entry : entries) {
        paths.push_back(entry.devicePath);
    }
    return paths;
}

class ComPortMapEntriesTest : public ::testing::Test {
protected:
    ComPortMapEntriesTest() {
        map_.add(3, "/dev/in-the-map-3");
        map_.add(4, "/dev/in-the-map-4");
    }

    kxtest::ScopedComPortMap map_;
};

TEST_F(ComPortMapEntriesTest, EntriesOfANumberInMapOrder) {
    const std::vector<ComPortMapEntry> map = {
        {3, "/dev/a", ""}, {5, "/dev/b", ""}, {3, "/dev/c", "cdc_acm"}};
    EXPECT_EQ(pathsOf(ZoDor::comPortEntriesIn(map, 3)),
              (std::vector<std::string>{"/dev/a", "/dev/c"}));
    EXPECT_TRUE(ZoDor::comPortEntriesIn(map, 7).empty());
    EXPECT_EQ(pathsOf(comPortEntriesOf(4)), std::vector<std::string>{"/dev/in-the-map-4"});
}

TEST_F(ComPortMapEntriesTest, HandedEntriesHoldOnlyForTheirNumberOnTheirThread) {
    {
        const ScopedComPortEntries handed(3, {{3, "/dev/handed", ""}});
        EXPECT_EQ(pathsOf(comPortEntriesOf(3)), std::vector<std::string>{"/dev/handed"});
        EXPECT_EQ(pathsOf(comPortEntriesOf(4)), std::vector<std::string>{"/dev/in-the-map-4"});
        // The override belongs to the thread that made it, so another thread still gets the map's
        // entry; join comes before the comparison because the lambda writes elsewhere.
        std::vector<ComPortMapEntry> elsewhere;
        std::thread other([&elsewhere] { elsewhere = comPortEntriesOf(3); });
        other.join();
        EXPECT_EQ(pathsOf(elsewhere), std::vector<std::string>{"/dev/in-the-map-3"});
        {
            // What a search saw: the number was not in the map then.
            const ScopedComPortEntries none(3, {});
            // An empty handed list counts as an answer and does not fall back to the map's entry
            // for 3.
            EXPECT_TRUE(comPortEntriesOf(3).empty());
        }
        // Ending the inner scope brings back the outer list, not the map.
        EXPECT_EQ(pathsOf(comPortEntriesOf(3)), std::vector<std::string>{"/dev/handed"});
    }
    EXPECT_EQ(pathsOf(comPortEntriesOf(3)), std::vector<std::string>{"/dev/in-the-map-3"});
}

}  // namespace
