/*
 * Shows the questions, boxes and choosers of the update sequence as modal Qt dialogs. Each is
 * built on the stack for a single call, runs its own event loop and is gone when the call returns;
 * the language and icon given at construction are what the calls share.
 */
#include "app/desktop/QtUpdateDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "app/desktop/DeviceSelectionDialog.h"
#include "app/desktop/QtText.h"
#include "app/desktop/UploadProcessDialog.h"

QtUpdateDialogs::QtUpdateDialogs(UiLanguage language, QIcon icon)
    : language_(language), icon_(std::move(icon)) {}

void QtUpdateDialogs::searchStarted() {
    // Override cursors form a stack, so each searchStarted needs exactly one searchEnded; without
    // it the wait cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets Qt handle waiting events, such as repaints, before the search occupies this thread.
    QApplication::processEvents();
}

void QtUpdateDialogs::searchEnded() { QApplication::restoreOverrideCursor(); }

void QtUpdateDialogs::showInformation(std::wstring_view caption, std::wstring_view text) {
    QMessageBox box(QMessageBox::Information, toQString(caption), toQString(text), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("information"));
    box.setWindowIcon(icon_);
    box.exec();
}

bool QtUpdateDialogs::askYesNo(std::wstring_view caption, std::wstring_view text) {
    QMessageBox box(QMessageBox::Question, toQString(caption), toQString(text),
                    QMessageBox::Yes | QMessageBox::No);
    box.setObjectName(QStringLiteral("question"));
    box.setWindowIcon(icon_);
    box.setDefaultButton(QMessageBox::No);
    // Esc or closing the box gives No, so only a pressed Yes confirms.
    return box.exec() == QMessageBox::Yes;
}

int QtUpdateDialogs::chooseDevice(const std::vector<std::wstring>& entries) {
    DeviceSelectionDialog dialog(language_, icon_, entries);
    return dialog.choose();
}

bool QtUpdateDialogs::chooseFolder(std::wstring_view title, std::wstring_view initialFolder,
                                   std::wstring& folder) {
    QFileDialog dialog(nullptr, toQString(title));
    dialog.setObjectName(QStringLiteral("folderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Has an effect only together with the Directory mode set below.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowIcon(icon_);
    // Without a remembered folder the dialog keeps Qt's own starting directory.
    if (!initialFolder.empty()) {
        dialog.setDirectory(toQString(initialFolder));
    }
    // An accepted dialog with nothing selected counts as cancelled; `folder` is then left
    // unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    folder = toWString(dialog.selectedFiles().constFirst());
    return true;
}

int QtUpdateDialogs::runUploadDialog(std::wstring_view deviceText, UploadDialogLink& link,
                                     UploadProcessDialogNotifier& notifier) {
    // A new dialog for each upload, so no status text or bar position carries over from an earlier
    // one.
    UploadProcessDialog dialog(language_, icon_);
    return dialog.run(deviceText, link, notifier);
}
