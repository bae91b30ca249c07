/*
 * Checks that one process at a time holds the guard for a key, and that every later connection to
 * it becomes an activation signal in the holder. The test binary plays two parts: started with
 * --child it makes a single acquire() call in a process of its own and prints the answer,
 * otherwise it runs the tests. Parent and child meet through a shared key, which names both the
 * lock file and the local socket, and through TMPDIR, which decides the lock's folder. Tests that
 * change the environment put it back before they end.
 */
#include "GMSingleInstanceGuard.h"

#include "../support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QScopeGuard>
#include <QUuid>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A fresh key for each call keeps one test's lock file and socket name from colliding with those
// of another test or of a parallel run.
QString uniqueKey()
{
    return u"Glimora-test-"_s + QUuid::createUuid().toString(QUuid::Id128);
}

// A launch in a process of its own: prints the answer of acquire() for the key it is given.
int runChildScenario(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // main() has checked that argc is at least 4, so argv[2] and argv[3] exist here.
    const QByteArray scenario = argv[2];
    GMSingleInstanceGuard guard(QString::fromLocal8Bit(argv[3]));
    const bool acquired = guard.acquire();
    std::fputs(acquired ? "true" : "false", stdout);
    // The flush has to come before _exit(), which drops whatever still sits in the stdio buffer;
    // the parent would then read an empty answer.
    std::fflush(stdout);
    // Only this scenario skips the guard's destructor. Any other one, such as "second", returns
    // normally and lets the guard clean up.
    if (scenario == "hold-and-die")
        ::_exit(0); // leaves the lock file behind, as a killed process would
    return 0;
}

} // namespace

class TestGmSingleInstanceGuard : public QObject
{
    Q_OBJECT

private slots:
    void instanceKey_data();
    void instanceKey();
    void lockFileLiesInTemporaryFolder();
    void secondLaunchActivatesPrimary_data();
    void secondLaunchActivatesPrimary();
    void everyConnectionIsOneActivation_data();
    void everyConnectionIsOneActivation();
    void deadOwnersLockIsTakenOver();
    void unmakeableLockRunsUnguarded_data();
    void unmakeableLockRunsUnguarded();
};

// Characters outside the allowed set are replaced one by one, not byte by byte: "Müller" gives
// "M_ller" with one underscore although ü takes two bytes in UTF-8, and two Chinese characters
// give "__". An unset and an empty name both fall back to "default".
void TestGmSingleInstanceGuard::instanceKey_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("key");

    QTest::newRow("unset") << QString() << u"Glimora-prod-default"_s;
    QTest::newRow("empty") << u""_s << u"Glimora-prod-default"_s;
    QTest::newRow("plain") << u"jane"_s << u"Glimora-prod-jane"_s;
    QTest::newRow("allowed punctuation") << u"j.doe_2-x"_s << u"Glimora-prod-j.doe_2-x"_s;
    QTest::newRow("blank") << u"Jane Doe"_s << u"Glimora-prod-Jane_Doe"_s;
    QTest::newRow("letter outside ASCII") << u"Müller"_s << u"Glimora-prod-M_ller"_s;
    QTest::newRow("path characters") << u"CORP\\ana/x:y"_s << u"Glimora-prod-CORP_ana_x_y"_s;
    QTest::newRow("only non-ASCII") << u"李四"_s << u"Glimora-prod-__"_s;
}

void TestGmSingleInstanceGuard::instanceKey()
{
    QFETCH(QString, userName);
    QFETCH(QString, key);

    const QByteArray saved = qgetenv("USERNAME");
    // Kept apart from the saved value so that a variable that was unset is unset again afterwards
    // rather than left behind as an empty one.
    const bool wasSet = qEnvironmentVariableIsSet("USERNAME");
    // Null and empty differ here: the "unset" row passes a null string and removes the variable,
    // while the "empty" row sets it to nothing.
    if (userName.isNull())
        qunsetenv("USERNAME");
    else
        qputenv("USERNAME", userName.toUtf8());
    const QString actual = GMSingleInstanceGuard::instanceKey();
    if (wasSet)
        qputenv("USERNAME", saved);
    else
        qunsetenv("USERNAME");

    // Compared only after the variable is restored, because a failing QCOMPARE leaves the function
    // at once.
    QCOMPARE(actual, key);
}

void TestGmSingleInstanceGuard::lockFileLiesInTemporaryFolder()
{
    // The path has to be known without acquire(), so this guard never takes the lock.
    const GMSingleInstanceGuard guard(u"Glimora-prod-jane"_s);
    QVERIFY(QFileInfo(guard.lockFilePath()).isAbsolute());
    QCOMPARE(guard.lockFilePath(),
             QDir(qEnvironmentVariable("TMPDIR")).absoluteFilePath(u"Glimora-prod-jane.lock"_s));
}

void TestGmSingleInstanceGuard::secondLaunchActivatesPrimary_data()
{
    QTest::addColumn<bool>("oldLockFile");

    QTest::newRow("fresh lock") << false;
    // Age never makes a lock stale while its owner runs.
    QTest::newRow("lock file years old") << true;
}

void TestGmSingleInstanceGuard::secondLaunchActivatesPrimary()
{
    QFETCH(bool, oldLockFile);

    const QString key = uniqueKey();
    GMSingleInstanceGuard primary(key);
    QVERIFY(primary.acquire());
    QVERIFY(QFileInfo::exists(primary.lockFilePath()));
    if (oldLockFile) {
        // Read-write mode keeps the lock file's content; write-only would truncate it, and the
        // test would no longer be about age alone.
        QFile lock(primary.lockFilePath());
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTimeUtc().addYears(-3),
                                 QFileDevice::FileModificationTime));
    }
    QSignalSpy activations(&primary, &GMSingleInstanceGuard::activationRequested);

    QProcess second;
    second.start(QCoreApplication::applicationFilePath(), {u"--child"_s, u"second"_s, key});
    // This wait keeps the event loop of the primary running while the child lives, so the child's
    // connection can be served. A blocking waitForFinished() would not do that.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // The child prints "false": it found a running primary and must not go on as a second one.
    QCOMPARE(second.readAllStandardOutput(), QByteArray("false"));

    QTRY_COMPARE(activations.size(), 1);
    // A second call answers the same without asking again.
    QVERIFY(primary.acquire());
}

void TestGmSingleInstanceGuard::everyConnectionIsOneActivation_data()
{
    // Each list entry stands for one connection, and an empty entry connects without sending a
    // byte. The count of activations must equal the count of entries, whatever they contain.
    QTest::addColumn<QList<QByteArray>>("requests");

    QTest::newRow("activate") << QList<QByteArray>{"activate\n"};
    QTest::newRow("other bytes") << QList<QByteArray>{"hello there"};
    QTest::newRow("nothing sent") << QList<QByteArray>{QByteArray()};
    QTest::newRow("two together") << QList<QByteArray>{"activate\n", "activate\n"};
    QTest::newRow("three of every kind")
        << QList<QByteArray>{"activate\n", QByteArray(), "??"};
}

void TestGmSingleInstanceGuard::everyConnectionIsOneActivation()
{
    QFETCH(QList<QByteArray>, requests);

    const QString key = uniqueKey();
    GMSingleInstanceGuard primary(key);
    QVERIFY(primary.acquire());
    QSignalSpy activations(&primary, &GMSingleInstanceGuard::activationRequested);

    // All connections are made before the event loop runs, so they arrive together.
    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    for (const QByteArray &request : requests) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(key);
        QVERIFY(socket->waitForConnected(5000));
        if (!request.isEmpty()) {
            socket->write(request);
            QVERIFY(socket->waitForBytesWritten(5000));
        }
        // The sockets stay alive in the vector, so it is the primary that ends each connection and
        // not a destructor on this side.
        sockets.push_back(std::move(socket));
    }
    QTRY_COMPARE(activations.size(), requests.size());
    // The primary answers nothing and closes each connection.
    for (const auto &socket : sockets) {
        QTRY_COMPARE(socket->state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket->readAll(), QByteArray());
    }
    // Counted again after the connections are closed, since reading or closing must not add an
    // activation.
    QCOMPARE(activations.size(), requests.size());
}

void TestGmSingleInstanceGuard::deadOwnersLockIsTakenOver()
{
    const QString key = uniqueKey();

    QProcess owner;
    owner.start(QCoreApplication::applicationFilePath(), {u"--child"_s, u"hold-and-die"_s, key});
    // Blocking is fine here: no primary lives in this process yet, so nobody needs the event loop.
    QVERIFY(owner.waitForFinished(30000));
    QCOMPARE(owner.readAllStandardOutput(), QByteArray("true"));

    GMSingleInstanceGuard next(key);
    // The file must still exist before acquire(); otherwise the test would only show that a free
    // lock can be taken.
    QVERIFY(QFileInfo::exists(next.lockFilePath()));
    QVERIFY(next.acquire());

    // The new primary listens: a later launch reaches it.
    QSignalSpy activations(&next, &GMSingleInstanceGuard::activationRequested);
    QLocalSocket socket;
    socket.connectToServer(key);
    QVERIFY(socket.waitForConnected(5000));
    socket.write("activate\n");
    QTRY_COMPARE(activations.size(), 1);
}

// Each row makes the lock file impossible to create in a different way: its parent is not a
// folder, its name exceeds what file systems commonly allow, or its folder refuses new entries.
void TestGmSingleInstanceGuard::unmakeableLockRunsUnguarded_data()
{
    QTest::addColumn<QString>("blocker");

    QTest::newRow("temporary folder is a file") << u"file"_s;
    QTest::newRow("name too long") << u"long name"_s;
    // Permissions do not stop the superuser.
    if (::geteuid() != 0)
        QTest::newRow("read-only folder") << u"read-only"_s;
}

void TestGmSingleInstanceGuard::unmakeableLockRunsUnguarded()
{
    QFETCH(QString, blocker);

    const QByteArray savedTemporary = qgetenv("TMPDIR");
    // A scope guard restores TMPDIR even when a QVERIFY leaves the function early, so later tests
    // don't inherit the blocked folder.
    const auto restoreTemporary = qScopeGuard([&] { qputenv("TMPDIR", savedTemporary); });
    const QString folder = QDir(QString::fromLocal8Bit(savedTemporary))
                               .absoluteFilePath(u"blocked-"_s + QUuid::createUuid().toString(QUuid::Id128));
    QString key = uniqueKey();
    if (blocker == u"file"_s) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(folder));
        if (blocker == u"long name"_s)
            key += QString(300, u'x');
        else
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    qputenv("TMPDIR", QFile::encodeName(folder));

    GMSingleInstanceGuard guard(key);
    QCOMPARE(guard.lockFilePath(), folder + u'/' + key + u".lock"_s);
    // The error number is Qt's own.
    const QString lockFile = QRegularExpression::escape(guard.lockFilePath());
    // Registered before acquire(), which prints the warning. The test also fails if the expected
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^Single instance: cannot create lock file \"%1\" "
                                            "error \\d+ - continuing unguarded$"_s.arg(lockFile)));
    // acquire() answers true although no lock was made: a broken temporary folder must not keep
    // the program from starting.
    QVERIFY(guard.acquire());
    QVERIFY(!QFileInfo::exists(guard.lockFilePath()));

    // No server runs for an unguarded process.
    QLocalSocket socket;
    socket.connectToServer(key);
    QVERIFY(!socket.waitForConnected(1000));

    // Unguarded is not remembered: once the folder is usable the next call takes the lock.
    if (blocker == u"long name"_s)
        return;
    // The blocked folder stays as it is and only TMPDIR moves back. The lock can exist afterwards
    // only if the guard looks up the folder anew instead of keeping the path it had when it was
    // built.
    qputenv("TMPDIR", savedTemporary);
    QVERIFY(guard.acquire());
    QVERIFY(QFileInfo::exists(guard.lockFilePath()));
}

int main(int argc, char *argv[])
{
    // Decided before the isolation is set up, so a child keeps the environment inherited from its
    // parent. With a TMPDIR of its own it would look for the lock in another folder and never meet
    // the primary.
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return runChildScenario(argc, argv);

    const IsolatedEnvironment isolation;
    isolation.applyToThisProcess();
    QCoreApplication app(argc, argv);
    TestGmSingleInstanceGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gmsingleinstanceguard.moc"
