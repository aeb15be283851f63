// The simulated display's firmware loaders from the device's side: the EPROM switch and
// loader, the IAP loader with its restarts, the secondary-processor update.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DisplayExchange.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/cli/DisplayOption.h"
#include "sim/model/FlashMemory.h"
#include "sim/model/RequestKind.h"
#include "sim/wire/HexRecordText.h"

namespace kxsim {
namespace {

using test::answersTo;
using test::Bytes;
using test::bytesOf;

// ":LLAAAATT..CC" written here from the layout, independently of the simulator's reader.
std::string record(std::uint8_t type, std::uint16_t address, const Bytes& data) {
    // Number of data bytes, address with the high byte first, and type. The number has one byte,
    // so a record carries at most 255 bytes of data.
    Bytes b = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
               static_cast<std::uint8_t>(address), type};
    b.insert(b.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t x : b) {
        sum += x;
    }
    // The checksum makes the sum of all bytes 0 modulo 256. The end record 00 00 00 01 has the sum
    // 1, so its checksum is FF and the text is ":00000001FF". Negating an unsigned value wraps,
    // and the cast keeps the low byte.
    b.push_back(static_cast<std::uint8_t>(-sum));
    std::string text = ":";
    for (std::uint8_t x : b) {
        // Two digits and the terminating zero that snprintf writes.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", x);
        text += hex;
    }
    return text;
}

class LoaderTest : public ::testing::Test {
protected:
    // Restart times are counted on this clock, so the tests move it by hand and do not wait. It
    // stands before the override, which refers to it and has to be destroyed first.
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride override_{clock_};
};

// ---- EPROM --------------------------------------------------------------------------------

class EpromLoaderTest : public LoaderTest {
protected:
    // Brings a display from its firmware into the EPROM loader. The characters go one at a time
    // because each is echoed by itself; the space completes the word and has no echo. A failed
    // ASSERT leaves this helper alone, and the calling test goes on.
    void enterEprom(SimulatedDisplay& display) {
        ASSERT_EQ(answersTo(display, {0xAE}), Bytes{'O'});
        for (char c : std::string("EPROMUmschaltung ")) {
            const Bytes echo = answersTo(display, {static_cast<std::uint8_t>(c)});
            EXPECT_EQ(echo, c == ' ' ? Bytes{} : Bytes{static_cast<std::uint8_t>(c)});
        }
        ASSERT_TRUE(display.state().eprom.active);
    }
    // Gives one loader command. INFO mode covers a single command, so it is entered anew for each:
    // the letters of "INFO" are echoed and the space is answered with 'I'. The answer to the
    // command is returned for the caller to check. EXPECT is used because ASSERT needs a function
    // that returns void.
    Bytes command(SimulatedDisplay& display, char c) {
        answersTo(display, {0xAE});
        EXPECT_EQ(answersTo(display, bytesOf("INFO ")), bytesOf("INFOI"));
        return answersTo(display, {static_cast<std::uint8_t>(c)});
    }
};

TEST_F(EpromLoaderTest, TheSwitchEchoesAndStartsTheLoaderOnLoaderModelsOnly) {
    for (std::uint8_t code : {4, 5, 53, 54}) {
        SimulatedDisplay display(DisplayConfig::forModel(code));
        enterEprom(display);
        // 0xFF is still the identification request.
        EXPECT_EQ(answersTo(display, {0xFF}), (Bytes{0xFE, code}));
    }
    SimulatedDisplay eloria(DisplayConfig::forModel(68));  // INFO mode, no EPROM loader
    // The 'O' alone does not prove a loader: 0xAE also opens INFO mode on this model, and the
    // switch word then has no effect.
    EXPECT_EQ(answersTo(eloria, {0xAE}), Bytes{'O'});
    EXPECT_TRUE(answersTo(eloria, bytesOf("EPROMUmschaltung ")).empty());
    EXPECT_FALSE(eloria.state().eprom.active);
}

TEST_F(EpromLoaderTest, AddressBitsAsFarAsTheLoaderHasThem) {
    DisplayConfig config = DisplayConfig::forModel(5);
    // Two address bits make four banks, 0 to 3.
    config.epromAddressBits = 2;
    SimulatedDisplay display(config);
    enterEprom(display);
    // A refused command leaves the bank alone. From bank 0, '2' sets bit 1 and 'O' sets bit 0,
    // which gives 3; 'U' clears bit 0, which gives 2; '3' clears bit 1, which gives 0. '5' and '6'
    // both concern bit 2 and get 'N'.
    EXPECT_EQ(command(display, '5'), Bytes{'N'});  // bit 2: not there
    EXPECT_EQ(command(display, '2'), Bytes{'2'});
    EXPECT_EQ(command(display, 'O'), Bytes{'o'});
    EXPECT_EQ(display.state().eprom.bank, 3);
    EXPECT_EQ(command(display, 'U'), Bytes{'u'});
    EXPECT_EQ(display.state().eprom.bank, 2);
    EXPECT_EQ(command(display, '6'), Bytes{'N'});
    EXPECT_EQ(command(display, '3'), Bytes{'3'});
    EXPECT_EQ(display.state().eprom.bank, 0);
    // A command without INFO mode first is not one.
    EXPECT_TRUE(answersTo(display, {'U'}).empty());
}

TEST_F(EpromLoaderTest, RecordsGoIntoTheSelectedBankUntilTheEndOfFile) {
    DisplayConfig config = DisplayConfig::forModel(5);
    SimulatedDisplay display(config);
    enterEprom(display);
    const std::string data = record(0x00, 0x0010, {0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(answersTo(display, bytesOf(data)), Bytes{'N'});  // no upload begun
    EXPECT_EQ(command(display, 'O'), Bytes{'o'});              // bank 1
    // 0xAD begins the upload. The bank was selected before it, and the records that follow go
    // there.
    EXPECT_EQ(answersTo(display, {0xAD}), Bytes{'O'});
    EXPECT_EQ(answersTo(display, bytesOf(data)), Bytes{'O'});
    std::string wrong = data;
    // Changes the last digit of the checksum to another valid digit, so the record can still be
    // read but its sum is wrong.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    // A refused record does not end the upload: the next ones are accepted without another 0xAD.
    EXPECT_EQ(answersTo(display, bytesOf(wrong)), Bytes{'N'});
    // A record of type 2 sets a segment base, here 0x1000, for the data records after it.
    EXPECT_EQ(answersTo(display, bytesOf(record(0x02, 0, {0x10, 0x00}))), Bytes{'O'});
    EXPECT_EQ(answersTo(display, bytesOf(record(0x00, 0x0000, {0x11}))), Bytes{'O'});
    EXPECT_EQ(answersTo(display, bytesOf(record(0x01, 0, {}))), Bytes{'O'});
    EXPECT_EQ(answersTo(display, bytesOf(data)), Bytes{'N'});  // after the end of file
    const EpromLoaderState eprom = display.state().eprom;
    // Bank 1 begins at 0x10000, and the record's address 0x0010 is added to it.
    EXPECT_EQ(eprom.flash.read(0x10010, 4), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    // The segment base 0x1000 * 16 stays inside the bank.
    EXPECT_EQ(eprom.flash.read(0x10000, 1), Bytes{0x11});
    // The two data records, the segment base and the end of file. The three refused ones are the
    // record before the upload, the one with the wrong checksum and the one after the end of file.
    EXPECT_EQ(eprom.recordsAccepted, 4u);
    EXPECT_EQ(eprom.recordsRefused, 3u);
    EXPECT_EQ(eprom.uploadsCompleted, 1u);
}

TEST_F(EpromLoaderTest, EraseAndTheFlashSwitchBack) {
    SimulatedDisplay display(DisplayConfig::forModel(120));
    enterEprom(display);
    EXPECT_EQ(answersTo(display, {0xAD}), Bytes{'O'});
    EXPECT_EQ(answersTo(display, bytesOf(record(0x00, 0, {1, 2}))), Bytes{'O'});
    // 'L' erases what the record has just written: both bytes read 0xFF again, not 1 and 2.
    EXPECT_EQ(command(display, 'L'), Bytes{'L'});
    EXPECT_EQ(display.state().eprom.flash.read(0, 2), (Bytes{0xFF, 0xFF}));
    answersTo(display, {0xAE});
    // The way back works like the way in, except that the space is answered, with 'F'.
    EXPECT_EQ(answersTo(display, bytesOf("FLASHUmschaltung ")), bytesOf("FLASHUmschaltungF"));
    EXPECT_FALSE(display.state().eprom.active);
    EXPECT_EQ(display.state().eprom.flashSwitches, 1u);
    // In the firmware again, 0xAE is the INFO mode of the serial-number query.
    EXPECT_EQ(answersTo(display, {0xAE}), Bytes{'O'});
    // Five bytes are the echo "INFO" and the 'I' for the space; the other 40 are the answer to
    // 'N'. Their content is not checked here.
    EXPECT_EQ(answersTo(display, bytesOf("INFO N")).size(), 5u + 40u);
}

TEST_F(EpromLoaderTest, AColonInOtherBytesIsNoRecord) {
    SimulatedDisplay display(DisplayConfig::forModel(5));
    // 0x3A is ':', the start of a record, but 0x01 and 0x17 cannot be its length digits. The
    // display gives the record up without an 'N' and without counting a refusal.
    enterEprom(display);
    // The message cells contain ':' followed by bytes that are no digits.
    EXPECT_TRUE(answersTo(display, {0x01, 0x4B, 0x3A, 0x01, 0x17}).empty());
    EXPECT_EQ(display.state().eprom.recordsRefused, 0u);
    // Had the display still been waiting for the rest of a record, it would have taken this byte
    // as part of it.
    EXPECT_EQ(answersTo(display, {0xAD}), Bytes{'O'});
}

// ---- IAP ----------------------------------------------------------------------------------

Bytes packet(std::uint8_t command, const Bytes& data = {}) {
    // The length counts the command and its data, not the end byte: packet(0x4A, {0}) is 79 54 02
    // 4A 00 16.
    Bytes p = {0x79, 84, static_cast<std::uint8_t>(data.size() + 1), command};
    p.insert(p.end(), data.begin(), data.end());
    p.push_back(0x16);
    return p;
}
// The answers are packets themselves, with the command 0x07 and one byte of result: 0x7E for done,
// 0x15 for refused.
const Bytes kAck = {0x79, 84, 0x02, 0x07, 0x7E, 0x16};
const Bytes kRefused = {0x79, 84, 0x02, 0x07, 0x15, 0x16};

class IapLoaderTest : public LoaderTest {
protected:
    // Restarts the display and waits on the clock until it is back.
    void restart(SimulatedDisplay& display, std::uint8_t mode) {
        // Mode 1 asks for the loader, mode 0 for the firmware. The acknowledgement still arrives;
        // after it the display is gone.
        EXPECT_EQ(answersTo(display, packet(0x99, {mode})), kAck);
        EXPECT_FALSE(display.connected());
        // One millisecond short of the default restart time of 1500 ms, then exactly on it, so a
        // restart that is too short or too long fails here.
        clock_.advance(1499);
        EXPECT_FALSE(display.connected());
        clock_.advance(1);
        EXPECT_TRUE(display.connected());
    }
};

// The order the loader insists on: unlock with 0x4A 0, erase with 0x4B, open with 0x4C, records
// with 0x4D, close with 0x4E. Each step is also tried too early, where it has to be refused
// without spoiling the steps after it.
TEST_F(IapLoaderTest, TheLoaderTakesItsCommandsInOrder) {
    SimulatedDisplay display;                                    // 84, firmware 3.12 in normal mode
    EXPECT_EQ(answersTo(display, packet(0x4A, {0})), kRefused);  // not in the loader
    restart(display, 1);
    // Mode 0 is the loader and 1 the normal firmware, just as in the request for the restart.
    EXPECT_EQ(display.state().firmware.mode, 0);
    EXPECT_EQ(answersTo(display, packet(0x4B)), kRefused);  // locked
    EXPECT_EQ(answersTo(display, packet(0x4C)), kRefused);
    EXPECT_EQ(answersTo(display, packet(0x4A, {0})), kAck);
    restart(display, 1);
    EXPECT_FALSE(display.state().iap.locked);               // kept over the restart
    EXPECT_EQ(answersTo(display, packet(0x4C)), kRefused);  // not erased
    EXPECT_EQ(answersTo(display, packet(0x4B)), kAck);
    // Erased but not opened by 0x4C yet, so even a correct record is refused.
    EXPECT_EQ(answersTo(display, packet(0x4D, bytesOf(record(0, 0, {1})))), kRefused);
    EXPECT_EQ(answersTo(display, packet(0x4C)), kAck);
    EXPECT_EQ(answersTo(display, packet(0x4E)), kRefused);  // no end of file yet
    // A record of type 4 gives the upper 16 bits of the address: 0x0002 makes the base 0x20000,
    // and the data record at 0x0100 then goes to 0x20100.
    EXPECT_EQ(answersTo(display, packet(0x4D, bytesOf(record(4, 0, {0x00, 0x02})))), kAck);
    EXPECT_EQ(answersTo(display, packet(0x4D, bytesOf(record(0, 0x0100, {7, 8})))), kAck);
    // The bytes before the checksum add up to 2, so it would have to be FE.
    EXPECT_EQ(answersTo(display, packet(0x4D, bytesOf(":0100000001FD"))), kRefused);
    EXPECT_EQ(answersTo(display, packet(0x4D, bytesOf(record(1, 0, {})))), kAck);
    EXPECT_EQ(answersTo(display, packet(0x4D, bytesOf(record(0, 0, {1})))), kRefused);
    EXPECT_EQ(answersTo(display, packet(0x4E)), kAck);
    EXPECT_EQ(answersTo(display, packet(0x4A, {1})), kAck);
    restart(display, 0);
    const DisplayState state = display.state();
    EXPECT_EQ(state.iap.flash.read(0x20100, 2), (Bytes{7, 8}));
    // Accepted were the base, the data and the end of file. Refused were the record before 0x4C,
    // the one with the wrong checksum and the one after the end of file. The refused 0x4B, 0x4C
    // and 0x4E are not counted, since they carry no record.
    EXPECT_EQ(state.iap.recordsAccepted, 3u);
    EXPECT_EQ(state.iap.recordsRefused, 3u);
    EXPECT_EQ(state.iap.restarts, 3u);
    EXPECT_EQ(state.firmware.major, 3);
    // The finished upload turns 3.12 into 3.13. The new number comes from the configuration, not
    // from the records, which held just the bytes 7 and 8.
    EXPECT_EQ(state.firmware.minor, 13);
    EXPECT_EQ(state.firmware.mode, 1);
}

TEST_F(IapLoaderTest, WithoutAWholeFirmwareTheLoaderStartsAgain) {
    SimulatedDisplay display;
    restart(display, 1);
    answersTo(display, packet(0x4A, {0}));
    answersTo(display, packet(0x4B));
    answersTo(display, packet(0x4C));
    answersTo(display, packet(0x4D, bytesOf(record(0, 0, {1}))));
    // 0x4F is acknowledged although no end of file came; 0x4E is refused in that state.
    EXPECT_EQ(answersTo(display, packet(0x4F)), kAck);
    restart(display, 0);
    // Mode 0 asked for the firmware, but the old one is erased and the new one incomplete, so the
    // display comes up in the loader again.
    EXPECT_EQ(display.state().firmware.mode, 0);
    // A loader that was never erased still holds the old firmware.
    SimulatedDisplay other;
    restart(other, 1);
    restart(other, 0);
    EXPECT_EQ(other.state().firmware.mode, 1);
    EXPECT_EQ(other.state().firmware.minor, 12);
}

TEST_F(IapLoaderTest, ARestartThatNeverEndsAndBadRestartModes) {
    DisplayConfig config;
    // Without a value the restart has no end; the default is 1500 ms.
    config.restartMs.reset();
    SimulatedDisplay display(config);
    // An unknown mode in a packet of the right length is refused with an answer, while the packet
    // of the wrong length below gets none.
    EXPECT_EQ(answersTo(display, packet(0x99, {2})), kRefused);
    EXPECT_TRUE(answersTo(display, packet(0x99, {1, 1})).empty());  // wrong length
    EXPECT_EQ(answersTo(display, packet(0x99, {1})), kAck);
    // Ten minutes, far beyond the default restart time.
    clock_.advance(600000);
    EXPECT_FALSE(display.connected());
    // What the PC sends meanwhile is lost.
    EXPECT_TRUE(answersTo(display, {0xFF}).empty());
}

// ---- Secondary processors -----------------------------------------------------------------

TEST_F(LoaderTest, ProcessorReportsFollowTheStartOverTime) {
    DisplayConfig config = DisplayConfig::forModel(129);
    config.processorUpdate.progress = {20, 60};
    config.processorUpdate.reportIntervalMs = 300;
    SimulatedDisplay display(config);
    // The update takes its firmware from the display's own file store, so the file has to be there
    // before the start command.
    display.updateState([](DisplayState& s) { s.files.put("vnc2.rom", {5, 6, 7}); });
    // The length 0x0A is 10: the command 0x5A, the processor number 2 and the eight characters of
    // the name.
    Bytes start = {0x79, 129, 0x0A, 0x5A, 0x02};
    const Bytes name = bytesOf("vnc2.rom");
    start.insert(start.end(), name.begin(), name.end());
    start.push_back(0x16);
    // receive and takeOutput are used directly because the delay of each delivery matters here,
    // not just its bytes.
    display.receive(start);
    const std::vector<Delivery> out = display.takeOutput();
    // The acknowledgement, a report 0x5B for each of the two progress values, and the result 0x5C.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].bytes, (Bytes{0x79, 129, 0x02, 0x07, 0x7E, 0x16}));
    EXPECT_EQ(out[0].delayMs, 0u);
    EXPECT_EQ(out[1].bytes, (Bytes{0x79, 129, 0x03, 0x5B, 0x02, 20, 0x16}));
    EXPECT_EQ(out[1].delayMs, 300u);
    // The delays count from the start command and not from the previous report: 300, 600, then 900
    // for the result.
    EXPECT_EQ(out[2].delayMs, 600u);
    EXPECT_EQ(out[3].bytes, (Bytes{0x79, 129, 0x03, 0x5C, 0x02, 0, 0x16}));
    EXPECT_EQ(out[3].delayMs, 900u);
    // Processors are numbered from 1 in the packets and from 0 in the state, so number 2 is at
    // index 1. The other one must stay untouched.
    EXPECT_EQ(display.state().processors[1].firmware, (Bytes{5, 6, 7}));
    EXPECT_EQ(display.state().processors[0].updates, 0u);
}

TEST_F(LoaderTest, ProcessorResultCodes) {
    struct Case {
        const char* what;
        bool file;
        Bytes content;
        // Without a value the code follows from the file; with one it replaces that outcome, even
        // for a file that would do.
        std::optional<std::uint8_t> forced;
        std::uint8_t code;
    };
    const Case cases[] = {
        {"done", true, {1}, std::nullopt, 0},
        {"no file", false, {}, std::nullopt, 2},
        {"empty file", true, {}, std::nullopt, 1},
        {"forced", true, {1}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayConfig config;
        config.processorUpdate.resultCode = c.forced;
        SimulatedDisplay display(config);
        if (c.file) {
            display.updateState([&](DisplayState& s) { s.files.put("8051.hex", c.content); });
        }
        const Bytes ack = {0x79, 84, 0x02, 0x07, 0x7E, 0x16};
        display.receive(
            Bytes{0x79, 84, 0x0A, 0x5A, 0x01, '8', '0', '5', '1', '.', 'h', 'e', 'x', 0x16});
        const std::vector<Delivery> out = display.takeOutput();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front().bytes, ack);
        EXPECT_EQ(out.back().bytes, (Bytes{0x79, 84, 0x03, 0x5C, 0x01, c.code, 0x16}));
        // The acknowledgement, three progress reports by default, and the result make 5. A failed
        // update has the acknowledgement and the result alone.
        EXPECT_EQ(out.size(), c.code == 0 ? 5u : 2u);  // progress only on success
    }
    SimulatedDisplay display;
    // There is no processor 3. The start is refused at once, so neither progress nor a result
    // follows.
    EXPECT_EQ(answersTo(display, {0x79, 84, 0x03, 0x5A, 0x03, 'x', 0x16}), kRefused);
}

// ---- Building blocks ----------------------------------------------------------------------

TEST(HexRecordTextTest, ReadsWellFormedRecordsOnly) {
    const std::string good = record(0x00, 0x1234, {0xAB, 0xCD});
    const std::optional<HexRecordText> r = HexRecordText::parse(bytesOf(good));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->address, 0x1234);
    EXPECT_EQ(r->data, (Bytes{0xAB, 0xCD}));
    // The colon and the two length digits are enough to tell how long a record is: 1 + 2 * (5 + 2)
    // = 15 characters for two data bytes, where 5 stands for length, address, type and checksum. A
    // character that is no digit gives no length.
    EXPECT_EQ(HexRecordText::lengthFrom(':', '0', '2'), 15u);
    EXPECT_FALSE(HexRecordText::lengthFrom(':', 'G', '2'));
    std::string badSum = good;
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string badDigit = good;
    // The colon and the eight digits of length, address and type come first, so index 9 is the
    // first digit of the data.
    badDigit[9] = 'x';
    // The list also has a record that lacks its last byte and one with a byte too many: the text
    // must match its length field exactly.
    for (const std::string& bad :
         {badSum, badDigit, good.substr(0, good.size() - 2), good + "00", std::string(":")}) {
        EXPECT_FALSE(HexRecordText::parse(bytesOf(bad))) << bad;
    }
    // The two kinds of base shift differently: type 2 by 4 bits, 0x1234 to 0x12340, and type 4 by
    // 16 bits, 0x0003 to 0x30000.
    EXPECT_EQ(HexRecordText::parse(bytesOf(record(0x02, 0, {0x12, 0x34})))->baseAddress(),
              0x12340u);
    EXPECT_EQ(HexRecordText::parse(bytesOf(record(0x04, 0, {0x00, 0x03})))->baseAddress(),
              0x30000u);
}

TEST(FlashMemoryTest, ErasedReadsFFProgrammedReadsBack) {
    FlashMemory flash;
    // Reading memory that was never written is allowed and gives the erased value.
    EXPECT_EQ(flash.read(0x1FF, 3), Bytes(3, 0xFF));
    flash.write(0x1FF, Bytes{1, 2, 3});  // across a page
    // One byte more on each side shows that the write touched nothing beyond its three bytes.
    EXPECT_EQ(flash.read(0x1FE, 5), (Bytes{0xFF, 1, 2, 3, 0xFF}));
    EXPECT_EQ(flash.programmedBytes(), 3u);
    flash.erase();
    EXPECT_EQ(flash.read(0x1FF, 3), Bytes(3, 0xFF));
    // Erasing sets the count of programmed bytes back, while the number of erasures goes on
    // counting.
    EXPECT_EQ(flash.erasures(), 1u);
    EXPECT_EQ(flash.programmedBytes(), 0u);
}

TEST_F(LoaderTest, AWindowOfAnswersIsReplaced) {
    DisplayConfig config;
    config.misbehaviour.replacement = Bytes{0x00};
    // The first answer is left as it is, the next two are replaced, and from the fourth on the
    // display is right again.
    config.misbehaviour.replaceAfter = 1;
    config.misbehaviour.replaceTimes = 2;
    // Limits the replacement to answers to the identification request.
    config.misbehaviour.onlyFor = {std::string(request::kIdentify)};
    SimulatedDisplay display(config);
    EXPECT_EQ(answersTo(display, {0xFF}), (Bytes{0xFE, 0x54}));
    EXPECT_EQ(answersTo(display, {0xFF}), Bytes{0x00});
    EXPECT_EQ(answersTo(display, {0xFF}), Bytes{0x00});
    EXPECT_EQ(answersTo(display, {0xFF}), (Bytes{0xFE, 0x54}));
}

TEST(DisplayOptionLoaderKeys, AreApplied) {
    // Several values under one key are joined with '+', since the comma separates the keys.
    const DisplayOption parsed = parseDisplayOption(
        "model=84,restart=never,new-firmware=4.2,processor-progress=5+50,processor-interval=20,"
        "processor-result=7,wrong=00,wrong-after=2,wrong-times=1");
    // "never" becomes an empty value, which the display takes as a restart without an end.
    EXPECT_FALSE(parsed.config.restartMs);
    EXPECT_EQ(parsed.config.uploadedMajor, 4);
    EXPECT_EQ(parsed.config.uploadedMinor, 2);
    EXPECT_EQ(parsed.config.processorUpdate.progress, (Bytes{5, 50}));
    EXPECT_EQ(parsed.config.processorUpdate.reportIntervalMs, 20u);
    EXPECT_EQ(parsed.config.processorUpdate.resultCode, std::optional<std::uint8_t>(7));
    EXPECT_EQ(parsed.config.misbehaviour.replaceAfter, 2u);
    EXPECT_EQ(parsed.config.misbehaviour.replaceTimes, 1u);
    EXPECT_EQ(parseDisplayOption("model=5,address-bits=3").config.epromAddressBits, 3);
    EXPECT_EQ(parseDisplayOption("model=84,restart=250").config.restartMs,
              std::optional<std::uint32_t>(250));
    // Model 54 brings its three address bits along without the key.
    EXPECT_EQ(parseDisplayOption("model=54").config.epromAddressBits, 3);
    // Three bits were accepted above, four are too many.
    EXPECT_THROW(parseDisplayOption("model=5,address-bits=4"), std::invalid_argument);
    // 300 does not fit into the one byte a progress report has for it, so it is refused and not
    // cut down to 44.
    EXPECT_THROW(parseDisplayOption("model=5,processor-progress=5+300"), std::invalid_argument);
    // A request name that does not exist is an error; otherwise a typing mistake would give a
    // display whose misbehaviour never shows.
    EXPECT_THROW(parseDisplayOption("model=84,only=iap-nothing"), std::invalid_argument);
    EXPECT_NO_THROW(parseDisplayOption("model=84,only=iap-record+processor-report"));
}

}  // namespace
}  // namespace kxsim
