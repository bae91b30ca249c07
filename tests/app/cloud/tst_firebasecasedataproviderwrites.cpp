/*
 * Checks what a Firestore-backed case provider writes, and when, by comparing three places after
 * each step: the files in the case cache folder, the outbox entries kept in that folder, and the
 * documents and files held by a local backend. The backend and one App are opened once and shared
 * by the tests, while each test builds its own provider on the same case, so the case's data is
 * wiped before each run. Tests steer timing and failure by switching the device offline, injecting
 * faults, holding calls at gates or blocking the CPU pool. A second device of the same user
 * supplies the changes that the provider's listener has to report.
 */
#include "../../platform/cloud/CloudTestSupport.h"
#include "CaseProviderFixture.h"
#include "cloud/FirebaseCaseDataProvider.h"
#include "cloud/SyncOutbox.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseInfoFrame.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include "firebase/app.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Faults.h"
#include "localcloud/FileStore.h"
#include "localcloud/HoldGates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

using namespace caseprovidertest;
using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;
using Provider = FirebaseCaseDataProvider;
using Snapshot = GMAbstractCaseDataProvider::VariationsSnapshot;

// Lets a FieldValue be a column of a QTest data table; variationListConversion() fetches its list
// element that way.
Q_DECLARE_METATYPE(firebase::firestore::FieldValue)

namespace {

// The local JSON form of one variation. The default data type is also what the listener is
// expected to fill in when the cloud entry has none, so variationListConversion() relies on it.
QJsonObject sceneEntry(const QString &sceneId, const QString &name, const QString &dataType = QStringLiteral("c_pbin"))
{
    return {{QStringLiteral("scene_id"), sceneId}, {QStringLiteral("name"), name}, {QStringLiteral("scene_data_type"), dataType}};
}

// The cloud form of the entry sceneEntry() builds, with the same three keys. A document seeded
// with this and a list built with sceneEntry() for the same id and name count as equal to the
// listener.
FieldValue sceneEntryField(const QUuid &sceneId, const char *name)
{
    return FieldValue::Map({{"scene_id", FieldValue::String(sceneId.toString().toStdString())},
                            {"name", text(name)},
                            {"scene_data_type", text("c_pbin")}});
}

QString storedText(const std::optional<MapFieldValue> &document, const char *field)
{
    // A missing document and a missing field both give the marker, which keeps them apart from a
    // field that holds an empty string. activeSceneWrite() needs that difference for its empty id
    // row.
    if (!document || !document->count(field))
        return QStringLiteral("<absent>");
    return QString::fromStdString(document->at(field).string_value());
}

QStringList outboxPaths(const QString &folder)
{
    QStringList paths;
    // A scene set entry is identified by its scene id, the other kinds by their path. The result
    // is sorted, so a test compares which entries exist and not the order they were queued in;
    // expected lists must be sorted too.
    for (const SyncOutbox::Entry &entry : outboxEntries(folder))
        paths.append(entry.kind == SyncOutbox::EntryKind::SceneSet ? entry.sceneId.toString() : entry.path);
    paths.sort();
    return paths;
}

} // namespace

// QTest runs the private slots in order of declaration. A slot ending in _data fills the table for
// the test of the same name, and init() and cleanup() run around each row of it, not just once per
// test.
class TestFirebaseCaseDataProviderWrites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void caseDocumentWrite_data();
    void caseDocumentWrite();
    void caseInformationFileIsWrittenOffline();
    void providerGoneBeforeEncipheringWritesNothing();
    void closedProviderWritesNothing_data();
    void closedProviderWritesNothing();
    void sceneListWrite_data();
    void sceneListWrite();
    void activeSceneWrite_data();
    void activeSceneWrite();
    void variationsListenerReportsConfirmedChangesOnly();
    void cachedSnapshotIsNotReported();
    void variationListConversion_data();
    void variationListConversion();
    void sceneDeletion_data();
    void sceneDeletion();
    void purgeActsLocallyOnly();
    void closeKeepsTheOutboxForTheNextProvider();

private:
    localcloud::Backend *backend() const { return localcloud::Backend::current(); }
    // Path of a case file in the backend's file store. An empty relative path names the whole case
    // folder there, which is how init() clears it. The three-argument arg() fills the placeholders
    // in one pass, so a percent sign in an id is not expanded again.
    QString remotePath(const QString &relativePath) const
    {
        return localcloud::FileStore::normalize(QStringLiteral("gmr_cases/%1/%2/%3").arg(userId, caseId, relativePath));
    }
    // Reads the backend's copy directly, not the device's cache, so a write made offline does not
    // show here until the device is online again. Empty when the document does not exist.
    std::optional<MapFieldValue> stored(const QString &path) const { return backend()->documents().document(path); }
    // Runs write as another device of the same user.
    template<typename Write>
    void asOtherDevice(Write write);

    // Declared before m_app and so destroyed after it: the folder with the backend and gallery
    // data outlives the App even if cleanupTestCase() returns early.
    QTemporaryDir m_root;
    std::unique_ptr<firebase::App> m_app;
    // Set by initTestCase() and not deleted here. It is made current only inside asOtherDevice().
    localcloud::Device *m_other = nullptr;
};

// Both the backend and the gallery live under the temporary folder, so a run leaves the real
// gallery alone. The root path must be set before the first init(), which deletes whatever folder
// it names.
void TestFirebaseCaseDataProviderWrites::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_other = openTwoDeviceBackend(m_root.filePath(QStringLiteral("backend")), m_app);
    CaseGalleryModel::setRootPath(m_root.filePath(QStringLiteral("gallery")));
}

void TestFirebaseCaseDataProviderWrites::init()
{
    // removeRecursively() also succeeds when the folder does not exist, as before the first test.
    QVERIFY(QDir(CaseGalleryModel::rootPath()).removeRecursively());
    backend()->documents().removeTree(casePath());
    backend()->files().removeTree(remotePath(QString()));
}

void TestFirebaseCaseDataProviderWrites::cleanup()
{
    settleCloud();
}

// The order matters: wait for pending work, then drop the App while the backend is still open,
// then close the backend.
void TestFirebaseCaseDataProviderWrites::cleanupTestCase()
{
    QVERIFY(localcloud::Backend::waitIdle(10000));
    m_app.reset();
    localcloud::Backend::close();
}

template<typename Write>
void TestFirebaseCaseDataProviderWrites::asOtherDevice(Write write)
{
    // The other device is current only while the Firestore instance is fetched and the write is
    // started. This device is restored before the wait, so whatever the provider does meanwhile
    // runs as this device again. A failed check here returns from this helper only; the calling
    // test carries on, though it is marked as failed.
    localcloud::Device *self = backend()->currentDevice();
    m_other->makeCurrent();
    const firebase::Future<void> done =
        write(firebase::firestore::Firestore::GetInstance(m_app.get())->Document(casePath().toStdString()));
    self->makeCurrent();
    QCOMPARE(cloudtest::finished(done).error(), 0);
}

// The notes column shows which source won in the cloud: "kept" is the seeded value, "typed here"
// comes from the case information and "from the caller" from the extra fields. An unwritable file
// makes the result false only for a sample, where the file is all there is to write; otherwise the
// merge decides.
void TestFirebaseCaseDataProviderWrites::caseDocumentWrite_data()
{
    QTest::addColumn<bool>("sample");
    QTest::addColumn<bool>("extraFields");
    QTest::addColumn<bool>("fileBlocked");
    QTest::addColumn<bool>("mergeRefused");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("notes");

    QTest::newRow("merged into the document") << false << false << false << false << true << "typed here";
    QTest::newRow("extra fields add and replace keys") << false << true << false << false << true << "from the caller";
    QTest::newRow("unwritable file does not stop the merge") << false << false << true << false << true << "typed here";
    QTest::newRow("refused merge") << false << false << false << true << false << "kept";
    QTest::newRow("sample stays local") << true << false << false << false << true << "kept";
    QTest::newRow("sample with an unwritable file") << true << false << true << false << false << "kept";
}

void TestFirebaseCaseDataProviderWrites::caseDocumentWrite()
{
    QFETCH(bool, sample);
    QFETCH(bool, extraFields);
    QFETCH(bool, fileBlocked);
    QFETCH(bool, mergeRefused);
    QFETCH(bool, result);
    QFETCH(QString, notes);

    // change_seq is in none of the written data, so finding 5 there afterwards proves that the
    // document was merged and not replaced.
    backend()->documents().seed(casePath(), MapFieldValue{{"notes", text("kept")}, {"change_seq", FieldValue::Integer(5)}});
    // A folder with the file's name makes the file impossible to open for writing, without
    // depending on file permissions.
    if (fileBlocked)
        QVERIFY(QDir().mkpath(caseCacheFolder() + QStringLiteral("/caseInfo.dat")));
    if (mergeRefused)
        backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("set"), casePath(), localcloud::Fault::failing(14));
    const auto provider = std::make_shared<Provider>(caseId);
    const QJsonObject caseInfo{{QStringLiteral("id"), caseId},
                               {QStringLiteral("owner_uid"), userId},
                               {QStringLiteral("firstName"), QStringLiteral("Ada")},
                               {QStringLiteral("notes"), QStringLiteral("typed here")},
                               {QStringLiteral("isSample"), sample}};
    MapFieldValue extra;
    // The extra fields repeat the key "notes" on purpose: they have to win over the case
    // information in the cloud, while the local file checked below still holds "typed here".
    if (extraFields)
        extra = {{"createdAt", FieldValue::Timestamp(firebase::Timestamp(1'700'000'000, 0))}, {"notes", text("from the caller")}};

    LogWatch refused(QStringLiteral("Error writing case metadata:"));
    QCOMPARE(resultOf(provider->writeCaseDocument(caseInfo, extra)), result);

    const std::optional<MapFieldValue> document = stored(casePath());
    QCOMPARE(storedText(document, "notes"), notes);
    QCOMPARE(document->at("change_seq").integer_value(), 5);
    QCOMPARE(bool(document->count("createdAt")), extraFields);
    // Only an accepted merge tells the provider that the document exists. A sample never asks and
    // a refused merge proves nothing, so both leave the state unknown.
    const bool merged = !sample && !mergeRefused;
    QCOMPARE(storedText(document, "firstName"), merged ? QStringLiteral("Ada") : QStringLiteral("<absent>"));
    QCOMPARE(provider->remoteCaseDocumentState(), merged ? int(Provider::RemotePresent) : int(Provider::RemoteUnknown));
    QCOMPARE(refused.count(), mergeRefused ? 1 : 0);

    QFile file(caseCacheFolder() + QStringLiteral("/caseInfo.dat"));
    // In these rows the path is a folder, so there is no file to decode.
    if (fileBlocked)
        return;
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is not plain JSON and has to be decoded with the application's key first. It holds
    // the caller's values even in the refused and sample rows, where the cloud keeps its old ones.
    const QJsonObject local = QJsonDocument::fromJson(GMCaseInfoFrame::decode(file, GMAppConstants::caseInfoKey())).object();
    QCOMPARE(local.value(QLatin1StringView("firstName")).toString(), QStringLiteral("Ada"));
    QCOMPARE(local.value(QLatin1StringView("notes")).toString(), QStringLiteral("typed here"));
    // Case documents do not go through the outbox, not even when the merge was refused.
    QVERIFY(outboxEntries(caseCacheFolder()).isEmpty());
}

void TestFirebaseCaseDataProviderWrites::caseInformationFileIsWrittenOffline()
{
    const auto provider = std::make_shared<Provider>(caseId);
    backend()->currentDevice()->setOnline(false);
    const QFuture<void> written = provider->writeCaseMetaData(
        {{QStringLiteral("id"), caseId}, {QStringLiteral("owner_uid"), userId}, {QStringLiteral("firstName"), QStringLiteral("Offline")}});
    // The future finishes while the device is still offline, so it stands for the local file and
    // does not wait for the cloud.
    QTRY_VERIFY(written.isFinished());
    QVERIFY(QFileInfo::exists(caseCacheFolder() + QStringLiteral("/caseInfo.dat")));
    // Reading the file back through the purely local provider shows that both providers share one
    // file format and folder.
    const auto reader = std::make_shared<GMLocalFileCaseDataProvider>(caseCacheFolder());
    QCOMPARE(resultOf(reader->readCaseMetaData()).value(QLatin1StringView("firstName")).toString(),
             QStringLiteral("Offline"));
    QVERIFY(!stored(casePath()));

    // The document reaches the cloud by itself after reconnecting, without a second write or a
    // call to the outbox.
    backend()->currentDevice()->setOnline(true);
    QTRY_COMPARE(storedText(stored(casePath()), "firstName"), QStringLiteral("Offline"));
}

void TestFirebaseCaseDataProviderWrites::providerGoneBeforeEncipheringWritesNothing()
{
    auto provider = std::make_shared<Provider>(caseId);
    // The pool has to be blocked before the write starts. The enciphering job then still waits in
    // the queue when reset() drops the last reference to the provider, and runs only after
    // release().
    CpuPoolBlock block;
    const QFuture<bool> written = provider->writeCaseDocument({{QStringLiteral("firstName"), QStringLiteral("Gone")}}, {});
    provider.reset();
    block.release();

    // The future must still finish, with false, or a caller waiting for it would hang.
    QVERIFY(!resultOf(written));
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QVERIFY(!QFileInfo::exists(caseCacheFolder() + QStringLiteral("/caseInfo.dat")));
    QVERIFY(!stored(casePath()));
}

void TestFirebaseCaseDataProviderWrites::closedProviderWritesNothing_data()
{
    QTest::addColumn<QString>("write");

    QTest::newRow("case information") << "case information";
    QTest::newRow("case photo") << "case photo";
    QTest::newRow("scene thumbnail") << "scene thumbnail";
}

// A case is deleted, its provider closed and its folder removed, while a write of the provider
// still waits for the CPU pool to encode: once encoded, it must neither bring back the folder
// nor reach the cloud.
void TestFirebaseCaseDataProviderWrites::closedProviderWritesNothing()
{
    QFETCH(QString, write);

    const auto provider = std::make_shared<Provider>(caseId);
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // Declared outside the block scope because it is waited for after the pool is free again. The
    // order inside the scope is the point of the test: start the write, close the provider, remove
    // the folder, and only then, at the closing brace, let the encoding run.
    QFuture<void> written;
    {
        CpuPoolBlock block;
        if (write == u"case information")
            written = provider->writeCaseMetaData({{QStringLiteral("firstName"), QStringLiteral("Deleted")}});
        else if (write == u"case photo")
            written = provider->setCasePhoto(image, QByteArray("exif"), RequiredFrontal);
        else
            written = provider->setThumbnailForScene(image, sceneA);
        provider->close();
        QVERIFY(QDir(caseCacheFolder()).removeRecursively());
    }

    // A finished job may post events to the main thread, and those may start more work. Hence the
    // second wait after processEvents(), before concluding that nothing was written.
    QTRY_VERIFY(written.isFinished());
    QVERIFY(waitQuiet());
    QCoreApplication::processEvents();
    QVERIFY(waitQuiet());
    QVERIFY(!QFileInfo::exists(caseCacheFolder()));
    QVERIFY(!stored(casePath()));
    // Zero removed files means that no upload arrived under the case folder.
    QCOMPARE(backend()->files().removeTree(remotePath(QString())), 0);
}

void TestFirebaseCaseDataProviderWrites::sceneListWrite_data()
{
    QTest::addColumn<bool>("documentExists");

    QTest::newRow("existing case document") << true;
    QTest::newRow("missing case document") << false;
}

void TestFirebaseCaseDataProviderWrites::sceneListWrite()
{
    QFETCH(bool, documentExists);
    if (documentExists)
        backend()->documents().seed(casePath(), MapFieldValue{{"firstName", text("Ada")}});
    const auto provider = std::make_shared<Provider>(caseId);
    // One good entry, one element that is no object, and one object whose name is a number and
    // which has no data type. The local file must keep all three as given; the cloud list is
    // cleaned up.
    const QJsonArray list{sceneEntry(sceneA.toString(), QStringLiteral("Smile")), 7,
                          QJsonObject{{QStringLiteral("scene_id"), sceneB.toString()}, {QStringLiteral("name"), 3}}};

    LogWatch failed(QStringLiteral("Failed to write scene metadata to Firestore:"));
    // The future finishes even if the case document is missing. That failure shows only as one log
    // line, and the local file is written all the same.
    const QFuture<void> written = provider->writeScenesMetaData(list);
    QTRY_VERIFY(written.isFinished());

    QFile side(caseCacheFolder() + QStringLiteral("/scenesInfo.json"));
    QVERIFY(side.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(side.readAll()).array(), list);
    QCOMPARE(failed.count(), documentExists ? 0 : 1);
    // The write updates an existing document and must not create one that would hold nothing but
    // the scene list.
    if (!documentExists) {
        QVERIFY(!stored(casePath()));
        return;
    }
    // The cloud list has two entries for three elements: the 7 is dropped, the name 3 becomes an
    // empty text, and the missing data type is left out instead of being filled with a default.
    const std::vector<FieldValue> expected{
        sceneEntryField(sceneA, "Smile"),
        FieldValue::Map({{"scene_id", FieldValue::String(sceneB.toString().toStdString())}, {"name", text("")}})};
    QVERIFY(stored(casePath())->at("scenes_meta") == FieldValue::Array(expected));
}

void TestFirebaseCaseDataProviderWrites::activeSceneWrite_data()
{
    QTest::addColumn<QString>("sceneId");
    QTest::addColumn<bool>("documentExists");

    QTest::newRow("scene id") << sceneA.toString() << true;
    QTest::newRow("empty id") << QString() << true;
    QTest::newRow("missing case document") << sceneA.toString() << false;
}

// An empty id is stored as an empty text, replacing "before", and not skipped. With no case
// document the write logs one failure, creates nothing and still finishes.
void TestFirebaseCaseDataProviderWrites::activeSceneWrite()
{
    QFETCH(QString, sceneId);
    QFETCH(bool, documentExists);
    if (documentExists)
        backend()->documents().seed(casePath(), MapFieldValue{{"active_scene_id", text("before")}});
    const auto provider = std::make_shared<Provider>(caseId);

    LogWatch failed(QStringLiteral("Failed to write active scene id:"));
    const QFuture<void> written = provider->writeActiveSceneId(sceneId);
    QTRY_VERIFY(written.isFinished());

    QCOMPARE(failed.count(), documentExists ? 0 : 1);
    QCOMPARE(storedText(stored(casePath()), "active_scene_id"), documentExists ? sceneId : QStringLiteral("<absent>"));
}

void TestFirebaseCaseDataProviderWrites::variationsListenerReportsConfirmedChangesOnly()
{
    const QJsonArray list{sceneEntry(sceneA.toString(), QStringLiteral("First"))};
    backend()->documents().seed(casePath(), MapFieldValue{{"scenes_meta", FieldValue::Array({sceneEntryField(sceneA, "First")})},
                                                          {"active_scene_id", FieldValue::String(sceneA.toString().toStdString())}});
    const auto provider = std::make_shared<Provider>(caseId);
    QList<Snapshot> reports;
    // The list and id passed in are the state the provider compares against. They match the seeded
    // document, so the first snapshot from the server brings no report.
    provider->startListeningToVariations(list, sceneA.toString(), [&reports](const Snapshot &snapshot) {
        // Reports have to arrive on the main thread, which is why the list is filled without a
        // lock. A failed check returns from the lambda only, leaving the report out.
        QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
        reports.append(snapshot);
    });
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCOMPARE(reports.size(), 0);

    // Another device switches the variation.
    asOtherDevice([](const firebase::firestore::DocumentReference &document) {
        return document.Update({{"active_scene_id", FieldValue::String(sceneB.toString().toStdString())}});
    });
    QTRY_COMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).activeSceneId, sceneB.toString());
    // The two flags tell which part changed. The unchanged list is still carried along, so a
    // receiver has to look at the flags and not at whether the list is empty.
    QVERIFY(reports.at(0).hasActiveSceneId);
    QVERIFY(!reports.at(0).hasScenesMeta);
    QCOMPARE(reports.at(0).scenesMeta, list);

    // This device's own write is reported only once the server has it.
    backend()->currentDevice()->setOnline(false);
    // Firestore shows a device its own pending write at once. The count staying at 1 while offline
    // proves that such a snapshot is held back until the server confirms it.
    const QFuture<void> ownWrite = provider->writeActiveSceneId(sceneA.toString());
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCOMPARE(reports.size(), 1);
    backend()->currentDevice()->setOnline(true);
    QTRY_VERIFY(ownWrite.isFinished());
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports.at(1).activeSceneId, sceneA.toString());

    // Another device adds a variation: the list changes, the active id does not.
    asOtherDevice([](const firebase::firestore::DocumentReference &document) {
        return document.Update({{"scenes_meta", FieldValue::Array({sceneEntryField(sceneA, "First"), sceneEntryField(sceneB, "Second")})}});
    });
    QTRY_COMPARE(reports.size(), 3);
    QVERIFY(reports.at(2).hasScenesMeta);
    QVERIFY(!reports.at(2).hasActiveSceneId);
    QCOMPARE(reports.at(2).scenesMeta, (QJsonArray{list.at(0), sceneEntry(sceneB.toString(), QStringLiteral("Second"))}));

    provider->stopListeningToVariations();
    asOtherDevice([](const firebase::firestore::DocumentReference &document) {
        return document.Update({{"active_scene_id", FieldValue::String(sceneB.toString().toStdString())}});
    });
    QVERIFY(localcloud::Backend::waitIdle(10000));
    // Delivers any callback still queued for the main thread; without this the count could look
    // right merely because a report had not been handed over yet.
    QCoreApplication::processEvents();
    QCOMPARE(reports.size(), 3);
}

void TestFirebaseCaseDataProviderWrites::cachedSnapshotIsNotReported()
{
    backend()->documents().seed(casePath(), MapFieldValue{{"owner_uid", FieldValue::String(userId.toStdString())},
                                                          {"active_scene_id", text("in the cloud")}});
    const auto provider = std::make_shared<Provider>(caseId);
    // The read leaves the document in this device's cache.
    QVERIFY(!resultOf(provider->readCaseMetaData()).isEmpty());
    backend()->currentDevice()->setOnline(false);
    QList<Snapshot> reports;
    // The held id differs from the cached "in the cloud", so a cached snapshot would be reported
    // here if it were not filtered out. Matching values would prove nothing.
    provider->startListeningToVariations({}, QStringLiteral("held here"),
                                         [&reports](const Snapshot &snapshot) { reports.append(snapshot); });
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCoreApplication::processEvents();
    QCOMPARE(reports.size(), 0);

    backend()->currentDevice()->setOnline(true);
    // Once online, the confirmed snapshot differs from the held id and is reported, once. The
    // second wait below catches a repeated report.
    QTRY_COMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).activeSceneId, QStringLiteral("in the cloud"));
    QVERIFY(!reports.at(0).hasScenesMeta);
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCoreApplication::processEvents();
    QCOMPARE(reports.size(), 1);
}

// The rules for a cloud entry: a missing or non-text data type becomes the default, a scene id
// that is not text becomes empty, and an entry without a name or one that is not a map is dropped.
void TestFirebaseCaseDataProviderWrites::variationListConversion_data()
{
    QTest::addColumn<FieldValue>("element");
    QTest::addColumn<QJsonArray>("expected");

    const QString id = sceneB.toString();
    QTest::newRow("complete entry") << sceneEntryField(sceneB, "Second") << QJsonArray{sceneEntry(id, QStringLiteral("Second"))};
    QTest::newRow("missing data type")
        << FieldValue::Map({{"scene_id", FieldValue::String(id.toStdString())}, {"name", text("Second")}})
        << QJsonArray{sceneEntry(id, QStringLiteral("Second"))};
    QTest::newRow("data type not text")
        << FieldValue::Map({{"scene_id", FieldValue::String(id.toStdString())}, {"name", text("Second")},
                            {"scene_data_type", FieldValue::Boolean(true)}})
        << QJsonArray{sceneEntry(id, QStringLiteral("Second"))};
    // The number 12 is not turned into the text "12"; the entry stays in the list with an empty
    // id.
    QTest::newRow("integer scene id")
        << FieldValue::Map({{"scene_id", FieldValue::Integer(12)}, {"name", text("Second")}, {"scene_data_type", text("x")}})
        << QJsonArray{sceneEntry(QString(), QStringLiteral("Second"), QStringLiteral("x"))};
    QTest::newRow("missing name") << FieldValue::Map({{"scene_id", FieldValue::String(id.toStdString())}}) << QJsonArray();
    QTest::newRow("not a map") << text("loose") << QJsonArray();
}

void TestFirebaseCaseDataProviderWrites::variationListConversion()
{
    QFETCH(FieldValue, element);
    QFETCH(QJsonArray, expected);
    backend()->documents().seed(casePath(), MapFieldValue{{"scenes_meta", FieldValue::Array({sceneEntryField(sceneA, "First")})}});
    const auto provider = std::make_shared<Provider>(caseId);
    QList<Snapshot> reports;
    // The starting list holds sceneA, so every row's result differs from it, including the rows
    // that convert to an empty list. Each therefore gives exactly one report, and a list that
    // became empty counts as a change.
    provider->startListeningToVariations(QJsonArray{sceneEntry(sceneA.toString(), QStringLiteral("First"))}, QString(),
                                         [&reports](const Snapshot &snapshot) { reports.append(snapshot); });
    QVERIFY(localcloud::Backend::waitIdle(10000));

    asOtherDevice([element](const firebase::firestore::DocumentReference &document) {
        return document.Update({{"scenes_meta", FieldValue::Array({element})}});
    });
    QTRY_COMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).scenesMeta, expected);
    QVERIFY(reports.at(0).hasScenesMeta);
}

void TestFirebaseCaseDataProviderWrites::sceneDeletion_data()
{
    QTest::addColumn<bool>("textures");
    QTest::addColumn<bool>("offline");

    QTest::newRow("without tooth textures") << false << false;
    QTest::newRow("tooth textures with a subfolder") << true << false;
    QTest::newRow("offline") << true << true;
}

void TestFirebaseCaseDataProviderWrites::sceneDeletion()
{
    QFETCH(bool, textures);
    QFETCH(bool, offline);
    const QString json = sceneA.toString() + QStringLiteral(".json");
    const QString thumbnail = QStringLiteral("thumbnails/") + sceneA.toString() + QStringLiteral(".jpg");
    const QString textureFolder = QStringLiteral("teethTextures/") + sceneA.toString();
    const QString texture = textureFolder + QStringLiteral("/1_upper.jpg");
    const QString nested = textureFolder + QStringLiteral("/old/2_lower.jpg");
    // The files the deletion has to remove on both sides and, while offline, queue in the outbox.
    // The nested texture is left out because it is handled differently.
    QStringList mirrored{json, thumbnail};
    if (textures)
        mirrored.append(texture);

    const auto provider = std::make_shared<Provider>(caseId);
    for (const QString &path : std::as_const(mirrored))
        provider->writeBundleFile(path, "bytes");
    provider->writeSceneData(sceneA, "scene");
    // The futures of the writes above are dropped, so this wait is what ensures that the files and
    // the scene document are in the cloud before the deletion starts.
    QVERIFY(localcloud::Backend::waitIdle(10000));
    // The nested file is placed on both sides by hand. Its local copy goes with the texture
    // folder, but its cloud copy has to survive the deletion, as the last check shows.
    if (textures) {
        writeCaseCacheFile(nested, "local only");
        backend()->files().write(remotePath(nested), "remote copy", QStringLiteral("image/jpeg"));
    }
    QVERIFY(stored(scenePath(sceneA)));
    writeCaseCacheFile(sceneA.toString() + QStringLiteral(".scene"), "unsent edit");
    if (offline)
        backend()->currentDevice()->setOnline(false);

    // The local checks follow at once, without running the event loop: the files have to be gone
    // by the time the call returns. Only the cloud part is left to the future.
    const QFuture<bool> deleted = provider->deleteSceneData(sceneA);
    QVERIFY(!QFileInfo::exists(caseCacheFolder() + u'/' + sceneA.toString() + QStringLiteral(".scene")));
    for (const QString &path : std::as_const(mirrored))
        QVERIFY2(!QFileInfo::exists(caseCacheFolder() + u'/' + path), qPrintable(path));
    QVERIFY(!QFileInfo::exists(caseCacheFolder() + u'/' + textureFolder));
    // Offline, the future stays open until the server has deleted the scene document. The outbox
    // holds just the three file paths, with no entry for the scene itself.
    if (offline) {
        QVERIFY(localcloud::Backend::waitIdle(10000));
        QVERIFY(!deleted.isFinished());
        mirrored.sort();
        QCOMPARE(outboxPaths(caseCacheFolder()), mirrored);
        backend()->currentDevice()->setOnline(true);
    }

    QVERIFY(resultOf(deleted));
    QVERIFY(!stored(scenePath(sceneA)));
    // The future covers the scene document and not the queued file deletions, so after the offline
    // row the outbox is drained explicitly before its contents are checked.
    if (offline)
        provider->drainOutbox(false);
    QTRY_VERIFY(outboxEntries(caseCacheFolder()).isEmpty());
    for (const QString &path : std::as_const(mirrored))
        QTRY_VERIFY2(!backend()->files().object(remotePath(path)), qPrintable(path));
    // Only files directly in the texture folder are the scene's mirrored textures.
    QCOMPARE(bool(backend()->files().object(remotePath(nested))), textures);
}

void TestFirebaseCaseDataProviderWrites::purgeActsLocallyOnly()
{
    const QString json = sceneA.toString() + QStringLiteral(".json");
    const QString thumbnail = QStringLiteral("thumbnails/") + sceneA.toString() + QStringLiteral(".jpg");
    const QString texture = QStringLiteral("teethTextures/") + sceneA.toString() + QStringLiteral("/1_upper.jpg");
    const QString otherThumbnail = QStringLiteral("thumbnails/") + sceneB.toString() + QStringLiteral(".jpg");
    backend()->documents().seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob("cloud scene")}});
    const auto provider = std::make_shared<Provider>(caseId);
    // Being offline keeps all four uploads in the outbox, so the purge has entries to choose from.
    backend()->currentDevice()->setOnline(false);
    for (const QString &path : {json, thumbnail, texture, otherThumbnail})
        provider->writeBundleFile(path, "bytes");
    writeCaseCacheFile(sceneA.toString() + QStringLiteral(".scene"), "scene");
    QVERIFY(localcloud::Backend::waitIdle(10000));

    // Removes the scene's local files before returning and drops the queued uploads of its JSON
    // file and thumbnail: four entries before, two after. The texture's entry remains although its
    // local file is gone.
    provider->purgeSceneAssets(sceneA);

    QVERIFY(!QFileInfo::exists(caseCacheFolder() + u'/' + sceneA.toString() + QStringLiteral(".scene")));
    for (const QString &path : {json, thumbnail})
        QVERIFY2(!QFileInfo::exists(caseCacheFolder() + u'/' + path), qPrintable(path));
    QVERIFY(!QFileInfo::exists(caseCacheFolder() + QStringLiteral("/teethTextures/") + sceneA.toString()));
    // Texture uploads are not the purge's to drop; the other scene's entry stays too.
    QCOMPARE(outboxPaths(caseCacheFolder()), (QStringList{texture, otherThumbnail}));

    QVERIFY(stored(scenePath(sceneA))->at("scene_data") == blob("cloud scene"));
}

void TestFirebaseCaseDataProviderWrites::closeKeepsTheOutboxForTheNextProvider()
{
    const QString otherThumbnail = QStringLiteral("thumbnails/") + sceneB.toString() + QStringLiteral(".jpg");
    backend()->documents().seed(casePath(), MapFieldValue{{"active_scene_id", text("first")}});
    auto provider = std::make_shared<Provider>(caseId);
    int reports = 0;
    provider->startListeningToVariations({}, QStringLiteral("first"), [&reports](const Snapshot &) { ++reports; });
    // Holding the call at the gate keeps the upload under way. The wait for one call in flight
    // ensures that close() really comes in the middle of it and not before it began.
    backend()->gates().hold(QStringLiteral("storage"), QStringLiteral("putFile"));
    const QFuture<void> upload = provider->writeBundleFile(otherThumbnail, "bytes");
    QTRY_COMPARE(backend()->gates().inFlight(QStringLiteral("storage"), QStringLiteral("putFile")), 1);

    // Closing twice is deliberate: the second call must change nothing.
    provider->close();
    provider->close();
    // The upload may now go on, but it ends after the close. Its future still finishes, while the
    // entry stays in the outbox for a later provider to deal with.
    backend()->gates().release(QStringLiteral("storage"), QStringLiteral("putFile"));
    QTRY_VERIFY(upload.isFinished());
    asOtherDevice([](const firebase::firestore::DocumentReference &document) {
        return document.Update({{"active_scene_id", text("second")}});
    });
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCoreApplication::processEvents();
    // The other device's change would have been reported had the listener survived the close.
    QCOMPARE(reports, 0);
    QCOMPARE(outboxPaths(caseCacheFolder()), QStringList{otherThumbnail});

    // A new provider for the same case picks up the stored outbox by itself; no call to
    // drainOutbox() is needed.
    provider = std::make_shared<Provider>(caseId);
    QTRY_VERIFY(outboxEntries(caseCacheFolder()).isEmpty());
    QVERIFY(backend()->files().object(remotePath(otherThumbnail)));
}

// The guiless main creates only a QCoreApplication, which is enough for the event loop and for
// QImage. The moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestFirebaseCaseDataProviderWrites)
#include "tst_firebasecasedataproviderwrites.moc"
