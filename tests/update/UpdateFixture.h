#pragma once

// The fixture of the kestrix update tests in this process: the tool's own parts (console,
// questions, progress board, reports, the updater with the terminal dialogs) around the
// updater's fake devices, on the virtual clock. Standard output and standard error are files
// read back whole; standard input is a pseudo-terminal in its default (line) mode, written
// by the test as a user types, or a file that is no terminal.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/BuiltInStrings.h"
#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/DisplayUpdate.h"
#include "cli/EmbeddedSimulation.h"
#include "cli/ProgressBoard.h"
#include "cli/Prompter.h"
#include "cli/StopSignal.h"
#include "devicelib/core/PortFactory.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/UploadStep.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/FileDescriptor.h"
#include "devicelib/platform/VirtualClock.h"
#include "tests/app/UpdaterTestSupport.h"
#include "tests/support/ScriptedPort.h"

namespace kxtest {

// A file descriptor whose writes never block and can be read back.
class CapturedOutput {
public:
    CapturedOutput() : fd_(::memfd_create("kestrix-output", MFD_CLOEXEC)) {}
    int fd() const { return fd_.get(); }
    std::string text() const {
        std::string all;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd_.get(), buffer, sizeof buffer, at);
            if (n <= 0) {
                return all;
            }
            all.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
    }

private:
    ZoDor::FileDescriptor fd_;
};

// The lines of `text`, without their line ends.
inline std::vector<std::string> linesIn(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The sample of a whole update for a display with folders (84) or without (5): firmware,
// system files and both processors.
inline void writeFolderFor(TempFolder& folder, std::uint8_t type) {
    if (type == 84) {
        for (const char* name : {"VIVANTA.hex", "CONFIG.KSF", "DE.KSF", "tune.KMF"}) {
            folder.file(name);
        }
    } else {
        for (const char* name : {"CORVELLE.h00", "MSG.KSF", "HELP.KSF"}) {
            folder.file(name);
        }
    }
    folder.file("8051.hex");
}

// The virtual clock, where the sleeps of other threads than the test's own wait (in real
// time, ten seconds at most) until the test's thread has begun to wait in the progress
// dialog's loop. The updater starts its worker before it shows the progress dialog, and the
// worker's first wait passes at once on the virtual clock: without this a busy machine could
// let the worker's first reports come before the dialog is there to show them.
class DialogFirstClock final : public ZoDor::Clock {
public:
    DialogFirstClock() : owner_(std::this_thread::get_id()) { clock_.setRealSliceMilliseconds(1); }

    // Holds again, for the next update of the test.
    void hold() {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = false;
    }
    // For tests whose dialogs run on threads of their own: nothing is held.
    void release() {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    void sleep(std::uint32_t ms) override {
        if (std::this_thread::get_id() != owner_) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
        }
        clock_.sleep(ms);
    }
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& pred) override {
        if (std::this_thread::get_id() == owner_) {
            release();
        }
        return clock_.waitFor(cv, lock, ms, pred);
    }
    std::uint32_t tickCount() override { return clock_.tickCount(); }
    ZoDor::SystemTime localTime() override { return clock_.localTime(); }
    ZoDor::SystemTime systemTime() override { return clock_.systemTime(); }
    int poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) override {
        return clock_.poll(fds, count, ms);
    }

private:
    ZoDor::VirtualClock clock_;
    const std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

class UpdateTest : public ::testing::Test {
protected:
    struct Channels {
        bool inputIsTerminal = false;
        bool errorIsTerminal = false;  // the console shows its status line
        bool yes = false;
        bool json = false;
        bool numbered = false;
        UiLanguage language = UiLanguage::English;
    };

    UpdateTest() {
        script_.setup->services = {ZoDor::ServiceCode::kFirmwareUpload,
                                   ZoDor::ServiceCode::kReadSerialNumber,
                                   ZoDor::ServiceCode::kBrailleProcessorFirmware};
        // A firmware upload that reports its steps and amounts, after which the display
        // tells a new version.
        script_.loadFirmware = [this](ZoDor::FirmwareUploadProgressSink* sink) {
            sink->onStep(nullptr, ZoDor::UploadStep::LookingForTargetDevice);
            sink->onProgress(nullptr, L"", 1, 0, 1000, 1000, 0, 0);
            sink->onStep(nullptr, ZoDor::UploadStep::SendingFirmwareData);
            sink->onProgress(nullptr, L"", 1, 0, 1000, 1000, 500, 500);
            sink->onProgress(nullptr, L"", 1, 0, 1000, 1000, 1000, 1000);
            *uploaded_ = true;
        };
        script_.firmwareVersion = [uploaded = uploaded_, this] {
            return *uploaded && !versionStays_ ? std::wstring(L"3.13") : std::wstring(L"3.12");
        };
    }
    // Sets up the tool's parts for `channels`, with new output files and a new terminal.
    void open(const Channels& channels) {
        channels_ = channels;
        if (!channels.numbered) {
            clock_.hold();
        }
        board_.reset();
        prompter_.reset();
        console_.reset();
        out_ = std::make_unique<CapturedOutput>();
        err_ = std::make_unique<CapturedOutput>();
        console_ =
            std::make_unique<kestrix::Console>(out_->fd(), err_->fd(), channels.errorIsTerminal);
        console_->setJson(channels.json);
        int master = -1;
        int slave = -1;
        if (channels.inputIsTerminal) {
            ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        } else {
            slave = ::memfd_create("kestrix-input", MFD_CLOEXEC);
        }
        inputMaster_.reset(master);
        inputSlave_.reset(slave);
        prompter_ = std::make_unique<kestrix::Prompter>(*console_, inputSlave_.get(),
                                                        channels.inputIsTerminal);
        board_ = std::make_unique<kestrix::ProgressBoard>(*console_, channels.numbered);
        texts_ = builtInStrings(channels.language);
    }
    // What the user types at the terminal (read as the questions come).
    void type(const std::string& text) const {
        ASSERT_EQ(::write(inputMaster_.get(), text.data(), text.size()),
                  static_cast<ssize_t>(text.size()));
    }
    // Ctrl-D: the terminal goes away, and with it the input.
    void endInput() { inputMaster_.reset(); }

    kestrix::DisplayUpdate::Shared shared() {
        return {{*console_, *prompter_, stop_, channels_.yes},
                *board_,
                texts_,
                &memory_,
                channels_.json,
                channels_.numbered};
    }
    std::unique_ptr<kestrix::DisplayUpdate> makeUpdate(int number = 1, bool folderGiven = true) {
        return std::make_unique<kestrix::DisplayUpdate>(shared(), number,
                                                        folderGiven ? folder_.path() : L"");
    }
    std::unique_ptr<UpdaterTestDevice> makeDevice(std::uint8_t type, int comPort = 3) {
        return UpdaterTestDevice::make(type, script_, comPort);
    }
    // The output with the folder's path written as "F".
    std::string out() const { return withF(out_->text()); }
    std::string err() const { return withF(err_->text()); }
    std::vector<std::string> outLines() const { return linesIn(out()); }
    std::vector<nlohmann::json> outObjects() const {
        std::vector<nlohmann::json> objects;
        for (const std::string& line : outLines()) {
            objects.push_back(nlohmann::json::parse(line));
        }
        return objects;
    }
    std::string withF(std::string text) const {
        for (std::size_t at; (at = text.find(folder_.narrowPath())) != std::string::npos;) {
            text.replace(at, folder_.narrowPath().size(), "F");
        }
        return text;
    }

    DialogFirstClock clock_;
    ZoDor::ScopedClockOverride clockOverride_{clock_};
    ScriptedPortFactory ports_;
    ZoDor::ScopedPortFactoryOverride portsOverride_{ports_};
    kestrix::StopSignal stop_;
    TempFolder folder_;
    WorkerScript script_;
    std::shared_ptr<bool> uploaded_ = std::make_shared<bool>(false);
    bool versionStays_ = false;
    MemoryFolderMemory memory_;
    Channels channels_;
    std::unique_ptr<CapturedOutput> out_;
    std::unique_ptr<CapturedOutput> err_;
    ZoDor::FileDescriptor inputMaster_;
    ZoDor::FileDescriptor inputSlave_;
    std::unique_ptr<kestrix::Console> console_;
    std::unique_ptr<kestrix::Prompter> prompter_;
    std::unique_ptr<kestrix::ProgressBoard> board_;
    StringTable texts_;
};

}  // namespace kxtest
