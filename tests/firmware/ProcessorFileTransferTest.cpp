// The secondary-processor update through the device facade with the display's real file
// transfer: the facade stores the processor file on a simulated DiRevAz display, the
// display's firmware programs the processor from the stored file, and the facade deletes
// the file again. In process and over the library's own USB-HID port to a virtual HID
// device, under the virtual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/Text.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/model/RequestKind.h"
#include "tests/support/DisplayMisbehaviour.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/HidTestFolder.h"
#include "tests/support/PacedVirtualClock.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/RecordingUploadSink.h"
#include "tests/support/SimulatedDisplaysTest.h"

namespace ZoDor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kxtest::RecordingProcessorSink;

constexpr std::uint8_t kProcessorStart = 0x5A;
constexpr std::uint8_t kDelete = 0x23;

std::string textOf(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// How often the PC asked the display to program a processor (extended packets 0x79, code,
// length, 0x5A, ...).
int processorStarts(const kxsim::Transcript& transcript) {
    int starts = 0;
    for (const kxsim::TranscriptEntry& entry : transcript.entries()) {
        const Bytes& b = entry.bytes;
        if (entry.direction == kxsim::Direction::ToDevice && b.size() > 4 && b[0] == 0x79 &&
            b[3] == kProcessorStart) {
            ++starts;
        }
    }
    return starts;
}

// The percentages of one processor update of a 700-byte file: the transfer's 512-byte
// pieces fill 0 to 50, the display's reports of 10, 40 and 90 and its final report 50 to 100.
const std::vector<int> kPercentsOf700Bytes = {0, 36, 50, 55, 70, 95, 100};

// A Vivanta (DiRevAz file transfer with folders) behind the in-process HID port.
class ProcessorFileOnTheDisplay : public kxtest::SimulatedDisplaysTest {
protected:
    ProcessorFileOnTheDisplay() { attach(84); }

    void attach(std::uint8_t type) {
        device_.reset();
        display_ = std::make_unique<kxsim::SimulatedDisplay>(kxsim::DisplayConfig::forModel(type));
        device_ = std::make_unique<KestrixDevice>(
            ports_.attachHid(*display_, "display" + std::to_string(++displays_)));
        display_->clearTranscript();
    }

    std::wstring local(const std::string& name) const {
        return folder_.write(name, textOf(content_));
    }
    // Where the display holds a file named `name`, if anywhere.
    std::optional<std::string> whereIs(const std::string& name) const {
        const kxsim::DisplayState state = display_->state();
        for (const auto& [path, file] : state.files.files()) {
            if (path.ends_with("/" + name)) {
                return path;
            }
        }
        return std::nullopt;
    }

    // How often the PC asked for a delete (the command byte on its own).
    int deletes() const {
        const kxsim::Transcript transcript = display_->transcript();
        return static_cast<int>(std::count_if(
            transcript.entries().begin(), transcript.entries().end(),
            [](const kxsim::TranscriptEntry& e) {
                return e.direction == kxsim::Direction::ToDevice && e.bytes == Bytes{kDelete};
            }));
    }

    kxtest::FirmwareFolder folder_;
    std::unique_ptr<KestrixDevice> device_;
    Bytes content_ = kxtest::firmwareBytes(700, 9);
    RecordingProcessorSink sink_;
    int displays_ = 0;
};

// Every model with a file system and secondary processors, each of its file protocols.
TEST_F(ProcessorFileOnTheDisplay, StoresProgramsAndDeletesBothProcessorFiles) {
    for (std::uint8_t type : {84, 85, 97, 100}) {
        SCOPED_TRACE(static_cast<int>(type));
        attach(type);
        RecordingProcessorSink sink;
        ASSERT_TRUE(device_->isServiceSupported(ServiceCode::kBrailleProcessorFirmware));
        ASSERT_TRUE(device_->isServiceSupported(ServiceCode::kUsbProcessorFirmware));
        device_->loadBrailleFirmware(local("8051.hex"), &sink);
        device_->loadUsbFirmware(local("vnc2.rom"), &sink);

        const kxsim::DisplayState state = display_->state();
        EXPECT_EQ(state.processors[0].firmware, content_);
        EXPECT_EQ(state.processors[1].firmware, content_);
        EXPECT_EQ(state.processors[0].updates, 1u);
        EXPECT_EQ(state.processors[1].updates, 1u);
        EXPECT_EQ(state.files.fileCount(), 0u);
        EXPECT_EQ(deletes(), 2);
        std::vector<int> expected = kPercentsOf700Bytes;
        expected.insert(expected.end(), kPercentsOf700Bytes.begin(), kPercentsOf700Bytes.end());
        EXPECT_EQ(sink.percents(), expected);
        const std::vector<SecondaryProcessor> processors = sink.processors();
        EXPECT_EQ(std::count(processors.begin(), processors.end(), SecondaryProcessor::Braille), 7);
        EXPECT_EQ(processors.back(), SecondaryProcessor::Usb);
        EXPECT_EQ(device_->getPortState(), PortState::Idle);
    }
}

// The file is on the display, under its own name, while the display programs from it.
TEST_F(ProcessorFileOnTheDisplay, TheFileIsStoredUnderItsNameDuringTheProcessorPhase) {
    std::vector<std::optional<std::string>> seen;
    sink_.onEachPercent = [&](int percent) {
        if (percent > 50) {
            seen.push_back(whereIs("8051.hex"));
        }
    };
    device_->loadBrailleFirmware(local("8051.hex"), &sink_);
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>(4, std::string("/8051.hex"))));
    EXPECT_EQ(whereIs("8051.hex"), std::nullopt);
}

// A display whose current folder is not the root (the update engine leaves folders behind
// it): the file goes into that folder, the display's firmware finds it there by the name the
// PC gives, and the delete removes it there.
TEST_F(ProcessorFileOnTheDisplay, AFileSentIntoTheCurrentFolderIsFoundAndDeletedThere) {
    device_->makePath(L"/KXSYS/LANGUAGE");
    ASSERT_EQ(display_->state().files.currentDirectory(), "/KXSYS/LANGUAGE");
    std::vector<std::optional<std::string>> seen;
    sink_.onEachPercent = [&](int percent) {
        if (percent > 50) {
            seen.push_back(whereIs("vnc2.rom"));
        }
    };
    device_->loadUsbFirmware(local("vnc2.rom"), &sink_);
    EXPECT_EQ(display_->state().processors[1].firmware, content_);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::string("/KXSYS/LANGUAGE/vnc2.rom"));
    EXPECT_EQ(whereIs("vnc2.rom"), std::nullopt);
    EXPECT_EQ(display_->state().files.currentDirectory(), "/KXSYS/LANGUAGE");
}

// A failing processor update deletes the stored file and passes the update's failure on.
TEST_F(ProcessorFileOnTheDisplay, AFailedProcessorUpdateDeletesTheFileAndRethrows) {
    struct Case {
        const char* what;
        std::optional<std::uint8_t> resultCode;
        kxsim::Misbehaviour misbehaviour;
        std::wstring message;
    };
    const std::wstring prefix = L"DiRevAzFirmwareUploadStrategy::updateSecondaryProcessor -- ";
    // The final report, after the three progress reports, of a kind no display sends.
    kxsim::Misbehaviour strange =
        kxtest::answerInstead(kxsim::request::kProcessorReport, {0x79, 84, 0x03, ']', 2, 0, 0x16});
    strange.replaceAfter = 3;
    const Case cases[] = {
        {"result code 3", 3, {}, prefix + L"Cannot finish updating secondary processor."},
        {"result code 2", 2, {}, prefix + L"Cannot finish updating secondary processor."},
        {"silent reports", std::nullopt, kxtest::silentFor(kxsim::request::kProcessorReport),
         prefix + L"Cannot finish updating secondary processor."},
        {"unknown report", std::nullopt, strange, prefix + L"unknown response from device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        display_->updateState(
            [&](kxsim::DisplayState& s) { s.processorUpdate.resultCode = c.resultCode; });
        display_->setMisbehaviour(c.misbehaviour);
        display_->clearTranscript();
        try {
            device_->loadUsbFirmware(local("vnc2.rom"), &sink_);
            ADD_FAILURE() << "no exception";
        } catch (const FirmwareUpdateException& e) {
            EXPECT_EQ(e.getMessage(), c.message);
        }
        EXPECT_EQ(processorStarts(display_->transcript()), 1);
        EXPECT_EQ(deletes(), 1);
        EXPECT_EQ(whereIs("vnc2.rom"), std::nullopt);
        EXPECT_EQ(device_->getPortState(), PortState::Idle);
        EXPECT_EQ(device_->getTransactionDepth(), 0);
    }
}

// A store that fails does not program the processor, and leaves no file behind.
TEST_F(ProcessorFileOnTheDisplay, AFailedStoreDoesNotProgram) {
    struct Case {
        const char* what;
        std::function<void(kxsim::DisplayState&)> change;
    };
    const Case cases[] = {
        {"a refused data block",
         [](kxsim::DisplayState& s) {
             s.fileFault = kxsim::FileTransferFault{kxsim::FileTransferFault::Kind::Nak, 3, 14};
         }},
        {"a full disk", [](kxsim::DisplayState& s) { s.files.setCapacity(100); }},
        {"silence at the header",
         [](kxsim::DisplayState& s) {
             s.fileFault = kxsim::FileTransferFault{kxsim::FileTransferFault::Kind::Silence, 1, 0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        display_->updateState(c.change);
        display_->clearTranscript();
        EXPECT_THROW(device_->loadBrailleFirmware(local("8051.hex"), &sink_), KxException);
        EXPECT_EQ(processorStarts(display_->transcript()), 0);
        EXPECT_EQ(deletes(), 0);
        const kxsim::DisplayState state = display_->state();
        EXPECT_EQ(state.processors[0].updates, 0u);
        EXPECT_EQ(whereIs("8051.hex"), std::nullopt);
        EXPECT_EQ(device_->getPortState(), PortState::Idle);
        display_->updateState([](kxsim::DisplayState& s) {
            s.files.setCapacity(kxsim::DeviceFileStore::kDefaultCapacity);
            s.fileFault.reset();
        });
    }
    for (int percent : sink_.percents()) {
        EXPECT_LE(percent, 50);
    }
}

// After a Cancel the display's file transfer stays cancelled and stores nothing: the
// processor is not programmed from an older file the display may still hold, and that file
// is deleted. New strategies (after the properties are read again) transfer again.
TEST_F(ProcessorFileOnTheDisplay, AfterACancelNoProcessorIsProgrammedFromAnOlderFile) {
    const Bytes older = kxtest::firmwareBytes(300, 1);
    display_->updateState([&](kxsim::DisplayState& s) { s.files.put("8051.hex", older); });
    device_->cancelTransfer();
    try {
        device_->loadBrailleFirmware(local("8051.hex"), &sink_);
        ADD_FAILURE() << "no exception";
    } catch (const TransmissionCanceledByUserException& e) {
        EXPECT_EQ(
            e.getMessage(),
            L"KestrixDevice::loadBrailleFirmware -- Transmission canceled by user (PC side).");
    }
    EXPECT_EQ(processorStarts(display_->transcript()), 0);
    EXPECT_EQ(display_->state().processors[0].updates, 0u);
    EXPECT_EQ(whereIs("8051.hex"), std::nullopt);

    device_->updateDeviceProperties();
    device_->loadBrailleFirmware(local("8051.hex"), nullptr);
    EXPECT_EQ(display_->state().processors[0].firmware, content_);
}

// A Cancel while the file goes to the display ends the transfer; nothing is programmed.
TEST_F(ProcessorFileOnTheDisplay, ACancelDuringTheStoreProgramsNothing) {
    content_ = kxtest::firmwareBytes(3000, 4);  // six pieces
    sink_.onEachPercent = [this](int percent) {
        if (percent > 0) {
            device_->cancelTransfer();
        }
    };
    EXPECT_THROW(device_->loadUsbFirmware(local("vnc2.rom"), &sink_),
                 TransmissionCanceledByUserException);
    EXPECT_EQ(processorStarts(display_->transcript()), 0);
    EXPECT_EQ(display_->state().processors[1].updates, 0u);
    EXPECT_EQ(whereIs("vnc2.rom"), std::nullopt);
    EXPECT_EQ(device_->getPortState(), PortState::Idle);
}

// Over the library's own HID port to a virtual HID device, as a display on USB sees it.
TEST(ProcessorFileOverVirtualHid, StoresProgramsAndDeletes) {
    kxtest::NoSessionBus noBus;
    kxtest::HidTestFolder hidFolder;
    kxtest::PacedVirtualClock clock;
    ScopedClockOverride clockOverride(clock);
    kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(84));
    kxsim::HidFrontEnd hid(display);
    ASSERT_FALSE(hid.serialBridge());
    kxtest::FirmwareFolder folder;
    const Bytes content = kxtest::firmwareBytes(700, 3);
    const std::wstring path = folder.write("8051.hex", textOf(content));

    KestrixDevice device(hid.path());
    RecordingProcessorSink sink;
    device.loadBrailleFirmware(path, &sink);

    const kxsim::DisplayState state = display.state();
    EXPECT_EQ(state.processors[0].firmware, content);
    EXPECT_EQ(state.files.fileCount(), 0u);
    EXPECT_EQ(sink.percents(), kPercentsOf700Bytes);
}

}  // namespace
}  // namespace ZoDor
