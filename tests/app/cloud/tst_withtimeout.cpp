/*
 * Feeds a hand-driven promise into withTimeout and continueOn and checks what the returned futures
 * hold. The table-driven test replays a list of events in order, while the other tests destroy the
 * context early or finish the source from a second thread. Everything depends on the main thread's
 * event loop: posted calls and timers take effect only when a test delivers events or waits in a
 * QTRY macro.
 */
#include "cloud/withTimeout.h"

#include <QFuture>
#include <QPromise>
#include <QTest>
#include <QThread>

#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// What happens to the source, or the wait for the time limit, in the order of a row.
enum class Event { Value, ValueFromThread, Cancel, Exception, Limit };

// Differs from the fallback, and neither is 0, so the result alone tells which outcome won.
constexpr int value = 1;
constexpr int fallback = -1;
// Long enough that it never passes during a row that does not wait for it.
constexpr int neverMs = 3600000;
constexpr int shortMs = 10;

// Plays one event on the source and then delivers what it posted, so the caller can check the
// outcome straight away. The future is read only for Limit, which leaves the source untouched.
void apply(Event event, QPromise<int> &source, const QFuture<int> &limited)
{
    switch (event) {
    case Event::Value:
        source.addResult(value);
        source.finish();
        break;
    case Event::ValueFromThread:
        // Joining at once keeps the captured reference valid and ensures the source is finished
        // before posted events are delivered.
        std::thread([&source] {
            source.addResult(value);
            source.finish();
        }).join();
        break;
    case Event::Cancel:
        source.future().cancel();
        // Cancelling alone does not finish the promise, and continuations run when it finishes.
        source.finish();
        break;
    case Event::Exception:
        source.setException(std::make_exception_ptr(std::runtime_error("lost")));
        source.finish();
        break;
    case Event::Limit:
        QTRY_VERIFY_WITH_TIMEOUT(limited.isFinished(), 5000);
        return;
    }
    // Delivers calls queued for this thread without waiting for timers, so rows with the one-hour
    // limit end immediately.
    QCoreApplication::sendPostedEvents();
}

} // namespace

// Lets a list of events be stored as a test data column and fetched again by type.
Q_DECLARE_METATYPE(QList<Event>)

class TestWithTimeout : public QObject
{
    Q_OBJECT

private slots:
    void firstOutcomeWins_data();
    void firstOutcomeWins();
    void destroyedContextCompletesNothing();
    void continuationRunsOnTheContextThread();
    void continuationSkipsADestroyedContext();
};

void TestWithTimeout::firstOutcomeWins_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("expected");

    QTest::newRow("value in time") << neverMs << QList{Event::Value} << true << value;
    QTest::newRow("value from another thread") << neverMs << QList{Event::ValueFromThread} << true << value;
    QTest::newRow("value, then the limit") << shortMs << QList{Event::Value, Event::Limit} << true << value;
    QTest::newRow("cancelled source: fallback at once") << neverMs << QList{Event::Cancel} << true << fallback;
    // The limit completes the future with -1 after 10 ms; the late 1 must neither replace it nor
    // add a second result.
    QTest::newRow("limit, then a late value") << shortMs << QList{Event::Limit, Event::Value} << true << fallback;
    QTest::newRow("limit, then a cancellation") << shortMs << QList{Event::Limit, Event::Cancel} << true << fallback;
    // The expected 0 is a filler, since an unfinished row compares only the result count.
    QTest::newRow("exception waits for the limit") << neverMs << QList{Event::Exception} << false << 0;
    QTest::newRow("exception, then the limit") << shortMs << QList{Event::Exception, Event::Limit} << true << fallback;
}

void TestWithTimeout::firstOutcomeWins()
{
    QFETCH(int, ms);
    QFETCH(QList<Event>, events);
    QFETCH(bool, finished);
    QFETCH(int, expected);

    QObject context;
    QPromise<int> source;
    source.start();
    const QFuture<int> limited = withTimeout(source.future(), ms, fallback, &context);
    QVERIFY(limited.isStarted());

    for (const Event event : std::as_const(events))
        apply(event, source, limited);

    QCOMPARE(limited.isFinished(), finished);
    if (finished) {
        // Counting first exposes a second outcome that was also recorded, which reading the first
        // result would hide.
        QCOMPARE(limited.resultCount(), 1);
        QCOMPARE(limited.result(), expected);
    } else {
        QCOMPARE(limited.resultCount(), 0);
    }
}

void TestWithTimeout::destroyedContextCompletesNothing()
{
    QPromise<int> source;
    source.start();
    auto context = std::make_unique<QObject>();
    const QFuture<int> limited = withTimeout(source.future(), shortMs, fallback, context.get());
    // Destroyed while both outcomes are still pending, so neither the source nor the limit may
    // deliver a result.
    context.reset();

    source.addResult(value);
    source.finish();
    // A limit that has surely passed: a timer of the same length started later fires later.
    QObject watcher;
    bool limitPassed = false;
    QTimer::singleShot(shortMs, &watcher, [&limitPassed] { limitPassed = true; });
    QTRY_VERIFY(limitPassed);

    QCOMPARE(limited.resultCount(), 0);
}

void TestWithTimeout::continuationRunsOnTheContextThread()
{
    QObject context;
    QPromise<int> source;
    source.start();
    QThread *stepThread = nullptr;
    const QFuture<int> doubled = continueOn(&context, source.future(), [&stepThread](int value) {
        stepThread = QThread::currentThread();
        return 2 * value;
    });
    apply(Event::ValueFromThread, source, doubled);

    QTRY_VERIFY(doubled.isFinished());
    QCOMPARE(doubled.result(), 2 * value);
    // The source finished on another thread, so a step run directly there would have recorded that
    // thread instead.
    QCOMPARE(stepThread, context.thread());
}

void TestWithTimeout::continuationSkipsADestroyedContext()
{
    QPromise<int> source;
    source.start();
    auto context = std::make_unique<QObject>();
    bool stepRan = false;
    const QFuture<int> continued = continueOn(context.get(), source.future(), [&stepRan](int value) {
        stepRan = true;
        return value;
    });
    context.reset();
    apply(Event::Value, source, continued);

    QVERIFY(!stepRan);
    QCOMPARE(continued.resultCount(), 0);
}

// Creates a core application without a GUI, which supplies the event loop for the timers and
// posted calls.
QTEST_GUILESS_MAIN(TestWithTimeout)
#include "tst_withtimeout.moc"
