/*
 * Runs GMApplicationController against the localcloud backend in one process: settings and
 * translations at start, the cloud start, sign-in and sign-out, shutdown, and the objects handed
 * to QML. A first controller opens the backend and two accounts are added before the tests; the
 * backend, the Firebase app, the settings and some process-wide flags then outlive each test's own
 * controller, and cleanup() puts back those that would disturb the next test. Sessions need a
 * finished cloud start, so the session tests begin with startedController() or
 * signedInWithANewCase(). Faults, gates, the device's online state and a time scale bring about
 * the failures and delays. Signals are caught by spies made before the action, and settle() marks
 * the point from which the backend's state can be compared.
 */
#include "../../support/IsolatedEnvironment.h"
#include "../../support/LogRecorder.h"
#include "../../support/LoopbackResponder.h"

#include "GMAnalyticsClient.h"
#include "GMAnalyticsToken.h"
#include "GMExtensionDataPath.h"
#include "GMExtensionManager.h"
#include "GMPlatform.h"
#include "GMServiceAddress.h"
#include "GMShuttingDown.h"
#include "GMTimeScale.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"
#include "WindowsSystem.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMSessionController.h"
#include "gallery/CaseGalleryModel.h"
#include "render/LibraryGlobals.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseMetadata.h"
#include "storage/RequiredImageType.h"

#include "firebase/app.h"
#include "firebase/auth.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Faults.h"
#include "localcloud/HoldGates.h"
#include "localcloud/FileStore.h"
#include "localcloud/FunctionRegistry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

// Every account of these tests is added with this one password, so that signIn() and
// logInAndOpen() need no more than the account's name.
const QString password = QStringLiteral("correct horse");
const QString activityFunction = QStringLiteral("gmr-logActivity");

// Looked up at each call and not kept: the first controller opens the backend in initTestCase(),
// and cleanupTestCase() closes it.
localcloud::Backend *backend()
{
    return localcloud::Backend::current();
}

// Waits until the backend has answered everything asked so far and every call handed over to
// the GUI thread before has run.
bool settle()
{
    // The backend comes first: its answers may post calls to the GUI thread, and a marker posted
    // before them would run too early and prove nothing.
    if (!localcloud::Backend::waitIdle(10000))
        return false;
    bool drained = false;
    // Qt delivers posted events of equal priority in the order of posting, so once this marker has
    // run, every call queued to the GUI thread before it has run too. The wait below spins the
    // event loop; without that neither the marker nor those calls would run.
    QMetaObject::invokeMethod(qApp, [&drained] { drained = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&drained] { return drained; }, 10000);
}

// The case's document in the cloud, as the backend holds it.
std::optional<firebase::firestore::MapFieldValue> caseInCloud(const QString &caseId)
{
    // Tests for the document's existence through the optional and reads its fields from the value.
    // The path holds the case's id but no user's, so a case has the same path whoever is signed
    // in.
    return backend()->documents().document(QStringLiteral("gmr_cases/") + caseId);
}

// The first name in the case's document in the cloud; empty without one.
QString firstNameInCloud(const QString &caseId)
{
    const auto document = caseInCloud(caseId);
    // Without a document there is no map to search, so a default iterator takes its place. It must
    // not be compared with anything; the return statement checks the document first and so never
    // reaches the comparison in that case.
    const auto name = document ? document->find("firstName") : firebase::firestore::MapFieldValue::const_iterator();
    // A missing document, a missing field and an empty name all give an empty string. Tests use
    // this to say "the edit has not arrived": a new case has no first name yet, so the result
    // stays empty until the edit lands.
    return document && name != document->end() ? QString::fromStdString(name->second.string_value()) : QString();
}

// A top-level window whose closing can be refused, as a dialog may refuse it.
class ClosableWindow : public QWindow
{
public:
    // Read when the close event arrives, so a test can refuse one close and let a later one
    // through.
    bool refuseClose = false;

protected:
    bool event(QEvent *event) override
    {
        // An ignored close event leaves the window visible. Returning here also keeps QWindow's
        // own handling of the close from running; true means that the event was dealt with, not
        // that the window closed.
        if (event->type() == QEvent::Close && refuseClose) {
            event->ignore();
            return true;
        }
        return QWindow::event(event);
    }
};

} // namespace

// Qt Test runs the private slots in the order declared, a slot once for each row of its _data
// companion, and cleanup() after every run. Cases, gallery folders and accounts made by one test
// are still there for the next, so tests compare ids they made themselves or counts taken
// beforehand, not totals of the backend.
class TestGMApplicationController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void startMigratesAndRecordsTheRun();
    void languageFollowsTheSearchRules_data();
    void languageFollowsTheSearchRules();
    void caseCountTakesThePluralOfTheLanguage_data();
    void caseCountTakesThePluralOfTheLanguage();
    void storedLanguageIsInstalledAtStart();
    void emptyStringBindingsFollowTheLanguage();
    void resourceExistence_data();
    void resourceExistence();
    void requiredExtensionsNeedAContentHost_data();
    void requiredExtensionsNeedAContentHost();

    void cloudStartMakesTheSessionAndHearsSignIns();
    void signInActivityReachesTheBackendThroughTheEndpoint();
    void failedCloudStartMakesNoSession();
    void completionAfterShutdownIsSkipped();

    void signInPlacesTheGallery_data();
    void signInPlacesTheGallery();
    void editBeforeLogoutIsThereWhenTheCaseOpensAgain_data();
    void editBeforeLogoutIsThereWhenTheCaseOpensAgain();
    void logoutSavesOnlyTheLatestCopyOfACase();
    void logoutWaitsForTheUploadOfAPhotoJustSet();
    void nextUsersWritesGoOutWhateverTheLastLeftQueued();
    void signInDuringTheSignOutWaitKeepsTheEdit();

    void shutdownRunsOnce();
    void unfinishedFinalSaveFinishesAtTheLimit();
    void finalSaveThatFailsIsSaid_data();
    void finalSaveThatFailsIsSaid();
    void withoutFirestoreCompletionFollowsAtOnce();
    void undrainedDatabaseCompletesAtTheLimit();
    void quitWhileTheSignOutWaitsSignsOut();
    void visibleWindowDefersShutdown_data();
    void visibleWindowDefersShutdown();
    void analyticsQueuesOutliveTheRun();
    void unwritableAnalyticsCacheIsLoggedOnly();

    void addContentPublishesTheObjects();
    void noAnalyticsAddressMakesNoClient();
    void cacheFolderFollowsItsVersion_data();
    void cacheFolderFollowsItsVersion();

private:
    // A controller whose cloud start has completed.
    std::unique_ptr<GMApplicationController> startedController();
    // Signs the current device in through the cloud's Auth module and waits for the session.
    bool signIn(GMApplicationController *controller, const QString &email);
    // A controller with Ada signed in and a new case open, whose case document is in the cloud.
    // The case is closed when the session's end is announced, as the main window closes it.
    std::unique_ptr<GMApplicationController> signedInWithANewCase();
    // Logs in through the session as a user does and opens the case from the gallery; the case
    // opened, or nothing.
    std::shared_ptr<GMCaseFile> logInAndOpen(GMApplicationController *controller, const QString &email,
                                             const QString &caseId);
};

void TestGMApplicationController::initTestCase()
{
    // The controller records this version as the one last run; startMigratesAndRecordsTheRun()
    // expects exactly this text in the settings.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.5.0"));
    // Cleared before the first controller exists, since a controller reads the stored language and
    // the last run while it is constructed.
    QSettings().clear();
    // The first controller opens the program's default backend, in this test's data folder.
    const auto first = std::make_unique<GMApplicationController>();
    QVERIFY(backend());
    // Stops the whole run if the backend lies outside this application's data folder, before any
    // account or case is written to it.
    QVERIFY(backend()->folder().startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    QCOMPARE(firebase::App::GetInstance()->options().project_id(), "glimora-local");
    // The third argument is the account's legacy id, which signInPlacesTheGallery() varies. Ada
    // has one and Bob has none, so the tests that use both cover either kind of account.
    QVERIFY(!backend()->addUser(QStringLiteral("ada@example.com"), password, 4711).isEmpty());
    QVERIFY(!backend()->addUser(QStringLiteral("bob@example.com"), password).isEmpty());
    // Lets the first controller's cloud start end while that controller still exists; it is
    // destroyed on return, and the backend stays open for the tests.
    QVERIFY(settle());
}

// Runs after every test and every row, also after a failed one, so it has to cope with calls still
// held, a device still offline and a user still signed in. Settings such as the language are left
// as they are; tests that depend on one set it or remove it themselves.
void TestGMApplicationController::cleanup()
{
    // Gates first: a call still held at a gate keeps the backend busy, and settle() would wait out
    // its limit.
    backend()->gates().releaseAll();
    QVERIFY(settle());
    firebase::auth::Auth::GetAuth(firebase::App::GetInstance())->SignOut();
    backend()->faults().clear();
    // Back online before the second settle(), so that what the sign-out and the reconnection set
    // going ends here and not within the next test.
    backend()->currentDevice()->setOnline(true);
    QVERIFY(settle());
    // Both are process-wide and outlive the controller. A flag left set would make the next test's
    // controller start as if the program were quitting, and a small scale left over would cut its
    // limits short.
    gmShuttingDown() = false;
    setGmTimeScale(1);
    // Without these keys the next controller makes no analytics client and queues no downloads;
    // noAnalyticsAddressMakesNoClient() checks that the address is empty before it begins.
    QSettings().remove(QLatin1String(GMServiceAddress::analyticsKey));
    QSettings().remove(QLatin1String(GMServiceAddress::contentDeliveryKey));
    // The analytics queues a run stored, beside the cache folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QVERIFY(QDir(cache).removeRecursively());
    // The names are appended without a separator, so a cache folder /c/app has its queues in
    // /c/appevents.qmp and /c/appprofiles.qmp. Removing the folder therefore does not remove them.
    // A missing file makes remove() return false, which is no failure here.
    QFile::remove(cache + QStringLiteral("events.qmp"));
    QFile::remove(cache + QStringLiteral("profiles.qmp"));
}

void TestGMApplicationController::cleanupTestCase()
{
    QVERIFY(localcloud::Backend::waitIdle(10000));
    // The app goes while the backend is idle and still open. Nothing may ask for Auth after this,
    // as the tests reach it through the app.
    delete firebase::App::GetInstance();
    localcloud::Backend::close();
}

std::unique_ptr<GMApplicationController> TestGMApplicationController::startedController()
{
    auto controller = std::make_unique<GMApplicationController>();
    // The session controller appears when the cloud start has completed, so its presence is the
    // sign to wait for. Polling the getter works whether that happens before or during the wait. A
    // start that fails gives null after ten seconds, which callers have to check.
    if (!QTest::qWaitFor([&controller] { return controller->sessionController() != nullptr; }, 10000))
        return nullptr;
    return controller;
}

// Goes past GMSessionController::login(): the session learns of the user from the Auth listener
// alone. The controller must come from a completed cloud start, since the session controller is
// used without a check.
bool TestGMApplicationController::signIn(GMApplicationController *controller, const QString &email)
{
    QSignalSpy created(controller->sessionController(), &GMSessionController::sessionCreated);
    const auto future = firebase::auth::Auth::GetAuth(firebase::App::GetInstance())
                            ->SignInWithEmailAndPassword(email.toUtf8().constData(), password.toUtf8().constData());
    // The order of the conditions matters: the error is meaningful once the future is complete,
    // and a failed sign-in returns at once and does not wait ten seconds for a session that will
    // not come.
    return QTest::qWaitFor([&future] { return future.status() == firebase::kFutureStatusComplete; }, 10000)
        // The session may have been created while the wait above let events through.
        && future.error() == 0 && QTest::qWaitFor([&created] { return !created.isEmpty(); }, 10000);
}

std::unique_ptr<GMApplicationController> TestGMApplicationController::signedInWithANewCase()
{
    auto controller = startedController();
    if (!controller || !signIn(controller.get(), QStringLiteral("ada@example.com")))
        return nullptr;
    GMCaseDocumentController *documents = controller->documentController();
    // No main window exists in these tests, so this connection plays its part: the open case is
    // closed, and its last edits are saved, while the session is still there.
    connect(controller->sessionController(), &GMSessionController::sessionAboutToBeDestroyed, documents,
            &GMCaseDocumentController::closeActiveCase);
    documents->newCase();
    const std::shared_ptr<GMCaseFile> caseFile = documents->activeCaseFile();
    // Three stages in order: the save on this side ends, the backend answers what the save sent,
    // and the document is then there. Tests that go offline afterwards rely on this, because
    // nothing from the new case is left in the queue and what stays pending is their own edit.
    const bool saved = caseFile && QTest::qWaitFor([&caseFile] { return !caseFile->isSavingInProgress(); }, 10000)
        && settle() && backend()->documents().document(QStringLiteral("gmr_cases/") + caseFile->idText());
    // The conditional expression is not a plain return of a local, so the move has to be written
    // out. On failure the controller is destroyed here and the caller sees null.
    return saved ? std::move(controller) : nullptr;
}

std::shared_ptr<GMCaseFile> TestGMApplicationController::logInAndOpen(GMApplicationController *controller,
                                                                      const QString &email, const QString &caseId)
{
    // Unlike signIn(), this takes the way of the login page through session->login(). The user
    // before must have been signed out, or their sign-out must be under way.
    GMSessionController *session = controller->sessionController();
    GMCaseDocumentController *documents = controller->documentController();
    QSignalSpy created(session, &GMSessionController::sessionCreated);
    session->login(email, password);
    // The gallery model is made for the session and filled later, so both its presence and the
    // case's entry are awaited; openCase() is called once the gallery knows the case.
    const auto listed = [documents, &caseId] {
        return documents->galleryModel() && documents->galleryModel()->caseMetadata(QUuid(caseId));
    };
    // QSignalSpy::wait() counts emissions that come after it is called. This relies on login() and
    // openCase() reporting from the event loop and not from within the call.
    if (!created.wait(10000) || !QTest::qWaitFor(listed, 10000))
        return nullptr;
    QSignalSpy opened(documents, &GMCaseDocumentController::caseOpenedSuccessfully);
    documents->openCase(QUuid(caseId));
    return opened.wait(10000) ? documents->activeCaseFile() : nullptr;
}

// --- Construction, settings and translations --------------------------------------------------

void TestGMApplicationController::startMigratesAndRecordsTheRun()
{
    QSettings settings;
    // Traces of an earlier run: a settings group that has to go, an older version, and the client
    // number that goes with the data files. Version 3.1.4 with client 33 becomes 3.5.0 with client
    // 33.
    settings.setValue(QStringLiteral("Dropbox/token"), QStringLiteral("left over"));
    settings.setValue(QStringLiteral("lastRunVersion"), QStringLiteral("3.1.4"));
    settings.setValue(QStringLiteral("lastRunClient"), QStringLiteral("33"));
    QVERIFY(QDir().mkpath(extensionDataPath()));
    // One file that the controller keeps and one that it does not know. Opening them for writing
    // is enough to create them, as the check goes by name and not by content.
    for (const QString &name : {QStringLiteral("shape_predictor_68_face_landmarks.dat"), QStringLiteral("old.bin")}) {
        QFile file(QDir(extensionDataPath()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    auto controller = std::make_unique<GMApplicationController>();
    // The controller writes through QSettings objects of its own; sync() brings this one up to
    // date before it is read.
    settings.sync();
    QVERIFY(!settings.childGroups().contains(QStringLiteral("Dropbox")));
    QCOMPARE(settings.value(QStringLiteral("lastRunVersion")).toString(), QStringLiteral("3.5.0"));
    QCOMPARE(settings.value(QStringLiteral("lastRunClient")).toString(), QStringLiteral("33"));
    QCOMPARE(QDir(extensionDataPath()).entryList(QDir::Files),
             QStringList{QStringLiteral("shape_predictor_68_face_landmarks.dat")});
    controller.reset();

    // Every start records itself again.
    settings.setValue(QStringLiteral("lastRunVersion"), QStringLiteral("3.4.0"));
    // The same start with the client number missing: this time the landmark file, which survived
    // the first start, has to go as well.
    settings.remove(QStringLiteral("lastRunClient"));
    controller = std::make_unique<GMApplicationController>();
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("lastRunVersion")).toString(), QStringLiteral("3.5.0"));
    QCOMPARE(settings.value(QStringLiteral("lastRunClient")).toString(), QStringLiteral("33"));
    // A version recorded without a client left no data file usable.
    QVERIFY(QDir(extensionDataPath()).entryList(QDir::Files).isEmpty());
}

void TestGMApplicationController::languageFollowsTheSearchRules_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("cancel");

    // Each row starts from another language, so that a translator left installed would show. After
    // "ru", the unknown code "de" has to give "Cancel" and not the Russian text. A code with a
    // region falls back to its language: "fr_CA" has no texts of its own and finds those of "fr".
    QTest::newRow("fr_CA finds fr") << "en_US" << "fr_CA" << "Annuler";
    QTest::newRow("en_US after French") << "fr" << "en_US" << "Cancel";
    QTest::newRow("ru") << "en_US" << "ru" << "Отмена";
    QTest::newRow("unknown code after Russian") << "ru" << "de" << "Cancel";
    QTest::newRow("es_419 finds es") << "en_US" << "es_419" << "Cancelar";
    QTest::newRow("pt_BR finds pt") << "en_US" << "pt_BR" << "Cancelar";
    QTest::newRow("ar") << "en_US" << "ar" << "إلغاء";
    QTest::newRow("empty code after Arabic") << "ar" << "" << "Cancel";
}

void TestGMApplicationController::languageFollowsTheSearchRules()
{
    QFETCH(QString, previous);
    QFETCH(QString, code);
    QFETCH(QString, cancel);

    GMApplicationController controller;
    controller.setLanguage(previous);
    // Made after the first setLanguage(), so that the one emission counted belongs to the change
    // under test.
    QSignalSpy changed(&controller, &GMApplicationController::languageChanged);
    controller.setLanguage(code);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(QCoreApplication::translate("ExportPage", "Cancel"), cancel);
    // The code is kept as it was asked for, not as the translation was found: "fr_CA" shows French
    // texts, yet the locale and the stored setting stay "fr_CA".
    QCOMPARE(controller.currentLocale(), code);
    QCOMPARE(QSettings().value(QStringLiteral("language")).toString(), code);
}

void TestGMApplicationController::caseCountTakesThePluralOfTheLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");

    // The source text is itself a plural, so English needs a translation too: untranslated, a
    // count of 1 would read "Showing 1 Cases". The rows for "de" and "C" check that codes without
    // a translation of their own still get the English forms.
    QTest::newRow("English, one") << "en_US" << 1 << "Showing 1 Case";
    QTest::newRow("English, two") << "en_US" << 2 << "Showing 2 Cases";
    QTest::newRow("English, none") << "en" << 0 << "Showing 0 Cases";
    QTest::newRow("unknown code, one") << "de" << 1 << "Showing 1 Case";
    QTest::newRow("C locale, one") << "C" << 1 << "Showing 1 Case";
    QTest::newRow("C locale, eleven") << "C" << 11 << "Showing 11 Cases";
    // French takes the singular for zero, where English takes the plural.
    QTest::newRow("French, none") << "fr" << 0 << "0 cas affiché";
    QTest::newRow("French, two") << "fr" << 2 << "2 cas affichés";
    QTest::newRow("Spanish, one") << "es" << 1 << "Mostrando 1 caso";
    QTest::newRow("Portuguese, two") << "pt_BR" << 2 << "Mostrando 2 casos";
    // Russian goes by the last digits: 21 takes the form of 1, 3 the form for two to four, and 5
    // the form for many. Counts of 1, 2 and 5 alone would not tell this rule from a simpler one.
    QTest::newRow("Russian, twenty-one") << "ru" << 21 << "Показан 21 случай";
    QTest::newRow("Russian, three") << "ru" << 3 << "Показано 3 случая";
    QTest::newRow("Russian, five") << "ru" << 5 << "Показано 5 случаев";
    // Arabic has a form for exactly two and another for three to ten, hence neighbouring counts
    // with different words.
    QTest::newRow("Arabic, two") << "ar" << 2 << "عرض 2 حالتين";
    QTest::newRow("Arabic, three") << "ar" << 3 << "عرض 3 حالات";
}

void TestGMApplicationController::caseCountTakesThePluralOfTheLanguage()
{
    QFETCH(QString, code);
    QFETCH(int, count);
    QFETCH(QString, shown);

    GMApplicationController controller;
    controller.setLanguage(code);
    // The count does two things: it picks the plural form and replaces %n in the text found.
    // Context and source text must match the gallery page's to the letter, or the lookup falls
    // back to the source text.
    QCOMPARE(QCoreApplication::translate("GalleryGridView", "Showing %n Cases", "", count), shown);
}

void TestGMApplicationController::storedLanguageIsInstalledAtStart()
{
    // Stored before the controller is made, because the language is read during construction;
    // setLanguage() is not called in this test.
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("ru"));
    auto controller = std::make_unique<GMApplicationController>();
    QCOMPARE(QCoreApplication::translate("ExportPage", "Cancel"), QStringLiteral("Отмена"));
    controller.reset();
    // The translator goes with its controller.
    QCOMPARE(QCoreApplication::translate("ExportPage", "Cancel"), QStringLiteral("Cancel"));

    // Without a stored code, the system's locale name is stored.
    QSettings().remove(QStringLiteral("language"));
    controller = std::make_unique<GMApplicationController>();
    QCOMPARE(controller->currentLocale(), QLocale::system().name());
}

void TestGMApplicationController::emptyStringBindingsFollowTheLanguage()
{
    GMApplicationController controller;
    controller.setLanguage(QStringLiteral("en_US"));
    QQmlEngine engine;
    // qsTr() in a binding does not make QML evaluate the binding again. Reading
    // ApplicationController.emptyString adds a property the binding depends on, whose change
    // signal brings the new text. The name has to be in the context before create(), when the
    // binding is first evaluated. The controller is declared before the engine and so outlives the
    // object bound to it.
    engine.rootContext()->setContextProperty(QStringLiteral("ApplicationController"), &controller);
    QQmlComponent component(&engine);
    // The document's name is the translation context of its texts.
    component.setData("import QtQml\nQtObject { property string label: qsTr(\"Cancel\") + ApplicationController.emptyString }",
                      QUrl::fromLocalFile(QStringLiteral("/virtual/ExportPage.qml")));
    const std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("label").toString(), QStringLiteral("Cancel"));
    // No new object is made and the property is not touched: a changed label shows that the
    // binding ran again by itself. Going back to English checks that this works more than once.
    controller.setLanguage(QStringLiteral("fr"));
    QCOMPARE(object->property("label").toString(), QStringLiteral("Annuler"));
    controller.setLanguage(QStringLiteral("en_US"));
    QCOMPARE(object->property("label").toString(), QStringLiteral("Cancel"));
}

void TestGMApplicationController::resourceExistence_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("exists");

    const QString file = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("present.txt"));
    QFile present(file);
    // Opening the file creates it, and it stays on disk when the QFile goes out of scope at the
    // end of this function, ready for the rows that run afterwards.
    QVERIFY(QDir().mkpath(QFileInfo(file).path()) && present.open(QIODevice::WriteOnly));
    QTest::newRow("file URL") << QUrl::fromLocalFile(file) << true;
    QTest::newRow("missing file URL") << QUrl::fromLocalFile(file + QStringLiteral(".missing")) << false;
    QTest::newRow("resource URL") << QUrl(QStringLiteral("qrc:/firebase/google-services-desktop.json")) << true;
    QTest::newRow("missing resource URL") << QUrl(QStringLiteral("qrc:/firebase/missing.json")) << false;
    // A bare path wrapped in a QUrl has no file scheme, unlike the result of fromLocalFile(); it
    // must be found all the same.
    QTest::newRow("plain path") << QUrl(file) << true;
    // The file's name matches the one created above, so a check that looked at the last part of
    // the path and ignored the scheme could be misled.
    QTest::newRow("web address") << QUrl(QStringLiteral("https://example.com/present.txt")) << false;
}

void TestGMApplicationController::resourceExistence()
{
    QFETCH(QUrl, url);
    QFETCH(bool, exists);

    GMApplicationController controller;
    QCOMPARE(controller.checkResourceExists(url), exists);
}

void TestGMApplicationController::requiredExtensionsNeedAContentHost_data()
{
    QTest::addColumn<bool>("host");

    QTest::newRow("no content-delivery address") << false;
    QTest::newRow("loopback host") << true;
}

void TestGMApplicationController::requiredExtensionsNeedAContentHost()
{
    QFETCH(bool, host);

    LoopbackResponder responder;
    QVERIFY(responder.listen());
    // The request is to be seen, not served: a 404 lets the download be asked for without a file
    // appearing in the extension folder.
    responder.answerWith(404, {});
    if (host)
        QSettings().setValue(QLatin1String(GMServiceAddress::contentDeliveryKey), responder.address());
    // With the file already present there would be nothing to fetch, and the count below could be
    // 0 for the wrong reason.
    QFile::remove(QDir(extensionDataPath()).filePath(QStringLiteral("shape_predictor_68_face_landmarks.dat")));

    GMApplicationController controller;
    // The variant for QML, the document controller and the getter have to give one and the same
    // manager; a second one would keep a queue of its own.
    QCOMPARE(controller.extensionsManagerVariant().value<QObject *>(), controller.extensionManager());
    QCOMPARE(controller.documentController()->extensionManager(), controller.extensionManager());
    controller.initRequiredExtensions();
    // Read directly after the call: the required file is queued at once, or not at all without a
    // host. The request itself goes out later, hence the timed check below.
    QCOMPARE(controller.extensionManager()->queuedTotalCount(), host ? 1 : 0);
    if (host) {
        QTRY_COMPARE_WITH_TIMEOUT(responder.requests().size(), 1, 10000);
        QVERIFY(responder.requests().first().path.endsWith("/shape_predictor_68_face_landmarks.dat"));
    } else {
        QVERIFY(!controller.extensionManager()->isDownloadingRequirements());
    }
}

// --- Cloud start -------------------------------------------------------------------------------

void TestGMApplicationController::cloudStartMakesTheSessionAndHearsSignIns()
{
    auto controller = std::make_unique<GMApplicationController>();
    QSignalSpy sessionChanged(controller.get(), &GMApplicationController::sessionControllerChanged);
    // The constructor returns before the cloud start has completed, so there is no session yet and
    // a spy made after construction still catches the change.
    QVERIFY(!controller->sessionController());
    QVERIFY(sessionChanged.wait(10000));
    QCOMPARE(sessionChanged.size(), 1);
    GMSessionController *session = controller->sessionController();
    QVERIFY(session);
    QVERIFY(controller->firebaseAuth());
    QVERIFY(controller->firestore());
    QVERIFY(controller->firebaseStorage());

    // The listener is registered: a sign-in reaches the session, on the GUI thread.
    QThread *heardOn = nullptr;
    // A direct connection runs the lambda on the thread that emits. With the default connection,
    // an emission from a cloud thread would be queued to this object's thread, and the comparison
    // below would hold even then.
    connect(session, &GMSessionController::userIdChanged, this, [&heardOn] { heardOn = QThread::currentThread(); },
            Qt::DirectConnection);
    QVERIFY(signIn(controller.get(), QStringLiteral("ada@example.com")));
    QCOMPARE(heardOn, qApp->thread());
    QVERIFY(!session->userId().isEmpty());
    QVERIFY(session->loggedIn());
}

void TestGMApplicationController::signInActivityReachesTheBackendThroughTheEndpoint()
{
    auto controller = startedController();
    QVERIFY(controller);
    // The call log goes on from test to test, as other logins are recorded too. The count taken
    // here lets the checks below look at new calls alone: with 3 calls before, mid(3) begins at
    // the fourth.
    const qsizetype before = backend()->functions().callLog(activityFunction).size();
    GMSessionController *session = controller->sessionController();
    QSignalSpy created(session, &GMSessionController::sessionCreated);
    session->login(QStringLiteral("ada@example.com"), password);
    QVERIFY(created.wait(10000));
    // The activity goes over HTTP to the controller's own endpoint.
    QTRY_VERIFY_WITH_TIMEOUT(backend()->functions().callLog(activityFunction).size() > before, 10000);
    const auto calls = backend()->functions().callLog(activityFunction).mid(before);
    QCOMPARE(calls.first().data.toObject().value(QLatin1String("event")).toString(), QStringLiteral("login"));
    // The backend saw the call as made by the signed-in user, so the caller's identity went along
    // through the endpoint.
    QCOMPARE(calls.first().uid, session->userId());
}

void TestGMApplicationController::failedCloudStartMakesNoSession()
{
    // The fault has to be in place before the controller is made, as construction sets off the
    // cloud start. It stays until cleanup() clears it.
    backend()->faults().add(QStringLiteral("app"), QStringLiteral("initialize"), {},
                            localcloud::Fault::failing(13, QStringLiteral("modules unavailable")));
    // Has to be announced before the message can appear. Qt Test also fails the test if the
    // message does not come, so this line checks that the error is logged.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Firebase init error: .*modules unavailable")));
    auto controller = std::make_unique<GMApplicationController>();
    QSignalSpy sessionChanged(controller.get(), &GMApplicationController::sessionControllerChanged);
    // There is no signal to wait for when nothing is made, so the test lets everything run out and
    // then looks for a session that must not be there.
    QVERIFY(settle());
    QVERIFY(!controller->sessionController());
    QCOMPARE(sessionChanged.size(), 0);
    QVERIFY(!controller->firebaseAuth());
}

void TestGMApplicationController::completionAfterShutdownIsSkipped()
{
    // The delay keeps the cloud start under way while shutdown() is called below. Without it the
    // start might be over first, and the test would not meet the order it is about.
    backend()->faults().add(QStringLiteral("app"), QStringLiteral("initialize"), {}, localcloud::Fault::delay(200));
    // The cloud start itself still succeeds and says so. What is skipped is the step after it,
    // which would make a session controller in a program that is closing.
    QTest::ignoreMessage(QtDebugMsg, "Firebase Initialization completed successfully");
    auto controller = std::make_unique<GMApplicationController>();
    QSignalSpy sessionChanged(controller.get(), &GMApplicationController::sessionControllerChanged);
    controller->shutdown();
    QVERIFY(settle());
    QVERIFY(!controller->sessionController());
    QCOMPARE(sessionChanged.size(), 0);
}

// --- Sessions ----------------------------------------------------------------------------------

void TestGMApplicationController::signInPlacesTheGallery_data()
{
    QTest::addColumn<QVariant>("legacyId");
    QTest::addColumn<bool>("legacyFolder");
    QTest::addColumn<bool>("userFolder");
    QTest::addColumn<bool>("moved");

    // Each row has a legacy id of its own because the folders stay on disk between rows. A folder
    // moves when the legacy one exists and the user's does not: 812 is moved, while 813 stays put,
    // so that an existing user folder is not overwritten.
    QTest::newRow("legacy folder, no user folder") << QVariant(812) << true << false << true;
    QTest::newRow("legacy folder and user folder") << QVariant(813) << true << true << false;
    QTest::newRow("no legacy id") << QVariant() << false << false << false;
    QTest::newRow("legacy id without folder") << QVariant(814) << false << false << false;
    // The id ".." would make the path gallery/.., which is the data folder itself. It exists
    // although no row created it, so checking for existence alone is not enough.
    QTest::newRow("legacy id that climbs out") << QVariant(QStringLiteral("..")) << false << false << false;
}

void TestGMApplicationController::signInPlacesTheGallery()
{
    QFETCH(QVariant, legacyId);
    QFETCH(bool, legacyFolder);
    QFETCH(bool, userFolder);
    QFETCH(bool, moved);

    // Counts on over the rows, so that each signs in with a new account whose gallery folder
    // cannot exist from an earlier row.
    static int users = 0;
    const QString email = QStringLiteral("user%1@example.com").arg(++users);
    const QString uid = backend()->addUser(email, password, legacyId);
    QVERIFY(!uid.isEmpty());
    const QDir galleries(GMPlatform::instance()->dataDirectory() + QStringLiteral("/gallery"));
    const QString legacyName = legacyId.toString();
    if (legacyFolder) {
        QVERIFY(galleries.mkpath(legacyName));
        // A file inside the legacy folder shows that its contents came along; a new empty user
        // folder would not pass for a move.
        QFile marker(galleries.filePath(legacyName + QStringLiteral("/case.marker")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }
    if (userFolder)
        QVERIFY(galleries.mkpath(uid));

    auto controller = startedController();
    QVERIFY(controller);
    QVERIFY(!controller->documentController()->galleryModel());
    QVERIFY(signIn(controller.get(), email));

    QCOMPARE(QFile::exists(galleries.filePath(uid + QStringLiteral("/case.marker"))), moved);
    // A move leaves nothing behind: for 812 the old folder is gone, for 813 it is still there next
    // to the user's.
    if (legacyFolder)
        QCOMPARE(galleries.exists(legacyName), !moved);
    const QString root = QStringLiteral("%1/gallery/%2").arg(GMPlatform::instance()->dataDirectory(), uid);
    QCOMPARE(CaseGalleryModel::rootPath(), root);
    QVERIFY(controller->documentController()->galleryModel());

    // Signing out ends the session's gallery; the root stays where it was.
    QSignalSpy destroyed(controller->sessionController(), &GMSessionController::sessionDestroyed);
    controller->sessionController()->logout();
    // The session may end within logout() or later from the event loop. The size covers the first
    // case, in which wait() alone would miss the signal and time out.
    QVERIFY(destroyed.size() > 0 || destroyed.wait(10000));
    QVERIFY(!controller->documentController()->galleryModel());
    QCOMPARE(CaseGalleryModel::rootPath(), root);
}

void TestGMApplicationController::editBeforeLogoutIsThereWhenTheCaseOpensAgain_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("otherUserMeanwhile");

    QTest::newRow("online") << false << false;
    QTest::newRow("offline at logout") << true << false;
    QTest::newRow("offline at logout, another user signs in and out before") << true << true;
}

// The user edits the open case and logs out at once; the main window closes the case as the
// session's end is announced. Then the user logs in again and opens the case, which reads the
// case document before the local copy: the edit must be there, and in the cloud. Offline, it
// waits for this user's next sign-in, and goes under no one else's account meanwhile.
void TestGMApplicationController::editBeforeLogoutIsThereWhenTheCaseOpensAgain()
{
    QFETCH(bool, offline);
    QFETCH(bool, otherUserMeanwhile);

    // Offline the sign-out waits for writes that cannot land until its limit, which keeps its
    // length: the case's save has to reach the cloud client's queue before it, and a save on a
    // loaded machine can outlast a hurried limit.
    const auto controller = signedInWithANewCase();
    QVERIFY(controller);
    GMSessionController *session = controller->sessionController();
    GMCaseDocumentController *documents = controller->documentController();
    const std::shared_ptr<GMCaseFile> caseFile = documents->activeCaseFile();
    const QString caseId = caseFile->idText();

    // Set before the edits, so that in the offline rows none of them can reach the cloud ahead of
    // the sign-out.
    backend()->currentDevice()->setOnline(!offline);
    caseFile->setFirstName(QStringLiteral("Edited"));
    caseFile->setNotes(QStringLiteral("Written just before logging out"));
    // Changed on the calibration object and not through the case file, so the file is told
    // separately on the next line that its calibration needs saving. This covers a part of the
    // case that is stored apart from the simple fields.
    caseFile->calibrationInfo()->setMainPhotoRotation(7.5f);
    caseFile->setCalibrationDirty();
    QSignalSpy ended(session, &GMSessionController::sessionDestroyed);
    session->logout();
    // Offline, the sign-out lasts until its limit at full length, since this test does not shorten
    // the time scale; the wait must be well above that.
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 60000);
    QVERIFY(!firebase::auth::Auth::GetAuth(firebase::App::GetInstance())->current_user().is_valid());
    // Online, the edit landed before the sign-out.
    QCOMPARE(firstNameInCloud(caseId), offline ? QString() : QStringLiteral("Edited"));

    backend()->currentDevice()->setOnline(true);
    if (otherUserMeanwhile) {
        QVERIFY(signIn(controller.get(), QStringLiteral("bob@example.com")));
        QVERIFY(settle());
        // Bob is online and his queue has been answered, yet Ada's edit is not in the cloud: her
        // pending write did not go out with his sign-in.
        QCOMPARE(firstNameInCloud(caseId), QString());
        // The spy still holds the end of Ada's session; without clearing it the next wait would
        // succeed at once.
        ended.clear();
        session->logout();
        QTRY_VERIFY(!ended.isEmpty());
    }
    const std::shared_ptr<GMCaseFile> reopened = logInAndOpen(controller.get(), QStringLiteral("ada@example.com"), caseId);
    // The first file object is still held here with the edits in it. A different object shows that
    // the values below were read back and not merely remembered.
    QVERIFY(reopened && reopened != caseFile);
    QCOMPARE(reopened->firstName(), QStringLiteral("Edited"));
    QCOMPARE(reopened->notes(), QStringLiteral("Written just before logging out"));
    QCOMPARE(reopened->calibrationInfo()->mainPhotoRotation(), 7.5f);
    QVERIFY(settle());
    QCOMPARE(firstNameInCloud(caseId), QStringLiteral("Edited"));
}

// A reload replaced the open case's file while a page still holds the earlier one, which has
// changed since: at the end of the session only the case's latest file is saved.
void TestGMApplicationController::logoutSavesOnlyTheLatestCopyOfACase()
{
    const auto controller = signedInWithANewCase();
    QVERIFY(controller);
    GMSessionController *session = controller->sessionController();
    GMCaseDocumentController *documents = controller->documentController();
    // Holding this pointer plays the page: it keeps the earlier file alive after the reload has
    // replaced it as the active one.
    const std::shared_ptr<GMCaseFile> earlier = documents->activeCaseFile();
    const QString casePath = QStringLiteral("gmr_cases/") + earlier->idText();
    QSignalSpy reloaded(documents, &GMCaseDocumentController::activeCaseChanged);
    documents->reloadActiveCase();
    QVERIFY(reloaded.wait(10000));
    const std::shared_ptr<GMCaseFile> latest = documents->activeCaseFile();
    QVERIFY(latest && latest != earlier);

    // Both copies are changed, so both would have something to save. If the earlier one were saved
    // too, the name in the cloud would depend on which save came last.
    earlier->setFirstName(QStringLiteral("Held by a page"));
    latest->setFirstName(QStringLiteral("Latest"));
    QSignalSpy ended(session, &GMSessionController::sessionDestroyed);
    session->logout();
    QTRY_VERIFY(!ended.isEmpty());
    QVERIFY(settle());
    const auto document = backend()->documents().document(casePath);
    QVERIFY(document);
    QCOMPARE(QString::fromStdString(document->at("firstName").string_value()), QStringLiteral("Latest"));
}

// A photo set just before logging out is still uploading when the session ends, and by then
// nothing but the end of the session holds the case: the sign-out waits for the upload.
void TestGMApplicationController::logoutWaitsForTheUploadOfAPhotoJustSet()
{
    const auto controller = signedInWithANewCase();
    QVERIFY(controller);
    GMSessionController *session = controller->sessionController();
    GMCaseDocumentController *documents = controller->documentController();
    const QString caseId = documents->activeCaseFile()->idText();
    // The object's path holds the user and the case; the checks below look for exactly this
    // object, so the path must be built while the user is still signed in.
    const QString photoObject = QStringLiteral("gmr_cases/%1/%2/requiredImages/RequiredFrontal.jpg")
                                    .arg(session->userId(), caseId);
    const QString storage = QStringLiteral("storage");
    const QString putFile = QStringLiteral("putFile");
    // Every upload now stops at this gate until it is released, which makes "still uploading" a
    // lasting state and not a race.
    backend()->gates().hold(storage, putFile);
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::darkBlue);
    documents->activeCaseFile()->setCasePhoto(photo, {}, RequiredFrontal);
    documents->activeCaseFile()->setFirstName(QStringLiteral("Edited"));
    // The upload has reached the gate before the logout begins. Otherwise the test could pass with
    // an upload that had not started.
    QTRY_COMPARE(backend()->gates().waiting(storage, putFile), 1);

    QSignalSpy ended(session, &GMSessionController::sessionDestroyed);
    bool photoInCloudAtSignOut = false;
    // The cloud is looked at in the very moment the session ends. Looking after the wait would
    // also accept an upload that landed late, after the sign-out.
    connect(session, &GMSessionController::sessionDestroyed, this,
            [&] { photoInCloudAtSignOut = backend()->files().object(photoObject).has_value(); });
    session->logout();
    // The case's save has ended: its case document landed.
    QTRY_VERIFY(backend()->documents().document(QStringLiteral("gmr_cases/") + caseId)->at("firstName")
                == firebase::firestore::FieldValue::String("Edited"));
    bool drained = false;
    // The same marker as in settle(), which cannot be used here: the held upload keeps the backend
    // from becoming idle. Once it has run, whatever the finished save posted has run too, and the
    // session must still be there.
    QMetaObject::invokeMethod(qApp, [&drained] { drained = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(drained);
    QVERIFY(ended.isEmpty());

    backend()->gates().release(storage, putFile);
    QTRY_VERIFY(!ended.isEmpty());
    QVERIFY(photoInCloudAtSignOut);
}

// Ada edits a case offline and logs out: her writes stay queued for her. Bob signs in next,
// online: his writes go out at once whatever Ada left, and Ada's go out once she is back, as hers.
void TestGMApplicationController::nextUsersWritesGoOutWhateverTheLastLeftQueued()
{
    const auto controller = startedController();
    QVERIFY(controller);
    GMSessionController *session = controller->sessionController();
    GMCaseDocumentController *documents = controller->documentController();
    // signedInWithANewCase() would make this connection, but it begins with Ada; this test needs
    // Bob first and connects by hand.
    connect(session, &GMSessionController::sessionAboutToBeDestroyed, documents,
            &GMCaseDocumentController::closeActiveCase);
    // True when the session has ended and Auth has no user either. The spy is made afresh for each
    // call, so an earlier logout cannot count. The long limit covers Ada's logout offline, which
    // waits for writes that cannot land.
    const auto logOut = [session] {
        QSignalSpy ended(session, &GMSessionController::sessionDestroyed);
        session->logout();
        return QTest::qWaitFor([&ended] { return !ended.isEmpty(); }, 60000)
            && !firebase::auth::Auth::GetAuth(firebase::App::GetInstance())->current_user().is_valid();
    };

    // Bob has a case in the cloud.
    QVERIFY(signIn(controller.get(), QStringLiteral("bob@example.com")));
    documents->newCase();
    const QString bobsOldCase = documents->activeCaseFile()->idText();
    QTRY_VERIFY_WITH_TIMEOUT(caseInCloud(bobsOldCase), 10000);
    QVERIFY(settle());
    QVERIFY(logOut());

    // Ada edits her case offline and logs out.
    QVERIFY(signIn(controller.get(), QStringLiteral("ada@example.com")));
    const QString adaUid = session->userId();
    documents->newCase();
    const std::shared_ptr<GMCaseFile> adasCase = documents->activeCaseFile();
    // The case itself has to be in the cloud, and settled, before the device goes offline. What is
    // left queued for Ada afterwards is then the edited name, and an empty name in the cloud means
    // that the edit is still waiting.
    QTRY_VERIFY_WITH_TIMEOUT(caseInCloud(adasCase->idText()), 10000);
    QVERIFY(settle());
    backend()->currentDevice()->setOnline(false);
    adasCase->setFirstName(QStringLiteral("Edited offline"));
    QVERIFY(logOut());

    // Online, Bob deletes his old case everywhere and makes a new one: both reach the cloud.
    backend()->currentDevice()->setOnline(true);
    QVERIFY(signIn(controller.get(), QStringLiteral("bob@example.com")));
    // The case is deleted through the gallery, so its entry has to be there before deleteCase() is
    // called.
    QTRY_VERIFY(documents->galleryModel()
                && documents->galleryModel()->indexForCase(QUuid(bobsOldCase)).isValid());
    documents->deleteCase(bobsOldCase, true);
    documents->newCase();
    const QString bobsNewCase = documents->activeCaseFile()->idText();
    QTRY_VERIFY_WITH_TIMEOUT(caseInCloud(bobsNewCase) && !caseInCloud(bobsOldCase), 20000);
    // The documents are in the cloud by now; this waits for the other side, where the gallery
    // learns that the new case has nothing left to send.
    QTRY_VERIFY_WITH_TIMEOUT(!documents->galleryModel()->holdsChangesNotInCloud(QUuid(bobsNewCase)), 10000);
    QVERIFY(settle());
    // Bob's writes have gone out, and Ada's name is still missing: her write was neither sent
    // under his account nor an obstacle to his.
    QCOMPARE(firstNameInCloud(adasCase->idText()), QString());
    QVERIFY(logOut());

    // Ada's edit goes out once she is back, under her account.
    QVERIFY(signIn(controller.get(), QStringLiteral("ada@example.com")));
    QTRY_COMPARE_WITH_TIMEOUT(firstNameInCloud(adasCase->idText()), QStringLiteral("Edited offline"), 10000);
    // The owner recorded in the document is still Ada, although Bob's session came between her
    // edit and its upload.
    QCOMPARE(QString::fromStdString(caseInCloud(adasCase->idText())->at("owner_uid").string_value()), adaUid);
}

// Ada edits the open case and logs out, and Bob signs in on the login page at once, while the
// sign-out still waits for the closed case's writes: they go out as Ada's, before Bob is in, and
// Ada finds the edit when she opens the case again.
void TestGMApplicationController::signInDuringTheSignOutWaitKeepsTheEdit()
{
    const auto controller = signedInWithANewCase();
    QVERIFY(controller);
    GMSessionController *session = controller->sessionController();
    GMCaseDocumentController *documents = controller->documentController();
    const std::shared_ptr<GMCaseFile> caseFile = documents->activeCaseFile();
    const QString caseId = caseFile->idText();

    caseFile->setFirstName(QStringLiteral("Edited"));
    // Made after Ada's session was created, so that the first emission it sees is Bob's.
    QSignalSpy created(session, &GMSessionController::sessionCreated);
    QString firstNameWhenBobIsIn;
    // Reads the cloud as Bob's session begins. A later look could not tell whether Ada's write had
    // landed before him or after.
    connect(session, &GMSessionController::sessionCreated, this, [&] { firstNameWhenBobIsIn = firstNameInCloud(caseId); });
    // Nothing runs the event loop between these two calls, so the login arrives while the sign-out
    // is still waiting for the closed case.
    session->logout();
    session->login(QStringLiteral("bob@example.com"), password);
    QVERIFY(created.wait(30000));
    QCOMPARE(session->email(), QStringLiteral("bob@example.com"));
    QCOMPARE(firstNameWhenBobIsIn, QStringLiteral("Edited"));
    QVERIFY(settle());

    QSignalSpy ended(session, &GMSessionController::sessionDestroyed);
    session->logout();
    QTRY_VERIFY(!ended.isEmpty());
    const std::shared_ptr<GMCaseFile> reopened = logInAndOpen(controller.get(), QStringLiteral("ada@example.com"), caseId);
    QVERIFY(reopened);
    QCOMPARE(reopened->firstName(), QStringLiteral("Edited"));
    QVERIFY(settle());
    QCOMPARE(firstNameInCloud(caseId), QStringLiteral("Edited"));
}

// --- Shutdown ----------------------------------------------------------------------------------

void TestGMApplicationController::shutdownRunsOnce()
{
    // Shortens the controller's limits so that the test can wait until their timers have fired.
    setGmTimeScale(0.005);
    auto controller = startedController();
    QVERIFY(controller);
    QSignalSpy shuttingDown(controller.get(), &GMApplicationController::applicationShuttingDown);
    QSignalSpy complete(controller.get(), &GMApplicationController::shutdownComplete);
    const LogRecorder log;

    // Three requests to end, two of them through the window's way; the counts below show that one
    // shutdown came of them.
    controller->closeMainWindow();
    controller->closeMainWindow();
    controller->shutdown();
    QVERIFY(gmShuttingDown());
    QCOMPARE(shuttingDown.size(), 1);
    // No case is open: the finish follows at once, not at the save's limit.
    QCOMPARE(log.linesStartingWith(QStringLiteral("Application shutdown finishing")).size(), 0);
    QVERIFY(complete.wait(10000));
    QCOMPARE(log.linesStartingWith(QStringLiteral("Application shutdown started")).size(), 1);
    QCOMPARE(log.linesStartingWith(QStringLiteral("Application shutdown finishing")).size(), 1);

    // The limits' timers that fire later change nothing.
    QTest::qWait(gmScaledLimit(8000) * 4);
    QCOMPARE(complete.size(), 1);
    QCOMPARE(log.linesStartingWith(QStringLiteral("Application shutdown finishing")).size(), 1);
    // The session no longer hears the cloud.
    QVERIFY(!controller->firebaseAuth());
}

void TestGMApplicationController::unfinishedFinalSaveFinishesAtTheLimit()
{
    setGmTimeScale(0.01);
    auto controller = startedController();
    QVERIFY(controller);
    QVERIFY(signIn(controller.get(), QStringLiteral("ada@example.com")));
    GMCaseDocumentController *documents = controller->documentController();
    documents->newCase();
    const std::shared_ptr<GMCaseFile> caseFile = documents->activeCaseFile();
    QVERIFY(caseFile);
    QTRY_VERIFY(!caseFile->isSavingInProgress());

    // A design the final save has to serialize, while something else holds its scene: the
    // save waits for the scene as long as it is held.
    auto scene = std::make_shared<LibVellum::Scene>();
    auto layer = std::make_shared<LibVellum::ContentLayer>();
    layer->setTag(RequiredFrontal);
    scene->addContentLayer(layer);
    caseFile->addScene({scene}, QStringLiteral("Design"));
    // Held through a pointer so that the lock can be given up in the middle of the test, after the
    // completion has been checked.
    auto held = std::make_unique<SceneLock>(scene);

    const LogRecorder log;
    QSignalSpy complete(controller.get(), &GMApplicationController::shutdownComplete);
    // Noted at the moment of completion: the shutdown has to complete while the save is still
    // running, which a look after the wait would not prove.
    bool savingAtCompletion = false;
    connect(controller.get(), &GMApplicationController::shutdownComplete, this,
            [&] { savingAtCompletion = caseFile->isSavingInProgress(); });
    controller->shutdown();
    QCOMPARE(log.linesStartingWith(QStringLiteral("Application shutdown finishing")).size(), 0);
    QVERIFY(complete.wait(10000));
    QVERIFY(savingAtCompletion);
    QCOMPARE(log.linesStartingWith(QStringLiteral("Application shutdown finishing")).size(), 1);

    // The save that ends late finishes nothing again.
    held.reset();
    QTRY_VERIFY(!caseFile->isSavingInProgress());
    QVERIFY(settle());
    QCOMPARE(log.linesStartingWith(QStringLiteral("Application shutdown finishing")).size(), 1);
    QCOMPARE(complete.size(), 1);
}

void TestGMApplicationController::finalSaveThatFailsIsSaid_data()
{
    QTest::addColumn<bool>("closedBefore");

    QTest::newRow("the open case") << false;
    QTest::newRow("a case closed before, kept unsaved") << true;
}

// The disk refuses the save at quit: the window is closed by then, and the user is told in a
// message of the system's which case lost its latest changes, and why.
void TestGMApplicationController::finalSaveThatFailsIsSaid()
{
    QFETCH(bool, closedBefore);
    const auto controller = signedInWithANewCase();
    QVERIFY(controller);
    GMCaseDocumentController *documents = controller->documentController();
    std::shared_ptr<GMCaseFile> caseFile = documents->activeCaseFile();
    const QString caseInfo =
        CaseGalleryModel::rootPath() + u'/' + caseFile->idText() + u'/' + QLatin1String(GMAppConstants::caseInfoFileName);
    // A folder under the file's own name makes writing the case info fail, whoever runs the test.
    // The removal is checked as well: it confirms that the case had been saved at this very path.
    QVERIFY(QFile::remove(caseInfo));
    QVERIFY(QDir().mkpath(caseInfo));
    caseFile->setFirstName(QStringLiteral("Ada"));
    caseFile->setLastName(QStringLiteral("Quit"));
    // The second row lets the save fail before the quit. Dropping the last pointer held here shows
    // that the controller itself keeps the unsaved case and tries again at the end.
    if (closedBefore) {
        QSignalSpy told(documents, &GMCaseDocumentController::caseSaveFailed);
        documents->closeActiveCase();
        QVERIFY(told.wait(10000));
        caseFile.reset();
    }

    WindowsLayer::clearShownCriticalMessages();
    QSignalSpy complete(controller.get(), &GMApplicationController::shutdownComplete);
    controller->shutdown();
    QVERIFY(complete.wait(30000));
    const QStringList shown = WindowsLayer::shownCriticalMessages();
    // One message for the one case, also when its save had already failed once on closing.
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.constFirst().startsWith(QStringLiteral("Case Not Saved: ")), qPrintable(shown.constFirst()));
    QVERIFY2(shown.constFirst().contains(QStringLiteral("\u201cAda Quit\u201d could not be saved before the program closed: "
                                                        "Filename refers to a directory")),
             qPrintable(shown.constFirst()));
    // The folder goes, so that no case with an unusable info file is left in the gallery Ada
    // shares with other tests.
    QVERIFY(QDir(caseInfo).removeRecursively());
}

void TestGMApplicationController::withoutFirestoreCompletionFollowsAtOnce()
{
    backend()->faults().add(QStringLiteral("app"), QStringLiteral("initialize"), {}, localcloud::Fault::failing(13));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Firebase init error: ")));
    auto controller = std::make_unique<GMApplicationController>();
    QVERIFY(settle());
    QVERIFY(!controller->firestore());
    QSignalSpy complete(controller.get(), &GMApplicationController::shutdownComplete);
    controller->shutdown();
    // shutdown() alone does not complete within the call; the finish is left to the event loop,
    // which has not run yet.
    QCOMPARE(complete.size(), 0);
    // Called directly, ahead of the finish that shutdown() left pending. Without Firestore there
    // is nothing to wait for, so the signal comes within the call.
    controller->finishShutdown();
    QCOMPARE(complete.size(), 1);
    controller->finishShutdown();
    // Runs the finish that was still pending. Together with the second direct call, that makes two
    // more attempts, and the count stays at 1.
    QVERIFY(settle());
    QCOMPARE(complete.size(), 1);
}

void TestGMApplicationController::undrainedDatabaseCompletesAtTheLimit()
{
    setGmTimeScale(0.01);
    auto controller = startedController();
    QVERIFY(controller);
    // Kept because the controller gives up its own pointer at shutdown, while the test still has
    // to ask this instance whether it was terminated.
    firebase::firestore::Firestore *firestore = controller->firestore();
    QVERIFY(firestore);
    // A write made offline stays pending, so the database never drains.
    QVERIFY(signIn(controller.get(), QStringLiteral("ada@example.com")));
    backend()->currentDevice()->setOnline(false);
    firestore->Document("gmr_cases/pending").Set({{"name", firebase::firestore::FieldValue::String("x")}});

    QSignalSpy complete(controller.get(), &GMApplicationController::shutdownComplete);
    controller->shutdown();
    QVERIFY(complete.wait(10000));
    QCOMPARE(complete.size(), 1);
    // Completion came from the limit: the termination is still waiting for the write.
    QVERIFY(!firestore->isTerminated());
    QVERIFY(!controller->firestore());

    // Once the writes drain, the termination changes nothing more.
    backend()->currentDevice()->setOnline(true);
    QTRY_VERIFY_WITH_TIMEOUT(firestore->isTerminated(), 10000);
    QVERIFY(settle());
    QCOMPARE(complete.size(), 1);
}

// Offline, the sign-out waits for the closed case's writes until its limit, and the program
// quits meanwhile: its run must not end with the user still signed in for the next start.
void TestGMApplicationController::quitWhileTheSignOutWaitsSignsOut()
{
    setGmTimeScale(0.01);
    const auto controller = signedInWithANewCase();
    QVERIFY(controller);
    GMSessionController *session = controller->sessionController();
    const std::shared_ptr<GMCaseFile> caseFile = controller->documentController()->activeCaseFile();

    backend()->currentDevice()->setOnline(false);
    caseFile->setFirstName(QStringLiteral("Edited"));
    QSignalSpy ended(session, &GMSessionController::sessionDestroyed);
    session->logout();
    // No event loop has run since logout(), and the edit cannot be sent, so the sign-out is truly
    // waiting when the shutdown starts.
    QVERIFY(ended.isEmpty());

    firebase::auth::Auth *auth = firebase::auth::Auth::GetAuth(firebase::App::GetInstance());
    QSignalSpy complete(controller.get(), &GMApplicationController::shutdownComplete);
    // Starts as true, so the check fails if the handler below never runs.
    bool signedInAtCompletion = true;
    connect(controller.get(), &GMApplicationController::shutdownComplete, this,
            [&] { signedInAtCompletion = auth->current_user().is_valid(); });
    controller->shutdown();
    QVERIFY(complete.wait(10000));
    QVERIFY(!signedInAtCompletion);
    // The waiting logout and the quit both lead to the end of the session, and it has to be
    // announced once, not twice.
    QCOMPARE(ended.size(), 1);
}

void TestGMApplicationController::visibleWindowDefersShutdown_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<bool>("refuses");
    QTest::addColumn<bool>("shutdown");

    // The last column says whether the shutdown goes ahead. A dialog or window of its own that
    // refuses to close stops it. A dialog with a transient parent, a tool window or a splash
    // screen does not, even though it refuses as well.
    QTest::newRow("dialog that closes") << int(Qt::Dialog) << false << false << true;
    QTest::newRow("dialog that stays open") << int(Qt::Dialog) << false << true << false;
    QTest::newRow("window that stays open") << int(Qt::Window) << false << true << false;
    QTest::newRow("dialog of a window") << int(Qt::Dialog) << true << true << true;
    QTest::newRow("tool window") << int(Qt::Tool) << false << true << true;
    QTest::newRow("splash screen") << int(Qt::SplashScreen) << false << true << true;
}

void TestGMApplicationController::visibleWindowDefersShutdown()
{
    QFETCH(int, type);
    QFETCH(bool, withParent);
    QFETCH(bool, refuses);
    QFETCH(bool, shutdown);

    auto controller = std::make_unique<GMApplicationController>();
    // Declared before the dialog and so destroyed after it, as the dialog may have it for its
    // transient parent.
    ClosableWindow owner;
    if (withParent)
        owner.show();
    ClosableWindow dialog;
    dialog.setFlags(Qt::WindowType(type));
    dialog.refuseClose = refuses;
    if (withParent)
        dialog.setTransientParent(&owner);
    dialog.show();
    QVERIFY(dialog.isVisible());

    QSignalSpy shuttingDown(controller.get(), &GMApplicationController::applicationShuttingDown);
    controller->closeMainWindow();
    // Checked without running the event loop: closeMainWindow() asks the windows to close and
    // decides within the call.
    QCOMPARE(shuttingDown.size(), shutdown ? 1 : 0);
    // The window was asked to close in either case: it is gone unless it refused, also in the rows
    // where the shutdown goes ahead in spite of it.
    QCOMPARE(dialog.isVisible(), refuses);
    // The refusal is withdrawn so that the window really closes here and is not still open for the
    // next row.
    dialog.refuseClose = false;
    dialog.close();
    owner.close();
    QVERIFY(settle());
}

void TestGMApplicationController::analyticsQueuesOutliveTheRun()
{
    QSettings().setValue(QLatin1String(GMServiceAddress::analyticsKey), QStringLiteral("http://127.0.0.1:9"));
    auto controller = std::make_unique<GMApplicationController>();
    controller->addContent();
    controller->trackAnalyticsEvent(QStringLiteral("Case Opened"));
    QSignalSpy complete(controller.get(), &GMApplicationController::shutdownComplete);
    controller->shutdown();
    QVERIFY(complete.wait(15000));
    controller.reset();
    // The second controller starts within the same test, before cleanup() could reset the flag
    // that the first shutdown set.
    gmShuttingDown() = false;
    // Beside the cache folder, named after it, where earlier releases keep them.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QVERIFY(QFileInfo(cache + QStringLiteral("events.qmp")).isFile());
    QVERIFY(QFileInfo(cache + QStringLiteral("profiles.qmp")).isFile());

    // The next run starts with the queue the last one stored, and records its own start.
    auto next = std::make_unique<GMApplicationController>();
    next->addContent();
    QStringList events;
    // Three events are expected: "Session Started" and "Case Opened" from the first run, read back
    // from the file, and "Session Started" from this one. They are sorted so that the check does
    // not depend on the order in which the queue gives them.
    for (const QMixpanelEvent *event : analyticsClient()->eventQueue())
        events.append(event->event());
    events.sort();
    QCOMPARE(events, (QStringList{"Case Opened", "Session Started", "Session Started"}));
}

void TestGMApplicationController::unwritableAnalyticsCacheIsLoggedOnly()
{
    QSettings().setValue(QLatin1String(GMServiceAddress::analyticsKey), QStringLiteral("http://127.0.0.1:9"));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QVERIFY(QDir(cache).removeRecursively());
    // A file where the folder belongs.
    QFile blocker(cache);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Removes the file also when a check below returns early, so that no later test finds a file
    // where the cache folder has to be made.
    const auto removeBlocker = qScopeGuard([&blocker] { blocker.remove(); });

    auto controller = std::make_unique<GMApplicationController>();
    controller->addContent();
    const LogRecorder log;
    QSignalSpy complete(controller.get(), &GMApplicationController::shutdownComplete);
    controller->shutdown();
    // The shutdown completes although the queues cannot be stored, and the log then has one line
    // about it, not one for each queue.
    QVERIFY(complete.wait(15000));
    QCOMPARE(log.linesStartingWith(QStringLiteral("Error writing mixpanel cache to ")).size(), 1);
}

// --- Published objects -------------------------------------------------------------------------

void TestGMApplicationController::addContentPublishesTheObjects()
{
    // A loopback address turns the analytics client on; nothing is sent within the test.
    QSettings().setValue(QLatin1String(GMServiceAddress::analyticsKey), QStringLiteral("http://127.0.0.1:9"));
    QVERIFY(!analyticsClient());
    // Declared before the controller, which is given a pointer to it, so the engine is still there
    // when the controller is destroyed.
    QQmlEngine engine;
    auto controller = std::make_unique<GMApplicationController>();
    // Has to come before addContent(), which puts the names into this engine's root context and
    // registers the image providers with it.
    controller->setQmlEngine(&engine);
    QSignalSpy ready(controller.get(), &GMApplicationController::applicationReady);
    QSignalSpy mixpanelChanged(controller.get(), &GMApplicationController::mixpanelChanged);
    controller->addContent();

    QCOMPARE(ready.size(), 1);
    QCOMPARE(mixpanelChanged.size(), 1);
    QCOMPARE(LibVellum::qmlEngine(), &engine);
    QQmlContext *context = engine.rootContext();
    for (const char *name : {"contextActionsModel", "guideModel"}) {
        const QVariant value = context->contextProperty(QLatin1String(name));
        // The names must exist with a null value. A name missing from the context would make QML
        // bindings raise a reference error, where null can be tested for.
        QVERIFY2(value.isValid(), name);
        QCOMPARE(value.value<QObject *>(), nullptr);
    }
    QCOMPARE(context->contextProperty(QStringLiteral("DocumentController")).value<QObject *>(),
             controller->documentController().data());
    QVERIFY(context->contextProperty(QStringLiteral("VellumEngine")).value<QObject *>());
    QVERIFY(context->contextProperty(QStringLiteral("GMRWindow")).isValid());
    for (const char *id : {"thumbnails", "gallery", "preview", "cloud_storage"})
        QVERIFY2(engine.imageProvider(QLatin1String(id)), id);

    // The usage event of the start, once, carried by the client made here.
    QMixpanel *client = analyticsClient();
    QVERIFY(client);
    QCOMPARE(controller->mixpanel().value<QObject *>(), client);
    QCOMPARE(client->token, GMAnalyticsToken::defaultToken());
    QCOMPARE(client->distinctId, GMPlatform::instance()->deviceIdentifier());
    QCOMPARE(client->eventQueue().size(), 1);
    QCOMPARE((*client->eventQueue().begin())->event(), QStringLiteral("Session Started"));

    controller->trackAnalyticsEvent(QStringLiteral("Case Opened"), {{QStringLiteral("tag"), 1}});
    // The start's event and this one. The queue grows at once, with no need for the event loop.
    QCOMPARE(client->eventQueue().size(), 2);

    // The process-wide pointer is cleared with its controller.
    controller.reset();
    QVERIFY(!analyticsClient());
}

void TestGMApplicationController::noAnalyticsAddressMakesNoClient()
{
    // States what the test depends on: cleanup() has removed the key, and no other source supplies
    // an address.
    QVERIFY(GMServiceAddress::analytics().isEmpty());
    GMApplicationController controller;
    // Before any client exists, an event goes nowhere.
    controller.trackAnalyticsEvent(QStringLiteral("Case Opened"));
    QSignalSpy mixpanelChanged(&controller, &GMApplicationController::mixpanelChanged);
    QSignalSpy ready(&controller, &GMApplicationController::applicationReady);
    controller.addContent();
    QCOMPARE(ready.size(), 1);
    // Being ready does not depend on analytics: applicationReady comes as usual, while nothing
    // announces a client that was not made.
    QCOMPARE(mixpanelChanged.size(), 0);
    QVERIFY(!analyticsClient());
    QCOMPARE(controller.mixpanel().value<QObject *>(), nullptr);
    controller.trackAnalyticsEvent(QStringLiteral("Case Opened"), {{QStringLiteral("tag"), 1}});
}

void TestGMApplicationController::cacheFolderFollowsItsVersion_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("dropped");

    // The current cache version is 2. A missing or lower version drops the folder, while 2 and
    // anything higher keep it.
    QTest::newRow("absent") << QVariant() << true;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("2") << QVariant(2) << false;
    QTest::newRow("3") << QVariant(3) << false;
}

void TestGMApplicationController::cacheFolderFollowsItsVersion()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, dropped);

    const QTemporaryDir root;
    QVERIFY(root.isValid());
    // Points the library at a folder of this row's own, so that dropping the cache cannot touch
    // anything else. The path is process-wide and is set back at the end of the test.
    LibVellum::setDataRootPath(root.path());
    // Creates the cache folder with something inside, so that dropping it has to work on a folder
    // that is not empty.
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("cache/tiles")));
    // The setting outlives each row and each controller that writes it, so "absent" has to be made
    // by removing the key.
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("cacheVersion"), stored);
    else
        QSettings().remove(QStringLiteral("cacheVersion"));

    GMApplicationController controller;
    controller.addContent();
    QCOMPARE(QDir(root.filePath(QStringLiteral("cache"))).exists(), !dropped);
    // The version is written whether the folder was dropped or not. A stored 3 keeps its cache and
    // still becomes 2.
    QCOMPARE(QSettings().value(QStringLiteral("cacheVersion")).toInt(), 2);

    // The next start keeps the cache.
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("cache/tiles")));
    GMApplicationController next;
    next.addContent();
    QVERIFY(QDir(root.filePath(QStringLiteral("cache"))).exists());
    LibVellum::setDataRootPath({});
}

// The tests of window closing need a QGuiApplication, as QWindow cannot do without one. The moc
// file is included below because the class with Q_OBJECT is defined in this source file and not in
// a header.
GLIMORA_ISOLATED_TEST_MAIN(TestGMApplicationController, QGuiApplication)
#include "tst_gmapplicationcontroller.moc"
