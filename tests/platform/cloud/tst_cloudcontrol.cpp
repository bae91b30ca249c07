/*
 * Exercises the local cloud backend through the ordinary Firebase C++ calls and checks the tools
 * that other tests lean on: injected faults, hold gates, closing, and waiting for work to end. A
 * test usually sets faults or gates on the backend first, then starts calls, and compares the
 * future's status and error with what the backend stored. Futures are settled on other threads, so
 * checks go through finished, waitIdle or the QTRY macros before they read a result. The fixture
 * is rebuilt for each test and data row, which keeps a leftover fault or closed gate from reaching
 * the next one.
 */
#include "CloudFixture.h"
#include "CloudTestSupport.h"

#include "firebase/functions.h"
#include "firebase/storage.h"
#include "localcloud/CallableCall.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Faults.h"
#include "localcloud/FileStore.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/HoldGates.h"
#include "localcloud/LayerThreads.h"
#include "localcloud/ServiceTasks.h"

#include <QThreadPool>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

using namespace firebase::firestore;
using localcloud::Fault;

namespace {

// The service names under which faults are added and gates are held; a data row also passes one to
// startCall to choose the API it calls.
const QString firestoreService = QStringLiteral("firestore");
const QString storageService = QStringLiteral("storage");
const QString functionsService = QStringLiteral("functions");
const QString authService = QStringLiteral("auth");
// Twelve bytes, against the nine of CallBuffers::upload, so the size of the stored object alone
// tells whether an upload replaced it.
const QByteArray fileContent = QByteArrayLiteral("stored bytes");

// Builds a document with the single field v. Tests read that field back by name, so the name here
// and in their checks must stay the same.
MapFieldValue value(int64_t v)
{
    return MapFieldValue{{"v", FieldValue::Integer(v)}};
}

// The buffers a file or function call made by a data row works with. They outlive the backend,
// which may still finish a delayed call when it closes.
struct CallBuffers
{
    // Must differ in length from fileContent, because the tests compare sizes and not bytes.
    QByteArray upload = QByteArrayLiteral("new bytes");
    // Has room for the whole twelve-byte object, so getBytes is not cut short by its buffer.
    QByteArray download = QByteArray(64, '\0');
    QTemporaryDir downloads;
    // Built from downloads, so it must stay declared after it: members are initialised in the
    // order of declaration.
    QString localFile = downloads.filePath(QStringLiteral("scan.bin"));
};

// Asks for the signed-in user whenever sign-in changes, as the program's own listeners do.
class UserAskingListener : public firebase::auth::AuthStateListener
{
public:
    // Calls back into Auth from inside the notification. That makes it a probe for deadlock: if
    // closing held something that current_user needs, the notification could not return.
    void OnAuthStateChanged(firebase::auth::Auth *auth) override
    {
        users.append(QString::fromStdString(auth->current_user().email()));
    }

    // One entry for each notification, in order; an empty string means that no email was to be had
    // at that moment.
    QStringList users;
};

// Starts the call of service and operation that a data row names, on the object or function at
// path; a sign-in is for the email at path, a token refresh for the signed-in user.
firebase::FutureBase startCall(const QString &service, const QString &operation, const QString &path,
                               CallBuffers &buffers)
{
    // Returns FutureBase because the calls have different result types; the callers need no more
    // than status, error and whether a result exists.
    firebase::App *app = firebase::App::GetInstance();
    // Any auth operation other than getToken counts as a sign-in.
    if (service == authService) {
        auto *auth = firebase::auth::Auth::GetAuth(app);
        if (operation == QLatin1String("getToken"))
            return auth->current_user().GetToken(true);
        // The temporary byte array from toUtf8 lives until the end of the full expression, so the
        // pointer holds for the duration of the call. The same goes for the other paths converted
        // below.
        return auth->SignInWithEmailAndPassword(path.toUtf8().constData(), "correct horse");
    }
    // The operation is not looked at here, since a function can only be called. The argument is 7,
    // for which the registered function twice would answer 14; the tests check that an answer
    // exists, not its value.
    if (service == functionsService) {
        auto *functions = firebase::functions::Functions::GetInstance(app);
        return functions->GetHttpsCallable(path.toUtf8().constData()).Call(firebase::Variant(int64_t(7)));
    }
    firebase::storage::StorageReference object =
        firebase::storage::Storage::GetInstance(app)->GetReference(path.toUtf8().constData());
    // Only pointers into buffers are handed over, and a delayed or held call may use them after
    // this function has returned. The caller must therefore keep buffers alive until the call has
    // ended or the backend is closed.
    if (operation == QLatin1String("putBytes"))
        return object.PutBytes(buffers.upload.constData(), size_t(buffers.upload.size()));
    if (operation == QLatin1String("getBytes"))
        return object.GetBytes(buffers.download.data(), size_t(buffers.download.size()));
    if (operation == QLatin1String("getFile"))
        return object.GetFile(buffers.localFile.toUtf8().constData());
    if (operation == QLatin1String("getMetadata"))
        return object.GetMetadata();
    // Whatever operation is not named above ends here, so a misspelt storage row would delete the
    // object.
    return object.Delete();
}

} // namespace

// Qt Test runs the private slots in the order of declaration and feeds each test from the slot of
// the same name ending in _data, if there is one. init and cleanup run around every data row, not
// just around every test function.
class TestCloudControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void faultsMatchServiceOperationAndPath_data();
    void faultsMatchServiceOperationAndPath();
    void readFaults_data();
    void readFaults();
    void failedWriteLeavesNothingBehind();
    void delayedAnswerComesLater();
    void listenerErrorEndsTheListener();
    void denialLastsUntilForcedRefresh();
    void signInFaults_data();
    void signInFaults();
    void closingFinishesADelayedSignInThatCallsBack();
    void closingWaitsForAQueuedTokenRefresh();
    void workStartedWhileClosingFails_data();
    void workStartedWhileClosingFails();
    void holdGatesCountCallsInFlight();
    void serviceFaults_data();
    void serviceFaults();
    void gatePeakIsTheCallersConcurrency();
    void waitIdleReportsWorkStillHeld();
    void admittedCallsGoOnWhileLaterOnesWait();
    void callsOfAServiceAreAdmittedInTheOrderTheyCame();
    void heldCallsLeaveTheLayerToOthers();
    void waitQuietLeavesHeldCallsWaiting();
    void transactionMayWaitForAnotherService();
    void seededDocumentsReachListenersOfEveryDevice();

private:
    std::unique_ptr<CloudFixture> m_cloud;
    // A member and not a local of the tests, because a failed QCOMPARE returns from the test at
    // once while a call may still be using the buffers. They stay until cleanup has taken the
    // backend down.
    std::unique_ptr<CallBuffers> m_buffers;
};

// A new fixture brings a new backend, with Ada signed in and no faults or gates set.
void TestCloudControl::init()
{
    m_cloud = std::make_unique<CloudFixture>();
}

// Runs after a failed check too, so it may find gates still closed. They are opened first, to
// leave no call waiting at a gate when the fixture goes.
void TestCloudControl::cleanup()
{
    // A test may have closed the backend itself.
    if (localcloud::Backend *backend = localcloud::Backend::current())
        backend->gates().releaseAll();
    // The fixture must go before the buffers: closing cuts delays short, and a call that finishes
    // then may still use them.
    m_cloud.reset();
    m_buffers.reset();
}

// An empty operation or path matches anything, and times 0 means no limit.
void TestCloudControl::faultsMatchServiceOperationAndPath_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("times");
    QTest::addColumn<QList<bool>>("applied");

    // Calls in order: get a, set a, get b, get a, get a.
    QTest::newRow("once, any call") << "" << "" << 1 << QList<bool>{true, false, false, false, false};
    // The first get of a uses one of the two, the set and the get of b do not match and use none,
    // the fourth call uses the second, and the fifth finds the fault spent.
    QTest::newRow("gets of a, twice") << "get" << "a" << 2 << QList<bool>{true, false, false, true, false};
    QTest::newRow("sets, every time") << "set" << "" << 0 << QList<bool>{false, true, false, false, false};
    QTest::newRow("every call of b") << "" << "b" << 0 << QList<bool>{false, false, true, false, false};
}

// Works on a Faults object of its own, without the fixture's backend. take both asks for a
// matching fault and uses it up, so the order of the calls decides the outcome.
void TestCloudControl::faultsMatchServiceOperationAndPath()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(int, times);
    QFETCH(QList<bool>, applied);

    localcloud::Faults faults;
    faults.add(firestoreService, operation, path, Fault::failing(13), times);
    const QList<std::pair<QString, QString>> calls{{"get", "a"}, {"set", "a"}, {"get", "b"}, {"get", "a"}, {"get", "a"}};
    QList<bool> taken;
    for (const auto &[callOperation, callPath] : calls)
        taken.append(faults.take(firestoreService, callOperation, callPath).has_value());
    QCOMPARE(taken, applied);
    // The row for every call of b gives this check its weight: there the fault is unlimited and
    // fits operation and path, so only the service can keep it from matching.
    QVERIFY(!faults.take(QStringLiteral("storage"), QStringLiteral("get"), QStringLiteral("b")));
}

// A kind of -1 stands for a fault placed on another document. The error is compared for completed
// futures only, so its value in the rows for invalid and pending futures has no effect.
void TestCloudControl::readFaults_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("hasResult");

    QTest::newRow("code") << int(Fault::Kind::Code) << int(firebase::kFutureStatusComplete) << 13 << false;
    QTest::newRow("no result") << int(Fault::Kind::NoResult) << int(firebase::kFutureStatusComplete) << 0 << false;
    QTest::newRow("invalid future") << int(Fault::Kind::InvalidFuture) << int(firebase::kFutureStatusInvalid) << -1 << false;
    QTest::newRow("hang") << int(Fault::Kind::Hang) << int(firebase::kFutureStatusPending) << 0 << false;
    QTest::newRow("other path only") << -1 << int(firebase::kFutureStatusComplete) << 0 << true;
}

void TestCloudControl::readFaults()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(bool, hasResult);

    Fault fault;
    // For -1 the fault is a plain error code, but it is put on notes/other, so the read of
    // notes/one must succeed.
    fault.kind = kind < 0 ? Fault::Kind::Code : Fault::Kind(kind);
    fault.code = 13;
    m_cloud->backend()->faults().add(firestoreService, QStringLiteral("get"),
                                     kind < 0 ? QStringLiteral("notes/other") : QStringLiteral("notes/one"), fault);
    m_cloud->backend()->documents().seed(QStringLiteral("notes/one"), value(1));
    const auto read = m_cloud->firestore->Document("notes/one").Get();
    // Must succeed in the hang row as well: a call that hangs on a fault does not count as
    // unfinished work, although its future stays pending for good.
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QCOMPARE(int(read.status()), status);
    // A pending or invalid future has neither error nor result to compare.
    if (status == firebase::kFutureStatusComplete) {
        QCOMPARE(read.error(), error);
        QCOMPARE(read.result() != nullptr, hasResult);
    }
}

// Follows a refused write from the listener's side: the device shows its own write at once and
// takes it back when the backend refuses it.
void TestCloudControl::failedWriteLeavesNothingBehind()
{
    // The empty path makes the fault fit a set of any document. Without a count it serves for one
    // call, which is why the second set below succeeds.
    m_cloud->backend()->faults().add(firestoreService, QStringLiteral("set"), {}, Fault::failing(14, QStringLiteral("unreachable")));
    Recorder recorder;
    const DocumentReference document = m_cloud->firestore->Document("notes/failed");
    ListenerRegistration registration = document.AddSnapshotListener(recorder.forDocument());
    const auto write = finished(document.Set(value(3)));
    QCOMPARE(write.error(), 14);
    QCOMPARE(write.error_message(), "unreachable");
    QVERIFY(localcloud::Backend::waitIdle(5000));
    // No document, then the local value 3 not yet confirmed, then no document again after the
    // refusal.
    QCOMPARE(recorder.lines(), (QStringList{"-", "3 pending", "-"}));
    QVERIFY(!m_cloud->backend()->documents().document(QStringLiteral("notes/failed")));
    QCOMPARE(finished(document.Set(value(4))).error(), 0);
    registration.Remove();
}

// A delay must hold back its own call only. The slow read would take ten minutes, so the quick one
// can finish only if it does not queue behind it.
void TestCloudControl::delayedAnswerComesLater()
{
    m_cloud->backend()->faults().add(firestoreService, QStringLiteral("get"), QStringLiteral("notes/slow"),
                                     Fault::delay(600'000));
    m_cloud->backend()->faults().add(firestoreService, QStringLiteral("get"), QStringLiteral("notes/quick"),
                                     Fault::delay(1));
    const auto slow = m_cloud->firestore->Document("notes/slow").Get();
    QCOMPARE(finished(m_cloud->firestore->Document("notes/quick").Get()).error(), 0);
    // A delayed call counts as unfinished work, unlike a hung one. The read is left pending at the
    // end of the test, and closing the fixture cuts its delay short.
    QVERIFY(!localcloud::Backend::waitIdle(50));
    QCOMPARE(slow.status(), firebase::kFutureStatusPending);
}

void TestCloudControl::listenerErrorEndsTheListener()
{
    m_cloud->backend()->faults().add(firestoreService, QStringLiteral("listen"), QStringLiteral("notes/l"),
                                     Fault::listenerError(14));
    Recorder recorder;
    const DocumentReference document = m_cloud->firestore->Document("notes/l");
    ListenerRegistration registration = document.AddSnapshotListener(recorder.forDocument());
    // The write and the wait give a listener that is still alive the chance to report a snapshot;
    // without them the single line expected below would prove little.
    QCOMPARE(finished(document.Set(value(1))).error(), 0);
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QCOMPARE(recorder.lines(), QStringList{"error 14"});
    registration.Remove();
}

// This fault is not used up by the calls it refuses. It ends when the token is fetched anew with
// GetToken(true), while GetToken(false) succeeds and leaves the denial in place.
void TestCloudControl::denialLastsUntilForcedRefresh()
{
    m_cloud->backend()->faults().add(firestoreService, QStringLiteral("set"), {}, Fault::denyUntilRefresh());
    const DocumentReference document = m_cloud->firestore->Document("notes/denied");
    QCOMPARE(finished(document.Set(value(1))).error(), 7);
    QCOMPARE(finished(document.Set(value(2))).error(), 7);

    auto *auth = firebase::auth::Auth::GetAuth(m_cloud->app);
    QCOMPARE(finished(auth->current_user().GetToken(false)).error(), 0);
    QCOMPARE(finished(document.Set(value(3))).error(), 7);
    QCOMPARE(finished(auth->current_user().GetToken(true)).error(), 0);
    QCOMPARE(finished(document.Set(value(4))).error(), 0);
    // Holds the value of the fourth write, the one made after the forced refresh.
    QCOMPARE(m_cloud->backend()->documents().document(QStringLiteral("notes/denied"))->at("v").integer_value(), 4);
}

// settles tells whether waitIdle is expected to see the work end; in the delay row it must run out
// of time instead.
void TestCloudControl::signInFaults_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("settles");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");

    QTest::newRow("code") << int(Fault::Kind::Code) << true << int(firebase::kFutureStatusComplete) << 19;
    QTest::newRow("no result") << int(Fault::Kind::NoResult) << true << int(firebase::kFutureStatusComplete) << 0;
    QTest::newRow("invalid future") << int(Fault::Kind::InvalidFuture) << true << int(firebase::kFutureStatusInvalid)
                                    << -1;
    QTest::newRow("hang") << int(Fault::Kind::Hang) << true << int(firebase::kFutureStatusPending) << 0;
    // Closing the backend cuts the delay short; the fixture's close shows it.
    QTest::newRow("delay") << int(Fault::Kind::Delay) << false << int(firebase::kFutureStatusPending) << 0;
}

void TestCloudControl::signInFaults()
{
    QFETCH(int, kind);
    QFETCH(bool, settles);
    QFETCH(int, status);
    QFETCH(int, error);

    Fault fault;
    fault.kind = Fault::Kind(kind);
    // Code and delay are filled in for all rows, and the kind decides which of them matters.
    fault.code = 19;
    fault.delayMs = 600'000;
    m_cloud->backend()->faults().add(QStringLiteral("auth"), QStringLiteral("signIn"), QStringLiteral("bob@example.com"), fault);
    auto *auth = firebase::auth::Auth::GetAuth(m_cloud->app);
    const auto signIn = auth->SignInWithEmailAndPassword("bob@example.com", "correct horse");
    // The delay row always uses up its whole timeout, so it gets a short one; the others return as
    // soon as the work is done.
    QCOMPARE(localcloud::Backend::waitIdle(settles ? 5000 : 100), settles);
    QCOMPARE(int(signIn.status()), status);
    if (status == firebase::kFutureStatusComplete)
        QCOMPARE(signIn.error(), error);
    // Ada must stay signed in whatever the fault. This includes the row without a result, where
    // the sign-in completes with error 0 and still does not switch the user.
    QCOMPARE(QString::fromStdString(auth->current_user().uid()), m_cloud->adaUid);
}

void TestCloudControl::closingFinishesADelayedSignInThatCallsBack()
{
    // Leaked on purpose if closing never ends: a layer thread is then stuck inside it.
    auto listener = std::make_unique<UserAskingListener>();
    auto *auth = firebase::auth::Auth::GetAuth(m_cloud->app);
    auth->AddAuthStateListener(listener.get());
    // Lets the notification that follows registration arrive first, so that Ada's entry is in the
    // list before Bob's sign-in starts.
    QVERIFY(localcloud::Backend::waitIdle(5000));
    m_cloud->backend()->faults().add(QStringLiteral("auth"), QStringLiteral("signIn"), QStringLiteral("bob@example.com"),
                                     Fault::delay(600'000));
    const auto signIn = auth->SignInWithEmailAndPassword("bob@example.com", "correct horse");

    // Closing cuts the delay short and waits for the sign-in, whose listener asks for the
    // current backend meanwhile.
    std::atomic<bool> closed = false;
    // Closing runs on a thread of its own so that the test can notice when it does not end,
    // instead of hanging with it.
    std::thread closer([&closed] {
        localcloud::Backend::close();
        closed = true;
    });
    const bool finished = QTest::qWaitFor([&closed] { return closed.load(); }, 10000);
    if (!finished) {
        closer.detach();
        (void)listener.release();
        QFAIL("closing the backend waits for a sign-in that waits for closing to end");
    }
    closer.join();
    // Comes after the join, when the sign-in has finished and the listener has had its call.
    auth->RemoveAuthStateListener(listener.get());
    QCOMPARE(signIn.status(), firebase::kFutureStatusComplete);
    QCOMPARE(signIn.error(), 0);
    // Ada comes from the registration. The empty entry comes from Bob's sign-in during closing:
    // the sign-in reports success, but current_user has no email to give by then.
    QCOMPARE(listener->users, (QStringList{"ada@example.com", ""}));
}

void TestCloudControl::closingWaitsForAQueuedTokenRefresh()
{
    const firebase::auth::User user = firebase::auth::Auth::GetAuth(m_cloud->app)->current_user();
    // Keeps the layer from starting the refresh until release is called, which is what leaves it
    // in the queue.
    cloudtest::LayerBlock block;
    const auto refresh = user.GetToken(true);

    // The refresh is still queued when closing starts; the device it reads must outlive it.
    std::thread closer([] { localcloud::Backend::close(); });
    // current() turns null while close() is still waiting for work, so it serves as the sign that
    // closing has begun. Releasing the block before that could let the refresh run ahead of
    // closing and miss the case.
    QTRY_VERIFY(!localcloud::Backend::current());
    block.release();
    closer.join();
    // Work queued before closing is carried out and succeeds; work that starts later fails, as
    // workStartedWhileClosingFails shows.
    QCOMPARE(refresh.status(), firebase::kFutureStatusComplete);
    QCOMPARE(refresh.error(), 0);
}

void TestCloudControl::workStartedWhileClosingFails_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("error");

    // Each service's code for a backend it cannot reach.
    QTest::newRow("auth signIn") << authService << "signIn" << int(firebase::auth::kAuthErrorNetworkRequestFailed);
    QTest::newRow("auth getToken") << authService << "getToken" << int(firebase::auth::kAuthErrorNetworkRequestFailed);
    QTest::newRow("functions call") << functionsService << "call" << int(firebase::functions::kErrorUnavailable);
    for (const char *operation : {"putBytes", "getBytes", "getFile", "getMetadata", "delete"}) {
        QTest::addRow("storage %s", operation) << storageService << operation
                                               << int(firebase::storage::kErrorRetryLimitExceeded);
    }
}

void TestCloudControl::workStartedWhileClosingFails()
{
    QFETCH(QString, service);
    QFETCH(QString, operation);
    QFETCH(int, error);

    localcloud::Backend *backend = m_cloud->backend();
    const QString objectPath = QStringLiteral("gmr_cases/%1/scan.bin").arg(m_cloud->adaUid);
    QVERIFY(backend->files().write(objectPath, fileContent, QStringLiteral("application/octet-stream")));
    // Doubles its argument. What matters here is the call log, which would show an entry if the
    // function had run.
    backend->functions().registerFunction(QStringLiteral("twice"), [](const localcloud::CallableCall &call) {
        return localcloud::CallableReply{0, {}, QJsonValue(call.data.toInteger() * 2)};
    });
    QString path = objectPath;
    if (service == functionsService)
        path = QStringLiteral("twice");
    else if (service == authService)
        path = QStringLiteral("bob@example.com");
    m_buffers = std::make_unique<CallBuffers>();

    // Closing has begun: a caller that found the backend before still reaches it.
    backend->tasks().close();
    // The call must still give a future that completes with an error; one left pending would keep
    // a caller waiting during shutdown.
    const firebase::FutureBase call = startCall(service, operation, path, *m_buffers);
    QCOMPARE(finished(call).error(), error);

    // Nothing ran.
    QCOMPARE(backend->files().object(objectPath)->size, fileContent.size());
    QVERIFY(backend->functions().callLog(QStringLiteral("twice")).isEmpty());
    QCOMPARE(QString::fromStdString(firebase::auth::Auth::GetAuth(m_cloud->app)->current_user().uid()), m_cloud->adaUid);
}

// The gate belongs to the backend and not to a device, so calls from Ada and Bob add up at the
// same gate.
void TestCloudControl::holdGatesCountCallsInFlight()
{
    localcloud::HoldGates &gates = m_cloud->backend()->gates();
    gates.hold(firestoreService, QStringLiteral("set"));
    const auto fromAda = m_cloud->firestore->Document("notes/ada").Set(value(1));
    // Calls made from here on come from Bob's device.
    m_cloud->bob->makeCurrent();
    const auto fromBob = m_cloud->firestore->Document("notes/bob").Set(value(2));
    // Calls reach the gate on other threads, some time after Set has returned, so the count has to
    // be polled.
    QTRY_COMPARE(gates.inFlight(firestoreService, QStringLiteral("set")), 2);
    QCOMPARE(fromAda.status(), firebase::kFutureStatusPending);
    // A held call has had no effect yet: the gate stands before the write, not between the write
    // and its answer.
    QVERIFY(!m_cloud->backend()->documents().document(QStringLiteral("notes/ada")));

    gates.release(firestoreService, QStringLiteral("set"));
    QCOMPARE(finished(fromAda).error(), 0);
    QCOMPARE(finished(fromBob).error(), 0);
    // Polled again, as the count may drop a little after the future completes. The peak below
    // keeps its value when the count returns to zero.
    QTRY_COMPARE(gates.inFlight(firestoreService, QStringLiteral("set")), 0);
    QCOMPARE(gates.peak(firestoreService, QStringLiteral("set")), 2);
}

// Crosses six calls with seven cases, which makes 42 rows. ran says whether the operation took
// effect, and hasResult whether the future carries a value.
void TestCloudControl::serviceFaults_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("settles");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("hasResult");
    QTest::addColumn<bool>("ran");

    constexpr int none = -1;
    const QList<std::pair<QString, QString>> calls{
        {storageService, "putBytes"}, {storageService, "getBytes"},   {storageService, "getFile"},
        {storageService, "getMetadata"}, {storageService, "delete"}, {functionsService, "call"},
    };
    for (const auto &call : calls) {
        const QString &service = call.first;
        const QString &operation = call.second;
        // Delete gives a future without a value, so hasResult is false for it even when it
        // succeeds.
        const bool valued = operation != QLatin1String("delete");
        // Starts a row with its name and first two columns. Each use below must stream the other
        // six in the order declared: kind, settles, status, error, hasResult, ran.
        const auto row = [&](const char *kind) -> QTestData & {
            return QTest::addRow("%s %s, %s", qPrintable(service), qPrintable(operation), kind) << service << operation;
        };
        const int complete = firebase::kFutureStatusComplete;
        const int pending = firebase::kFutureStatusPending;
        row("no fault") << none << true << complete << 0 << valued << true;
        row("code") << int(Fault::Kind::Code) << true << complete << 13 << false << false;
        row("no result") << int(Fault::Kind::NoResult) << true << complete << 0 << false << false;
        row("invalid future") << int(Fault::Kind::InvalidFuture) << true << int(firebase::kFutureStatusInvalid) << -1
                               << false << false;
        row("hang") << int(Fault::Kind::Hang) << true << pending << 0 << false << false;
        row("delay") << int(Fault::Kind::Delay) << false << pending << 0 << false << false;
        row("denied until refresh") << int(Fault::Kind::DenyUntilRefresh) << true << complete << 7 << false << false;
    }
}

void TestCloudControl::serviceFaults()
{
    QFETCH(QString, service);
    QFETCH(QString, operation);
    QFETCH(int, kind);
    QFETCH(bool, settles);
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(bool, hasResult);
    QFETCH(bool, ran);

    localcloud::Backend *backend = m_cloud->backend();
    const QString objectPath = QStringLiteral("gmr_cases/%1/scan.bin").arg(m_cloud->adaUid);
    const bool upload = operation == QLatin1String("putBytes");
    QVERIFY(backend->files().write(objectPath, fileContent, QStringLiteral("application/octet-stream")));
    backend->functions().registerFunction(QStringLiteral("twice"), [](const localcloud::CallableCall &call) {
        return localcloud::CallableReply{0, {}, QJsonValue(call.data.toInteger() * 2)};
    });
    const QString path = service == storageService ? objectPath : QStringLiteral("twice");
    if (kind >= 0) {
        Fault fault;
        fault.kind = Fault::Kind(kind);
        // Denials use 7 and plain failures 13. The fault on the other path uses 14, so an error
        // from the wrong fault would show up in the comparison.
        fault.code = kind == int(Fault::Kind::DenyUntilRefresh) ? 7 : 13;
        fault.delayMs = 600'000;
        // A fault for another path must leave the call alone.
        backend->faults().add(service, operation, path + QStringLiteral("-other"), Fault::failing(14));
        backend->faults().add(service, operation, path, fault);
    }
    m_buffers = std::make_unique<CallBuffers>();
    CallBuffers &buffers = *m_buffers;

    const firebase::FutureBase call = startCall(service, operation, path, buffers);
    if (settles)
        QVERIFY(localcloud::Backend::waitIdle(10000));
    else
        QVERIFY(!localcloud::Backend::waitIdle(100));
    // An idle backend does not mean a completed call: in the hang and invalid future rows waitIdle
    // succeeds, but the status is pending or invalid.
    QCOMPARE(int(call.status()), status);
    if (status == firebase::kFutureStatusComplete) {
        QCOMPARE(call.error(), error);
        QCOMPARE(call.result_void() != nullptr, hasResult);
    }

    // Only a call that ran touched the object.
    if (service == storageService) {
        const std::optional<localcloud::FileStore::Object> stored = backend->files().object(objectPath);
        const bool removed = operation == QLatin1String("delete") && ran;
        // After a delete that ran the object is gone. After an upload that ran it has nine bytes,
        // and in all other cases the original twelve.
        QCOMPARE(stored.has_value(), !removed);
        if (stored)
            QCOMPARE(stored->size, upload && ran ? buffers.upload.size() : fileContent.size());
    } else {
        // The log has an entry only if the function itself was entered, so a fault must act before
        // it.
        QCOMPARE(backend->functions().callLog(QStringLiteral("twice")).size(), ran ? 1 : 0);
    }

    // The denial outlasts the first call, so a second one is refused too, and a forced refresh
    // lifts it. The delete row can succeed at the end because the refused calls left the object in
    // place.
    if (kind == int(Fault::Kind::DenyUntilRefresh)) {
        auto *auth = firebase::auth::Auth::GetAuth(m_cloud->app);
        QCOMPARE(finished(startCall(service, operation, path, buffers)).error(), 7);
        QCOMPARE(finished(auth->current_user().GetToken(true)).error(), 0);
        QCOMPARE(finished(startCall(service, operation, path, buffers)).error(), 0);
    }
}

void TestCloudControl::gatePeakIsTheCallersConcurrency()
{
    // As many uploads as the layer has threads at least: the peak a gate sees is the caller's
    // number of requests, not a limit of the layer.
    constexpr int uploads = 8;
    const QString operation = QStringLiteral("putBytes");
    localcloud::HoldGates &gates = m_cloud->backend()->gates();
    gates.hold(storageService, operation);
    auto *storage = firebase::storage::Storage::GetInstance(m_cloud->app);
    // One buffer serves all the uploads, each going to a path of its own.
    const QByteArray content(200 * 1024, 'u');
    QList<firebase::Future<firebase::storage::Metadata>> calls;
    for (int i = 0; i < uploads; ++i) {
        const std::string path = QStringLiteral("gmr_cases/%1/part%2.bin").arg(m_cloud->adaUid).arg(i).toStdString();
        calls.append(storage->GetReference(path.c_str()).PutBytes(content.constData(), size_t(content.size())));
    }
    // All eight must have arrived before the gate opens; otherwise early ones could finish first
    // and the peak would stay below eight.
    QTRY_COMPARE(gates.inFlight(storageService, operation), uploads);
    for (const auto &call : std::as_const(calls))
        QCOMPARE(call.status(), firebase::kFutureStatusPending);
    QVERIFY(!m_cloud->backend()->files().object(QStringLiteral("gmr_cases/%1/part0.bin").arg(m_cloud->adaUid)));

    gates.release(storageService, operation);
    for (const auto &call : std::as_const(calls))
        QCOMPARE(finished(call).error(), 0);
    QTRY_COMPARE(gates.inFlight(storageService, operation), 0);
    QCOMPARE(gates.peak(storageService, operation), uploads);
}

// A call held at a gate is unfinished work to waitIdle, so the wait must time out until the gate
// opens.
void TestCloudControl::waitIdleReportsWorkStillHeld()
{
    localcloud::HoldGates &gates = m_cloud->backend()->gates();
    gates.hold(firestoreService, QStringLiteral("get"));
    const auto read = m_cloud->firestore->Document("notes/held").Get();
    QVERIFY(!localcloud::Backend::waitIdle(100));
    QCOMPARE(read.status(), firebase::kFutureStatusPending);
    gates.release(firestoreService, QStringLiteral("get"));
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QCOMPARE(read.status(), firebase::kFutureStatusComplete);
}

void TestCloudControl::admittedCallsGoOnWhileLaterOnesWait()
{
    localcloud::HoldGates &gates = m_cloud->backend()->gates();
    const QString get = QStringLiteral("get");
    gates.hold(firestoreService, get);
    const auto first = m_cloud->firestore->Document("notes/first").Get();
    // Waiting for the first read to arrive before starting the second fixes their order at the
    // gate, on which the next step depends.
    QTRY_COMPARE(gates.waiting(firestoreService, get), 1);
    const auto second = m_cloud->firestore->Document("notes/second").Get();
    QTRY_COMPARE(gates.waiting(firestoreService, get), 2);

    // The one that came first.
    QVERIFY(gates.admitNext(firestoreService, get));
    // Compared without polling: the admitted call leaves the waiting count before admitNext
    // returns.
    QCOMPARE(gates.waiting(firestoreService, get), 1);
    QCOMPARE(finished(first).error(), 0);
    QCOMPARE(second.status(), firebase::kFutureStatusPending);

    // All that wait now, and none that comes later.
    const auto third = m_cloud->firestore->Document("notes/third").Get();
    QTRY_COMPARE(gates.waiting(firestoreService, get), 2);
    // Lets the waiting calls through but leaves the gate closed, which the fourth read shows by
    // being held again. release is what opens it.
    gates.admit(firestoreService, get);
    QCOMPARE(gates.waiting(firestoreService, get), 0);
    QCOMPARE(finished(second).error(), 0);
    QCOMPARE(finished(third).error(), 0);
    const auto fourth = m_cloud->firestore->Document("notes/fourth").Get();
    QTRY_COMPARE(gates.waiting(firestoreService, get), 1);
    QCOMPARE(fourth.status(), firebase::kFutureStatusPending);

    gates.release(firestoreService, get);
    QCOMPARE(finished(fourth).error(), 0);
    // Returns false when nothing is waiting.
    QVERIFY(!gates.admitNext(firestoreService, get));
}

// Without an operation, admitNext takes the call of the service that has waited longest, across
// all its gates. The write came first, so it goes first, and the read then sees its value.
void TestCloudControl::callsOfAServiceAreAdmittedInTheOrderTheyCame()
{
    localcloud::HoldGates &gates = m_cloud->backend()->gates();
    const QString get = QStringLiteral("get");
    const QString set = QStringLiteral("set");
    gates.hold(firestoreService, get);
    gates.hold(firestoreService, set);
    const auto write = m_cloud->firestore->Document("notes/first").Set(value(1));
    QTRY_COMPARE(gates.waiting(firestoreService, set), 1);
    const auto read = m_cloud->firestore->Document("notes/first").Get();
    QTRY_COMPARE(gates.waiting(firestoreService, get), 1);

    QVERIFY(gates.admitNext(firestoreService));
    QCOMPARE(finished(write).error(), 0);
    // Admitting the write must not let the read through, though both belong to the same service.
    QCOMPARE(read.status(), firebase::kFutureStatusPending);
    QVERIFY(gates.admitNext(firestoreService));
    QCOMPARE(describe(finished(read).result()->Get("v")), QStringLiteral("1"));
    QVERIFY(!gates.admitNext(firestoreService));
}

void TestCloudControl::heldCallsLeaveTheLayerToOthers()
{
    // More held uploads than the layer has threads: a read still runs.
    const int uploads = localcloud::LayerThreads::pool()->maxThreadCount() + 1;
    const QString operation = QStringLiteral("putBytes");
    localcloud::HoldGates &gates = m_cloud->backend()->gates();
    gates.hold(storageService, operation);
    auto *storage = firebase::storage::Storage::GetInstance(m_cloud->app);
    QList<firebase::Future<firebase::storage::Metadata>> calls;
    for (int i = 0; i < uploads; ++i) {
        const std::string path = QStringLiteral("gmr_cases/%1/held%2.bin").arg(m_cloud->adaUid).arg(i).toStdString();
        calls.append(storage->GetReference(path.c_str()).PutBytes(fileContent.constData(), size_t(fileContent.size())));
    }
    QTRY_COMPARE(gates.waiting(storageService, operation), uploads);

    // Runs while all the uploads are still held, so it needs a thread that none of them occupies.
    QCOMPARE(finished(m_cloud->firestore->Document("notes/free").Get()).error(), 0);
    gates.release(storageService, operation);
    for (const auto &call : std::as_const(calls))
        QCOMPARE(finished(call).error(), 0);
}

// waitQuiet ends when nothing is left but calls held at gates, whereas waitIdle wants those
// finished too. A test can thus let all other work settle and then look at what is held.
void TestCloudControl::waitQuietLeavesHeldCallsWaiting()
{
    localcloud::HoldGates &gates = m_cloud->backend()->gates();
    const QString get = QStringLiteral("get");
    gates.hold(firestoreService, get);
    const auto read = m_cloud->firestore->Document("notes/held").Get();
    const auto write = m_cloud->firestore->Document("notes/free").Set(value(1));

    QVERIFY(localcloud::Backend::waitQuiet(5000));
    // A timeout of 0 asks for the present state without waiting.
    QVERIFY(!localcloud::Backend::waitIdle(0));
    QCOMPARE(write.status(), firebase::kFutureStatusComplete);
    QCOMPARE(read.status(), firebase::kFutureStatusPending);

    gates.release(firestoreService, get);
    // The read is no longer held, so waitQuiet now has to wait for it as well.
    QVERIFY(localcloud::Backend::waitQuiet(5000));
    QCOMPARE(read.status(), firebase::kFutureStatusComplete);
}

void TestCloudControl::transactionMayWaitForAnotherService()
{
    // As many transactions as the layer has threads, each waiting for a Storage answer inside
    // its function, as a transaction may on the SDK's own thread.
    const int transactions = localcloud::LayerThreads::pool()->maxThreadCount();
    auto *storage = firebase::storage::Storage::GetInstance(m_cloud->app);
    const std::string object = QStringLiteral("gmr_cases/%1/absent.bin").arg(m_cloud->adaUid).toStdString();
    QList<firebase::Future<void>> runs;
    for (int i = 0; i < transactions; ++i) {
        const DocumentReference document = m_cloud->firestore->Document(QStringLiteral("notes/run%1").arg(i).toStdString());
        // The captures are copies because the function may run after this loop iteration is over.
        runs.append(m_cloud->firestore->RunTransaction([storage, object, document](Transaction &transaction, std::string &) {
            // Shared because a completion callback must be copyable and a promise is not; the
            // callback's copy also keeps the promise alive until it has been set.
            auto answer = std::make_shared<std::promise<int>>();
            std::future<int> answered = answer->get_future();
            storage->GetReference(object.c_str()).GetMetadata().OnCompletion(
                [answer](const firebase::Future<firebase::storage::Metadata> &metadata) {
                    answer->set_value(metadata.error());
                });
            // get() blocks the transaction until storage has answered, and the error code it
            // receives becomes the document's value.
            transaction.Set(document, value(answered.get()));
            return kErrorOk;
        }));
    }
    for (const auto &run : std::as_const(runs))
        QCOMPARE(finished(run).error(), 0);
    // The object was never stored, so the document must hold the code for a missing object. This
    // shows that the answer did reach the transaction.
    QCOMPARE(describe(m_cloud->backend()->documents().document(QStringLiteral("notes/run0"))->at("v")),
             QString::number(firebase::storage::kErrorObjectNotFound));
}

void TestCloudControl::seededDocumentsReachListenersOfEveryDevice()
{
    Recorder onAda;
    Recorder onBob;
    const DocumentReference document = m_cloud->firestore->Document("gmr_config/app");
    ListenerRegistration adaRegistration = document.AddSnapshotListener(onAda.forDocument());
    // The second listener has to be registered while Bob's device is current, or both would belong
    // to Ada's.
    m_cloud->bob->makeCurrent();
    ListenerRegistration bobRegistration = document.AddSnapshotListener(onBob.forDocument());
    m_cloud->backend()->documents().seed(QStringLiteral("gmr_config/app"), value(7));
    QVERIFY(localcloud::Backend::waitIdle(5000));
    // Seeding is done on the backend and not by a device, so neither listener sees a pending
    // value, only the missing document and then 7.
    QCOMPARE(onAda.lines(), (QStringList{"-", "7"}));
    QCOMPARE(onBob.lines(), (QStringList{"-", "7"}));
    // The listeners write into the recorders, which are locals, so they are removed before the
    // test returns.
    adaRegistration.Remove();
    bobRegistration.Remove();
}

// Runs the tests with a QCoreApplication and no GUI. The moc output has to be included in this
// source because the Q_OBJECT class is defined here and not in a header.
QTEST_GUILESS_MAIN(TestCloudControl)
#include "tst_cloudcontrol.moc"
