/*
 * These tests drive a case document controller against a local cloud backend and real case
 * folders, and judge it by its signals, the files on disk and the cloud's documents. One signed-in
 * cloud and one temporary root serve the whole run, while each test gets a new controller over a
 * cleared case store. The tests that make a case start the session first and wait for the case's
 * first save before they disturb anything. A refused write is staged by a folder standing where
 * the file belongs, a slow cloud call by a gate that holds it. After a test the controller goes
 * first, then the gates open and the cloud settles.
 */
#include "../../support/IsolatedEnvironment.h"
#include "../../support/SolidJpeg.h"
#include "../gallery/GalleryFixture.h"
#include "DocumentControllerFixture.h"
#include "GMTimeScale.h"
#include "cloud/CaseAssetSynchronizer.h"
#include "cloud/GMLocalCaseUploader.h"
#include "controllers/GMCaseDocumentController.h"
#include "gallery/CaseGalleryModel.h"
#include "gallery/CaseGalleryProxyModel.h"
#include "gallery/SampleCaseVerifier.h"
#include "render/LibraryGlobals.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseMetadata.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include "localcloud/Backend.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/FileStore.h"
#include "localcloud/HoldGates.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace documentcontrollertest;

namespace {

// The gates know a cloud call by this pair of service and operation; holding, counting and
// releasing must name the same pair to mean the same calls.
const QString storageService = QStringLiteral("storage");
const QString putFile = QStringLiteral("putFile");

localcloud::Backend *backend()
{
    return localcloud::Backend::current();
}

// The smallest scene worth saving: one content layer with the frontal tag and no sprites added.
// The braces wrap the plain scene pointer in the type that addScene and setScene are given.
LibVellum::SynchronizingScene sceneOfOneLayer()
{
    auto scene = std::make_shared<LibVellum::Scene>();
    auto layer = std::make_shared<LibVellum::ContentLayer>();
    layer->setTag(RequiredFrontal);
    scene->addContentLayer(layer);
    return {scene};
}

// The one child of that type the controller owns; null when it has none or more than one.
// Lets the cloud's late answers arrive and every step they post run.
void settle()
{
    // One round is not enough: an answer handled by the posted events may start another cloud
    // call, which the next round waits for. A failed QVERIFY in here leaves only this helper; the
    // test is marked as failed, but its caller goes on.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(localcloud::Backend::waitIdle(10000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

template<typename T>
T *onlyChild(const QObject *parent)
{
    // Grandchildren are left out, so a helper's own objects do not count. Since two children also
    // give null, a QVERIFY on the result catches an old helper left beside its replacement as well
    // as a missing one.
    const QList<T *> children = parent->findChildren<T *>(Qt::FindDirectChildrenOnly);
    return children.size() == 1 ? children.constFirst() : nullptr;
}

} // namespace

class TestGMCaseDocumentController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void withoutACaseNothingIsSet();
    void galleryFollowsTheSession();
    void secondCompleteInitReplacesTheHelpers();
    void finalShutdownSaveWithoutACaseIsFinished();
    void finalShutdownSaveForcesTheScenesThenFlushes();
    void saveThatCannotBeWrittenIsSaidOnce();
    void closedCaseThatCannotBeSavedIsKept_data();
    void closedCaseThatCannotBeSavedIsKept();
    void dropCache_data();
    void dropCache();
    void cancelBackgroundWorkEndsAPendingDownload();

private:
    // Members are destroyed in reverse order, so the controller goes before the cloud and the
    // folder that both work in goes last.
    QTemporaryDir m_root;
    SignedInCloud m_cloud;
    std::unique_ptr<GMCaseDocumentController> m_controller;
};

void TestGMCaseDocumentController::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Filter rules hold for the whole process, so this category's debug messages stay on in the
    // tests that follow, dropCache with its recorded log lines among them.
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=true"));
    QVERIFY(m_cloud.open(m_root.path()));
}

void TestGMCaseDocumentController::init()
{
    // The store is cleared and the data root set before the controller exists, so it starts from a
    // known state. Setting the root each time also undoes the dropCache row that empties it.
    QVERIFY(SignedInCloud::clearCases());
    LibVellum::setDataRootPath(CaseGalleryModel::rootPath());
    m_controller = std::make_unique<GMCaseDocumentController>(nullptr, m_cloud.application());
}

void TestGMCaseDocumentController::cleanup()
{
    // Reset here rather than at the end of the test that stretches it: a failed check returns from
    // the test at once and would leave the long limit to the next one.
    setGmLimitScale(std::nullopt);
    m_controller.reset();
    // A call still held at a gate cannot end, so settling the cloud before this would wait in
    // vain. The controller is already gone, so the late answers no longer reach it.
    backend()->gates().releaseAll();
    QVERIFY(SignedInCloud::settle());
    // Deferred deletions of the gallery run here, before the next test's root is laid out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestGMCaseDocumentController::cleanupTestCase()
{
    m_cloud.close();
}

void TestGMCaseDocumentController::withoutACaseNothingIsSet()
{
    GMCaseDocumentController *controller = m_controller.get();
    for (const char *property : {"hasActiveCase", "activeCaseHasMainPhoto", "activeCaseHasRetractedPhoto",
                                 "activeCaseHasScaleCalibration", "isFeatureDetecting"}) {
        // A misspelt or removed property gives an invalid variant, and that converts to false too.
        // Validity is therefore checked first, or the test would pass for a property that does not
        // exist.
        const QVariant value = controller->property(property);
        QVERIFY2(value.isValid(), property);
        QVERIFY2(!value.toBool(), property);
    }
    // The range begins below zero so that a negative tag has to be answered with false as well.
    for (int tag = -1; tag <= 4; ++tag)
        QVERIFY(!controller->isStandardPhotoSet(tag));

    const QVariant activeCase = controller->property("activeCase");
    // Reading a variant of another type as this pointer would also give null, so the type is
    // checked before the value.
    QVERIFY(activeCase.canConvert<GMCaseFile *>());
    QCOMPARE(activeCase.value<GMCaseFile *>(), nullptr);
    QVERIFY(!controller->activeCaseFile());
    QCOMPARE(controller->property("galleryModel").value<CaseGalleryModel *>(), nullptr);
    QCOMPARE(controller->property("galleryProxy").value<CaseGalleryProxyModel *>(), nullptr);
}

void TestGMCaseDocumentController::galleryFollowsTheSession()
{
    GMCaseDocumentController *controller = m_controller.get();
    SignalJournal journal(controller);

    // Ending a session that never started changes nothing.
    controller->setSessionActive(false);
    QVERIFY(journal.entries().isEmpty());

    // The second start must do nothing: two calls leave one pair of signals, the model's before
    // the proxy's, and one model among the children.
    controller->setSessionActive(true);
    controller->setSessionActive(true);
    QCOMPARE(journal.entries(), (QStringList{QStringLiteral("galleryModelChanged"), QStringLiteral("galleryProxyChanged")}));
    // Guarded pointers turn null when their object is deleted, which is how the end of the session
    // is watched further down.
    const QPointer<CaseGalleryModel> model = controller->galleryModel();
    const QPointer<CaseGalleryProxyModel> proxy = controller->galleryProxy();
    QVERIFY(model);
    QVERIFY(proxy);
    QCOMPARE(model->parent(), controller);
    QCOMPARE(proxy->sourceModel(), model.data());
    QCOMPARE(controller->findChildren<CaseGalleryModel *>().size(), 1);

    journal.clear();
    // One signal stands for the end of the session; after the call both getters return null.
    controller->setSessionActive(false);
    QCOMPARE(journal.entries(), QStringList{QStringLiteral("galleryModelChanged")});
    QCOMPARE(controller->galleryModel(), nullptr);
    QCOMPARE(controller->galleryProxy(), nullptr);
    // The proxy goes at once, the model once the event loop is back.
    QVERIFY(proxy.isNull());
    QTRY_VERIFY(model.isNull());

    // The journal was not cleared, so the same single entry shows that ending the session again
    // emits nothing.
    controller->setSessionActive(false);
    QCOMPARE(journal.entries(), QStringList{QStringLiteral("galleryModelChanged")});
}

void TestGMCaseDocumentController::secondCompleteInitReplacesTheHelpers()
{
    GMCaseDocumentController *controller = m_controller.get();
    controller->completeInit();
    const QPointer<CaseAssetSynchronizer> synchronizer = onlyChild<CaseAssetSynchronizer>(controller);
    const QPointer<SampleCaseVerifier> verifier = onlyChild<SampleCaseVerifier>(controller);
    const QPointer<GMLocalCaseUploader> uploader = onlyChild<GMLocalCaseUploader>(controller);
    QVERIFY(synchronizer);
    QVERIFY(verifier);
    QVERIFY(uploader);

    // The old helpers may be deleted through the event loop, so their end is awaited before the
    // new ones are looked up. While an old one is still a child there are two of its type, and
    // onlyChild would return null.
    controller->completeInit();
    QTRY_VERIFY(synchronizer.isNull());
    QTRY_VERIFY(verifier.isNull());
    QTRY_VERIFY(uploader.isNull());
    QVERIFY(onlyChild<CaseAssetSynchronizer>(controller));
    QVERIFY(onlyChild<SampleCaseVerifier>(controller));
    QVERIFY(onlyChild<GMLocalCaseUploader>(controller));
}

void TestGMCaseDocumentController::finalShutdownSaveWithoutACaseIsFinished()
{
    // No event loop runs between the call and the check: without a case the future must already be
    // finished on return, so a shutdown has nothing to wait for.
    QVERIFY(m_controller->finalShutdownSave().isFinished());
}

void TestGMCaseDocumentController::finalShutdownSaveForcesTheScenesThenFlushes()
{
    GMCaseDocumentController *controller = m_controller.get();
    controller->setSessionActive(true);
    controller->newCase();
    const std::shared_ptr<GMCaseFile> caseFile = controller->activeCaseFile();
    QVERIFY(caseFile);
    const QString caseId = caseFile->idText();
    QSignalSpy saved(caseFile.get(), &GMCaseFile::caseSavedSuccessfully);
    // A new case saves itself. Waiting for that save keeps it out of the count that is later
    // compared across the shutdown.
    QTRY_COMPARE(saved.size(), 1);

    // A design saved once, whose cloud copy then went missing: only a forced save writes it
    // again, since the scene has no change of its own.
    const LibVellum::SynchronizingScene scene = sceneOfOneLayer();
    const QString sceneId = caseFile->addScene(scene, QStringLiteral("Design"));
    QVERIFY(finished(caseFile->save(false)));
    const QString sceneDocument = QStringLiteral("gmr_cases/%1/scenes/%2").arg(caseId, sceneId);
    QTRY_VERIFY(backend()->documents().document(sceneDocument).has_value());
    QVERIFY(localcloud::Backend::waitIdle(10000));
    // Seeding an empty value takes the document out of the cloud without the case knowing. The
    // cloud has to be idle first, or a late write could put the document back.
    backend()->documents().seed(sceneDocument, std::nullopt);
    QVERIFY(caseFile->setScene(scene, sceneId));

    // A photo upload is under way when the shutdown starts.
    backend()->gates().hold(storageService, putFile);
    caseFile->setCasePhoto(QImage::fromData(solidJpeg(QSize(40, 30), Qt::darkCyan)), {}, RequiredFrontal);
    // The shutdown may start only once the upload stands at the gate. Otherwise the future could
    // finish before there was an upload to wait for, and the test would show nothing.
    QTRY_COMPARE(backend()->gates().inFlight(storageService, putFile), 1);
    const QString photoPath =
        QStringLiteral("gmr_cases/%1/%2/requiredImages/RequiredFrontal.jpg").arg(m_cloud.userId(), caseId);
    QVERIFY(!backend()->files().object(photoPath));

    // The flush waits for the writes under way up to its limit: stretched here, so that only their
    // end finishes it, however slowly a loaded machine writes.
    setGmLimitScale(100.0);
    const int savesBefore = saved.size();
    QFutureWatcher<void> watcher;
    bool sceneRecorded = false;
    bool photoUploaded = false;
    bool finished = false;
    // What has been written is recorded at the moment the future finishes; looked at later, it
    // would be there even if the future had finished too early. The connection is made before
    // setFuture so that a future that finishes quickly is not missed.
    connect(&watcher, &QFutureWatcher<void>::finished, this, [&] {
        finished = true;
        const QByteArray outbox = [&] {
            QFile file(bundleFile(caseId, QStringLiteral("outbox.jsonl")));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // The scene counts as recorded when it is still queued in the outbox file or already in
        // the cloud; which of the two depends on how fast the cloud takes it. An outbox that
        // cannot be opened reads as empty.
        sceneRecorded = outbox.contains(sceneId.toUtf8())
            || backend()->documents().document(sceneDocument).has_value();
        photoUploaded = backend()->files().object(photoPath).has_value();
    });
    watcher.setFuture(controller->finalShutdownSave());

    // A save has to come through while the upload is still held, so writing the case does not
    // depend on the upload. Only then does the gate open and let the future finish.
    QTRY_VERIFY(saved.size() > savesBefore);
    backend()->gates().release(storageService, putFile);
    // The future may report itself finished before the watcher's queued signal has run.
    QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
    QVERIFY(sceneRecorded);
    // The future waited for the cloud writes that were under way.
    QVERIFY(photoUploaded);
    // When only the outbox had the scene at the finish, its document must still arrive afterwards,
    // hence the wait.
    QTRY_VERIFY(backend()->documents().document(sceneDocument).has_value());
}

// The case saves after every change and on a timer: a disk that refuses them is said once, and
// again only after a save has gone through.
void TestGMCaseDocumentController::saveThatCannotBeWrittenIsSaidOnce()
{
    GMCaseDocumentController *controller = m_controller.get();
    controller->setSessionActive(true);
    controller->newCase();
    const std::shared_ptr<GMCaseFile> caseFile = controller->activeCaseFile();
    QVERIFY(caseFile);
    QSignalSpy saved(caseFile.get(), &GMCaseFile::caseSavedSuccessfully);
    QTRY_COMPARE(saved.size(), 1);
    const LibVellum::SynchronizingScene scene = sceneOfOneLayer();
    const QString sceneId = caseFile->addScene(scene, QStringLiteral("Design"));
    const QString sceneFile = bundleFile(caseFile->idText(), sceneId + QStringLiteral(".scene"));
    // A folder under the scene file's name makes the write fail even for a user whose rights
    // override file permissions.
    QVERIFY(QDir().mkpath(sceneFile));
    const QSignalSpy saveFailed(controller, &GMCaseDocumentController::caseSaveFailed);

    // Setting the scene again before each save gives every attempt the same work. The result
    // counts is checked before the result is read, because a future that ended without one has
    // nothing to return, and that counts as a failed save.
    const auto save = [&caseFile, &scene, &sceneId] {
        caseFile->setScene(scene, sceneId);
        QFuture<bool> saving = caseFile->save(true);
        return finished(saving) && saving.resultCount() > 0 && saving.result();
    };
    QVERIFY(!save());
    QVERIFY(!save());
    QCOMPARE(saveFailed.size(), 1);
    // The system's reason, a folder in the file's place here.
    QVERIFY2(saveFailed.constFirst().constFirst().toString().contains(QStringLiteral("Filename refers to a directory")),
             qPrintable(saveFailed.constFirst().constFirst().toString()));

    QVERIFY(QDir(sceneFile).removeRecursively());
    // The successful save adds no message but ends the silence: the count is 1 after two failures,
    // still 1 here, and 2 after the next failure.
    QVERIFY(save());
    QCOMPARE(saveFailed.size(), 1);
    // Once the cloud has the scene, its file leaves the case folder, soon or late.
    QVERIFY(QFile::remove(sceneFile) || !QFileInfo::exists(sceneFile));
    QVERIFY(QDir().mkpath(sceneFile));
    QVERIFY(!save());
    QCOMPARE(saveFailed.size(), 2);
}

void TestGMCaseDocumentController::closedCaseThatCannotBeSavedIsKept_data()
{
    QTest::addColumn<bool>("anotherCase");

    // Closing to the gallery and moving on to a new case are two ways out of the same case, and a
    // failed last save must be treated alike in both.
    QTest::newRow("closed for the gallery") << false;
    QTest::newRow("left for another case") << true;
}

// The disk refuses the last save of the case the user leaves: the user is told which case and
// why, once, and the case is kept with its changes and saved again until the save goes through.
void TestGMCaseDocumentController::closedCaseThatCannotBeSavedIsKept()
{
    QFETCH(bool, anotherCase);
    // The scaled-down time lets several attempts to save fit into a short test. The guard puts the
    // scale back even when a check fails and returns early.
    setGmTimeScale(0.01);
    const auto restoreScale = qScopeGuard([] { setGmTimeScale(1); });
    GMCaseDocumentController *controller = m_controller.get();
    controller->setSessionActive(true);
    controller->newCase();
    std::shared_ptr<GMCaseFile> caseFile = controller->activeCaseFile();
    QVERIFY(caseFile);
    QSignalSpy saved(caseFile.get(), &GMCaseFile::caseSavedSuccessfully);
    QTRY_COMPARE(saved.size(), 1);
    // The first save's cloud work has to end before the case's info file is swapped for a folder,
    // or a late write could meet the path halfway through the swap.
    QVERIFY(SignedInCloud::settle());
    const QString caseId = caseFile->idText();
    const QString caseInfo = bundleFile(caseId, QString(GMAppConstants::caseInfoFileName));
    QVERIFY(QFile::remove(caseInfo));
    QVERIFY(QDir().mkpath(caseInfo));
    QSignalSpy told(controller, &GMCaseDocumentController::caseSaveFailed);
    QSignalSpy failed(caseFile.get(), &GMCaseFile::caseSaveFailed);

    // These changes come after the last good save, so they exist only in memory until a later save
    // succeeds.
    caseFile->setFirstName(QStringLiteral("Ada"));
    caseFile->setLastName(QStringLiteral("Left"));
    if (anotherCase)
        controller->newCase();
    else
        controller->closeActiveCase();
    // The test gives up its own reference, so from here on the case lives only as long as someone
    // else holds it. The weak pointer shows when that ends without prolonging it.
    const std::weak_ptr<GMCaseFile> kept = caseFile;
    caseFile.reset();

    QTRY_COMPARE(told.size(), 1);
    const QString message = told.constFirst().constFirst().toString();
    QVERIFY2(message.contains(QStringLiteral("\u201cAda Left\u201d")) && message.contains(QStringLiteral("Filename refers to a directory")),
             qPrintable(message));
    // Saved again while the way is blocked, and said no more.
    QTRY_VERIFY(failed.size() >= 3);
    QCOMPARE(told.size(), 1);
    QVERIFY(!kept.expired());

    QVERIFY(QDir(caseInfo).removeRecursively());
    // Read from the disk and not from the object, so this passes only when an attempt has really
    // written the change. After that the case may be let go, the cloud must have the name too, and
    // the count of messages stays at 1.
    QTRY_COMPARE(GMLocalFileCaseDataProvider::readCaseMetaData(bundleFile(caseId, QString()))
                     .value(QStringLiteral("firstName")).toString(),
                 QStringLiteral("Ada"));
    QTRY_VERIFY(kept.expired());
    QVERIFY(SignedInCloud::settle());
    const auto document = backend()->documents().document(QStringLiteral("gmr_cases/") + caseId);
    QVERIFY(document);
    QCOMPARE(QString::fromStdString(document->at("firstName").string_value()), QStringLiteral("Ada"));
    QCOMPARE(told.size(), 1);
}

void TestGMCaseDocumentController::dropCache_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("emptyDataRoot");
    QTest::addColumn<bool>("removed");

    // Removal is expected only for a real folder under a data root that is set. A plain file of
    // that name, or a folder met while the root is empty, has to survive.
    QTest::newRow("cache folder") << "folder" << false << true;
    QTest::newRow("no cache") << "none" << false << false;
    QTest::newRow("a file named cache") << "file" << false << false;
    // Without a data root the working folder's "cache" is not the library's.
    QTest::newRow("no data root") << "folder" << true << false;
}

void TestGMCaseDocumentController::dropCache()
{
    QFETCH(QString, entry);
    QFETCH(bool, emptyDataRoot);
    QFETCH(bool, removed);

    QTemporaryDir working;
    QVERIFY(working.isValid());
    const QString previousWorking = QDir::currentPath();
    // The working folder becomes a temporary one, so a path taken relative to it touches test
    // files alone. The guard is declared after the temporary folder and so runs before it, which
    // leaves the folder before it is deleted.
    QVERIFY(QDir::setCurrent(working.path()));
    const auto restoreWorking = qScopeGuard([&previousWorking] { QDir::setCurrent(previousWorking); });

    // The root is read before it may be emptied below. In the row without a data root the entry is
    // laid out in the working folder instead.
    const QString root = emptyDataRoot ? working.path() : LibVellum::dataRootPath();
    if (emptyDataRoot)
        LibVellum::setDataRootPath(QString());
    const QString cache = root + QStringLiteral("/cache");
    if (entry == u"folder") {
        // The tile lies one folder deeper, so the removal has to be recursive to succeed.
        QVERIFY(QDir().mkpath(cache + QStringLiteral("/tiles")));
        QVERIFY(galleryfixture::writeAll(cache + QStringLiteral("/tiles/0_0.png"), "tile"));
    } else if (entry == u"file") {
        QVERIFY(galleryfixture::writeAll(cache, "not a folder"));
    }
    QVERIFY(galleryfixture::writeAll(root + QStringLiteral("/keep.txt"), "kept"));

    // The recorder starts after the set-up, so its lines come from the call under test.
    const LogRecorder log;
    m_controller->dropCache();
    // An entry remains if one was made and it was not to be removed: a folder under the data root
    // gives false, a plain file gives true, and no entry gives false.
    QCOMPARE(QFileInfo::exists(cache), entry != u"none" && !removed);
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/keep.txt")));
    // A removal may log as long as it reports no error; when there is nothing to remove, the call
    // has to stay silent.
    if (removed)
        QVERIFY(!log.lines().contains(QStringLiteral("ERROR DROPPING CACHE FOLDER")));
    else
        QCOMPARE(log.lines(), QStringList());
}

void TestGMCaseDocumentController::cancelBackgroundWorkEndsAPendingDownload()
{
    GMCaseDocumentController *controller = m_controller.get();
    controller->completeInit();
    CaseGalleryModel *model = nullptr;
    {
        // The gallery's first listing of the cloud goes first: a case it lists as in the cloud
        // and does not find there is looked up on its own, which the gate below would hold too.
        controller->setSessionActive(true);
        model = controller->galleryModel();
        QSignalSpy fetched(model, &CaseGalleryModel::cloudCasesFetched);
        QTRY_VERIFY(!fetched.isEmpty());
        QVERIFY(SignedInCloud::settle());
    }
    const QString caseId = QUuid::createUuid().toString();
    model->addImportedCase(new GMCaseMetadata(QVariantMap{{QStringLiteral("id"), caseId},
                                                          {QStringLiteral("storageType"), 1}},
                                              model));
    // The gallery knows the case but is told it is not on this machine, and its folder is cleared
    // away, so opening it has to start a download. Removing a folder that does not exist also
    // succeeds, so the check holds either way.
    model->setCaseLocallyDownloaded(caseId, false);
    const QString bundle = CaseGalleryModel::rootPath() + u'/' + caseId;
    QVERIFY(QDir(bundle).removeRecursively());

    // The download cannot read the case's cloud record until the gate opens.
    localcloud::HoldGates &gates = backend()->gates();
    gates.hold(QStringLiteral("firestore"), QStringLiteral("get"));
    SignalJournal journal(controller);
    controller->openCase(caseId);
    QCOMPARE(journal.entries(), QStringList{QStringLiteral("caseDownloadStarted")});
    QTRY_COMPARE(gates.inFlight(QStringLiteral("firestore"), QStringLiteral("get")), 1);
    // The folder is made before the cloud record has been read, so the cancel has something to
    // clear away.
    QVERIFY(QFileInfo::exists(bundle));

    controller->cancelBackgroundWork();
    // The folder this open made goes with it.
    QVERIFY(!QFileInfo::exists(bundle));
    // Opening the gate after the cancel lets the held answer arrive late. It must not bring the
    // folder back, make the case active or emit another signal.
    gates.releaseAll();
    settle();
    QCOMPARE(journal.entries(), QStringList{QStringLiteral("caseDownloadStarted")});
    QVERIFY(!controller->hasActiveCase());
    QVERIFY(!QFileInfo::exists(bundle));
}

GLIMORA_ISOLATED_TEST_MAIN(TestGMCaseDocumentController, QGuiApplication)
#include "tst_gmcasedocumentcontroller.moc"
