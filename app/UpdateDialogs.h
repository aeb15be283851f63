#pragma once

#include <string>
#include <string_view>
#include <vector>

struct UpdatePlan;
class UploadDialogLink;
class UploadProcessDialogNotifier;

// The dialogs of the update sequence, shown by a front end. Every call comes on the UI
// thread from FirmwareUploadControler::run; the texts arrive ready to show.
class UpdateDialogs {
public:
    // The device search starts (the wait cursor) and ends (the cursor before it).
    virtual void searchStarted() = 0;
    virtual void searchEnded() = 0;
    // An information box without owner: OK button, information icon.
    virtual void showInformation(std::wstring_view caption, std::wstring_view text) = 0;
    // A question without owner: Yes and No buttons, question icon, No the default. True only
    // for Yes.
    virtual bool askYesNo(std::wstring_view caption, std::wstring_view text) = 0;
    // The device chooser with `entries` in this order, the first selected: the index of the
    // chosen entry, or -1 when the user left without a choice.
    virtual int chooseDevice(const std::vector<std::wstring>& entries) = 0;
    // The folder dialog titled `title`, `initialFolder` selected when not empty. False when
    // the user cancels; otherwise `folder` is the chosen folder.
    virtual bool chooseFolder(std::wstring_view title, std::wstring_view initialFolder,
                              std::wstring& folder) = 0;
    // The plan for `folder` is complete and the worker is about to start: a front end may show
    // it, or refuse it (false), and then the update ends before the worker.
    virtual bool planReady(const UpdatePlan& plan, std::wstring_view folder) {
        static_cast<void>(plan);
        static_cast<void>(folder);
        return true;
    }
    // Shows the progress dialog modally for the device described by `deviceText` and returns
    // its result once it has ended (0 success, -1 failure or Cancel). The dialog opens `link`
    // when it is up; Cancel calls `notifier.onCancel()` and then ends the dialog with -1.
    virtual int runUploadDialog(std::wstring_view deviceText, UploadDialogLink& link,
                                UploadProcessDialogNotifier& notifier) = 0;
    virtual ~UpdateDialogs() = default;

protected:
    UpdateDialogs() = default;
    UpdateDialogs(const UpdateDialogs&) = default;
    UpdateDialogs& operator=(const UpdateDialogs&) = default;
};
