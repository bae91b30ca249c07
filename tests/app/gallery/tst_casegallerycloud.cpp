/*
 * Checks what CaseGalleryModel does with the lists its cloud gallery delivers and with deletions,
 * against a localcloud backend in a temporary folder. Some tests sign out and emit a list by hand
 * through deliver(), which fixes its content and flags; the others stay signed in, seed documents
 * and wait for real deliveries. m_other plays the user's second device, and makeCurrent() selects
 * the device that Firestore calls act for, so each switch is followed by a switch back. The
 * backend lasts for the whole run, while documents and gallery folder start afresh per test. The
 * gallery file is read after the model is destroyed, when its content is final.
 */
#include "../../platform/cloud/CloudTestSupport.h"
#include "../../support/LogRecorder.h"
#include "GalleryFixture.h"
#include "GMShuttingDown.h"
#include "cloud/FirebaseCaseGallery.h"
#include "cloud/SyncOutbox.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseMetadata.h"

#include "firebase/app.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Faults.h"
#include "localcloud/FunctionRegistry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;
using galleryfixture::caseA;
using galleryfixture::caseB;
using galleryfixture::caseC;
using galleryfixture::loadedModel;

namespace {

// The same id is the last part of GalleryRoot's path and the owner_uid of the case documents, so
// the signed-in user, the folder and the cases belong together.
const QString userId = QStringLiteral("ada-uid");
const QString configPath = QStringLiteral("gmr_config/cloud_config");

// The document name is the case id with its braces, exactly as the gallery file spells it.
QString casePath(const QString &caseId)
{
    return QStringLiteral("gmr_cases/") + caseId;
}

// The smallest document the tests use: an id and the signed-in user as owner. Tests that compare
// or change further fields add them to the returned map.
MapFieldValue caseDocument(const QString &caseId)
{
    return {{"id", FieldValue::String(caseId.toStdString())}, {"owner_uid", FieldValue::String(userId.toStdString())}};
}

// Values keep the JSON type they are given, so a storageType of "0" stays a string, as the gallery
// file stores it. A key given twice keeps its last value.
QJsonObject keys(std::initializer_list<std::pair<QString, QJsonValue>> values)
{
    QJsonObject object;
    for (const auto &[key, value] : values)
        object.insert(key, value);
    return object;
}

// Looks the cloud gallery up among the model's child objects. The result is null while there is
// none, for instance after teardownCloudGallery(), so callers that may run then have to check it.
FirebaseCaseGallery *cloudGalleryOf(const CaseGalleryModel &model)
{
    return model.findChild<FirebaseCaseGallery *>();
}

// A cloud entry as the cloud gallery builds it from a case document.
QPointer<GMCaseMetadata> cloudEntry(const CaseGalleryModel &model, const QString &caseId, QJsonObject values = {})
{
    values.insert(QStringLiteral("id"), caseId);
    // The cloud gallery is the parent at first. The model then either takes the entry over as a
    // new row or drops it after merging its values.
    auto *entry = new GMCaseMetadata(values.toVariantMap(), cloudGalleryOf(model));
    entry->setStorageType(GMCaseMetadata::CloudStorage);
    return entry;
}

// Hands the model a list as its cloud gallery delivers one.
void deliver(const CaseGalleryModel &model, const QList<QPointer<GMCaseMetadata>> &entries,
             const QSet<QUuid> &confirmedIds, bool fromServer)
{
    FirebaseCaseGallery *gallery = cloudGalleryOf(model);
    // QVERIFY in a helper leaves only the helper. The test is marked as failed, but its remaining
    // lines still run.
    QVERIFY(gallery);
    // The tests check the model right after this call, without running the event loop, so they
    // rely on the signal being handled before emit returns.
    emit gallery->casesFetched(entries, confirmedIds, fromServer);
}

// The cases the gallery keeps as deleted until the cloud has deleted them.
QStringList pendingCloudDeletes()
{
    QStringList ids;
    // A missing file reads as no bytes, which parse to an empty array. An empty result therefore
    // does not tell whether the file exists.
    const QJsonArray entries =
        QJsonDocument::fromJson(galleryfixture::readAll(CaseGalleryModel::pendingCloudDeletesFilePath())).array();
    for (const QJsonValue &entry : entries)
        ids.append(entry[QStringLiteral("id")].toString());
    return ids;
}

// Turns each dataChanged signal into one string of its role numbers, in the order they were
// emitted: a signal with the roles 266, 265 and 269 becomes "266,265,269". Comparing the lists
// checks the number of signals and their roles at once.
QStringList roleListsOf(const QSignalSpy &changed)
{
    QStringList lists;
    // The roles are the third argument of dataChanged, after the first and last index.
    for (const QList<QVariant> &arguments : changed) {
        QStringList roles;
        for (const int role : arguments.at(2).value<QList<int>>())
            roles.append(QString::number(role));
        lists.append(roles.join(u','));
    }
    return lists;
}

// The gallery's case signals in the order they came.
class CaseSignals
{
public:
    // Both signals go into one list because their order matters to the tests, and two separate
    // spies would not show it. The lambdas capture this; the QObject member rules out copies and
    // ends the connections together with the recorder.
    explicit CaseSignals(CaseGalleryModel *model)
    {
        QObject::connect(model, &CaseGalleryModel::caseDeletedElsewhere, &m_receiver,
                         [this](const QString &caseId) { m_events.append(QStringLiteral("elsewhere ") + caseId); });
        QObject::connect(model, &CaseGalleryModel::caseDeleted, &m_receiver,
                         [this](const QString &caseId) { m_events.append(QStringLiteral("deleted ") + caseId); });
    }

    QStringList events() const { return m_events; }

private:
    QObject m_receiver;
    QStringList m_events;
};

} // namespace

class TestCaseGalleryCloud : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void mergeOfAListedCase_data();
    void mergeOfAListedCase();
    void cloudOnlyCaseIsListedWithoutSaving();
    void removalOfCasesMissingFromTheList_data();
    void removalOfCasesMissingFromTheList();
    void unreadableBundlesAreSettledOnce_data();
    void unreadableBundlesAreSettledOnce();
    void followsTheOtherDevice();
    void stopAndTeardownEndDeliveries_data();
    void stopAndTeardownEndDeliveries();
    void caseDocumentIsWrittenWhileTheCloudGalleryLives();
    void caseTheCloudKeepsIsListedAgain_data();
    void caseTheCloudKeepsIsListedAgain();
    void deleteMadeOfflineIsCarriedOutOnline_data();
    void deleteMadeOfflineIsCarriedOutOnline();
    void localDeleteKeepsWhatTheCloudLacks_data();
    void localDeleteKeepsWhatTheCloudLacks();
    void localDeleteOfACaseOpenedOffline_data();
    void localDeleteOfACaseOpenedOffline();

private:
    localcloud::Backend *backend() const { return localcloud::Backend::current(); }
    // Deliveries here come only from the test: without a signed-in user nothing is listened to.
    void signOut() const { cloudtest::signInAs(QString()); }
    // Waits for the backend to finish its work, then runs the event loop once so that results
    // queued for this thread reach the model. The order matters: events handled before the backend
    // is idle could miss its last results.
    void settle() const
    {
        QVERIFY(localcloud::Backend::waitIdle(10000));
        QCoreApplication::processEvents();
    }

    // Holds the backend's files for the whole run, apart from the gallery root that each test
    // gets.
    QTemporaryDir m_folder;
    std::unique_ptr<firebase::App> m_app;
    // Both come from the backend and are not deleted here. They are usable until cleanupTestCase()
    // closes the backend.
    localcloud::Device *m_self = nullptr;
    localcloud::Device *m_other = nullptr;
    std::optional<galleryfixture::GalleryRoot> m_root;
};

// The backend is opened before the App is created; cleanupTestCase() takes them down in the
// reverse order.
void TestCaseGalleryCloud::initTestCase()
{
    QVERIFY(m_folder.isValid());
    localcloud::Backend::open(m_folder.filePath(QStringLiteral("backend")));
    m_app.reset(firebase::App::Create());
    m_self = backend()->currentDevice();
    // The second device signs in as the same user, so what it writes belongs to the gallery under
    // test. It has to be current while signing in, because the sign-in applies to the current
    // device.
    m_other = backend()->addDevice();
    m_other->makeCurrent();
    cloudtest::signInAs(userId);
    m_self->makeCurrent();
}

// Signs in again because many tests sign out.
void TestCaseGalleryCloud::init()
{
    cloudtest::signInAs(userId);
    // A list of excluded cases left by an earlier test would go on hiding its cases from later
    // ones.
    backend()->documents().removeTree(QStringLiteral("gmr_config"));
    for (const QString &caseId : {caseA, caseB, caseC})
        backend()->documents().removeTree(casePath(caseId));
    m_root.emplace();
}

void TestCaseGalleryCloud::cleanup()
{
    m_root.reset();
    // The flag belongs to the process, not to a model, so it is cleared for the next test, which
    // has to start as a running program.
    gmShuttingDown().store(false);
    // A failed check returns from the test at once, possibly while the other device is current or
    // this one is offline. Both are restored here for the next test.
    m_self->makeCurrent();
    m_self->setOnline(true);
    // Writes held back while offline go out now. Waiting for them keeps them from arriving after
    // the next init() has removed the documents.
    QVERIFY(localcloud::Backend::waitIdle(10000));
}

void TestCaseGalleryCloud::cleanupTestCase()
{
    m_app.reset();
    localcloud::Backend::close();
}

// local holds the keys of the gallery entry, and cloudLastOpened is the time in the delivered one,
// with -1 leaving it out. changedRoles has one string per expected dataChanged signal, so an empty
// list means no signal. saved tells whether the gallery file must differ at the end.
void TestCaseGalleryCloud::mergeOfAListedCase_data()
{
    QTest::addColumn<QJsonObject>("local");
    QTest::addColumn<qint64>("cloudLastOpened");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QStringList>("changedRoles");
    QTest::addColumn<int>("storageType");
    QTest::addColumn<qint64>("lastOpened");
    QTest::addColumn<bool>("saved");

    const QString confirmedKey = QStringLiteral("confirmedInCloud");
    const QString storageKey = QStringLiteral("storageType");
    const QString openedKey = QStringLiteral("lastOpened");
    // The entry goes from type 0 to 1 because the server confirmed the case. Its time stays 2000,
    // since the 1000 from the cloud is older.
    QTest::newRow("local case becomes a cloud case")
        << keys({{storageKey, "0"}, {openedKey, "2000"}}) << qint64(1000) << true << QStringList{"265"} << 1
        << qint64(2000) << true;
    // The later time wins: 1000 here against 2000 in the cloud gives 2000, with one signal and a
    // changed file.
    QTest::newRow("newer time from the cloud")
        << keys({{storageKey, "1"}, {openedKey, "1000"}, {confirmedKey, true}}) << qint64(2000) << true
        << QStringList{"263"} << 1 << qint64(2000) << true;
    // The reverse: 2000 against 1000 stays 2000, and as nothing else differs there is neither a
    // signal nor a save.
    QTest::newRow("older time from the cloud")
        << keys({{storageKey, "1"}, {openedKey, "2000"}, {confirmedKey, true}}) << qint64(1000) << true
        << QStringList() << 1 << qint64(2000) << false;
    QTest::newRow("no time in the cloud")
        << keys({{storageKey, "1"}, {openedKey, "2000"}, {confirmedKey, true}}) << qint64(-1) << true
        << QStringList() << 1 << qint64(2000) << false;
    // Listed from this computer's own writes only: not in the cloud yet.
    QTest::newRow("newer time for a local case the server does not have")
        << keys({{storageKey, "0"}, {openedKey, "1000"}}) << qint64(2000) << false << QStringList{"263"} << 0
        << qint64(2000) << true;
    QTest::newRow("local case the server does not have")
        << keys({{storageKey, "0"}, {openedKey, "2000"}}) << qint64(1000) << false << QStringList() << 0
        << qint64(2000) << false;
    QTest::newRow("sample case stays local")
        << keys({{storageKey, "0"}, {openedKey, "2000"}, {QStringLiteral("isSampleCase"), true}}) << qint64(1000)
        << false << QStringList() << 0 << qint64(2000) << false;
    // Only the confirmation is new. It raises no dataChanged signal, yet it has to reach the file,
    // because later removals depend on it.
    QTest::newRow("first confirmation by the server")
        << keys({{storageKey, "1"}, {openedKey, "2000"}}) << qint64(1000) << true << QStringList() << 1
        << qint64(2000) << true;
}

void TestCaseGalleryCloud::mergeOfAListedCase()
{
    QFETCH(QJsonObject, local);
    QFETCH(qint64, cloudLastOpened);
    QFETCH(bool, confirmed);
    QFETCH(QStringList, changedRoles);
    QFETCH(int, storageType);
    QFETCH(qint64, lastOpened);
    QFETCH(bool, saved);

    // Has to come before the model is created, so that no real list mixes with the one delivered
    // by hand.
    signOut();
    auto model = loadedModel({galleryfixture::entry(caseA, QStringLiteral("Ada"), local)});
    QVERIFY(model);
    // Read once the model is loaded, so the comparison at the end covers only what the delivery
    // changed.
    const QByteArray stored = galleryfixture::readAll(CaseGalleryModel::galleryFilePath());
    const QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    const QSignalSpy fetched(model.get(), &CaseGalleryModel::cloudCasesFetched);
    // The gallery entry has no face data of its own, so hasFaceData() below shows that the value
    // was taken from the delivered entry.
    QJsonObject cloud{{QStringLiteral("frontalFaceData"), QStringLiteral("ZmFjZQ==")}};
    if (cloudLastOpened >= 0)
        cloud.insert(QStringLiteral("lastOpened"), cloudLastOpened);
    const QPointer<GMCaseMetadata> cloudCase = cloudEntry(*model, caseA, cloud);

    // fromServer is false in every row: whether a case counts as confirmed follows from the set of
    // confirmed ids, not from this flag.
    deliver(*model, {cloudCase}, confirmed ? QSet<QUuid>{QUuid(caseA)} : QSet<QUuid>(), false);

    QCOMPARE(fetched.count(), 1);
    QCOMPARE(model->rowCount(), 1);
    const QPointer<GMCaseMetadata> listed = model->caseAt(0);
    // For a case already listed the model keeps its own entry object and copies values into it, so
    // pointers to the listed entry don't switch to the cloud's.
    QVERIFY(listed.data() != cloudCase.data());
    QCOMPARE(roleListsOf(changed), changedRoles);
    QCOMPARE(int(listed->storageType()), storageType);
    QCOMPARE(listed->lastOpened().toMSecsSinceEpoch(), lastOpened);
    QVERIFY(listed->hasFaceData());
    // Either source is enough: a confirmation already in the gallery file or one that comes with
    // this list.
    QCOMPARE(listed->isConfirmedInCloud(), local.value(QStringLiteral("confirmedInCloud")).toBool() || confirmed);
    // The cloud's entry is not kept.
    QTRY_VERIFY(cloudCase.isNull());

    // Destroying the model first means no later save can change the file between reading and
    // comparing.
    model.reset();
    const QByteArray written = galleryfixture::readAll(CaseGalleryModel::galleryFilePath());
    QCOMPARE(written != stored, saved);
}

void TestCaseGalleryCloud::cloudOnlyCaseIsListedWithoutSaving()
{
    signOut();
    auto model = loadedModel({galleryfixture::entry(caseA, QStringLiteral("Ada"))});
    QVERIFY(model);
    const QByteArray stored = galleryfixture::readAll(CaseGalleryModel::galleryFilePath());
    const QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    const QPointer<GMCaseMetadata> confirmedCase = cloudEntry(*model, caseB);
    const QPointer<GMCaseMetadata> pendingCase = cloudEntry(*model, caseC);
    // The list carries guarded pointers, and an entry may be deleted before the list is handled.
    // The dead one sits between two live ones, so the test also shows that the entries after it
    // are still processed.
    QPointer<GMCaseMetadata> goneCase = cloudEntry(*model, QUuid::createUuid().toString());
    delete goneCase;

    deliver(*model, {confirmedCase, goneCase, pendingCase}, {QUuid(caseB)}, true);

    QCOMPARE(inserted.count(), 2);
    QCOMPARE(galleryfixture::rowIds(*model), (QStringList{caseA, caseB, caseC}));
    // Unlike a merge, a new case takes over the delivered object itself, and the model becomes its
    // parent. Without that change of parent the entry would be destroyed with the cloud gallery.
    QCOMPARE(model->caseAt(1).data(), confirmedCase.data());
    QCOMPARE(confirmedCase->parent(), model.get());
    QVERIFY(confirmedCase->isConfirmedInCloud());
    // C was listed but is missing from the confirmed ids: it gets a row, but not the confirmation.
    QVERIFY(!pendingCase->isConfirmedInCloud());
    for (const int row : {1, 2}) {
        QCOMPARE(model->data(model->index(row), CaseGalleryModel::StorageTypeRole), QVariant(1));
        QCOMPARE(model->data(model->index(row), CaseGalleryModel::IsAvailableLocallyRole), QVariant(false));
    }
    model.reset();
    // A case that exists only in the cloud does not by itself cause a save, so the file still
    // names A alone.
    QCOMPARE(galleryfixture::readAll(CaseGalleryModel::galleryFilePath()), stored);
}

// A is removed only when three things hold: the list comes from the server, A was confirmed in the
// cloud before, and it is no sample case. Each of the last three rows breaks one of them.
void TestCaseGalleryCloud::removalOfCasesMissingFromTheList_data()
{
    QTest::addColumn<QJsonObject>("local");
    QTest::addColumn<bool>("fromServer");
    QTest::addColumn<bool>("removed");

    const QJsonObject confirmed{{QStringLiteral("confirmedInCloud"), true}, {QStringLiteral("storageType"), "1"}};
    // Equal to the confirmed entry except for the sample flag, so that flag alone decides this
    // row.
    QJsonObject sample = confirmed;
    sample.insert(QStringLiteral("isSampleCase"), true);
    QTest::newRow("server list") << confirmed << true << true;
    QTest::newRow("cached list") << confirmed << false << false;
    QTest::newRow("never confirmed") << QJsonObject{{QStringLiteral("storageType"), "1"}} << true << false;
    QTest::newRow("sample case") << sample << true << false;
}

void TestCaseGalleryCloud::removalOfCasesMissingFromTheList()
{
    QFETCH(QJsonObject, local);
    QFETCH(bool, fromServer);
    QFETCH(bool, removed);

    signOut();
    auto model = loadedModel({galleryfixture::entry(caseA, QStringLiteral("Ada"), local),
                              galleryfixture::entry(caseB, QStringLiteral("Bea"), local)});
    QVERIFY(model);
    const CaseSignals caseSignals(model.get());

    // Lists B alone, which leaves A as the missing case.
    deliver(*model, {cloudEntry(*model, caseB)}, {QUuid(caseB)}, fromServer);

    const QStringList remaining = removed ? QStringList{caseB} : QStringList{caseA, caseB};
    QCOMPARE(galleryfixture::rowIds(*model), remaining);
    // The signal for a deletion made elsewhere comes before the general one, so a listener learns
    // the cause before the case is gone.
    const QStringList events = removed
        ? QStringList{QStringLiteral("elsewhere ") + caseA, QStringLiteral("deleted ") + caseA}
        : QStringList();
    QCOMPARE(caseSignals.events(), events);
    // The bundle is moved to the backup folder, not erased. In rows without a removal it stays
    // where it was.
    QCOMPARE(CaseGalleryModel::bundleExists(caseA), !removed);
    QCOMPARE(QFileInfo(m_root->path(QStringLiteral("backup/") + caseA)).isDir(), removed);
    model.reset();
    if (removed)
        QCOMPARE(galleryfixture::savedIds(), remaining);
}

void TestCaseGalleryCloud::unreadableBundlesAreSettledOnce_data()
{
    QTest::addColumn<bool>("listed");

    QTest::newRow("in the cloud list") << true;
    QTest::newRow("not in the cloud list") << false;
}

// Loading keeps the row of an unreadable bundle; the first list then decides. The bundle goes to
// the backup either way, and the row stays as a cloud case if the list has it and goes otherwise.
void TestCaseGalleryCloud::unreadableBundlesAreSettledOnce()
{
    QFETCH(bool, listed);

    signOut();
    // A bundle with neither case information nor a synchronisation position cannot be read.
    QVERIFY(QDir().mkpath(m_root->path(caseA + QStringLiteral("/photos"))));
    QVERIFY(galleryfixture::makeSyncedBundle(caseB));
    // B is written first, so A is the last row and has index 1 in the checks below.
    QVERIFY(galleryfixture::writeAll(CaseGalleryModel::galleryFilePath(),
                                     galleryfixture::galleryJson({galleryfixture::entry(caseB, QStringLiteral("Bea")),
                                                                  galleryfixture::entry(caseA, QStringLiteral("Ada"))})));
    auto model = std::make_unique<CaseGalleryModel>();
    QCOMPARE(model->rowCount(), 2);
    const CaseSignals caseSignals(model.get());
    const QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    QList<QPointer<GMCaseMetadata>> cloudCases{cloudEntry(*model, caseB)};
    if (listed)
        cloudCases.append(cloudEntry(*model, caseA));
    // Not a server list, and nothing in it is confirmed: unlike a removal, settling an unreadable
    // bundle needs neither.
    deliver(*model, cloudCases, {}, false);

    QVERIFY(QFileInfo(m_root->path(QStringLiteral("backup/") + caseA)).isDir());
    QVERIFY(!CaseGalleryModel::bundleExists(caseA));
    QVERIFY(CaseGalleryModel::bundleExists(caseB));
    if (listed) {
        QCOMPARE(galleryfixture::rowIds(*model), (QStringList{caseB, caseA}));
        QCOMPARE(model->data(model->index(1), CaseGalleryModel::StorageTypeRole), QVariant(1));
        QCOMPARE(model->data(model->index(1), CaseGalleryModel::IsAvailableLocallyRole), QVariant(false));
        // Its picture now has to come from the cloud.
        QCOMPARE(model->data(model->index(1), CaseGalleryModel::PreviewSourceRole),
                 QVariant(QUrl(QStringLiteral("qrc:/Gallery/galleryThumbnailPlaceholder.png"))));
        QVERIFY(caseSignals.events().isEmpty());
        // Checked with contains() because merging B may add signals of its own.
        QVERIFY(roleListsOf(changed).contains(QStringLiteral("266,265,269")));
    } else {
        // No "elsewhere" event comes here: the case goes because its bundle is unreadable and the
        // list lacks it, not because another device deleted it.
        QCOMPARE(galleryfixture::rowIds(*model), QStringList{caseB});
        QCOMPARE(caseSignals.events(), QStringList{QStringLiteral("deleted ") + caseA});
    }

    // The case is downloaded again; the next list leaves its new bundle alone.
    QVERIFY(galleryfixture::makeSyncedBundle(caseA));
    // This list lacks A in both rows. Were A still marked as unreadable, its new bundle would be
    // moved away again.
    deliver(*model, {cloudEntry(*model, caseB)}, {}, false);
    QVERIFY(CaseGalleryModel::bundleExists(caseA));
    // With the case listed, its row survives this list, which is not from the server. Otherwise
    // the count stays 1, because a bundle appearing on disk does not add a row.
    QCOMPARE(model->rowCount(), listed ? 2 : 1);

    model.reset();
    const QJsonArray saved =
        QJsonDocument::fromJson(galleryfixture::readAll(CaseGalleryModel::galleryFilePath())).array();
    QCOMPARE(saved.size(), listed ? 2 : 1);
    // The new storage type is saved too, so after a restart the case is still a cloud case.
    if (listed)
        QCOMPARE(saved.last()[QStringLiteral("storageType")].toString(), QStringLiteral("1"));
}

// Runs against real deliveries. A and B start as confirmed cases in both the gallery and the
// cloud; the other device then adds C and deletes A.
void TestCaseGalleryCloud::followsTheOtherDevice()
{
    const QJsonObject confirmed{{QStringLiteral("confirmedInCloud"), true}, {QStringLiteral("storageType"), "1"}};
    backend()->documents().seed(casePath(caseA), caseDocument(caseA));
    backend()->documents().seed(casePath(caseB), caseDocument(caseB));
    // The configuration hides B: its deliveries leave it out, and that must not remove it.
    backend()->documents().seed(configPath, MapFieldValue{{"cases_excluded",
                                                           FieldValue::Array({FieldValue::String(caseB.toStdString())})}});
    auto model = loadedModel({galleryfixture::entry(caseA, QStringLiteral("Ada"), confirmed),
                              galleryfixture::entry(caseB, QStringLiteral("Bea"), confirmed)});
    QVERIFY(model);
    const CaseSignals caseSignals(model.get());
    // The configuration arrives on its own. Waiting for it makes sure that the steps below run
    // with B already hidden.
    QTRY_COMPARE_WITH_TIMEOUT(cloudGalleryOf(*model)->excludedCaseIds(), QStringList{caseB}, 10000);

    // A case made on the other device joins as a case that is not on this computer.
    m_other->makeCurrent();
    // The same App and Firestore serve both devices; the current device decides whose write this
    // is. m_self is made current again before the model gets to handle events.
    firebase::firestore::Firestore *firestore = firebase::firestore::Firestore::GetInstance(m_app.get());
    firestore->Document(casePath(caseC).toStdString()).Set(caseDocument(caseC));
    m_self->makeCurrent();
    QTRY_COMPARE_WITH_TIMEOUT(galleryfixture::rowIds(*model), (QStringList{caseA, caseB, caseC}), 10000);
    QCOMPARE(model->data(model->index(2), CaseGalleryModel::IsAvailableLocallyRole), QVariant(false));
    QCOMPARE(model->data(model->index(2), CaseGalleryModel::StorageTypeRole), QVariant(1));
    // Waited for separately, since the row may appear before the server has confirmed the case.
    QTRY_VERIFY_WITH_TIMEOUT(model->caseAt(2)->isConfirmedInCloud(), 10000);

    // A case deleted there leaves here, with its bundle set aside.
    m_other->makeCurrent();
    firestore->Document(casePath(caseA).toStdString()).Delete();
    m_self->makeCurrent();
    // B keeps its row although no delivery contains it: being hidden by the configuration is not
    // the same as being deleted.
    QTRY_COMPARE_WITH_TIMEOUT(galleryfixture::rowIds(*model), (QStringList{caseB, caseC}), 10000);
    QCOMPARE(caseSignals.events(),
             (QStringList{QStringLiteral("elsewhere ") + caseA, QStringLiteral("deleted ") + caseA}));
    QVERIFY(QFileInfo(m_root->path(QStringLiteral("backup/") + caseA)).isDir());
    // Counts C alone, since A is deleted and B is hidden.
    QCOMPARE(model->cloudCount(), 1);

    settle();
    model.reset();
    // C is in the file here because removing A saved the gallery while C was listed.
    QCOMPARE(galleryfixture::savedIds(), (QStringList{caseB, caseC}));
}

void TestCaseGalleryCloud::stopAndTeardownEndDeliveries_data()
{
    QTest::addColumn<bool>("tornDown");

    QTest::newRow("stopped") << false;
    QTest::newRow("torn down") << true;
}

// After either call no list may change the rows. The difference lies in what remains: a stopped
// cloud gallery still exists with its count, a torn down one is destroyed and the count falls to
// 0.
void TestCaseGalleryCloud::stopAndTeardownEndDeliveries()
{
    QFETCH(bool, tornDown);

    backend()->documents().seed(casePath(caseA), caseDocument(caseA));
    CaseGalleryModel model;
    const QSignalSpy fetched(&model, &CaseGalleryModel::cloudCasesFetched);
    // The gallery starts empty, so the row for A can only come from a real delivery. This proves
    // that updates were arriving before they are ended.
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1, 10000);
    QCOMPARE(model.cloudCount(), 1);
    const QPointer<FirebaseCaseGallery> cloudGallery = cloudGalleryOf(model);

    if (tornDown)
        model.teardownCloudGallery();
    else
        model.stopCloudUpdates();
    // Taken after the stop, so that lists handled up to that point don't count as late ones.
    const int deliveries = int(fetched.count());
    m_other->makeCurrent();
    firebase::firestore::Firestore::GetInstance(m_app.get())
        ->Document(casePath(caseB).toStdString())
        .Set(caseDocument(caseB));
    m_self->makeCurrent();
    settle();
    // Shows that the other device's write reached the backend, so a missing row below is due to
    // the stop and not to a lost write.
    QVERIFY(backend()->documents().document(casePath(caseB)));
    // What the cloud gallery may still have on its way.
    if (cloudGallery)
        deliver(model, {cloudEntry(model, caseB)}, {}, true);

    // Covers both ways a list could still get in: the real write above and, for a stopped gallery,
    // the one emitted by hand.
    QCOMPARE(fetched.count(), deliveries);
    QCOMPARE(galleryfixture::rowIds(model), QStringList{caseA});
    QCOMPARE(cloudGallery.isNull(), tornDown);
    QCOMPARE(model.cloudCount(), tornDown ? 0 : 1);
}

// The teardown at the end of the first round decides the result: A is written while the cloud
// gallery exists, and B is handed over after it is gone and leaves no document.
void TestCaseGalleryCloud::caseDocumentIsWrittenWhileTheCloudGalleryLives()
{
    CaseGalleryModel model;
    for (const QString &caseId : {caseA, caseB}) {
        const auto caseFile = std::make_shared<GMCaseFile>(QUuid(caseId));
        caseFile->setFirstName(QStringLiteral("Ada"));
        model.syncCaseMetaToCloud(caseFile);
        settle();
        model.teardownCloudGallery();
    }

    const std::optional<MapFieldValue> written = backend()->documents().document(casePath(caseA));
    QVERIFY(written && written->count("owner_uid"));
    QCOMPARE(written->at("owner_uid").string_value(), userId.toStdString());
    QVERIFY(!backend()->documents().document(casePath(caseB)));
}

// kept means that the cloud refuses the deletion. The rows "deleted" and "refused" start from the
// same case and differ in nothing else.
void TestCaseGalleryCloud::caseTheCloudKeepsIsListedAgain_data()
{
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<bool>("inCloud");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("kept");

    const QJsonObject confirmed{{QStringLiteral("confirmedInCloud"), true}, {QStringLiteral("storageType"), "1"}};
    const QJsonObject local{{QStringLiteral("storageType"), "0"}};
    const QJsonObject sample{{QStringLiteral("isSampleCase"), true}, {QStringLiteral("storageType"), "0"}};
    QTest::newRow("deleted") << confirmed << true << true << false;
    QTest::newRow("refused") << confirmed << true << true << true;
    QTest::newRow("never in the cloud") << local << false << true << false;
    QTest::newRow("sample case, offline") << sample << false << false << false;
}

// A case deleted everywhere that the cloud does not delete is still whole there: it must not come
// back unnoticed later, nor be lost from the gallery, so it is listed again as a case that is not
// on this computer and the failure is reported.
void TestCaseGalleryCloud::caseTheCloudKeepsIsListedAgain()
{
    QFETCH(QJsonObject, keys);
    QFETCH(bool, inCloud);
    QFETCH(bool, online);
    QFETCH(bool, kept);

    if (inCloud) {
        MapFieldValue document = caseDocument(caseA);
        // The same first name as in the gallery entry, so a case listed again must show it too.
        document["firstName"] = FieldValue::String("Ada");
        backend()->documents().seed(casePath(caseA), document);
    }
    if (kept) {
        // Makes calls of this one backend function fail with the given error; the rest of the
        // backend goes on working.
        backend()->faults().add(localcloud::FunctionRegistry::service, localcloud::FunctionRegistry::operation,
                                QStringLiteral("gmr-deleteCase"),
                                localcloud::Fault::failing(7, QStringLiteral("The case may not be deleted.")));
    }
    auto model = loadedModel({galleryfixture::entry(caseA, QStringLiteral("Ada"), keys)});
    QVERIFY(model);
    // The gallery's first list comes before the deletion: one still on its way would be the
    // server heard from after it, and an offline deletion would be asked again.
    QSignalSpy listed(model.get(), &CaseGalleryModel::cloudCasesFetched);
    // The spy is created after the model, which works because deliveries need the event loop, and
    // that first runs inside wait().
    QVERIFY(listed.wait(10000));
    QCOMPARE(model->cloudCount(), inCloud ? 1 : 0);
    QSignalSpy failed(model.get(), &CaseGalleryModel::caseDeleteFailed);
    // Created before the deletion, so that it catches the line that reports the outcome.
    const LogRecorder log;
    m_self->setOnline(online);

    model->deleteCase(0, true);
    // The row goes at once, before the cloud has answered. When the deletion is refused it comes
    // back later.
    QCOMPARE(model->rowCount(), 0);
    // Waits until one of the two outcomes is logged. The sum has to be exactly 1, so a deletion
    // reported both as failed and as done does not pass.
    QTRY_COMPARE_WITH_TIMEOUT(log.linesStartingWith(QStringLiteral("Error deleting case: ")).size()
                                  + log.linesStartingWith(QStringLiteral("Case deleted from firebase")).size(),
                              1, 10000);
    settle();

    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), kept ? 1 : 0, 10000);
    // The bundle is gone even if the cloud refuses, which is why a case listed again is not
    // available locally.
    QVERIFY(!QFileInfo::exists(m_root->path(caseA)));
    QCOMPARE(galleryfixture::rowIds(*model), kept ? QStringList{caseA} : QStringList());
    if (kept) {
        QCOMPARE(failed.first().at(0).toString(), caseA);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        QCOMPARE(model->data(model->index(0), CaseGalleryModel::FirstNameRole), QVariant(QStringLiteral("Ada")));
        QCOMPARE(model->data(model->index(0), CaseGalleryModel::StorageTypeRole), QVariant(1));
        QCOMPARE(model->data(model->index(0), CaseGalleryModel::IsAvailableLocallyRole), QVariant(false));
        QVERIFY(backend()->documents().document(casePath(caseA)));
    }
    model.reset();
    QCOMPARE(galleryfixture::savedIds(), kept ? QStringList{caseA} : QStringList());
}

// onServer seeds the document, while writtenHere has this device write it after going offline.
// Together they give the four ways a document can be present, on its way, both or neither.
void TestCaseGalleryCloud::deleteMadeOfflineIsCarriedOutOnline_data()
{
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<bool>("writtenHere");

    const QJsonObject confirmed{{QStringLiteral("confirmedInCloud"), true}, {QStringLiteral("storageType"), "1"}};
    const QJsonObject local{{QStringLiteral("storageType"), "0"}};
    QTest::newRow("in the cloud") << confirmed << true << false;
    QTest::newRow("changed on this computer") << confirmed << true << true;
    QTest::newRow("made on this computer") << local << false << true;
    QTest::newRow("never in the cloud") << local << false << false;
}

// A case deleted everywhere while offline: its case document may be in the cloud, or on its way
// there in a write this computer still holds. The deletion is no failure; the case stays deleted
// here, a restart included, and goes from the cloud once the computer is online.
void TestCaseGalleryCloud::deleteMadeOfflineIsCarriedOutOnline()
{
    QFETCH(QJsonObject, keys);
    QFETCH(bool, onServer);
    QFETCH(bool, writtenHere);

    if (onServer)
        backend()->documents().seed(casePath(caseA), caseDocument(caseA));
    auto model = loadedModel({galleryfixture::entry(caseA, QStringLiteral("Ada"), keys)});
    QVERIFY(model);
    // The count alone is not enough for rows without a document: 0 matches immediately, perhaps
    // before the cloud gallery exists.
    QTRY_VERIFY_WITH_TIMEOUT(model->cloudCount() == (onServer ? 1 : 0) && cloudGalleryOf(*model), 10000);
    m_self->setOnline(false);
    if (writtenHere) {
        // Made offline, so this device holds the write until it is online again. The deletion must
        // also deal with such a write, or the document would appear in the cloud afterwards.
        firebase::firestore::Firestore::GetInstance(m_app.get())
            ->Document(casePath(caseA).toStdString())
            .Set(caseDocument(caseA), firebase::firestore::SetOptions::Merge());
    }
    // Optional so that it can be built again for the second model: a spy records nothing more once
    // its object is destroyed.
    std::optional<QSignalSpy> failed(std::in_place, model.get(), &CaseGalleryModel::caseDeleteFailed);

    model->deleteCase(0, true);
    settle();
    QCOMPARE(galleryfixture::rowIds(*model), QStringList());
    // The row is gone from the gallery, so this list is what remembers that the cloud still has to
    // delete the case.
    QCOMPARE(pendingCloudDeletes(), QStringList{caseA});
    QCOMPARE(failed->count(), 0);

    // The program ends and starts again before the computer is online.
    model.reset();
    model = std::make_unique<CaseGalleryModel>();
    failed.emplace(model.get(), &CaseGalleryModel::caseDeleteFailed);
    settle();
    // This device may still know the document, from the server or from its own write. The new
    // model must not turn it into a row.
    QCOMPARE(galleryfixture::rowIds(*model), QStringList());

    m_self->setOnline(true);
    // The id leaves the list as a result of the deletion, with no further call from the test.
    QTRY_VERIFY_WITH_TIMEOUT(pendingCloudDeletes().isEmpty(), 10000);
    settle();
    QVERIFY(!backend()->documents().document(casePath(caseA)));
    // An empty list and a missing file look alike to pendingCloudDeletes(), so the removal of the
    // file is checked on its own.
    QVERIFY(!QFile::exists(CaseGalleryModel::pendingCloudDeletesFilePath()));
    QCOMPARE(galleryfixture::rowIds(*model), QStringList());
    QCOMPARE(failed->count(), 0);
    model.reset();
    QCOMPARE(galleryfixture::savedIds(), QStringList());
}

// deleted is false where this computer has something the server lacks. Otherwise the bundle goes;
// the row of a cloud case remains, while a sample case has no copy in the cloud to list and
// disappears.
void TestCaseGalleryCloud::localDeleteKeepsWhatTheCloudLacks_data()
{
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("writtenHere");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QStringList>("rows");

    const QJsonObject confirmed{{QStringLiteral("confirmedInCloud"), true}, {QStringLiteral("storageType"), "1"}};
    const QJsonObject unconfirmed{{QStringLiteral("storageType"), "1"}};
    const QJsonObject sample{{QStringLiteral("isSampleCase"), true}, {QStringLiteral("storageType"), "0"}};
    QTest::newRow("all in the cloud") << confirmed << false << false << true << QStringList{caseA};
    QTest::newRow("an upload in its outbox") << confirmed << true << false << false << QStringList{caseA};
    QTest::newRow("its document written here") << confirmed << false << true << false << QStringList{caseA};
    QTest::newRow("never confirmed by the server") << unconfirmed << false << false << false << QStringList{caseA};
    QTest::newRow("never in the cloud") << QJsonObject{{QStringLiteral("storageType"), "0"}} << false << false << false
                                        << QStringList{caseA};
    // Deleted despite an upload in its outbox: for a sample case, waiting changes don't prevent
    // the deletion.
    QTest::newRow("sample case") << sample << true << false << true << QStringList();
}

// Removing a case from this computer alone must not lose what only this computer has: the case
// stays, whole, and the user is told why.
void TestCaseGalleryCloud::localDeleteKeepsWhatTheCloudLacks()
{
    QFETCH(QJsonObject, keys);
    QFETCH(bool, upload);
    QFETCH(bool, writtenHere);
    QFETCH(bool, deleted);
    QFETCH(QStringList, rows);

    signOut();
    auto model = loadedModel({galleryfixture::entry(caseA, QStringLiteral("Ada"), keys)});
    QVERIFY(model);
    // The temporary outbox puts its entry on disk, in the case's bundle, where the model and the
    // check at the end find it.
    if (upload)
        SyncOutbox(m_root->path(caseA)).enqueuePut(QStringLiteral("requiredImages/RequiredFrontal.jpg"));
    // The case is listed but not among the confirmed ids, which marks its document as having
    // writes the server does not know yet.
    if (writtenHere)
        deliver(*model, {cloudEntry(*model, caseA)}, {}, false);
    const QSignalSpy failed(model.get(), &CaseGalleryModel::caseDeleteFailed);
    const QSignalSpy removed(model.get(), &CaseGalleryModel::caseDeleted);

    // The answer has to match what deleteCase() does next: whatever is reported as not in the
    // cloud is also what blocks the deletion.
    QCOMPARE(model->holdsChangesNotInCloud(QUuid(caseA)), !deleted);
    // The false limits the deletion to this computer; the tests for deletion everywhere pass true.
    model->deleteCase(0, false);

    QCOMPARE(CaseGalleryModel::bundleExists(caseA), !deleted);
    QCOMPARE(removed.count(), deleted ? 1 : 0);
    QCOMPARE(failed.count(), deleted ? 0 : 1);
    QCOMPARE(galleryfixture::rowIds(*model), rows);
    if (!deleted) {
        QCOMPARE(failed.first().at(0).toString(), caseA);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        QCOMPARE(model->data(model->index(0), CaseGalleryModel::IsAvailableLocallyRole), QVariant(true));
        // Loaded afresh from disk, so it shows whether the refused deletion left the waiting
        // upload untouched.
        SyncOutbox outbox(m_root->path(caseA));
        QVERIFY(outbox.load());
        QCOMPARE(outbox.entries().size(), upload ? 1 : 0);
    }
}

// written holds the fields of an offline write, and an empty object means no write. opened and
// written are never both absent: each row makes some change for the test to wait for.
void TestCaseGalleryCloud::localDeleteOfACaseOpenedOffline_data()
{
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QJsonObject>("written");
    QTest::addColumn<bool>("deleted");

    const QJsonObject confirmed{{QStringLiteral("confirmedInCloud"), true}, {QStringLiteral("storageType"), "1"}};
    const QJsonObject local{{QStringLiteral("storageType"), "0"}};
    const QJsonObject ada{{QStringLiteral("firstName"), QStringLiteral("Ada")}};
    QTest::newRow("opened") << confirmed << true << true << QJsonObject() << true;
    // The write repeats the name the server already has, so nothing would be lost. The next row
    // changes Ada to Bea, and that alone keeps the case here.
    QTest::newRow("opened, its document written unchanged") << confirmed << true << true << ada << true;
    QTest::newRow("opened and renamed")
        << confirmed << true << true << QJsonObject{{QStringLiteral("firstName"), QStringLiteral("Bea")}} << false;
    QTest::newRow("notes written") << confirmed << true << false
                                   << QJsonObject{{QStringLiteral("notes"), QStringLiteral("Sensitive to cold")}}
                                   << false;
    // Nothing but its opening and its own document was written, but the server has no copy at all,
    // so the case must stay.
    QTest::newRow("made here, opened") << local << false << true << ada << false;
}

// Writes made offline that only keep the books, the time a case was opened or its document
// written, lose nothing when the case leaves this computer alone; any other change of its
// document, and a case the server never had, keep it here.
void TestCaseGalleryCloud::localDeleteOfACaseOpenedOffline()
{
    QFETCH(QJsonObject, keys);
    QFETCH(bool, onServer);
    QFETCH(bool, opened);
    QFETCH(QJsonObject, written);
    QFETCH(bool, deleted);

    MapFieldValue onTheServer = caseDocument(caseA);
    onTheServer["firstName"] = FieldValue::String("Ada");
    // Fixed times well in the past. A time written by this test would differ from them, so the
    // comparison further down would notice if it reached the server early.
    onTheServer["lastOpened"] = FieldValue::Timestamp(firebase::Timestamp(1700000000, 0));
    onTheServer["lastModifiedDate"] = FieldValue::Timestamp(firebase::Timestamp(1700000000, 0));
    if (onServer)
        backend()->documents().seed(casePath(caseA), onTheServer);
    auto model = loadedModel({galleryfixture::entry(caseA, QStringLiteral("Ada"), keys)});
    QVERIFY(model);
    QSignalSpy listed(model.get(), &CaseGalleryModel::cloudCasesFetched);
    // The first list has to arrive while online: it gives this device the server's document,
    // against which later offline writes can be judged.
    QVERIFY(listed.wait(10000));
    // Before any offline change, the only case with something to lose is the one the server does
    // not have.
    QCOMPARE(model->holdsChangesNotInCloud(QUuid(caseA)), !onServer);
    m_self->setOnline(false);
    settle();
    // Forgets earlier lists, so that the wait below ends only with a delivery caused by the
    // offline writes.
    listed.clear();

    if (opened)
        model->markCaseOpened(QUuid(caseA));
    if (!written.isEmpty()) {
        // As the case's saves write it: its fields, stamped with the time of the write.
        MapFieldValue fields = caseDocument(caseA);
        for (auto field = written.constBegin(); field != written.constEnd(); ++field)
            fields[field.key().toStdString()] = FieldValue::String(field.value().toString().toStdString());
        fields["lastModifiedDate"] = FieldValue::ServerTimestamp();
        // Merging leaves the fields that are not named here, such as lastOpened, as they are.
        // Without it the write would also remove them and count as a larger change.
        firebase::firestore::Firestore::GetInstance(m_app.get())
            ->Document(casePath(caseA).toStdString())
            .Set(fields, firebase::firestore::SetOptions::Merge());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty(), 10000);
    settle();
    // The writes wait for the server.
    const std::optional<MapFieldValue> serverDocument = backend()->documents().document(casePath(caseA));
    QCOMPARE(serverDocument.has_value(), onServer);
    // The server's document is still the seeded one, so the verdict below is reached while the
    // writes are really pending.
    if (onServer)
        QVERIFY(*serverDocument == onTheServer);
    const QSignalSpy failed(model.get(), &CaseGalleryModel::caseDeleteFailed);

    QCOMPARE(model->holdsChangesNotInCloud(QUuid(caseA)), !deleted);
    model->deleteCase(0, false);

    QCOMPARE(CaseGalleryModel::bundleExists(caseA), !deleted);
    QCOMPARE(failed.count(), deleted ? 0 : 1);
    // The row remains either way: as a cloud case without its bundle after the deletion, or
    // unchanged after a refusal. The availability below tells the two apart.
    QCOMPARE(galleryfixture::rowIds(*model), QStringList{caseA});
    QCOMPARE(model->data(model->index(0), CaseGalleryModel::IsAvailableLocallyRole), QVariant(!deleted));
}

QTEST_GUILESS_MAIN(TestCaseGalleryCloud)
#include "tst_casegallerycloud.moc"
