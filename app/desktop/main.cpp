// kestrix-updater: finds the attached Kestrix display, asks once, takes the firmware folder
// and updates the display with a progress dialog. The whole command line is the folder.
#include <QApplication>
#include <QStringList>
#include <exception>

#include "app/FirmwareUploadControler.h"
#include "app/desktop/DesktopResources.h"
#include "app/desktop/QtFolderMemory.h"
#include "app/desktop/QtText.h"
#include "app/desktop/QtUpdateDialogs.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/Text.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const UiLanguage language = DesktopResources::systemLanguage();
    DesktopResources::installQtTranslations(app, language);
    QApplication::setWindowIcon(DesktopResources::icon());
    const StringTable texts = DesktopResources::strings(language);

    QStringList words = QCoreApplication::arguments();
    words.removeFirst();
    QtUpdateDialogs dialogs(language, DesktopResources::icon());
    QtFolderMemory memory;
    FirmwareUploadControler controler(dialogs, texts, memory);
    controler.setCommandLineFolder(toWString(words.join(QLatin1Char(' '))));
    try {
        controler.run();
    } catch (const std::exception& e) {
        ZoDor::debugOutput(L"kestrix-updater -- " + ZoDor::fromUtf8(e.what()));
        dialogs.showInformation(texts.loadString(103), texts.loadString(148));
    }
    return 1;
}
