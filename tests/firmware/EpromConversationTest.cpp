// The EPROM loader's exchange byte for byte against a scripted display, under the virtual
// clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/EpromVersion11FirmwareUploadStrategy.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/VirtualClock.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/RecordingUploadSink.h"
#include "tests/support/ScriptedConversation.h"
#include "tests/support/ScriptedPort.h"

namespace ZoDor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kxtest::RecordingUploadSink;
using kxtest::ScriptedConversation;
using kxtest::ScriptedPort;

const std::string kReply = "INFOI";

class EpromConversation : public ::testing::Test {
protected:
    explicit EpromConversation(std::uint8_t type = 5)
        : type_(type), device_(KestrixDevice::assemble(3, L"", type, {})), strategy_(*device_) {
        port_.setResponder(script_.responder());
    }

    Bytes reset() const { return {0xFE, type_}; }

    // showUploadMessage for a display of `cells` cells.
    void uploadMessage(int cells) {
        Bytes message(static_cast<std::size_t>(cells) + 1, 0);
        message[0] = 0x01;
        for (int i = 0; i < cells && i < 18; ++i) {
            message[static_cast<std::size_t>(i) + 1] =
                EpromVersion11FirmwareUploadStrategy::kUploadMessage[i];
        }
        script_.expect(Bytes{0x79, 0x38, 0x02, 0x50, 0x00, 0x16});
        script_.expect(Bytes{0xFF}, reset());
        script_.expect(Bytes{0xFF}, reset());
        script_.expect(message);
        script_.expect(Bytes{0xFF}, reset());
    }
    void attention() { script_.expect(Bytes{0xAE}, Bytes{'O'}); }
    void addressBit(char command, char answer) {
        attention();
        script_.expect("INFO ", kReply);
        script_.expect(std::string(1, command), std::string(1, answer));
    }
    void epromSwitch() {
        attention();
        const std::string text = "EPROMUmschaltung ";
        for (std::size_t i = 0; i < text.size(); ++i) {
            script_.expect(text.substr(i, 1), i + 1 < text.size() ? text.substr(i, 1) : "");
        }
    }
    void flashSwitch() {
        attention();
        script_.expect("FLASHUmschaltung ", "FLASHUmschaltungF");
    }

    std::uint8_t type_;
    VirtualClock clock_;
    ScopedClockOverride clockOverride_{clock_};
    std::unique_ptr<KestrixDevice> device_;
    EpromVersion11FirmwareUploadStrategy strategy_;
    ScriptedConversation script_;
    ScriptedPort port_{ScriptedPort::Semantics::Com};
    kxtest::FirmwareFolder folder_;
    RecordingUploadSink sink_;
};

TEST_F(EpromConversation, TwoBanksOneFileFromResetToFlashMode) {
    const std::string hex = kxtest::hexText(kxtest::firmwareBytes(20), 0x0100, 16);
    const std::vector<std::string> records = kxtest::recordsOf(hex);
    ASSERT_EQ(records.size(), 3u);
    const std::wstring path = folder_.write("KX.H00", hex);

    script_.expect(Bytes{0xFF}, reset());
    uploadMessage(40);
    epromSwitch();
    addressBit('6', 'N');  // no bit 2: not eight banks
    addressBit('3', 'N');  // no bit 1: not four
    addressBit('U', 'u');  // bit 0: two banks, and no erase command
    uploadMessage(40);
    addressBit('U', 'u');  // bank 0
    script_.expect(Bytes{0xAD}, Bytes{'O'});
    for (const std::string& record : records) {
        script_.expect(record, "O");
    }
    flashSwitch();

    strategy_.loadFirmware(port_, path, &sink_);

    EXPECT_EQ(script_.mismatch(), "");
    EXPECT_TRUE(script_.finished());
    EXPECT_EQ(port_.clears(), 19);
    // The waits of the exchange: message 1700, INFO mode 100, EPROM switch 3000; per file
    // message 1700, 1000 before the bank, 1000 after begin, 1000 before the last record,
    // 3000 at its end; flash switch 3500.
    EXPECT_EQ(clock_.sleptMilliseconds(), 16000u);
    EXPECT_EQ(sink_.steps(),
              (std::vector<UploadStep>{
                  UploadStep::CountingFirmwareFiles, UploadStep::LookingForTargetDevice,
                  UploadStep::SwitchingToEpromMode, UploadStep::CountingFlashBanks,
                  UploadStep::SendingFirmwareData, UploadStep::SwitchingToFlashMode}));
    const std::uint64_t n = hex.size();
    EXPECT_EQ(sink_.progress(),
              (std::vector<RecordingUploadSink::Progress>{{path, 1, 0, n, n, 0, 0}}));
    for (KestrixDevice* sender : sink_.senders()) {
        EXPECT_EQ(sender, device_.get());
    }
}

TEST_F(EpromConversation, ARecordIsTriedFourTimesWithoutAPause) {
    const std::string hex = kxtest::hexText(kxtest::firmwareBytes(4), 0, 16);
    const std::vector<std::string> records = kxtest::recordsOf(hex);
    const std::wstring path = folder_.write("KX.H00", hex);
    script_.expect(Bytes{0xFF}, reset());
    uploadMessage(40);
    epromSwitch();
    addressBit('6', 'N');
    addressBit('3', 'N');
    addressBit('U', 'N');  // one bank: no bank is selected for the file
    uploadMessage(40);
    script_.expect(Bytes{0xAD}, Bytes{'O'});
    script_.expect(records[0], "N");
    script_.expect(records[0], "?");
    script_.expect(records[0], "N");
    script_.expect(kxtest::bytesOf(records[0]), Bytes{0xFF});  // 0xFF confirms as well as "O"
    for (int i = 0; i < 4; ++i) {
        script_.expect(records[1], "N");
    }
    try {
        strategy_.loadFirmware(port_, path, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const ErrorWhileLoadingHexFileException& e) {
        EXPECT_EQ(e.getMessage(),
                  L"EpromVersion11FirmwareUploadStrategy::deleteFlashMemory--Firmware block not "
                  L"confirmed");
    }
    EXPECT_EQ(script_.mismatch(), "");
    EXPECT_TRUE(script_.finished());
}

// The reset search pauses 100 ms after a wrong answer, not after an attempt that failed with
// a read error.
TEST_F(EpromConversation, TheResetSearchPausesOnlyAfterAWrongAnswer) {
    const std::wstring path = folder_.write("KX.H00", kxtest::hexText(kxtest::firmwareBytes(4)));
    script_.expect(Bytes{0xFF});                     // nothing arrives: the read throws
    script_.expect(Bytes{0xFF}, Bytes{0xFE, 0x07});  // another display's code
    script_.expect(Bytes{0xFF}, Bytes{0xFE});        // half an answer
    script_.expect(Bytes{0xFF}, reset());
    uploadMessage(40);
    script_.expect(Bytes{0xAE}, Bytes{'?'});
    try {
        strategy_.loadFirmware(port_, path, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const CannotSwitchToEpromException& e) {
        EXPECT_EQ(e.getMessage(),
                  L"EpromVersion11FirmwareUploadStrategy::switchToEpromMode--Cannot start INFO "
                  L"mode.");
    }
    EXPECT_EQ(script_.mismatch(), "");
    EXPECT_TRUE(script_.finished());
    EXPECT_EQ(clock_.sleptMilliseconds(), 2u * 100u + 1700u + 100u);
}

class NovaConversation : public EpromConversation {
protected:
    NovaConversation() : EpromConversation(56) {}
};

// The erase either ends with its "L" at the first poll, or the loader stays silent through
// all fifteen polls (a COM port's reads then time out): the upload goes on either way, since
// the erase may simply take longer than the polls.
class NovaErase : public NovaConversation, public ::testing::WithParamInterface<bool> {};

TEST_P(NovaErase, OneBankAndThePreparationOfTheLoader) {
    const bool eraseAnswered = GetParam();
    const std::string hex = kxtest::hexText(kxtest::firmwareBytes(16), 0, 16);
    const std::vector<std::string> records = kxtest::recordsOf(hex);
    const std::wstring path = folder_.write("NOVA.H00", hex);
    script_.expect(Bytes{0xFF}, reset());
    uploadMessage(88);
    epromSwitch();
    script_.expect(Bytes{0xFF}, reset());  // the loader runs
    script_.expect(Bytes{0xFF}, reset());
    const std::pair<char, char> rounds[] = {{'6', '6'}, {'3', '3'}, {'U', 'u'}};
    for (const auto& [command, answer] : rounds) {
        attention();
        script_.expect("INFO ", kReply);
        script_.expect(std::string(1, command), std::string(1, answer));
    }
    attention();
    script_.expect("INFO ", kReply);
    if (eraseAnswered) {
        script_.expect("L", "L");
    } else {
        script_.expect("L");
    }
    uploadMessage(88);  // one bank: no bank switch, no second erase
    script_.expect(Bytes{0xAD}, Bytes{'O'});
    for (const std::string& record : records) {
        script_.expect(record, "O");
    }
    flashSwitch();

    strategy_.loadFirmware(port_, path, &sink_);

    EXPECT_EQ(script_.mismatch(), "");
    EXPECT_TRUE(script_.finished());
    // Beside the 16000 ms of one file: the reset wait 200 and 1000 around it, the erase polls.
    EXPECT_EQ(clock_.sleptMilliseconds(),
              16000u + 200u + 1000u + (eraseAnswered ? 1u : 15u) * 3000u);
    EXPECT_EQ(sink_.steps(),
              (std::vector<UploadStep>{
                  UploadStep::CountingFirmwareFiles, UploadStep::LookingForTargetDevice,
                  UploadStep::SwitchingToEpromMode, UploadStep::SendingFirmwareData,
                  UploadStep::SwitchingToFlashMode}));
}

INSTANTIATE_TEST_SUITE_P(EraseAnswer, NovaErase, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Answered" : "Silent";
                         });

// A port that reads silence as 0 never throws: the wait for the loader's reset answer gives up
// after 50 tries, before anything is erased.
TEST_F(NovaConversation, TheLoaderThatNeverAnswersTheResetIsGivenUp) {
    ScriptedPort bridge(ScriptedPort::Semantics::Hid);
    bridge.setResponder(script_.responder());
    const std::wstring path = folder_.write("NOVA.H00", kxtest::hexText(kxtest::firmwareBytes(16)));
    script_.expect(Bytes{0xFF}, reset());
    uploadMessage(88);
    epromSwitch();
    for (int attempt = 0; attempt < 50; ++attempt) {
        script_.expect(Bytes{0xFF});
    }
    const std::uint64_t start = clock_.sleptMilliseconds();
    try {
        strategy_.loadFirmware(bridge, path, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const CannotSwitchToEpromException& e) {
        EXPECT_EQ(e.getMessage(),
                  L"EpromVersion11FirmwareUploadStrategy::switchMexToEpromMode--No response on "
                  L"reset.");
    }
    EXPECT_EQ(script_.mismatch(), "");
    EXPECT_TRUE(script_.finished());
    EXPECT_EQ(clock_.sleptMilliseconds() - start, 1700u + 100u + 3000u + 50u * 200u);
}

class PelionConversation : public EpromConversation {
protected:
    PelionConversation() : EpromConversation(4) {}
};

TEST_F(PelionConversation, NoMessageAndEightBanksSelectEveryBit) {
    const std::string first = kxtest::hexText(kxtest::firmwareBytes(8, 1), 0, 16);
    const std::string second = kxtest::hexText(kxtest::firmwareBytes(8, 2), 0, 16);
    const std::wstring path = folder_.write("P.H00", first);
    folder_.write("P.H01", second);
    script_.expect(Bytes{0xFF}, reset());
    epromSwitch();
    addressBit('6', '6');  // eight banks
    // Erase: bank 0 first, then the erase command.
    addressBit('6', '6');
    addressBit('3', '3');
    addressBit('U', 'u');
    attention();
    script_.expect("INFO ", kReply);
    script_.expect("L", "L");
    const char* bank1[] = {"6", "3", "O"};
    const char* answers1[] = {"6", "3", "o"};
    for (int file = 0; file < 2; ++file) {
        for (int bit = 0; bit < 3; ++bit) {
            addressBit(file == 0 ? "63U"[bit] : bank1[bit][0],
                       file == 0 ? "63u"[bit] : answers1[bit][0]);
        }
        script_.expect(Bytes{0xAD}, Bytes{'O'});
        for (const std::string& record : kxtest::recordsOf(file == 0 ? first : second)) {
            script_.expect(record, "O");
        }
    }
    flashSwitch();

    strategy_.loadFirmware(port_, path, &sink_);

    EXPECT_EQ(script_.mismatch(), "");
    EXPECT_TRUE(script_.finished());
    EXPECT_EQ(sink_.steps(),
              (std::vector<UploadStep>{
                  UploadStep::CountingFirmwareFiles, UploadStep::LookingForTargetDevice,
                  UploadStep::SwitchingToEpromMode, UploadStep::CountingFlashBanks,
                  UploadStep::ErasingFlashMemory, UploadStep::SendingFirmwareData,
                  UploadStep::SendingFirmwareData, UploadStep::SwitchingToFlashMode}));
    const std::vector<RecordingUploadSink::Progress> progress = sink_.progress();
    ASSERT_EQ(progress.size(), 2u);
    // File number and count as the loader passes them: the set's size, then the file index;
    // the bytes examined go on over the files.
    const std::uint64_t total = first.size() + second.size();
    EXPECT_EQ(progress[1],
              (RecordingUploadSink::Progress{path.substr(0, path.size() - 4) + L".H01", 2, 1, total,
                                             second.size(), first.size() - 1, 0}));
}

}  // namespace
}  // namespace ZoDor
