#include "GMCpuPool.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <latch>
#include <thread>
#include <vector>

class TestGmCpuPool : public QObject
{
    Q_OBJECT

private slots:
    // Must stay the first function to call gmCpuPool() in this process.
    void simultaneousFirstCallsShareOnePool();

    void threadCountIsAtLeastTwo_data();
    void threadCountIsAtLeastTwo();
    void poolIsNamedAndSeparate();
    void taskRunsOnPoolThread();
    void twoTasksRunSideBySide();
};

void TestGmCpuPool::simultaneousFirstCallsShareOnePool()
{
    constexpr int callerCount = 16;
    std::latch start(callerCount);
    std::vector<QThreadPool *> pools(callerCount, nullptr);
    std::vector<std::thread> callers;
    for (int i = 0; i < callerCount; ++i) {
        callers.emplace_back([&start, &pool = pools[i]] {
            start.arrive_and_wait();
            pool = gmCpuPool();
        });
    }
    for (std::thread &caller : callers)
        caller.join();

    QVERIFY(pools[0]);
    for (QThreadPool *pool : pools)
        QCOMPARE(pool, pools[0]);
    QCOMPARE(gmCpuPool(), pools[0]);
    QCOMPARE(pools[0]->objectName(), QStringLiteral("gmCpuPool"));
}

void TestGmCpuPool::threadCountIsAtLeastTwo_data()
{
    QTest::addColumn<int>("ideal");
    QTest::addColumn<int>("expected");

    QTest::newRow("unknown") << 0 << 2;
    QTest::newRow("single core") << 1 << 2;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("three") << 3 << 3;
    QTest::newRow("eight") << 8 << 8;
    QTest::newRow("sixty-four") << 64 << 64;
}

void TestGmCpuPool::threadCountIsAtLeastTwo()
{
    QFETCH(int, ideal);
    QFETCH(int, expected);
    QCOMPARE(gmCpuPoolThreadCount(ideal), expected);
}

void TestGmCpuPool::poolIsNamedAndSeparate()
{
    QThreadPool *pool = gmCpuPool();
    QVERIFY(pool);
    QVERIFY(pool != QThreadPool::globalInstance());
    QCOMPARE(pool->objectName(), QStringLiteral("gmCpuPool"));
    QCOMPARE(pool->parent(), nullptr);

    const int ideal = QThread::idealThreadCount();
    QCOMPARE(pool->maxThreadCount(), ideal < 2 ? 2 : ideal);
    QCOMPARE(pool->maxThreadCount(), gmCpuPoolThreadCount(ideal));

    // Everything else is left as Qt sets it.
    const QThreadPool defaults;
    QCOMPARE(pool->expiryTimeout(), defaults.expiryTimeout());
    QCOMPARE(pool->stackSize(), defaults.stackSize());
}

void TestGmCpuPool::taskRunsOnPoolThread()
{
    struct Where
    {
        Qt::HANDLE thread = nullptr;
        bool inCpuPool = false;
        bool inGlobalPool = false;
    };

    // Waiting on a future whose task has not started runs the task on the waiting thread, so
    // the task reports back through a semaphore before the future is read.
    QSemaphore done;
    QFuture<Where> future = QtConcurrent::run(gmCpuPool(), [&done] {
        QThread *thread = QThread::currentThread();
        const Where where{QThread::currentThreadId(), gmCpuPool()->contains(thread),
                          QThreadPool::globalInstance()->contains(thread)};
        done.release();
        return where;
    });
    QVERIFY2(done.tryAcquire(1, 10000), "the task never started on the pool");
    const Where where = future.result();
    QVERIFY(where.thread != QThread::currentThreadId());
    QVERIFY(where.inCpuPool);
    QVERIFY(!where.inGlobalPool);
}

void TestGmCpuPool::twoTasksRunSideBySide()
{
    // Both tasks must be running before either may finish: one long task must not hold up the
    // other. (The futures are read only afterwards, for the reason given above.)
    QSemaphore started;
    QSemaphore go;
    const auto task = [&started, &go] {
        started.release();
        return go.tryAcquire(1, 10000);
    };
    QFuture<bool> first = QtConcurrent::run(gmCpuPool(), task);
    QFuture<bool> second = QtConcurrent::run(gmCpuPool(), task);

    const bool bothStarted = started.tryAcquire(2, 10000);
    go.release(2);
    QVERIFY2(bothStarted, "the second task waited for the first");
    QVERIFY(first.result());
    QVERIFY(second.result());
}

QTEST_GUILESS_MAIN(TestGmCpuPool)
#include "tst_gmcpupool.moc"
