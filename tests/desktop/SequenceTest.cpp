// The whole sequence through the desktop dialogs against a simulated display, on the
// virtual clock.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/FirmwareUploadControler.h"
#include "app/desktop/DesktopResources.h"
#include "app/desktop/QtUpdateDialogs.h"
#include "app/desktop/UploadProcessDialog.h"
#include "sim/SimulatedDisplay.h"
#include "tests/app/UpdaterTestSupport.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/ScopedComPortMap.h"
#include "tests/support/SimulatedPortFactory.h"
#include "tests/support/SteppedVirtualClock.h"

namespace {

bool isBox(QWidget* widget, const char* name, const QString& text) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    return box != nullptr && box->objectName() == name && box->text() == text;
}

}  // namespace

class DesktopSequenceTest : public QObject {
    Q_OBJECT

private slots:
    void updateOfASimulatedDisplayFromConfirmationToResult_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("result");
        QTest::newRow("German") << int(UiLanguage::German)
                                << QStringLiteral(
                                       "Möchten Sie die Firmware des Pelions aktuallisieren?")
                                << QStringLiteral("Pelion an COM5")
                                << QStringLiteral("Die Firmware wurde erfolgreich übertragen.");
        QTest::newRow("English") << int(UiLanguage::English)
                                 << QStringLiteral("Do you want to update Firmware Pelion?")
                                 << QStringLiteral("Pelion at COM5")
                                 << QStringLiteral("Sending firmware data complete.");
    }
    void updateOfASimulatedDisplayFromConfirmationToResult() {
        QFETCH(int, language);
        QFETCH(QString, question);
        QFETCH(QString, device);
        QFETCH(QString, result);
        const auto lang = static_cast<UiLanguage>(language);
        kxtest::ScopedComPortMap comMap;
        kxtest::SteppedVirtualClock clock;
        clock.virtualClock().setRealSliceMilliseconds(5);
        ZoDor::ScopedClockOverride clockOverride(clock);
        kxtest::SimulatedPortFactory ports(clock);
        ZoDor::ScopedPortFactoryOverride portsOverride(ports);
        kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(4));
        ports.attachCom(5, display);
        comMap.add(5, "/dev/null");
        kxtest::TempFolder folder;

        const StringTable texts = DesktopResources::strings(lang);
        QtUpdateDialogs dialogs(lang, DesktopResources::icon());
        NoFolderMemory memory;
        std::set<int> requested;
        FirmwareUploadControler controler(dialogs, texts, memory, [&requested] {
            return std::make_unique<kxtest::IdentifyingDeviceList>(std::vector<std::wstring>{},
                                                                   requested);
        });
        controler.setCommandLineFolder(folder.path());
        QString shownDevice;
        kxtest::ModalScript script({
            {[&](QWidget* w) { return isBox(w, "question", question); },
             [](QWidget* w) {
                 auto* box = qobject_cast<QMessageBox*>(w);
                 box->button(QMessageBox::Yes)->click();
             }},
            {[&](QWidget* w) { return isBox(w, "information", result); },
             [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }},
        });
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (auto* progress =
                    qobject_cast<UploadProcessDialog*>(QApplication::activeModalWidget())) {
                shownDevice = progress->targetDeviceEdit()->text();
            }
        });
        watcher.start(1);
        controler.run();
        QVERIFY(script.done());
        QCOMPARE(requested, std::set<int>{11});
        if (!shownDevice.isEmpty()) {  // the worker may end the dialog before a look at it
            QCOMPARE(shownDevice, device);
        }
    }
};

#include "SequenceTest.moc"

QObject* makeSequenceTest(const QString& name) {
    return name == "DesktopSequenceTest" ? new DesktopSequenceTest : nullptr;
}
