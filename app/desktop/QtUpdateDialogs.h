#pragma once

#include <QIcon>

#include "app/UiLanguage.h"
#include "app/UpdateDialogs.h"

// The dialogs of the update sequence on Qt Widgets: message boxes, the device chooser,
// Qt's own folder dialog (not the desktop's, so that keyboard and screen reader stay in one
// known dialog) and the progress dialog. UI thread only.
class QtUpdateDialogs final : public UpdateDialogs {
public:
    QtUpdateDialogs(UiLanguage language, QIcon icon);

    void searchStarted() override;
    void searchEnded() override;
    void showInformation(std::wstring_view caption, std::wstring_view text) override;
    bool askYesNo(std::wstring_view caption, std::wstring_view text) override;
    int chooseDevice(const std::vector<std::wstring>& entries) override;
    bool chooseFolder(std::wstring_view title, std::wstring_view initialFolder,
                      std::wstring& folder) override;
    int runUploadDialog(std::wstring_view deviceText, UploadDialogLink& link,
                        UploadProcessDialogNotifier& notifier) override;

private:
    UiLanguage language_;
    QIcon icon_;
};
