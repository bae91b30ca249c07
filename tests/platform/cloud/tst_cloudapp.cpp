/*
 * Checks how the default app is created, how its options are read from JSON and how modules are
 * started on it. App and backend are process-wide, so each test that makes them also takes them
 * down again, by itself or through a small owner object. Module starts are observed through
 * functions that write their number into a log, and through the future that the initializer
 * returns. Faults armed on the backend before the start show how it fails, stalls or is delayed.
 */
#include "CloudTestSupport.h"

#include "firebase/app.h"
#include "firebase/util.h"
#include "localcloud/Backend.h"
#include "localcloud/Faults.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// What the initialiser functions of a module start write into their context.
struct StartLog
{
    // Numbers of the functions in the order they were called, so a wrong order shows as well as a
    // missing call.
    QStringList started;
    firebase::App *app = nullptr;
};

// The initializer takes plain function pointers, which cannot carry data of their own. Number and
// result are therefore template arguments, giving a separate function for each pair, and the log
// comes in through the context pointer.
template<int Index, firebase::InitResult Result>
firebase::InitResult recordStart(firebase::App *app, void *context)
{
    // The cast is unchecked: the context given to Initialize() must be the address of a StartLog.
    auto *log = static_cast<StartLog *>(context);
    log->started.append(QString::number(Index));
    log->app = app;
    return Result;
}

// A backend in a temporary folder and the default app on it, both gone with this object.
class LocalApp
{
public:
    // Members are initialised in the order of their declaration: the folder, the backend in it,
    // then the app, which finds that backend already open.
    LocalApp()
        : m_backend(localcloud::Backend::open(m_folder.path()))
        , m_app(firebase::App::Create())
    {
    }
    ~LocalApp()
    {
        // The app goes first, then the backend. The folder is a member and is removed only after
        // this body has ended, when the backend no longer uses it.
        m_app.reset();
        localcloud::Backend::close();
    }
    LocalApp(const LocalApp &) = delete;
    LocalApp &operator=(const LocalApp &) = delete;

    // Creating the folder can fail, and a constructor cannot use QVERIFY, so tests ask here first.
    bool isValid() const { return m_folder.isValid(); }
    localcloud::Backend *backend() const { return m_backend; }
    firebase::App *app() const { return m_app.get(); }

private:
    // Must stay the first member, since the backend is opened on its path.
    const QTemporaryDir m_folder;
    localcloud::Backend *const m_backend;
    std::unique_ptr<firebase::App> m_app;
};

} // namespace

class TestCloudApp : public QObject
{
    Q_OBJECT

private slots:
    void createOpensDefaultBackendUnderDataFolder();
    void firstCreationKeepsItsProjectId();
    void optionsFromJsonConfig_data();
    void optionsFromJsonConfig();
    void modulesStartInOrderAndCompleteOnLayerThread();
    void failingModuleEndsTheStart();
    void armedFaultFailsOrStallsTheStart_data();
    void armedFaultFailsOrStallsTheStart();
};

void TestCloudApp::createOpensDefaultBackendUnderDataFolder()
{
    const QTemporaryDir dataFolder;
    QVERIFY(dataFolder.isValid());
    // Needed before the app is created, because that is the moment when the default backend is
    // opened under this folder.
    localcloud::Backend::setDataFolder(dataFolder.path());

    // Holds only if nothing has made an app or a backend yet; afterwards both must have come from
    // Create().
    QVERIFY(!firebase::App::GetInstance());
    QVERIFY(!localcloud::Backend::current());

    const std::unique_ptr<firebase::App> app(firebase::App::Create());
    QVERIFY(app);
    QCOMPARE(firebase::App::GetInstance(), app.get());
    // A second creation hands out the same pointer, so it must not be put into another owner,
    // which would delete the app twice.
    QCOMPARE(firebase::App::Create(), app.get());

    const localcloud::Backend *backend = localcloud::Backend::current();
    QVERIFY(backend);
    QCOMPARE(backend->folder(), QDir(dataFolder.path()).filePath(QStringLiteral("localcloud")));
    QVERIFY(QDir(backend->folder()).exists());

    localcloud::Backend::close();
}

void TestCloudApp::firstCreationKeepsItsProjectId()
{
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // An open backend is there before the app, so the app has no need to open the default one.
    localcloud::Backend::open(folder.path());

    firebase::AppOptions options;
    options.set_project_id("glimora-test");
    const std::unique_ptr<firebase::App> app(firebase::App::Create(options));
    QCOMPARE(app->options().project_id(), "glimora-test");

    // A later creation returns the existing app; its settings do not replace the first ones.
    firebase::AppOptions other;
    other.set_project_id("other-project");
    QCOMPARE(firebase::App::Create(other), app.get());
    QCOMPARE(app->options().project_id(), "glimora-test");

    localcloud::Backend::close();
}

void TestCloudApp::optionsFromJsonConfig_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("fields");

    // Holds two API keys; the first row expects the first of them.
    const QByteArray full = R"({"project_info": {"project_number": "1234", "project_id": "glimora-local",
        "storage_bucket": "glimora-local.example"}, "client": [{"client_info": {"mobilesdk_app_id": "1:1234:desktop:ab"},
        "api_key": [{"current_key": "key-1"}, {"current_key": "key-2"}]}]})";
    // The fields are listed in the order in which the test collects them: project id, app id, API
    // key, storage bucket, sender id.
    QTest::newRow("complete file") << full << true
                                   << QStringList{"glimora-local", "1:1234:desktop:ab", "key-1", "glimora-local.example", "1234"};
    QTest::newRow("project only") << QByteArray(R"({"project_info": {"project_id": "p"}})") << true
                                  << QStringList{"p", "kept", "kept", "kept", "kept"};
    // A value of the wrong type is skipped as if it were absent; the text as a whole still counts
    // as loaded.
    QTest::newRow("number where text belongs") << QByteArray(R"({"project_info": {"project_id": 7}})") << true
                                               << QStringList{"kept", "kept", "kept", "kept", "kept"};
    QTest::newRow("empty text") << QByteArray() << false << QStringList{"kept", "kept", "kept", "kept", "kept"};
    QTest::newRow("array") << QByteArray("[]") << false << QStringList{"kept", "kept", "kept", "kept", "kept"};
    // The first 40 bytes end inside the project number, after "123. A text that does not parse
    // must change none of the fields.
    QTest::newRow("truncated") << full.left(40) << false << QStringList{"kept", "kept", "kept", "kept", "kept"};
}

void TestCloudApp::optionsFromJsonConfig()
{
    QFETCH(QByteArray, config);
    QFETCH(bool, loaded);
    QFETCH(QStringList, fields);

    firebase::AppOptions options;
    // Every field gets a known value first, so one that loading leaves alone can be told from one
    // it fills.
    options.set_project_id("kept");
    options.set_app_id("kept");
    options.set_api_key("kept");
    options.set_storage_bucket("kept");
    options.set_messaging_sender_id("kept");
    const firebase::AppOptions *filled = firebase::AppOptions::LoadFromJsonConfig(config.constData(), &options);
    // On success the very object passed in comes back, on failure null; nothing new is allocated
    // for the caller to delete.
    QCOMPARE(filled, loaded ? &options : nullptr);
    const QStringList actual{QString::fromUtf8(options.project_id()), QString::fromUtf8(options.app_id()),
                             QString::fromUtf8(options.api_key()), QString::fromUtf8(options.storage_bucket()),
                             QString::fromUtf8(options.messaging_sender_id())};
    QCOMPARE(actual, fields);

    // Without options of the caller's, a new object is made when the text loads.
    const std::unique_ptr<firebase::AppOptions> created(firebase::AppOptions::LoadFromJsonConfig(config.constData()));
    QCOMPARE(created != nullptr, loaded);
}

void TestCloudApp::modulesStartInOrderAndCompleteOnLayerThread()
{
    const LocalApp local;
    QVERIFY(local.isValid());

    StartLog log;
    // An array decays to a pointer and loses its length, so the count given to Initialize() has to
    // match the entries here.
    const firebase::ModuleInitializer::InitializerFn functions[] = {
        recordStart<1, firebase::kInitResultSuccess>, recordStart<2, firebase::kInitResultSuccess>,
        recordStart<3, firebase::kInitResultSuccess>};
    firebase::ModuleInitializer initializer;
    // Before the first start there is no result to hand out, which shows as an invalid future and
    // not as a pending one.
    QCOMPARE(initializer.InitializeLastResult().status(), firebase::kFutureStatusInvalid);
    // The layer is kept busy until the callback is in place, so that the future completes after.
    auto block = std::make_unique<cloudtest::LayerBlock>();
    const firebase::Future<void> started = initializer.Initialize(local.app(), &log, functions, 3);
    // The functions have run before the call returns, on the caller's thread.
    QCOMPARE(log.started, (QStringList{"1", "2", "3"}));
    QCOMPARE(log.app, local.app());
    QVERIFY(initializer.InitializeLastResult() == started);

    // Written on the layer's thread and read on this one, hence atomic.
    std::atomic<QThread *> completedOn = nullptr;
    started.OnCompletion([&completedOn](const firebase::Future<void> &) { completedOn = QThread::currentThread(); });
    // Lets the layer go on, so the future can complete and run the callback set above.
    block.reset();
    QTRY_VERIFY(completedOn.load() != nullptr);
    QVERIFY(completedOn.load() != QThread::currentThread());
    QCOMPARE(started.error(), 0);
}

void TestCloudApp::failingModuleEndsTheStart()
{
    const LocalApp local;
    QVERIFY(local.isValid());

    StartLog log;
    // The second function fails, so the third must never be called, although it would succeed.
    const firebase::ModuleInitializer::InitializerFn functions[] = {
        recordStart<1, firebase::kInitResultSuccess>, recordStart<2, firebase::kInitResultFailedMissingDependency>,
        recordStart<3, firebase::kInitResultSuccess>};
    firebase::ModuleInitializer initializer;
    const firebase::Future<void> started = initializer.Initialize(local.app(), &log, functions, 3);
    QCOMPARE(log.started, (QStringList{"1", "2"}));
    QTRY_COMPARE(started.status(), firebase::kFutureStatusComplete);
    // The failing function's result is passed on as the error of the future.
    QCOMPARE(started.error(), int(firebase::kInitResultFailedMissingDependency));
    QVERIFY(!QByteArray(started.error_message()).isEmpty());

    // Without an app nothing is asked for.
    StartLog none;
    // Uses a log of its own, since the first already holds entries. The start must end with an
    // error and not stay pending.
    const firebase::Future<void> withoutApp = initializer.Initialize(nullptr, &none, functions, 3);
    QTRY_COMPARE(withoutApp.status(), firebase::kFutureStatusComplete);
    QVERIFY(withoutApp.error() != 0);
    QVERIFY(none.started.isEmpty());
}

void TestCloudApp::armedFaultFailsOrStallsTheStart_data()
{
    // The error is compared only where the future completes; in the other rows -1 is never looked
    // at.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("modulesAsked");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");

    QTest::newRow("code") << int(localcloud::Fault::Kind::Code) << false << int(firebase::kFutureStatusComplete) << 13;
    QTest::newRow("hang") << int(localcloud::Fault::Kind::Hang) << false << int(firebase::kFutureStatusPending) << -1;
    // The one fault here that lets the modules start; the others stop the start before any
    // function is called.
    QTest::newRow("delay") << int(localcloud::Fault::Kind::Delay) << true << int(firebase::kFutureStatusComplete) << 0;
    QTest::newRow("invalid future") << int(localcloud::Fault::Kind::InvalidFuture) << false
                                    << int(firebase::kFutureStatusInvalid) << -1;
}

void TestCloudApp::armedFaultFailsOrStallsTheStart()
{
    QFETCH(int, kind);
    QFETCH(bool, modulesAsked);
    QFETCH(int, status);
    QFETCH(int, error);

    const LocalApp local;
    QVERIFY(local.isValid());
    localcloud::Backend *backend = local.backend();
    localcloud::Fault fault;
    fault.kind = localcloud::Fault::Kind(kind);
    // Code and delay are filled in for every kind. The delay row expects error 0, so a delayed
    // start must not pick up the code.
    fault.code = 13;
    fault.delayMs = 50;
    // Armed before Initialize(), which is the call it has to meet.
    backend->faults().add(QStringLiteral("app"), QStringLiteral("initialize"), {}, fault);

    StartLog log;
    const firebase::ModuleInitializer::InitializerFn functions[] = {recordStart<1, firebase::kInitResultSuccess>};
    firebase::ModuleInitializer initializer;
    const firebase::Future<void> started = initializer.Initialize(local.app(), &log, functions, 1);
    // Checked straight after the call and without waiting, so even a delayed start runs its
    // functions before returning; only the completion comes later.
    QCOMPARE(log.started.isEmpty(), !modulesAsked);
    // A completion can be waited for, its absence cannot. For a pending or invalid future the
    // layer is run idle first, so no work is left that could still change the status.
    if (status == firebase::kFutureStatusComplete)
        QTRY_COMPARE(started.status(), firebase::kFutureStatusComplete);
    else
        QVERIFY(localcloud::Backend::waitIdle(5000));
    QCOMPARE(int(started.status()), status);
    if (status == firebase::kFutureStatusComplete)
        QCOMPARE(started.error(), error);
}

QTEST_GUILESS_MAIN(TestCloudApp)
#include "tst_cloudapp.moc"
