/*
 * Tests the process-wide helpers of WindowsLayer: critical messages, the foreground permission
 * count, the program's path and the filling of USERNAME. The program has two roles, chosen in
 * main(): it runs the tests, or, given one special argument, fills USERNAME, prints it and exits.
 * The user name test starts the program again in that second role, so each row gets its own
 * environment and the test process keeps its own unchanged.
 */
#include "WindowsSystem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cstdio>

#include <pwd.h>
#include <unistd.h>

namespace {

// Run as a child of this test with this argument, the program fills "USERNAME" and prints it.
const char fillUserNameArgument[] = "--fill-user-name";

// Looks up the effective user in the password database. Without an entry the result is empty, and
// userNameIsFilledOnlyWhenUnset() then fails at its first check.
QString loginName()
{
    const passwd *entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

} // namespace

class TestWindowsSystem : public QObject
{
    Q_OBJECT

private slots:
    void criticalMessageGoesToStandardErrorAndIsRecorded();
    void foregroundPermissionIsCounted();
    void executableFilePathIsThisProgram();
    void userNameIsFilledOnlyWhenUnset_data();
    void userNameIsFilledOnlyWhenUnset();
};

void TestWindowsSystem::criticalMessageGoesToStandardErrorAndIsRecorded()
{
    // The record is shared by the whole process, so it is emptied before the exact list is
    // compared.
    WindowsLayer::clearShownCriticalMessages();
    WindowsLayer::showCriticalMessage(QStringLiteral("Glimora"), QStringLiteral("first"));
    WindowsLayer::showCriticalMessage(QStringLiteral("Glimora"), QStringLiteral("second"));
    QCOMPARE(WindowsLayer::shownCriticalMessages(),
             (QStringList{QStringLiteral("Glimora: first"), QStringLiteral("Glimora: second")}));
    WindowsLayer::clearShownCriticalMessages();
    QVERIFY(WindowsLayer::shownCriticalMessages().isEmpty());
}

void TestWindowsSystem::foregroundPermissionIsCounted()
{
    // Comparing with the earlier count keeps the result independent of calls made before this
    // test.
    const int before = WindowsLayer::allowAnyProcessToSetForegroundCount();
    WindowsLayer::allowAnyProcessToSetForeground();
    WindowsLayer::allowAnyProcessToSetForeground();
    QCOMPARE(WindowsLayer::allowAnyProcessToSetForegroundCount(), before + 2);
}

void TestWindowsSystem::executableFilePathIsThisProgram()
{
    // The canonical path has symbolic links resolved, so the helper must resolve them too.
    QCOMPARE(WindowsLayer::executableFilePath(),
             QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

void TestWindowsSystem::userNameIsFilledOnlyWhenUnset_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unset") << false << QString() << loginName();
    // A variable that is set but empty counts as unset and gets the login name.
    QTest::newRow("empty") << true << QString() << loginName();
    QTest::newRow("kept") << true << QStringLiteral("Jane Doe") << QStringLiteral("Jane Doe");
}

void TestWindowsSystem::userNameIsFilledOnlyWhenUnset()
{
    QFETCH(bool, set);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // With an empty expectation, a child that printed nothing would pass.
    QVERIFY(!expected.isEmpty());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The inherited environment may already hold a USERNAME, which would spoil the "unset" row.
    environment.remove(QStringLiteral("USERNAME"));
    if (set)
        environment.insert(QStringLiteral("USERNAME"), value);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(fillUserNameArgument)});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()), expected);
}

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], fillUserNameArgument) == 0) {
        WindowsLayer::fillUserNameFromLogin();
        // Printed without a line end, because the parent compares the whole output with the name.
        std::fputs(qgetenv("USERNAME").constData(), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestWindowsSystem test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowssystem.moc"
