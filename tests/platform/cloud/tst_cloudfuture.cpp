/*
 * Checks how firebase::Future behaves when a localcloud CompletionSource completes it. A source
 * hands out futures that share its state; completing the source, directly or from a layer thread,
 * sets status, error and value and triggers the registered callback. The tests cover which thread
 * runs that callback, how often it runs, and what copying, releasing or dropping futures does to
 * it. Tests that complete on a layer thread call waitIdle before reading their results, because
 * callbacks write to local variables captured by reference.
 */
#include "firebase/future.h"
#include "localcloud/CompletionSource.h"
#include "localcloud/LayerThreads.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <latch>
#include <memory>

class TestCloudFuture : public QObject
{
    Q_OBJECT

private slots:
    void defaultFutureIsInvalidAndNeverCallsBack();
    void completionRunsOnceOnLayerThread_data();
    void completionRunsOnceOnLayerThread();
    void completedFutureCallsBackAtOnceOnCaller();
    void laterCallbackOnAnyCopyReplacesEarlier();
    void droppingEveryCopyCancelsNothing();
    void concurrentRegistrationAndCompletionCallBackExactlyOnce();
};

void TestCloudFuture::defaultFutureIsInvalidAndNeverCallsBack()
{
    const firebase::Future<int> future;
    QCOMPARE(future.status(), firebase::kFutureStatusInvalid);
    QCOMPARE(future.error(), -1);
    QVERIFY(future.error_message() == nullptr);
    QVERIFY(future.result() == nullptr);

    bool called = false;
    future.OnCompletion([&called](const firebase::Future<int> &) { called = true; });
    // Gives a callback that was queued by mistake the time to run, so that the check after it
    // means something.
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));
    QVERIFY(!called);

    // The source is a temporary and gone after this line, so the future is released without ever
    // having been completed.
    firebase::Future<int> released = localcloud::CompletionSource<int>().future();
    released.Release();
    QCOMPARE(released.status(), firebase::kFutureStatusInvalid);
}

void TestCloudFuture::completionRunsOnceOnLayerThread_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("withValue");

    QTest::newRow("value") << 0 << QByteArray() << true;
    // Success does not imply a value: error is 0 here, yet result() must be null, so callers
    // cannot rely on the error code alone before dereferencing.
    QTest::newRow("success without value") << 0 << QByteArray() << false;
    // The message contains a two-byte UTF-8 character, and the comparison is by bytes, so any
    // re-encoding on the way would show.
    QTest::newRow("failure") << 7 << QByteArray("denied \xc3\xa4") << false;
}

void TestCloudFuture::completionRunsOnceOnLayerThread()
{
    QFETCH(int, error);
    QFETCH(QByteArray, message);
    QFETCH(bool, withValue);

    const localcloud::CompletionSource<int> source;
    const firebase::Future<int> future = source.future();
    QCOMPARE(future.status(), firebase::kFutureStatusPending);

    std::atomic<int> calls = 0;
    std::atomic<QThread *> callbackThread = nullptr;
    // Registered while the future is still pending, so the callback has to come from the
    // completing side. A failed QCOMPARE returns only from this lambda and skips the increment,
    // which the count below then reveals as well.
    future.OnCompletion([&](const firebase::Future<int> &done) {
        callbackThread = QThread::currentThread();
        QCOMPARE(done.status(), firebase::kFutureStatusComplete);
        ++calls;
    });
    // The source is captured by value; its copies complete the same future.
    localcloud::LayerThreads::run([source, error, message, withValue] {
        if (error != 0)
            source.fail(error, message.toStdString());
        else if (withValue)
            source.succeed(42);
        else
            source.succeed();
        // A second completion is ignored.
        source.fail(99, "late");
    });
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));

    QCOMPARE(calls.load(), 1);
    QVERIFY(callbackThread.load() != QThread::currentThread());
    QCOMPARE(future.status(), firebase::kFutureStatusComplete);
    QCOMPARE(future.error(), error);
    // A null and an empty message both turn into an empty QByteArray, so the success rows accept
    // either.
    QCOMPARE(QByteArray(future.error_message()), message);
    if (withValue)
        QCOMPARE(*future.result(), 42);
    else
        QVERIFY(future.result() == nullptr);
}

// With the result already there, OnCompletion runs the callback before it returns, on the calling
// thread. That is why plain locals are enough here and no waitIdle is needed.
void TestCloudFuture::completedFutureCallsBackAtOnceOnCaller()
{
    const localcloud::CompletionSource<QString> source;
    source.succeed(QStringLiteral("done"));

    QThread *callbackThread = nullptr;
    QString seen;
    source.future().OnCompletion([&](const firebase::Future<QString> &done) {
        callbackThread = QThread::currentThread();
        seen = *done.result();
    });
    QCOMPARE(callbackThread, QThread::currentThread());
    QCOMPARE(seen, QStringLiteral("done"));
}

// Copies of a future share one callback slot, so registering on the second copy displaces the
// callback set through the first.
void TestCloudFuture::laterCallbackOnAnyCopyReplacesEarlier()
{
    const localcloud::CompletionSource<void> source;
    const firebase::Future<void> first = source.future();
    const firebase::Future<void> second = first;
    QVERIFY(first == second);

    std::atomic<int> earlier = 0;
    std::atomic<int> later = 0;
    first.OnCompletion([&](const firebase::Future<void> &) { ++earlier; });
    second.OnCompletion([&](const firebase::Future<void> &) { ++later; });
    localcloud::LayerThreads::run([source] { source.succeed(); });
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));

    QCOMPARE(earlier.load(), 0);
    QCOMPARE(later.load(), 1);
}

void TestCloudFuture::droppingEveryCopyCancelsNothing()
{
    const localcloud::CompletionSource<int> source;
    std::atomic<int> seen = 0;
    {
        firebase::Future<int> future = source.future();
        future.OnCompletion([&seen](const firebase::Future<int> &done) { seen = *done.result(); });
    }
    localcloud::LayerThreads::run([source] { source.succeed(7); });
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));
    QCOMPARE(seen.load(), 7);
}

// Lets completion and registration race. If registration wins, the completing thread runs the
// callback; if completion wins, OnCompletion runs it itself. Either way each round must add
// exactly one.
void TestCloudFuture::concurrentRegistrationAndCompletionCallBackExactlyOnce()
{
    // Which side wins differs from round to round, so many repetitions are needed to meet both
    // orders.
    constexpr int rounds = 500;
    std::atomic<int> calls = 0;
    for (int round = 0; round < rounds; ++round) {
        const localcloud::CompletionSource<int> source;
        // Shared: the layer thread may still be leaving the latch when this one moves on.
        const auto start = std::make_shared<std::latch>(2);
        localcloud::LayerThreads::run([source, start] {
            start->arrive_and_wait();
            source.succeed(1);
        });
        start->arrive_and_wait();
        source.future().OnCompletion([&calls](const firebase::Future<int> &) { ++calls; });
    }
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));
    QCOMPARE(calls.load(), rounds);
}

QTEST_GUILESS_MAIN(TestCloudFuture)
#include "tst_cloudfuture.moc"
