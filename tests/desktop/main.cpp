// Runs one test class of the desktop front end, named by the first argument, on Qt's
// offscreen platform; further arguments go to Qt Test.
#include <QApplication>
#include <QTest>
#include <memory>

QObject* makeDialogsTest(const QString& name);
QObject* makeSequenceTest(const QString& name);

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        qWarning("usage: tests_desktop TestClass [Qt Test options]");
        return 2;
    }
    const QString name = arguments.takeAt(1);
    std::unique_ptr<QObject> test(makeDialogsTest(name));
    if (!test) {
        test.reset(makeSequenceTest(name));
    }
    if (!test) {
        qWarning("unknown test class %s", qPrintable(name));
        return 2;
    }
    return QTest::qExec(test.get(), arguments);
}
