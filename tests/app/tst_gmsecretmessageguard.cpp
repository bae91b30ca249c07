#include "GMSecretMessageGuard.h"

#include <QMutex>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

QMutex s_mutex;
QStringList s_received;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    const QMutexLocker lock(&s_mutex);
    s_received.append(message);
}

QStringList received()
{
    const QMutexLocker lock(&s_mutex);
    return s_received;
}

const QString secret = QStringLiteral("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJhZGEifQ.c2lnbmF0dXJl");

} // namespace

class TestGMSecretMessageGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dropsOnlyThisThreadsMessagesWithTheSecret_data();
    void dropsOnlyThisThreadsMessagesWithTheSecret();
    void nestedGuardsRestoreTheOuterSecret();

private:
    QtMessageHandler m_testHandler = nullptr;
};

void TestGMSecretMessageGuard::init()
{
    s_received.clear();
    m_testHandler = qInstallMessageHandler(recordMessage);
}

void TestGMSecretMessageGuard::cleanup()
{
    qInstallMessageHandler(m_testHandler);
}

void TestGMSecretMessageGuard::dropsOnlyThisThreadsMessagesWithTheSecret_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("fromAnotherThread");
    QTest::addColumn<bool>("afterTheGuard");
    QTest::addColumn<bool>("passes");

    const QString quoted = QStringLiteral("Unable to launch 'https://example.invalid/?id_token=%1&next='").arg(secret);
    QTest::newRow("quoting the secret") << quoted << false << false << false;
    QTest::newRow("the secret alone") << secret << false << false << false;
    QTest::newRow("without the secret") << QStringLiteral("Unable to launch a browser") << false << false << true;
    QTest::newRow("part of the secret") << secret.left(secret.size() - 1) << false << false << true;
    QTest::newRow("another thread quoting it") << quoted << true << false << true;
    QTest::newRow("quoting it after the guard") << quoted << false << true << true;
}

void TestGMSecretMessageGuard::dropsOnlyThisThreadsMessagesWithTheSecret()
{
    QFETCH(QString, message);
    QFETCH(bool, fromAnotherThread);
    QFETCH(bool, afterTheGuard);
    QFETCH(bool, passes);

    const auto warn = [&message] { qWarning().noquote() << message; };
    {
        const GMSecretMessageGuard guard(secret);
        if (fromAnotherThread) {
            const std::unique_ptr<QThread> thread(QThread::create(warn));
            thread->start();
            QVERIFY(thread->wait(30000));
        } else if (!afterTheGuard) {
            warn();
        }
    }
    if (afterTheGuard)
        warn();

    QCOMPARE(received(), passes ? QStringList{message} : QStringList());
    // The handler in front again is the one the guard found.
    QVERIFY(qInstallMessageHandler(recordMessage) == recordMessage);
}

void TestGMSecretMessageGuard::nestedGuardsRestoreTheOuterSecret()
{
    const QString inner = QStringLiteral("inner-credential");
    {
        const GMSecretMessageGuard outerGuard(secret);
        {
            const GMSecretMessageGuard innerGuard(inner);
            qWarning().noquote() << inner;
        }
        qWarning().noquote() << secret;
        qWarning().noquote() << inner;
    }
    qWarning().noquote() << secret;

    QCOMPARE(received(), (QStringList{inner, secret}));
    QVERIFY(qInstallMessageHandler(recordMessage) == recordMessage);
}

QTEST_GUILESS_MAIN(TestGMSecretMessageGuard)
#include "tst_gmsecretmessageguard.moc"
