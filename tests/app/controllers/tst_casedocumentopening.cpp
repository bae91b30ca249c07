/*
 * Opens, reloads, closes and aborts cases through a document controller that talks to a local
 * cloud backend, and compares the signals it emits with exact expected sequences. Each test starts
 * from an empty gallery and an empty case tree in the cloud, then places a case in the bundle
 * folder, the document store and the gallery list in whatever combination it needs. A recorder
 * turns the controller's signals into lines of text, while gates, faults and network flags decide
 * when and how the cloud answers. The application object and the backend are shared by the whole
 * run, so cleanup must put their state back.
 */
#include "../../platform/cloud/CloudTestSupport.h"
#include "../../support/IsolatedEnvironment.h"
#include "../../support/SolidJpeg.h"
#include "GMAnalyticsClient.h"
#include "GMAppVersion.h"
#include "GMPlatform.h"
#include "GMShuttingDown.h"
#include "GMTimeScale.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"
#include "cloud/CaseAssetSynchronizer.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMSessionController.h"
#include "documents/FaceData.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseInfoFrame.h"
#include "storage/GMCaseMetadata.h"

#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Faults.h"
#include "localcloud/FileStore.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/HoldGates.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using cloudtest::drainHandOvers;
using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

namespace {

// Signed in for the whole run. The same id is written as owner into bundles and cloud documents
// and is part of the file store path, so the three must agree.
const QString userId = QStringLiteral("ada-uid");
// The landmark tests replace this function with one that finds a face; cleanup puts the failing
// one back under the same name.
const QString landmarkFunction = QStringLiteral("gmr-detectFaceLandmarks");
// Compared word for word with the text the controller sends, so a change of wording there must be
// made here too.
const QString offlineText = QStringLiteral("This case is stored in the cloud and hasn't been downloaded to this device "
                                           "yet.\n\nConnect to the internet and try again.");
const QString syncRefusedText = QStringLiteral("The case could not be synchronized with the cloud. Please try again.");
// %1 takes the synchroniser's own message. With the injected query failure the last line reads
// "Failed to fetch case file changes: the change log is out of reach".
const QString downloadFailedText =
    QStringLiteral("The case could not be downloaded from the cloud, so it can't be opened yet.\n\n%1");
const QString deletedText = QStringLiteral("This case was deleted on another device.");
// Given to the injected fault and looked for again in the expected error, which shows that the
// cause reaches the user.
const QString queryFailure = QStringLiteral("the change log is out of reach");
// Relative to the bundle folder. It serves both as the file of a local copy and as the path in a
// change record.
const QString frontalPhoto = QStringLiteral("requiredImages/RequiredFrontal.jpg");

// What a successful open announces after its load, before caseOpenedSuccessfully.
const QStringList loaded{QStringLiteral("caseLoadingFinished"), QStringLiteral("activeCaseChanged"),
                         QStringLiteral("activeCaseHasMainPhotoChanged"),
                         QStringLiteral("activeCaseHasRetractedPhotoChanged"),
                         QStringLiteral("activeCaseHasScaleCalibrationChanged")};
// The whole open of a cloud case with a complete local copy and no design.
const QStringList openedFromLocalCopy = QStringList{QStringLiteral("caseLoadingStarted")} + loaded
    + QStringList{QStringLiteral("caseOpenedSuccessfully: false")};

// Looked up on each call instead of being stored; usable only between the open in initTestCase and
// the close in cleanupTestCase.
localcloud::Backend *backend()
{
    return localcloud::Backend::current();
}

// Lies under the same root that init clears, so a document seeded here cannot leak into the next
// test.
QString caseDocumentPath(const QString &caseId)
{
    return QStringLiteral("gmr_cases/") + caseId;
}

// Follows the gallery root, which init moves for each test. A path kept from one test would point
// into another test's gallery.
QString bundleFolder(const QString &caseId)
{
    return CaseGalleryModel::rootPath() + u'/' + caseId;
}

// A failed check in here returns from this helper only; the test is marked as failed, but the
// caller runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // QSaveFile writes to a temporary file and puts it in place on commit, so the target never
    // holds half the bytes.
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    QVERIFY(file.commit());
}

// Builds the content of a bundle's case information file: JSON, framed and encoded with the
// application's own key, so the controller reads it like a file it wrote itself. Without designs
// the scene list is an empty array, not a missing field.
QByteArray caseInfoBytes(const QString &caseId, const QString &firstName, const QStringList &designs = {})
{
    QJsonArray scenes;
    for (const QString &design : designs) {
        // The scene id is new on each call, so two calls with the same arguments give different
        // bytes. Compare decoded fields, not the encoded result.
        scenes.append(QJsonObject{{QStringLiteral("scene_id"), QUuid::createUuid().toString()},
                                  {QStringLiteral("name"), design}});
    }
    const QJsonObject info{{QStringLiteral("id"), caseId},
                           {QStringLiteral("owner_uid"), userId},
                           {QStringLiteral("firstName"), firstName},
                           {QStringLiteral("scenes_meta"), scenes}};
    return GMCaseInfoFrame::encode(QJsonDocument(info).toJson(), GMAppConstants::caseInfoKey());
}

// Reads the name back from disk and not from the case object, which tells a finished save from a
// mere edit in memory.
QString storedFirstName(const QString &caseId)
{
    QFile file(bundleFolder(caseId) + u'/' + GMAppConstants::caseInfoFileName);
    // A file that can't be opened gives an empty name instead of a failed check, so the function
    // can be polled while a save is still under way.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray json = GMCaseInfoFrame::decode(file, GMAppConstants::caseInfoKey());
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("firstName")).toString();
}

// Every file below a folder with its bytes, as "path=bytes" lines.
QStringList folderContents(const QString &folder)
{
    QStringList lines;
    // Hidden files count too, so a stray temporary or marker file shows up as a difference.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Hex keeps binary content intact in a string. A file that can't be opened appears with
        // nothing after the equals sign, so its name still takes part in the comparison.
        lines.append(QDir(folder).relativeFilePath(path) + u'='
                     + QString::fromLatin1((file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()).toHex()));
    }
    // QDirIterator promises no order; unsorted, two equal folders could compare as different.
    lines.sort();
    return lines;
}

// The controller's case signals in the order they came, with their arguments.
class SignalRecorder : public QObject
{
public:
    // The recorder is the context object of each connection, so the connections end with it.
    // Controller and recorder live in the same thread, so a slot runs during the emit and the list
    // keeps the order of emission.
    explicit SignalRecorder(GMCaseDocumentController *controller)
    {
        using C = GMCaseDocumentController;
        record(controller, &C::caseLoadingStarted, "caseLoadingStarted");
        record(controller, &C::caseLoadingFinished, "caseLoadingFinished");
        record(controller, &C::activeCaseChanged, "activeCaseChanged");
        record(controller, &C::activeCaseHasMainPhotoChanged, "activeCaseHasMainPhotoChanged");
        record(controller, &C::activeCaseHasRetractedPhotoChanged, "activeCaseHasRetractedPhotoChanged");
        record(controller, &C::activeCaseHasScaleCalibrationChanged, "activeCaseHasScaleCalibrationChanged");
        record(controller, &C::caseDownloadStarted, "caseDownloadStarted");
        record(controller, &C::caseDownloadSucceeded, "caseDownloadSucceeded");
        record(controller, &C::activeCaseDeletedElsewhere, "activeCaseDeletedElsewhere");
        record(controller, &C::activeCaseClosed, "activeCaseClosed");
        // The argument tells whether the case has designs and becomes part of the line, so a wrong
        // flag fails the same comparison as a wrong order.
        connect(controller, &C::caseOpenedSuccessfully, this, [this](bool hasDesigns) {
            m_events.append(QStringLiteral("caseOpenedSuccessfully: %1").arg(hasDesigns ? "true" : "false"));
        });
        // The first of two files done reads "caseDownloadProgress: 1/2".
        connect(controller, &C::caseDownloadProgress, this, [this](int current, int max) {
            m_events.append(QStringLiteral("caseDownloadProgress: %1/%2").arg(current).arg(max));
        });
        // An empty message still leaves the colon and the space: "caseLoadingFailed: ". The
        // expected lists are written with that trailing space.
        recordText(controller, &C::caseLoadingFailed, "caseLoadingFailed");
        recordText(controller, &C::caseDownloadError, "caseDownloadError");
        recordText(controller, &C::sceneDeserializeFailed, "sceneDeserializeFailed");
        recordText(controller, &C::photoReadFailed, "photoReadFailed");
    }

    QStringList events() const { return m_events; }
    // Called just before the step under test, so the signals of the setup don't count.
    void clear() { m_events.clear(); }

    // Waits for count events, then for whatever the cloud still had to say.
    QStringList eventsAfter(int count)
    {
        // The macro leaves its function with a plain return on failure, which would not compile in
        // a function that returns a list; the lambda takes that return. After a timeout the code
        // goes on and hands back what did arrive, so the caller's comparison shows the difference.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_events.size() >= count, 10000); }();
        // Waiting for the count alone would miss a signal too many. With a count of 0 this is the
        // whole wait, which is how tests check that nothing happens.
        drainHandOvers();
        return m_events;
    }

private:
    // For signals whose arguments don't matter. The lambda keeps only the pointer to the name, so
    // pass a string literal or something else that outlives the recorder.
    template<typename Signal>
    void record(GMCaseDocumentController *controller, Signal signal, const char *name)
    {
        connect(controller, signal, this, [this, name] { m_events.append(QString::fromLatin1(name)); });
    }

    // For signals that carry one text, recorded as "name: text".
    template<typename Signal>
    void recordText(GMCaseDocumentController *controller, Signal signal, const char *name)
    {
        connect(controller, signal, this,
                [this, name](const QString &text) {
                    m_events.append(QStringLiteral("%1: %2").arg(QLatin1StringView(name), text));
                });
    }

    QStringList m_events;
};

// RefusesToStart is brought about by the shutdown flag being up during openCase, QueryFails by a
// fault on the backend's queries. The first ends the sync before it begins, the second after it
// has asked the cloud.
enum class SyncTrouble { None, RefusesToStart, QueryFails };
// Which id goes to openCase: none at all, a fresh one the gallery doesn't know, or that of a case
// added before.
enum class Asked { Invalid, Unlisted, Listed };
// What happens between openCase and the synchroniser's answer.
enum class Meanwhile { Nothing, NetworkLost, DeletedElsewhere, FolderRemoved };

// A case as the gallery lists it, and what this computer and the cloud hold of it.
struct CaseSetup
{
    // A sample case gets no cloud document, whatever cloudDocument says.
    bool sample = false;
    // The bundle folder with its case information.
    bool localCopy = true;
    // False writes bytes that are no case frame at all. Like frontalPhoto, it has an effect only
    // together with localCopy.
    bool readableCaseInfo = true;
    bool frontalPhoto = true;
    // Switched off where the load must have nothing but the bundle to read from.
    bool cloudDocument = true;
    // Names of the designs listed in the case information. No scene files are written for them; a
    // test that needs one adds it.
    QStringList designs;
};

} // namespace

// Lets addColumn and QFETCH carry these types. The macro specialises a Qt template and so has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(CaseSetup)
Q_DECLARE_METATYPE(SyncTrouble)
Q_DECLARE_METATYPE(Asked)
Q_DECLARE_METATYPE(Meanwhile)

class TestCaseDocumentOpening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void roadsToAnOpenCase_data();
    void roadsToAnOpenCase();
    void syncStartsFromTheLaterSequence_data();
    void syncStartsFromTheLaterSequence();
    void openThatGoesNowhere_data();
    void openThatGoesNowhere();
    void failedOpens_data();
    void failedOpens();
    void completionForAnotherCaseIsIgnored();
    void newerOpenEndsPendingDownload_data();
    void newerOpenEndsPendingDownload();
    void lateLoadChangesNothing();
    void reloadReadsTheCaseAgain();
    void leavingTheCase_data();
    void leavingTheCase();
    void openCaseDeletedElsewhere();
    void caseNewerThanApp_data();
    void caseNewerThanApp();
    void landmarksStayWithTheirCase_data();
    void landmarksStayWithTheirCase();

private:
    // Needs a gallery, so call it while the session is active. The returned id is new each time.
    QString addCase(const CaseSetup &setup);
    void seedUpload(const QString &caseId, int seq, const QString &relativePath, const QByteArray &bytes);
    // Its checks return from the helper only. A caller that needs the open case can still run on
    // after a failure.
    void openAndWait(const QString &caseId);
    // Asked from the controller each time, because init replaces the controller and ending the
    // session takes the gallery away.
    CaseGalleryModel *gallery() const { return m_controller->galleryModel(); }

    QTemporaryDir m_root;
    // Counted up by init to give each test, and each data row, a folder name not used before.
    int m_galleryCount = 0;
    // Lives for the whole run, as signing in and starting up take time; only the document
    // controller is made anew per test.
    std::unique_ptr<GMApplicationController> m_application;
    std::unique_ptr<GMCaseDocumentController> m_controller;
    // Declared after the controller it listens to, so it is also destroyed before it.
    std::unique_ptr<SignalRecorder> m_recorder;
};

// The order matters: version, time scale, backend and signed-in user have to be in place before
// the application object is made, since its session starts from them.
void TestCaseDocumentOpening::initTestCase()
{
    QVERIFY(m_root.isValid());
    // caseNewerThanApp compares saved versions with this one.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(appVersionText));
    // The uploader's background scan would reconcile the test cases with the cloud meanwhile;
    // stretched, it never comes within a test.
    setGmTimeScale(100);
    localcloud::Backend::open(m_root.filePath(QStringLiteral("backend")));
    cloudtest::signInAs(userId);
    m_application = std::make_unique<GMApplicationController>();
    // The test drives a document controller of its own; the application's stays without a session.
    connect(m_application.get(), &GMApplicationController::sessionControllerChanged, this, [this] {
        // With both members left null this cuts every connection from the session controller to
        // the application, so the application doesn't hear of the login and starts no case work of
        // its own beside the test's controller.
        disconnect(m_application->sessionController(), nullptr, m_application.get(), nullptr);
    });
    // The session controller comes some time after the constructor, and its user later still.
    // Without both waits the first test could run before anyone is signed in.
    QTRY_VERIFY_WITH_TIMEOUT(m_application->sessionController(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_application->sessionController()->userId(), userId, 10000);
}

// Runs before each data row as well, so rows of one test share neither a gallery nor cloud
// content.
void TestCaseDocumentOpening::init()
{
    // A gallery of its own per test: no marker or bundle of an earlier test is found.
    CaseGalleryModel::setRootPath(m_root.filePath(QStringLiteral("gallery-%1").arg(++m_galleryCount)));
    QVERIFY(QDir().mkpath(CaseGalleryModel::rootPath()));
    // Documents and files are two separate stores; clearing one would leave change records without
    // files or files without records.
    backend()->documents().removeTree(QStringLiteral("gmr_cases"));
    backend()->files().removeTree(QStringLiteral("gmr_cases"));
    // Being online is held in two places: the flag the application reads and the connection of the
    // backend's device. Tests that go offline switch both.
    GMPlatform::instance()->setConnectedToNetwork(true);
    backend()->currentDevice()->setOnline(true);

    m_controller = std::make_unique<GMCaseDocumentController>(nullptr, m_application.get());
    m_controller->completeInit();
    m_controller->setSessionActive(true);
    QVERIFY(gallery());
    // Made last, so that signals from starting the controller and its session stay out of the
    // record.
    m_recorder = std::make_unique<SignalRecorder>(m_controller.get());
}

// Also runs after a test that returned early at a failed check, so it undoes what a test may have
// left behind without asking which one it was.
void TestCaseDocumentOpening::cleanup()
{
    // Gone before the controller, so nothing is recorded while that is taken down.
    m_recorder.reset();
    m_controller.reset();
    // The client is a local variable of the test that sets it, so the global pointer must not be
    // carried into later tests.
    setAnalyticsClient(nullptr);
    gmShuttingDown().store(false);
    // A request still held at a gate can't finish, and the wait for an idle backend at the end
    // would run into its timeout.
    backend()->gates().releaseAll();
    backend()->faults().clear();
    backend()->currentDevice()->setOnline(true);
    GMPlatform::instance()->setConnectedToNetwork(true);
    // Landmark requests fail again, as with the backend's own function.
    backend()->functions().registerFunction(landmarkFunction, [](const localcloud::CallableCall &) {
        return localcloud::CallableReply::failure(12, QStringLiteral("no landmark model"));
    });
    // Comes last, after gates, faults and network are back to normal, so requests still under way
    // can end and don't reach into the next test.
    QVERIFY(localcloud::Backend::waitIdle(10000));
}

// The application goes before the backend is closed, because it may use the backend for as long as
// it exists.
void TestCaseDocumentOpening::cleanupTestCase()
{
    QVERIFY(localcloud::Backend::waitIdle(10000));
    m_application.reset();
    localcloud::Backend::close();
}

// Fills up to three independent places: the bundle folder on disk, the case document in the cloud
// and the entry in the gallery. Nothing makes them agree, which is what lets a test describe a
// listed case without a folder or a bundle without a document.
QString TestCaseDocumentOpening::addCase(const CaseSetup &setup)
{
    const QString id = QUuid::createUuid().toString();
    if (setup.localCopy) {
        writeFile(bundleFolder(id) + u'/' + GMAppConstants::caseInfoFileName,
                  setup.readableCaseInfo ? caseInfoBytes(id, QStringLiteral("Ada"), setup.designs)
                                         : QByteArray("not a case"));
        if (setup.frontalPhoto)
            writeFile(bundleFolder(id) + u'/' + frontalPhoto, solidJpeg(QSize(64, 48), Qt::darkCyan));
    }
    // The cloud document carries the same first name as the bundle, so a test that cares which one
    // was read has to change one of them.
    if (!setup.sample && setup.cloudDocument) {
        backend()->documents().seed(caseDocumentPath(id),
                                    MapFieldValue{{"id", FieldValue::String(id.toStdString())},
                                                  {"owner_uid", FieldValue::String(userId.toStdString())},
                                                  {"firstName", FieldValue::String("Ada")},
                                                  {"change_seq", FieldValue::Integer(0)}});
    }
    // The entry names no time of last opening. failedOpens relies on that: a valid time afterwards
    // can only come from the open.
    const QVariantMap entry{{QStringLiteral("id"), id},
                            {QStringLiteral("firstName"), QStringLiteral("Ada")},
                            {QStringLiteral("isSampleCase"), setup.sample}};
    gallery()->addImportedCase(new GMCaseMetadata(entry, gallery()));
    // The flag is set by hand and not found by looking at the disk, so it has to match the folder
    // written above.
    gallery()->setCaseLocallyDownloaded(id, setup.localCopy);
    return id;
}

// A change record of the case's log and the file it names in the file store.
void TestCaseDocumentOpening::seedUpload(const QString &caseId, int seq, const QString &relativePath,
                                         const QByteArray &bytes)
{
    // The number is padded to five digits, so 7 becomes "00007" and the document names sort in the
    // order of the sequence. The seq field holds the plain number.
    backend()->documents().seed(caseDocumentPath(caseId) + QStringLiteral("/changes/") + QString::asprintf("%05d", seq),
                                MapFieldValue{{"operation", FieldValue::String("upload")},
                                              {"path", FieldValue::String(relativePath.toStdString())},
                                              {"seq", FieldValue::Integer(seq)}});
    // The file store has the user between root and case, as in
    // gmr_cases/ada-uid/<case>/notes/first.txt, while the document path goes from the root
    // straight to the case.
    const QString remote = QStringLiteral("gmr_cases/%1/%2/%3").arg(userId, caseId, relativePath);
    QVERIFY(backend()->files().write(localcloud::FileStore::normalize(remote), bytes,
                                     QStringLiteral("application/octet-stream")));
}

// Opens a case as a preparation for the real test step, without caring whether it has designs or
// which signals come in between.
void TestCaseDocumentOpening::openAndWait(const QString &caseId)
{
    // Without this a success line left from an earlier open would end the wait at once.
    m_recorder->clear();
    m_controller->openCase(caseId);
    // Looks at the last line only and matches its beginning, so both "true" and "false" count. The
    // check for an empty list must come first, as constLast needs an element.
    QTRY_VERIFY_WITH_TIMEOUT(!m_recorder->events().isEmpty()
                                 && m_recorder->events().constLast().startsWith(u"caseOpenedSuccessfully"),
                             10000);
    QVERIFY(m_controller->activeCaseFile());
    QCOMPARE(m_controller->activeCaseFile()->idText(), caseId);
}

// The three ways a case gets open: straight from disk, from disk after a sync, or after a
// download. The bundled sample is expected to skip caseLoadingStarted, since it waits for no
// cloud.
void TestCaseDocumentOpening::roadsToAnOpenCase_data()
{
    QTest::addColumn<CaseSetup>("setup");
    // Paths of uploads in the change log; the first gets sequence number 1.
    QTest::addColumn<QStringList>("changes");
    // The beginning of the sequence that must already be there when openCase returns.
    QTest::addColumn<QStringList>("atOnce");
    QTest::addColumn<QStringList>("expected");

    CaseSetup sample;
    sample.sample = true;
    sample.designs = {QStringLiteral("Design 1")};
    QTest::newRow("sample case from its bundle")
        << sample << QStringList() << QStringList()
        << loaded + QStringList{QStringLiteral("caseOpenedSuccessfully: true")};

    // The change log has an entry the local copy lacks. It is fetched all the same, but without
    // download signals, as the case can already be shown.
    QTest::newRow("cloud case with a complete local copy")
        << CaseSetup() << QStringList{QStringLiteral("notes/first.txt")}
        << QStringList{QStringLiteral("caseLoadingStarted")} << openedFromLocalCopy;

    // Two change records give a maximum of 2, so progress runs 0/2, 1/2, 2/2. The photo has to be
    // one of them, because the test asks for a main photo in each row.
    CaseSetup download;
    download.localCopy = false;
    QTest::newRow("cloud case downloaded first")
        << download << QStringList{frontalPhoto, QStringLiteral("notes/first.txt")}
        << QStringList{QStringLiteral("caseDownloadStarted")}
        << QStringList{QStringLiteral("caseDownloadStarted"), QStringLiteral("caseDownloadProgress: 0/2"),
                       QStringLiteral("caseDownloadProgress: 1/2"),
                       QStringLiteral("caseDownloadProgress: 2/2"), QStringLiteral("caseDownloadSucceeded"),
                       QStringLiteral("caseLoadingStarted")}
            + loaded + QStringList{QStringLiteral("caseOpenedSuccessfully: false")};
}

// Checks the signals twice, on return from openCase and at the end, and then what the open leaves
// behind: the case object, the analytics event, the sync marker and the files.
void TestCaseDocumentOpening::roadsToAnOpenCase()
{
    QFETCH(CaseSetup, setup);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, atOnce);
    QFETCH(QStringList, expected);

    QNetworkAccessManager network;
    QMixpanel client(&network, nullptr);
    client.token = QStringLiteral("analytics-token");
    client.distinctId = QStringLiteral("device-1");
    // Set before openCase, so the event the open sends lands in this client's queue, where it can
    // be read.
    setAnalyticsClient(&client);

    const QString id = addCase(setup);
    // Sequence numbers start at 1 while the list starts at 0, hence the minus one. The last number
    // equals the size of the list, which is the marker expected further down.
    for (int seq = 1; seq <= changes.size(); ++seq)
        seedUpload(id, seq, changes.at(seq - 1), solidJpeg(QSize(64, 48), Qt::darkCyan));

    m_controller->openCase(id);
    // What comes before any answer of the cloud; a cloud that answered before openCase returned
    // may have delivered more of the sequence already, but never anything out of it.
    const QStringList early = m_recorder->events();
    // Two prefix checks. The first wants atOnce at the start of what was recorded; an empty record
    // fails it when atOnce holds "caseLoadingStarted". The second wants the record to be a
    // beginning of the full sequence, so a signal that is early but in its right place passes and
    // a foreign one fails.
    QVERIFY2(early.mid(0, atOnce.size()) == atOnce && expected.mid(0, early.size()) == early,
             qPrintable(early.join(u", ")));
    QCOMPARE(m_recorder->eventsAfter(int(expected.size())), expected);

    QVERIFY(m_controller->hasActiveCase());
    QCOMPARE(m_controller->activeCaseFile()->idText(), id);
    QVERIFY(m_controller->activeCaseHasMainPhoto());
    QVERIFY(!m_controller->activeCaseFile()->isReadOnly());
    QStringList events;
    // Exactly one event is expected: a second "Open Case", or an event for the download, would
    // fail the comparison.
    for (const QMixpanelEvent *event : client.eventQueue())
        events.append(event->event());
    QCOMPARE(events, QStringList{QStringLiteral("Open Case")});

    // The rest concerns the sync, which a sample case doesn't take part in.
    if (setup.sample)
        return;
    // A synchronised case remembers how far it got and counts as on this computer.
    QCOMPARE(CaseAssetSynchronizer::readLastSeq(CaseGalleryModel::rootPath(), id), qint64(changes.size()));
    // In the download row addCase set this role to false, so the open itself must have turned it
    // to true.
    const QModelIndex row = gallery()->indexForCase(QUuid::fromString(id));
    QCOMPARE(gallery()->data(row, CaseGalleryModel::IsAvailableLocallyRole), QVariant(true));
    for (const QString &change : std::as_const(changes))
        QVERIFY2(QFileInfo::exists(bundleFolder(id) + u'/' + change), qPrintable(change));
}

// There are two records of how far a case is synchronised: what the running controller remembers
// and the marker on disk. The greater one counts: 2 and 4 start after 4, 4 and 1 start after 4
// too, and nothing with 3 starts after 3, which brings changes 4 and 5.
void TestCaseDocumentOpening::syncStartsFromTheLaterSequence_data()
{
    QTest::addColumn<int>("remembered");
    QTest::addColumn<qint64>("marker");
    QTest::addColumn<QStringList>("replayed");

    // remembered: how far an open earlier in this run got; 0 for no earlier open.
    QTest::newRow("stored marker is later") << 2 << qint64(4) << QStringList{QStringLiteral("change5.txt")};
    QTest::newRow("remembered value is later") << 4 << qint64(1) << QStringList{QStringLiteral("change5.txt")};
    QTest::newRow("nothing remembered") << 0 << qint64(3)
                                        << QStringList{QStringLiteral("change4.txt"), QStringLiteral("change5.txt")};
}

// Finds the starting point from its effect. Whatever earlier opens fetched is deleted, so the
// files there after the last open are just those the sync replayed.
void TestCaseDocumentOpening::syncStartsFromTheLaterSequence()
{
    QFETCH(int, remembered);
    QFETCH(qint64, marker);
    QFETCH(QStringList, replayed);

    const QString id = addCase(CaseSetup());
    const auto changeFile = [](int seq) { return QStringLiteral("change%1.txt").arg(seq); };
    for (int seq = 1; seq <= remembered; ++seq)
        seedUpload(id, seq, changeFile(seq), "earlier");
    // This open makes the controller remember the value, as the log ends at that number for now.
    // Closing the case lets the same controller open it afresh.
    if (remembered > 0) {
        openAndWait(id);
        m_controller->closeActiveCase();
    }
    // Added only now; seeded earlier, they would have been fetched by the first open and
    // remembered too.
    for (int seq = remembered + 1; seq <= 5; ++seq)
        seedUpload(id, seq, changeFile(seq), "later");
    // Goes through all five numbers; removing a file that isn't there does no harm.
    for (int seq = 1; seq <= 5; ++seq)
        QFile::remove(bundleFolder(id) + u'/' + changeFile(seq));
    // Written after the first open, which stores a marker of its own. In the second row this puts
    // the marker back from 4 to 1, so only the remembered value can explain a start after 4.
    CaseAssetSynchronizer::writeLastSeq(CaseGalleryModel::rootPath(), id, marker);

    openAndWait(id);
    QStringList present;
    for (int seq = 1; seq <= 5; ++seq) {
        if (QFileInfo::exists(bundleFolder(id) + u'/' + changeFile(seq)))
            present.append(changeFile(seq));
    }
    QCOMPARE(present, replayed);
    // Wherever the sync starts, it must end at the last change and store that.
    QCOMPARE(CaseAssetSynchronizer::readLastSeq(CaseGalleryModel::rootPath(), id), qint64(5));
}

// An open that can't even begin is expected to be silent: no failure signal, no active case.
void TestCaseDocumentOpening::openThatGoesNowhere_data()
{
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<bool>("session");

    QTest::newRow("invalid id") << Asked::Invalid << true;
    QTest::newRow("id the gallery does not list") << Asked::Unlisted << true;
    QTest::newRow("no gallery") << Asked::Listed << false;
}

void TestCaseDocumentOpening::openThatGoesNowhere()
{
    QFETCH(Asked, asked);
    QFETCH(bool, session);

    // Added while the session is still active, because addCase needs the gallery that ending the
    // session takes away.
    const QString listed = addCase(CaseSetup());
    if (!session)
        m_controller->setSessionActive(false);
    // An empty QVariant stands for an id the caller didn't have. The unlisted id is well formed,
    // so only the lookup in the gallery can turn it down.
    const QVariant caseId = asked == Asked::Invalid ? QVariant()
        : asked == Asked::Unlisted                   ? QVariant(QUuid::createUuid().toString())
                                                     : QVariant(listed);
    m_controller->openCase(caseId);
    // Waits for no event but still lets the cloud finish, so a signal that comes late is caught
    // too.
    QCOMPARE(m_recorder->eventsAfter(0), QStringList());
    QVERIFY(!m_controller->hasActiveCase());
    // -1 is what reading gives when no marker was stored, as distinct from 0 for a log read
    // without changes.
    QCOMPARE(CaseAssetSynchronizer::readLastSeq(CaseGalleryModel::rootPath(), listed), qint64(-1));
}

// The signals of a failure depend on what the user was waiting for: with a local copy it is a
// loading failure, without one a download error. The last two columns tell whether the bundle
// folder exists afterwards and whether the case stays active.
void TestCaseDocumentOpening::failedOpens_data()
{
    QTest::addColumn<CaseSetup>("setup");
    QTest::addColumn<SyncTrouble>("trouble");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("folderStays");
    QTest::addColumn<bool>("stillActive");

    CaseSetup copy;
    CaseSetup noCopy;
    noCopy.localCopy = false;
    // The two shapes a failure can take, each a start followed by one error with its message.
    const auto failedLoading = [](const QString &message) {
        return QStringList{QStringLiteral("caseLoadingStarted"), QStringLiteral("caseLoadingFailed: ") + message};
    };
    const auto failedDownload = [](const QString &message) {
        return QStringList{QStringLiteral("caseDownloadStarted"), QStringLiteral("caseDownloadError: ") + message};
    };
    const QString changesFailed = QStringLiteral("Failed to fetch case file changes: ") + queryFailure;

    // The failure comes without a message and without a start. The folder is expected to exist
    // afterwards although addCase wrote none, and the case stays active.
    CaseSetup sampleWithoutBundle;
    sampleWithoutBundle.sample = true;
    sampleWithoutBundle.localCopy = false;
    QTest::newRow("sample case without its bundle")
        << sampleWithoutBundle << SyncTrouble::None << false << Meanwhile::Nothing
        << QStringList{QStringLiteral("caseLoadingFailed: ")} << true << true;
    // A folder made for a download that didn't succeed must not stay, or the case would look as if
    // it had a local copy.
    QTest::newRow("offline without a local copy")
        << noCopy << SyncTrouble::None << true << Meanwhile::Nothing << failedDownload(offlineText) << false << false;
    // A refused start is an error even with a local copy, unlike a sync that starts and then
    // fails.
    QTest::newRow("sync refuses to start, local copy")
        << copy << SyncTrouble::RefusesToStart << false << Meanwhile::Nothing << failedLoading(syncRefusedText) << true
        << false;
    QTest::newRow("sync refuses to start, no local copy")
        << noCopy << SyncTrouble::RefusesToStart << false << Meanwhile::Nothing << failedDownload(syncRefusedText)
        << false << false;
    // The copy on disk is good enough to work with, so the sequence is the same as after a
    // successful sync.
    QTest::newRow("sync fails, local copy opens")
        << copy << SyncTrouble::QueryFails << false << Meanwhile::Nothing << openedFromLocalCopy << true << true;
    QTest::newRow("sync fails, no local copy")
        << noCopy << SyncTrouble::QueryFails << false << Meanwhile::Nothing
        << failedDownload(downloadFailedText.arg(changesFailed)) << false << false;
    // Same fault as in the row before, but the network is gone when the answer is handled, so the
    // user is told about the connection and not about the query.
    QTest::newRow("sync fails, no local copy, network lost meanwhile")
        << noCopy << SyncTrouble::QueryFails << false << Meanwhile::NetworkLost << failedDownload(offlineText) << false
        << false;
    QTest::newRow("deleted elsewhere while downloading")
        << noCopy << SyncTrouble::None << false << Meanwhile::DeletedElsewhere << failedDownload(deletedText) << false
        << false;
    // The deletion ends the open but leaves the existing bundle on disk; only the row without a
    // copy ends without a folder.
    QTest::newRow("deleted elsewhere while syncing")
        << copy << SyncTrouble::None << false << Meanwhile::DeletedElsewhere << failedLoading(deletedText) << true
        << false;
    QTest::newRow("case folder gone when the sync ends")
        << copy << SyncTrouble::None << false << Meanwhile::FolderRemoved
        << failedLoading(QStringLiteral("The case folder could not be created on this device.")) << false << false;

    // Without a cloud document there is no second source for the case's details, so the unreadable
    // file decides the outcome.
    CaseSetup unreadable;
    unreadable.readableCaseInfo = false;
    unreadable.cloudDocument = false;
    QTest::newRow("case information unreadable")
        << unreadable << SyncTrouble::None << false << Meanwhile::Nothing << failedLoading(QString()) << true << true;
}

// Sets the trouble up before openCase and the interruption right after it, then checks signals,
// folder, marker and active case against the row.
void TestCaseDocumentOpening::failedOpens()
{
    QFETCH(CaseSetup, setup);
    QFETCH(SyncTrouble, trouble);
    QFETCH(bool, offline);
    QFETCH(Meanwhile, meanwhile);
    QFETCH(QStringList, expected);
    QFETCH(bool, folderStays);
    QFETCH(bool, stillActive);

    const QString id = addCase(setup);
    // A download would make the folder anew.
    if (meanwhile != Meanwhile::FolderRemoved)
        seedUpload(id, 1, QStringLiteral("notes/first.txt"), "first");
    // The fault goes in after the seeding and before the open, so the query of the sync meets it.
    if (trouble == SyncTrouble::QueryFails) {
        backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("query"), QString(),
                                localcloud::Fault::failing(14, queryFailure), 0);
    }
    // Up only for the duration of openCase: the sync is refused at its start, while the rest of
    // the test runs as in a normal session.
    gmShuttingDown().store(trouble == SyncTrouble::RefusesToStart);
    if (offline) {
        GMPlatform::instance()->setConnectedToNetwork(false);
        backend()->currentDevice()->setOnline(false);
    }

    m_controller->openCase(id);
    gmShuttingDown().store(false);
    // Runs without returning to the event loop first, so answers delivered through it find the
    // changed situation.
    switch (meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::NetworkLost:
        GMPlatform::instance()->setConnectedToNetwork(false);
        break;
    case Meanwhile::DeletedElsewhere:
        // As the gallery tells it when the cloud's case list loses the case.
        emit gallery()->caseDeletedElsewhere(id);
        break;
    case Meanwhile::FolderRemoved:
        QVERIFY(QDir(bundleFolder(id)).removeRecursively());
        break;
    }

    QCOMPARE(m_recorder->eventsAfter(int(expected.size())), expected);
    // isDir is false for a missing folder, so one comparison covers both removal and survival.
    QCOMPARE(QFileInfo(bundleFolder(id)).isDir(), folderStays);
    // Listed without one, the case shows when it was opened, however the open ended.
    QVERIFY(gallery()->caseMetadata(QUuid::fromString(id))->lastOpened().isValid());
    // A failed open records no progress through the change log.
    QCOMPARE(CaseAssetSynchronizer::readLastSeq(CaseGalleryModel::rootPath(), id), qint64(-1));
    QCOMPARE(m_controller->hasActiveCase(), stillActive);
    // What follows reads the active case, which these rows don't have.
    if (!stillActive)
        return;
    QCOMPARE(m_controller->activeCaseFile()->idText(), id);
    // A case that failed to load stays, but nothing may be written over it.
    const bool loadFailed = expected.constLast() == QLatin1String("caseLoadingFailed: ");
    // Only an empty failure message leaves a case active, so loadFailed is true for the sample
    // without a bundle and for the unreadable file. It is false where the sync failed but the copy
    // opened, and that case has to stay writable.
    QCOMPARE(m_controller->activeCaseFile()->isReadOnly(), loadFailed);
}

// The synchroniser reports by case id. The test sends a report for a different case in the middle
// of an open and expects it to have no effect on either case.
void TestCaseDocumentOpening::completionForAnotherCaseIsIgnored()
{
    const QString id = addCase(CaseSetup());
    const QString other = addCase(CaseSetup());
    // Found as a child object of the controller, so the test can emit its signal directly.
    auto *synchronizer = m_controller->findChild<CaseAssetSynchronizer *>();
    QVERIFY(synchronizer);

    m_controller->openCase(id);
    // The sequence number 7 must not be stored for the other case: a marker that high would make
    // its next sync skip changes it never fetched.
    emit synchronizer->syncFinished(other, 7);
    QCOMPARE(m_recorder->events(), QStringList{QStringLiteral("caseLoadingStarted")});
    QVERIFY(!m_controller->hasActiveCase());
    QCOMPARE(CaseAssetSynchronizer::readLastSeq(CaseGalleryModel::rootPath(), other), qint64(-1));

    // The open it waits for goes on.
    QCOMPARE(m_recorder->eventsAfter(int(openedFromLocalCopy.size())), openedFromLocalCopy);
    QCOMPARE(m_controller->activeCaseFile()->idText(), id);
}

// Whether the bundle folder existed before the first open, which decides if giving up the download
// may remove it.
void TestCaseDocumentOpening::newerOpenEndsPendingDownload_data()
{
    QTest::addColumn<bool>("folderBefore");

    QTest::newRow("folder made by the open") << false;
    QTest::newRow("folder there before") << true;
}

// Opens a second case while the first is still downloading. The first must end without an error, a
// file or a marker.
void TestCaseDocumentOpening::newerOpenEndsPendingDownload()
{
    QFETCH(bool, folderBefore);

    CaseSetup noCopy;
    noCopy.localCopy = false;
    const QString first = addCase(noCopy);
    seedUpload(first, 1, QStringLiteral("notes/first.txt"), "first");
    if (folderBefore)
        QVERIFY(QDir().mkpath(bundleFolder(first)));
    const QString second = addCase(CaseSetup());

    m_controller->openCase(first);
    // The open makes the folder at once, before any file has arrived, so there is something to
    // take back.
    QVERIFY(QFileInfo(bundleFolder(first)).isDir());
    m_controller->openCase(second);
    // Checked directly after the second openCase: the folder goes at once if the open made it and
    // stays if it was there before.
    QCOMPARE(QFileInfo(bundleFolder(first)).isDir(), folderBefore);

    // The first case adds only its start. No progress, success or error of it may come in between.
    const QStringList expected = QStringList{QStringLiteral("caseDownloadStarted")} + openedFromLocalCopy;
    QCOMPARE(m_recorder->eventsAfter(int(expected.size())), expected);
    QCOMPARE(m_controller->activeCaseFile()->idText(), second);
    // The first case's sync ended with the open: nothing of it arrives later.
    QVERIFY(!QFileInfo::exists(bundleFolder(first) + QStringLiteral("/notes/first.txt")));
    QCOMPARE(CaseAssetSynchronizer::readLastSeq(CaseGalleryModel::rootPath(), first), qint64(-1));
}

// Stops one case in the middle of its load, opens another, and then lets the first load finish.
// Its result must be dropped, as it would replace the case the user now sees.
void TestCaseDocumentOpening::lateLoadChangesNothing()
{
    const QString late = addCase(CaseSetup());
    CaseSetup sample;
    // A sample opens from its bundle, so the gate that holds the cloud's documents can't stop it.
    sample.sample = true;
    const QString winner = addCase(sample);
    const QString firestore = QStringLiteral("firestore");

    // The late case's sync gets through; the case document its load reads is held.
    backend()->gates().hold(firestore, QStringLiteral("query"));
    m_controller->openCase(late);
    // The sync's query must have reached the gate before the gate for reads is closed; this way
    // the reads made up to here pass and the one made by the load is caught.
    QTRY_COMPARE(backend()->gates().inFlight(firestore, QStringLiteral("query")), 1);
    backend()->gates().hold(firestore, QStringLiteral("get"));
    backend()->gates().release(firestore, QStringLiteral("query"));
    // The case is already active while its load hangs, which proves that the sync is over and the
    // test has reached the moment it is about.
    QTRY_VERIFY(m_controller->activeCaseFile() && m_controller->activeCaseFile()->idText() == late);

    openAndWait(winner);
    const std::shared_ptr<GMCaseFile> winning = m_controller->activeCaseFile();
    m_recorder->clear();
    backend()->gates().release(firestore, QStringLiteral("get"));
    QCOMPARE(m_recorder->eventsAfter(0), QStringList());
    // Compares the pointers: the very same object must still be active, not a new one for the same
    // case.
    QCOMPARE(m_controller->activeCaseFile(), winning);
}

// Covers a reload with nothing open, which does nothing, and one with an open case, which makes a
// new case object.
void TestCaseDocumentOpening::reloadReadsTheCaseAgain()
{
    m_controller->reloadActiveCase();
    QCOMPARE(m_recorder->eventsAfter(0), QStringList());

    const QString id = addCase(CaseSetup());
    openAndWait(id);
    // Keeps the old object alive, so its address can't be reused and the comparison with the new
    // one means something.
    const std::shared_ptr<GMCaseFile> before = m_controller->activeCaseFile();
    // The cloud now says "Bea" while the bundle was written with "Ada", so the name after the
    // reload shows that the case was read again and not copied from the old object.
    backend()->documents().seed(caseDocumentPath(id),
                                MapFieldValue{{"id", FieldValue::String(id.toStdString())},
                                              {"owner_uid", FieldValue::String(userId.toStdString())},
                                              {"firstName", FieldValue::String("Bea")}});

    m_recorder->clear();
    m_controller->reloadActiveCase();
    // A reload announces the changed case but none of the signals of an open, so pages don't act
    // as if the user had opened it.
    const QStringList expected{QStringLiteral("activeCaseChanged"), QStringLiteral("activeCaseHasMainPhotoChanged"),
                               QStringLiteral("activeCaseHasRetractedPhotoChanged"),
                               QStringLiteral("activeCaseHasScaleCalibrationChanged")};
    QCOMPARE(m_recorder->eventsAfter(int(expected.size())), expected);
    const std::shared_ptr<GMCaseFile> after = m_controller->activeCaseFile();
    QVERIFY(after);
    QVERIFY(after != before);
    QCOMPARE(after->idText(), id);
    QCOMPARE(after->firstName(), QStringLiteral("Bea"));
}

// Closing saves pending edits, aborting must not. An abort also reports its message when no case
// is open; a close without a case is silent.
void TestCaseDocumentOpening::leavingTheCase_data()
{
    QTest::addColumn<bool>("withCase");
    QTest::addColumn<bool>("abort");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("saved");

    const QString message = QStringLiteral("unknown scene version");
    const QString failed = QStringLiteral("sceneDeserializeFailed: ") + message;
    QTest::newRow("close without a case") << false << false << QStringList() << false;
    QTest::newRow("close") << true << false << QStringList{QStringLiteral("activeCaseChanged")} << true;
    QTest::newRow("abort without a case") << false << true << QStringList{failed} << false;
    QTest::newRow("abort after a scene failed to read")
        << true << true << QStringList{QStringLiteral("activeCaseChanged"), failed} << false;
}

// Tells saving from not saving by what is on disk, with an edit that exists only in memory at the
// moment of leaving.
void TestCaseDocumentOpening::leavingTheCase()
{
    QFETCH(bool, withCase);
    QFETCH(bool, abort);
    QFETCH(QStringList, expected);
    QFETCH(bool, saved);

    CaseSetup setup;
    setup.designs = {QStringLiteral("Design 1")};
    const QString id = addCase(setup);
    // A scene that can't be read must survive the abort byte for byte, so there has to be one in
    // the folder.
    writeFile(bundleFolder(id) + QStringLiteral("/scenes/design.scene"), "scene bytes");
    if (withCase) {
        openAndWait(id);
        // An edit the case has not written yet.
        m_controller->activeCaseFile()->setFirstName(QStringLiteral("Cleo"));
    }
    // Taken after the open, so files the open itself wrote don't count as changes made by leaving.
    const QStringList before = folderContents(bundleFolder(id));

    m_recorder->clear();
    if (abort)
        m_controller->abortOpenDueToSceneDeserializeFailure(QStringLiteral("unknown scene version"));
    else
        m_controller->closeActiveCase();
    QVERIFY(!m_controller->hasActiveCase());
    // No waiting: the signals have to be out by the time the call returns.
    QCOMPARE(m_recorder->events(), expected);

    // The save goes on after the close has returned, so the file is polled until the new name is
    // in it.
    if (saved) {
        QTRY_COMPARE_WITH_TIMEOUT(storedFirstName(id), QStringLiteral("Cleo"), 10000);
        return;
    }
    // Gives a save or signal that shouldn't exist the time to appear before the folder is
    // compared.
    drainHandOvers();
    QCOMPARE(m_recorder->events(), expected);
    QCOMPARE(folderContents(bundleFolder(id)), before);
}

// Deletes first a case that isn't open and then the open one. Only the second may touch the
// controller.
void TestCaseDocumentOpening::openCaseDeletedElsewhere()
{
    const QString id = addCase(CaseSetup());
    const QString other = addCase(CaseSetup());
    openAndWait(id);
    // Held beyond the deletion, as a page would hold it, to look at its state afterwards.
    const std::shared_ptr<GMCaseFile> caseFile = m_controller->activeCaseFile();
    // The gallery takes a case as deleted only once the cloud has listed it.
    for (const QString &listed : {id, other})
        QTRY_VERIFY_WITH_TIMEOUT(gallery()->caseMetadata(QUuid::fromString(listed))->isConfirmedInCloud(), 10000);

    m_recorder->clear();
    // Seeding a document with no content removes it from the store.
    backend()->documents().seed(caseDocumentPath(other), std::nullopt);
    // Waits until the gallery has dropped the case; checked sooner, the empty record would prove
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!gallery()->caseMetadata(QUuid::fromString(other)), 10000);
    QCOMPARE(m_recorder->events(), QStringList());
    QCOMPARE(m_controller->activeCaseFile(), caseFile);

    backend()->documents().seed(caseDocumentPath(id), std::nullopt);
    // The case is let go first and the reason follows, so whoever hears of the deletion finds no
    // active case any more.
    const QStringList expected{QStringLiteral("activeCaseChanged"), QStringLiteral("activeCaseDeletedElsewhere")};
    QCOMPARE(m_recorder->eventsAfter(int(expected.size())), expected);
    QVERIFY(!m_controller->hasActiveCase());
    // Pages that still hold the case can no longer change it.
    QVERIFY(caseFile->isReadOnly());
}

// Only major and minor count. Against 3.5.0, 3.6.0 and 4.0.0 are newer, while 3.5.9 isn't, as both
// come down to 3.5. A text of two parts works as well, and without a version, a listed case or a
// gallery the answer is no.
void TestCaseDocumentOpening::caseNewerThanApp_data()
{
    QTest::addColumn<bool>("session");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("savedWith");
    QTest::addColumn<bool>("newer");

    QTest::newRow("next minor version") << true << true << "3.6.0" << true;
    QTest::newRow("next major version") << true << true << "4.0.0" << true;
    QTest::newRow("later patch only") << true << true << "3.5.9" << false;
    QTest::newRow("same version") << true << true << "3.5.0" << false;
    QTest::newRow("older version") << true << true << "2.9.0" << false;
    QTest::newRow("minor only, newer") << true << true << "3.6" << true;
    QTest::newRow("no version") << true << true << "" << false;
    QTest::newRow("unknown case") << true << false << "4.0.0" << false;
    QTest::newRow("no gallery") << false << true << "4.0.0" << false;
}

void TestCaseDocumentOpening::caseNewerThanApp()
{
    QFETCH(bool, session);
    QFETCH(bool, listed);
    QFETCH(QString, savedWith);
    QFETCH(bool, newer);

    // The rows are written for this version. When the application's version is raised, this check
    // fails first and says that they need new numbers.
    QCOMPARE(appVersionNumber(), QVersionNumber(3, 5, 0));
    const QString id = addCase(CaseSetup());
    // Has to come before the session ends, as the entry is reached through the gallery.
    gallery()->caseMetadata(QUuid::fromString(id))->setLastSavedVersion(savedWith);
    if (!session)
        m_controller->setSessionActive(false);
    QCOMPARE(m_controller->isCaseNewerThanApp(listed ? id : QUuid::createUuid().toString()), newer);
}

// A landmark answer may come after the user has moved on to another case. The rows vary whether
// that happens and whether the other case has a photo of its own.
void TestCaseDocumentOpening::landmarksStayWithTheirCase_data()
{
    QTest::addColumn<bool>("otherCaseOpens");
    QTest::addColumn<bool>("otherHasPhoto");

    QTest::newRow("answer while its case is open") << false << false;
    QTest::newRow("answer after a case without a photo opened") << true << false;
    // That open asks for landmarks too, and is turned away while the first request runs.
    QTest::newRow("answer after a case with a photo opened") << true << true;
}

// Holds the request of the first case at the gate, opens another case in two of the rows, then
// lets the answer through and looks at the case active by then.
void TestCaseDocumentOpening::landmarksStayWithTheirCase()
{
    QFETCH(bool, otherCaseOpens);
    QFETCH(bool, otherHasPhoto);

    // An answer with a face, so that landmarks stored in the wrong case would show; the usual
    // failing function would leave both cases empty. Cleanup registers that one again.
    backend()->functions().registerFunction(landmarkFunction, [](const localcloud::CallableCall &) {
        // The values lie within the 64 by 48 photo that addCase writes: the box spans 10 to 50
        // across and 8 to 40 down, with the eye at 20, 16 inside it.
        const QJsonObject face{{QStringLiteral("success"), true},
                               {QStringLiteral("hasFace"), true},
                               {QStringLiteral("boundingBox"), QJsonObject{{QStringLiteral("left"), 10},
                                                                            {QStringLiteral("top"), 8},
                                                                            {QStringLiteral("right"), 50},
                                                                            {QStringLiteral("bottom"), 40}}},
                               {QStringLiteral("landmarks"),
                                QJsonObject{{QStringLiteral("left_eye"), QJsonArray{QJsonArray{20, 16}}}}}};
        return localcloud::CallableReply{0, {}, face};
    });
    const QString service(localcloud::FunctionRegistry::service);
    const QString operation(localcloud::FunctionRegistry::operation);
    const QString asking = addCase(CaseSetup());
    CaseSetup otherSetup;
    otherSetup.frontalPhoto = otherHasPhoto;
    const QString other = addCase(otherSetup);

    // Closed before the open, because the open itself sends the request.
    backend()->gates().hold(service, operation);
    openAndWait(asking);
    // Makes sure the request belongs to the first case; opened too early, the other case could be
    // the one that asks.
    QTRY_COMPARE(backend()->gates().inFlight(service, operation), 1);
    if (otherCaseOpens)
        openAndWait(other);
    // Read before the answer is let through, so the check below also shows that the answer doesn't
    // change which case is active.
    const std::shared_ptr<GMCaseFile> active = m_controller->activeCaseFile();
    backend()->gates().release(service, operation);
    drainHandOvers();
    // A stored answer is saved at once; the save ends before the case goes.
    QTRY_VERIFY_WITH_TIMEOUT(!active->isSavingInProgress(), 10000);

    QCOMPARE(m_controller->activeCaseFile(), active);
    // With no other case opened, the active case asked and must have landmarks, so empty is false.
    // Otherwise the active case is the other one and must stay empty, even if it has a photo.
    QCOMPARE(active->frontalFaceData().isEmpty(), otherCaseOpens);
}

GLIMORA_ISOLATED_TEST_MAIN(TestCaseDocumentOpening, QGuiApplication)
#include "tst_casedocumentopening.moc"
