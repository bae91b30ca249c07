/*
 * Exercises the provider of one case's data against a local cloud backend: scene reads and saves,
 * the mirroring of cache-folder files, stored images and thumbnails, and the numbered log of file
 * changes. Tests mostly prepare cloud documents, cache files and outbox entries before they make a
 * provider, because a new provider starts on the waiting outbox by itself. Gates hold a cloud
 * operation at a chosen moment and faults make it fail; the outcome is then read from futures,
 * stored documents, files and the outbox. The backend and the signed-in user last for the whole
 * run, while files and documents are emptied before each row.
 */
#include "../../platform/cloud/CloudTestSupport.h"
#include "CaseProviderFixture.h"
#include "cloud/CaseChangeLog.h"
#include "cloud/FbPermissionRetry.h"
#include "cloud/FirebaseCaseDataProvider.h"
#include "cloud/SyncOutbox.h"
#include "GMCpuPool.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseInfoFrame.h"

#include "firebase/app.h"
#include "firebase/auth.h"
#include "firebase/firestore.h"
#include "firebase/storage.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Faults.h"
#include "localcloud/FileStore.h"
#include "localcloud/HoldGates.h"
#include "localcloud/LayerThreads.h"

#include <QCryptographicHash>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <algorithm>
#include <memory>
#include <optional>

using cloudtest::signInAs;
using namespace caseprovidertest;
using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;
using Provider = FirebaseCaseDataProvider;
using CaseDocument = std::optional<MapFieldValue>;
using Records = QList<MapFieldValue>;

namespace {

// Records are named by their number, padded to five digits: the first change of the case is stored
// under changes/00001.
QString changePath(const QString &id)
{
    return casePath() + QStringLiteral("/changes/") + id;
}

bool isPending(const QFuture<QByteArray> &future)
{
    return !future.isFinished();
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The scene document keeps its content hash as lower-case hex text of 64 characters, while the
// outbox is given the raw 32-byte digest from sha256. The two forms must not be mixed up when a
// test sets up a base.
std::string hexHash(const QByteArray &bytes)
{
    return sha256(bytes).toHex().toStdString();
}

// The value has to be a blob. Its size is passed on explicitly, so a zero byte inside the scene
// data does not cut the copy short.
QByteArray blobBytes(const FieldValue &value)
{
    return QByteArray(reinterpret_cast<const char *>(value.blob_value()), qsizetype(value.blob_size()));
}

// Installs a token refresher that forces a fresh token of the signed-in user, and counts its calls.
class TokenRefresh
{
public:
    TokenRefresh()
    {
        // The refresher holds its own share of the counter, so a call that is still under way
        // after this object has gone counts into live memory.
        FbPermissionRetry::tokenRefresher() = [calls = m_calls] {
            ++*calls;
            // QPromise can only be moved, while the completion callback is kept as a copyable
            // function, so the promise is shared. That share also keeps it alive until the token
            // has arrived.
            auto promise = std::make_shared<QPromise<bool>>();
            promise->start();
            auto *auth = firebase::auth::Auth::GetAuth(firebase::App::GetInstance());
            auth->current_user().GetToken(true).OnCompletion([promise](const firebase::Future<std::string> &done) {
                // A refresh that fails ends the future with false rather than with an exception,
                // so the caller has one value to look at in both cases.
                promise->addResult(done.error() == 0);
                promise->finish();
            });
            return promise->future();
        };
    }
    ~TokenRefresh() { FbPermissionRetry::tokenRefresher() = {}; }
    TokenRefresh(const TokenRefresh &) = delete;
    TokenRefresh &operator=(const TokenRefresh &) = delete;

    int calls() const { return *m_calls; }

private:
    std::shared_ptr<std::atomic<int>> m_calls = std::make_shared<std::atomic<int>>(0);
};

// The buffer writes straight into bytes, which is complete once save returns. A quality of -1
// leaves the choice to the format's writer, and an image that cannot be written gives an empty
// array.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QByteArray jpegOf(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return encoded(image, "JPG", 90);
}

// Smooth ramps with a fine pattern, so that every quality loses something different.
QImage gradientOf(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // Red grows with x, green with y, and blue is the pattern. In a 48 x 32 image the last pixel
    // (47, 31) gets red 47 * 255 / 48 = 249, green 31 * 255 / 32 = 247 and blue 47 ^ 31 = 48.
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 0xff));
    }
    return image;
}

// A file that cannot be opened reads the same as an empty one, so a test that needs the file to
// exist has to check for that separately.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs a slot once for each row of its _data partner, with init and cleanup around every
// row, so rows do not see each other's files or documents. The device stays the same, however, and
// remembers scenes it has listened to. Tests that depend on an empty device cache therefore make
// up a fresh scene id.
class TestFirebaseCaseDataProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void constructionPreparesTheCacheFolder();
    void localSceneIdsAreNonEmptySceneFiles();
    void caseInformation_data();
    void caseInformation();
    void cloudCaseOpensThroughTheCaseFile();
    void localSceneFileIsReadWithoutTheListener();
    void sceneFileYieldsToTheSceneDocument_data();
    void sceneFileYieldsToTheSceneDocument();
    void readsWaitForTheFirstSnapshot_data();
    void readsWaitForTheFirstSnapshot();
    void answeredReadMayCallTheProviderAgain();
    void offlineReadWaitsForTheServer_data();
    void offlineReadWaitsForTheServer();
    void anotherWritersSceneEditIsReported();
    void restartedListenerDropsWhatTheOldOnePosted();
    void nullSceneIdAnswersAtOnce();
    void replayedSceneEntrySettlesByLastWriterWins_data();
    void replayedSceneEntrySettlesByLastWriterWins();
    void flushDuringTheStartUpCheckKeepsANewerSceneEdit();
    void saveDuringTheStartUpCheckStaysTheLatest_data();
    void saveDuringTheStartUpCheckStaysTheLatest();
    void queuedScenePushYieldsToAnyCloudContent_data();
    void queuedScenePushYieldsToAnyCloudContent();
    void sceneDocumentExists_data();
    void sceneDocumentExists();
    void quickSavesEndWithOneCleanPush();
    void deniedPushSucceedsAfterOneTokenRefresh();
    void offlineSaveReachesTheCloudAfterARestart();
    void flushWaitsForEverythingUnderWay_data();
    void flushWaitsForEverythingUnderWay();
    void flushLeavesAScenePushUnderWayAlone();
    void flushLeavesATransferUnderWayAlone_data();
    void flushLeavesATransferUnderWayAlone();
    void failedUploadStallsTheTransfers_data();
    void failedUploadStallsTheTransfers();
    void mirrorRule_data();
    void mirrorRule();
    void syncableRule_data();
    void syncableRule();
    void syncableListingWalksTheCacheFolder();
    void photoWithoutSideFileIsRemovedWithIt();
    void photoFromASourceFile_data();
    void photoFromASourceFile();
    void imagesAreStoredAtTheirJpegQuality_data();
    void imagesAreStoredAtTheirJpegQuality();
    void computerVisionImageIsUprightAndCapped();
    void missingPhotoStillGivesTheProcessingImagePath();
    void deletingProcessingImages_data();
    void deletingProcessingImages();
    void thumbnailFuturesEndBeforeOrAfterTheirUpload();
    void calibratedPhotoThumbnail_data();
    void calibratedPhotoThumbnail();
    void providerGoneBeforeEncodingWritesNothing();
    void changeRecords_data();
    void changeRecords();
    void devicesRecordingAtOnceGetDistinctNumbers_data();
    void devicesRecordingAtOnceGetDistinctNumbers();
    void recordAgreesWithStorage_data();
    void recordAgreesWithStorage();
    void lateDeletionRecordYieldsToALaterUpload();
    void outboxEntryLeavesOnceItsChangeIsRecorded_data();
    void outboxEntryLeavesOnceItsChangeIsRecorded();
    void manifestFoldsTheChangeLog_data();
    void manifestFoldsTheChangeLog();
    void manifestReadFailureIsReturned();

private:
    // Looked up on each call instead of being stored, so it is usable only between the open in
    // initTestCase and the close in cleanupTestCase.
    localcloud::Backend *backend() const { return localcloud::Backend::current(); }
    QString cacheFolder() const { return CaseGalleryModel::rootPath() + u'/' + caseId; }
    void writeCacheFile(const QString &relativePath, const QByteArray &bytes) const;
    void seed(const QString &path, const std::optional<MapFieldValue> &fields) const;
    std::optional<MapFieldValue> stored(const QString &path) const;
    std::shared_ptr<Provider> makeProvider() const;
    // Sets the scene document's data as another device of the same user, and waits for it.
    void writeSceneOnOtherDevice(const QUuid &sceneId, const QByteArray &data) const;
    // Saves the scene as another device of the same user does, content hash included.
    firebase::Future<void> startSceneSaveOnOtherDevice(const QUuid &sceneId, const QByteArray &data) const;
    // The case's copy of a cache-folder file in cloud Storage.
    std::optional<localcloud::FileStore::Object> remoteFile(const QString &relativePath) const;
    void putRemoteFile(const QString &relativePath) const;
    // Uploads bytes to the case's copy of a cache-folder file as another device of the same
    // user, and waits for it.
    void uploadOnOtherDevice(const QString &relativePath, const QByteArray &bytes) const;
    QByteArray remoteBytes(const QString &relativePath) const;

    // Holds both the backend's folder and the gallery, and removes them when the test object goes.
    // By then cleanupTestCase has closed the backend.
    QTemporaryDir m_root;
    std::unique_ptr<firebase::App> m_app;
};

void TestFirebaseCaseDataProvider::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Comes first because the app, the sign-in and the helpers below all work on the open backend.
    // cleanupTestCase takes things down in the opposite order.
    localcloud::Backend::open(m_root.filePath(QStringLiteral("backend")));
    m_app.reset(firebase::App::Create());
    signInAs(userId);
    CaseGalleryModel::setRootPath(m_root.filePath(QStringLiteral("gallery")));
}

void TestFirebaseCaseDataProvider::init()
{
    // Removing a folder that does not exist counts as success, so this also holds before the first
    // test, when no provider has made the gallery yet.
    QVERIFY(QDir(CaseGalleryModel::rootPath()).removeRecursively());
    // The change records lie below the case document and go with it. That is why the tests can
    // expect the first record of a row to be 00001.
    backend()->documents().removeTree(casePath());
    backend()->files().removeTree(QStringLiteral("gmr_cases/") + userId);
}

void TestFirebaseCaseDataProvider::cleanup()
{
    settleCloud();
}

void TestFirebaseCaseDataProvider::cleanupTestCase()
{
    // Work still under way may use the app, so it has to end before the app is destroyed, and the
    // app has to go before the backend is closed.
    QVERIFY(localcloud::Backend::waitIdle(10000));
    m_app.reset();
    localcloud::Backend::close();
}

void TestFirebaseCaseDataProvider::writeCacheFile(const QString &relativePath, const QByteArray &bytes) const
{
    writeCaseCacheFile(relativePath, bytes);
}

// An empty optional is passed on as it is. The change record rows use it to stand for a case
// without a document.
void TestFirebaseCaseDataProvider::seed(const QString &path, const std::optional<MapFieldValue> &fields) const
{
    backend()->documents().seed(path, fields);
}

std::optional<MapFieldValue> TestFirebaseCaseDataProvider::stored(const QString &path) const
{
    return backend()->documents().document(path);
}

std::shared_ptr<Provider> TestFirebaseCaseDataProvider::makeProvider() const
{
    return std::make_shared<Provider>(caseId);
}

// The write belongs to the device that is current when Set is called, so the first device can be
// made current again before the answer is awaited. The document gets scene data only and no
// content hash, unlike a save made through startSceneSaveOnOtherDevice.
void TestFirebaseCaseDataProvider::writeSceneOnOtherDevice(const QUuid &sceneId, const QByteArray &data) const
{
    localcloud::Device *self = backend()->currentDevice();
    localcloud::Device *other = backend()->addDevice();
    other->makeCurrent();
    signInAs(userId);
    const auto write = firebase::firestore::Firestore::GetInstance(m_app.get())
                           ->Document(scenePath(sceneId).toStdString())
                           .Set({{"scene_data", blob(data)}});
    self->makeCurrent();
    QCOMPARE(cloudtest::finished(write).error(), 0);
}

// Hands back the unfinished save, so that a test can hold it at a gate and decide when it lands.
// The caller has to wait for it and check its error. The first device is current again on return.
firebase::Future<void> TestFirebaseCaseDataProvider::startSceneSaveOnOtherDevice(const QUuid &sceneId,
                                                                                 const QByteArray &data) const
{
    localcloud::Device *self = backend()->currentDevice();
    backend()->addDevice()->makeCurrent();
    signInAs(userId);
    const auto saved = firebase::firestore::Firestore::GetInstance(m_app.get())
                           ->Document(scenePath(sceneId).toStdString())
                           .Set({{"scene_data", blob(data)}, {"content_hash", FieldValue::String(hexHash(data))}});
    self->makeCurrent();
    return saved;
}

// Gives an empty optional when the file is not in Storage, which is how the tests see that a
// deletion has landed. The path is normalised in the same way as in putRemoteFile and remoteBytes;
// otherwise the three would speak of different objects.
std::optional<localcloud::FileStore::Object> TestFirebaseCaseDataProvider::remoteFile(const QString &relativePath) const
{
    return backend()->files().object(
        localcloud::FileStore::normalize(QStringLiteral("gmr_cases/%1/%2/%3").arg(userId, caseId, relativePath)));
}

// The file's content is its own relative path. It therefore differs from the contents that the
// transfer tests look for, and a leftover of this file cannot be taken for an upload.
void TestFirebaseCaseDataProvider::putRemoteFile(const QString &relativePath) const
{
    backend()->files().write(
        localcloud::FileStore::normalize(QStringLiteral("gmr_cases/%1/%2/%3").arg(userId, caseId, relativePath)),
        relativePath.toUtf8(), QStringLiteral("application/octet-stream"));
}

// Sends the bytes with PutBytes, so a gate held on putFile does not stop it, and a test can slip
// this upload in while the provider's own transfers are held. The bytes stay alive for the whole
// upload, because the function returns only after it has ended.
void TestFirebaseCaseDataProvider::uploadOnOtherDevice(const QString &relativePath, const QByteArray &bytes) const
{
    localcloud::Device *self = backend()->currentDevice();
    backend()->addDevice()->makeCurrent();
    signInAs(userId);
    firebase::storage::StorageReference object = firebase::storage::Storage::GetInstance(m_app.get())->GetReference(
        QStringLiteral("gmr_cases/%1/%2/%3").arg(userId, caseId, relativePath).toStdString());
    const auto uploaded = object.PutBytes(bytes.constData(), size_t(bytes.size()));
    self->makeCurrent();
    QCOMPARE(cloudtest::finished(uploaded).error(), 0);
}

QByteArray TestFirebaseCaseDataProvider::remoteBytes(const QString &relativePath) const
{
    return fileBytes(backend()->files().filePath(
        localcloud::FileStore::normalize(QStringLiteral("gmr_cases/%1/%2/%3").arg(userId, caseId, relativePath))));
}

void TestFirebaseCaseDataProvider::constructionPreparesTheCacheFolder()
{
    const auto provider = makeProvider();
    QCOMPARE(provider->bundlePath(), cacheFolder());
    QVERIFY(QFileInfo(cacheFolder()).isDir());
    // Making a provider reads nothing from the case document yet. The state leaves unknown only
    // once readCaseMetaData has had an answer.
    QCOMPARE(provider->remoteCaseDocumentState(), int(Provider::RemoteUnknown));
}

void TestFirebaseCaseDataProvider::localSceneIdsAreNonEmptySceneFiles()
{
    writeCacheFile(sceneA.toString() + QStringLiteral(".scene"), "scene");
    // Scene files are found with and without braces around the id. Of the five files written here
    // two count: the empty one, the one whose name is no id and the one with another suffix are
    // left out.
    writeCacheFile(sceneB.toString(QUuid::WithoutBraces) + QStringLiteral(".scene"), "scene");
    writeCacheFile(QUuid::createUuid().toString() + QStringLiteral(".scene"), QByteArray());
    writeCacheFile(QStringLiteral("not-a-scene-id.scene"), "scene");
    writeCacheFile(QUuid::createUuid().toString() + QStringLiteral(".json"), "json");
    const auto provider = makeProvider();

    QList<QUuid> sceneIds = provider->listLocalSceneIds();
    // The listing promises no order. After sorting, the expected list needs sceneA to be the
    // smaller of the two ids.
    std::sort(sceneIds.begin(), sceneIds.end());
    QCOMPARE(sceneIds, (QList<QUuid>{sceneA, sceneB}));
}

void TestFirebaseCaseDataProvider::caseInformation_data()
{
    QTest::addColumn<bool>("cloudDocument");
    QTest::addColumn<bool>("readFails");
    // "dat", "corrupt", "json.temp" or "" for no local case information.
    QTest::addColumn<QString>("localForm");
    QTest::addColumn<QString>("firstName");
    // The state tells how the cloud read went, whatever the cache had to offer: 0 after a failed
    // read, 1 when there is no document and 2 when there is one.
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("scenes");

    QTest::newRow("cloud fields win over the cache") << true << false << "dat" << "Cloud" << 2 << 0;
    QTest::newRow("failed read falls back to the cache") << true << true << "dat" << "Local" << 0 << 0;
    QTest::newRow("neither document nor local information") << false << false << "" << "" << 1 << 0;
    QTest::newRow("corrupt local file") << false << true << "corrupt" << "" << 0 << 0;
    QTest::newRow("interrupted legacy write with the scene list beside it")
        << false << false << "json.temp" << "Legacy" << 1 << 2;
}

void TestFirebaseCaseDataProvider::caseInformation()
{
    QFETCH(bool, cloudDocument);
    QFETCH(bool, readFails);
    QFETCH(QString, localForm);
    QFETCH(QString, firstName);
    QFETCH(int, state);
    QFETCH(int, scenes);

    if (cloudDocument) {
        seed(casePath(), MapFieldValue{{"id", FieldValue::String(caseId.toStdString())},
                                       {"owner_uid", FieldValue::String(userId.toStdString())},
                                       {"firstName", text("Cloud")},
                                       {"lastModifiedDate", FieldValue::Timestamp(firebase::Timestamp(1'700'000'000, 0))}});
    }
    if (readFails)
        backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("get"), casePath(), localcloud::Fault::failing(14));

    // Local information never carries an owner: the signed-in user completes it.
    const QByteArray localJson = QJsonDocument(QJsonObject{{QStringLiteral("firstName"),
                                                            localForm == u"json.temp" ? QStringLiteral("Legacy")
                                                                                      : QStringLiteral("Local")}})
                                     .toJson();
    if (localForm == u"dat")
        writeCacheFile(QStringLiteral("caseInfo.dat"), GMCaseInfoFrame::encode(localJson, GMAppConstants::caseInfoKey()));
    if (localForm == u"corrupt")
        writeCacheFile(QStringLiteral("caseInfo.dat"), QByteArrayLiteral("not a frame at all"));
    if (localForm == u"json.temp") {
        writeCacheFile(QStringLiteral("caseInfo.json.temp"), localJson);
        const QJsonArray list{QJsonObject{{QStringLiteral("scene_id"), sceneA.toString()}},
                              QJsonObject{{QStringLiteral("scene_id"), sceneB.toString()}}};
        writeCacheFile(QStringLiteral("scenesInfo.json"), QJsonDocument(list).toJson());
    }
    // An ignored message that does not arrive fails the row, so this also demands that both the
    // cloud error and the local error are logged. It has to be set before the read that logs them.
    if (localForm == u"corrupt") {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Error getting case document")));
        QTest::ignoreMessage(QtCriticalMsg, "Error reading local case metadata: \"Error: Case information data corrupt\"");
    }

    const auto provider = makeProvider();
    const QJsonObject caseInfo = resultOf(provider->readCaseMetaData());

    QCOMPARE(provider->remoteCaseDocumentState(), state);
    QCOMPARE(caseInfo.value(QStringLiteral("firstName")).toString(), firstName);
    QCOMPARE(caseInfo.value(QStringLiteral("scenes_meta")).toArray().size(), scenes);
    // An empty name stands for no information at all. The object must then be empty altogether, so
    // that a caller does not take a lone owner id for a case.
    if (firstName.isEmpty()) {
        QVERIFY(caseInfo.isEmpty());
        return;
    }
    // Holds for both sources: the cloud document was seeded with the owner, and local information
    // is completed with the signed-in user.
    QCOMPARE(caseInfo.value(QStringLiteral("owner_uid")).toString(), userId);
    if (cloudDocument && !readFails) {
        // The cloud fields come back in the case information form.
        QCOMPARE(caseInfo.value(QStringLiteral("id")).toString(), caseId);
        // The seeded timestamp of 1,700,000,000 seconds after the epoch, written as ISO 8601 text
        // in UTC.
        QCOMPARE(caseInfo.value(QStringLiteral("lastModifiedDate")).toString(), QStringLiteral("2023-11-14T22:13:20Z"));
        // The seeded document has no photos field, so the array has to be supplied during the
        // conversion.
        QVERIFY(caseInfo.value(QStringLiteral("photos")).isArray());
    }
    // The leftover of the interrupted write is taken over under its final name, so a later read
    // does not meet it again.
    if (localForm == u"json.temp") {
        QVERIFY(QFileInfo::exists(cacheFolder() + QStringLiteral("/caseInfo.json")));
        QVERIFY(!QFileInfo::exists(cacheFolder() + QStringLiteral("/caseInfo.json.temp")));
    }
}

void TestFirebaseCaseDataProvider::cloudCaseOpensThroughTheCaseFile()
{
    seed(casePath(), MapFieldValue{{"id", FieldValue::String(caseId.toStdString())},
                                   {"owner_uid", FieldValue::String(userId.toStdString())},
                                   {"firstName", text("Grace")},
                                   {"lastName", text("Hopper")}});
    GMCaseFile caseFile{QUuid::fromString(caseId)};
    // The cache folder holds no case information here, so the names can only have come from the
    // cloud document, by way of the provider and the case file.
    QVERIFY(resultOf(caseFile.loadCase(makeProvider())));
    QCOMPARE(caseFile.firstName(), QStringLiteral("Grace"));
    QCOMPARE(caseFile.lastName(), QStringLiteral("Hopper"));
    QCOMPARE(caseFile.ownerUid(), userId);
}

void TestFirebaseCaseDataProvider::localSceneFileIsReadWithoutTheListener()
{
    seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob("cloud A")}});
    // Scene B's file waits for its push, so it is newer than anything in the cloud.
    writeCacheFile(sceneB.toString() + QStringLiteral(".scene"), "local B");
    SyncOutbox(cacheFolder()).enqueueScene(sceneB, QByteArray());
    // Keeps scene B's push from landing. Otherwise its outbox entry and its file could be gone
    // before the read, and the answer would come from the cloud instead of the file.
    backend()->gates().hold(QStringLiteral("firestore"), QStringLiteral("set"));
    const auto provider = makeProvider();

    QCOMPARE(resultOf(provider->readSceneData(sceneA)), QByteArray("cloud A"));
    QCOMPARE(resultOf(provider->readSceneData(sceneB)), QByteArray("local B"));
    // Scene A is still the listened scene: its cached data answers at once.
    const QFuture<QByteArray> again = provider->readSceneData(sceneA);
    // Checked before the event loop runs again, so the answer cannot have come from a new
    // snapshot. Reading scene B from its file has left the listener on scene A.
    QVERIFY(again.isFinished());
    QCOMPARE(again.result(), QByteArray("cloud A"));
}

void TestFirebaseCaseDataProvider::sceneFileYieldsToTheSceneDocument_data()
{
    QTest::addColumn<QByteArray>("cloudScene");
    QTest::addColumn<bool>("waitingPush");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("fileKept");

    // A scene file counts as newer than the cloud only while the outbox holds an entry for it.
    // Without an entry the document wins and the file is removed. Without a document the file is
    // the only copy, so it is read and kept.
    QTest::newRow("left from a download, edited elsewhere since") << QByteArray("edited elsewhere") << false
                                                                  << QByteArray("edited elsewhere") << false;
    QTest::newRow("never uploaded") << QByteArray() << false << QByteArray("local file") << true;
    QTest::newRow("waiting for its push") << QByteArray("edited elsewhere") << true << QByteArray("local file") << true;
}

void TestFirebaseCaseDataProvider::sceneFileYieldsToTheSceneDocument()
{
    QFETCH(QByteArray, cloudScene);
    QFETCH(bool, waitingPush);
    QFETCH(QByteArray, expected);
    QFETCH(bool, fileKept);

    // A scene this device has never listened to, so that no cached snapshot answers first.
    const QUuid sceneId = QUuid::createUuid();
    const QString sceneFile = sceneId.toString() + QStringLiteral(".scene");
    writeCacheFile(sceneFile, "local file");
    // The outbox object lives in this block alone, so it is gone before the provider works with
    // the same folder.
    if (waitingPush) {
        SyncOutbox outbox(cacheFolder());
        outbox.enqueueScene(sceneId, QByteArray());
    }
    if (!cloudScene.isEmpty())
        writeSceneOnOtherDevice(sceneId, cloudScene);
    const auto provider = makeProvider();

    const QByteArray read = resultOf(provider->readSceneData(sceneId));
    QCOMPARE(read, expected);
    // Checked right after the read, before the save below, which writes and later removes the
    // scene file itself.
    QCOMPARE(QFileInfo::exists(cacheFolder() + u'/' + sceneFile), fileKept);

    // Saving what was read back never brings an older copy over the other device's edit.
    provider->writeSceneData(sceneId, read);
    QVERIFY(localcloud::Backend::waitIdle(10000));
    const std::optional<MapFieldValue> document = stored(scenePath(sceneId));
    QVERIFY(document && document->count("scene_data"));
    const FieldValue &data = document->at("scene_data");
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(data.blob_value()), qsizetype(data.blob_size())), expected);
}

void TestFirebaseCaseDataProvider::readsWaitForTheFirstSnapshot_data()
{
    QTest::addColumn<bool>("documentExists");

    QTest::newRow("scene document") << true;
    QTest::newRow("missing scene document") << false;
}

void TestFirebaseCaseDataProvider::readsWaitForTheFirstSnapshot()
{
    QFETCH(bool, documentExists);
    // Thirteen bytes with a zero in seventh place. A read that treated the blob as a C string
    // would return only the six characters before it.
    const QByteArray expected = documentExists ? QByteArray("scene \0 bytes", 13) : QByteArray();
    if (documentExists)
        seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob(expected)}});
    const auto provider = makeProvider();

    const QFuture<QByteArray> first = provider->readSceneData(sceneA);
    const QFuture<QByteArray> second = provider->readSceneData(sceneA);
    // The event loop has not run since the calls, so no snapshot can have been handled yet. Both
    // reads have to be kept and answered by the same first snapshot.
    QVERIFY(isPending(first) && isPending(second));
    QCOMPARE(resultOf(first), expected);
    QCOMPARE(resultOf(second), expected);
    // A waiting read must be answered once and then forgotten. If it stayed on the list, a later
    // snapshot would add a second result.
    QCOMPARE(first.resultCount(), 1);

    // Once the listener has answered, a read needs no wait.
    const QFuture<QByteArray> later = provider->readSceneData(sceneA);
    QVERIFY(later.isFinished());
    QCOMPARE(later.result(), expected);
}

void TestFirebaseCaseDataProvider::answeredReadMayCallTheProviderAgain()
{
    seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob("cloud A")}});
    const auto provider = makeProvider();
    const QFuture<QByteArray> first = provider->readSceneData(sceneA);
    QFuture<QByteArray> second = provider->readSceneData(sceneA);
    // The editor moves on to another scene as soon as one answer is in, before the other.
    QByteArray answer;
    // With the provider as context this runs in its thread and can call back into it in the middle
    // of delivering an answer. Moving the listener to scene B must neither lose nor blank the
    // other read of scene A.
    second.then(provider.get(), [&provider, &answer](const QByteArray &data) {
        answer = data;
        provider->startListeningToScene(sceneB, [](const QUuid &, const QByteArray &) {});
    });

    QCOMPARE(resultOf(first), QByteArray("cloud A"));
    QCOMPARE(answer, QByteArray("cloud A"));
}

void TestFirebaseCaseDataProvider::offlineReadWaitsForTheServer_data()
{
    QTest::addColumn<QString>("ending");

    QTest::newRow("back online") << "online";
    QTest::newRow("provider destroyed") << "destroyed";
    QTest::newRow("listening stopped") << "stopped";
}

void TestFirebaseCaseDataProvider::offlineReadWaitsForTheServer()
{
    QFETCH(QString, ending);
    // A scene this device has never seen, so that its cache cannot answer.
    const QUuid sceneId = QUuid::createUuid();
    seed(scenePath(sceneId), MapFieldValue{{"scene_data", blob("from the server")}});
    auto provider = makeProvider();
    backend()->currentDevice()->setOnline(false);

    const QFuture<QByteArray> read = provider->readSceneData(sceneId);
    QVERIFY(localcloud::Backend::waitIdle(10000));
    // Being offline is not the same as having no document. With nothing in the device's cache the
    // read has to stay open, because an empty answer would look like an empty scene.
    QVERIFY(isPending(read));

    // Stays empty for the two endings without a server answer: a destroyed provider or a stopped
    // listener ends the waiting read with no data rather than leaving it open for good.
    QByteArray expected;
    if (ending == u"online") {
        backend()->currentDevice()->setOnline(true);
        expected = "from the server";
    } else if (ending == u"destroyed") {
        provider.reset();
    } else {
        provider->stopListeningToScene();
    }
    QCOMPARE(resultOf(read), expected);
    QCOMPARE(read.resultCount(), 1);
}

void TestFirebaseCaseDataProvider::anotherWritersSceneEditIsReported()
{
    seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob("first")}});
    const auto provider = makeProvider();
    QList<QByteArray> reported;
    provider->startListeningToScene(sceneA, [&reported](const QUuid &sceneId, const QByteArray &data) {
        QCOMPARE(sceneId, sceneA);
        reported.append(data);
    });
    QCOMPARE(resultOf(provider->readSceneData(sceneA)), QByteArray("first"));
    // The first snapshot serves the read and is not passed to the callback. Only what changes
    // after it counts as an edit by someone else.
    QVERIFY(reported.isEmpty());

    writeSceneOnOtherDevice(sceneA, "second");

    // Compared as a whole list, so a second report of the same edit would fail as well.
    QTRY_COMPARE(reported, QList<QByteArray>{QByteArray("second")});
    QCOMPARE(resultOf(provider->readSceneData(sceneA)), QByteArray("second"));
}

void TestFirebaseCaseDataProvider::restartedListenerDropsWhatTheOldOnePosted()
{
    seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob("first")}});
    const auto provider = makeProvider();
    QList<QByteArray> reported;
    const auto report = [&reported](const QUuid &, const QByteArray &data) { reported.append(data); };
    provider->startListeningToScene(sceneA, report);
    QCOMPARE(resultOf(provider->readSceneData(sceneA)), QByteArray("first"));

    // The listener has posted "second" when the editor closes the scene; "third" comes while
    // it is closed, and the scene is opened again before the posted snapshot is handled.
    seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob("second")}});
    // Blocks this thread without running its event loop, so the snapshot with "second" is certain
    // to be posted and still unhandled when the listener is stopped.
    QVERIFY(localcloud::LayerThreads::pool()->waitForDone(10000));
    provider->stopListeningToScene();
    seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob("third")}});
    provider->startListeningToScene(sceneA, report);

    QCOMPARE(resultOf(provider->readSceneData(sceneA)), QByteArray("third"));
    QVERIFY(localcloud::Backend::waitIdle(10000));
    // Neither content is news to the editor: "second" belongs to the stopped listener, and "third"
    // is the first snapshot of the new one, which answers the read.
    QCOMPARE(reported, QList<QByteArray>());
}

void TestFirebaseCaseDataProvider::nullSceneIdAnswersAtOnce()
{
    const auto provider = makeProvider();
    QTest::ignoreMessage(QtWarningMsg, "Scene data requested for a null scene id");
    const QFuture<QByteArray> read = provider->readSceneData(QUuid());
    // No scene document can belong to a null id, so the read ends with empty data instead of
    // waiting for a snapshot.
    QVERIFY(read.isFinished());
    QCOMPARE(read.result(), QByteArray());
}

void TestFirebaseCaseDataProvider::replayedSceneEntrySettlesByLastWriterWins_data()
{
    QTest::addColumn<QByteArray>("cloudScene");
    QTest::addColumn<bool>("pushed");

    // The edit in the outbox was based on "base"; the cache folder holds "local".
    QTest::newRow("no scene document") << QByteArray() << true;
    QTest::newRow("cloud still holds the base") << QByteArray("base") << true;
    QTest::newRow("cloud already holds the local content") << QByteArray("local") << false;
    QTest::newRow("another writer came later") << QByteArray("third") << false;
}

void TestFirebaseCaseDataProvider::replayedSceneEntrySettlesByLastWriterWins()
{
    QFETCH(QByteArray, cloudScene);
    QFETCH(bool, pushed);

    writeCacheFile(sceneA.toString() + QStringLiteral(".scene"), "local");
    SyncOutbox(cacheFolder()).enqueueScene(sceneA, sha256("base"));
    if (!cloudScene.isEmpty()) {
        // The extra field tells a document that was left alone from one that a push has replaced.
        // In the row where both sides hold "local", the scene bytes alone could not show the
        // difference.
        seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob(cloudScene)},
                                              {"content_hash", FieldValue::String(hexHash(cloudScene))},
                                              {"seeded", FieldValue::Boolean(true)}});
    }
    if (cloudScene == "third")
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Dropping stale local scene write for .*\\(LWW\\)$")));

    const auto provider = makeProvider();
    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    QVERIFY(localcloud::Backend::waitIdle(10000));

    // The file goes in each row, pushed or not, because from now on the document is what counts.
    // Left behind, it would be an older copy waiting to be read.
    QVERIFY(!QFileInfo::exists(cacheFolder() + u'/' + sceneA.toString() + QStringLiteral(".scene")));
    const std::optional<MapFieldValue> document = stored(scenePath(sceneA));
    QVERIFY(document);
    // A push replaces the whole document.
    QCOMPARE(document->contains("seeded"), !pushed);
    const QByteArray expected = pushed ? QByteArray("local") : cloudScene;
    QCOMPARE(blobBytes(document->at("scene_data")), expected);
    QCOMPARE(document->at("content_hash").string_value(), hexHash(expected));
    if (pushed) {
        QCOMPARE(document->at("format").string_value(), std::string("c_pbin"));
        QVERIFY(document->at("lastModified").is_timestamp());
    }
}

void TestFirebaseCaseDataProvider::flushDuringTheStartUpCheckKeepsANewerSceneEdit()
{
    // The edit waiting in the outbox was based on "base"; another device has saved "newer" since.
    writeCacheFile(sceneA.toString() + QStringLiteral(".scene"), "old");
    SyncOutbox(cacheFolder()).enqueueScene(sceneA, sha256("base"));
    // Finished before the provider exists, so the check is bound to find the newer hash. The save
    // carries a content hash, which is what the check compares with the base.
    const auto newer = startSceneSaveOnOtherDevice(sceneA, "newer");
    QCOMPARE(cloudtest::finished(newer).error(), 0);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Dropping stale local scene write for .*\\(LWW\\)$")));

    // The new provider's own check of the entry is still reading the scene document when the
    // outbox is flushed.
    localcloud::HoldGates &gates = backend()->gates();
    gates.hold(QStringLiteral("firestore"), QStringLiteral("get"));
    const auto provider = makeProvider();
    // Waits until the check's read is really held. Only then does the flush meet an entry whose
    // outcome is still open.
    QTRY_COMPARE(gates.inFlight(QStringLiteral("firestore"), QStringLiteral("get")), 1);
    // The flush must leave the entry to the running check. Pushing it now would put "old" over
    // "newer", since nothing has yet compared the document with the base. The flush's future is
    // not looked at, because only the final document matters here.
    provider->flush(10000);
    gates.release(QStringLiteral("firestore"), QStringLiteral("get"));
    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    QVERIFY(localcloud::Backend::waitIdle(10000));

    const std::optional<MapFieldValue> document = stored(scenePath(sceneA));
    QVERIFY(document);
    QCOMPARE(blobBytes(document->at("scene_data")), QByteArray("newer"));
    QVERIFY(!QFileInfo::exists(cacheFolder() + u'/' + sceneA.toString() + QStringLiteral(".scene")));
}

void TestFirebaseCaseDataProvider::saveDuringTheStartUpCheckStaysTheLatest_data()
{
    QTest::addColumn<QByteArray>("cloudScene");
    QTest::addColumn<bool>("firstPushFails");
    QTest::addColumn<bool>("restartBeforeRetry");

    // The save left from the last session, "old", was based on "base".
    QTest::newRow("cloud still holds the base") << QByteArray("base") << false << false;
    QTest::newRow("another writer came later, the new save's push fails once") << QByteArray("third") << true << false;
    // "old" never reached the cloud, so the document still holds "base". The waiting "newer"
    // therefore has to keep "base" as its base: tied to "old" it would match nothing at the next
    // start and be dropped as stale.
    QTest::newRow("the new save's push fails and the program ends") << QByteArray("base") << true << true;
}

void TestFirebaseCaseDataProvider::saveDuringTheStartUpCheckStaysTheLatest()
{
    QFETCH(QByteArray, cloudScene);
    QFETCH(bool, firstPushFails);
    QFETCH(bool, restartBeforeRetry);

    writeCacheFile(sceneA.toString() + QStringLiteral(".scene"), "old");
    SyncOutbox(cacheFolder()).enqueueScene(sceneA, sha256("base"));
    seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob(cloudScene)},
                                          {"content_hash", FieldValue::String(hexHash(cloudScene))}});
    if (firstPushFails) {
        // Fails one set of this scene document, which makes the push of "newer" wait in the
        // outbox. Later pushes go through.
        backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("set"), scenePath(sceneA),
                                localcloud::Fault::failing(14));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Scene Firestore write failed:")));
    }

    // The editor opens the scene and saves it when the new provider's check of the old save has
    // read the scene document, but before that answer is handled.
    auto provider = makeProvider();
    QList<QByteArray> reported;
    provider->startListeningToScene(sceneA, [&reported](const QUuid &, const QByteArray &data) { reported.append(data); });
    // Blocks without running the event loop, so the answer to the check is posted but not handled
    // when the save below comes. The check was made for "old", and its verdict must not be applied
    // to "newer".
    QVERIFY(localcloud::LayerThreads::pool()->waitForDone(10000));
    provider->writeSceneData(sceneA, "newer");
    QVERIFY(localcloud::Backend::waitIdle(10000));

    if (restartBeforeRetry) {
        // The next start checks the waiting save against the scene document.
        provider.reset();
        QVERIFY(localcloud::Backend::waitIdle(10000));
        provider = makeProvider();
    } else {
        // A failed push waits in the outbox for the next drain.
        provider->flush(10000);
    }
    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    QVERIFY(localcloud::Backend::waitIdle(10000));

    QCOMPARE(blobBytes(stored(scenePath(sceneA))->at("scene_data")), QByteArray("newer"));
    QCOMPARE(resultOf(provider->readSceneData(sceneA)), QByteArray("newer"));
    // The seeded content may be reported. What must not reach the editor is "old", the save that
    // this session has already replaced.
    QVERIFY2(!reported.contains("old"), reported.join(", ").constData());
}

void TestFirebaseCaseDataProvider::queuedScenePushYieldsToAnyCloudContent_data()
{
    QTest::addColumn<QByteArray>("localScene");
    QTest::addColumn<QByteArray>("cloudScene");
    QTest::addColumn<bool>("pushed");

    // The reconcile pass knows no base for the scene file it brings into the cloud.
    QTest::newRow("no scene document") << QByteArray("local") << QByteArray() << true;
    QTest::newRow("cloud already holds the local content") << QByteArray("local") << QByteArray("local") << false;
    QTest::newRow("any other cloud content wins") << QByteArray("local") << QByteArray("other") << false;
    // With nothing to send, the entry has to leave the outbox all the same and must not create an
    // empty document.
    QTest::newRow("no local scene file") << QByteArray() << QByteArray() << false;
}

void TestFirebaseCaseDataProvider::queuedScenePushYieldsToAnyCloudContent()
{
    QFETCH(QByteArray, localScene);
    QFETCH(QByteArray, cloudScene);
    QFETCH(bool, pushed);

    const QString sceneFile = cacheFolder() + u'/' + sceneA.toString() + QStringLiteral(".scene");
    if (!localScene.isEmpty())
        writeCacheFile(sceneA.toString() + QStringLiteral(".scene"), localScene);
    if (!cloudScene.isEmpty()) {
        seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob(cloudScene)},
                                              {"content_hash", FieldValue::String(hexHash(cloudScene))},
                                              {"seeded", FieldValue::Boolean(true)}});
    }
    const auto provider = makeProvider();

    provider->queueScenePush(sceneA);
    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    QVERIFY(localcloud::Backend::waitIdle(10000));

    // Holds for a push, for a match and for a lost comparison alike: once the entry is settled,
    // the local file must not stand in for the document any more.
    QVERIFY(!QFileInfo::exists(sceneFile));
    const QByteArray expected = pushed ? localScene : cloudScene;
    const std::optional<MapFieldValue> document = stored(scenePath(sceneA));
    // A document is expected exactly when one side had content. Only the row without a local file
    // or a seeded document ends here.
    QCOMPARE(document.has_value(), !expected.isEmpty());
    if (!document)
        return;
    QCOMPARE(document->contains("seeded"), !pushed);
    QCOMPARE(blobBytes(document->at("scene_data")), expected);
}

void TestFirebaseCaseDataProvider::sceneDocumentExists_data()
{
    QTest::addColumn<bool>("seeded");
    QTest::addColumn<int>("failure");

    QTest::newRow("scene document") << true << 0;
    QTest::newRow("no scene document") << false << 0;
    // The document does exist, so an answer of "not there" would be wrong. A failed read has to be
    // told apart from absence through ok and error.
    QTest::newRow("read fails") << true << 7;
}

void TestFirebaseCaseDataProvider::sceneDocumentExists()
{
    QFETCH(bool, seeded);
    QFETCH(int, failure);

    if (seeded)
        seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob("scene")}});
    if (failure != 0) {
        backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("get"), scenePath(sceneA),
                                localcloud::Fault::failing(failure, QStringLiteral("denied")));
    }
    const auto provider = makeProvider();

    const FbResult<bool> exists = resultOf(provider->sceneDocumentExists(sceneA));
    QCOMPARE(exists.ok, failure == 0);
    QCOMPARE(exists.error, failure);
    if (failure == 0)
        QCOMPARE(exists.value, seeded);
    else
        QCOMPARE(exists.message, QStringLiteral("denied"));
}

void TestFirebaseCaseDataProvider::quickSavesEndWithOneCleanPush()
{
    const auto provider = makeProvider();
    QList<QByteArray> reported;
    provider->startListeningToScene(sceneA, [&reported](const QUuid &, const QByteArray &data) { reported.append(data); });
    // Waits for the first snapshot, here of a missing document. After that the listener is past
    // its initial answer, and the pushes below would be reported if they were not recognised as
    // the provider's own.
    QCOMPARE(resultOf(provider->readSceneData(sceneA)), QByteArray());

    provider->writeSceneData(sceneA, "first save");
    provider->writeSceneData(sceneA, "second save");
    const QList<SyncOutbox::Entry> entries = outboxEntries(cacheFolder());
    // Read before the event loop runs, so both saves are still waiting. They share one entry for
    // the scene, and the push takes whatever the latest save left.
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().sceneId, sceneA);

    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    const QString sceneName = sceneA.toString() + QStringLiteral(".scene");
    // The file must go only after the document holds its content, so it may still be there for a
    // moment after the outbox is empty.
    QTRY_VERIFY(!QFileInfo::exists(cacheFolder() + u'/' + sceneName));
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCOMPARE(blobBytes(stored(scenePath(sceneA))->at("scene_data")), QByteArray("second save"));
    // The provider's own pushes are no change to the editor.
    QCOMPARE(reported, QList<QByteArray>());
    QCOMPARE(resultOf(provider->readSceneData(sceneA)), QByteArray("second save"));

    // A copy of the scene file that an earlier version mirrored is deleted, and recorded.
    QTRY_VERIFY(stored(changePath(QStringLiteral("00001"))).has_value());
    const MapFieldValue record = *stored(changePath(QStringLiteral("00001")));
    QCOMPARE(record.at("operation").string_value(), std::string("delete"));
    QCOMPARE(record.at("path").string_value(), sceneName.toStdString());
}

void TestFirebaseCaseDataProvider::deniedPushSucceedsAfterOneTokenRefresh()
{
    const TokenRefresh refresh;
    // The fault denies each set of the scene document with code 7 until the token is refreshed.
    // TokenRefresh forces a new token, which lifts it, and the repeated push lands.
    backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("set"), scenePath(sceneA),
                            localcloud::Fault::denyUntilRefresh(7), 0);
    const auto provider = makeProvider();
    provider->writeSceneData(sceneA, "design");

    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    QCOMPARE(blobBytes(stored(scenePath(sceneA))->at("scene_data")), QByteArray("design"));
    // A count of 1 shows that one refresh was enough and that the push did not simply wait for a
    // later replay of the outbox.
    QCOMPARE(refresh.calls(), 1);
}

void TestFirebaseCaseDataProvider::offlineSaveReachesTheCloudAfterARestart()
{
    localcloud::Device *device = backend()->currentDevice();
    {
        const auto provider = makeProvider();
        device->setOnline(false);
        // The device is offline, so the push cannot be confirmed. The block then ends the
        // provider, and the outbox entry on disk is what carries the save over to the next one.
        provider->writeSceneData(sceneA, "saved offline");
        QVERIFY(localcloud::Backend::waitIdle(10000));
    }
    device->restart();
    QCOMPARE(outboxEntries(cacheFolder()).size(), 1);

    device->setOnline(true);
    const auto provider = makeProvider();
    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCOMPARE(blobBytes(stored(scenePath(sceneA))->at("scene_data")), QByteArray("saved offline"));
    QCOMPARE(resultOf(provider->readSceneData(sceneA)), QByteArray("saved offline"));
}

void TestFirebaseCaseDataProvider::flushWaitsForEverythingUnderWay_data()
{
    QTest::addColumn<bool>("timesOut");

    QTest::newRow("everything lands in time") << false;
    QTest::newRow("a scene push is still held when the time is up") << true;
}

// The flush at quit: a transfer, the change record that follows it, a scene push and the case
// document's merge are under way. The flush ends once all of them are answered, or once its time
// is up, and what was not confirmed then waits in the outbox for the next start.
void TestFirebaseCaseDataProvider::flushWaitsForEverythingUnderWay()
{
    QFETCH(bool, timesOut);

    const QString path = QStringLiteral("thumbnails/RequiredFrontal.jpg");
    writeCacheFile(path, "thumbnail");
    SyncOutbox(cacheFolder()).enqueuePut(path);
    const QString putFile = QStringLiteral("putFile");
    const QString set = QStringLiteral("set");
    const QString transaction = QStringLiteral("transaction");
    // The three gates stop the transfer, the scene push and the recording of the change
    // separately, so the test can let them finish one at a time and look at the flush in between.
    backend()->gates().hold(QStringLiteral("storage"), putFile);
    backend()->gates().hold(QStringLiteral("firestore"), set);
    backend()->gates().hold(QStringLiteral("firestore"), transaction);
    const auto provider = makeProvider();
    provider->writeSceneData(sceneA, "pushed at quit");
    provider->writeCaseMetaData(
        {{QStringLiteral("id"), caseId}, {QStringLiteral("owner_uid"), userId}, {QStringLiteral("firstName"), QStringLiteral("Quit")}});

    // 50 ms run out while the gates are still held. The minute of the other row is far longer than
    // the steps below take, so there the flush can end only because its work is done.
    const QFuture<void> flushed = provider->flush(timesOut ? 50 : 60'000);
    QTRY_COMPARE(backend()->gates().inFlight(QStringLiteral("storage"), putFile), 1);
    // Draining again joins the running transfer instead of starting another.
    provider->drainOutbox(false);
    QCOMPARE(backend()->gates().inFlight(QStringLiteral("storage"), putFile), 1);

    if (timesOut) {
        QTRY_VERIFY(flushed.isFinished());
        const QList<SyncOutbox::Entry> waiting = outboxEntries(cacheFolder());
        // The outbox may hold other unconfirmed work as well, so the test looks for the scene's
        // entry instead of counting.
        QVERIFY(std::any_of(waiting.cbegin(), waiting.cend(),
                            [](const SyncOutbox::Entry &entry) { return entry.sceneId == sceneA; }));
        backend()->gates().releaseAll();
    } else {
        // The transfer is released first, because its change record can only start once the file
        // is in Storage. After each release the flush is checked again, to show that it waits for
        // that step too.
        QVERIFY(!flushed.isFinished());
        backend()->gates().release(QStringLiteral("storage"), putFile);
        QTRY_COMPARE(backend()->gates().inFlight(QStringLiteral("firestore"), transaction), 1);
        // Gives a flush that ended too early the time to show it; without the pause the check
        // below could pass by luck.
        QVERIFY(waitQuiet());
        QVERIFY(!flushed.isFinished());
        backend()->gates().release(QStringLiteral("firestore"), transaction);
        QVERIFY(waitQuiet());
        QVERIFY(!flushed.isFinished());
        backend()->gates().release(QStringLiteral("firestore"), set);
        QTRY_VERIFY(flushed.isFinished());
        // Everything was answered before the flush ended.
        QVERIFY(outboxEntries(cacheFolder()).isEmpty());
        QCOMPARE(blobBytes(stored(scenePath(sceneA))->at("scene_data")), QByteArray("pushed at quit"));
        QCOMPARE(QString::fromStdString(stored(casePath())->at("firstName").string_value()), QStringLiteral("Quit"));
    }

    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    QVERIFY(localcloud::Backend::waitIdle(10000));
    int uploadRecords = 0;
    // Walks the records from 00001 up to the first unused number. Other changes may be recorded
    // too, so only those of the thumbnail are counted. A total of 1 shows that neither the second
    // drain nor the flush sent it twice.
    for (int seq = 1; stored(changePath(QString::asprintf("%05d", seq))); ++seq) {
        if (stored(changePath(QString::asprintf("%05d", seq)))->at("path").string_value() == path.toStdString())
            ++uploadRecords;
    }
    QCOMPARE(uploadRecords, 1);
}

// The flush at quit comes while this device's push of a scene waits to land. Another device saves
// the scene after that push: sending the push a second time would land over that newer save.
void TestFirebaseCaseDataProvider::flushLeavesAScenePushUnderWayAlone()
{
    const QString firestore = QStringLiteral("firestore");
    const QString set = QStringLiteral("set");
    localcloud::HoldGates &gates = backend()->gates();
    gates.hold(firestore, set);
    const auto provider = makeProvider();
    provider->writeSceneData(sceneA, "mine");
    // The provider's push has to be at the gate before the other device saves, because the order
    // of arrival is the order in which the test admits them.
    QTRY_COMPARE(gates.waiting(firestore, set), 1);
    const auto newer = startSceneSaveOnOtherDevice(sceneA, "newer");
    QTRY_COMPARE(gates.waiting(firestore, set), 2);

    const QFuture<void> flushed = provider->flush(60'000);
    // The held writes land in the order they came: this device's push, then the other's save.
    QVERIFY(gates.admitNext(firestore, set));
    // Waits until the first write is visible before it admits the second. Otherwise the end state
    // would not show which of them landed last.
    QTRY_VERIFY(stored(scenePath(sceneA)) && blobBytes(stored(scenePath(sceneA))->at("scene_data")) == "mine");
    QVERIFY(gates.admitNext(firestore, set));
    QCOMPARE(cloudtest::finished(newer).error(), 0);
    gates.release(firestore, set);
    QTRY_VERIFY(flushed.isFinished());
    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    QVERIFY(localcloud::Backend::waitIdle(10000));

    QCOMPARE(blobBytes(stored(scenePath(sceneA))->at("scene_data")), QByteArray("newer"));
    // Two sets at once are this device's push and the other device's save. If the flush had sent
    // the push again, a third would have queued up behind them.
    QCOMPARE(gates.peak(firestore, set), 2);
}

void TestFirebaseCaseDataProvider::flushLeavesATransferUnderWayAlone_data()
{
    QTest::addColumn<bool>("deletion");
    QTest::addColumn<bool>("landed");

    QTest::newRow("upload landing") << false << false;
    QTest::newRow("deletion landing") << true << false;
    QTest::newRow("upload landed, its change being recorded") << false << true;
    QTest::newRow("deletion landed, its change being recorded") << true << true;
}

// The flush at quit comes while this device's transfer of a photo lands, or once it has landed
// while its change is being recorded. Then another device uploads a newer photo: sending the
// transfer a second time would overwrite or delete it.
void TestFirebaseCaseDataProvider::flushLeavesATransferUnderWayAlone()
{
    QFETCH(bool, deletion);
    QFETCH(bool, landed);

    const QString path = QStringLiteral("requiredImages/RequiredFrontal.jpg");
    if (deletion) {
        // A deletion needs something to delete on both sides: the cached file and its copy in
        // Storage.
        writeCacheFile(path, "mine");
        putRemoteFile(path);
    }
    const QString storage = QStringLiteral("storage");
    const QString transfer = deletion ? QStringLiteral("delete") : QStringLiteral("putFile");
    const QString firestore = QStringLiteral("firestore");
    const QString transaction = QStringLiteral("transaction");
    localcloud::HoldGates &gates = backend()->gates();
    // Stops either the transfer itself or, when it is to land first, the transaction that records
    // it. The provider is thus caught in one of the two phases where the outbox entry is still
    // there.
    gates.hold(landed ? firestore : storage, landed ? transaction : transfer);
    const auto provider = makeProvider();
    if (deletion)
        provider->removeBundleFile(path);
    else
        provider->writeBundleFile(path, "mine");
    if (landed) {
        QTRY_COMPARE(gates.waiting(firestore, transaction), 1);
        // The first transfer has already landed. Should the flush send it again, that second one
        // would be held here until the newer photo is up, and would then spoil it visibly.
        gates.hold(storage, transfer);
    } else {
        QTRY_COMPARE(gates.waiting(storage, transfer), 1);
    }

    const QFuture<void> flushed = provider->flush(60'000);
    if (!landed)
        QVERIFY(gates.admitNext(storage, transfer));
    // The other device's upload must come after this device's transfer, so its effect has to be
    // visible first: no object after a deletion, "mine" after an upload.
    QTRY_VERIFY(deletion ? !remoteFile(path) : remoteBytes(path) == "mine");
    uploadOnOtherDevice(path, "newer");
    // A transfer wrongly sent a second time would get through now, over the newer photo. The
    // comparison at the end would then find "mine" or nothing.
    gates.releaseAll();
    QTRY_VERIFY(flushed.isFinished());
    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    QVERIFY(waitQuiet());

    QCOMPARE(remoteBytes(path), QByteArray("newer"));
}

void TestFirebaseCaseDataProvider::failedUploadStallsTheTransfers_data()
{
    QTest::addColumn<bool>("storageFails");

    QTest::newRow("upload succeeds") << false;
    QTest::newRow("every attempt fails") << true;
}

void TestFirebaseCaseDataProvider::failedUploadStallsTheTransfers()
{
    QFETCH(bool, storageFails);
    const QString path = QStringLiteral("thumbnails/RequiredFrontal.jpg");
    writeCacheFile(path, "thumbnail");
    if (storageFails) {
        // The closing 0 keeps the fault in force for each attempt. Left out, as in the change
        // record test further down, one failure uses the fault up. The empty path makes it apply
        // to whatever file is sent.
        backend()->faults().add(QStringLiteral("storage"), QStringLiteral("putFile"), QString(),
                                localcloud::Fault::failing(14), 0);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Storage task failed:")));
    }
    const auto provider = makeProvider();
    QVERIFY(!provider->transfersStalled());

    provider->queueFileUpload(path);
    // Idle means that no transfer is running, not that all succeeded. It has to end after a
    // failure too, or a caller would wait for the full minute. transfersStalled then tells the two
    // cases apart.
    const QFuture<void> idle = provider->waitForTransfersIdle(60'000);
    QTRY_VERIFY(idle.isFinished());
    QCOMPARE(provider->transfersStalled(), storageFails);
    QCOMPARE(bool(remoteFile(path)), !storageFails);
    // A failed upload stays in the outbox for the next replay.
    QTRY_COMPARE(outboxEntries(cacheFolder()).size(), storageFails ? 1 : 0);
}

void TestFirebaseCaseDataProvider::mirrorRule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("mirrored");

    QTest::newRow("case information") << "caseInfo.dat" << false;
    QTest::newRow("case information suffix has case") << "a/CASEINFO.DAT" << true;
    QTest::newRow("scene suffix has no case") << "x.SCENE" << false;
    QTest::newRow("thumbnail") << "thumbnails/RequiredFrontal.jpg" << true;
    // Writing the scene list mirrors it, yet isSyncablePath leaves it out, so the two rules cannot
    // stand in for each other.
    QTest::newRow("scene list, which the listing would skip") << "scenesInfo.json" << true;
}

void TestFirebaseCaseDataProvider::mirrorRule()
{
    QFETCH(QString, path);
    QFETCH(bool, mirrored);
    const auto provider = makeProvider();

    // The local file is written during the call, which is why it can be read back at once. The
    // future covers the mirroring that follows, and for a file that is not mirrored there is
    // nothing to send.
    const QFuture<void> written = provider->writeBundleFile(path, "bytes");
    QFile local(cacheFolder() + u'/' + path);
    QVERIFY(local.open(QIODevice::ReadOnly));
    QCOMPARE(local.readAll(), QByteArray("bytes"));
    // Checked before the event loop runs, so the entry is in the outbox before its transfer can
    // end. A program that stops here still finds the file to send at its next start.
    QCOMPARE(outboxEntries(cacheFolder()).size(), mirrored ? 1 : 0);
    QTRY_VERIFY(written.isFinished());
    QCOMPARE(bool(remoteFile(path)), mirrored);

    const QFuture<void> removed = provider->removeBundleFile(path);
    QVERIFY(!QFileInfo::exists(local.fileName()));
    QTRY_VERIFY(removed.isFinished());
    QVERIFY(!remoteFile(path));
    // Each mirrored step is recorded, and only then leaves the outbox.
    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    // The upload is recorded as 00001 and the deletion as 00002, so waiting for the second covers
    // both. For a file that is not mirrored the comparison holds at once, and the check after
    // waitIdle confirms that no record came late.
    QTRY_COMPARE(stored(changePath(QStringLiteral("00002"))).has_value(), mirrored);
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCOMPARE(stored(changePath(QStringLiteral("00001"))).has_value(), mirrored);
}

void TestFirebaseCaseDataProvider::syncableRule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("syncable");

    // File names are matched in subfolders too, and with their case: sub/caseInfo.json is out
    // while CaseInfo.dat is in. Suffixes are matched without case, so foo.TEMP and x.Scene are
    // both out.
    QTest::newRow("hidden file") << ".hidden" << false;
    QTest::newRow("hidden file in a folder") << "thumbnails/.DS_Store" << false;
    QTest::newRow("dot in a folder name only") << "a.b/c.jpg" << true;
    QTest::newRow("temporary file of any case") << "foo.TEMP" << false;
    QTest::newRow("scene file of any case") << "x.Scene" << false;
    QTest::newRow("legacy case information in a folder") << "sub/caseInfo.json" << false;
    QTest::newRow("case information") << "caseInfo.dat" << false;
    QTest::newRow("names have case") << "CaseInfo.dat" << true;
    QTest::newRow("scene list") << "scenesInfo.json" << false;
    QTest::newRow("outbox") << "outbox.jsonl" << false;
    QTest::newRow("generated image") << "ObrelGenerated.jpg" << false;
    QTest::newRow("side-by-side image") << "sidebyside.jpg" << false;
    QTest::newRow("tooth texture") << "teethTextures/{1b2e}/texture.jpg" << true;
    QTest::newRow("photo side file") << "requiredImages/RequiredFrontal.exf" << true;
}

void TestFirebaseCaseDataProvider::syncableRule()
{
    QFETCH(QString, path);
    QFETCH(bool, syncable);
    QCOMPARE(Provider::isSyncablePath(path), syncable);
}

void TestFirebaseCaseDataProvider::syncableListingWalksTheCacheFolder()
{
    for (const QString &path : {QStringLiteral("requiredImages/RequiredFrontal.jpg"), QStringLiteral("thumbnails/.hidden"),
                                QStringLiteral("caseInfo.dat"), sceneA.toString() + QStringLiteral(".scene"),
                                QStringLiteral("b.json"), QStringLiteral("B.json")})
        writeCacheFile(path, "x");
    const auto provider = makeProvider();
    // The hidden file, the case information and the scene file are left out. The rest comes sorted
    // by character code, which puts capitals first: B is 66 and b is 98.
    QCOMPARE(provider->listLocalSyncableFiles(),
             (QStringList{QStringLiteral("B.json"), QStringLiteral("b.json"), QStringLiteral("requiredImages/RequiredFrontal.jpg")}));
}

void TestFirebaseCaseDataProvider::photoWithoutSideFileIsRemovedWithIt()
{
    const auto provider = makeProvider();
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::red);
    // The empty byte array means that there is no side data, and so no .exf file may appear beside
    // the photo.
    const QFuture<void> written = provider->setCasePhoto(photo, QByteArray(), RequiredFrontal);
    QTRY_VERIFY(written.isFinished());
    QVERIFY(!QImageReader(provider->casePhotoPath(RequiredFrontal)).read().isNull());
    QVERIFY(!QFileInfo::exists(cacheFolder() + QStringLiteral("/requiredImages/RequiredFrontal.exf")));
    QCOMPARE(resultOf(provider->casePhoto(RequiredFrontal)).size(), QSize(64, 48));

    provider->removeCasePhoto(RequiredFrontal);
    QVERIFY(!QFileInfo::exists(provider->casePhotoPath(RequiredFrontal)));
    // The side file's removal is mirrored too: a copy of it may be in the cloud.
    QStringList deletions;
    for (const SyncOutbox::Entry &entry : outboxEntries(cacheFolder())) {
        // The upload of the photo may still have an entry, so only deletions are collected. They
        // are sorted because the order in which the two files are queued does not matter.
        if (entry.kind == SyncOutbox::EntryKind::StorageDelete)
            deletions.append(entry.path);
    }
    deletions.sort();
    QCOMPARE(deletions, (QStringList{QStringLiteral("requiredImages/RequiredFrontal.exf"),
                                     QStringLiteral("requiredImages/RequiredFrontal.jpg")}));
}

void TestFirebaseCaseDataProvider::photoFromASourceFile_data()
{
    // "file", "missing" or "folder".
    QTest::addColumn<QString>("source");

    QTest::newRow("bytes stored as they are, whatever their format") << "file";
    QTest::newRow("missing source") << "missing";
    QTest::newRow("source that cannot be opened") << "folder";
}

void TestFirebaseCaseDataProvider::photoFromASourceFile()
{
    QFETCH(QString, source);
    const QString photo = QStringLiteral("requiredImages/RequiredFrontal.jpg");
    // A photo that is already in place shows whether a failed step leaves it untouched. Its bytes
    // differ from those of the source.
    const QByteArray earlier = jpegOf(QSize(8, 8));
    // These bytes cannot be decoded, so they can only arrive unchanged if the source is copied
    // byte for byte and not loaded and saved again as an image.
    const QByteArray sourceBytes("not even an image");
    writeCacheFile(photo, earlier);
    QTemporaryDir sources;
    QVERIFY(sources.isValid());
    // A folder exists but cannot be opened as a file, which covers a failure other than a missing
    // path. The other two sources replace this value.
    QString sourcePath = sources.path();
    if (source == u"file") {
        sourcePath = sources.filePath(QStringLiteral("photo.bin"));
        // The file object ends with this block and closes the file, so the bytes are on disk
        // before the provider reads them.
        QFile file(sourcePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sourceBytes);
    } else if (source == u"missing") {
        sourcePath = sources.filePath(QStringLiteral("no-such-photo.jpg"));
    }
    const bool readable = source == u"file";
    if (!readable)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Error opening source photo:")));
    const auto provider = makeProvider();

    const QFuture<void> written = provider->setCasePhoto(sourcePath, RequiredFrontal);
    // A source that cannot be read ends the step at once and changes nothing.
    QCOMPARE(written.isFinished(), !readable);
    QTRY_VERIFY(written.isFinished());
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCOMPARE(fileBytes(provider->casePhotoPath(RequiredFrontal)), readable ? sourceBytes : earlier);
    QCOMPARE(bool(remoteFile(photo)), readable);
    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    QCOMPARE(stored(changePath(QStringLiteral("00001"))).has_value(), readable);
}

void TestFirebaseCaseDataProvider::imagesAreStoredAtTheirJpegQuality_data()
{
    // "photo", "photo thumbnail", "scene thumbnail", "processing image" or "generated".
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("quality");

    // Photos keep the most detail with 85, thumbnails get 80 and processing images 70. The last
    // two rows reach the same file in different ways, once from a given image and once made from
    // the stored photo.
    QTest::newRow("photo") << "photo" << "requiredImages/RequiredFrontal.jpg" << 85;
    QTest::newRow("photo thumbnail") << "photo thumbnail" << "thumbnails/RequiredFrontal.jpg" << 80;
    QTest::newRow("scene thumbnail") << "scene thumbnail"
                                     << QStringLiteral("thumbnails/%1.jpg").arg(sceneA.toString()) << 80;
    QTest::newRow("processing image") << "processing image" << "photoIntermediates/RequiredFrontal.jpg" << 70;
    QTest::newRow("generated processing image") << "generated" << "photoIntermediates/RequiredFrontal.jpg" << 70;
}

void TestFirebaseCaseDataProvider::imagesAreStoredAtTheirJpegQuality()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(int, quality);

    QImage image = gradientOf(QSize(48, 32));
    const auto calibration = std::make_shared<GMCaseCalibrationInfo>();
    if (operation == u"generated") {
        // JPEG loses detail, so the expected image below is built from this file as decoded again,
        // not from the gradient itself.
        writeCacheFile(QStringLiteral("requiredImages/RequiredFrontal.jpg"), encoded(gradientOf(QSize(1600, 1000)), "JPG"));
        calibration->setBaseOrientation(1, QStringLiteral("RequiredFrontal.jpg"));
        // The photo as decoded, given its quarter turn, then fitted into 1200 x 1200.
        image = QImageReader(cacheFolder() + QStringLiteral("/requiredImages/RequiredFrontal.jpg"))
                    .read()
                    .transformed(QTransform().rotate(90), Qt::FastTransformation)
                    .scaled(1200, 1200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The quarter turn makes 1000 x 1600 out of 1600 x 1000. Fitting that into 1200 x 1200
        // scales it by 1200 / 1600 = 0.75, which gives 750 x 1200.
        QCOMPARE(image.size(), QSize(750, 1200));
    }
    const auto provider = makeProvider();

    // The last two calls return the image, so a continuation that drops it turns them into
    // QFuture<void>, and one variable serves all five operations. It runs wherever the image is
    // finished and needs no event loop.
    QFuture<void> written;
    if (operation == u"photo")
        written = provider->setCasePhoto(image, QByteArray(), RequiredFrontal);
    else if (operation == u"photo thumbnail")
        written = provider->setThumbnailForCasePhoto(image, RequiredFrontal);
    else if (operation == u"scene thumbnail")
        written = provider->setThumbnailForScene(image, sceneA);
    else if (operation == u"processing image")
        written = provider->setCVProcessingImage(image, RequiredFrontal).then(QtFuture::Launch::Sync, [](const QImage &) {});
    else
        written = provider->generateCVProcessingImage(RequiredFrontal, calibration).then(QtFuture::Launch::Sync, [](const QImage &) {});
    QTRY_VERIFY(written.isFinished());

    const QByteArray bytes = fileBytes(cacheFolder() + u'/' + path);
    QVERIFY(!bytes.isEmpty());
    // The same image through the same writer gives the same bytes only at the same quality.
    // Another number, or a second pass of encoding, would show up here.
    QVERIFY(bytes == encoded(image, "JPG", quality));
}

void TestFirebaseCaseDataProvider::computerVisionImageIsUprightAndCapped()
{
    writeCacheFile(QStringLiteral("requiredImages/RequiredFrontal.jpg"), jpegOf(QSize(4000, 3000)));
    const auto calibration = std::make_shared<GMCaseCalibrationInfo>();
    calibration->setBaseOrientation(1, QStringLiteral("RequiredFrontal.jpg"));
    const auto provider = makeProvider();

    const QImage image = resultOf(provider->generateCVProcessingImage(RequiredFrontal, calibration));
    // The quarter turn makes 3000 x 4000 out of 4000 x 3000, and the limit of 1200 on the longer
    // side scales it by 0.3 to 900 x 1200.
    QCOMPARE(image.size(), QSize(900, 1200));
    QCOMPARE(QImageReader(cacheFolder() + QStringLiteral("/photoIntermediates/RequiredFrontal.jpg")).size(),
             QSize(900, 1200));
    // Stored now, so read back rather than made again.
    QCOMPARE(resultOf(provider->getCVProcessingImage(RequiredFrontal, nullptr)).size(), QSize(900, 1200));
}

void TestFirebaseCaseDataProvider::missingPhotoStillGivesTheProcessingImagePath()
{
    const auto provider = makeProvider();
    // There is no photo to make the image from, yet the caller still gets the absolute path where
    // it would be stored. It has to check for itself whether the file exists.
    const QString path = resultOf(provider->getCVProcessingImagePath(RequiredRetracted, nullptr));
    QCOMPARE(path, QFileInfo(cacheFolder() + QStringLiteral("/photoIntermediates/RequiredRetracted.jpg")).absoluteFilePath());
    QVERIFY(!QFileInfo::exists(path));
}

void TestFirebaseCaseDataProvider::deletingProcessingImages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("removed");

    // The frontal photo has a landmarks image besides its processing image, and both go together.
    // The retracted photo has no such partner.
    QTest::newRow("frontal, with its landmarks")
        << int(RequiredFrontal)
        << QStringList{"facial_landmarks/RequiredFrontal.jpg", "photoIntermediates/RequiredFrontal.jpg"};
    QTest::newRow("retracted") << int(RequiredRetracted) << QStringList{"photoIntermediates/RequiredRetracted.jpg"};
}

void TestFirebaseCaseDataProvider::deletingProcessingImages()
{
    QFETCH(int, type);
    QFETCH(QStringList, removed);
    const auto provider = makeProvider();

    provider->deleteCVProcessingImage(RequiredImageType(type));
    QStringList paths;
    // Neither file exists in the cache folder, yet the deletions are queued, because the cloud may
    // hold copies of them. The entries are read before the event loop can settle them.
    for (const SyncOutbox::Entry &entry : outboxEntries(cacheFolder()))
        paths.append(entry.path);
    paths.sort();
    QCOMPARE(paths, removed);
}

void TestFirebaseCaseDataProvider::thumbnailFuturesEndBeforeOrAfterTheirUpload()
{
    const auto provider = makeProvider();
    QImage thumbnail(32, 32, QImage::Format_RGB32);
    thumbnail.fill(Qt::blue);
    // With the uploads held, a future that waits for its upload cannot end, while one that only
    // waits for the local file can.
    backend()->gates().hold(QStringLiteral("storage"), QStringLiteral("putFile"));

    const QFuture<void> scene = provider->setThumbnailForScene(thumbnail, sceneA);
    const QFuture<void> photo = provider->setThumbnailForCasePhoto(thumbnail, RequiredFrontal);
    QTRY_COMPARE(backend()->gates().inFlight(QStringLiteral("storage"), QStringLiteral("putFile")), 2);
    // The scene's future ends once the thumbnail is stored locally. The photo's future goes on
    // until the upload is answered, so only its caller may take the end as a sign that the file is
    // in Storage.
    QTRY_VERIFY(scene.isFinished());
    QVERIFY(!photo.isFinished());

    backend()->gates().release(QStringLiteral("storage"), QStringLiteral("putFile"));
    QTRY_VERIFY(photo.isFinished());
    QCOMPARE(resultOf(provider->thumbnailForScene(sceneA, QSize(16, 16))).size(), QSize(16, 16));
    // An invalid box asks for the stored size, 32 x 32. The box of 16 x 16 in the line before
    // scales the thumbnail down.
    QCOMPARE(resultOf(provider->thumbnailForCasePhoto(RequiredFrontal, QSize())).size(), QSize(32, 32));
}

void TestFirebaseCaseDataProvider::calibratedPhotoThumbnail_data()
{
    QTest::addColumn<bool>("thumbnailStored");
    // The photo whose base orientation the calibration records; empty for no calibration.
    QTest::addColumn<QString>("calibratedPhoto");
    QTest::addColumn<int>("quarterTurns");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("size");
    // The corner that the red top-left quarter of the thumbnail reaches: 0 top left, then clockwise.
    QTest::addColumn<int>("redCorner");

    // The stored thumbnail is 80 x 40 with its top-left quarter red. One clockwise quarter turn
    // makes it 40 x 80 and moves the red to the top right, which is corner 1; each further turn
    // moves it on by one.
    QTest::newRow("no calibration") << true << "" << 0 << QSize() << QSize(80, 40) << 0;
    QTest::newRow("a quarter turn") << true << "RequiredFrontal.jpg" << 1 << QSize() << QSize(40, 80) << 1;
    QTest::newRow("a half turn") << true << "RequiredFrontal.jpg" << 2 << QSize() << QSize(80, 40) << 2;
    QTest::newRow("three quarter turns") << true << "RequiredFrontal.jpg" << 3 << QSize() << QSize(40, 80) << 3;
    // Turning comes first and gives 40 x 80. The box of 10 x 10 then scales by 10 / 80, which
    // gives 5 x 10. Fitting first and turning later could lose a different amount of detail to
    // rounding.
    QTest::newRow("turned, then fitted into the box") << true << "RequiredFrontal.jpg" << 1 << QSize(10, 10)
                                                      << QSize(5, 10) << 1;
    // The calibration records its orientation for one named photo. For any other the thumbnail has
    // to come back as it was stored.
    QTest::newRow("another photo's orientation") << true << "RequiredRetracted.jpg" << 1 << QSize() << QSize(80, 40)
                                                 << 0;
    QTest::newRow("no thumbnail") << false << "RequiredFrontal.jpg" << 1 << QSize(10, 10) << QSize(0, 0) << 0;
}

void TestFirebaseCaseDataProvider::calibratedPhotoThumbnail()
{
    QFETCH(bool, thumbnailStored);
    QFETCH(QString, calibratedPhoto);
    QFETCH(int, quarterTurns);
    QFETCH(QSize, box);
    QFETCH(QSize, size);
    QFETCH(int, redCorner);

    if (thumbnailStored) {
        QImage thumbnail(80, 40, QImage::Format_RGB32);
        thumbnail.fill(Qt::blue);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 40; ++x)
                thumbnail.setPixel(x, y, qRgb(255, 0, 0));
        }
        // Lossless, so that the corners keep their colours; the reader goes by the content.
        writeCacheFile(QStringLiteral("thumbnails/RequiredFrontal.jpg"), encoded(thumbnail, "PNG"));
    }
    std::shared_ptr<GMCaseCalibrationInfo> calibration;
    // An empty name leaves the pointer null, so the first row also covers a call without any
    // calibration.
    if (!calibratedPhoto.isEmpty()) {
        calibration = std::make_shared<GMCaseCalibrationInfo>();
        calibration->setBaseOrientation(quarterTurns, calibratedPhoto);
    }
    const auto provider = makeProvider();

    const QImage image = resultOf(provider->thumbnailForCasePhoto(QStringLiteral("RequiredFrontal.jpg"), calibration, box));
    QCOMPARE(image.size(), size);
    if (image.isNull())
        return;
    const QList<QPoint> corners{{0, 0}, {size.width() - 1, 0}, {size.width() - 1, size.height() - 1},
                                {0, size.height() - 1}};
    for (int corner = 0; corner < corners.size(); ++corner) {
        const QRgb pixel = image.pixel(corners.at(corner));
        // The limits leave room for colours that blend when the thumbnail is scaled down to 5 x
        // 10. Comparing each corner with the expected one also shows that the red did not end up
        // in two places.
        QCOMPARE(qRed(pixel) > 200 && qBlue(pixel) < 60, corner == redCorner);
    }
}

void TestFirebaseCaseDataProvider::providerGoneBeforeEncodingWritesNothing()
{
    auto provider = makeProvider();
    QImage thumbnail(32, 32, QImage::Format_RGB32);
    thumbnail.fill(Qt::green);
    // Keeps the pool that encodes images busy, so the thumbnail cannot be encoded before the
    // provider has gone. The order matters: reset first, then release.
    CpuPoolBlock block;
    const QFuture<void> written = provider->setThumbnailForScene(thumbnail, sceneA);
    provider.reset();
    block.release();

    // The future must end although nobody is left to store the image; a caller waiting for it
    // would otherwise hang.
    QTRY_VERIFY(written.isFinished());
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QVERIFY(!QFileInfo::exists(cacheFolder() + QStringLiteral("/thumbnails/") + sceneA.toString() + QStringLiteral(".jpg")));
    QVERIFY(outboxEntries(cacheFolder()).isEmpty());
}

void TestFirebaseCaseDataProvider::changeRecords_data()
{
    QTest::addColumn<CaseDocument>("caseDocument");
    QTest::addColumn<QString>("recordId");
    QTest::addColumn<qint64>("seq");
    QTest::addColumn<QStringList>("caseFields");

    const MapFieldValue named{{"firstName", text("Ada")}, {"owner_uid", FieldValue::String(userId.toStdString())}};
    QTest::newRow("first record keeps the other fields")
        << CaseDocument(named) << "00001" << qint64(1) << QStringList{"change_seq", "firstName", "owner_uid"};
    MapFieldValue counted = named;
    // The counter holds the last number given out, so 41 leads to record 00042.
    counted["change_seq"] = FieldValue::Integer(41);
    QTest::newRow("next number") << CaseDocument(counted) << "00042" << qint64(42)
                                 << QStringList{"change_seq", "firstName", "owner_uid"};
    QTest::newRow("missing case document is created with the counter only")
        << CaseDocument() << "00001" << qint64(1) << QStringList{"change_seq"};
    // A counter that is text cannot be counted on, not even when it reads "7". Numbering starts
    // over at 1, and the field becomes an integer.
    QTest::newRow("counter of another type starts over")
        << CaseDocument(MapFieldValue{{"change_seq", text("7")}}) << "00001" << qint64(1) << QStringList{"change_seq"};
    // Five digits are the least width, not a limit: after 99,999 the id is simply 100000 and the
    // number goes on.
    QTest::newRow("six digits once five are spent")
        << CaseDocument(MapFieldValue{{"change_seq", FieldValue::Integer(99'999)}}) << "100000" << qint64(100'000)
        << QStringList{"change_seq"};
}

void TestFirebaseCaseDataProvider::changeRecords()
{
    QFETCH(CaseDocument, caseDocument);
    QFETCH(QString, recordId);
    QFETCH(qint64, seq);
    QFETCH(QStringList, caseFields);

    seed(casePath(), caseDocument);
    // A record of the same number is replaced.
    seed(changePath(recordId), MapFieldValue{{"path", text("old")}});
    // An upload is recorded only while its file is in Storage, so the file has to be there before
    // the change is recorded.
    putRemoteFile(QStringLiteral("thumbnails/a.jpg"));
    const auto provider = makeProvider();
    // Taken in whole seconds before the call, to match the seconds of the record's timestamp,
    // which can therefore be equal but not smaller.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QFuture<void> recorded = provider->recordFileChange(QStringLiteral("upload"), QStringLiteral("thumbnails/a.jpg"));
    QTRY_VERIFY(recorded.isFinished());

    const std::optional<MapFieldValue> caseFieldsStored = stored(casePath());
    QVERIFY(caseFieldsStored);
    QStringList names;
    for (const auto &[name, value] : *caseFieldsStored)
        names.append(QString::fromStdString(name));
    names.sort();
    // Only the counter may be added to the case document. A write that replaced the document
    // instead of merging into it would lose the name and the owner here.
    QCOMPARE(names, caseFields);
    QCOMPARE(caseFieldsStored->at("change_seq").integer_value(), seq);
    if (caseFieldsStored->contains("firstName"))
        QCOMPARE(caseFieldsStored->at("firstName").string_value(), std::string("Ada"));

    const std::optional<MapFieldValue> record = stored(changePath(recordId));
    QVERIFY(record);
    // Exactly operation, path, seq and timestamp. The record seeded under the same number had a
    // path of its own, which has to be gone.
    QCOMPARE(record->size(), size_t(4));
    QCOMPARE(record->at("operation").string_value(), std::string("upload"));
    QCOMPARE(record->at("path").string_value(), std::string("thumbnails/a.jpg"));
    QCOMPARE(record->at("seq").integer_value(), seq);
    // The recording device's own clock, not the backend's.
    QVERIFY(record->at("timestamp").is_timestamp());
    QVERIFY(record->at("timestamp").timestamp_value().seconds() >= before);
}

void TestFirebaseCaseDataProvider::devicesRecordingAtOnceGetDistinctNumbers_data()
{
    QTest::addColumn<int>("records");

    QTest::newRow("one on each device") << 2;
    QTest::newRow("four on each device") << 8;
}

void TestFirebaseCaseDataProvider::devicesRecordingAtOnceGetDistinctNumbers()
{
    QFETCH(int, records);

    localcloud::Device *first = backend()->currentDevice();
    localcloud::Device *second = backend()->addDevice();
    second->makeCurrent();
    // The user has to be signed in on the second device as well before it can record anything.
    // This is done once, and the loop below then just switches between the two.
    signInAs(userId);
    first->makeCurrent();
    const auto provider = makeProvider();

    // Uploads of files that are in Storage and deletions of files that are not, taking turns
    // between the devices. Every transaction reads the counter before any commits.
    QStringList paths;
    QList<QFuture<void>> recorded;
    backend()->gates().hold(QStringLiteral("firestore"), QStringLiteral("transaction"));
    // Even numbers are uploads from the first device and odd ones deletions from the second. With
    // two records, photos/0.jpg is put into Storage and recorded as an upload, while photos/1.jpg
    // is recorded as deleted without ever having been there.
    for (int i = 0; i < records; ++i) {
        const bool upload = i % 2 == 0;
        paths.append(QStringLiteral("photos/%1.jpg").arg(i));
        if (upload)
            putRemoteFile(paths.last());
        (upload ? first : second)->makeCurrent();
        recorded.append(provider->recordFileChange(upload ? QStringLiteral("upload") : QStringLiteral("delete"),
                                                   paths.last()));
    }
    first->makeCurrent();
    // Until the release all transactions have to be held together. If one committed early, the
    // others would read its number and there would be no conflict to settle.
    QTRY_COMPARE(backend()->gates().inFlight(QStringLiteral("firestore"), QStringLiteral("transaction")), records);
    backend()->gates().release(QStringLiteral("firestore"), QStringLiteral("transaction"));
    // Transactions that read the same counter cannot all commit. Those that lose have to run again
    // with the new value, so eight of them may need several rounds, and the wait is longer than
    // usual.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(recorded.cbegin(), recorded.cend(),
                                         [](const QFuture<void> &record) { return record.isFinished(); }),
                             30000);

    // A counter equal to the number of calls shows that no number was skipped and none was given
    // out twice, although some transactions ran more than once.
    QCOMPARE(stored(casePath())->at("change_seq").integer_value(), records);
    QStringList recordedPaths;
    for (int seq = 1; seq <= records; ++seq) {
        const std::optional<MapFieldValue> record = stored(changePath(QString::asprintf("%05d", seq)));
        QVERIFY(record);
        QCOMPARE(record->at("seq").integer_value(), seq);
        recordedPaths.append(QString::fromStdString(record->at("path").string_value()));
    }
    recordedPaths.sort();
    paths.sort();
    QCOMPARE(recordedPaths, paths);
}

void TestFirebaseCaseDataProvider::recordAgreesWithStorage_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("inStorage");
    QTest::addColumn<bool>("recorded");

    // A record is written only if Storage still agrees with it: the file is there for an upload
    // and gone for a deletion. Otherwise a later change has overtaken this one, and recording it
    // would give other devices the wrong last word.
    QTest::newRow("upload of a file still there") << "upload" << true << true;
    QTest::newRow("upload of a file deleted since") << "upload" << false << false;
    QTest::newRow("deletion of a file still gone") << "delete" << false << true;
    QTest::newRow("deletion of a file uploaded again since") << "delete" << true << false;
}

void TestFirebaseCaseDataProvider::recordAgreesWithStorage()
{
    QFETCH(QString, operation);
    QFETCH(bool, inStorage);
    QFETCH(bool, recorded);

    const QString path = QStringLiteral("photos/extra.jpg");
    if (inStorage)
        putRemoteFile(path);
    const auto provider = makeProvider();
    const QFuture<void> finished = provider->recordFileChange(operation, path);
    // The future ends whether or not a record was written, so a change that has been overtaken
    // does not keep its caller waiting.
    QTRY_VERIFY(finished.isFinished());

    QCOMPARE(stored(changePath(QStringLiteral("00001"))).has_value(), recorded);
    const CaseDocument caseDocument = stored(casePath());
    // Record and counter are written together or not at all. A change that was not recorded leaves
    // no case document behind and uses up no number.
    QCOMPARE(caseDocument.has_value(), recorded);
    if (recorded) {
        QCOMPARE(caseDocument->at("change_seq").integer_value(), 1);
        QCOMPARE(stored(changePath(QStringLiteral("00001")))->at("operation").string_value(), operation.toStdString());
    }
}

// This device's deletion lands first, another device's upload of the same file second, but
// that upload is recorded before this device records its deletion.
void TestFirebaseCaseDataProvider::lateDeletionRecordYieldsToALaterUpload()
{
    const QString path = QStringLiteral("photos/extra.jpg");
    writeCacheFile(path, "first");
    putRemoteFile(path);
    const auto provider = makeProvider();
    provider->removeBundleFile(path);
    // The layer ends the deletion; its answer waits in this thread's event queue.
    QVERIFY(localcloud::LayerThreads::pool()->waitForDone(10000));
    QVERIFY(!remoteFile(path));

    localcloud::Device *self = backend()->currentDevice();
    backend()->addDevice()->makeCurrent();
    signInAs(userId);
    firebase::storage::StorageReference object = firebase::storage::Storage::GetInstance(m_app.get())->GetReference(
        QStringLiteral("gmr_cases/%1/%2/%3").arg(userId, caseId, path).toStdString());
    const QByteArray again("again");
    const auto uploaded = object.PutBytes(again.constData(), size_t(again.size()));
    QVERIFY(localcloud::LayerThreads::pool()->waitForDone(10000));
    QCOMPARE(uploaded.error(), 0);
    // Called directly in the place of the other device's provider. It is given the storage
    // reference as well, since a record has to agree with what Storage holds.
    const auto recorded = CaseChangeLog::append(*firebase::firestore::Firestore::GetInstance(m_app.get()), caseId,
                                                QStringLiteral("upload"), path, object);
    QVERIFY(localcloud::LayerThreads::pool()->waitForDone(10000));
    QCOMPARE(recorded.error(), 0);
    self->makeCurrent();

    // From here the event loop runs and the provider handles its deletion. It finds the file in
    // Storage again, writes no record and still clears its entry, as there is nothing left to
    // report.
    QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    QVERIFY(localcloud::Backend::waitIdle(10000));
    // The counter stays at 1, so the late deletion has taken no number. As a second record it
    // would have removed the other device's file from the manifest.
    QCOMPARE(stored(casePath())->at("change_seq").integer_value(), 1);
    QCOMPARE(stored(changePath(QStringLiteral("00001")))->at("operation").string_value(), std::string("upload"));
    QVERIFY(remoteFile(path));
    QCOMPARE(resultOf(provider->fetchRemoteFileManifest()).value, QSet<QString>{path});
}

void TestFirebaseCaseDataProvider::outboxEntryLeavesOnceItsChangeIsRecorded_data()
{
    QTest::addColumn<bool>("upload");

    QTest::newRow("upload") << true;
    QTest::newRow("deletion") << false;
}

void TestFirebaseCaseDataProvider::outboxEntryLeavesOnceItsChangeIsRecorded()
{
    QFETCH(bool, upload);
    const QString path = QStringLiteral("thumbnails/RequiredFrontal.jpg");
    writeCacheFile(path, "thumbnail");
    {
        // The entry is written in a block of its own, as if left by an earlier run, and the
        // provider made later finds it on disk.
        SyncOutbox outbox(cacheFolder());
        if (upload)
            outbox.enqueuePut(path);
        else
            outbox.enqueueDelete(path);
    }

    // The transfer succeeds but its record fails: other devices never heard of the change, so
    // the entry stays for the next replay.
    backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("transaction"), QString(),
                            localcloud::Fault::failing(14));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to record file change:")));
    {
        const LogWatch failures(QStringLiteral("Failed to record file change:"));
        const auto provider = makeProvider();
        // Waits for the failure itself. The outbox holds one entry from the start, so its size
        // alone could not show that the transfer and the record had been tried.
        QTRY_COMPARE(failures.count(), 1);
        QVERIFY(localcloud::Backend::waitIdle(10000));
        QCOMPARE(outboxEntries(cacheFolder()).size(), 1);
    }
    QVERIFY(!stored(changePath(QStringLiteral("00001"))));

    // The next provider of the case replays it, and this time the record lands.
    {
        const auto provider = makeProvider();
        QTRY_VERIFY(outboxEntries(cacheFolder()).isEmpty());
    }
    const std::optional<MapFieldValue> record = stored(changePath(QStringLiteral("00001")));
    QVERIFY(record);
    QCOMPARE(record->at("operation").string_value(), std::string(upload ? "upload" : "delete"));
    QCOMPARE(record->at("path").string_value(), path.toStdString());
    // The transfer ran twice, but the change is recorded once, because the first attempt left no
    // record and used up no number.
    QVERIFY(!stored(changePath(QStringLiteral("00002"))));
    QCOMPARE(bool(remoteFile(path)), upload);
}

void TestFirebaseCaseDataProvider::manifestFoldsTheChangeLog_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<QStringList>("paths");
    // The paths whose latest record is a deletion.
    QTest::addColumn<QStringList>("deleted");

    // A null operation leaves the field out altogether, which is how the rows build a record
    // without one.
    const auto record = [](const char *operation, FieldValue path) {
        MapFieldValue fields{{"path", std::move(path)}};
        if (operation)
            fields.emplace("operation", FieldValue::String(operation));
        return fields;
    };
    // The latest record of a path decides. A is uploaded and later deleted, so it moves from the
    // present files to the deleted ones, while B stays.
    QTest::newRow("a later delete removes") << Records{record("upload", text("A")), record("upload", text("B")),
                                                                    record("delete", text("A"))}
                                            << QStringList{"B"} << QStringList{"A"};
    QTest::newRow("a deletion with a leading separator names the same file")
        << Records{record("upload", text("A")), record("delete", text("/A"))} << QStringList{} << QStringList{"A"};
    QTest::newRow("upload after delete restores")
        << Records{record("delete", text("A")), record("upload", text("A"))} << QStringList{"A"} << QStringList{};
    // Three separators stand before the name here, a slash, a backslash and another slash, and all
    // of them go. The backslash after thumbnails belongs to the name and is kept.
    QTest::newRow("leading separators go, inner ones stay")
        << Records{record("upload", text("/\\/thumbnails\\a.jpg"))} << QStringList{"thumbnails\\a.jpg"} << QStringList{};
    QTest::newRow("missing or other operation counts as upload")
        << Records{record(nullptr, text("A")), record("rename", text("B"))} << QStringList{"A", "B"} << QStringList{};
    // One path is a number, one has nothing left once its separators are gone, and one is missing.
    // None of them names a file, so they must not appear on either list or stop the reading of the
    // log.
    QTest::newRow("unusable paths are skipped")
        << Records{record("upload", FieldValue::Integer(3)), record("upload", text("//")),
                                MapFieldValue{{"operation", text("upload")}}}
        << QStringList{} << QStringList{};
}

void TestFirebaseCaseDataProvider::manifestFoldsTheChangeLog()
{
    QFETCH(Records, records);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, deleted);

    seed(casePath(), MapFieldValue{{"owner_uid", FieldValue::String(userId.toStdString())}});
    // Seeded in reverse so that only the sequence numbers give the order.
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        MapFieldValue fields = records.at(i);
        // Numbers start at 1, as in the real log: the record at index 0 gets seq 1 and the id
        // 00001. The list in the data table therefore reads in the order in which the changes
        // happened.
        fields["seq"] = FieldValue::Integer(i + 1);
        seed(changePath(QString::asprintf("%05lld", static_cast<long long>(i + 1))), fields);
    }
    const auto provider = makeProvider();
    const FbResult<QSet<QString>> manifest = resultOf(provider->fetchRemoteFileManifest());
    QVERIFY(manifest.ok);
    QStringList folded = manifest.value.values();
    folded.sort();
    QCOMPARE(folded, paths);

    const FbResult<Provider::RemoteFiles> files = resultOf(provider->fetchRemoteFiles());
    QVERIFY(files.ok);
    // Both calls fold the same log, so the manifest has to equal the present files.
    // fetchRemoteFiles only adds the deleted ones, which tells a removed file from one that was
    // never recorded.
    QCOMPARE(files.value.present, manifest.value);
    QStringList deletedPaths = files.value.deleted.values();
    deletedPaths.sort();
    QCOMPARE(deletedPaths, deleted);
}

void TestFirebaseCaseDataProvider::manifestReadFailureIsReturned()
{
    backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("query"), QString(),
                            localcloud::Fault::failing(7, QStringLiteral("denied")));
    const auto provider = makeProvider();
    const FbResult<QSet<QString>> manifest = resultOf(provider->fetchRemoteFileManifest());
    // The failure must not come back as an empty manifest with ok set, since that would look like
    // a case without any files in the cloud.
    QVERIFY(!manifest.ok);
    QCOMPARE(manifest.error, 7);
    QCOMPARE(manifest.message, QStringLiteral("denied"));
}

QTEST_GUILESS_MAIN(TestFirebaseCaseDataProvider)
#include "tst_firebasecasedataprovider.moc"
