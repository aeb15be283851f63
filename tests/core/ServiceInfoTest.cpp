/*
 * Pins down the 20-byte record format: how `readObject` turns bytes into the fields of a
 * `ServiceInfo`, how `writeObject` turns them back, and which streams are rejected. Tests that
 * need a special case change single bytes in a copy of `kFullStream`, so they depend on that
 * stream being valid. The date rules come from `ServiceDate`, which is also tested alone: months
 * outside 1 to 12 carry into the year, and one-byte year codes map to full years.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "devicelib/core/ServiceDate.h"
#include "devicelib/core/ServiceInfo.h"
#include "devicelib/core/error/Exceptions.h"

namespace ZoDor {
namespace {

using Stream = ServiceInfo::Stream;

// A complete record as a display keeps it: every date present, state 2.
const Stream kFullStream = {0x2A, 0x34, 0x12, 3,  95, 0x55, 12, 5, 1, 100,
                            7,    26,   0x66, 11, 99, 0x05, 0,  0, 0, 0};

// The number is stored low byte first, so 0x34, 0x12 reads as 0x1234. Byte 15 is 0x05: bit 0 sets
// the flag and bit 2 gives state 2.
TEST(ServiceInfo, ReadsEveryFieldOfTheStream) {
    ServiceInfo info;
    info.readObject(kFullStream.data(), kFullStream.size());
    EXPECT_EQ(info.code, 0x2A);
    EXPECT_EQ(info.number, 0x1234);
    EXPECT_EQ(info.date1, ServiceDate(3, 1995));
    EXPECT_EQ(info.value5, 0x55);
    EXPECT_EQ(info.date2, ServiceDate(12, 2005));
    EXPECT_EQ(info.date3, ServiceDate(1, 2000));
    EXPECT_EQ(info.date4, ServiceDate(7, 2026));
    EXPECT_EQ(info.value12, 0x66);
    EXPECT_EQ(info.date5, ServiceDate(11, 1999));
    EXPECT_TRUE(info.flag);
    EXPECT_EQ(info.state, 2);
}

TEST(ServiceInfo, WritingWhatWasReadGivesTheSameStream) {
    ServiceInfo info;
    info.readObject(kFullStream.data(), kFullStream.size());
    // The year 2000 is written as 100, not 0, so byte 9 comes back unchanged.
    EXPECT_EQ(info.writeObject(), kFullStream);
}

TEST(ServiceInfo, MonthByteZeroMeansAbsentExceptForTheFirstDate) {
    Stream stream = kFullStream;
    for (std::size_t month : {3u, 6u, 8u, 10u, 13u}) {
        stream[month] = 0;
    }
    ServiceInfo info;
    info.readObject(stream.data(), stream.size());
    EXPECT_FALSE(info.date2.has_value());
    EXPECT_FALSE(info.date3.has_value());
    EXPECT_FALSE(info.date4.has_value());
    EXPECT_FALSE(info.date5.has_value());
    // The first date has no absent form: its month 0 is carried back to December.
    EXPECT_EQ(info.date1.getMonth(), 12);

    const Stream written = info.writeObject();
    // An absent date clears its year byte as well, although the stream that was read still had
    // years there. Bytes 3 and 4 are left out because the first date is always present.
    for (std::size_t i : {6u, 7u, 8u, 9u, 10u, 11u, 13u, 14u}) {
        EXPECT_EQ(written[i], 0) << "byte " << i;
    }
}

TEST(ServiceInfo, StateBitsOfByte15) {
    struct Case {
        std::uint8_t bits;
        bool flag;
        int state;
    };
    const Case cases[] = {
        {0x00, false, 0}, {0x01, true, 0},  {0x02, false, 1},
        {0x04, false, 2}, {0x06, false, 1},  // both state bits: the first one wins
        {0x07, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.bits));
        Stream stream = kFullStream;
        stream[15] = c.bits;
        ServiceInfo info;
        info.readObject(stream.data(), stream.size());
        EXPECT_EQ(info.flag, c.flag);
        EXPECT_EQ(info.state, c.state);
    }
}

TEST(ServiceInfo, WritesStateAsItsOwnBit) {
    ServiceInfo info;
    info.flag = true;
    for (int state : {0, 1, 2}) {
        info.state = static_cast<std::uint8_t>(state);
        // With the flag set, states 0, 1 and 2 give 0x01, 0x03 and 0x05.
        const std::uint8_t expected =
            static_cast<std::uint8_t>(1 | (state == 1 ? 2 : 0) | (state == 2 ? 4 : 0));
        EXPECT_EQ(info.writeObject()[15], expected) << "state " << state;
    }
}

TEST(ServiceInfo, RejectsShortOrCorruptedStreamsAndKeepsTheRecord) {
    ServiceInfo info;
    info.readObject(kFullStream.data(), kFullStream.size());
    const ServiceInfo before = info;

    try {
        // The array has its full length; the size argument alone makes the stream too short.
        info.readObject(kFullStream.data(), 19);
        FAIL() << "a 19-byte stream was read";
    } catch (const WrongStreamSize& e) {
        EXPECT_EQ(e.getMessage(),
                  L"ServiceInfo::readObject() -- Wrong size of stream for reading data");
    }

    struct Corruption {
        std::size_t index;
        std::uint8_t value;
    };
    // Byte 0 must not be zero, while the tail bytes 16, 17 and 19 must be.
    for (const Corruption& c :
         {Corruption{0, 0}, Corruption{16, 1}, Corruption{17, 0x80}, Corruption{19, 0xFF}}) {
        SCOPED_TRACE(c.index);
        Stream stream = kFullStream;
        stream[c.index] = c.value;
        try {
            info.readObject(stream.data(), stream.size());
            FAIL() << "a corrupted stream was read";
        } catch (const ServiceInfoCorrupted& e) {
            EXPECT_EQ(e.getMessage(),
                      L"ServiceInfo::readObject() -- Serviceinformation is corrupted");
        }
    }
    // `info` went through all the failed reads, so one comparison shows that none of them changed
    // it.
    EXPECT_EQ(info, before);
}

TEST(ServiceInfo, LongerStreamIsReadFromItsFirst20Bytes) {
    std::vector<std::uint8_t> stream(kFullStream.begin(), kFullStream.end());
    // The extra byte is not zero, yet the check of the tail must not see it.
    stream.push_back(0x16);
    ServiceInfo info;
    info.readObject(stream.data(), stream.size());
    EXPECT_EQ(info.writeObject(), kFullStream);
}

TEST(ServiceDate, YearCodes) {
    struct Case {
        std::uint8_t code;
        int year;
    };
    // Codes from 90 up count from 1900 and lower ones from 2000, so 90 is 1990 and 89 is 2089; 0
    // and 100 both mean 2000.
    for (const Case& c : {Case{95, 1995}, Case{90, 1990}, Case{89, 2089}, Case{5, 2005},
                          Case{0, 2000}, Case{100, 2000}, Case{255, 2155}}) {
        SCOPED_TRACE(static_cast<int>(c.code));
        ServiceDate date;
        date.setYear(c.code);
        EXPECT_EQ(date.getYear(), c.year);
    }
    // Of the two codes for 2000, the way back picks 100.
    for (const Case& c : {Case{95, 1995}, Case{100, 2000}, Case{5, 2005}, Case{26, 2026}}) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(ServiceDate(1, c.year).getYearCode(), c.code);
    }
}

TEST(ServiceDate, MonthOutsideTheYearIsCarried) {
    struct Case {
        int month;
        int expectedMonth;
        int expectedYear;
    };
    for (const Case& c : {Case{1, 1, 2010}, Case{12, 12, 2010}, Case{13, 1, 2011},
                          Case{24, 12, 2011}, Case{25, 1, 2012}, Case{0, 12, 2009}}) {
        SCOPED_TRACE(c.month);
        // A new date for each row, because a carry changes the year: month 25 ends two years on,
        // and month 0 is December of the year before.
        ServiceDate date(1, 2010);
        date.setMonth(c.month);
        EXPECT_EQ(date.getMonth(), c.expectedMonth);
        EXPECT_EQ(date.getYear(), c.expectedYear);
    }
}

TEST(ServiceInfo, MonthAbove12ReadsIntoTheYear) {
    Stream stream = kFullStream;
    stream[6] = 13;  // date2: month 13 of 2005 is January
    ServiceInfo info;
    info.readObject(stream.data(), stream.size());
    // The year byte is read after the month, so only the month's normalisation remains.
    EXPECT_EQ(info.date2, ServiceDate(1, 2005));
}

}  // namespace
}  // namespace ZoDor
