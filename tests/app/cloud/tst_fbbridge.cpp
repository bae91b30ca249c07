/*
 * Exercises the conversion of a firebase::Future into a QFuture of FbResult, checking the outcome,
 * the thread that sees it and what happens when the context or its thread goes away first. The
 * tests follow one path: create a cloud-side source, hand its future to the bridge, then complete
 * the source from a layer thread through LayerThreads::run. That order matters, because completing
 * first would leave the callback path untested. Waiting is done with QTRY_VERIFY where the test
 * thread's event loop has to keep running for delivery.
 */
#include "cloud/FbBridge.h"

#include "localcloud/CompletionSource.h"
#include "localcloud/LayerThreads.h"

#include <QFutureWatcher>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// How the cloud ends the operation behind a future.
enum class Outcome { Value, NoValue, Failure, Invalid };

// What the operation ends with. The error and message are read only for Outcome::Failure.
struct Completion
{
    Outcome outcome = Outcome::Value;
    int error = 0;
    QByteArray message;
    std::string value;
};

// One cloud operation with the given outcome. finish() ends it on a layer thread; called
// after the bridge registered, so the completion surely comes from that thread.
template<typename T>
class CloudOperation
{
public:
    // makeValue may stay empty for void, which never calls it. For other types Outcome::Value
    // needs it, since calling an empty std::function throws on the layer thread.
    explicit CloudOperation(Completion completion, std::function<T()> makeValue = {})
        : m_completion(std::move(completion))
        , m_makeValue(std::move(makeValue))
    {
    }

    firebase::Future<T> future() const
    {
        // The default-constructed future has no link to m_source, so nothing finish() does can
        // reach it.
        return m_completion.outcome == Outcome::Invalid ? firebase::Future<T>() : m_source.future();
    }

    void finish() const
    {
        // The task captures copies, not this, so it does not depend on the CloudOperation still
        // existing when it runs. A copied source completes the same future as the original.
        localcloud::LayerThreads::run([source = m_source, completion = m_completion, makeValue = m_makeValue] {
            switch (completion.outcome) {
            case Outcome::Value:
                // The branch must be chosen at compile time: a void makeValue() yields nothing
                // that could be passed to succeed().
                if constexpr (std::is_void_v<T>)
                    source.succeed();
                else
                    source.succeed(makeValue());
                break;
            // For a non-void T this ends the operation without an error but also without a value,
            // which the bridge has to tell apart from a real result.
            case Outcome::NoValue:
                source.succeed();
                break;
            case Outcome::Failure:
                source.fail(completion.error, completion.message.toStdString());
                break;
            case Outcome::Invalid:
                break;
            }
        });
    }

private:
    localcloud::CompletionSource<T> m_source;
    Completion m_completion;
    std::function<T()> m_makeValue;
};

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestFbBridge : public QObject
{
    Q_OBJECT

private slots:
    void convertResolvesOnContextThread_data();
    void convertResolvesOnContextThread();
    void convertVoidAndIgnore_data();
    void convertVoidAndIgnore();
    void contextGoneFirstStillResolvesWithoutContinuation();
    void contextOnWorkerThreadGetsResultThere();
    void contextThreadEndedStillResolves();
    void contextsDyingWhileResultsArriveStayConsistent();
};

void TestFbBridge::convertResolvesOnContextThread_data()
{
    // The first four columns drive the cloud side, the other five are what the caller must see. An
    // error of -1 marks failures that carry no cloud code, and value stays 0 whenever ok is false.
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("sdkError");
    QTest::addColumn<QByteArray>("sdkMessage");
    QTest::addColumn<QString>("sdkValue");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("transformCalled");

    // "abcd" has four characters and the transform returns the length, hence the expected value 4.
    QTest::newRow("value transformed")
        << Outcome::Value << 0 << QByteArray() << "abcd" << true << 0 << QString() << 4 << true;
    QTest::newRow("cloud code and UTF-8 message kept")
        << Outcome::Failure << 7 << QByteArray("Zugriff verweigert: \xc3\xbc\xe2\x82\xac") << "" << false
        << 7 << QString::fromUtf8("Zugriff verweigert: \xc3\xbc\xe2\x82\xac") << 0 << false;
    QTest::newRow("failure without message")
        << Outcome::Failure << 5 << QByteArray() << "" << false << 5 << QString() << 0 << false;
    // The operation succeeds with nothing to transform, so the transform must not be called and
    // the bridge supplies its own message.
    QTest::newRow("no result")
        << Outcome::NoValue << 0 << QByteArray() << "" << false << -1
        << QStringLiteral("null Firebase result") << 0 << false;
    // The transform throws on this text. The exception must not escape on the layer thread; its
    // what() text becomes the message of a failed result.
    QTest::newRow("transform throws")
        << Outcome::Value << 0 << QByteArray() << "throw" << false << -1
        << QStringLiteral("field has the wrong type") << 0 << true;
    QTest::newRow("invalid future")
        << Outcome::Invalid << 0 << QByteArray() << "" << false << -1 << QString() << 0 << false;
}

void TestFbBridge::convertResolvesOnContextThread()
{
    QFETCH(Outcome, outcome);
    QFETCH(int, sdkError);
    QFETCH(QByteArray, sdkMessage);
    QFETCH(QString, sdkValue);
    QFETCH(bool, ok);
    QFETCH(int, error);
    QFETCH(QString, message);
    QFETCH(int, value);
    QFETCH(bool, transformCalled);

    QObject context;
    // Atomic because the transform writes these away from the test thread. The continuation's
    // variables below can be plain, as it runs on the context's thread, which is this one.
    std::atomic<bool> called = false;
    std::atomic<QThread *> transformThread = nullptr;
    const CloudOperation<std::string> operation({outcome, sdkError, sdkMessage, sdkValue.toStdString()},
                                                [sdkValue] { return sdkValue.toStdString(); });
    QFuture<FbResult<int>> future = FbBridge::convert(operation.future(), &context, [&](const std::string &text) {
        called = true;
        transformThread = QThread::currentThread();
        if (text == "throw")
            throw std::runtime_error("field has the wrong type");
        return int(text.size());
    });

    QThread *deliveryThread = nullptr;
    bool continued = false;
    future.then(&context, [&](const FbResult<int> &) {
        continued = true;
        deliveryThread = QThread::currentThread();
    });
    // An invalid future never calls back, so it is settled before convert returns.
    QCOMPARE(future.isFinished(), outcome == Outcome::Invalid);
    // For the invalid row this completes nothing; the continuation still has to arrive.
    operation.finish();
    QTRY_VERIFY(continued);

    const FbResult<int> result = future.result();
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.error, error);
    QCOMPARE(result.message, message);
    QCOMPARE(result.value, value);
    QCOMPARE(called.load(), transformCalled);
    // The transform is expected off the test thread, while the continuation is expected on it.
    if (transformCalled)
        QVERIFY(transformThread.load() != QThread::currentThread());
    QCOMPARE(deliveryThread, QThread::currentThread());
}

void TestFbBridge::convertVoidAndIgnore_data()
{
    QTest::addColumn<bool>("ignore");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("sdkError");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");

    // Both adapters must agree on these three outcomes, giving six rows with the prefix keeping
    // their names distinct.
    for (const bool ignore : {false, true}) {
        const QByteArray adapter = ignore ? "ignore: " : "void: ";
        QTest::newRow(adapter + "success")
            << ignore << Outcome::Value << 0 << true << 0 << QString();
        QTest::newRow(adapter + "failure")
            << ignore << Outcome::Failure << 6 << false << 6 << QStringLiteral("already there");
        QTest::newRow(adapter + "invalid future")
            << ignore << Outcome::Invalid << 0 << false << -1 << QString();
    }
    // Only a value-less success separates the two: convertIgnore needs no value.
    QTest::newRow("ignore: success without value")
        << true << Outcome::NoValue << 0 << true << 0 << QString();
}

void TestFbBridge::convertVoidAndIgnore()
{
    QFETCH(bool, ignore);
    QFETCH(Outcome, outcome);
    QFETCH(int, sdkError);
    QFETCH(bool, ok);
    QFETCH(int, error);
    QFETCH(QString, message);

    QObject context;
    auto keepAlive = std::make_shared<int>(1);
    // The bridge receives the only strong reference, so the weak pointer shows whether it still
    // holds the keep-alive.
    const std::weak_ptr<int> watch = keepAlive;
    const Completion completion{outcome, sdkError, "already there", {}};
    const CloudOperation<quint64> sized(completion, [] { return quint64(1024); });
    const CloudOperation<void> plain(completion);
    // Only the chosen branch is evaluated, so keepAlive is moved exactly once.
    QFuture<FbResult<void>> future = ignore
        ? FbBridge::convertIgnore(sized.future(), &context, std::move(keepAlive))
        : FbBridge::convertVoid(plain.future(), &context, std::move(keepAlive));
    // While the operation is pending the keep-alive must survive; with an invalid future it is
    // already released when the call returns.
    QCOMPARE(watch.expired(), outcome == Outcome::Invalid);
    ignore ? sized.finish() : plain.finish();

    QTRY_VERIFY(future.isFinished());
    const FbResult<void> result = future.result();
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.error, error);
    QCOMPARE(result.message, message);
    // The keep-alive is released once the result is delivered.
    QTRY_VERIFY(watch.expired());
}

void TestFbBridge::contextGoneFirstStillResolvesWithoutContinuation()
{
    auto context = std::make_unique<QObject>();
    const localcloud::CompletionSource<std::string> source;
    QFuture<FbResult<QString>> future = FbBridge::convert(
        source.future(), context.get(), [](const std::string &text) { return QString::fromStdString(text); });
    // Qt 6.4 asserts on a then() continuation whose context dies first, so the context-bound
    // continuation is a watcher owned by the context.
    bool continued = false;
    // As a child of the context the watcher is destroyed with it, so its finished signal can no
    // longer set the flag.
    auto *watcher = new QFutureWatcher<FbResult<QString>>(context.get());
    connect(watcher, &QFutureWatcherBase::finished, context.get(), [&continued] { continued = true; });
    watcher->setFuture(future);

    // The context has to die before the source completes; the result must still be transformed and
    // stored.
    context.reset();
    localcloud::LayerThreads::run([source] { source.succeed("late"); });

    QTRY_VERIFY(future.isFinished());
    QCOMPARE(future.result().value, QStringLiteral("late"));
    // The flag is checked only after this wait, so that a wrongly run continuation has had its
    // chance to set it.
    QVERIFY(localcloud::LayerThreads::waitIdle(5000));
    QVERIFY(!continued);
}

void TestFbBridge::contextOnWorkerThreadGetsResultThere()
{
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);

    const localcloud::CompletionSource<void> source;
    QFuture<FbResult<void>> future = FbBridge::convertVoid(source.future(), &context);
    std::atomic<QThread *> deliveryThread = nullptr;
    // Launch::Sync runs the continuation in whichever thread finishes the future, revealing where
    // the bridge delivers. It must be attached before completion, otherwise it would run right
    // here.
    future.then(QtFuture::Launch::Sync,
                [&deliveryThread](const FbResult<void> &) { deliveryThread = QThread::currentThread(); });
    localcloud::LayerThreads::run([source] { source.succeed(); });

    QTRY_VERIFY(deliveryThread.load());
    QCOMPARE(deliveryThread.load(), &worker);
    QVERIFY(future.result().ok);
    // A QThread must not be destroyed while running, so the worker is stopped first.
    worker.quit();
    QVERIFY(worker.wait(5000));
}

void TestFbBridge::contextThreadEndedStillResolves()
{
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);

    const localcloud::CompletionSource<void> source;
    QFuture<FbResult<void>> future = FbBridge::convertVoid(source.future(), &context);
    // The context still exists, but its thread no longer runs an event loop. A result merely
    // queued to it would never be handled, so the future must finish another way.
    worker.quit();
    QVERIFY(worker.wait(5000));
    localcloud::LayerThreads::run([source] { source.fail(14, "offline"); });

    QTRY_VERIFY(future.isFinished());
    QCOMPARE(future.result().error, 14);
}

void TestFbBridge::contextsDyingWhileResultsArriveStayConsistent()
{
    constexpr int count = 300;
    std::vector<std::unique_ptr<QObject>> contexts;
    std::vector<QFuture<FbResult<void>>> futures;
    std::vector<localcloud::CompletionSource<void>> sources(count);
    for (int i = 0; i < count; ++i) {
        contexts.push_back(std::make_unique<QObject>());
        // All conversions are registered before the first completion, each with its own
        // keep-alive.
        futures.push_back(FbBridge::convertVoid(sources[i].future(), contexts.back().get(),
                                                std::make_shared<int>(i)));
    }
    for (int i = 0; i < count; ++i) {
        // Completion runs concurrently with this loop. Even-numbered contexts, 150 of the 300, are
        // destroyed right after the hand-off, so destruction can fall before, during or after
        // delivery.
        localcloud::LayerThreads::run([source = sources[i]] { source.succeed(); });
        if (i % 2 == 0)
            contexts[i].reset();
    }
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    for (const QFuture<FbResult<void>> &future : futures) {
        // Checked without retrying: once the wait has returned, each future must be finished,
        // whether or not its context survived. Checking first also keeps result() from blocking.
        QVERIFY(future.isFinished());
        QVERIFY(future.result().ok);
    }
}

// Provides a QCoreApplication, and so the event loop that queued deliveries need, without
// requiring a GUI.
QTEST_GUILESS_MAIN(TestFbBridge)
#include "tst_fbbridge.moc"
