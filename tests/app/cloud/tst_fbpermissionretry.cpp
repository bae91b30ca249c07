/*
 * Checks that a cloud write refused for lack of permission is repeated once after a token refresh,
 * and not otherwise. A scripted write and a scripted refresher go into FbPermissionRetry::run, and
 * the test compares the final result with the number of calls to both and the thread they came
 * from. Both fakes finish on LayerThreads and return through FbBridge, so the event loop has to
 * run before the counters are read. The refresher is a single global function, which
 * RefresherScope sets and empties around one test function.
 */
#include "cloud/FbBridge.h"
#include "cloud/FbPermissionRetry.h"

#include "localcloud/CompletionSource.h"
#include "localcloud/LayerThreads.h"

#include <QTest>
#include <QThread>

#include <memory>

namespace {

enum class Refresher { None, Succeeds, Fails };

// Installs a refresher for one test function and empties it again at the end.
class RefresherScope
{
public:
    RefresherScope(Refresher kind, int *calls, QThread **thread)
    {
        if (kind == Refresher::None)
            return;
        const bool refreshed = kind == Refresher::Succeeds;
        // The lambda keeps raw pointers to the test function's locals. Declaring the scope after
        // those locals empties the refresher before they go.
        FbPermissionRetry::tokenRefresher() = [refreshed, calls, thread] {
            ++*calls;
            *thread = QThread::currentThread();
            const localcloud::CompletionSource<bool> source;
            localcloud::LayerThreads::run([source, refreshed] { source.succeed(refreshed); });
            return FbBridge::convert(source.future(), QCoreApplication::instance(),
                                     [](const bool &value) { return value; })
                .then([](const FbResult<bool> &result) { return result.ok && result.value; });
        };
    }
    ~RefresherScope() { FbPermissionRetry::tokenRefresher() = {}; }
};

// A write whose n-th call ends with codes[n] (0 for success), through the bridge.
FbPermissionRetry::Write writeEndingWith(QList<int> codes, QObject *context, int *calls, QThread **thread)
{
    return [codes, context, calls, thread] {
        // Read before the counter moves on, so codes {7, 0} give 7 to the first call and 0 to the
        // second. QList::value gives 0 past the end of the list, so a surplus write would succeed
        // and be caught by the call count.
        const int code = codes.value(*calls);
        ++*calls;
        *thread = QThread::currentThread();
        const localcloud::CompletionSource<void> source;
        localcloud::LayerThreads::run([source, code] {
            if (code == 0)
                source.succeed();
            else
                source.fail(code, "code " + std::to_string(code));
        });
        return FbBridge::convertVoid(source.future(), context);
    };
}

} // namespace

// Lets the enum be held in the QVariant cells of the data table.
Q_DECLARE_METATYPE(Refresher)

class TestFbPermissionRetry : public QObject
{
    Q_OBJECT

private slots:
    void retriesOnceAfterRefresh_data();
    void retriesOnceAfterRefresh();
    void contextGoneBeforeRefreshEndsWithFirstResult();
};

void TestFbPermissionRetry::retriesOnceAfterRefresh_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<Refresher>("refresher");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<int>("writes");
    QTest::addColumn<int>("error");

    QTest::newRow("success") << QList<int>{0} << Refresher::Succeeds << 0 << 1 << 0;
    QTest::newRow("7 refreshed, repeat succeeds") << QList<int>{7, 0} << Refresher::Succeeds << 1 << 2 << 0;
    QTest::newRow("6 refreshed, repeat succeeds") << QList<int>{6, 0} << Refresher::Succeeds << 1 << 2 << 0;
    QTest::newRow("7 refreshed, repeat's 7 stands") << QList<int>{7, 7} << Refresher::Succeeds << 1 << 2 << 7;
    QTest::newRow("6 refreshed, repeat's other code stands")
        << QList<int>{6, 14} << Refresher::Succeeds << 1 << 2 << 14;
    // The unused 0 would turn the result into a success, so an expected 7 also shows that no
    // second write was made.
    QTest::newRow("7, refresh fails") << QList<int>{7, 0} << Refresher::Fails << 1 << 1 << 7;
    QTest::newRow("7, no refresher") << QList<int>{7, 0} << Refresher::None << 0 << 1 << 7;
    QTest::newRow("16 never refreshes") << QList<int>{16, 0} << Refresher::Succeeds << 0 << 1 << 16;
    QTest::newRow("5 never refreshes") << QList<int>{5, 0} << Refresher::Succeeds << 0 << 1 << 5;
    QTest::newRow("-1 never refreshes") << QList<int>{-1, 0} << Refresher::Succeeds << 0 << 1 << -1;
}

void TestFbPermissionRetry::retriesOnceAfterRefresh()
{
    QFETCH(QList<int>, codes);
    QFETCH(Refresher, refresher);
    QFETCH(int, refreshes);
    QFETCH(int, writes);
    QFETCH(int, error);

    QObject context;
    int refreshCalls = 0;
    int writeCalls = 0;
    // Starts as the current thread so that the comparison at the end also holds in rows where the
    // refresher is not called. The write's thread can start as null, because each row writes at
    // least once.
    QThread *refreshThread = QThread::currentThread();
    QThread *writeThread = nullptr;
    const RefresherScope scope(refresher, &refreshCalls, &refreshThread);

    QFuture<FbResult<void>> future =
        FbPermissionRetry::run(writeEndingWith(codes, &context, &writeCalls, &writeThread), &context);
    QTRY_VERIFY(future.isFinished());
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));

    const FbResult<void> result = future.result();
    QCOMPARE(result.error, error);
    QCOMPARE(result.ok, error == 0);
    QCOMPARE(result.message, error == 0 ? QString() : QStringLiteral("code %1").arg(error));
    QCOMPARE(refreshCalls, refreshes);
    QCOMPARE(writeCalls, writes);
    QCOMPARE(refreshThread, QThread::currentThread());
    QCOMPARE(writeThread, QThread::currentThread());
}

void TestFbPermissionRetry::contextGoneBeforeRefreshEndsWithFirstResult()
{
    int refreshCalls = 0;
    int writeCalls = 0;
    QThread *refreshThread = nullptr;
    QThread *writeThread = nullptr;
    const RefresherScope scope(Refresher::Succeeds, &refreshCalls, &refreshThread);

    auto context = std::make_unique<QObject>();
    QFuture<FbResult<void>> future = FbPermissionRetry::run(
        writeEndingWith({7, 0}, context.get(), &writeCalls, &writeThread), context.get());
    // Destroyed before the event loop runs again, so an answer meant for the context has no
    // receiver left. The run must still end, with the 7 of the first write, and must not write
    // again although the refresher would succeed.
    context.reset();

    QTRY_VERIFY(future.isFinished());
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));
    QCOMPARE(future.result().error, 7);
    QCOMPARE(writeCalls, 1);
}

QTEST_GUILESS_MAIN(TestFbPermissionRetry)
#include "tst_fbpermissionretry.moc"
