/*
 * Tests a Qt message handler that appends lines to a log file, using one binary in two roles. Run
 * normally, it calls the handler directly and checks path, line format and thread safety.
 * Behaviour that needs the handler installed, a crash or a fresh first message runs in a child
 * process: the test starts the same program with `--child`, waits for it to end, then reads the
 * log it left in a sandbox folder. The in-process tests share one log file that keeps growing, so
 * they look at the last line or filter for their own lines.
 */
#include "GMFileLogger.h"
#include "GMLogging.h"

#include "../support/IsolatedEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <latch>
#include <thread>
#include <vector>

namespace {

// Largest size a log may have and still be appended to; one byte more makes the next first message
// start a new file.
constexpr qint64 rotationSize = 2 * 1024 * 1024;

// An unopenable file and an empty one both come back as an empty array, so callers compare
// contents to tell that a log was written.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Relies on the closing line feed: "a\nb\n" splits into "a", "b" and an empty piece, so the last
// line is the second from the end. Text without any line feed gives an empty result.
QByteArray lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    return lines.size() >= 2 ? lines.at(lines.size() - 2) : QByteArray();
}

// Body of the child process. The names are set before the logger is installed because the log path
// is built from them and stays fixed once found. The return value becomes the exit code; 2 marks
// an unknown scenario.
int runChildScenario(const QByteArray &scenario, const QStringList &arguments)
{
    IsolatedEnvironment::useProgramNames();
    GMFileLogger::instance()->install();
    if (scenario == "log") {
        for (const QString &line : arguments)
            qCWarning(lcGmr).noquote() << line;
        return 0;
    }
    if (scenario == "log-after-unblock") {
        // The log path is taken by a folder: the first message is lost, the second finds the
        // way free and is written.
        qCWarning(lcGmr) << "lost";
        // rmdir removes only an empty folder, so this also depends on the first message having
        // left nothing inside it.
        QDir().rmdir(GMFileLogger::logFilePath());
        qCWarning(lcGmr) << "kept";
        return 0;
    }
    // qFatal does not return, so the code below is reached only by an unknown scenario.
    if (scenario == "fatal")
        qFatal("%s", "last words");
    return 2;
}

} // namespace

class TestGmFileLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logFileLiesInNestedDataFolder();
    void lineFormat_data();
    void lineFormat();
    void concurrentMessagesNeverInterleave();
    void installedLogger_data();
    void installedLogger();
    void rotationAtFirstMessage_data();
    void rotationAtFirstMessage();
};

// Has to come before any test asks for the log folder, since the first answer is kept for the rest
// of the run.
void TestGmFileLogger::initTestCase()
{
    IsolatedEnvironment::useProgramNames();
}

void TestGmFileLogger::logFileLiesInNestedDataFolder()
{
    const QString expectedFolder = qEnvironmentVariable("XDG_DATA_HOME")
        + QStringLiteral("/Quorvane Ltd/Glimora/Glimora");
    QCOMPARE(GMFileLogger::logDirectory().absolutePath(), expectedFolder);
    QVERIFY(QDir(expectedFolder).exists());
    QCOMPARE(GMFileLogger::logFilePath(), expectedFolder + QStringLiteral("/GlimoraLog.txt"));

    // The folder stays where it was first found, even when the names change.
    QCoreApplication::setApplicationName(QStringLiteral("Renamed"));
    QCOMPARE(GMFileLogger::logDirectory().absolutePath(), expectedFolder);
    IsolatedEnvironment::useProgramNames();

    // A folder removed during the run is made again on the next call.
    QVERIFY(QDir(expectedFolder).removeRecursively());
    // The call comes before the check for existence because it is the call that makes the folder
    // again.
    QCOMPARE(GMFileLogger::logDirectory().absolutePath(), expectedFolder);
    QVERIFY(QDir(expectedFolder).exists());
}

void TestGmFileLogger::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("gmr") << QStringLiteral("started")
                           << QByteArray("[debug][gmr]: started");
    QTest::newRow("info") << int(QtInfoMsg) << QByteArray("vellum") << QStringLiteral("scene read")
                          << QByteArray("[info][vellum]: scene read");
    QTest::newRow("warning of Qt") << int(QtWarningMsg) << QByteArray("qt.qpa.gl")
                                   << QStringLiteral("no context")
                                   << QByteArray("[warning][qt.qpa.gl]: no context");
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("gmr")
                              << QStringLiteral("save failed")
                              << QByteArray("[critical][gmr]: save failed");
    // A null array, not just an empty one: lineFormat turns it into a null category pointer, which
    // must give empty brackets.
    QTest::newRow("no category") << int(QtWarningMsg) << QByteArray() << QStringLiteral("bare")
                                 << QByteArray("[warning][]: bare");
    // Guards against building the line with chained arg() calls that would fill markers found in
    // the message itself.
    QTest::newRow("placeholders kept") << int(QtDebugMsg) << QByteArray("gmr")
                                       << QStringLiteral("%1 of %2 done")
                                       << QByteArray("[debug][gmr]: %1 of %2 done");
    // The expected literal is split after \xbc because a hex escape takes in every hex digit that
    // follows, and the "b" and "e" of "ber" are such digits.
    QTest::newRow("utf-8 text") << int(QtInfoMsg) << QByteArray("gmr")
                                << QStringLiteral("Zähne über 2 mm")
                                << QByteArray("[info][gmr]: Z\xc3\xa4hne \xc3\xbc" "ber 2 mm");
}

void TestGmFileLogger::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(QString, message);
    QFETCH(QByteArray, expected);

    // The context stores bare pointers, so the category array must outlive the handler call.
    // constData() of a null array is not a null pointer, hence the explicit choice.
    const QMessageLogContext context("file.cpp", 1, "function",
                                     category.isNull() ? nullptr : category.constData());
    GMFileLogger::messageHandler(QtMsgType(type), context, message);

    // Read through a file of its own right after the call: the line must already be on disk,
    // ended by a single line feed.
    const QByteArray text = readFile(GMFileLogger::logFilePath());
    // Checked first because lastLine would return the line before if the closing line feed were
    // absent.
    QVERIFY(text.endsWith('\n'));
    QVERIFY(!text.contains('\r'));
    QCOMPARE(lastLine(text), expected);
}

void TestGmFileLogger::concurrentMessagesNeverInterleave()
{
    constexpr int threadCount = 8;
    constexpr int messagesPerThread = 200;
    const QMessageLogContext context("file.cpp", 1, "function", "gmr");

    // Holds every thread until all eight have arrived, so that their writes overlap as much as
    // possible. The count must equal the number of threads, or they would wait forever.
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The thread number is captured by value since the loop changes it; the latch and context
        // are captured by reference and live until the joins below.
        threads.emplace_back([&start, &context, t] {
            const QString body(300, QChar(u'a' + t));
            start.arrive_and_wait();
            for (int i = 0; i < messagesPerThread; ++i)
                GMFileLogger::messageHandler(QtDebugMsg, context,
                                             QStringLiteral("thread %1 #%2 %3").arg(t).arg(i).arg(body));
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    // One captured letter plus 299 repeats of it makes the 300 characters of a body. With both
    // ends anchored, a line cut short or mixed with another cannot match.
    const QRegularExpression linePattern(
        QStringLiteral("^\\[debug\\]\\[gmr\\]: thread (\\d) #(\\d+) ([a-h])\\3{299}$"));
    std::vector<std::vector<int>> seen(threadCount, std::vector<int>(messagesPerThread, 0));
    int matched = 0;
    for (const QByteArray &line : readFile(GMFileLogger::logFilePath()).split('\n')) {
        // Passes over lines left by earlier tests and the empty piece after the last line feed.
        if (!line.contains("thread "))
            continue;
        const QRegularExpressionMatch match = linePattern.match(QString::fromUtf8(line));
        QVERIFY2(match.hasMatch(), line.left(80).constData());
        const int thread = match.captured(1).toInt();
        // Ties the body to its header: thread 3 must carry "d", so a header joined to another
        // thread's body fails.
        QCOMPARE(match.captured(3).at(0), QChar(u'a' + thread));
        ++seen[thread][match.captured(2).toInt()];
        ++matched;
    }
    // The total alone would miss one message lost and another written twice; the counts per number
    // below catch that.
    QCOMPARE(matched, threadCount * messagesPerThread);
    for (const std::vector<int> &counts : seen)
        QVERIFY(std::all_of(counts.cbegin(), counts.cend(), [](int count) { return count == 1; }));
}

void TestGmFileLogger::installedLogger_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The log file's place is taken by a folder until the child removes it.
    QTest::addColumn<bool>("logPathBlocked");
    // Selects the expected exit status; a crashed child has no meaningful exit code, so only
    // normal exits get the further checks.
    QTest::addColumn<bool>("crashes");
    // The whole log file, as a pattern.
    QTest::addColumn<QString>("expectedLog");

    // The handler that was in place before (Qt's console output) is never called.
    QTest::newRow("lines go to the file only")
        << QStringList{QStringLiteral("log"), QStringLiteral("one"), QStringLiteral("two")}
        << false << false
        << QRegularExpression::escape(
               QStringLiteral("[warning][gmr]: one\n[warning][gmr]: two\n"));
    QTest::newRow("unopenable log drops lines and retries")
        << QStringList{QStringLiteral("log-after-unblock")} << true << false
        << QRegularExpression::escape(QStringLiteral("[warning][gmr]: kept\n"));
    // qFatal names Qt's own category, whose name is not ours to pin.
    QTest::newRow("fatal message is on disk before the process ends")
        << QStringList{QStringLiteral("fatal")} << false << true
        << QStringLiteral("\\[fatal\\]\\[[^\\]\n]*\\]: last words\n");
}

void TestGmFileLogger::installedLogger()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, logPathBlocked);
    QFETCH(bool, crashes);
    QFETCH(QString, expectedLog);

    const IsolatedEnvironment sandbox;
    const QString logPath = sandbox.logFolder() + QStringLiteral("/GlimoraLog.txt");
    // Makes a folder under the log file's own name, so opening it as a file fails in the child.
    if (logPathBlocked)
        QVERIFY(QDir().mkpath(logPath));

    const auto child = sandbox.runChild(arguments);
    QVERIFY(child.finished);
    QCOMPARE(child.exitStatus, crashes ? QProcess::CrashExit : QProcess::NormalExit);
    if (!crashes) {
        QCOMPARE(child.exitCode, 0);
        QCOMPARE(child.standardError, QByteArray());
        QCOMPARE(child.standardOutput, QByteArray());
    }
    const QString log = QString::fromUtf8(readFile(logPath));
    // Anchoring makes the pattern cover the whole log, so a stray extra line fails the test.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(expectedLog));
    QVERIFY2(pattern.match(log).hasMatch(), qPrintable(log));
}

void TestGmFileLogger::rotationAtFirstMessage_data()
{
    QTest::addColumn<qint64>("existingSize");
    QTest::addColumn<bool>("rotated");

    // A size of -1 means that no file is created at all.
    QTest::newRow("no log yet") << qint64(-1) << false;
    QTest::newRow("small log") << qint64(100) << false;
    // The size is judged before the new line is added: 2097152 bytes stay in place and grow past
    // the limit, while 2097153 are moved aside.
    QTest::newRow("exactly 2 MiB") << rotationSize << false;
    QTest::newRow("one byte over") << rotationSize + 1 << true;
}

void TestGmFileLogger::rotationAtFirstMessage()
{
    QFETCH(qint64, existingSize);
    QFETCH(bool, rotated);

    const IsolatedEnvironment sandbox;
    QVERIFY(QDir().mkpath(sandbox.logFolder()));
    const QString logPath = sandbox.logFolder() + QStringLiteral("/GlimoraLog.txt");
    QByteArray existing;
    if (existingSize >= 0) {
        // The line feed counts towards the size: 100 gives 99 letters and one line feed.
        existing = QByteArray(existingSize - 1, 'x') + '\n';
        // Leaving this block closes the file and flushes it, which must happen before the child
        // looks at its size.
        QFile file(logPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(existing), existingSize);
    }

    const QDateTime before = QDateTime::currentDateTimeUtc();
    const auto child = sandbox.runChild({QStringLiteral("log"), QStringLiteral("first line")});
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QVERIFY(child.finished);
    QCOMPARE(child.exitCode, 0);

    const QByteArray line("[warning][gmr]: first line\n");
    const QStringList pending = QDir(sandbox.logFolder())
                                    .entryList({QStringLiteral("GlimoraLog.txt.*.pending")},
                                               QDir::Files);
    if (!rotated) {
        QVERIFY(pending.isEmpty());
        QCOMPARE(readFile(logPath), existing + line);
        return;
    }

    QCOMPARE(pending.size(), 1);
    QCOMPARE(readFile(logPath), line);
    // The old log must survive whole under its new name, with the new message only in the fresh
    // file.
    QCOMPARE(readFile(sandbox.logFolder() + u'/' + pending.first()), existing);

    const QRegularExpression namePattern(
        QStringLiteral("^GlimoraLog\\.txt\\.(\\d\\d-\\d\\d-\\d{4}_\\d\\d-\\d\\d-\\d\\d)\\.pending$"));
    const QRegularExpressionMatch match = namePattern.match(pending.first());
    QVERIFY2(match.hasMatch(), qPrintable(pending.first()));
    QDateTime stamp =
        QDateTime::fromString(match.captured(1), QStringLiteral("dd-MM-yyyy_hh-mm-ss"));
    // Parsing yields local time; this relabels the same clock digits as UTC, the zone of the two
    // times it is compared with.
    stamp.setTimeSpec(Qt::UTC);
    QVERIFY(stamp.isValid());
    // The name holds whole seconds only, so the lower bound is cut to its second: a start at 5.7 s
    // may give a stamp of 5 s. The upper bound needs no cut, as dropping the fraction only makes
    // the stamp earlier.
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()));
    QVERIFY(stamp <= after);
}

int main(int argc, char *argv[])
{
    // Taken before any isolation is set up, so the child keeps the environment it was started
    // with. For `--child log one two` the scenario is "log" and the arguments are "one" and "two".
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        QStringList arguments;
        for (int i = 3; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        return runChildScenario(argv[2], arguments);
    }

    // Declared before the application object and applied first, so it is in force when Qt starts
    // and outlives the whole test run.
    const IsolatedEnvironment isolation;
    isolation.applyToThisProcess();
    QCoreApplication app(argc, argv);
    TestGmFileLogger test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gmfilelogger.moc"
