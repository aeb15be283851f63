/*
 * Runs a modal progress dialog whose content a worker drives. run() queues openLink() and enters
 * the event loop; later wake() queues servePending(), which lets the link carry out its waiting
 * requests on the dialog's thread. endDialog() and reject() share ended_ and result_, and run()
 * returns the latter.
 */
#include "app/desktop/UploadProcessDialog.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "app/UploadDialogLink.h"
#include "app/UploadProcessDialogNotifier.h"
#include "app/desktop/DialogTemplate.h"
#include "app/desktop/QtText.h"

namespace {

constexpr int kCancelId = 2;
constexpr int kBarId = 1004;
constexpr int kTargetId = 1006;
constexpr int kStatusId = 1007;

}  // namespace

UploadProcessDialog::UploadProcessDialog(UiLanguage language, const QIcon& icon)
    : language_(language) {
    setWindowIcon(icon);
    setObjectName(QStringLiteral("dialog130"));
    buildFromTemplate(*this, DialogTemplate::progress(), language);
    // The casts give null for a control of another class, and later methods use these pointers
    // unchecked, so the template needs matching ids and types.
    target_ = qobject_cast<QLineEdit*>(templateControl(*this, kTargetId));
    status_ = qobject_cast<QLineEdit*>(templateControl(*this, kStatusId));
    bar_ = qobject_cast<QProgressBar*>(templateControl(*this, kBarId));
    cancel_ = qobject_cast<QPushButton*>(templateControl(*this, kCancelId));
    connect(cancel_, &QPushButton::clicked, this, &UploadProcessDialog::reject);
}

void UploadProcessDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    cancel_->setFocus(Qt::OtherFocusReason);
}

// ended_ and result_ are not reset here, so a dialog serves one run.
int UploadProcessDialog::run(std::wstring_view deviceText, UploadDialogLink& link,
                             UploadProcessDialogNotifier& notifier) {
    link_ = &link;
    notifier_ = &notifier;
    target_->setText(toQString(deviceText));
    // setText() leaves the cursor at the end; position 0 shows the start of a long text.
    target_->setCursorPosition(0);
    // The link opens from inside the dialog's own event loop, so that a worker that has
    // already finished ends a dialog that is really running.
    QMetaObject::invokeMethod(this, "openLink", Qt::QueuedConnection);
    exec();
    // However the dialog ended, the worker reaches it no more once it is gone.
    link.close();
    return result_;
}

void UploadProcessDialog::openLink() {
    // Cancel may come before this queued call; the link then stays unopened.
    if (link_ != nullptr && !ended_) {
        link_->open(*this, *this);
    }
}

void UploadProcessDialog::servePending() {
    if (link_ != nullptr) {
        link_->runPending();
    }
}

void UploadProcessDialog::wake() {
    // Found by name at run time, so servePending must remain a slot.
    QMetaObject::invokeMethod(this, "servePending", Qt::QueuedConnection);
}

void UploadProcessDialog::showStatus(std::wstring_view text) {
    status_->setText(toQString(text));
    status_->setCursorPosition(0);
}

void UploadProcessDialog::moveBar(int position) { bar_->setValue(position); }

bool UploadProcessDialog::askRetry(std::wstring_view caption, std::wstring_view text) {
    QMessageBox box(QMessageBox::Warning, toQString(caption), toQString(text),
                    QMessageBox::Retry | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("retry"));
    box.setDefaultButton(QMessageBox::Retry);
    // Closing the box or pressing Esc counts as Cancel and gives false.
    return box.exec() == QMessageBox::Retry;
}

void UploadProcessDialog::showInformation(std::wstring_view caption, std::wstring_view text) {
    QMessageBox box(QMessageBox::Information, toQString(caption), toQString(text), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("information"));
    box.setWindowIcon(windowIcon());
    box.exec();
}

void UploadProcessDialog::endDialog(int result) {
    ended_ = true;
    result_ = result;
    // The dialog code only ends exec(); with -1 it is Rejected, and run() still returns -1 from
    // result_.
    done(result == 0 ? QDialog::Accepted : QDialog::Rejected);
}

void UploadProcessDialog::reject() {
    if (ended_) {
        return;
    }
    // Set before the notifier runs, so that a nested reject() returns at once.
    ended_ = true;
    if (notifier_ != nullptr) {
        notifier_->onCancel();
    }
    // Assigned after onCancel(), so -1 replaces a result set during that call.
    result_ = -1;
    done(QDialog::Rejected);
}
