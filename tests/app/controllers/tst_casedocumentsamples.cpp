/*
 * Tests how the case document controller imports a sample case: it looks the address up in a
 * signed manifest, downloads the archive, unpacks it and moves the case folder into the gallery. A
 * local cloud backend stands in for the store, where gates hold a call back and faults make it
 * fail or hang. Tests publish an archive and a manifest, call completeInit(), start the import,
 * then compare journalled signals, log lines, files and gallery rows. The cloud, analytics client
 * and saved bundle are shared by the whole run, while the controller is new for each test or data
 * row.
 */
#include "../../support/IsolatedEnvironment.h"
#include "../../support/LogRecorder.h"
#include "../../support/ZipArchive.h"
#include "../gallery/Ed25519TestSigner.h"
#include "../gallery/GalleryFixture.h"
#include "DocumentControllerFixture.h"
#include "GMAnalyticsClient.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"
#include "controllers/GMCaseDocumentController.h"
#include "gallery/CaseGalleryModel.h"
#include "gallery/SampleCaseVerifier.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseMetadata.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include "localcloud/Backend.h"
#include "localcloud/Fault.h"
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
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

#include <memory>

using namespace documentcontrollertest;

namespace {

// Together with getFile this names the store operation that tests hold at a gate or give a fault,
// so both strings must match what the backend uses for downloads.
const QString storage = QStringLiteral("storage");
const QString getFile = QStringLiteral("getFile");
// Ends in a slash because download addresses are appended to it directly: "smile.zip" is stored as
// "gmr_sample_cases/smile.zip". init() clears the same tree between tests.
const QString sampleFolder = QStringLiteral("gmr_sample_cases/");
const QString activityFunction = QStringLiteral("gmr-logActivity");
// The id the shared bundle is saved under. It keeps the braces of QUuid's text form, since tests
// compare it with idText() and use it as the folder name in archives.
const QString sampleCaseId = QStringLiteral("{5f0c9a3e-2d7b-4e11-9c6a-8b3d2e1f4a57}");
const QString otherCaseId = QStringLiteral("{c2b7e4d1-0a9f-4b3c-8e25-6d1f7a9b3c80}");

struct Sample
{
    // Left empty, the manifest entry carries no sampleId key at all, which differs from a key with
    // an empty value.
    QString sampleId;
    // The address relative to sampleFolder. It has to be the same text that the test passes to
    // importSampleCase().
    QString downloadUrl;
};

// Writes the manifest of the samples with the test key's signature into the store.
void publishManifest(const QList<Sample> &samples, bool validSignature = true)
{
    QJsonArray entries;
    for (const Sample &sample : samples) {
        QJsonObject entry{{QStringLiteral("downloadURL"), sample.downloadUrl},
                          {QStringLiteral("name"), QStringLiteral("Sample")}};
        if (!sample.sampleId.isEmpty())
            entry.insert(QStringLiteral("sampleId"), sample.sampleId);
        entries.append(entry);
    }
    // The same bytes are signed and then stored. Serialising the JSON a second time for the store
    // could break the match between signature and manifest.
    const QByteArray manifest = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    QByteArray signature = Ed25519TestSigner::sign(manifest);
    // Flipping the lowest bit of the first byte, such as 0x5A to 0x5B, keeps the signature's
    // length, so it fails on its value and not on its size.
    if (!validSignature)
        signature[0] = char(signature.at(0) ^ 0x01);
    localcloud::FileStore &files = localcloud::Backend::current()->files();
    QVERIFY(files.write(sampleFolder + QStringLiteral("samplesManifest.json"), manifest,
                        QStringLiteral("application/json")));
    QVERIFY(files.write(sampleFolder + QStringLiteral("samplesManifest.json.sig"), signature,
                        QStringLiteral("application/octet-stream")));
}

void publishArchive(const QString &downloadUrl, const QByteArray &archive)
{
    QVERIFY(localcloud::Backend::current()->files().write(sampleFolder + downloadUrl, archive,
                                                           QStringLiteral("application/zip")));
}

// The archive files and unpack folders of sample downloads anywhere below the temporary folder.
QStringList sampleWorkFiles()
{
    // Searches subfolders too, because downloads keep their archives in a private folder below the
    // temporary one. QDir::tempPath() follows TMPDIR, so the result depends on the variable's
    // value at the time of the call.
    QStringList found;
    QDirIterator it(QDir::tempPath(), {QStringLiteral("gmr_sample_case_*")},
                    QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

// Calls the slot the download's listener reaches, by its name.
bool reportProgress(GMCaseDocumentController *controller, int transferred, int total)
{
    // The controller lives in the test's thread, so the slot runs before this returns. The result
    // only says that a slot with this name and two int arguments was found; whether progress was
    // passed on has to be read from a spy.
    return QMetaObject::invokeMethod(controller, "notifySampleDownloadProgress", Q_ARG(int, transferred),
                                     Q_ARG(int, total));
}

// Lists the direct children of the temporary folder only. Taking the list before and after an
// import and subtracting one from the other shows which folder the import made.
QStringList temporaryFolders()
{
    QStringList folders;
    for (const QFileInfo &info : QDir::temp().entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders.append(info.absoluteFilePath());
    return folders;
}

bool sameFileSystem(const QString &first, const QString &second)
{
    // Two paths share a file system when their device numbers are equal. If either path cannot be
    // read the answer is false, the same as for different file systems.
    struct stat a{};
    struct stat b{};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0
        && ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev;
}

} // namespace

class TestCaseDocumentSamples : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() and cleanupTestCase() once, but init() and cleanup() around
    // every test function and every row of its _data() table.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void importOpensTheSample_data();
    void importOpensTheSample();
    void progressNeedsATotal();
    void secondDownloadCancelsTheFirst();
    void cancelRemovesTheArchiveSilently();
    void sampleAlreadyInTheGalleryIsReplaced();
    void sampleNeverReplacesAnotherCase_data();
    void sampleNeverReplacesAnotherCase();
    void moveAcrossFileSystems();
    void refusedImports_data();
    void refusedImports();
    void unwritableDestination();

private:
    // The controller's sample verifier once the published manifest is in effect.
    bool manifestInEffect();
    int analyticsEvents(const QString &name) const;
    bool activityLogged(const QJsonObject &details) const;
    // The archive of a sample case bundle under the case folder name, after the extra entries.
    QByteArray sampleArchive(const QString &folderName, const QList<ziparchive::Entry> &before = {}) const;

    QTemporaryDir m_folder;
    QTemporaryDir m_bundles;
    SignedInCloud m_cloud;
    // Declared before the analytics client, which holds a pointer to it, so that it is destroyed
    // after the client.
    QNetworkAccessManager m_network;
    std::unique_ptr<QMixpanel> m_analytics;
    std::unique_ptr<GMCaseDocumentController> m_controller;
    // Path of the bundle saved in initTestCase(). Tests only read it, as the source of the case
    // files they pack into archives.
    QString m_bundle;
};

void TestCaseDocumentSamples::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(m_bundles.isValid());
    QCoreApplication::setApplicationVersion(QStringLiteral("3.5.0"));
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=true"));
    QVERIFY(m_cloud.open(m_folder.path()));
    // This client lives through all tests, so its event queue carries over from one to the next.
    // Tests therefore compare counts taken before and after an import.
    m_analytics = std::make_unique<QMixpanel>(&m_network, nullptr);
    m_analytics->token = QStringLiteral("analytics-token");
    m_analytics->distinctId = QStringLiteral("device-1");
    setAnalyticsClient(m_analytics.get());

    // One saved case bundle, as a sample's author leaves it.
    m_bundle = m_bundles.filePath(QStringLiteral("bundle"));
    // The case is saved through a local provider into a folder outside the gallery, so making the
    // bundle leaves no gallery entry behind. The names set here let importOpensTheSample() check
    // that the row was filled from the archive's own data.
    GMCaseFile caseFile{QUuid(sampleCaseId)};
    caseFile.setDataProvider(std::make_shared<GMLocalFileCaseDataProvider>(m_bundle + u'/'));
    caseFile.createDefaultPhotos();
    caseFile.setFirstName(QStringLiteral("Sam"));
    caseFile.setLastName(QStringLiteral("Smile"));
    caseFile.setCaseMetaDirty();
    QVERIFY(finished(caseFile.save(false)));
}

void TestCaseDocumentSamples::init()
{
    // Gallery cases, published samples, faults and the verifier's cache are all cleared before the
    // controller is built, so that a manifest or fault from one test cannot decide the outcome of
    // the next.
    QVERIFY(SignedInCloud::clearCases());
    localcloud::Backend::current()->files().removeTree(QStringLiteral("gmr_sample_cases"));
    localcloud::Backend::current()->faults().clear();
    QDir(SampleCaseVerifier::cacheFolder()).removeRecursively();
    m_controller = std::make_unique<GMCaseDocumentController>(nullptr, m_cloud.application());
    // Must match the key publishManifest() signs with, and is set before completeInit(). Tests
    // make that call themselves, after publishing, so that the refresh finds their manifest.
    m_controller->setSampleManifestKey(Ed25519TestSigner::publicKey());
    m_controller->setSessionActive(true);
}

void TestCaseDocumentSamples::cleanup()
{
    // Tests may end with a call still held, as progressNeedsATotal() does, so the gates open
    // before the wait for the backend to settle.
    localcloud::Backend::current()->gates().releaseAll();
    // Does nothing where a test has already dropped its controller. Going before settle(), it also
    // makes outstanding store calls finish without a controller, which must not leave files
    // behind.
    m_controller.reset();
    QVERIFY(SignedInCloud::settle());
    // Objects given to deleteLater() are normally freed by the event loop. Sending the events here
    // frees them now, before the check for leftover files that applies to every test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(sampleWorkFiles().isEmpty());
}

void TestCaseDocumentSamples::cleanupTestCase()
{
    // The client was registered as a plain pointer, so it is withdrawn before the object goes
    // away.
    setAnalyticsClient(nullptr);
    m_analytics.reset();
    m_cloud.close();
}

bool TestCaseDocumentSamples::manifestInEffect()
{
    // Works because the verifier is a child object of the controller. A null result means there is
    // none, and the caller's QVERIFY then fails at once instead of timing out.
    const auto *verifier = m_controller->findChild<SampleCaseVerifier *>();
    if (!verifier)
        return false;
    // The spy counts only signals sent after it is made. Call this straight after completeInit(),
    // without running the event loop in between, or manifestReady may already have passed and the
    // wait runs its full 10 seconds.
    QSignalSpy ready(verifier, &SampleCaseVerifier::manifestReady);
    return ready.count() > 0 || ready.wait(10000);
}

int TestCaseDocumentSamples::analyticsEvents(const QString &name) const
{
    // Looks at events still queued in the client, by exact name.
    const QSet<QMixpanelEvent *> &events = m_analytics->eventQueue();
    return int(std::count_if(events.cbegin(), events.cend(),
                             [&name](const QMixpanelEvent *event) { return event->event() == name; }));
}

bool TestCaseDocumentSamples::activityLogged(const QJsonObject &details) const
{
    for (const localcloud::FunctionRegistry::LoggedCall &call :
         localcloud::Backend::current()->functions().callLog(activityFunction)) {
        // A call matches only if its event name, its whole details object and its success flag all
        // agree; an extra or missing key in details is a mismatch. The call arrives some time
        // after the case opens, so callers have to poll.
        const QJsonObject data = call.data.toObject();
        if (data.value(QLatin1String("event")) == QLatin1String("sample_case_opened")
            && data.value(QLatin1String("details")) == details && data.value(QLatin1String("success")).toBool())
            return true;
    }
    return false;
}

QByteArray TestCaseDocumentSamples::sampleArchive(const QString &folderName,
                                                  const QList<ziparchive::Entry> &before) const
{
    // The bundle's files are stored below folderName, so only the folder name varies: packed under
    // otherCaseId, the contents are still those saved for sampleCaseId. Entries in "before" come
    // first, so an importer that takes the first folder it meets would pick the wrong one.
    return ziparchive::bytes(before + ziparchive::entriesOf(m_bundle, folderName + u'/'));
}

void TestCaseDocumentSamples::importOpensTheSample_data()
{
    QTest::addColumn<QString>("givenId");
    QTest::addColumn<QString>("manifestId");
    QTest::addColumn<QString>("expectedId");
    QTest::addColumn<QList<ziparchive::Entry>>("before");

    const QList<ziparchive::Entry> none;
    // The rows fix the order of choice: an id given by the caller wins over the manifest's, the
    // manifest's is used when none is given, and with neither the sample id stays empty while the
    // import still succeeds.
    QTest::newRow("sample id given") << QStringLiteral("given") << QStringLiteral("listed") << QStringLiteral("given")
                                     << none;
    QTest::newRow("sample id from the manifest") << QString() << QStringLiteral("listed") << QStringLiteral("listed")
                                                 << none;
    QTest::newRow("no sample id anywhere") << QString() << QString() << QString() << none;
    // The unwanted folder comes first in the archive and has a file in it, so the importer must
    // pass over names starting with an underscore instead of taking the first folder.
    QTest::newRow("_ folder before the case folder")
        << QStringLiteral("given") << QStringLiteral("listed") << QStringLiteral("given")
        << QList<ziparchive::Entry>{{QStringLiteral("_MACOSX/"), {}}, {QStringLiteral("_MACOSX/junk"), "junk"}};
}

void TestCaseDocumentSamples::importOpensTheSample()
{
    QFETCH(QString, givenId);
    QFETCH(QString, manifestId);
    QFETCH(QString, expectedId);
    QFETCH(QList<ziparchive::Entry>, before);

    const QByteArray archive = sampleArchive(sampleCaseId, before);
    publishArchive(QStringLiteral("smile.zip"), archive);
    publishManifest({{manifestId, QStringLiteral("smile.zip")}});
    // The verifier has no manifest yet: the address is taken once the refresh brings it.
    m_controller->completeInit();
    // Earlier rows leave their events in the shared queue, so the count is taken now and must be
    // exactly one higher after the import.
    const int importEvents = analyticsEvents(QStringLiteral("Import Sample Case"));
    // The journal and spies are connected before the import starts, because a signal sent earlier
    // would not be recorded.
    SignalJournal journal(m_controller.get());
    QSignalSpy progress(m_controller.get(), &GMCaseDocumentController::caseDownloadProgress);
    QSignalSpy opened(m_controller.get(), &GMCaseDocumentController::caseOpenedSuccessfully);

    m_controller->importSampleCase(QStringLiteral("smile.zip"), givenId);
    QVERIFY(opened.wait(10000));

    const QStringList entries = journal.entries();
    // Only the first two entries are compared in order, since opening the case may add more after
    // them. The next check makes sure that none of those is an error.
    QCOMPARE(entries.mid(0, 2), (QStringList{"caseDownloadStarted", "caseDownloadSucceeded"}));
    QVERIFY(!entries.join(u'\n').contains(QStringLiteral("Error")));
    QVERIFY(!progress.isEmpty());
    // Each report must carry the archive's full size as its total and never more bytes than that.
    // For a 5000-byte archive the last report has to be 5000 of 5000.
    for (const QList<QVariant> &report : progress) {
        QCOMPARE(report.at(1).toInt(), int(archive.size()));
        QVERIFY(report.at(0).toInt() <= report.at(1).toInt());
    }
    QCOMPARE(progress.last().at(0).toInt(), int(archive.size()));

    // The sample flag and id have to be right in two places, the opened case file and its gallery
    // row, so both are checked.
    const std::shared_ptr<GMCaseFile> active = m_controller->activeCaseFile();
    QVERIFY(active);
    QCOMPARE(active->idText(), sampleCaseId);
    QVERIFY(active->isSampleCase());
    QCOMPARE(active->sampleId(), expectedId);
    const QPointer<GMCaseMetadata> row = m_controller->galleryModel()->caseMetadata(QUuid(sampleCaseId));
    QVERIFY(row);
    QVERIFY(row->isSampleCase());
    QCOMPARE(row->sampleId(), expectedId);
    QCOMPARE(row->ownerUID(), m_cloud.userId());
    QCOMPARE(row->storageType(), GMCaseMetadata::LocalStorage);
    QCOMPARE(row->firstName(), QStringLiteral("Sam"));
    QCOMPARE(m_controller->galleryModel()->rowCount(), 1);
    QVERIFY(QFile::exists(bundleFile(sampleCaseId, QStringLiteral("caseInfo.dat"))));
    // A skipped folder must not reach the gallery either.
    QVERIFY(!QFile::exists(CaseGalleryModel::rootPath() + QStringLiteral("/_MACOSX")));
    QCOMPARE(analyticsEvents(QStringLiteral("Import Sample Case")), importEvents + 1);
    const QJsonObject details{{QStringLiteral("case_id"), sampleCaseId}, {QStringLiteral("sample_id"), expectedId}};
    // The activity call is sent to the backend asynchronously and may arrive after the case has
    // opened, so this polls.
    QTRY_VERIFY(activityLogged(details));
    QVERIFY(sampleWorkFiles().isEmpty());
}

void TestCaseDocumentSamples::progressNeedsATotal()
{
    publishArchive(QStringLiteral("smile.zip"), sampleArchive(sampleCaseId));
    publishManifest({{QStringLiteral("s"), QStringLiteral("smile.zip")}});
    m_controller->completeInit();
    QVERIFY(manifestInEffect());
    // Keeps the download unfinished for the whole test, so the only progress comes from
    // reportProgress(). cleanup() releases the gate.
    localcloud::Backend::current()->gates().hold(storage, getFile);
    QSignalSpy progress(m_controller.get(), &GMCaseDocumentController::caseDownloadProgress);
    m_controller->importSampleCase(QStringLiteral("smile.zip"));

    // A total of 0 gives nothing to measure against, so 0 of 0 is dropped, while 3 of 10 goes
    // through unchanged.
    QVERIFY(reportProgress(m_controller.get(), 0, 0));
    QVERIFY(progress.isEmpty());
    QVERIFY(reportProgress(m_controller.get(), 3, 10));
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.first(), (QList<QVariant>{3, 10}));

    // Once the download is cancelled, late reports are dropped.
    m_controller->cancelDownload();
    QVERIFY(reportProgress(m_controller.get(), 5, 10));
    QCOMPARE(progress.count(), 1);
}

void TestCaseDocumentSamples::secondDownloadCancelsTheFirst()
{
    publishArchive(QStringLiteral("first.zip"), sampleArchive(sampleCaseId));
    publishArchive(QStringLiteral("second.zip"), sampleArchive(otherCaseId));
    publishManifest({{QStringLiteral("one"), QStringLiteral("first.zip")},
                     {QStringLiteral("two"), QStringLiteral("second.zip")}});
    // The manifest has to be in effect before the gate closes, or the imports would still be
    // waiting for it and not for the store.
    m_controller->completeInit();
    QVERIFY(manifestInEffect());
    localcloud::Backend *backend = localcloud::Backend::current();
    // The second download never answers, so that what the first one's completion leaves shows.
    backend->faults().add(storage, getFile, sampleFolder + QStringLiteral("second.zip"), localcloud::Fault::hang());
    // Both downloads stop at the gate. Once it opens, the first completes while the second stays
    // hanging because of its fault.
    backend->gates().hold(storage, getFile);
    SignalJournal journal(m_controller.get());
    QSignalSpy progress(m_controller.get(), &GMCaseDocumentController::caseDownloadProgress);

    // Has to be taken before the first import, which is when the private folder appears.
    const QStringList earlierFolders = temporaryFolders();
    m_controller->importSampleCase(QStringLiteral("first.zip"));
    // Makes sure the first download has reached the store before the second replaces it. Its
    // completion then arrives after the cancellation, which is the case under test.
    QVERIFY(QTest::qWaitFor([backend] { return backend->gates().inFlight(storage, getFile) == 1; }, 10000));
    m_controller->importSampleCase(QStringLiteral("second.zip"));
    // Each download's archive is its own, in a folder only this user reaches; stand-ins for
    // partly written ones show which archive a completion removes.
    QVERIFY(sampleWorkFiles().isEmpty());
    // What remains after removing the earlier folders is what the imports made. One folder is
    // expected for two downloads, so both share it and only the archive names keep them apart.
    QStringList privateFolders = temporaryFolders();
    for (const QString &earlier : earlierFolders)
        privateFolders.removeAll(earlier);
    QCOMPARE(privateFolders.size(), 1);
    const QString privateFolder = privateFolders.constFirst();
    QVERIFY(!privateFolder.isEmpty());
    const QFile::Permissions others = QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup;
    // Masks out the owner's bits: mode 0700 leaves nothing, while 0750 would leave ReadGroup and
    // fail.
    QCOMPARE(QFileInfo(privateFolder).permissions() & others, QFile::Permissions());
    const QString firstArchive = privateFolder + QStringLiteral("/gmr_sample_case_1.zip");
    const QString secondArchive = privateFolder + QStringLiteral("/gmr_sample_case_2.zip");
    QVERIFY(galleryfixture::writeAll(firstArchive, "partial"));
    QVERIFY(galleryfixture::writeAll(secondArchive, "partial"));

    // Lets the late completion of the cancelled download run. It may remove archive 1 but must
    // leave archive 2 alone.
    backend->gates().release(storage, getFile);
    QTRY_VERIFY(!QFile::exists(firstArchive));
    QVERIFY(QFile::exists(secondArchive));
    // The second download still runs: its progress is shown.
    QVERIFY(reportProgress(m_controller.get(), 1, 2));
    QCOMPARE(progress.count(), 1);
    // The first download ends without any signal of its own: no error, no success, and no case
    // folder in the gallery.
    QCOMPARE(journal.entries(), (QStringList{"caseDownloadStarted", "caseDownloadStarted"}));
    QVERIFY(!QFile::exists(bundleFile(sampleCaseId, QStringLiteral("caseInfo.dat"))));

    m_controller->cancelDownload();
}

void TestCaseDocumentSamples::cancelRemovesTheArchiveSilently()
{
    publishArchive(QStringLiteral("smile.zip"), sampleArchive(sampleCaseId));
    publishManifest({{QStringLiteral("s"), QStringLiteral("smile.zip")}});
    m_controller->completeInit();
    QVERIFY(manifestInEffect());
    localcloud::Backend *backend = localcloud::Backend::current();
    backend->gates().hold(storage, getFile);
    SignalJournal journal(m_controller.get());
    m_controller->importSampleCase(QStringLiteral("smile.zip"));
    QVERIFY(QTest::qWaitFor([backend] { return backend->gates().inFlight(storage, getFile) == 1; }, 10000));

    // Cancelled while the store call is still held, so the completion comes later and finds a
    // download that is no longer wanted.
    m_controller->cancelDownload();
    backend->gates().release(storage, getFile);
    QVERIFY(SignedInCloud::settle());
    QTRY_VERIFY(sampleWorkFiles().isEmpty());
    // Delivers queued signals before the journal is compared; otherwise a wrongly sent error could
    // arrive after the check and go unnoticed.
    QCoreApplication::processEvents();
    QCOMPARE(journal.entries(), QStringList{"caseDownloadStarted"});
    QCOMPARE(m_controller->galleryModel()->rowCount(), 0);
    QVERIFY(!QFile::exists(bundleFile(sampleCaseId, QStringLiteral("caseInfo.dat"))));
}

void TestCaseDocumentSamples::sampleAlreadyInTheGalleryIsReplaced()
{
    publishArchive(QStringLiteral("smile.zip"), sampleArchive(sampleCaseId));
    publishManifest({{QStringLiteral("s"), QStringLiteral("smile.zip")}});
    m_controller->completeInit();
    QVERIFY(manifestInEffect());
    QSignalSpy succeeded(m_controller.get(), &GMCaseDocumentController::caseDownloadSucceeded);
    m_controller->importSampleCase(QStringLiteral("smile.zip"));
    QVERIFY(succeeded.wait(10000));
    // A file no archive contains. If the second import merged into the old folder instead of
    // replacing it, this file would survive.
    const QString stale = bundleFile(sampleCaseId, QStringLiteral("stale.txt"));
    QVERIFY(galleryfixture::writeAll(stale, "left by the earlier copy"));

    QSignalSpy opened(m_controller.get(), &GMCaseDocumentController::caseOpenedSuccessfully);
    m_controller->importSampleCase(QStringLiteral("smile.zip"));
    QVERIFY(succeeded.wait(10000));
    // The case may already have opened while the test waited for the download. wait() reacts only
    // to new signals, so the count is looked at first.
    QVERIFY(opened.count() > 0 || opened.wait(10000));
    QVERIFY(!QFile::exists(stale));
    QVERIFY(QFile::exists(bundleFile(sampleCaseId, QStringLiteral("caseInfo.dat"))));
    QCOMPARE(m_controller->galleryModel()->rowCount(), 1);
}

void TestCaseDocumentSamples::sampleNeverReplacesAnotherCase_data()
{
    QTest::addColumn<QString>("occupant");

    // The three occupants differ in what exists: the own case has a folder and a gallery row, the
    // plain folder has no row, and the cloud case has a row but no folder.
    QTest::newRow("the user's own case") << QStringLiteral("own case");
    QTest::newRow("a folder the gallery does not list") << QStringLiteral("folder");
    QTest::newRow("a cloud case not on this computer") << QStringLiteral("cloud case");
}

// The signed manifest lists the archive, but the archive names its case folder after a case that
// is not a sample: the import is refused and that case stays as it was.
void TestCaseDocumentSamples::sampleNeverReplacesAnotherCase()
{
    QFETCH(QString, occupant);

    QString caseId = otherCaseId;
    const QString notes = QStringLiteral("notes.txt");
    // The id comes from the new case and replaces otherCaseId. The case is saved so that it is on
    // disk, then closed, because the test later expects no active case.
    if (occupant == QLatin1String("own case")) {
        m_controller->newCase();
        const std::shared_ptr<GMCaseFile> own = m_controller->activeCaseFile();
        QVERIFY(own);
        caseId = own->idText();
        QSignalSpy saved(own.get(), &GMCaseFile::caseSavedSuccessfully);
        QVERIFY(saved.count() > 0 || saved.wait(10000));
        m_controller->closeActiveCase();
    } else if (occupant == QLatin1String("cloud case")) {
        using firebase::firestore::FieldValue;
        // Seeding a document with this owner makes the case appear in the gallery without any
        // local files. The row arrives through the backend, so the test waits for it before
        // counting rows.
        localcloud::Backend::current()->documents().seed(
            QStringLiteral("gmr_cases/") + caseId,
            firebase::firestore::MapFieldValue{{"id", FieldValue::String(caseId.toStdString())},
                                               {"owner_uid", FieldValue::String(m_cloud.userId().toStdString())}});
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->galleryModel()->indexForCase(QUuid(caseId)).isValid(), 10000);
    }
    const bool hasFolder = occupant != QLatin1String("cloud case");
    // For the own case the folder may already exist, which mkpath() accepts. The notes file shows
    // afterwards whether the folder was touched.
    if (hasFolder) {
        QVERIFY(QDir().mkpath(CaseGalleryModel::rootPath() + u'/' + caseId));
        QVERIFY(galleryfixture::writeAll(bundleFile(caseId, notes), "the user's own work"));
    }
    const int rows = m_controller->galleryModel()->rowCount();

    publishArchive(QStringLiteral("smile.zip"), sampleArchive(caseId));
    publishManifest({{QStringLiteral("s"), QStringLiteral("smile.zip")}});
    m_controller->completeInit();
    QVERIFY(manifestInEffect());
    const LogRecorder log;
    SignalJournal journal(m_controller.get());
    QSignalSpy errors(m_controller.get(), &GMCaseDocumentController::caseDownloadError);
    QSignalSpy succeeded(m_controller.get(), &GMCaseDocumentController::caseDownloadSucceeded);
    m_controller->importSampleCase(QStringLiteral("smile.zip"));
    // Waits for either outcome, so an import that wrongly succeeds is shown by the journal
    // comparison and not as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(errors.size() + succeeded.size() > 0, 10000);
    QVERIFY(SignedInCloud::settle());

    QCOMPARE(journal.entries(),
             (QStringList{"caseDownloadStarted", QStringLiteral("caseDownloadError Error writing sample case data")}));
    // The error text is the same as for a failed move in unwritableDestination(), so the log line
    // is what proves the import was refused for this reason.
    QCOMPARE(log.linesStartingWith(QStringLiteral("The sample case would replace a case that is not a sample:")).size(),
             1);
    // The cloud case has no notes file, so empty content is expected there, and the next check
    // makes sure that no folder was created for it.
    QCOMPARE(galleryfixture::readAll(bundleFile(caseId, notes)), hasFolder ? QByteArray("the user's own work") : "");
    QCOMPARE(QFileInfo::exists(CaseGalleryModel::rootPath() + u'/' + caseId), hasFolder);
    QCOMPARE(m_controller->galleryModel()->rowCount(), rows);
    const QPointer<GMCaseMetadata> entry = m_controller->galleryModel()->caseMetadata(QUuid(caseId));
    // The refused import must not add a row for the plain folder, nor turn an existing row into a
    // sample.
    QCOMPARE(bool(entry), occupant != QLatin1String("folder"));
    QVERIFY(!entry || !entry->isSampleCase());
    QVERIFY(!m_controller->hasActiveCase());
    m_controller.reset();
}

void TestCaseDocumentSamples::moveAcrossFileSystems()
{
    // A rename cannot cross file systems. With the temporary folder here and the gallery
    // elsewhere, the unpacked case has to be copied into place. The test is skipped where the two
    // do not differ.
    const QString otherFileSystem = QStringLiteral("/dev/shm");
    if (!QFileInfo(otherFileSystem).isDir() || sameFileSystem(otherFileSystem, CaseGalleryModel::rootPath()))
        QSKIP("No second file system beside the gallery");
    QTemporaryDir temporary(otherFileSystem + QStringLiteral("/glimora-samples-XXXXXX"));
    QVERIFY(temporary.isValid());
    const QByteArray previous = qgetenv("TMPDIR");
    // QDir::tempPath() reads TMPDIR on each call, so the import's work files go to the other file
    // system from here on.
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    // Also runs when a check returns early. Declared after the temporary folder, it puts the
    // variable back before that folder is removed.
    const auto restore = qScopeGuard([&previous] { qputenv("TMPDIR", previous); });

    publishArchive(QStringLiteral("smile.zip"), sampleArchive(sampleCaseId));
    publishManifest({{QStringLiteral("s"), QStringLiteral("smile.zip")}});
    m_controller->completeInit();
    QVERIFY(manifestInEffect());
    SignalJournal journal(m_controller.get());
    QSignalSpy opened(m_controller.get(), &GMCaseDocumentController::caseOpenedSuccessfully);
    m_controller->importSampleCase(QStringLiteral("smile.zip"));
    QVERIFY(opened.wait(10000));
    QCOMPARE(journal.entries().mid(0, 2), (QStringList{"caseDownloadStarted", "caseDownloadSucceeded"}));
    QVERIFY(QFile::exists(bundleFile(sampleCaseId, QStringLiteral("caseInfo.dat"))));
    // Checked here because cleanup() runs after TMPDIR is restored and so searches a different
    // folder.
    QVERIFY(sampleWorkFiles().isEmpty());
    // The controller goes while its temporary folder still exists, since the QTemporaryDir removes
    // it at the end of this function.
    m_controller.reset();
}

void TestCaseDocumentSamples::refusedImports_data()
{
    QTest::addColumn<QByteArray>("archive");
    // "listed" says whether the manifest names the requested address, "published" whether the
    // archive is in the store, and "countless" whether the store's answer lacks a byte count.
    // "logged" is only the start of the expected log line.
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("validSignature");
    QTest::addColumn<bool>("published");
    QTest::addColumn<bool>("countless");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("logged");

    const QString readError = QStringLiteral("Error reading sample case data");
    const QString downloadError = QStringLiteral("Error downloading sample case");
    const QByteArray good = sampleArchive(sampleCaseId);
    // Puts one bad entry in front of an otherwise good case, so that entry alone can be the reason
    // for the refusal.
    const auto refused = [this](const ziparchive::Entry &entry) { return sampleArchive(sampleCaseId, {entry}); };

    QTest::newRow("only _ folders") << ziparchive::bytes({{QStringLiteral("_a/"), {}}, {QStringLiteral("_b/x"), "x"}})
                                    << true << true << true << false << readError
                                    << QStringLiteral("No valid case folder found in the extracted sample case");
    // The contents are a valid case; only the folder name "case" is at fault, as it cannot be read
    // as an id.
    QTest::newRow("case folder not a case id")
        << ziparchive::bytes(ziparchive::entriesOf(m_bundle, QStringLiteral("case/"))) << true << true << true << false
        << readError << QStringLiteral("The sample case folder is not named after a case id:");
    QTest::newRow("absolute name") << refused({QStringLiteral("/escaped.txt"), "x"}) << true << true << true << false
                                   << readError << QStringLiteral("The sample case archive could not be unpacked");
    // From an unpack folder two levels below the temporary folder, this name would end up as
    // escaped.txt directly in the temporary folder, which is one of the places refusedImports()
    // looks.
    QTest::newRow("name leaving the folder") << refused({QStringLiteral("../../escaped.txt"), "x"}) << true << true
                                             << true << false << readError
                                             << QStringLiteral("The sample case archive could not be unpacked");
    // The link would take the place of a folder inside the case, and any later entry below that
    // name would be written through it to the link's target.
    QTest::newRow("symbolic link") << refused({sampleCaseId + QStringLiteral("/photos"), "/etc", true}) << true << true
                                   << true << false << readError
                                   << QStringLiteral("The sample case archive could not be unpacked");
    QTest::newRow("not a zip") << QByteArray("not a zip archive") << true << true << true << false << readError
                               << QStringLiteral("The sample case archive could not be unpacked");
    const QString unlisted = QStringLiteral("Sample case address not listed in the verified manifest:");
    QTest::newRow("address not in the manifest") << good << false << true << true << false << downloadError
                                                 << unlisted;
    // The address is in this manifest, but a manifest whose signature fails has no effect, so the
    // outcome is the same as for an address that is not listed.
    QTest::newRow("manifest signature fails") << good << true << false << true << false << downloadError << unlisted;
    QTest::newRow("archive missing from the store") << good << true << true << false << false << downloadError
                                                    << QStringLiteral("Error downloading sample case:");
    // The store reports a success that names no byte count, and so no whole archive.
    QTest::newRow("archive downloaded without a byte count") << good << true << true << true << true << downloadError
                                                             << QStringLiteral("Error downloading sample case:");
}

void TestCaseDocumentSamples::refusedImports()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, listed);
    QFETCH(bool, validSignature);
    QFETCH(bool, published);
    QFETCH(bool, countless);
    QFETCH(QString, error);
    QFETCH(QString, logged);

    if (published)
        publishArchive(QStringLiteral("smile.zip"), archive);
    if (countless)
        localcloud::Backend::current()->faults().add(storage, getFile, sampleFolder + QStringLiteral("smile.zip"),
                                                      localcloud::Fault::noResult());
    // An unlisted address is tested with a correctly signed manifest naming another archive, so
    // the refusal comes from the address and not from an empty or invalid list.
    publishManifest({{QStringLiteral("s"), listed ? QStringLiteral("smile.zip") : QStringLiteral("other.zip")}},
                    validSignature);
    m_controller->completeInit();
    const LogRecorder log;
    SignalJournal journal(m_controller.get());
    QSignalSpy errors(m_controller.get(), &GMCaseDocumentController::caseDownloadError);
    // Started without waiting for the manifest, as the row with the failing signature never gets
    // one in effect. The import must still end in an error once the refresh is over.
    m_controller->importSampleCase(QStringLiteral("smile.zip"), QStringLiteral("s"));
    QVERIFY(errors.wait(10000));

    QCOMPARE(journal.entries(), (QStringList{"caseDownloadStarted", QStringLiteral("caseDownloadError ") + error}));
    // Several rows share one error text, so the log line tells the reasons apart. Exactly one is
    // expected, which also rules out reporting the same failure twice.
    QCOMPARE(log.linesStartingWith(logged).size(), 1);
    QCOMPARE(m_controller->galleryModel()->rowCount(), 0);
    QVERIFY(!m_controller->hasActiveCase());
    QVERIFY(!QFile::exists(bundleFile(sampleCaseId, QStringLiteral("caseInfo.dat"))));
    // The two places where the escaping names would have been written: beside the work files and
    // at the root of the file system.
    QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/escaped.txt")));
    QVERIFY(!QFile::exists(QStringLiteral("/escaped.txt")));
    // The download is over: late progress is dropped.
    QSignalSpy progress(m_controller.get(), &GMCaseDocumentController::caseDownloadProgress);
    QVERIFY(reportProgress(m_controller.get(), 1, 2));
    QCOMPARE(progress.count(), 0);
    m_controller.reset();
}

void TestCaseDocumentSamples::unwritableDestination()
{
    publishArchive(QStringLiteral("smile.zip"), sampleArchive(sampleCaseId));
    publishManifest({{QStringLiteral("s"), QStringLiteral("smile.zip")}});
    m_controller->completeInit();
    QVERIFY(manifestInEffect());
    // An earlier copy of the sample, which may be replaced, but with a file where its folder
    // belongs: neither a rename nor a copy can place the folder.
    GMCaseMetadata earlierCopy{QUuid(sampleCaseId)};
    // The sample flag gets the import past the rule that only samples may be replaced. Without it
    // the import would be refused earlier with the same error text, and the failing move would go
    // untested.
    earlierCopy.setIsSampleCase(true);
    m_controller->galleryModel()->addImportedCase(&earlierCopy);
    // A plain file under the name the case folder needs.
    QVERIFY(galleryfixture::writeAll(CaseGalleryModel::rootPath() + u'/' + sampleCaseId, "in the way"));
    SignalJournal journal(m_controller.get());
    QSignalSpy errors(m_controller.get(), &GMCaseDocumentController::caseDownloadError);
    m_controller->importSampleCase(QStringLiteral("smile.zip"));
    QVERIFY(errors.wait(10000));
    QCOMPARE(journal.entries(),
             (QStringList{"caseDownloadStarted", QStringLiteral("caseDownloadError Error writing sample case data")}));
    // A failed move must leave what was there before: the file keeps its content and the earlier
    // copy keeps its row.
    QCOMPARE(galleryfixture::readAll(CaseGalleryModel::rootPath() + u'/' + sampleCaseId), "in the way");
    QCOMPARE(m_controller->galleryModel()->rowCount(), 1);
    m_controller.reset();
    // Takes the blocking file away so that it cannot stop a later import of the same case id.
    QFile::remove(CaseGalleryModel::rootPath() + u'/' + sampleCaseId);
}

// The moc include below is needed because the class with Q_OBJECT is defined in a source file and
// not in a header.
GLIMORA_ISOLATED_TEST_MAIN(TestCaseDocumentSamples, QGuiApplication)
#include "tst_casedocumentsamples.moc"
