#pragma once

#include <QDialog>
#include <string_view>

#include "app/UiLanguage.h"
#include "app/UploadProgressView.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class UploadDialogLink;
class UploadProcessDialogNotifier;

// The progress dialog (layout 130): the target device, the status line, the bar and Cancel
// (the default button, which has the focus). The worker changes it through an
// UploadDialogLink; its requests are carried out here on the UI thread. Cancel, Esc and the
// close box all cancel: the notifier is told first, then the dialog ends with -1.
//
// The bar is visible and at 0 from the start, so that each change is announced.
class UploadProcessDialog final : public QDialog, public UploadProgressView, public UiWakeup {
    Q_OBJECT

public:
    UploadProcessDialog(UiLanguage language, const QIcon& icon);

    // Shows the dialog modally for the device `deviceText` until the worker ends it or the
    // user cancels; returns its result (0 success, -1 failure or Cancel).
    int run(std::wstring_view deviceText, UploadDialogLink& link,
            UploadProcessDialogNotifier& notifier);

    void showStatus(std::wstring_view text) override;
    void moveBar(int position) override;
    bool askRetry(std::wstring_view caption, std::wstring_view text) override;
    void showInformation(std::wstring_view caption, std::wstring_view text) override;
    void endDialog(int result) override;
    // Any thread.
    void wake() override;

    QLineEdit* targetDeviceEdit() const { return target_; }
    QLineEdit* statusEdit() const { return status_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void openLink();
    void servePending();

private:
    UiLanguage language_;
    QLineEdit* target_ = nullptr;
    QLineEdit* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    UploadDialogLink* link_ = nullptr;
    UploadProcessDialogNotifier* notifier_ = nullptr;
    int result_ = -1;
    bool ended_ = false;
};
