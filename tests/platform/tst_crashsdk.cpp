/*
 * Drives the static CrashSdk interface from start to close and checks what it keeps in memory and
 * what it writes as event files. Its state belongs to the whole process, so init() resets it and
 * creates a new folder before every test, and options() builds settings that point into that
 * folder. Tests start the SDK, add breadcrumbs, tags or a user, and then read them back from its
 * accessors or from the JSON file whose path captureMessage() returns.
 */
#include "CrashSdk.h"
#include "CrashSdkOptions.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCrashSdk : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void keepsNewestBreadcrumbs();
    void eventFileHoldsScope();
    void initResultChosenByTest();
    void nothingAfterClose();

private:
    std::unique_ptr<CrashSdkOptions> options(int maxBreadcrumbs = 150) const;

    // Replaced for every test, which deletes the previous folder with the event files in it, so no
    // test finds another's events.
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestCrashSdk::init()
{
    // Reset comes first, while the folder that the previous test's options named still exists.
    CrashSdk::resetForTesting();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestCrashSdk::cleanupTestCase()
{
    // init() resets only ahead of a test, so the state left by the last one is cleared here.
    CrashSdk::resetForTesting();
}

std::unique_ptr<CrashSdkOptions> TestCrashSdk::options(int maxBreadcrumbs) const
{
    auto result = std::make_unique<CrashSdkOptions>();
    result->setRelease("glimora@3.5.0");
    result->setEnvironment("production");
    result->setMaxBreadcrumbs(maxBreadcrumbs);
    // Neither the database folder nor log.txt is created here; the options just carry their paths.
    result->setDatabasePath(m_folder->filePath(u"database"_s));
    result->addAttachment(m_folder->filePath(u"log.txt"_s));
    return result;
}

// With a limit of 150, adding 160 breadcrumbs drops the ten oldest, "0" to "9", so "10" becomes
// the first and "159" stays the last.
void TestCrashSdk::keepsNewestBreadcrumbs()
{
    QCOMPARE(CrashSdk::init(options()), 0);
    for (int i = 0; i < 160; ++i)
        CrashSdk::addBreadcrumb({"default", QByteArray::number(i), "gmr", "info"});

    const QList<CrashSdk::Breadcrumb> crumbs = CrashSdk::breadcrumbs();
    QCOMPARE(crumbs.size(), 150);
    QCOMPARE(crumbs.first().message, QByteArray("10"));
    QCOMPARE(crumbs.last().message, QByteArray("159"));
}

void TestCrashSdk::eventFileHoldsScope()
{
    // The limit of two is passed on to the event file: of the three messages below only "second"
    // and "third" may appear there.
    QCOMPARE(CrashSdk::init(options(2)), 0);
    for (const char *message : {"first", "second", "third"})
        CrashSdk::addBreadcrumb({"default", message, "gmr", "warning"});
    CrashSdk::setTag("device.model", "WindowsPC");
    CrashSdk::setUser(QJsonObject{{u"id"_s, u"u-1"_s}});

    const QString path = CrashSdk::captureMessage(CrashSdk::Level::Error, "gmr", "gone wrong");
    QCOMPARE(QFileInfo(path).absolutePath(), m_folder->filePath(u"database"_s));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject event = QJsonDocument::fromJson(file.readAll()).object();

    QCOMPARE(event.value(u"level"_s).toString(), u"error"_s);
    QCOMPARE(event.value(u"logger"_s).toString(), u"gmr"_s);
    QCOMPARE(event.value(u"message"_s).toString(), u"gone wrong"_s);
    QCOMPARE(event.value(u"release"_s).toString(), u"glimora@3.5.0"_s);
    QCOMPARE(event.value(u"environment"_s).toString(), u"production"_s);
    // The file name has to carry the id written inside the event, so that a file can be matched
    // with its content.
    QCOMPARE(path, QDir(m_folder->filePath(u"database"_s))
                       .absoluteFilePath(u"event-%1.json"_s.arg(event.value(u"event_id"_s).toString())));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(event.value(u"user"_s).toObject(), (QJsonObject{{u"id"_s, u"u-1"_s}}));
    QCOMPARE(event.value(u"tags"_s).toObject(), (QJsonObject{{u"device.model"_s, u"WindowsPC"_s}}));
    // The event lists the attachment by path, although no log.txt was ever written.
    QCOMPARE(event.value(u"attachments"_s).toArray(), (QJsonArray{m_folder->filePath(u"log.txt"_s)}));
    const QJsonArray crumbs = event.value(u"breadcrumbs"_s).toArray();
    QCOMPARE(crumbs.size(), 2);
    QCOMPARE(crumbs.at(0).toObject().value(u"message"_s).toString(), u"second"_s);
    QCOMPARE(crumbs.at(1).toObject().value(u"message"_s).toString(), u"third"_s);

    // A removed user is left out of the next event.
    CrashSdk::removeUser();
    QFile second(CrashSdk::captureMessage(CrashSdk::Level::Fatal, "gmr", "again"));
    QVERIFY(second.open(QIODevice::ReadOnly));
    // The key must be absent altogether; an empty user object would fail here.
    QVERIFY(!QJsonDocument::fromJson(second.readAll()).object().contains(u"user"_s));
}

void TestCrashSdk::initResultChosenByTest()
{
    // Has to follow the reset in init(), because resetting also drops the chosen result, as the
    // second half of this test shows.
    CrashSdk::setInitResultForTesting(-3);
    QCOMPARE(CrashSdk::init(options()), -3);
    QVERIFY(!CrashSdk::isStarted());
    CrashSdk::addBreadcrumb({"default", "ignored", "gmr", "info"});
    // The breadcrumb came after a failed start, so it must leave no trace and "init" is still the
    // last recorded call.
    QCOMPARE(CrashSdk::recordedCalls().last().name, QByteArray("init"));

    CrashSdk::resetForTesting();
    QVERIFY(CrashSdk::recordedCalls().isEmpty());
    QCOMPARE(CrashSdk::init(options()), 0);
    QVERIFY(CrashSdk::isStarted());
}

void TestCrashSdk::nothingAfterClose()
{
    QCOMPARE(CrashSdk::init(options()), 0);
    CrashSdk::addBreadcrumb({"default", "kept", "gmr", "info"});
    CrashSdk::setTag("platform.name", "Windows");
    CrashSdk::close();
    QVERIFY(!CrashSdk::isStarted());
    // Taken after close() has been recorded, so any later call that gets recorded changes the
    // number compared below.
    const qsizetype calls = CrashSdk::recordedCalls().size();
    QCOMPARE(CrashSdk::recordedCalls().last().name, QByteArray("close"));

    CrashSdk::addBreadcrumb({"default", "late", "gmr", "info"});
    CrashSdk::setTag("late", "1");
    CrashSdk::setUser(QJsonObject{{u"id"_s, u"u-1"_s}});
    CrashSdk::removeUser();
    QVERIFY(CrashSdk::captureMessage(CrashSdk::Level::Fatal, "gmr", "late").isEmpty());
    CrashSdk::close();

    QCOMPARE(CrashSdk::recordedCalls().size(), calls);
    // Empty means that the "kept" breadcrumb from before close() is gone as well, and not just
    // that the late one was refused.
    QVERIFY(CrashSdk::breadcrumbs().isEmpty());
    QVERIFY(CrashSdk::tags().isEmpty());
    // Also true if the folder was never created, since listing a missing folder gives nothing.
    QVERIFY(QDir(m_folder->filePath(u"database"_s)).entryList({u"event-*"_s}).isEmpty());
}

QTEST_GUILESS_MAIN(TestCrashSdk)
#include "tst_crashsdk.moc"
