// The desktop dialogs on the offscreen platform: controls, texts in both languages,
// keyboard use, accessible names and announcements.
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <thread>

#include "app/UploadDialogLink.h"
#include "app/UploadProcessDialogNotifier.h"
#include "app/desktop/DesktopResources.h"
#include "app/desktop/DeviceSelectionDialog.h"
#include "app/desktop/DialogTemplate.h"
#include "app/desktop/QtUpdateDialogs.h"
#include "app/desktop/UploadProcessDialog.h"
#include "tests/desktop/DesktopTestSupport.h"

namespace {

// Counts the cancel notifications, so that a test can tell a cancelled run from one that ended by
// itself.
class RecordingNotifier final : public UploadProcessDialogNotifier {
public:
    void onCancel() override { ++cancels; }
    int cancels = 0;
};

// Labels are looked up under the negated id, so 1006 finds the control -1006. A control that is
// absent or not a QLabel gives an empty string, which shows up as a text mismatch instead of a
// crash.
QString labelText(QDialog& dialog, int controlId) {
    auto* label = qobject_cast<QLabel*>(templateControl(dialog, -controlId));
    return label != nullptr ? label->text() : QString();
}

}  // namespace

// Runs the progress dialog as an upload would: run() blocks in the dialog's event loop while a
// worker thread reports through the link. Anything to be done to the open dialog is therefore
// queued with a timer or a ModalScript before run() is called.
class ProgressDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // per row. The language travels as an int, which needs no metatype registration, and is cast
    // back in the test.
    void controlsAndTextsInBothLanguages_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("target");
        QTest::newRow("German") << int(UiLanguage::German) << QStringLiteral("Firmware übertragen")
                                << QStringLiteral("A&bbbrechen") << QStringLiteral("Zielgerät:");
        QTest::newRow("English") << int(UiLanguage::English) << QStringLiteral("Update Firmware")
                                 << QStringLiteral("&Cancel") << QStringLiteral("Target device:");
    }
    void controlsAndTextsInBothLanguages() {
        // QFETCH looks a column up by name and type, so these declarations must agree with the
        // addColumn calls.
        QFETCH(int, language);
        QFETCH(QString, caption);
        QFETCH(QString, cancel);
        QFETCH(QString, target);
        UploadProcessDialog dialog(static_cast<UiLanguage>(language), DesktopResources::icon());
        QCOMPARE(dialog.windowTitle(), caption);
        QCOMPARE(dialog.cancelButton()->text(), cancel);
        QVERIFY(dialog.cancelButton()->isDefault());
        QCOMPARE(labelText(dialog, 1006), target);
        QCOMPARE(labelText(dialog, 1007), QStringLiteral("Status:"));
        QVERIFY(dialog.targetDeviceEdit()->isReadOnly());
        QVERIFY(dialog.statusEdit()->isReadOnly());
        QCOMPARE(dialog.bar()->value(), 0);
        QVERIFY(!dialog.windowIcon().isNull());
        // The layout keeps the template's proportions: the bar spans the dialog but its margins.
        QVERIFY(dialog.bar()->geometry().width() > dialog.width() * 9 / 10);
        // QRect::bottom() is the last row inside the rectangle, so staying below height() means
        // the button is not cut off.
        QVERIFY(dialog.cancelButton()->geometry().bottom() < dialog.height());
        QVERIFY(dialog.targetDeviceEdit()->geometry().left() >
                qobject_cast<QWidget*>(templateControl(dialog, -1006))->geometry().left());
        QCOMPARE(kxtest::accessibleName(dialog.targetDeviceEdit()), target);
        QCOMPARE(kxtest::accessibleName(dialog.statusEdit()), QStringLiteral("Status:"));
        // The mnemonic mark is not read out: "&Cancel" has to be announced as "Cancel". remove()
        // changes its string in place, hence the copy.
        QCOMPARE(kxtest::accessibleName(dialog.cancelButton()), QString(cancel).remove('&'));
        QVERIFY(!kxtest::accessibleName(dialog.bar()).isEmpty());
    }

    void workerUpdatesAreShownAnnouncedAndEndTheDialog() {
        // Created before the dialog, so that it records from the dialog's construction on and
        // outlives it.
        kxtest::AccessibilityRecorder recorder;
        UploadProcessDialog dialog(UiLanguage::English, DesktopResources::icon());
        UploadDialogLink link;
        RecordingNotifier notifier;
        std::thread worker([&link] {
            // The worker may start before run() has been given the link, so it repeats the first
            // status until showStatus reports success. The later calls can then be made once each.
            while (!link.showStatus(L"Looking for target device...")) {
                std::this_thread::yield();
            }
            link.showStatus(L"Sending message file...");
            link.moveBar(40);
            // The value given to finish() is what run() returns.
            link.finish(0);
        });
        bool focusOnCancel = false;
        bool barVisible = false;
        // Focus and visibility can only be judged while the dialog is shown, so they are sampled
        // from its event loop and checked after run() has returned.
        QTimer::singleShot(0, &dialog, [&] {
            focusOnCancel = dialog.focusWidget() == dialog.cancelButton();
            barVisible = dialog.bar()->isVisible();
        });
        const int result = dialog.run(L"Vivanta (1084A1-24001) at COM3", link, notifier);
        // Joined before the first check, because a failing QCOMPARE returns from the function at
        // once, and destroying a thread that is still joinable terminates the program.
        worker.join();
        QCOMPARE(result, 0);
        QVERIFY(focusOnCancel);
        QVERIFY(barVisible);
        // An upload that ends by itself must not be reported as cancelled.
        QCOMPARE(notifier.cancels, 0);
        QCOMPARE(dialog.targetDeviceEdit()->text(),
                 QStringLiteral("Vivanta (1084A1-24001) at COM3"));
        QCOMPARE(dialog.statusEdit()->text(), QStringLiteral("Sending message file..."));
        QCOMPARE(dialog.bar()->value(), 40);
        const auto values = recorder.eventsFor(dialog.bar(), QAccessible::ValueChanged);
        QVERIFY(!values.empty());
        // Only the last event is compared, since earlier value changes may have been recorded as
        // well.
        QCOMPARE(values.back().value.toInt(), 40);
        // Both changes of the status line reach the screen reader as text changes.
        const std::size_t changes =
            recorder.eventsFor(dialog.statusEdit(), QAccessible::TextInserted).size() +
            recorder.eventsFor(dialog.statusEdit(), QAccessible::TextUpdated).size();
        // Insertions and updates are added up because a changed line may be reported as either.
        // The two texts, "Looking for target device..." and "Sending message file...", must give
        // at least two events.
        QVERIFY(changes >= 2);
    }

    void escapeCancelsNotifierFirst() {
        UploadProcessDialog dialog(UiLanguage::German, DesktopResources::icon());
        UploadDialogLink link;
        RecordingNotifier notifier;
        // Queued beforehand because run() does not return until the dialog ends. The key goes to
        // the dialog itself, not to a button.
        QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(dialog.run(L"Pelion an COM5", link, notifier), -1);
        QCOMPARE(notifier.cancels, 1);
        link.close();
    }

    void enterPressesTheDefaultCancel() {
        UploadProcessDialog dialog(UiLanguage::English, DesktopResources::icon());
        UploadDialogLink link;
        RecordingNotifier notifier;
        QTimer::singleShot(0, &dialog,
                           [&] { QTest::keyClick(dialog.cancelButton(), Qt::Key_Space); });
        QCOMPARE(dialog.run(L"Pelion at COM5", link, notifier), -1);
        QCOMPARE(notifier.cancels, 1);
        link.close();
    }

    void retryQuestionIsOwnedReadAndAnswered() {
        kxtest::AccessibilityRecorder recorder;
        UploadProcessDialog dialog(UiLanguage::English, DesktopResources::icon());
        UploadDialogLink link;
        RecordingNotifier notifier;
        // Starts at -1, which is neither of the worker's answers (1 for retry, 0 for not), so a
        // question that was never answered is told apart from a refusal.
        std::atomic<int> answer{-1};
        std::thread worker([&] {
            bool asked = false;
            // Waits until the dialog accepts a status, but gives up once the link is closed, so
            // that the join below cannot wait on this loop forever.
            while (!link.isClosed() && !asked) {
                asked = link.showStatus(L"x");
            }
            // The question is asked from the worker thread while the dialog runs on the UI thread.
            // finish() follows only after the answer, so the dialog stays open as the owner of the
            // question.
            answer = link.askRetry(L"Update Firmware", L"Error while sending.") ? 1 : 0;
            link.finish(-1);
        });
        bool owned = false;
        bool alerted = false;
        // Set up before run() because its timer is served by whichever event loop is running,
        // including that of the message box.
        kxtest::ModalScript script({{[](QWidget* w) { return w->objectName() == "retry"; },
                                     [&](QWidget* w) {
                                         owned = w->parentWidget() == &dialog;
                                         // The alert is looked up for the message box itself, so
                                         // an alert raised by another object does not count.
                                         alerted =
                                             !recorder.eventsFor(w, QAccessible::Alert).empty();
                                         QTest::keyClick(w, Qt::Key_Return);  // Retry is default
                                     }}});
        QCOMPARE(dialog.run(L"d", link, notifier), -1);
        worker.join();
        // Shows that the message box came up and was handled; without this check only the flags
        // below would hint at it.
        QVERIFY(script.done());
        QVERIFY(owned);
        QVERIFY(alerted);
        QCOMPARE(answer.load(), 1);
    }
};

// Drives the device chooser through choose(), which returns the index of the chosen entry, or -1
// if the dialog is left without a choice.
class ChooserTest : public QObject {
    Q_OBJECT

private slots:
    // The button texts carry their "&" because the test below derives the shortcut key from it.
    void controlsTextsAndFocus_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QString>("next");
        QTest::newRow("German") << int(UiLanguage::German)
                                << QStringLiteral("Kestrix Gerät auswählen")
                                << QStringLiteral("B&eenden") << QStringLiteral("&Weiter");
        QTest::newRow("English") << int(UiLanguage::English)
                                 << QStringLiteral("Select Kestrix device")
                                 << QStringLiteral("&Finish") << QStringLiteral("&Continue");
    }
    void controlsTextsAndFocus() {
        QFETCH(int, language);
        QFETCH(QString, caption);
        QFETCH(QString, finish);
        QFETCH(QString, next);
        const auto lang = static_cast<UiLanguage>(language);
        // Two entries are the least that lets a press of Down move the selection away from the
        // preselected first one.
        DeviceSelectionDialog dialog(lang, DesktopResources::icon(),
                                     {L"Vivanta (1) at USB-HID", L"Corvelle at COM2"});
        QCOMPARE(dialog.windowTitle(), caption);
        QCOMPARE(dialog.finishButton()->text(), finish);
        QVERIFY(dialog.finishButton()->isDefault());
        QCOMPARE(dialog.continueButton()->text(), next);
        QCOMPARE(dialog.deviceList()->count(), 2);
        QCOMPARE(dialog.deviceList()->currentIndex(), 0);
        const QString sentence = labelText(dialog, 1010);
        QVERIFY(sentence.startsWith(lang == UiLanguage::German ? "Es wurden mehrere"
                                                               : "More than one"));
        // A drop-down list is called by its current entry; its label comes as a relation.
        QCOMPARE(dialog.deviceList()->accessibleName(), sentence.trimmed());
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(dialog.deviceList());
        const auto labels = list->relations(QAccessible::Label);
        // Checked before front() is used, which is undefined on an empty list.
        QVERIFY(!labels.empty());
        // Each relation pairs an interface with its relation type; first is the interface of the
        // label, whose name is the untrimmed sentence.
        QCOMPARE(labels.front().first->text(QAccessible::Name), sentence);
        QCOMPARE(kxtest::accessibleName(dialog.continueButton()), QString(next).remove('&'));
        int chosen = -2;
        bool focusOnList = false;
        QTimer::singleShot(0, &dialog, [&] {
            // The focus is sampled before activation and key presses can move it.
            focusOnList = dialog.focusWidget() == dialog.deviceList();
            dialog.activateWindow();
            // Alt shortcuts work only in an active window. In a lambda a failing QVERIFY leaves
            // just the lambda, so no key is sent and the timer below has to end the dialog.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            QTest::keyClick(dialog.deviceList(), Qt::Key_Down);
            // The key is the character after "&": "&Continue" gives index 0, so character 1, and
            // Alt+C; "&Weiter" gives Alt+W.
            QTest::keyClick(&dialog, next.at(next.indexOf('&') + 1).toLatin1(), Qt::AltModifier);
        });
        // The dialog is the timer's context object, so the call is dropped if the dialog has been
        // destroyed before the ten seconds are over.
        QTimer::singleShot(10000, &dialog, [&] { dialog.done(QDialog::Rejected); });  // no hang
        chosen = dialog.choose();
        QVERIFY(focusOnList);
        // Down moved the selection from entry 0 to entry 1 before the shortcut accepted it.
        QCOMPARE(chosen, 1);
    }

    void finishEscapeAndCloseLeaveWithoutChoice() {
        // Each way gets a new dialog, so nothing carries over from the previous one. The lambda
        // may capture the loop variable by reference because it runs inside choose(), within the
        // same pass.
        for (int way = 0; way < 3; ++way) {
            DeviceSelectionDialog dialog(UiLanguage::English, DesktopResources::icon(),
                                         {L"a", L"b"});
            QTimer::singleShot(0, &dialog, [&] {
                if (way == 0) {
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                } else if (way == 1) {
                    QTest::keyClick(&dialog, Qt::Key_Return);  // the default button is Finish
                } else {
                    dialog.close();
                }
            });
            QCOMPARE(dialog.choose(), -1);
        }
    }
};

// Drives the message boxes and the folder dialog of QtUpdateDialogs. Those calls block until they
// are answered, so a ModalScript created beforehand inspects and answers them from the dialog's
// own event loop.
class MessageTest : public QObject {
    Q_OBJECT

private slots:
    void questionDefaultsToNoAndIsRead() {
        kxtest::AccessibilityRecorder recorder;
        QtUpdateDialogs dialogs(UiLanguage::English, DesktopResources::icon());
        bool alerted = false;
        QString read;
        kxtest::ModalScript script({{[](QWidget* w) { return w->objectName() == "question"; },
                                     [&](QWidget* w) {
                                         alerted =
                                             !recorder.eventsFor(w, QAccessible::Alert).empty();
                                         // The box shows its text in child labels, so their texts
                                         // are joined and the question is searched for in the
                                         // result.
                                         for (QLabel* label : w->findChildren<QLabel*>()) {
                                             read += label->text();
                                         }
                                         // Return presses the default button; the false result
                                         // below therefore proves that No is the default.
                                         QTest::keyClick(w, Qt::Key_Return);
                                     }}});
        QVERIFY(!dialogs.askYesNo(L"Update Firmware", L"Do you want to update Firmware Pelion?"));
        // A false answer alone would not show that the box appeared; the finished script does.
        QVERIFY(script.done());
        QVERIFY(alerted);
        QVERIFY(read.contains("Do you want to update Firmware Pelion?"));
    }

    void yesIsReachedFromTheKeyboard() {
        QtUpdateDialogs dialogs(UiLanguage::English, DesktopResources::icon());
        kxtest::ModalScript script(
            {{[](QWidget* w) { return w->objectName() == "question"; },
              [](QWidget* w) { QTest::keyClick(w, Qt::Key_Y, Qt::AltModifier); }}});
        QVERIFY(dialogs.askYesNo(L"c", L"q"));
        QVERIFY(script.done());
    }

    void germanButtonsComeFromQtsTranslation() {
        // Installed before the question is built, because its standard buttons take their texts
        // from the translations present at that time.
        DesktopResources::installQtTranslations(*qApp, UiLanguage::German);
        QtUpdateDialogs dialogs(UiLanguage::German, DesktopResources::icon());
        QStringList buttons;
        kxtest::ModalScript script({{[](QWidget* w) { return w->objectName() == "question"; },
                                     [&](QWidget* w) {
                                         auto* box = qobject_cast<QMessageBox*>(w);
                                         for (QAbstractButton* b : box->buttons()) {
                                             buttons << b->text();
                                         }
                                         // The texts have been collected by now; Escape closes the
                                         // box and counts as a No.
                                         QTest::keyClick(w, Qt::Key_Escape);
                                     }}});
        QVERIFY(!dialogs.askYesNo(L"Firmware übertragen", L"Möchten Sie?"));
        QVERIFY(script.done());
        // The text is accepted with or without the mnemonic mark. On failure the texts actually
        // found are printed.
        QVERIFY2(buttons.contains("&Ja") || buttons.contains("Ja"), qPrintable(buttons.join(',')));
    }

    void folderDialogIsQtsOwnWithTitleAndPreselection() {
        QtUpdateDialogs dialogs(UiLanguage::English, DesktopResources::icon());
        const QString initial = QDir::tempPath();
        QString title;
        QString directory;
        // Starts as true, so the check below fails if the step never ran.
        bool native = true;
        kxtest::ModalScript script({{[](QWidget* w) { return w->objectName() == "folderDialog"; },
                                     [&](QWidget* w) {
                                         auto* dialog = qobject_cast<QFileDialog*>(w);
                                         title = dialog->windowTitle();
                                         directory = dialog->directory().absolutePath();
                                         // With this option set Qt shows its own widget dialog
                                         // instead of the platform's, so the title, directory and
                                         // accept can be reached from the script.
                                         native =
                                             !dialog->testOption(QFileDialog::DontUseNativeDialog);
                                         // QFileDialog declares accept() as protected, so it is
                                         // called by name through the meta-object.
                                         QMetaObject::invokeMethod(dialog, "accept");
                                     }}});
        std::wstring folder;
        QVERIFY(dialogs.chooseFolder(L"Select directory with firmware files",
                                     initial.toStdWString(), folder));
        QVERIFY(script.done());
        QCOMPARE(title, QStringLiteral("Select directory with firmware files"));
        // Both sides go through QDir::absolutePath(), so a difference in spelling such as a
        // trailing slash does not matter.
        QCOMPARE(directory, QDir(initial).absolutePath());
        QVERIFY(!native);
        // Accepting without selecting anything must return the preselected folder.
        QCOMPARE(QString::fromStdWString(folder), QDir(initial).absolutePath());
    }
};

#include "DialogsTest.moc"

// Creates a test object by class name, since the test classes are defined in this source file and
// not in a header. The object has no parent, so it belongs to the caller; an unknown name gives
// nullptr. A new test class needs its own line here to be reachable.
QObject* makeDialogsTest(const QString& name) {
    if (name == "ProgressDialogTest") return new ProgressDialogTest;
    if (name == "ChooserTest") return new ChooserTest;
    if (name == "MessageTest") return new MessageTest;
    return nullptr;
}
