// kestrix-updater-screenshots FOLDER: shows the progress dialog and the device chooser in
// German and English as kestrix-updater does, and saves a picture of each window into
// FOLDER (progress-de.png, progress-en.png, chooser-de.png, chooser-en.png). Meant for a
// real display server (scripts/screenshots.sh runs it under Xvfb).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include "app/DeviceTexts.h"
#include "app/UpdaterTexts.h"
#include "app/desktop/DesktopResources.h"
#include "app/desktop/DeviceSelectionDialog.h"
#include "app/desktop/QtText.h"
#include "app/desktop/UploadProcessDialog.h"

namespace {

// False when the window is not exposed in time or the picture cannot be written, for example
// because the folder does not exist.
bool save(QWidget& window, const QString& path) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return false;
    }
    // Keeps handling events for 200 ms, so that pending layout and painting can finish before the
    // grab.
    QTest::qWait(200);
    return window.grab().save(path);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Without an argument the pictures go to the current directory.
    const QDir folder(arguments.size() > 1 ? arguments.at(1) : QStringLiteral("."));
    bool ok = true;
    for (const UiLanguage language : {UiLanguage::German, UiLanguage::English}) {
        const QString suffix = language == UiLanguage::German ? "de" : "en";
        const StringTable texts = DesktopResources::strings(language);
        const std::wstring vivanta = texts.loadString(151);
        const std::wstring usb = texts.loadString(UpdaterText::kAtUsbHid);
        // No real port is involved, so the placeholder is filled in as text: "%d" becomes "3".
        const std::wstring com = QString::fromStdWString(texts.loadString(UpdaterText::kAtComPort))
                                     .replace(QStringLiteral("%d"), QStringLiteral("3"))
                                     .toStdWString();

        // run() is not called, so there is no link or notifier; the controls are filled directly
        // and the dialog stays as set.
        UploadProcessDialog progress(language, DesktopResources::icon());
        progress.targetDeviceEdit()->setText(toQString(vivanta + L" (1084A1-24001) " + usb));
        progress.showStatus(texts.loadString(UpdaterText::kSendingSystemFiles));
        progress.moveBar(40);
        // save() stands left of &&, so that a picture is still taken after an earlier one failed,
        // while ok stays false.
        ok = save(progress, folder.filePath("progress-" + suffix + ".png")) && ok;
        // Hiding does not pass through reject(), and it clears the screen for the chooser.
        progress.hide();

        // Two entries, one with the USB-HID text and one with the COM text for port 3, show both
        // kinds of connection.
        DeviceSelectionDialog chooser(language, DesktopResources::icon(),
                                      {vivanta + L" (1084A1-24001) " + usb,
                                       texts.loadString(115) + L" (1005A1-24001) " + com});
        ok = save(chooser, folder.filePath("chooser-" + suffix + ".png")) && ok;
        chooser.hide();
    }
    // 0 only if the four pictures were saved.
    return ok ? 0 : 1;
}
