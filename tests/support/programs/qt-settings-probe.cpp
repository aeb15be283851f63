// kx-qt-settings-probe: what the desktop front end reads from its settings file and writes
// to it, and the language it chooses, for the tests that hold the kestrix tool to the same.
//
//   kx-qt-settings-probe read        "none", or "value " and the folder in hexadecimal UTF-8
//   kx-qt-settings-probe write HEX   remembers the folder given in hexadecimal UTF-8
//   kx-qt-settings-probe language    "German" or "English"
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <string>

#include "app/desktop/DesktopResources.h"
#include "app/desktop/QtFolderMemory.h"
#include "app/desktop/QtText.h"

int main(int argc, char* argv[]) {
    const std::string command = argc > 1 ? argv[1] : "";
    QtFolderMemory memory;
    if (command == "read" && argc == 2) {
        const auto folder = memory.readLastUpdaterPath();
        if (!folder) {
            std::puts("none");
        } else {
            std::printf("value %s\n", toQString(*folder).toUtf8().toHex().constData());
        }
        return 0;
    }
    if (command == "write" && argc == 3) {
        const QString folder = QString::fromUtf8(QByteArray::fromHex(QByteArray(argv[2])));
        memory.writeLastUpdaterPath(toWString(folder));
        return 0;
    }
    if (command == "language" && argc == 2) {
        std::puts(DesktopResources::systemLanguage() == UiLanguage::German ? "German" : "English");
        return 0;
    }
    std::fputs("usage: kx-qt-settings-probe read | write HEX | language\n", stderr);
    return 2;
}
