#pragma once

// Told by the progress dialog, on the UI thread, that the user pressed Cancel. The dialog
// ends itself once onCancel has returned.
class UploadProcessDialogNotifier {
public:
    virtual void onCancel() = 0;
    virtual ~UploadProcessDialogNotifier() = default;

protected:
    UploadProcessDialogNotifier() = default;
    UploadProcessDialogNotifier(const UploadProcessDialogNotifier&) = default;
    UploadProcessDialogNotifier& operator=(const UploadProcessDialogNotifier&) = default;
};
