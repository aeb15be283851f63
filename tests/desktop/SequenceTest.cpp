// The whole sequence through the desktop dialogs against a simulated display, on the
// virtual clock.
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "app/FirmwareUploadControler.h"
#include "app/desktop/DesktopResources.h"
#include "app/desktop/QtUpdateDialogs.h"
#include "app/desktop/UploadProcessDialog.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "tests/app/UpdaterTestSupport.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/HidTestFolder.h"
#include "tests/support/PacedVirtualClock.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/ScopedComPortMap.h"
#include "tests/support/SimulatedPortFactory.h"
#include "tests/support/SteppedVirtualClock.h"

namespace {

// Matches on type, object name and exact text together. qobject_cast yields null for a null
// pointer as well as for another widget type, and the null test comes first, so a null widget
// simply does not match.
bool isBox(QWidget* widget, const char* name, const QString& text) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    return box != nullptr && box->objectName() == name && box->text() == text;
}

}  // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data supplies the rows
// for the slot of the same name without the suffix. Q_OBJECT in a .cpp file needs the include of
// SequenceTest.moc after the class.
class DesktopSequenceTest : public QObject {
    Q_OBJECT

private slots:
    // The column names and types must agree with the QFETCH lines of the test. The language
    // travels as an int, which Qt's meta-type system knows already, and is cast back there. COM5
    // in the device texts goes with port number 5, which the test attaches and maps.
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
    // The checks follow run(), which goes through the dialogs itself, so whatever answers or
    // watches a dialog is set up before it and works from the event loop that runs while a dialog
    // is open.
    void updateOfASimulatedDisplayFromConfirmationToResult() {
        QFETCH(int, language);
        QFETCH(QString, question);
        QFETCH(QString, device);
        QFETCH(QString, result);
        const auto lang = static_cast<UiLanguage>(language);
        kxtest::ScopedComPortMap comMap;
        kxtest::SteppedVirtualClock clock;
        clock.virtualClock().setRealSliceMilliseconds(5);
        // Locals are destroyed in reverse order, so this override ends before the clock it was
        // given, and the port override below ends before its factory. Keep each override declared
        // after its object.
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
        // The lambda holds requested by reference, so the set is declared before the controler and
        // outlives it.
        FirmwareUploadControler controler(dialogs, texts, memory, [&requested] {
            return std::make_unique<kxtest::IdentifyingDeviceList>(std::vector<std::wstring>{},
                                                                   requested);
        });
        controler.setCommandLineFolder(folder.path());
        QString shownDevice;
        kxtest::ModalScript script({
            {[&](QWidget* w) { return isBox(w, "question", question); },
             [](QWidget* w) {
                 // The cast is unchecked because this step relies on isBox having accepted the
                 // widget as a QMessageBox.
                 auto* box = qobject_cast<QMessageBox*>(w);
                 box->button(QMessageBox::Yes)->click();
             }},
            {[&](QWidget* w) { return isBox(w, "information", result); },
             [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }},
        });
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            // The active modal widget may be null or one of the message boxes. The cast gives null
            // for both, so shownDevice keeps the last text seen in the progress dialog.
            if (auto* progress =
                    qobject_cast<UploadProcessDialog*>(QApplication::activeModalWidget())) {
                shownDevice = progress->targetDeviceEdit()->text();
            }
        });
        // QTimer counts real milliseconds, not those of the virtual clock.
        watcher.start(1);
        controler.run();
        QVERIFY(script.done());
        // A set drops repeats, so this proves that 11 was the one value recorded, not how often it
        // was.
        QCOMPARE(requested, std::set<int>{11});
        if (!shownDevice.isEmpty()) {  // the worker may end the dialog before a look at it
            QCOMPARE(shownDevice, device);
        }
    }

    // The whole update of a Vivanta on a virtual USB-HID device from the sample folder
    // (firmware, system files into its folders, both processors, the restart), as the
    // progress dialog shows it.
    void wholeUpdateOfASimulatedVivanta() {
        kxtest::NoSessionBus noBus;
        kxtest::ScopedComPortMap comMap;
        kxtest::HidTestFolder hidFolder;
        kxtest::PacedVirtualClock clock;
        clock.virtualClock().setRealSliceMilliseconds(200);
        ZoDor::ScopedClockOverride clockOverride(clock);
        kxtest::TempFolder sample;
        QVERIFY(kxtest::writeSampleFolder(sample));
        // Without the files that wait for the display's availability answer.
        for (const char* name : {"tune.KMF", "intro.KTF", "demo.txt"}) {
            std::filesystem::remove(sample.narrowPath() + "/vivanta/" + name);
        }
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(84);
        config.restartMs = 1200;
        kxsim::SimulatedDisplay display(config);
        kxsim::HidFrontEnd hid(display);

        const StringTable texts = DesktopResources::strings(UiLanguage::English);
        QtUpdateDialogs dialogs(UiLanguage::English, DesktopResources::icon());
        NoFolderMemory memory;
        // No list factory is passed here, unlike in the test above, so the choice of device list
        // stays with the controler.
        FirmwareUploadControler controler(dialogs, texts, memory);
        controler.setCommandLineFolder(sample.pathOf("vivanta"));
        kxtest::ModalScript script({
            {[](QWidget* w) {
                 return isBox(w, "question",
                              "Do you want to update the firmware of Vivanta with serial number "
                              "1084A1-24001?");
             },
             [](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); }},
            {[](QWidget* w) { return isBox(w, "information", "Sending firmware data complete."); },
             [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }},
        });
        QStringList shown;
        QList<int> bar;
        QString device;
        // QPointer turns null when the dialog is destroyed, so a later dialog at the same address
        // is not mistaken for the one already watched.
        QPointer<UploadProcessDialog> progress;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<UploadProcessDialog*>(QApplication::activeModalWidget());
            // Ticks go on while the dialog is open. Without this test each of them would connect
            // the lambdas again, and one change would be recorded several times.
            if (dialog == nullptr || dialog == progress) {
                return;
            }
            progress = dialog;
            device = dialog->targetDeviceEdit()->text();
            // Changes are recorded from this point on. The text already on the line when the
            // dialog is first seen is not in the list, and neither is a bar value set before the
            // connection below.
            QObject::connect(dialog->statusEdit(), &QLineEdit::textChanged,
                             [&](const QString& text) { shown << text; });
            QObject::connect(dialog->bar(), &QProgressBar::valueChanged,
                             [&](int value) { bar << value; });
        });
        watcher.start(1);
        controler.run();

        QVERIFY(script.done());
        QCOMPARE(device, QStringLiteral("Vivanta (1084A1-24001) at USB-HID"));
        // The status line changes (a text shown again is no change).
        QCOMPARE(shown,
                 (QStringList{"Switching to EPROM mode...", "Erasing flash memory...",
                              "Sending firmware data…", "Switching to flash mode…",
                              "Sending system files...", "Sending Hangman files…",
                              "Braille processor is updating...", "USB processor is updating..."}));
        // This comes first because an empty list would count as sorted, and last() must not be
        // called on one. A failed QVERIFY leaves the test function at once.
        QVERIFY(!bar.isEmpty());
        // The bar must not step back: 60 after 70 would fail.
        QVERIFY(std::is_sorted(bar.begin(), bar.end()));
        QCOMPARE(bar.last(), 100);
        const kxsim::DisplayState state = display.state();
        // QCOMPARE wants the same type on both sides, hence the braces with std::uint8_t here and
        // std::size_t below.
        QCOMPARE(state.firmware.minor, std::uint8_t{13});
        // Exactly one update per processor: a skipped one gives 0, a repeated one 2.
        QCOMPARE(state.processors[0].updates, 1u);
        QCOMPARE(state.processors[1].updates, 1u);
        QVERIFY(state.files.file("/KXSYS/CONFIG.KSF") != nullptr);
        QVERIFY(state.files.file("/KXSYS/LANGUAGE/de_hangman.lst") != nullptr);
        // The total covers what the two lookups above cannot: a surplus file, or one of the other
        // two missing, changes the count.
        QCOMPARE(state.files.fileCount(), std::size_t{4});
    }
};

#include "SequenceTest.moc"

// Gives null for a foreign name, which lets main report an unknown test class after asking
// makeDialogsTest first. The caller owns the object; main puts it into a unique_ptr.
QObject* makeSequenceTest(const QString& name) {
    return name == "DesktopSequenceTest" ? new DesktopSequenceTest : nullptr;
}
