/*
 * Checks how crash reporting starts, what it hands to CrashSdk and what a dying process leaves on
 * disk. Tests that need just the API call CrashReporting in this process and read back what
 * CrashSdk recorded. Tests of the start-up settings, of a fatal message and of a crash use a child
 * process instead, where main() branches into runChildScenario(), and judge its output, exit and
 * files. The records in CrashSdk are shared by the in-process tests, so init() closes, resets and
 * reopens reporting before each of them.
 */
#include "CrashReporting.h"
#include "CrashSdk.h"
#include "GMFileLogger.h"
#include "GMLogging.h"

#include "../support/IsolatedEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <latch>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Part of the message printed when reporting fails to start, so it has to match the name
// CrashReporting gives its backend, character for character.
const QString backend = u"sentry-native 0.17.2 (crashpad)"_s;

// A file that cannot be opened reads as empty, so a caller has to notice a missing file by the
// content it expects.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tests in this process add to one log file, so its end tells what the latest message wrote. A
// finished line ends in a newline, after which split() leaves an empty piece: lines a and b give
// a, b and an empty one, and the wanted line is the last but one.
QByteArray lastLogLine()
{
    const QList<QByteArray> lines = readFile(GMFileLogger::logFilePath()).split('\n');
    return lines.size() >= 2 ? lines.at(lines.size() - 2) : QByteArray();
}

// The order matters: the file logger goes in first, and the breadcrumb handler is then installed
// on top of it and passes messages on to it.
void startLikeTheProgram()
{
    IsolatedEnvironment::useProgramNames();
    GMFileLogger::instance()->install();
    CrashReporting::init();
    CrashReporting::installMessageHandler();
}

// Runs in the child process and returns its exit code. The init scenario comes back with 0, fatal
// ends in qFatal() and crash in crashNow(). An unknown name gives 2, which runInit() takes as a
// failure.
int runChildScenario(const QByteArray &scenario, const QStringList &arguments)
{
    if (scenario == "init") {
        IsolatedEnvironment::useProgramNames();
        // Has to come before init(), which uses the result. A missing argument gives an empty
        // string and so 0, the result for a successful start; the failing row passes 1.
        CrashSdk::setInitResultForTesting(arguments.value(0).toInt());
        const bool enabled = CrashReporting::init();
        // An array of name and value pairs keeps the order of the calls and repeated names, both
        // of which a JSON object would lose.
        QJsonArray calls;
        for (const CrashSdk::Call &call : CrashSdk::recordedCalls())
            calls.append(QJsonArray{QString::fromUtf8(call.name), QJsonValue::fromVariant(call.value)});
        const QJsonObject report{{u"enabled"_s, enabled}, {u"isEnabled"_s, CrashReporting::isEnabled()},
                                 {u"calls"_s, calls}};
        // The parent parses the whole standard output as one JSON document, so nothing else may be
        // printed there. Messages for the user are compared separately, from standard error.
        std::fputs(QJsonDocument(report).toJson(QJsonDocument::Compact).constData(), stdout);
        return 0;
    }
    if (scenario == "fatal") {
        startLikeTheProgram();
        qCInfo(lcGmr) << "before the end";
        CrashReporting::setTag(u"platform.name"_s, u"Windows"_s);
        CrashReporting::updateUser(u"user-1"_s, u"ana@example.invalid"_s);
        qFatal("%s", "cannot go on");
    }
    if (scenario == "crash") {
        startLikeTheProgram();
        qCInfo(lcGmr) << "before the crash";
        CrashReporting::crashNow();
    }
    return 2;
}

// Gives an empty object when the child does not finish, exits with a code other than 0 or prints
// no JSON object. In the first two cases standardError is left as it was, so callers look at the
// report before the error text.
QJsonObject runInit(const IsolatedEnvironment &sandbox, const QMap<QString, QString> &variables,
                    int initResult, QByteArray *standardError)
{
    const auto child = sandbox.runChild({u"init"_s, QString::number(initResult)}, variables);
    if (!child.finished || child.exitCode != 0)
        return {};
    *standardError = child.standardError;
    return QJsonDocument::fromJson(child.standardOutput).object();
}

// An empty result means no event, more than one, or a file without a JSON object. A caller that
// checks for a filled object has thereby checked that there is exactly one event.
QJsonObject onlyEventIn(const QString &folder)
{
    const QStringList events = QDir(folder).entryList({u"event-*.json"_s}, QDir::Files);
    if (events.size() != 1)
        return {};
    return QJsonDocument::fromJson(readFile(folder + u'/' + events.first())).object();
}

} // namespace

// QtTest runs a slot once per row of the table built by the slot of the same name ending in _data,
// and calls init() before each row, so rows do not build on each other's breadcrumbs.
class TestCrashReporting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startFollowsEnvironmentAndSettings_data();
    void startFollowsEnvironmentAndSettings();
    void settingsArePassedInOrder();
    void builtInDsnNeverReachesOut();

    void messagesBecomeBreadcrumbs_data();
    void messagesBecomeBreadcrumbs();
    void breadcrumbLevels_data();
    void breadcrumbLevels();
    void messagesFromManyThreads();
    void userRules_data();
    void userRules();
    void tagRules();
    void nothingAfterClose();

    void fatalMessageGivesOneEventAndReachesLog();
    void crashLeavesRecordOnlyWhileReporting_data();
    void crashLeavesRecordOnlyWhileReporting();

private:
    // The handler that was in place when QtTest called initTestCase().
    QtMessageHandler m_testHandler = nullptr;
};

void TestCrashReporting::initTestCase()
{
    // Chain the handlers as start-up does, then give QtTest its own handler back; the tests
    // call the breadcrumb handler directly.
    m_testHandler = qInstallMessageHandler(nullptr);
    // Passing null above is how the current handler is read, but it also installs Qt's default
    // one. The handler is put back before the chain is built on top of it.
    qInstallMessageHandler(m_testHandler);
    startLikeTheProgram();
    QVERIFY(CrashReporting::isEnabled());
    qInstallMessageHandler(m_testHandler);
}

void TestCrashReporting::init()
{
    // Closing comes first so that its own call falls under the reset as well. After that the
    // records hold just what the new init() passes, and a test can count breadcrumbs from zero.
    CrashReporting::close();
    CrashSdk::resetForTesting();
    QVERIFY(CrashReporting::init());
}

// Each row gives the environment, the address in the settings file and the result of the SDK's
// start, then what the child must report. An empty dsn means that no address reached the SDK.
void TestCrashReporting::startFollowsEnvironmentAndSettings_data()
{
    QTest::addColumn<QVariantMap>("variables");
    QTest::addColumn<QVariant>("dsnSetting");
    QTest::addColumn<int>("initResult");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("dsn");

    const QString dsn = QLatin1String(CrashReporting::defaultDsn);
    const QVariant unset;
    QTest::newRow("defaults") << QVariantMap() << unset << 0 << true << QByteArray() << false << dsn;
    // Switched off, start-up stops before the address is passed, hence the empty dsn.
    QTest::newRow("disabled")
        << QVariantMap{{u"GMR_DISABLE_CRASH_REPORTING"_s, u"1"_s}} << unset << 0 << false
        << QByteArray("Crash reporting disabled by GMR_DISABLE_CRASH_REPORTING\n") << false
        << QString();
    // A variable set to nothing counts as not set, for this switch and for the debug one below.
    QTest::newRow("disable switch set but empty")
        << QVariantMap{{u"GMR_DISABLE_CRASH_REPORTING"_s, u""_s}} << unset << 0 << true
        << QByteArray() << false << dsn;
    QTest::newRow("debug output")
        << QVariantMap{{u"GMR_CRASH_REPORTING_DEBUG"_s, u"yes"_s}} << unset << 0 << true
        << QByteArray() << true << dsn;
    QTest::newRow("debug switch set but empty")
        << QVariantMap{{u"GMR_CRASH_REPORTING_DEBUG"_s, u""_s}} << unset << 0 << true
        << QByteArray() << false << dsn;
    // Blanks and line ends around the address are dropped before it is passed on.
    QTest::newRow("address from settings, trimmed")
        << QVariantMap() << QVariant(u"  https://0a1b@o1.ingest.local.invalid/7 \n"_s) << 0 << true
        << QByteArray() << false << u"https://0a1b@o1.ingest.local.invalid/7"_s;
    // A blank address is not replaced by the built-in one: it trims to nothing and turns reporting
    // off.
    QTest::newRow("blank address")
        << QVariantMap() << QVariant(u" \t "_s) << 0 << false
        << QByteArray("Crash reporting disabled: no Sentry DSN configured (GMR_SENTRY_DSN)\n")
        << false << QString();
    // The options are passed before the SDK is started, so the address is on record although the
    // start failed.
    QTest::newRow("reporting fails to start")
        << QVariantMap() << unset << 1 << false
        << ("Crash reporting (" + backend.toLocal8Bit() + ") failed to initialise\n") << false
        << dsn;
}

// The cases run in a child because the switches come from the environment of the process and the
// message goes to its standard error.
void TestCrashReporting::startFollowsEnvironmentAndSettings()
{
    QFETCH(QVariantMap, variables);
    QFETCH(QVariant, dsnSetting);
    QFETCH(int, initResult);
    QFETCH(bool, enabled);
    QFETCH(QByteArray, standardError);
    QFETCH(bool, debug);
    QFETCH(QString, dsn);

    const IsolatedEnvironment sandbox;
    if (dsnSetting.isValid()) {
        // QSettings writes its file at the latest in its destructor. The block ends before the
        // child is started, so the child finds the address.
        QSettings settings(sandbox.configHome() + u"/Quorvane Ltd/Glimora.conf"_s,
                           QSettings::IniFormat);
        settings.setValue(QLatin1String(CrashReporting::dsnSettingsKey), dsnSetting);
    }
    // Both switches get an entry in every run, so a row that names neither still decides about
    // them; insert() then replaces the entries a row does name.
    QMap<QString, QString> environment{{u"GMR_DISABLE_CRASH_REPORTING"_s, QString()},
                                       {u"GMR_CRASH_REPORTING_DEBUG"_s, QString()}};
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value().toString());

    QByteArray actualError;
    const QJsonObject report = runInit(sandbox, environment, initResult, &actualError);
    // Checked first, since a failed child gives an empty report in which both flags would read as
    // false, just as the disabled rows expect.
    QVERIFY(!report.isEmpty());
    QCOMPARE(report.value(u"enabled"_s).toBool(), enabled);
    QCOMPARE(report.value(u"isEnabled"_s).toBool(), enabled);
    QCOMPARE(actualError, standardError);

    // Keyed by name, as single values are enough here; settingsArePassedInOrder() checks the
    // sequence. A call that was not made gives an empty string, which is what the rows without an
    // address expect.
    QVariantMap options;
    for (const QJsonValue &call : report.value(u"calls"_s).toArray())
        options.insert(call.toArray().at(0).toString(), call.toArray().at(1).toVariant());
    QCOMPARE(options.value(u"options.dsn"_s).toString(), dsn);
    if (!dsn.isEmpty())
        QCOMPARE(options.value(u"options.debug"_s).toBool(), debug);
}

// Compares the entire list of recorded calls, so an option that is added, dropped, changed or
// moved fails the test until its line here is adapted.
void TestCrashReporting::settingsArePassedInOrder()
{
    const IsolatedEnvironment sandbox;
    QByteArray standardError;
    const QJsonObject report = runInit(sandbox, {{u"GMR_DISABLE_CRASH_REPORTING"_s, QString()},
                                                 {u"GMR_CRASH_REPORTING_DEBUG"_s, QString()}},
                                       0, &standardError);
    QVERIFY(report.value(u"enabled"_s).toBool());

    const QString database = sandbox.logFolder() + u"/sentry"_s;
    // The handler is expected beside the program. The child runs the same executable, so this
    // process can work out the path from its own location.
    const QString handler = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath()
        + u"/crashpad_handler.exe"_s;
    // The init call comes last and carries no value; options have to be complete before the SDK is
    // started with them.
    const QJsonArray expected{
        QJsonArray{u"options.dsn"_s, QLatin1String(CrashReporting::defaultDsn)},
        QJsonArray{u"options.release"_s, u"glimora@3.5.0"_s},
        QJsonArray{u"options.environment"_s, u"production"_s},
        QJsonArray{u"options.debug"_s, false},
        QJsonArray{u"options.autoSessionTracking"_s, true},
        QJsonArray{u"options.maxBreadcrumbs"_s, 150},
        QJsonArray{u"options.shutdownTimeout"_s, 3000},
        QJsonArray{u"options.crashHandlerWaitsForUpload"_s, true},
        QJsonArray{u"options.databasePath"_s, database},
        QJsonArray{u"options.handlerPath"_s, handler},
        QJsonArray{u"options.attachment"_s, sandbox.logFolder() + u"/GlimoraLog.txt"_s},
        QJsonArray{u"options.onCrash"_s, true},
        QJsonArray{u"init"_s, QJsonValue()},
    };
    QCOMPARE(report.value(u"calls"_s).toArray(), expected);
    QVERIFY(QFileInfo(database).isDir());
}

void TestCrashReporting::builtInDsnNeverReachesOut()
{
    // The usual form of a crash-report address, on a host that can never resolve.
    const QUrl dsn{QLatin1String(CrashReporting::defaultDsn)};
    QVERIFY(dsn.isValid());
    QCOMPARE(dsn.scheme(), u"https"_s);
    QVERIFY(dsn.host().endsWith(u".invalid"_s));
    // A Sentry DSN carries its key as the user name and the project number as the path. Both
    // patterns are anchored, so an upper-case digit in the key or a slash after the number is
    // refused.
    QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(dsn.userName()).hasMatch());
    QVERIFY(QRegularExpression(u"^/[0-9]+$"_s).match(dsn.path()).hasMatch());
}

// Debug and info messages of Qt's own categories are kept out of the breadcrumbs, while its
// warnings and critical messages get in. The log takes them all.
void TestCrashReporting::messagesBecomeBreadcrumbs_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<bool>("breadcrumb");
    QTest::addColumn<QByteArray>("crumbCategory");
    QTest::addColumn<QByteArray>("level");
    QTest::addColumn<QByteArray>("logLine");

    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("gmr") << true << QByteArray("gmr")
                           << QByteArray("debug") << QByteArray("[debug][gmr]: text");
    QTest::newRow("info") << int(QtInfoMsg) << QByteArray("vellum") << true
                          << QByteArray("vellum") << QByteArray("info")
                          << QByteArray("[info][vellum]: text");
    QTest::newRow("debug of Qt") << int(QtDebugMsg) << QByteArray("qt.qpa.gl") << false
                                 << QByteArray() << QByteArray()
                                 << QByteArray("[debug][qt.qpa.gl]: text");
    QTest::newRow("info of Qt") << int(QtInfoMsg) << QByteArray("qt.scenegraph.general") << false
                                << QByteArray() << QByteArray()
                                << QByteArray("[info][qt.scenegraph.general]: text");
    QTest::newRow("warning of Qt") << int(QtWarningMsg) << QByteArray("qt.qpa.gl") << true
                                   << QByteArray("qt.qpa.gl") << QByteArray("warning")
                                   << QByteArray("[warning][qt.qpa.gl]: text");
    // The two outputs name this level differently: error in the breadcrumb, critical in the log.
    QTest::newRow("critical of Qt") << int(QtCriticalMsg) << QByteArray("qt.network") << true
                                    << QByteArray("qt.network") << QByteArray("error")
                                    << QByteArray("[critical][qt.network]: text");
    // The name starts with qt but not with qt and a dot, so it is not taken for a category of Qt.
    QTest::newRow("\"qt\" alone is ours") << int(QtDebugMsg) << QByteArray("qtx") << true
                                          << QByteArray("qtx") << QByteArray("debug")
                                          << QByteArray("[debug][qtx]: text");
    // A null category becomes log in the breadcrumb but stays empty between the brackets of the
    // log line.
    QTest::newRow("no category") << int(QtDebugMsg) << QByteArray() << true << QByteArray("log")
                                 << QByteArray("debug") << QByteArray("[debug][]: text");
}

void TestCrashReporting::messagesBecomeBreadcrumbs()
{
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(bool, breadcrumb);
    QFETCH(QByteArray, crumbCategory);
    QFETCH(QByteArray, level);
    QFETCH(QByteArray, logLine);

    // constData() of a null QByteArray points to an empty string, so the null pointer has to be
    // passed explicitly. The context keeps the pointer and makes no copy, which is why category
    // must outlive it.
    const QMessageLogContext context("file.cpp", 1, "function",
                                     category.isNull() ? nullptr : category.constData());
    CrashReporting::messageHandler(QtMsgType(type), context, u"text"_s);

    const QList<CrashSdk::Breadcrumb> crumbs = CrashSdk::breadcrumbs();
    QCOMPARE(crumbs.size(), breadcrumb ? 1 : 0);
    if (breadcrumb) {
        QCOMPARE(crumbs.first().type, QByteArray("default"));
        QCOMPARE(crumbs.first().message, QByteArray("text"));
        QCOMPARE(crumbs.first().category, crumbCategory);
        QCOMPARE(crumbs.first().level, level);
    }
    // Every message goes on to the log, breadcrumb or not.
    QCOMPARE(lastLogLine(), logLine);
}

// These codes are not QtMsgType values: 1 is info here, while QtWarningMsg is 1 in Qt. Codes
// outside 0 to 4 fall back to info, as 5 and -1 show.
void TestCrashReporting::breadcrumbLevels_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("level");

    QTest::newRow("0") << 0 << QByteArray("debug");
    QTest::newRow("1") << 1 << QByteArray("info");
    QTest::newRow("2") << 2 << QByteArray("warning");
    QTest::newRow("3") << 3 << QByteArray("error");
    QTest::newRow("4") << 4 << QByteArray("fatal");
    QTest::newRow("5") << 5 << QByteArray("info");
    QTest::newRow("-1") << -1 << QByteArray("info");
}

void TestCrashReporting::breadcrumbLevels()
{
    QFETCH(int, code);
    QFETCH(QByteArray, level);

    // The umlaut shows whether the text is handed over as UTF-8.
    CrashReporting::addBreadcrumb(u"gmr"_s, u"Zahnbreite ändern"_s, code);
    CrashReporting::addBreadcrumb(QString(), u"anonymous"_s, code);

    const QList<CrashSdk::Breadcrumb> crumbs = CrashSdk::breadcrumbs();
    QCOMPARE(crumbs.size(), 2);
    QCOMPARE(crumbs.at(0).type, QByteArray("default"));
    QCOMPARE(crumbs.at(0).message, u"Zahnbreite ändern"_s.toUtf8());
    QCOMPARE(crumbs.at(0).category, QByteArray("gmr"));
    QCOMPARE(crumbs.at(0).level, level);
    QCOMPARE(crumbs.at(1).category, QByteArray("log"));
    QCOMPARE(crumbs.at(1).level, level);
}

// 4 threads with 30 messages each make 120 breadcrumbs, below the limit of 150 that start-up sets.
// Whoever raises these numbers has to keep the product within that limit, or breadcrumbs are
// dropped and the count at the end fails.
void TestCrashReporting::messagesFromManyThreads()
{
    constexpr int threadCount = 4;
    constexpr int messagesPerThread = 30;
    const QMessageLogContext context("file.cpp", 1, "function", "gmr");

    // Holds the threads back until the last one has arrived, so that they call the handler at the
    // same time instead of one after the other.
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The latch and the context are captured by reference, which holds because the threads are
        // joined before the function ends. The number t is copied, since the loop changes it.
        threads.emplace_back([&start, &context, t] {
            start.arrive_and_wait();
            for (int i = 0; i < messagesPerThread; ++i)
                CrashReporting::messageHandler(QtInfoMsg, context, u"%1/%2"_s.arg(t).arg(i));
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    // Each text, such as 2/17, is sent once, so a lost message makes the set smaller than 120. The
    // order of arrival is left open.
    QSet<QByteArray> messages;
    for (const CrashSdk::Breadcrumb &crumb : CrashSdk::breadcrumbs())
        messages.insert(crumb.message);
    QCOMPARE(messages.size(), threadCount * messagesPerThread);
}

void TestCrashReporting::userRules_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QJsonObject>("user");

    QTest::newRow("id and address")
        << u"u-1"_s << u"ana@example.invalid"_s
        << QJsonObject{{u"id"_s, u"u-1"_s}, {u"email"_s, u"ana@example.invalid"_s}};
    QTest::newRow("address only") << QString() << u"ana@example.invalid"_s
                                  << QJsonObject{{u"email"_s, u"ana@example.invalid"_s}};
    QTest::newRow("id only") << u"u-1"_s << QString() << QJsonObject{{u"id"_s, u"u-1"_s}};
    QTest::newRow("neither removes the user") << QString() << QString() << QJsonObject();
}

void TestCrashReporting::userRules()
{
    QFETCH(QString, id);
    QFETCH(QString, email);
    QFETCH(QJsonObject, user);

    // A complete user is set first, so that a field left over from it would show. In the row with
    // just an id, for example, the earlier address must be gone.
    CrashReporting::updateUser(u"earlier"_s, u"earlier@example.invalid"_s);
    CrashReporting::updateUser(id, email);
    QCOMPARE(CrashSdk::user(), user);
    // An empty user could also be one that was set without fields; the last call tells that it was
    // removed.
    if (user.isEmpty())
        QCOMPARE(CrashSdk::recordedCalls().last().name, QByteArray("removeUser"));

    CrashReporting::updateUser(u"again"_s, QString());
    CrashReporting::clearUser();
    QCOMPARE(CrashSdk::user(), QJsonObject());
    QCOMPARE(CrashSdk::recordedCalls().last().name, QByteArray("removeUser"));
}

void TestCrashReporting::tagRules()
{
    // The calls made by init() are on record already, so the test compares with their number
    // instead of zero.
    const qsizetype callsBefore = CrashSdk::recordedCalls().size();
    CrashReporting::setTag(QString(), u"ignored"_s);
    QCOMPARE(CrashSdk::recordedCalls().size(), callsBefore);

    CrashReporting::setTag(u"device.model"_s, u"WindowsPC"_s);
    CrashReporting::setTag(u"platform.name"_s, u"Windows"_s);
    CrashReporting::setTag(u"praxis"_s, u"Zahnärzte Süd"_s);
    const QMap<QByteArray, QByteArray> expected{
        {"device.model", "WindowsPC"},
        {"platform.name", "Windows"},
        {"praxis", u"Zahnärzte Süd"_s.toUtf8()},
    };
    // The whole map is compared, so the tag without a name may not turn up under another key
    // either.
    QCOMPARE(CrashSdk::tags(), expected);
}

void TestCrashReporting::nothingAfterClose()
{
    CrashReporting::close();
    QVERIFY(!CrashReporting::isEnabled());
    CrashReporting::close();

    const QList<CrashSdk::Call> before = CrashSdk::recordedCalls();
    QCOMPARE(before.last().name, QByteArray("close"));
    // From here on each call must be dropped before it reaches the SDK, so the number of recorded
    // calls may not change.
    CrashReporting::addBreadcrumb(u"gmr"_s, u"late"_s, 2);
    CrashReporting::setTag(u"device.model"_s, u"WindowsPC"_s);
    CrashReporting::updateUser(u"u-1"_s, u"ana@example.invalid"_s);
    CrashReporting::clearUser();
    const QMessageLogContext context("file.cpp", 1, "function", "gmr");
    CrashReporting::messageHandler(QtWarningMsg, context, u"after close"_s);
    CrashReporting::installMessageHandler();

    QCOMPARE(CrashSdk::recordedCalls().size(), before.size());
    // The handler stays in place and only passes messages on.
    QCOMPARE(lastLogLine(), QByteArray("[warning][gmr]: after close"));
}

// Runs in a child because qFatal() ends the process. The scenario sets the tag and the user before
// the fatal message, so both have to be found in the event.
void TestCrashReporting::fatalMessageGivesOneEventAndReachesLog()
{
    const IsolatedEnvironment sandbox;
    const auto child = sandbox.runChild({u"fatal"_s}, {{u"GMR_DISABLE_CRASH_REPORTING"_s, QString()}});
    QVERIFY(child.finished);
    QCOMPARE(child.exitStatus, QProcess::CrashExit);
    // The fatal text goes to the log and the event, not to standard error.
    QCOMPARE(child.standardError, QByteArray());

    const QJsonObject event = onlyEventIn(sandbox.logFolder() + u"/sentry"_s);
    QVERIFY(!event.isEmpty());
    QCOMPARE(event.value(u"level"_s).toString(), u"fatal"_s);
    // The event carries the program's own logger name, whereas the log line further down shows
    // that qFatal() without a category logs under default.
    QCOMPARE(event.value(u"logger"_s).toString(), u"gmr"_s);
    QCOMPARE(event.value(u"message"_s).toString(), u"cannot go on"_s);
    QCOMPARE(event.value(u"release"_s).toString(), u"glimora@3.5.0"_s);
    QCOMPARE(event.value(u"user"_s).toObject(),
             (QJsonObject{{u"id"_s, u"user-1"_s}, {u"email"_s, u"ana@example.invalid"_s}}));
    QCOMPARE(event.value(u"tags"_s).toObject(), (QJsonObject{{u"platform.name"_s, u"Windows"_s}}));
    QCOMPARE(event.value(u"attachments"_s).toArray(),
             (QJsonArray{sandbox.logFolder() + u"/GlimoraLog.txt"_s}));
    // The fatal message is an event, not a breadcrumb.
    const QJsonArray crumbs = event.value(u"breadcrumbs"_s).toArray();
    QCOMPARE(crumbs.size(), 1);
    QCOMPARE(crumbs.first().toObject(),
             (QJsonObject{{u"type"_s, u"default"_s}, {u"message"_s, u"before the end"_s},
                          {u"category"_s, u"gmr"_s}, {u"level"_s, u"info"_s}}));

    // Qt ends the process by abort(), which the crash handler sees as well.
    QCOMPARE(readFile(sandbox.logFolder() + u"/GlimoraLog.txt"_s),
             "[info][gmr]: before the end\n[fatal][default]: cannot go on\n"
             "[fatal][gmr]: Crashed by signal " + QByteArray::number(SIGABRT) + '\n');
}

void TestCrashReporting::crashLeavesRecordOnlyWhileReporting_data()
{
    QTest::addColumn<QString>("disable");
    QTest::addColumn<bool>("record");

    QTest::newRow("reporting on") << QString() << true;
    QTest::newRow("reporting off") << u"1"_s << false;
}

void TestCrashReporting::crashLeavesRecordOnlyWhileReporting()
{
    QFETCH(QString, disable);
    QFETCH(bool, record);

    const IsolatedEnvironment sandbox;
    const auto child =
        sandbox.runChild({u"crash"_s}, {{u"GMR_DISABLE_CRASH_REPORTING"_s, disable}});
    QVERIFY(child.finished);
    // Without our handler a checking build reports the fault itself and exits with a failure.
    QVERIFY(child.exitStatus == QProcess::CrashExit || child.exitCode != 0);
    // With reporting on, the record is written and the process must still end as crashed, not with
    // a plain failure code.
    QVERIFY(!record || child.exitStatus == QProcess::CrashExit);

    const QString database = sandbox.logFolder() + u"/sentry"_s;
    const QStringList records = QDir(database).entryList({u"crash-*.txt"_s}, QDir::Files);
    const QByteArray log = readFile(sandbox.logFolder() + u"/GlimoraLog.txt"_s);
    if (!record) {
        QVERIFY(records.isEmpty());
        QVERIFY2(!log.contains("Crashed"), log.constData());
        return;
    }
    QCOMPARE(records.size(), 1);
    const QList<QByteArray> lines = readFile(database + u'/' + records.first()).split('\n');
    // at() must not be called past the end of the list, so a record that was cut short ends the
    // test here.
    QVERIFY(lines.size() >= 3);
    QVERIFY(lines.at(0).startsWith("signal="));
    // Skips the 7 characters of the prefix, so signal=11 gives 11. Text that is not a number gives
    // 0, which is neither of the two signals accepted below.
    const int signalNumber = lines.at(0).mid(7).toInt();
    // Which of the two an invalid memory access raises depends on the platform.
    QVERIFY2(signalNumber == SIGSEGV || signalNumber == SIGBUS, lines.at(0).constData());
    QCOMPARE(lines.at(1), QByteArray("release=glimora@3.5.0"));
    QCOMPARE(lines.at(2), QByteArray("environment=production"));
    // The log ends with the crash, not with the last message before it.
    QVERIFY2(log.endsWith("\n[fatal][gmr]: Crashed by signal " + QByteArray::number(signalNumber) + '\n'),
             log.constData());
}

int main(int argc, char *argv[])
{
    // The child branches off before the isolation and the application object below are set up, and
    // so works with the environment its parent gave it. With --child init 1 the scenario is init
    // and the list of arguments holds just 1.
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        QStringList arguments;
        for (int i = 3; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        return runChildScenario(argv[2], arguments);
    }

    // Declared in main() so that it outlives the tests, and applied before the application object
    // is created.
    const IsolatedEnvironment isolation;
    isolation.applyToThisProcess();
    // Switches set in the shell that starts the tests would take effect here, and
    // GMR_DISABLE_CRASH_REPORTING would make initTestCase() fail.
    qunsetenv("GMR_DISABLE_CRASH_REPORTING");
    qunsetenv("GMR_CRASH_REPORTING_DEBUG");
    QCoreApplication app(argc, argv);
    TestCrashReporting test;
    // QTEST_GUILESS_MAIN would supply these last steps, but it leaves no room for the child mode
    // in front of them.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashreporting.moc"
