#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/FirmwareUploadControler.h"
#include "cli/TerminalUpdateDialogs.h"
#include "cli/UpdateReport.h"

class FolderMemory;
class StringTable;

namespace ZoDor {
class DeviceList;
class KestrixDevice;
}  // namespace ZoDor

namespace kestrix {

class ProgressBoard;

// One display's update as the kestrix tool runs it: the updater (FirmwareUploadControler)
// with the terminal dialogs and a report of its own. run() tells the display, runs the
// updater's sequence from the folder on, and then reads the firmware version again: a
// firmware step that leaves a readable version unchanged ends with a warning.
//
// The updater's choice and confirmation (choose, confirm) run on the calling thread before
// run(). cancel() is the Ctrl-C, from any thread.
class DisplayUpdate {
public:
    struct Shared {
        TerminalUpdateDialogs::Settings dialogs;
        ProgressBoard& board;
        const StringTable& texts;
        FolderMemory* memory;  // not null
        bool json = false;
        bool numbered = false;  // several displays: lines start with "[N] "
    };

    // `folder` is the FOLDER given on the command line (empty: none, the updater asks). It is
    // taken as the folder the user chose at the updater's folder question, not as the desktop
    // program's command line: it is remembered, and a Planova's firmware is the one of its
    // variant (the command line would take the first "*.hex", whatever the variant).
    DisplayUpdate(const Shared& shared, int number, std::wstring_view folder);
    DisplayUpdate(const DisplayUpdate&) = delete;
    DisplayUpdate& operator=(const DisplayUpdate&) = delete;

    int number() const { return number_; }
    // The updater's device text: "Vivanta (1234) at USB-HID".
    std::wstring deviceLine(const ZoDor::KestrixDevice& device) const;
    // The updater's choice among the devices of `list` (the confirmation for one): null when
    // the user chose none.
    ZoDor::KestrixDevice* choose(ZoDor::DeviceList& list);
    // The updater's confirmation question for a device chosen on the command line.
    bool confirm(const ZoDor::KestrixDevice& device);

    // The update of `device` (alive until this returns).
    UpdateOutcome run(ZoDor::KestrixDevice& device);
    void cancel();

    // How run() ended before the worker: the plan was empty, or no folder was chosen.
    bool nothingToSend() const { return dialogs_.nothingToSend(); }
    bool started() const { return started_; }
    // The folder the update took its files from (FOLDER, or the one chosen).
    const std::wstring& folder() const { return controler_.folder(); }

private:
    void checkVersion(ZoDor::KestrixDevice& device, UpdateOutcome& outcome) const;

    const int number_;
    const StringTable& texts_;
    ProgressBoard& board_;
    const bool numbered_;
    std::unique_ptr<UpdateReport> report_;
    TerminalUpdateDialogs dialogs_;
    FirmwareUploadControler controler_;
    bool started_ = false;
};

}  // namespace kestrix
