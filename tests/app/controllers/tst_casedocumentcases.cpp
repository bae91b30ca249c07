#include "../../support/IsolatedEnvironment.h"
#include "../../support/RecordingCaseDataProvider.h"
#include "../../support/SolidJpeg.h"
#include "../cloud/CaseProviderFixture.h"
#include "../gallery/GalleryFixture.h"
#include "DocumentControllerFixture.h"
#include "GMAnalyticsClient.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"
#include "cloud/FirebaseCaseDataProvider.h"
#include "cloud/SyncOutbox.h"
#include "controllers/GMCaseDocumentController.h"
#include "gallery/CaseGalleryModel.h"
#include "render/LibraryGlobals.h"
#include "storage/GMAbstractCaseDataProvider.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseMetadata.h"

#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/FileStore.h"
#include "localcloud/FunctionRegistry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

using namespace documentcontrollertest;

namespace {

const QString activityFunction = QStringLiteral("gmr-logActivity");

QString caseIdOfRow(const CaseGalleryModel *model, int row)
{
    return model->data(model->index(row), CaseGalleryModel::IdRole).toUuid().toString();
}

// The gallery file's entry of a case; empty when the file does not list it.
QJsonObject savedEntry(const QString &caseId)
{
    const QJsonArray entries =
        QJsonDocument::fromJson(galleryfixture::readAll(CaseGalleryModel::galleryFilePath())).array();
    for (const QJsonValue &entry : entries) {
        if (entry[QStringLiteral("id")].toString() == caseId)
            return entry.toObject();
    }
    return {};
}

// The rows of a case changed offline (see changeCaseOffline).
void addOfflineChangeRows()
{
    QTest::addColumn<bool>("madeOnline");

    QTest::newRow("made offline") << false;
    QTest::newRow("photo replaced offline") << true;
}

} // namespace

class TestCaseDocumentCases : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void newCaseNeedsASession();
    void newCaseBecomesTheActiveCase();
    void deleteCase_data();
    void deleteCase();
    void deleteCaseOfNoRowOnlyWarns();
    void deletedCaseOutlivesTheSaveOfItsClose_data();
    void deletedCaseOutlivesTheSaveOfItsClose();
    void exportActiveCaseFiles_data();
    void exportActiveCaseFiles();
    void galleryFollowsTheSavedCase_data();
    void galleryFollowsTheSavedCase();
    void closedCaseLeavesTheOpenCaseAlone_data();
    void closedCaseLeavesTheOpenCaseAlone();
    void updateThumbnailForActiveCase_data();
    void updateThumbnailForActiveCase();
    void localDeleteKeepsChangesTheCloudLacks_data();
    void localDeleteKeepsChangesTheCloudLacks();
    void localDeleteOfACaseOpenedOffline_data();
    void localDeleteOfACaseOpenedOffline();
    void caseDeletedEverywhereOfflineStaysDeleted_data();
    void caseDeletedEverywhereOfflineStaysDeleted();

private:
    // A new case, active, once its first save is done.
    std::shared_ptr<GMCaseFile> newSavedCase();
    // Leaves the computer offline with an active case whose newest photo was set and saved
    // offline. The case was made offline too, or made online, its first photo in the cloud.
    void changeCaseOffline(bool madeOnline);
    void storePhoto(const std::shared_ptr<GMCaseFile> &caseFile, RequiredImageType slot, const QSize &size);
    int analyticsEvents(const QString &name) const;

    QTemporaryDir m_folder;
    SignedInCloud m_cloud;
    QNetworkAccessManager m_network;
    std::unique_ptr<QMixpanel> m_analytics;
    std::unique_ptr<GMCaseDocumentController> m_controller;
};

void TestCaseDocumentCases::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QCoreApplication::setApplicationVersion(QStringLiteral("3.5.0"));
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=true"));
    QVERIFY(m_cloud.open(m_folder.path()));
    m_analytics = std::make_unique<QMixpanel>(&m_network, nullptr);
    m_analytics->token = QStringLiteral("analytics-token");
    m_analytics->distinctId = QStringLiteral("device-1");
    setAnalyticsClient(m_analytics.get());
}

void TestCaseDocumentCases::init()
{
    QVERIFY(SignedInCloud::clearCases());
    m_controller = std::make_unique<GMCaseDocumentController>(nullptr, m_cloud.application());
    m_controller->completeInit();
    m_controller->setSessionActive(true);
}

void TestCaseDocumentCases::cleanup()
{
    localcloud::Backend::current()->currentDevice()->setOnline(true);
    m_controller.reset();
    QVERIFY(SignedInCloud::settle());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestCaseDocumentCases::cleanupTestCase()
{
    setAnalyticsClient(nullptr);
    m_analytics.reset();
    m_cloud.close();
}

std::shared_ptr<GMCaseFile> TestCaseDocumentCases::newSavedCase()
{
    m_controller->newCase();
    std::shared_ptr<GMCaseFile> caseFile = m_controller->activeCaseFile();
    if (!caseFile)
        return nullptr;
    QSignalSpy saved(caseFile.get(), &GMCaseFile::caseSavedSuccessfully);
    if (!QTest::qWaitFor([&saved] { return saved.size() == 1; }, 10000))
        return nullptr;
    return caseFile;
}

void TestCaseDocumentCases::changeCaseOffline(bool madeOnline)
{
    localcloud::Backend *backend = localcloud::Backend::current();
    backend->currentDevice()->setOnline(madeOnline);
    const std::shared_ptr<GMCaseFile> caseFile = newSavedCase();
    QVERIFY(caseFile);
    if (madeOnline) {
        storePhoto(caseFile, RequiredFrontal, QSize(64, 48));
        const QString photoObject = QStringLiteral("gmr_cases/%1/%2/requiredImages/RequiredFrontal.jpg")
                                        .arg(m_cloud.userId(), caseFile->idText());
        QTRY_VERIFY_WITH_TIMEOUT(backend->files().object(photoObject).has_value(), 10000);
        const QPointer<GMCaseMetadata> entry = m_controller->galleryModel()->caseMetadata(caseFile->id());
        QTRY_VERIFY_WITH_TIMEOUT(entry && entry->isConfirmedInCloud(), 10000);
        QVERIFY(SignedInCloud::settle());
        backend->currentDevice()->setOnline(false);
    }
    storePhoto(caseFile, RequiredFrontal, QSize(48, 64));
    QVERIFY(finished(caseFile->save(true)));
    QVERIFY(SignedInCloud::settle());
}

void TestCaseDocumentCases::storePhoto(const std::shared_ptr<GMCaseFile> &caseFile, RequiredImageType slot,
                                       const QSize &size)
{
    QVERIFY(finished(caseFile->setCasePhoto(QImage::fromData(solidJpeg(size, Qt::darkCyan)), {}, slot)));
    QVERIFY(QFile::exists(caseFile->localCasePhotoPath(slot)));
}

int TestCaseDocumentCases::analyticsEvents(const QString &name) const
{
    const QSet<QMixpanelEvent *> &events = m_analytics->eventQueue();
    return int(std::count_if(events.cbegin(), events.cend(),
                             [&name](const QMixpanelEvent *event) { return event->event() == name; }));
}

void TestCaseDocumentCases::newCaseNeedsASession()
{
    m_controller->setSessionActive(false);
    SignalJournal journal(m_controller.get());
    m_controller->newCase();
    QVERIFY(journal.entries().isEmpty());
    QVERIFY(!m_controller->hasActiveCase());
}

void TestCaseDocumentCases::newCaseBecomesTheActiveCase()
{
    GMCaseDocumentController *controller = m_controller.get();
    const CaseGalleryModel *model = controller->galleryModel();
    const int newCaseEvents = analyticsEvents(QStringLiteral("New Case"));
    SignalJournal journal(controller);
    controller->newCase();

    QStringList expected = activeCaseSignals;
    expected << QStringLiteral("caseOpenedSuccessfully false");
    QCOMPARE(journal.entries(), expected);
    const std::shared_ptr<GMCaseFile> caseFile = controller->activeCaseFile();
    QVERIFY(caseFile);
    QCOMPARE(controller->property("activeCase").value<GMCaseFile *>(), caseFile.get());
    const QString caseId = caseFile->idText();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(caseIdOfRow(model, 0), caseId);
    QCOMPARE(caseFile->ownerUid(), m_cloud.userId());
    QVERIFY(caseFile->isCloudLinked());
    QVERIFY(std::dynamic_pointer_cast<FirebaseCaseDataProvider>(caseFile->dataProvider()));
    QCOMPARE(LibVellum::caseFolder(), caseId);
    QCOMPARE(LibVellum::fallbackCaseFolder(), caseId);
    QCOMPARE(analyticsEvents(QStringLiteral("New Case")), newCaseEvents + 1);

    // A variation list beside the case information, as older saves left it, goes with the save.
    const QString scenesInfo = bundleFile(caseId, QString(GMAppConstants::scenesInfoFileName));
    QVERIFY(galleryfixture::writeAll(scenesInfo, "[]"));
    QSignalSpy saved(caseFile.get(), &GMCaseFile::caseSavedSuccessfully);
    QTRY_COMPARE(saved.size(), 1);
    QVERIFY(!QFile::exists(scenesInfo));
    QTRY_COMPARE(savedEntry(caseId).value(QStringLiteral("id")).toString(), caseId);

    const QJsonObject details{{QStringLiteral("case_id"), caseId}};
    const auto created = [&details] {
        for (const localcloud::FunctionRegistry::LoggedCall &call :
             localcloud::Backend::current()->functions().callLog(activityFunction)) {
            const QJsonObject data = call.data.toObject();
            if (data.value(QLatin1String("event")) == QLatin1String("case_created")
                && data.value(QLatin1String("details")) == details && data.value(QLatin1String("success")).toBool())
                return true;
        }
        return false;
    };
    QTRY_VERIFY(created());
}

void TestCaseDocumentCases::deleteCase_data()
{
    QTest::addColumn<bool>("byId");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("muteAnalytics");

    QTest::newRow("by row, another case") << false << false << false;
    QTest::newRow("by id, another case") << true << false << false;
    QTest::newRow("by row, the active case") << false << true << false;
    QTest::newRow("by id, the active case, muted") << true << true << true;
}

void TestCaseDocumentCases::deleteCase()
{
    QFETCH(bool, byId);
    QFETCH(bool, active);
    QFETCH(bool, muteAnalytics);

    GMCaseDocumentController *controller = m_controller.get();
    const std::shared_ptr<GMCaseFile> other = newSavedCase();
    const std::shared_ptr<GMCaseFile> current = newSavedCase();
    QVERIFY(other && current);
    const QString target = (active ? current : other)->idText();
    const CaseGalleryModel *model = controller->galleryModel();
    const int row = model->indexForCase(QUuid(target)).row();
    QVERIFY(row >= 0);

    const int deleteEvents = analyticsEvents(QStringLiteral("Delete Case"));
    SignalJournal journal(controller);
    if (byId)
        controller->deleteCase(target, true, muteAnalytics);
    else
        controller->deleteCase(uint(row), true, muteAnalytics);

    QStringList expected = active ? activeCaseSignals : QStringList();
    expected << QStringLiteral("activeCaseClosed");
    QCOMPARE(journal.entries(), expected);
    QCOMPARE(controller->activeCaseFile(), active ? nullptr : current);
    QVERIFY(!model->indexForCase(QUuid(target)).isValid());
    QVERIFY(!QFileInfo::exists(CaseGalleryModel::rootPath() + u'/' + target));
    QCOMPARE(analyticsEvents(QStringLiteral("Delete Case")), deleteEvents + (muteAnalytics ? 0 : 1));
}

void TestCaseDocumentCases::deleteCaseOfNoRowOnlyWarns()
{
    GMCaseDocumentController *controller = m_controller.get();
    const std::shared_ptr<GMCaseFile> caseFile = newSavedCase();
    QVERIFY(caseFile);
    const QString unknown = QUuid::createUuid().toString();
    const int deleteEvents = analyticsEvents(QStringLiteral("Delete Case"));
    SignalJournal journal(controller);
    const LogRecorder log;

    controller->deleteCase(unknown, true);
    controller->deleteCase(uint(controller->galleryModel()->rowCount()), false);

    QVERIFY(journal.entries().isEmpty());
    QCOMPARE(controller->activeCaseFile(), caseFile);
    QCOMPARE(controller->galleryModel()->rowCount(), 1);
    QCOMPARE(analyticsEvents(QStringLiteral("Delete Case")), deleteEvents);
    const QStringList warnings = log.lines().filter(QStringLiteral("Trying to remove case"));
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.at(0).startsWith(
                 QStringLiteral("Trying to remove case, but it is not present in gallery. Info: ")),
             qPrintable(warnings.at(0)));
    QVERIFY2(warnings.at(0).contains(unknown), qPrintable(warnings.at(0)));
    QVERIFY2(warnings.at(0).contains(QStringLiteral("RFC: true")), qPrintable(warnings.at(0)));
}

void TestCaseDocumentCases::deletedCaseOutlivesTheSaveOfItsClose_data()
{
    QTest::addColumn<bool>("elsewhere");
    QTest::addColumn<bool>("serialized");

    QTest::newRow("deleted everywhere here") << false << false;
    QTest::newRow("deleted on another device") << true << false;
    QTest::newRow("deleted here while the case information is enciphered") << false << true;
    QTest::newRow("deleted elsewhere while the case information is enciphered") << true << true;
}

// The user edits a case and closes it, and the case is deleted before the save that the close
// started has ended: that save must bring back neither the folder, the case document nor the
// gallery row, whether it still waits to serialize the scenes or already hands the case
// information to the provider.
void TestCaseDocumentCases::deletedCaseOutlivesTheSaveOfItsClose()
{
    QFETCH(bool, elsewhere);
    QFETCH(bool, serialized);

    localcloud::Backend *backend = localcloud::Backend::current();
    std::shared_ptr<GMCaseFile> caseFile = newSavedCase();
    QVERIFY(caseFile);
    const QString caseId = caseFile->idText();
    const QString casePath = QStringLiteral("gmr_cases/") + caseId;
    CaseGalleryModel *model = m_controller->galleryModel();
    // The server has confirmed the case: a list without it now means it was deleted.
    const auto confirmed = [model, &caseId] {
        const QPointer<GMCaseMetadata> entry = model->caseMetadata(QUuid(caseId));
        return entry && entry->isConfirmedInCloud();
    };
    QTRY_VERIFY_WITH_TIMEOUT(confirmed(), 10000);
    QVERIFY(SignedInCloud::settle());

    caseFile->setFirstName(QStringLiteral("Edited"));
    caseFile->setCaseMetaDirty();
    const std::weak_ptr<GMCaseFile> closed = caseFile;
    caseFile.reset();
    QSignalSpy told(m_controller.get(), &GMCaseDocumentController::caseSaveFailed);
    {
        // The close's save waits for the CPU pool, which is busy until the case is deleted.
        std::optional<caseprovidertest::CpuPoolBlock> busy(std::in_place);
        m_controller->closeActiveCase();
        if (serialized) {
            // The scenes are serialized; the case information then waits for the pool to be
            // enciphered.
            busy.reset();
            QVERIFY(gmCpuPool()->waitForDone(10000));
            busy.emplace();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            const std::shared_ptr<GMCaseFile> saving = closed.lock();
            QVERIFY(saving && saving->isSavingInProgress());
        }
        QVERIFY(!closed.expired());
        if (elsewhere) {
            backend->documents().removeTree(casePath);
            QTRY_VERIFY_WITH_TIMEOUT(!model->indexForCase(QUuid(caseId)).isValid(), 10000);
        } else {
            m_controller->deleteCase(caseId, true);
        }
        QVERIFY(SignedInCloud::settle());
        QVERIFY(!backend->documents().document(casePath));
    }
    QTRY_VERIFY_WITH_TIMEOUT(closed.expired(), 10000);
    QVERIFY(SignedInCloud::settle());
    QCoreApplication::processEvents();

    QVERIFY(!QFileInfo::exists(CaseGalleryModel::rootPath() + u'/' + caseId));
    QVERIFY(!backend->documents().document(casePath));
    QVERIFY(!model->indexForCase(QUuid(caseId)).isValid());
    // Its refused writes lose nothing the user keeps: no save of it is said to have failed.
    QCOMPARE(told.count(), 0);
}

void TestCaseDocumentCases::exportActiveCaseFiles_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("folder");

    QTest::newRow("next free number") << "Ann" << "Lee" << QStringList{"GMR Ann Lee", "GMR Ann Lee 1"}
                                      << "GMR Ann Lee 2";
    QTest::newRow("no name") << "" << "" << QStringList() << "GMR Unnamed Case";
    QTest::newRow("first name only") << "Ann" << "" << QStringList() << "GMR Ann";
    QTest::newRow("last name only") << "" << "Lee" << QStringList() << "GMR Lee";
    // Names may come from another device: whatever they hold, the export is one folder inside
    // the chosen one.
    QTest::newRow("separators") << "Ann/Lee" << "C:\\x" << QStringList() << "GMR Ann_Lee C__x";
    QTest::newRow("a way upward") << "../../out" << "" << QStringList() << "GMR .._.._out";
    QTest::newRow("control characters") << "Ann\tB" << "Lee\n" << QStringList() << "GMR Ann_B Lee_";
}

void TestCaseDocumentCases::exportActiveCaseFiles()
{
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    QFETCH(QStringList, existing);
    QFETCH(QString, folder);

    const std::shared_ptr<GMCaseFile> caseFile = newSavedCase();
    QVERIFY(caseFile);
    storePhoto(caseFile, RequiredFrontal, QSize(64, 48));
    if (QTest::currentTestFailed())
        return;
    caseFile->setFirstName(firstName);
    caseFile->setLastName(lastName);
    m_controller->syncGalleryMetadata();

    QTemporaryDir destination;
    QVERIFY(destination.isValid());
    for (const QString &name : std::as_const(existing))
        QVERIFY(QDir(destination.path()).mkdir(name));
    m_controller->exportActiveCaseFiles(QUrl::fromLocalFile(destination.path()).toString());

    const QString photoName = GMAbstractCaseDataProvider::photoFileName(RequiredFrontal);
    const QString copy = destination.filePath(folder + u'/' + photoName);
    QTRY_VERIFY2(QFile::exists(copy), qPrintable(copy));
    QCOMPARE(galleryfixture::readAll(copy), galleryfixture::readAll(caseFile->localCasePhotoPath(RequiredFrontal)));
    QStringList expected = existing;
    expected.append(folder);
    expected.sort();
    QCOMPARE(QDir(destination.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), expected);
    QCOMPARE(QDir(destination.filePath(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{photoName});
}

void TestCaseDocumentCases::galleryFollowsTheSavedCase_data()
{
    QTest::addColumn<bool>("sample");

    QTest::newRow("cloud case") << false;
    QTest::newRow("sample case") << true;
}

void TestCaseDocumentCases::galleryFollowsTheSavedCase()
{
    QFETCH(bool, sample);

    const std::shared_ptr<GMCaseFile> caseFile = newSavedCase();
    QVERIFY(caseFile);
    const QString caseId = caseFile->idText();
    caseFile->setFirstName(QStringLiteral("Ann"));
    caseFile->setLastName(QStringLiteral("Lee"));
    if (sample) {
        caseFile->setIsSampleCase(true);
        caseFile->setSampleId(QStringLiteral("sample-7"));
    }
    QSignalSpy saved(caseFile.get(), &GMCaseFile::caseSavedSuccessfully);
    m_controller->syncActiveCase();
    QTRY_COMPARE(saved.size(), 1);

    const CaseGalleryModel *model = m_controller->galleryModel();
    const QModelIndex row = model->indexForCase(QUuid(caseId));
    QCOMPARE(row.data(CaseGalleryModel::FirstNameRole).toString(), QStringLiteral("Ann"));
    QCOMPARE(row.data(CaseGalleryModel::LastNameRole).toString(), QStringLiteral("Lee"));
    QCOMPARE(row.data(CaseGalleryModel::IsSampleCaseRole).toBool(), sample);
    // A case shows as in the cloud once the server has confirmed it.
    QTRY_COMPARE(row.data(CaseGalleryModel::StorageTypeRole).toInt(), sample ? 0 : 1);
    QCOMPARE(model->caseMetadata(QUuid(caseId))->sampleId(), sample ? QStringLiteral("sample-7") : QString());
    QTRY_COMPARE(savedEntry(caseId).value(QStringLiteral("lastName")).toString(), QStringLiteral("Lee"));
    QCOMPARE(savedEntry(caseId).value(QStringLiteral("firstName")).toString(), QStringLiteral("Ann"));
}

void TestCaseDocumentCases::closedCaseLeavesTheOpenCaseAlone_data()
{
    QTest::addColumn<bool>("lateSave");

    QTest::newRow("its save ends after the next case opened") << true;
    QTest::newRow("its scenes change after the next case opened") << false;
}

void TestCaseDocumentCases::closedCaseLeavesTheOpenCaseAlone()
{
    QFETCH(bool, lateSave);

    const QString writeCaseInfo = QStringLiteral("writeCaseMetaData");
    const std::shared_ptr<GMCaseFile> closed = newSavedCase();
    QVERIFY(closed);
    const auto provider = std::make_shared<RecordingCaseDataProvider>();
    if (lateSave) {
        // The save that closing starts stops at the case information until the test lets it end.
        provider->holdCalls(writeCaseInfo);
        closed->setDataProvider(provider);
        closed->setFirstName(QStringLiteral("Ann"));
    }
    m_controller->closeActiveCase();

    const std::shared_ptr<GMCaseFile> open = newSavedCase();
    QVERIFY(open);
    // Until the open case is saved, its variation list lives only in this file.
    const QString scenesInfo = bundleFile(open->idText(), QString(GMAppConstants::scenesInfoFileName));
    QVERIFY(galleryfixture::writeAll(scenesInfo, "[]"));
    SignalJournal journal(m_controller.get());

    if (lateSave) {
        QSignalSpy saved(closed.get(), &GMCaseFile::caseSavedSuccessfully);
        QTRY_COMPARE(provider->heldCalls(writeCaseInfo).size(), 1);
        QVERIFY(provider->complete(provider->heldCalls(writeCaseInfo).constFirst()));
        QTRY_COMPARE(saved.size(), 1);
    } else {
        emit closed->sceneChanged();
    }
    QVERIFY(QFile::exists(scenesInfo));
    QCOMPARE(m_controller->activeCaseFile(), open);
    QCOMPARE(journal.entries(), QStringList());

    // The open case's own signals still reach the controller.
    if (lateSave) {
        QSignalSpy saved(open.get(), &GMCaseFile::caseSavedSuccessfully);
        open->setFirstName(QStringLiteral("Bea"));
        m_controller->syncActiveCase();
        QTRY_COMPARE(saved.size(), 1);
        QVERIFY(!QFile::exists(scenesInfo));
    } else {
        emit open->sceneChanged();
        const std::shared_ptr<GMCaseFile> reloaded = m_controller->activeCaseFile();
        QVERIFY(reloaded && reloaded != open);
        QCOMPARE(reloaded->idText(), open->idText());
        QTRY_COMPARE(journal.entries(), activeCaseSignals);
    }
}

void TestCaseDocumentCases::updateThumbnailForActiveCase_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QSize>("thumbnail");

    QTest::newRow("landscape frontal") << int(RequiredFrontal) << QSize(1000, 600) << QSize(256, 153);
    QTest::newRow("portrait retracted") << int(RequiredRetracted) << QSize(300, 1200) << QSize(64, 256);
    QTest::newRow("small occlusal") << int(RequiredOcclusal) << QSize(120, 90) << QSize(120, 90);
}

void TestCaseDocumentCases::updateThumbnailForActiveCase()
{
    QFETCH(int, tag);
    QFETCH(QSize, photo);
    QFETCH(QSize, thumbnail);

    // Without a case there is nothing to wait for.
    QVERIFY(m_controller->updateThumbnailForActiveCase(tag).isFinished());

    const std::shared_ptr<GMCaseFile> caseFile = newSavedCase();
    QVERIFY(caseFile);
    storePhoto(caseFile, RequiredImageType(tag), photo);
    if (QTest::currentTestFailed())
        return;
    const QString path = bundleFile(caseFile->idText(), GMAppConstants::thumbnailsFolderName + u'/'
                                                             + GMAbstractCaseDataProvider::photoFileName(RequiredImageType(tag)));
    QFile::remove(path);

    QVERIFY(finished(m_controller->updateThumbnailForActiveCase(tag)));
    const QImage stored(path);
    QVERIFY2(!stored.isNull(), qPrintable(path));
    // Scaling may round the short side either way.
    QVERIFY2(qAbs(stored.width() - thumbnail.width()) <= 1 && qAbs(stored.height() - thumbnail.height()) <= 1,
             qPrintable(QStringLiteral("%1 x %2").arg(stored.width()).arg(stored.height())));
    QCOMPARE(qMax(stored.width(), stored.height()), qMax(thumbnail.width(), thumbnail.height()));
}

void TestCaseDocumentCases::localDeleteKeepsChangesTheCloudLacks_data()
{
    addOfflineChangeRows();
}

// "Delete Local" of a case whose newest photo only this computer has: the case stays open and
// whole, its upload still waiting, and the user is told why.
void TestCaseDocumentCases::localDeleteKeepsChangesTheCloudLacks()
{
    QFETCH(bool, madeOnline);

    changeCaseOffline(madeOnline);
    if (QTest::currentTestFailed())
        return;
    const std::shared_ptr<GMCaseFile> caseFile = m_controller->activeCaseFile();
    CaseGalleryModel *model = m_controller->galleryModel();
    // Only a case the server has shows as in the cloud, which the gallery page offers to delete
    // from this computer alone.
    QCOMPARE(model->indexForCase(caseFile->id()).data(CaseGalleryModel::StorageTypeRole).toInt(), madeOnline ? 1 : 0);
    const int deleteEvents = analyticsEvents(QStringLiteral("Delete Case"));
    SignalJournal journal(m_controller.get());
    const QSignalSpy failed(model, &CaseGalleryModel::caseDeleteFailed);

    m_controller->deleteCase(caseFile->idText(), false);

    QCOMPARE(journal.entries(), QStringList());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toString(), caseFile->idText());
    QCOMPARE(m_controller->activeCaseFile(), caseFile);
    QVERIFY(!caseFile->isReadOnly());
    QVERIFY(model->indexForCase(caseFile->id()).isValid());
    QVERIFY(QFile::exists(caseFile->localCasePhotoPath(RequiredFrontal)));
    SyncOutbox outbox(CaseGalleryModel::rootPath() + u'/' + caseFile->idText());
    QVERIFY(outbox.load());
    QVERIFY(outbox.indexOfPath(QStringLiteral("requiredImages/RequiredFrontal.jpg")) >= 0);
    QCOMPARE(analyticsEvents(QStringLiteral("Delete Case")), deleteEvents);

    // The way out the message names: opened while online, the case sends what it kept, and
    // then it may go from this computer, the cloud keeping the newest photo.
    localcloud::Backend *backend = localcloud::Backend::current();
    backend->currentDevice()->setOnline(true);
    const QString caseId = caseFile->idText();
    m_controller->closeActiveCase();
    m_controller->openCase(caseId);
    QTRY_VERIFY_WITH_TIMEOUT(!model->holdsChangesNotInCloud(caseFile->id()), 10000);
    QVERIFY(SignedInCloud::settle());
    m_controller->closeActiveCase();
    m_controller->deleteCase(caseId, false);
    QVERIFY(SignedInCloud::settle());
    QCOMPARE(failed.count(), 1);
    QVERIFY(!QFileInfo::exists(CaseGalleryModel::rootPath() + u'/' + caseId));
    const QString photoObject =
        QStringLiteral("gmr_cases/%1/%2/requiredImages/RequiredFrontal.jpg").arg(m_cloud.userId(), caseId);
    QCOMPARE(QImage(backend->files().filePath(photoObject)).size(), QSize(48, 64));
}

void TestCaseDocumentCases::localDeleteOfACaseOpenedOffline_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<bool>("deleted");

    QTest::newRow("only opened") << QString() << true;
    QTest::newRow("opened and renamed") << QStringLiteral("Renamed") << false;
}

// Opening a case stamps in its case document when it was opened, which the cloud may lack while
// offline: only what the user changed, not that stamp, keeps the case from leaving this computer
// alone.
void TestCaseDocumentCases::localDeleteOfACaseOpenedOffline()
{
    QFETCH(QString, firstName);
    QFETCH(bool, deleted);

    localcloud::Backend *backend = localcloud::Backend::current();
    std::shared_ptr<GMCaseFile> caseFile = newSavedCase();
    QVERIFY(caseFile);
    const QString caseId = caseFile->idText();
    CaseGalleryModel *model = m_controller->galleryModel();
    QTRY_VERIFY_WITH_TIMEOUT(!model->holdsChangesNotInCloud(caseFile->id()), 10000);
    caseFile.reset();
    m_controller->closeActiveCase();
    QVERIFY(SignedInCloud::settle());

    backend->currentDevice()->setOnline(false);
    const QSignalSpy opened(m_controller.get(), &GMCaseDocumentController::caseOpenedSuccessfully);
    m_controller->openCase(caseId);
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 10000);
    if (!firstName.isEmpty()) {
        m_controller->activeCaseFile()->setFirstName(firstName);
        QVERIFY(finished(m_controller->activeCaseFile()->save(true)));
    }
    m_controller->closeActiveCase();
    QVERIFY(SignedInCloud::settle());
    QCoreApplication::processEvents();
    // Nothing waits to be uploaded: what the cloud lacks is in the case document alone.
    SyncOutbox outbox(CaseGalleryModel::rootPath() + u'/' + caseId);
    QVERIFY(outbox.load());
    QCOMPARE(outbox.entries().size(), 0);
    const QSignalSpy failed(model, &CaseGalleryModel::caseDeleteFailed);

    m_controller->deleteCase(caseId, false);

    QCOMPARE(failed.count(), deleted ? 0 : 1);
    QCOMPARE(QFileInfo::exists(CaseGalleryModel::rootPath() + u'/' + caseId), !deleted);
    // Kept in the cloud either way, listed as a case that is not on this computer.
    QVERIFY(model->indexForCase(QUuid(caseId)).isValid());
    QCOMPARE(model->indexForCase(QUuid(caseId)).data(CaseGalleryModel::IsAvailableLocallyRole).toBool(), !deleted);
}

void TestCaseDocumentCases::caseDeletedEverywhereOfflineStaysDeleted_data()
{
    addOfflineChangeRows();
}

// Deleted everywhere while offline, the case must not come back once the computer is online,
// neither through the case document this computer still holds nor in the gallery.
void TestCaseDocumentCases::caseDeletedEverywhereOfflineStaysDeleted()
{
    QFETCH(bool, madeOnline);

    localcloud::Backend *backend = localcloud::Backend::current();
    changeCaseOffline(madeOnline);
    if (QTest::currentTestFailed())
        return;
    const QString caseId = m_controller->activeCaseFile()->idText();
    const QString casePath = QStringLiteral("gmr_cases/") + caseId;
    const QString casePhotos = QStringLiteral("gmr_cases/%1/%2/requiredImages/RequiredFrontal.jpg").arg(m_cloud.userId(), caseId);
    const CaseGalleryModel *model = m_controller->galleryModel();
    const QSignalSpy failed(model, &CaseGalleryModel::caseDeleteFailed);

    m_controller->deleteCase(caseId, true);
    QVERIFY(SignedInCloud::settle());
    QVERIFY(!model->indexForCase(QUuid(caseId)).isValid());
    QVERIFY(!QFileInfo::exists(CaseGalleryModel::rootPath() + u'/' + caseId));

    backend->currentDevice()->setOnline(true);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(CaseGalleryModel::pendingCloudDeletesFilePath()), 10000);
    QVERIFY(SignedInCloud::settle());
    QCoreApplication::processEvents();
    QVERIFY(!backend->documents().document(casePath));
    QVERIFY(!backend->files().object(casePhotos));
    QVERIFY(!model->indexForCase(QUuid(caseId)).isValid());
    QCOMPARE(failed.count(), 0);
}

GLIMORA_ISOLATED_TEST_MAIN(TestCaseDocumentCases, QGuiApplication)
#include "tst_casedocumentcases.moc"
