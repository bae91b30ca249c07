/*
 * Runs the local case uploader against a local cloud backend and a gallery folder on disk, and
 * checks which cases it picks, in what order, how it retries and what it leaves in the cloud.
 * Backend, app and sign-in last for the whole class; gallery, model, uploader and signal spies are
 * made anew for each test. A test adds cases, sets up faults, gates or functions, and only then
 * schedules a scan. It waits for the finished signals and compares them with log lines, change
 * records and the marker file in the gallery.
 */
#include "../../platform/cloud/CloudTestSupport.h"
#include "../../support/LogRecorder.h"
#include "../../support/SolidJpeg.h"
#include "CaseProviderFixture.h"
#include "cloud/GMLocalCaseUploader.h"
#include "cloud/SyncOutbox.h"
#include "gallery/CaseGalleryModel.h"
#include "GMPlatform.h"
#include "GMShuttingDown.h"
#include "GMTimeScale.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseInfoFrame.h"
#include "storage/GMCaseMetadata.h"

#include "firebase/app.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Faults.h"
#include "localcloud/FileStore.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/HoldGates.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <optional>

using cloudtest::signInAs;
using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

namespace {

// Also part of each stored object's path and the expected owner_uid of the case document.
const QString userId = QStringLiteral("ada-uid");
const QString landmarkFunction = QStringLiteral("gmr-detectFaceLandmarks");
// The uploader's intervals shrink tenfold, so that a scan follows within 300 ms; tests that
// wait for back-offs shrink them fiftyfold. Its limits on the cloud's work keep their length, so
// that a loaded machine, slow to write to the cloud's database, never runs one out; a test that
// waits for one to run out shrinks them tenfold, which still leaves the job's other calls 3 s.
constexpr double timeScale = 0.1;
constexpr double fastTimeScale = 0.02;
constexpr double shortLimits = 0.1;

// Usable only between initTestCase, which opens the backend, and cleanupTestCase, which closes it.
localcloud::Backend *backend()
{
    return localcloud::Backend::current();
}

// The change records and scene documents lie below this path, under /changes/ and /scenes/.
QString casePath(const QString &caseId)
{
    return QStringLiteral("gmr_cases/") + caseId;
}

// The case id keeps the braces that QUuid::toString writes, so the folder name has them too.
QString bundleFile(const QString &caseId, const QString &relativePath)
{
    return CaseGalleryModel::rootPath() + u'/' + caseId + u'/' + relativePath;
}

// A failed check here returns from this helper only; the test is marked as failed but its caller
// goes on. QSaveFile puts the file in place at commit, which also reports an earlier write error,
// so no half-written file appears under the final name.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    QVERIFY(file.commit());
}

// The change records of a case, in order, as operation and path.
QStringList changeRecords(const QString &caseId)
{
    QStringList records;
    // Numbers start at 1 and are padded to five digits: 00001, 00002 and so on. The first missing
    // number ends the list, so a record behind a gap is not returned.
    for (int seq = 1;; ++seq) {
        const auto record = backend()->documents().document(
            casePath(caseId) + QStringLiteral("/changes/") + QString::asprintf("%05d", seq));
        if (!record)
            return records;
        records.append(QString::fromStdString(record->at("operation").string_value()) + u' '
                       + QString::fromStdString(record->at("path").string_value()));
    }
}

// Loads a separate SyncOutbox from the case folder, so the result is what is stored on disk and
// not what a running provider has in memory.
QList<SyncOutbox::Entry> outboxEntries(const QString &caseId)
{
    SyncOutbox outbox(CaseGalleryModel::rootPath() + u'/' + caseId);
    outbox.load();
    return outbox.entries();
}

// The number is padded as changeRecords expects it, so 3 becomes 00003. The case document's
// change_seq is not touched; a caller with seeded records must seed that too.
void seedChangeRecord(const QString &caseId, int seq, const char *operation, const QString &path)
{
    backend()->documents().seed(casePath(caseId) + QStringLiteral("/changes/") + QString::asprintf("%05d", seq),
                                MapFieldValue{{"operation", FieldValue::String(operation)},
                                              {"path", FieldValue::String(path.toStdString())},
                                              {"seq", FieldValue::Integer(seq)}});
}

// A local case as the gallery knows it, and its bundle on disk.
struct CaseSetup
{
    bool frontalPhoto = false;
    // Counts only together with frontalPhoto; false leaves it to the job to make the thumbnail.
    bool frontalThumbnail = true;
    // Puts the upload marker in place, as if an earlier run had finished the case.
    bool marker = false;
    bool faceData = false;
    bool availableLocally = true;
    // When false, the folder is deleted after the gallery row has been added, which leaves a row
    // without files.
    bool bundle = true;
    bool sample = false;
    // Paths relative to the bundle; each file holds its own path as text.
    QStringList files;
    // Each id becomes a file named after it, braces included, with the suffix .scene.
    QList<QUuid> scenes;
};

} // namespace

// Lets a CaseSetup travel through addColumn and QFETCH. The macro must stand in the global
// namespace, hence after the anonymous one is closed.
Q_DECLARE_METATYPE(CaseSetup)

class TestGMLocalCaseUploader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void scanChoosesCases_data();
    void scanChoosesCases();
    void jobsRunOneAtATimeInRowOrder();
    void caseFailuresBackOffThenGiveUp();
    void unreachableCloudPausesAllWork();
    void runningJobEndsWithoutSuccess_data();
    void runningJobEndsWithoutSuccess();
    void localCaseComesFullyIntoTheCloud();
    void uploadLeftFromAnEarlierPassIsRecordedOnce();
    void onlyMissingFilesAreUploaded_data();
    void onlyMissingFilesAreUploaded();
    void failedStepEndsTheJob_data();
    void failedStepEndsTheJob();
    void landmarkTroubleNeverFailsTheJob_data();
    void landmarkTroubleNeverFailsTheJob();
    void shuttingDownSilencesOutstandingSteps();

private:
    QString addCase(const CaseSetup &setup);
    QString markerPath(const QString &caseId) const;
    void runUntilFinished(int jobs);

    // Holds the backend's data and the gallery side by side. Declared first, it is destroyed last
    // of these members.
    QTemporaryDir m_root;
    std::unique_ptr<firebase::App> m_app;
    std::unique_ptr<CaseGalleryModel> m_model;
    // Works on m_model through a plain pointer, so it has to be destroyed before the model.
    std::unique_ptr<GMLocalCaseUploader> m_uploader;
    std::unique_ptr<QSignalSpy> m_started;
    // Records case id and success of each ended job; m_started records the id alone.
    std::unique_ptr<QSignalSpy> m_finished;
};

void TestGMLocalCaseUploader::initTestCase()
{
    QVERIFY(m_root.isValid());
    // To look at what a run leaves in the backend and the gallery, run a single test with this set.
    if (qEnvironmentVariableIsSet("GLIMORA_KEEP_TEST_DATA")) {
        m_root.setAutoRemove(false);
        qInfo().noquote() << "The backend and the gallery stay in" << m_root.path();
    }
    // The backend is opened before the app is made and the user signs in; cleanupTestCase takes
    // app and backend down in the reverse order.
    localcloud::Backend::open(m_root.filePath(QStringLiteral("backend")));
    m_app.reset(firebase::App::Create());
    signInAs(userId);
    CaseGalleryModel::setRootPath(m_root.filePath(QStringLiteral("gallery")));
}

void TestGMLocalCaseUploader::init()
{
    // Succeeds as well when the folder does not exist yet, as before the first test.
    QVERIFY(QDir(CaseGalleryModel::rootPath()).removeRecursively());
    QVERIFY(QDir().mkpath(CaseGalleryModel::rootPath()));
    backend()->documents().removeTree(QStringLiteral("gmr_cases"));
    backend()->files().removeTree(QStringLiteral("gmr_cases"));
    // The platform object is shared by all tests, and one that stopped early may have left the
    // network switched off. The two scales are set again for the same reason.
    GMPlatform::instance()->setConnectedToNetwork(true);
    setGmTimeScale(timeScale);
    setGmLimitScale(1.0);
    m_model = std::make_unique<CaseGalleryModel>();
    m_uploader = std::make_unique<GMLocalCaseUploader>();
    m_uploader->setGalleryModel(m_model.get());
    // The spies are attached before any scan can start, so their counts cover every job of the
    // test.
    m_started = std::make_unique<QSignalSpy>(m_uploader.get(), &GMLocalCaseUploader::caseUploadStarted);
    m_finished = std::make_unique<QSignalSpy>(m_uploader.get(), &GMLocalCaseUploader::caseUploadFinished);
}

// Takes things down from the outside in: spies, uploader, then model. Only after the uploader is
// gone are the global switches put back, so it cannot start new work on them.
void TestGMLocalCaseUploader::cleanup()
{
    m_started.reset();
    m_finished.reset();
    m_uploader.reset();
    m_model.reset();
    setGmLimitScale(std::nullopt);
    gmShuttingDown().store(false);
    // Has to come before the wait at the end, since a call still held at a gate would keep the
    // backend from becoming idle.
    backend()->gates().releaseAll();
    backend()->faults().clear();
    // Registered functions stay with the backend from test to test. This replaces whatever a test
    // has put in, and its message is the one that the "refused" landmark row looks for.
    backend()->functions().registerFunction(landmarkFunction, [](const localcloud::CallableCall &) {
        return localcloud::CallableReply::failure(12, QStringLiteral("no landmark model"));
    });
    // Lets answers still under way arrive now, before init of the next test empties the cloud's
    // data.
    QVERIFY(localcloud::Backend::waitIdle(10000));
}

void TestGMLocalCaseUploader::cleanupTestCase()
{
    QVERIFY(localcloud::Backend::waitIdle(10000));
    m_app.reset();
    localcloud::Backend::close();
}

QString TestGMLocalCaseUploader::markerPath(const QString &caseId) const
{
    return GMLocalCaseUploader::uploadMarkerPath(CaseGalleryModel::rootPath(), caseId);
}

// Writes the bundle first and adds the gallery row afterwards, so a row never appears before its
// files. Returns the id with braces. Calls in sequence give rows in that sequence, on which the
// tests of the order rely.
QString TestGMLocalCaseUploader::addCase(const CaseSetup &setup)
{
    const QString id = QUuid::createUuid().toString();
    const QJsonObject info{{QStringLiteral("id"), id}, {QStringLiteral("firstName"), QStringLiteral("Ada")}};
    writeFile(bundleFile(id, QString(GMAppConstants::caseInfoFileName)),
              GMCaseInfoFrame::encode(QJsonDocument(info).toJson(), GMAppConstants::caseInfoKey()));
    if (setup.frontalPhoto)
        writeFile(bundleFile(id, QStringLiteral("requiredImages/RequiredFrontal.jpg")), solidJpeg(QSize(64, 48), Qt::darkCyan));
    if (setup.frontalPhoto && setup.frontalThumbnail)
        writeFile(bundleFile(id, QStringLiteral("thumbnails/RequiredFrontal.jpg")), solidJpeg(QSize(64, 48), Qt::darkCyan));
    for (const QString &file : setup.files)
        writeFile(bundleFile(id, file), file.toUtf8());
    for (const QUuid &scene : setup.scenes)
        writeFile(bundleFile(id, scene.toString() + QStringLiteral(".scene")), "scene of " + id.toUtf8());
    if (setup.marker)
        writeFile(markerPath(id), "2026-01-01T00:00:00Z");

    // The fractions of a second differ on purpose: .089 and .678 come back as 89000000 and
    // 678000000 nanoseconds, which would show swapped or truncated times.
    QVariantMap entry{{QStringLiteral("id"), id},
                      {QStringLiteral("isSampleCase"), setup.sample},
                      {QStringLiteral("lastOpened"), QStringLiteral("2026-03-04T05:06:07.089Z")},
                      {QStringLiteral("createdAt"), QStringLiteral("2025-01-02T03:04:05.678Z")}};
    // An empty list of points is enough: the scan tests expect a case with this entry to count as
    // having face data.
    if (setup.faceData)
        entry.insert(QStringLiteral("frontalFaceData"), QStringLiteral("{\"points\":[]}"));
    m_model->addImportedCase(new GMCaseMetadata(entry, m_model.get()));
    m_model->setCaseLocallyDownloaded(id, setup.availableLocally);
    if (!setup.bundle)
        QDir(CaseGalleryModel::rootPath() + u'/' + id).removeRecursively();
    return id;
}

// The number is the total since init, not the jobs still to come: a test that has seen one job
// waits for the next with 2. The 60 s leave room for the upload limit of 300 s, which shortLimits
// cuts to 30 s.
void TestGMLocalCaseUploader::runUntilFinished(int jobs)
{
    QTRY_COMPARE_WITH_TIMEOUT(m_finished->count(), jobs, 60000);
}

void TestGMLocalCaseUploader::scanChoosesCases_data()
{
    QTest::addColumn<CaseSetup>("setup");
    QTest::addColumn<bool>("queued");

    // One setup is carried through the first rows and gathers flags: the fourth row has marker,
    // photo and face data. The later rows start again from the defaults.
    CaseSetup setup;
    QTest::newRow("local case without marker") << setup << true;
    setup.marker = true;
    // Without a photo there is nothing to find landmarks in, so the marker settles the case. With
    // a photo, missing face data brings a marked case back into the queue.
    QTest::newRow("marker, no face data, no frontal photo") << setup << false;
    setup.frontalPhoto = true;
    QTest::newRow("marker, no face data, frontal photo") << setup << true;
    setup.faceData = true;
    QTest::newRow("marker and face data") << setup << false;
    setup = CaseSetup();
    setup.availableLocally = false;
    QTest::newRow("not available locally") << setup << false;
    setup = CaseSetup();
    setup.bundle = false;
    QTest::newRow("bundle folder missing") << setup << false;
    setup = CaseSetup();
    setup.sample = true;
    QTest::newRow("sample case") << setup << false;
}

void TestGMLocalCaseUploader::scanChoosesCases()
{
    QFETCH(CaseSetup, setup);
    QFETCH(bool, queued);

    const QString tested = addCase(setup);
    // A later row that is always queued shows that the scan has passed the tested row.
    const QString control = addCase(CaseSetup());
    m_uploader->scheduleScan();
    runUntilFinished(queued ? 2 : 1);

    const QStringList expected = queued ? QStringList{tested, control} : QStringList{control};
    // The started signals are compared, not just the number of jobs, so the wrong case in the
    // right number would fail too.
    QStringList started;
    for (const QList<QVariant> &arguments : std::as_const(*m_started))
        started.append(arguments.at(0).toString());
    QCOMPARE(started, expected);
}

void TestGMLocalCaseUploader::jobsRunOneAtATimeInRowOrder()
{
    const QStringList ids{addCase(CaseSetup()), addCase(CaseSetup()), addCase(CaseSetup())};
    QStringList events;
    connect(m_uploader.get(), &GMLocalCaseUploader::caseUploadStarted, this,
            [&events](const QString &id) { events.append(QStringLiteral("start ") + id); });
    connect(m_uploader.get(), &GMLocalCaseUploader::caseUploadFinished, this,
            [&events](const QString &id, bool success) {
                events.append((success ? QStringLiteral("done ") : QStringLiteral("failed ")) + id);
            });
    // Calls close together lead to one scan.
    m_uploader->scheduleScan();
    m_uploader->scheduleScan();
    runUntilFinished(3);

    // Start and end alternate, case by case. Two jobs running at once would put two starts in a
    // row, and a second scan that queued the cases again would add events.
    QStringList expected;
    for (const QString &id : ids)
        expected << QStringLiteral("start ") + id << QStringLiteral("done ") + id;
    QCOMPARE(events, expected);
    for (const QString &id : ids)
        QVERIFY(QFileInfo::exists(markerPath(id)));
}

void TestGMLocalCaseUploader::caseFailuresBackOffThenGiveUp()
{
    // At a fiftieth, the waits of 30, 60, 120 and 240 s add up to 9 s instead of 450 s.
    setGmTimeScale(fastTimeScale);
    const QUuid scene = QUuid::createUuid();
    CaseSetup failing;
    failing.scenes = {scene};
    const QString id = addCase(failing);
    // The last argument is the number of failures, and 0 stands for no end: the scene read fails
    // in all five jobs. The case document stays readable, so the trouble is put down to this case
    // and not to the cloud.
    backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("get"),
                            casePath(id) + QStringLiteral("/scenes/") + scene.toString(),
                            localcloud::Fault::failing(14), 0);
    LogRecorder log;
    m_uploader->scheduleScan();
    // The first attempt and four retries; the fifth failure brings no further wait but the end of
    // the attempts.
    runUntilFinished(5);
    QTRY_COMPARE(log.linesStartingWith(QStringLiteral("Cloud reconcile: giving up on")),
                 QStringList{QStringLiteral("Cloud reconcile: giving up on \"%1\" until the next launch").arg(id)});

    QStringList expected;
    for (const int seconds : {30, 60, 120, 240})
        expected.append(QStringLiteral("Cloud reconcile: retrying \"%1\" in %2 s").arg(id).arg(seconds));
    QCOMPARE(log.linesStartingWith(QStringLiteral("Cloud reconcile: retrying")), expected);
    QVERIFY(!QFileInfo::exists(markerPath(id)));

    // Network return clears the retry times but not the failures, and handing over the same
    // gallery again changes nothing: a case that gave up stays given up while others go on.
    m_uploader->setGalleryModel(m_model.get());
    GMPlatform::instance()->setConnectedToNetwork(false);
    GMPlatform::instance()->setConnectedToNetwork(true);
    const QString other = addCase(CaseSetup());
    // The given-up case has the earlier row and would start before the new one, so the sixth start
    // being the new case shows that it was passed over.
    runUntilFinished(6);
    QCOMPARE(m_started->count(), 6);
    QCOMPARE(m_started->last().at(0).toString(), other);
}

void TestGMLocalCaseUploader::unreachableCloudPausesAllWork()
{
    setGmTimeScale(fastTimeScale);
    const QString first = addCase(CaseSetup());
    // Three failures of the case document, then success: jobs one to three end in pauses of 30, 60
    // and 120 s, and the fourth succeeds. Unlike a failing scene, an unreadable case document
    // halts the whole queue.
    backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("get"), casePath(first),
                            localcloud::Fault::failing(14), 3);
    LogRecorder log;
    m_uploader->scheduleScan();
    runUntilFinished(4);
    QCOMPARE(m_finished->last().at(1).toBool(), true);

    // The success resets the global back-off.
    const QString second = addCase(CaseSetup());
    // One more failure makes job five fail and job six succeed. The pause before it must be 30 s
    // again; without the reset it would go on growing from 120 s.
    backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("get"), casePath(second),
                            localcloud::Fault::failing(14), 1);
    m_uploader->scheduleScan();
    runUntilFinished(6);
    QCOMPARE(m_finished->last().at(1).toBool(), true);

    QStringList expected;
    for (const int seconds : {30, 60, 120, 30})
        expected.append(QStringLiteral("Cloud reconcile: cloud unreachable, pausing for %1 s").arg(seconds));
    QCOMPARE(log.linesStartingWith(QStringLiteral("Cloud reconcile: cloud unreachable")), expected);
    // Three failed reads for the first case and one for the second.
    QCOMPARE(log.linesStartingWith(QStringLiteral("Cloud reconcile: case document unavailable (offline?) for")).size(), 4);
}

// The ways in which a running job can be cut short. The two editor values differ in the call they
// make, caseOpening or setEditorCase, and share the expected log line.
enum class Interruption { EditorOpens, EditorHasItOpen, Removed, Stopped, NetworkLost, SignedOut };
Q_DECLARE_METATYPE(Interruption)

void TestGMLocalCaseUploader::runningJobEndsWithoutSuccess_data()
{
    QTest::addColumn<Interruption>("interruption");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("editor opens the case") << Interruption::EditorOpens << "Cloud reconcile: editor is opening \"%1\" - handing over";
    QTest::newRow("editor has the case open") << Interruption::EditorHasItOpen << "Cloud reconcile: editor is opening \"%1\" - handing over";
    QTest::newRow("case deleted") << Interruption::Removed << "Cloud reconcile: case \"%1\" deleted while syncing";
    // An empty text means that no log line is checked for this row.
    QTest::newRow("stopped") << Interruption::Stopped << QString();
    QTest::newRow("network lost") << Interruption::NetworkLost << "Cloud reconcile: network lost, pausing";
    QTest::newRow("signed out") << Interruption::SignedOut << QString();
}

void TestGMLocalCaseUploader::runningJobEndsWithoutSuccess()
{
    QFETCH(Interruption, interruption);
    QFETCH(QString, logLine);

    const QString id = addCase(CaseSetup());
    LogRecorder log;
    // The interruption comes while the job's first step is outstanding; its answer comes later
    // and must change nothing.
    bool interrupted = false;
    // The slot runs inside the started signal, so the interruption arrives while the uploader is
    // still starting the job. The flag limits it to the first start; otherwise the resumed job
    // would be cut short as well.
    connect(m_uploader.get(), &GMLocalCaseUploader::caseUploadStarted, this, [&, id] {
        if (std::exchange(interrupted, true))
            return;
        switch (interruption) {
        case Interruption::EditorOpens:
            m_uploader->caseOpening(id);
            break;
        case Interruption::EditorHasItOpen:
            m_uploader->setEditorCase(id);
            break;
        case Interruption::Removed:
            m_uploader->caseRemoved(id);
            break;
        case Interruption::Stopped:
            m_uploader->stop();
            break;
        case Interruption::NetworkLost:
            GMPlatform::instance()->setConnectedToNetwork(false);
            break;
        case Interruption::SignedOut:
            m_uploader->setGalleryModel(nullptr);
            break;
        }
    });
    m_uploader->scheduleScan();
    runUntilFinished(1);
    QCOMPARE(m_finished->at(0), (QList<QVariant>{id, false}));
    if (!logLine.isEmpty())
        QCOMPARE(log.linesStartingWith(logLine.arg(id)).size(), 1);
    // Gives the outstanding answer time to arrive; a second finished signal for the ended job
    // would then show in the count.
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCOMPARE(m_finished->count(), 1);

    // What resumes the work: the case comes back and is brought into the cloud in full.
    switch (interruption) {
    // Closing the case in the editor is enough to resume, as is the network's return below:
    // neither branch asks for a scan.
    case Interruption::EditorOpens:
    case Interruption::EditorHasItOpen:
        m_uploader->caseClosed(id);
        break;
    case Interruption::NetworkLost:
        GMPlatform::instance()->setConnectedToNetwork(true);
        break;
    case Interruption::SignedOut:
        m_uploader->setGalleryModel(m_model.get());
        m_uploader->scheduleScan();
        break;
    // Only the uploader was told of the removal. Row and bundle are still there, so a new scan
    // finds the case again.
    case Interruption::Removed:
    case Interruption::Stopped:
        m_uploader->scheduleScan();
        break;
    }
    runUntilFinished(2);
    QCOMPARE(m_finished->at(1), (QList<QVariant>{id, true}));
    QVERIFY(QFileInfo::exists(markerPath(id)));
}

void TestGMLocalCaseUploader::localCaseComesFullyIntoTheCloud()
{
    const QUuid scene = QUuid::createUuid();
    CaseSetup setup;
    setup.frontalPhoto = true;
    // The job has to make this thumbnail itself and upload it with the other files.
    setup.frontalThumbnail = false;
    setup.files = {QStringLiteral("photos/extra.jpg"), QStringLiteral("notes.txt")};
    setup.scenes = {scene};
    const QString id = addCase(setup);
    backend()->functions().registerFunction(landmarkFunction, [](const localcloud::CallableCall &) {
        return localcloud::CallableReply{0, {}, QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("hasFace"), false}}};
    });
    // What the cloud holds of the case when the job ends.
    const QString scenePath = casePath(id) + QStringLiteral("/scenes/") + scene.toString();
    // Both values are taken inside the finished signal. Read after it, they could include work
    // that arrived too late and hide a job that ended early.
    bool sceneAtTheEnd = false;
    QStringList recordsAtTheEnd;
    connect(m_uploader.get(), &GMLocalCaseUploader::caseUploadFinished, this, [&] {
        sceneAtTheEnd = backend()->documents().document(scenePath).has_value();
        recordsAtTheEnd = changeRecords(id);
    });

    // Document reads answer one at a time: the case document as the job loads the case, then
    // the scene probe. The scene push's own check of the scene document is held until all else
    // of the job has run.
    const QString firestore = QStringLiteral("firestore");
    const QString get = QStringLiteral("get");
    localcloud::HoldGates &gates = backend()->gates();
    gates.hold(firestore, get);
    LogRecorder log;
    m_uploader->scheduleScan();
    // Lets exactly two reads through, each only once it is waiting, so the third stays held at the
    // gate.
    for (int read = 0; read < 2; ++read) {
        QTRY_COMPARE(gates.waiting(firestore, get), 1);
        gates.admit(firestore, get);
    }
    QTRY_COMPARE(gates.waiting(firestore, get), 1);
    // With only the scene's check outstanding, everything else gets the chance to finish. A job
    // that did not wait for the scene would end here, and sceneAtTheEnd would stay false.
    QVERIFY(caseprovidertest::waitQuiet());
    gates.release(firestore, get);
    runUntilFinished(1);
    QCOMPARE(m_finished->at(0), (QList<QVariant>{id, true}));
    QVERIFY2(sceneAtTheEnd, "the case was marked before its scene was in the cloud");
    QCOMPARE(log.linesStartingWith(QStringLiteral("Cloud reconcile: case \"%1\" is now fully in the cloud").arg(id)).size(), 1);
    QCOMPARE(log.linesStartingWith(QStringLiteral("Cloud reconcile: landmarks ready for \"%1\" hasFace= false").arg(id)).size(), 1);

    // The case document, with the gallery entry's times.
    const auto document = backend()->documents().document(casePath(id));
    QVERIFY(document);
    QCOMPARE(document->at("createdAt").timestamp_value().seconds(),
             QDateTime::fromString(QStringLiteral("2025-01-02T03:04:05.678Z"), Qt::ISODateWithMs).toSecsSinceEpoch());
    // Seconds and nanoseconds are stored apart, so the .678 s of the gallery's time must appear
    // here in full.
    QCOMPARE(document->at("createdAt").timestamp_value().nanoseconds(), 678000000);
    QCOMPARE(document->at("lastOpened").timestamp_value().nanoseconds(), 89000000);
    QCOMPARE(QString::fromStdString(document->at("owner_uid").string_value()), userId);

    // Every syncable file, the new frontal thumbnail among them, as an object and one numbered
    // change record, all in place when the job ends; so is the deletion of the copy of the
    // scene file that earlier versions mirrored.
    const QStringList synced{QStringLiteral("notes.txt"), QStringLiteral("photos/extra.jpg"),
                             QStringLiteral("requiredImages/RequiredFrontal.jpg"),
                             QStringLiteral("thumbnails/RequiredFrontal.jpg")};
    QVERIFY(QFileInfo::exists(bundleFile(id, QStringLiteral("thumbnails/RequiredFrontal.jpg"))));
    QStringList expectedRecords{QStringLiteral("delete ") + scene.toString() + QStringLiteral(".scene")};
    for (const QString &path : synced) {
        expectedRecords.append(QStringLiteral("upload ") + path);
        QVERIFY2(backend()->files().object(QStringLiteral("gmr_cases/%1/%2/%3").arg(userId, id, path)), qPrintable(path));
    }
    // Transfers may end in any order, so both lists are sorted and compared for content alone.
    expectedRecords.sort();
    recordsAtTheEnd.sort();
    QCOMPARE(recordsAtTheEnd, expectedRecords);
    QVERIFY(localcloud::Backend::waitIdle(10000));
    // Counted again once the backend is idle: a record written twice or after the job's end would
    // make the list longer.
    QCOMPARE(changeRecords(id).size(), expectedRecords.size());
    QVERIFY(outboxEntries(id).isEmpty());

    // The marker and the gallery's mark.
    QFile marker(markerPath(id));
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QVERIFY(QDateTime::fromString(QString::fromUtf8(marker.readAll()), Qt::ISODate).isValid());
    QCOMPARE(m_model->data(m_model->index(0), CaseGalleryModel::StorageTypeRole).toInt(), 1);
}

// An earlier pass ended after the upload of a file, before its change record: the next pass's
// provider uploads it again from the outbox, and the pass, which does not find the file in the
// change log, leaves it to that upload.
void TestGMLocalCaseUploader::uploadLeftFromAnEarlierPassIsRecordedOnce()
{
    CaseSetup setup;
    setup.files = {QStringLiteral("notes.txt")};
    const QString id = addCase(setup);
    // Leaves a stored entry for the file before the uploader runs, as an interrupted pass would.
    SyncOutbox(CaseGalleryModel::rootPath() + u'/' + id).enqueuePut(QStringLiteral("notes.txt"));
    // The records wait until all else of the job has run.
    const QString firestore = QStringLiteral("firestore");
    const QString transaction = QStringLiteral("transaction");
    backend()->gates().hold(firestore, transaction);
    m_uploader->scheduleScan();
    // One waiting transaction means one upload on its way to being recorded. The quiet wait that
    // follows gives a second upload of the same file time to show itself before the gate opens.
    QTRY_COMPARE(backend()->gates().waiting(firestore, transaction), 1);
    QVERIFY(caseprovidertest::waitQuiet());
    backend()->gates().release(firestore, transaction);
    runUntilFinished(1);
    QCOMPARE(m_finished->at(0), (QList<QVariant>{id, true}));
    QVERIFY(localcloud::Backend::waitIdle(10000));
    // The whole list is compared, so a duplicate record from the pass itself would fail here.
    QCOMPARE(changeRecords(id), QStringList{QStringLiteral("upload notes.txt")});
}

void TestGMLocalCaseUploader::onlyMissingFilesAreUploaded_data()
{
    // Despite the name, these are the files of the local bundle; what the cloud has is described
    // by the records.
    QTest::addColumn<QStringList>("inCloud");
    // Change records before the job, as "upload path" or "delete path".
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("uploaded");

    QStringList local;
    // Two digits with a leading zero give photos/00.jpg to photos/11.jpg, so sorting by text keeps
    // the numeric order that the expected lists use.
    for (int i = 0; i < 12; ++i)
        local.append(QStringLiteral("photos/%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    QStringList nine;
    for (const QString &path : local.first(9))
        nine.append(QStringLiteral("upload ") + path);
    // Records exist for 00 to 08, so 09, 10 and 11 remain to be uploaded.
    QTest::newRow("9 of 12 in the cloud") << local << nine << local.sliced(9);
    QTest::newRow("never uploaded") << local.first(3) << QStringList() << local.first(3);
    // The file is still on disk here, but its last record is a deletion. Uploading it would bring
    // back what another device removed.
    QTest::newRow("deleted on another device stays deleted")
        << local.first(2) << QStringList{"upload photos/00.jpg", "upload photos/01.jpg", "delete photos/01.jpg"}
        << QStringList();
    // The last record for a path decides, and the one with a leading slash must count as the same
    // path as the one without.
    QTest::newRow("uploaded again after a deletion is in the cloud")
        << local.first(2)
        << QStringList{"upload photos/00.jpg", "delete photos/01.jpg", "upload /photos/01.jpg"} << QStringList();
}

void TestGMLocalCaseUploader::onlyMissingFilesAreUploaded()
{
    QFETCH(QStringList, inCloud);
    QFETCH(QStringList, records);
    QFETCH(QStringList, uploaded);

    CaseSetup setup;
    setup.files = inCloud;
    const QString id = addCase(setup);
    // Records are numbered from 1 in list order. The text is split at its first space: operation
    // before it, path after it.
    for (int i = 0; i < records.size(); ++i) {
        const QString operation = records.at(i).section(u' ', 0, 0);
        seedChangeRecord(id, i + 1, operation == u"delete" ? "delete" : "upload", records.at(i).section(u' ', 1));
    }
    // change_seq has to agree with the last seeded record, so that nine records are followed by
    // 00010. With no records there is no case document either, and the job starts from nothing.
    if (!records.isEmpty()) {
        backend()->documents().seed(casePath(id), MapFieldValue{{"id", FieldValue::String(id.toStdString())},
                                                                {"owner_uid", FieldValue::String(userId.toStdString())},
                                                                {"change_seq", FieldValue::Integer(records.size())}});
    }
    LogRecorder log;
    m_uploader->scheduleScan();
    runUntilFinished(1);
    QCOMPARE(m_finished->at(0), (QList<QVariant>{id, true}));

    QCOMPARE(log.linesStartingWith(QStringLiteral("Cloud reconcile: %1 of %2 local files missing in the cloud for \"%3\"")
                                       .arg(uploaded.size())
                                       .arg(inCloud.size())
                                       .arg(id))
                 .size(),
             1);
    // One record for each file, all written before the job ended.
    QStringList expected;
    for (const QString &path : uploaded)
        expected.append(QStringLiteral("upload ") + path);
    // Skips the seeded records, which keep the lowest numbers, and leaves those the job has added.
    QStringList added = changeRecords(id).sliced(records.size());
    added.sort();
    QCOMPARE(added, expected);
}

void TestGMLocalCaseUploader::failedStepEndsTheJob_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("operation");
    // Below the case document, or the uploaded file for the file store.
    QTest::addColumn<QString>("below");
    // False makes the call fail, true leaves it without an answer until the job's own limit runs
    // out.
    QTest::addColumn<bool>("hold");
    // With %1 for the case id.
    QTest::addColumn<QString>("warning");
    // Start of the log line that shows which back-off follows: a pause of all work or a retry of
    // this one case.
    QTest::addColumn<QString>("pause");

    const QString unreachable = QStringLiteral("Cloud reconcile: cloud unreachable, pausing for");
    const QString retry = QStringLiteral("Cloud reconcile: retrying");
    QTest::newRow("case document unreadable")
        << "firestore" << "get" << "" << false << "Cloud reconcile: case document unavailable (offline?) for \"%1\""
        << unreachable;
    QTest::newRow("case load unanswered")
        << "firestore" << "get" << "" << true << "Cloud reconcile: timed out loading case \"%1\"" << unreachable;
    QTest::newRow("case document write fails")
        << "firestore" << "set" << "" << false << "Cloud reconcile: case document write failed or timed out for \"%1\""
        << unreachable;
    QTest::newRow("manifest unreadable")
        << "firestore" << "query" << "/changes" << false << "Cloud reconcile: failed to read cloud manifest for \"%1\""
        << unreachable;
    // Trouble with a scene is charged to the case alone, so the expected line is a retry and not a
    // pause.
    QTest::newRow("scene probe fails")
        << "firestore" << "get" << "/scenes/" << false
        << "Cloud reconcile: thumbnail or scene preparation failed for \"%1\"" << retry;
    QTest::newRow("scene probe unanswered")
        << "firestore" << "get" << "/scenes/" << true
        << "Cloud reconcile: thumbnail or scene preparation failed for \"%1\"" << retry;
    // An upload that keeps failing ends in a pause for all work, the same as an unreachable case
    // document.
    QTest::newRow("upload fails") << "storage" << "putFile" << "notes.txt" << false
                                  << "Cloud reconcile: case \"%1\" not fully synced (acked: true stalled: true )"
                                  << unreachable;
    QTest::newRow("upload makes no progress") << "storage" << "putFile" << "notes.txt" << true
                                              << "Cloud reconcile: no upload progress for \"%1\" in 300 s" << unreachable;
    QTest::newRow("change record fails")
        << "firestore" << "transaction" << "" << false
        << "Cloud reconcile: case \"%1\" not fully synced (acked: true stalled: true )" << unreachable;
}

void TestGMLocalCaseUploader::failedStepEndsTheJob()
{
    setGmTimeScale(fastTimeScale);
    QFETCH(QString, service);
    QFETCH(QString, operation);
    QFETCH(QString, below);
    QFETCH(bool, hold);
    QFETCH(QString, warning);
    QFETCH(QString, pause);

    const QUuid scene = QUuid::createUuid();
    CaseSetup setup;
    setup.scenes = {scene};
    setup.files = {QStringLiteral("notes.txt")};
    const QString id = addCase(setup);
    QString path = casePath(id) + below;
    // Only the scene rows end in a slash; the document's id is added here because it is made anew
    // for each run.
    if (below.endsWith(u'/'))
        path += scene.toString();
    if (service == u"storage")
        path = QStringLiteral("gmr_cases/%1/%2/%3").arg(userId, id, below);
    // Transactions are not told apart by a path.
    if (operation == u"transaction")
        path.clear();
    // A held call or upload ends only at its limit.
    if (hold)
        setGmLimitScale(shortLimits);
    // A gate stops every call of its kind. The scene probe comes after the read of the case
    // document, so a gate on reads would stop the job too early; that row uses a hanging fault
    // tied to the scene's path instead.
    if (hold && (below.isEmpty() || service == u"storage")) {
        // The case document is the first read of a job and the file upload its only transfer:
        // the gate holds them alone, and opening it later delivers the answer too late.
        backend()->gates().hold(service, operation);
    } else {
        // The transfers retry an upload a few times before they give up: it fails each time.
        backend()->faults().add(service, operation, path,
                                hold ? localcloud::Fault::hang() : localcloud::Fault::failing(14),
                                service == u"storage" ? 0 : 1);
    }
    LogRecorder log;
    m_uploader->scheduleScan();
    runUntilFinished(1);
    QCOMPARE(m_finished->at(0), (QList<QVariant>{id, false}));
    QCOMPARE(log.linesStartingWith(warning.arg(id)).size(), 1);
    // Exactly one line: a single failure must not start two back-offs, for instance one for the
    // limit and one for the answer.
    QCOMPARE(log.linesStartingWith(pause).size(), 1);
    QVERIFY(!QFileInfo::exists(markerPath(id)));

    // A late answer changes nothing; the retry then brings the case into the cloud.
    setGmLimitScale(1.0);
    backend()->faults().clear();
    backend()->gates().releaseAll();
    // No scan is asked for: the back-off that was logged must start the second job by itself.
    runUntilFinished(2);
    QCOMPARE(m_finished->at(1), (QList<QVariant>{id, true}));
    QVERIFY(QFileInfo::exists(markerPath(id)));
    QCOMPARE(log.linesStartingWith(warning.arg(id)).size(), 1);
}

void TestGMLocalCaseUploader::landmarkTroubleNeverFailsTheJob_data()
{
    // Picks the behaviour of the landmark function, or of the photo, in the test body. For
    // "refused" the test registers nothing and relies on the failing function already in place.
    QTest::addColumn<QString>("outcome");
    // With %1 for the case id.
    QTest::addColumn<QString>("logLine");

    QTest::newRow("answered") << "answered" << "Cloud reconcile: landmarks ready for \"%1\" hasFace= false";
    QTest::newRow("refused") << "refused" << "Cloud reconcile: landmark detection failed for \"%1\" : \"no landmark model\"";
    QTest::newRow("unanswered") << "unanswered" << "Cloud reconcile: landmark detection timed out for \"%1\"";
    QTest::newRow("unreadable photo") << "unreadable" << "Cloud reconcile: frontal photo unreadable for \"%1\"";
}

void TestGMLocalCaseUploader::landmarkTroubleNeverFailsTheJob()
{
    QFETCH(QString, outcome);
    QFETCH(QString, logLine);

    CaseSetup setup;
    setup.frontalPhoto = true;
    const QString id = addCase(setup);
    // Overwrites the photo once the case is complete, so the valid thumbnail stays and only the
    // reading of the photo fails.
    if (outcome == u"unreadable")
        writeFile(bundleFile(id, QStringLiteral("requiredImages/RequiredFrontal.jpg")), "not a photo");
    // Shared with the registered function, which stays in the backend after this test function has
    // returned.
    auto answer = std::make_shared<QSemaphore>();
    // Frees the waiting function if a failed check leaves the test early. Otherwise it would block
    // for good, and the wait for an idle backend in cleanup would run out.
    auto releaseAnswer = qScopeGuard([answer] { answer->release(); });
    if (outcome == u"unanswered")
        setGmLimitScale(shortLimits);
    if (outcome == u"answered" || outcome == u"unanswered") {
        const bool wait = outcome == u"unanswered";
        backend()->functions().registerFunction(landmarkFunction, [answer, wait](const localcloud::CallableCall &) {
            if (wait)
                answer->acquire();
            return localcloud::CallableReply{0, {}, QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("hasFace"), false}}};
        });
    }
    LogRecorder log;
    m_uploader->scheduleScan();
    runUntilFinished(1);
    // Sent only after the job has ended, so in the "unanswered" row the reply comes after the
    // limit. The guard is then dismissed, as the semaphore needs one release only.
    answer->release();
    releaseAnswer.dismiss();
    // The job succeeds in every row: landmarks are an extra, and their failure must not keep a
    // case from being marked as uploaded.
    QCOMPARE(m_finished->at(0), (QList<QVariant>{id, true}));
    QCOMPARE(log.linesStartingWith(logLine.arg(id)).size(), 1);

    // Only stored landmarks call for a write of the case metadata; a late answer stores none.
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCOMPARE(log.linesStartingWith(QStringLiteral("Cloud reconcile: landmarks ready for")).size(),
             outcome == u"answered" ? 1 : 0);
}

void TestGMLocalCaseUploader::shuttingDownSilencesOutstandingSteps()
{
    // The 30 s limit for loading a case shrinks to 0.6 s, short enough to wait for.
    setGmLimitScale(fastTimeScale);
    const QString id = addCase(CaseSetup());
    // Sets the flag while the first step is outstanding, so both its answer and its time limit
    // fall into the shutdown. cleanup clears the flag again after the uploader is destroyed.
    connect(m_uploader.get(), &GMLocalCaseUploader::caseUploadStarted, this, [] { gmShuttingDown().store(true); });
    m_uploader->scheduleScan();
    QTRY_COMPARE(m_started->count(), 1);
    // Started after the job's time limit for loading the case, so it fires after it.
    bool limitPassed = false;
    QTimer::singleShot(gmScaledLimit(30000), this, [&limitPassed] { limitPassed = true; });
    QTRY_VERIFY(limitPassed);
    QVERIFY(localcloud::Backend::waitIdle(10000));

    // Neither answer nor limit may report an end to the job. A marker would be worse still: later
    // runs would take the case for uploaded.
    QCOMPARE(m_finished->count(), 0);
    QVERIFY(!QFileInfo::exists(markerPath(id)));
}

QTEST_MAIN(TestGMLocalCaseUploader)
#include "tst_gmlocalcaseuploader.moc"
