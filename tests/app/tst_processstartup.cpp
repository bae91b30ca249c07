/*
 * Starts the real application as a child process and checks how it starts, ends and leaves its
 * files. One executable plays both parts: main() runs gmProcessMain when called with --child and a
 * scenario name, and the Qt tests otherwise. A test creates its own IsolatedEnvironment, launches
 * this executable in it, and judges the child by its exit status, its output streams, the log and
 * the settings file. The scenario picks what changes inside the child, such as closing the window
 * or denying TLS, while environment variables pick the root document or ask for a crash. Children
 * that must meet, such as two instances or two successive runs, share one environment.
 */
#include "GMProcessMain.h"
#include "GMTimeScale.h"

#include "../support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// Set by a child before the start-up runs: the child closes the main window as a user would once
// the window is on screen, which must end in the whole shutdown and exit status 0.
bool s_closeWhenShown = false;

// Qt runs this while the application object is being constructed, in the test process as well as
// in its children. The flag keeps it idle except in a close-when-shown child.
void closeMainWindowWhenShown()
{
    // Read once, at construction of the application, so main() has to set the flag before it calls
    // gmProcessMain.
    if (!s_closeWhenShown)
        return;
    // The main window does not exist yet at this point, hence a poll instead of a signal
    // connection. The application owns the timer, and the timer is the connection's context, so
    // neither outlives it.
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        // The cast yields null while the property is unset, and the tick then just waits for the
        // next one.
        auto *window = qvariant_cast<QWindow *>(QCoreApplication::instance()->property("mainWindow"));
        if (!window || !window->isExposed())
            return;
        // Stopping first keeps a later tick from closing the window again while the shutdown is
        // under way.
        poll->stop();
        window->close();
    });
    poll->start();
}
Q_COREAPP_STARTUP_FUNCTION(closeMainWindowWhenShown)

QString logText(const IsolatedEnvironment &environment)
{
    // A log that cannot be opened reads as empty text, so a test can poll from the moment the
    // child starts, before there is a file.
    QFile log(environment.logFolder() + QStringLiteral("/GlimoraLog.txt"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// The position of each text in the log, each searched after the one before; -1 from the first
// one missing on.
bool appearInOrder(const QString &log, const QStringList &texts, QString *missing)
{
    qsizetype from = 0;
    for (const QString &text : texts) {
        // The search resumes behind the previous match, so order counts. In the log "ab", the
        // texts a, b match at 0 and 1; for b, a the second search starts at 2 and reports a as
        // missing.
        const qsizetype at = log.indexOf(text, from);
        if (at < 0) {
            *missing = text;
            return false;
        }
        from = at + text.size();
    }
    return true;
}

} // namespace

class TestProcessStartup : public QObject
{
    Q_OBJECT

private slots:
    void startsAndShutsDownInOrder();
    void endsEarlyWithItsStatus_data();
    void endsEarlyWithItsStatus();
    void secondInstanceExitsAndBringsTheFirstForward();
    void testCrashEndsTheProcessBySignal();
    void settingsOfARunAreReadByTheNext();
};

void TestProcessStartup::startsAndShutsDownInOrder()
{
    const IsolatedEnvironment environment;
    QVERIFY(environment.isValid());
    // GMR_TEST_CRASH carries no text here, and the last check of this test expects that no crash
    // was requested.
    const auto result = environment.runChild({QStringLiteral("close-when-shown")},
                                             {{QStringLiteral("GMR_TEST_CRASH"), QString()}});
    QVERIFY2(result.finished, result.standardError.constData());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);

    // Everything goes to the log, the scene graph's report of its set-up too: nothing reaches the
    // terminal.
    QCOMPARE(result.standardOutput, QByteArray());
    QCOMPARE(result.standardError, QByteArray());

    const QString log = logText(environment);
    QString missing;
    // The first lines cover the start-up and the last two the shutdown that closing the window
    // must set off. The indented qml entry is searched behind the resources heading, so it has to
    // belong to that listing or follow it.
    QVERIFY2(appearInOrder(log,
                           {QStringLiteral("[debug][qt.scenegraph.general]: Using QRhi with backend OpenGL"),
                            QStringLiteral("****** Glimora Startup ******"), QStringLiteral("Platform supports SSL?: Yes"),
                            QStringLiteral("Platform openssl version: LibraryVersion: \""),
                            QStringLiteral("Application version: \"3.5.0\""), QStringLiteral("Crash reporting:"),
                            QStringLiteral("Running GMR on "), QStringLiteral("Device identifier: "),
                            QStringLiteral("Device model: "), QStringLiteral("Root-level QRC resources:"),
                            QStringLiteral("  qml"), QStringLiteral("*** Window Surface Format: "),
                            QStringLiteral("*** Window effective device pixel ratio: "),
                            QStringLiteral("Application shutdown started"),
                            QStringLiteral("Application shutdown finishing")},
                           &missing),
             qPrintable(QStringLiteral("missing or out of order: ") + missing + QStringLiteral("\n") + log));
    QVERIFY(!log.contains(QStringLiteral("Crash test requested")));
}

void TestProcessStartup::endsEarlyWithItsStatus_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("rootDocument");
    // The low byte of -1 is 0xFF, read by the parent as 255; that of -2 is 0xFE, read as 254.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QByteArray>("shown");

    // Exit statuses -1 and -2 reach the parent as their low byte.
    QTest::newRow("no such root document") << "close-when-shown" << "NoSuchDocument.qml" << 255
                                           << "NoSuchDocument.qml" << QByteArray();
    QTest::newRow("root is no window") << "close-when-shown" << "Export/ProgressRing.qml" << 254
                                       << "Failed to create the main application window" << QByteArray();
    // Here the child ends with status 0 although the application never comes up, so the log and
    // the message on standard error have to tell this case from a normal run.
    QTest::newRow("no TLS") << "no-tls" << QString() << 0 << "Platform supports SSL?: No"
                            << QByteArray("Glimora: Unable to load required SSL library.  Please contact "
                                          "support@quorvane.example for assistance.");
}

void TestProcessStartup::endsEarlyWithItsStatus()
{
    QFETCH(QString, scenario);
    QFETCH(QString, rootDocument);
    QFETCH(int, exitCode);
    QFETCH(QString, logged);
    QFETCH(QByteArray, shown);

    const IsolatedEnvironment environment;
    // The root document reaches the child through its environment, not as an argument; the no-tls
    // row names none.
    const auto result = environment.runChild({scenario}, {{QStringLiteral("QML_MAIN_FILENAME"), rootDocument}});
    QVERIFY2(result.finished, result.standardError.constData());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, exitCode);
    const QString log = logText(environment);
    QVERIFY2(log.contains(logged), qPrintable(log));
    // Any output contains an empty text, so the check would prove nothing for rows that expect no
    // message.
    if (!shown.isEmpty())
        QVERIFY2(result.standardError.contains(shown), result.standardError.constData());
    // In a full start the version line follows the SSL lines. Its absence shows that the start-up
    // stopped at the TLS check.
    if (scenario == QLatin1String("no-tls"))
        QVERIFY2(!log.contains(QStringLiteral("Application version:")), qPrintable(log));
}

void TestProcessStartup::secondInstanceExitsAndBringsTheFirstForward()
{
    const IsolatedEnvironment environment;
    QProcess first;
    // runChild reports on a finished process, whereas this one has to keep running, so it is
    // started directly with the same environment.
    first.setProcessEnvironment(environment.processEnvironment());
    first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("stay")});
    QVERIFY(first.waitForStarted());
    // This is the last start-up line that startsAndShutsDownInOrder expects, so the second launch
    // meets an instance that is already up.
    QTRY_VERIFY_WITH_TIMEOUT(logText(environment).contains(QStringLiteral("*** Window effective device pixel ratio")),
                             IsolatedEnvironment::ChildLimitMs);

    const auto second = environment.runChild({QStringLiteral("stay")});
    QVERIFY(second.finished);
    QCOMPARE(second.exitStatus, QProcess::NormalExit);
    QCOMPARE(second.exitCode, 0);
    // The running instance handles the launch in its own time, possibly after the second process
    // has ended, so the log is polled.
    QTRY_VERIFY_WITH_TIMEOUT(logText(environment).contains(QStringLiteral("Second launch detected")),
                             IsolatedEnvironment::ChildLimitMs);
    QVERIFY(logText(environment).contains(QStringLiteral("Glimora is already running for this user; exiting")));

    // The stay scenario never closes its window, so the test has to end this process itself. If an
    // earlier check fails, the QProcess destructor kills it.
    first.terminate();
    QVERIFY(first.waitForFinished(IsolatedEnvironment::ChildLimitMs));
}

void TestProcessStartup::testCrashEndsTheProcessBySignal()
{
    const IsolatedEnvironment environment;
    // With stay nothing closes the window, so the requested crash is what ends the child.
    const auto result = environment.runChild({QStringLiteral("stay")}, {{QStringLiteral("GMR_TEST_CRASH"), QStringLiteral("1")},
                                                                         {QStringLiteral("GMR_DISABLE_CRASH_REPORTING"), QStringLiteral("1")}});
    QVERIFY(result.finished);
    // Built with AddressSanitizer, the sanitizer takes the crash signal, reports it and exits.
    QVERIFY2(result.exitStatus == QProcess::CrashExit || result.standardError.contains("AddressSanitizer"),
             result.standardError.constData());
    // The text names the unscaled delay; at main()'s scale of 0.01, 5 seconds shrink to about 50
    // ms.
    QVERIFY(logText(environment).contains(QStringLiteral("Crash test requested: crashing in 5 seconds")));
}

void TestProcessStartup::settingsOfARunAreReadByTheNext()
{
    const IsolatedEnvironment environment;
    const QString settingsFile = environment.configHome() + QStringLiteral("/Quorvane Ltd/Glimora.conf");
    const QDir extensionData(environment.dataHome() + QStringLiteral("/Quorvane Ltd/Glimora/extension_data"));
    const QString dataFile = extensionData.filePath(QStringLiteral("model.bin"));
    {
        // An installation last run by an older version, whose data files the next start drops.
        QSettings settings(settingsFile, QSettings::IniFormat);
        // The enclosing block matters: destroying the QSettings object writes pending values to
        // the file, so the child started afterwards finds them.
        settings.setValue(QStringLiteral("lastRunVersion"), QStringLiteral("3.0.0"));
        settings.setValue(QStringLiteral("lastRunClient"), QStringLiteral("33"));
        settings.setValue(QStringLiteral("Dropbox/token"), QStringLiteral("left over"));
    }

    // The process ends without running its static destructors: what it wrote must be on disk.
    const auto first = environment.runChild({QStringLiteral("close-when-shown")});
    QVERIFY2(first.finished, first.standardError.constData());
    QCOMPARE(first.exitCode, 0);
    {
        // Opened after the child has ended, so it shows what that run left on disk: its own
        // version, and no trace of the old group.
        const QSettings settings(settingsFile, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("lastRunVersion")).toString(), QStringLiteral("3.5.0"));
        QVERIFY(!settings.childGroups().contains(QStringLiteral("Dropbox")));
    }

    // The next run reads the version the first one recorded, so it keeps the data files.
    QVERIFY(extensionData.mkpath(QStringLiteral(".")));
    // Created after the first run, which still saw version 3.0.0. An empty file will do, since the
    // check is for its existence.
    QFile file(dataFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const auto second = environment.runChild({QStringLiteral("close-when-shown")});
    QVERIFY2(second.finished, second.standardError.constData());
    QCOMPARE(second.exitCode, 0);
    QVERIFY(QFile::exists(dataFile));
}

int main(int argc, char *argv[])
{
    // The scenario is argv[2], so a child call needs at least three arguments; anything else goes
    // to the test runner.
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        const QByteArray scenario = argv[2];
        s_closeWhenShown = scenario == "close-when-shown";
        GMProcessOptions options;
        if (scenario == "no-tls")
            options.tlsSupported = [] { return false; };
        // The requested test crash and the shutdown's limits come within a fraction of their time.
        setGmTimeScale(0.01);
        // A count of 1 hides --child and the scenario from the application, which sees the program
        // name alone. The variable stays alive until gmProcessMain returns.
        int childArgc = 1;
        return gmProcessMain(childArgc, argv, options);
    }
    // The test process needs an application object too, for applicationFilePath() among others.
    QGuiApplication app(argc, argv);
    TestProcessStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processstartup.moc"
