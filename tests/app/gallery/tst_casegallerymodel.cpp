/*
 * Checks the gallery model's rows, roles, change signals and what it leaves in the gallery file.
 * Some tests hand entries to an empty model through addImportedCase; others start from stored
 * entries through loadedModel. Most attach a signal spy before the call under test, so that only
 * the signals of that call count. Tests of saving destroy the model first and read the file
 * afterwards, which also covers anything written as late as destruction. Roles and storage types
 * are often given as bare numbers, which pins the values themselves and not just the enum names.
 */
#include "GMAppVersion.h"
#include "GalleryFixture.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMCaseMetadata.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Written with braces, the form QUuid::toString gives, because the tests compare these texts with
// row ids, saved ids and bundle names.
const QString caseA = QStringLiteral("{6c3a0c3e-1b5f-4b7e-9a51-0d2f4e8b9c10}");
const QString caseB = QStringLiteral("{0b9d2f7a-44e1-4c3b-8f62-7a1d5e9c3b21}");

// The entry has no parent and belongs to the caller. Importing does not change that, so a test
// must keep the pointer alive for as long as the model should see the case.
std::unique_ptr<GMCaseMetadata> entry(const QString &id, const QString &firstName,
                                      int storageType = GMCaseMetadata::LocalStorage,
                                      bool isSampleCase = false)
{
    return std::make_unique<GMCaseMetadata>(QVariantMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("firstName"), firstName},
        {QStringLiteral("storageType"), storageType},
        {QStringLiteral("isSampleCase"), isSampleCase},
    });
}

QVariant roleOf(const CaseGalleryModel &model, int row, int role)
{
    return model.data(model.index(row), role);
}

} // namespace

class TestCaseGalleryModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsImportedEntriesAsTheyAre();
    void reimportRefreshesTheRowButKeepsItsStorageType();
    void deletedEntryReadsEmpty();
    void rowOutsideTheListIsNull();
    void localAvailabilityFollowsTheFlag();
    void markCaseStoredInCloud_data();
    void markCaseStoredInCloud();
    void bundleExists_data();
    void bundleExists();
    void roleNamesAreExactlyThePublishedOnes();
    void newCaseIsALocalCaseOpenedNow();
    void deleteCase_data();
    void deleteCase();
    void deleteCaseOutsideTheRows_data();
    void deleteCaseOutsideTheRows();
    void markCaseOpened_data();
    void markCaseOpened();
    void setData_data();
    void setData();
    void editsAndAvailabilityAreNotSaved();
    void importAndCloudMarkAreSaved();

private:
    // Optional so that it can be torn down and built again between tests within the one test
    // object.
    std::optional<galleryfixture::GalleryRoot> m_root;
};

// Qt Test calls this before each test function and again before each data row, so no row sees the
// root of the one before.
void TestCaseGalleryModel::init()
{
    m_root.emplace();
}

// Runs even after a failed check, so the root is released in that case too.
void TestCaseGalleryModel::cleanup()
{
    m_root.reset();
}

// The model lists the very objects it is given, in the order of import, and leaves their parent
// alone.
void TestCaseGalleryModel::listsImportedEntriesAsTheyAre()
{
    QObject owner;
    CaseGalleryModel model;
    const QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Released from the smart pointer and handed to owner, which is declared before the model and
    // so outlives it. Leaving them in the smart pointer as well would delete them twice.
    auto *first = entry(caseA, QStringLiteral("Ada")).release();
    auto *second = entry(caseB, QStringLiteral("Bea")).release();
    first->setParent(&owner);
    second->setParent(&owner);

    model.addImportedCase(first);
    model.addImportedCase(second);

    QCOMPARE(inserted.count(), 2);
    QCOMPARE(model.rowCount(), 2);
    // The model is a flat list, so a row must report no children of its own.
    QCOMPARE(model.rowCount(model.index(0)), 0);
    QCOMPARE(model.caseAt(0).data(), first);
    QCOMPARE(model.caseAt(1).data(), second);
    QCOMPARE(model.caseMetadata(QUuid(caseB)).data(), second);
    QVERIFY(model.caseMetadata(QUuid::createUuid()).isNull());
    QCOMPARE(first->parent(), &owner);
    QCOMPARE(roleOf(model, 1, CaseGalleryModel::IsAvailableLocallyRole), QVariant(true));
    QCOMPARE(model.roleNames().value(266), QByteArrayLiteral("isAvailableLocally"));
}

// Importing an id that is already listed writes into the listed entry instead of adding a row.
// Here the name turns from Ada to Adele, while the storage type stays cloud although the imported
// entry says local.
void TestCaseGalleryModel::reimportRefreshesTheRowButKeepsItsStorageType()
{
    CaseGalleryModel model;
    const auto listed = entry(caseA, QStringLiteral("Ada"), GMCaseMetadata::CloudStorage);
    model.addImportedCase(listed.get());
    // Clears the flag first, so that finding it true at the end proves the import set it again.
    model.setCaseLocallyDownloaded(caseA, false);
    const QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    const auto imported = entry(caseA, QStringLiteral("Adele"), GMCaseMetadata::LocalStorage);
    model.addImportedCase(imported.get());

    QCOMPARE(inserted.count(), 0);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.caseAt(0).data(), listed.get());
    QCOMPARE(listed->firstName(), QStringLiteral("Adele"));
    QCOMPARE(listed->storageType(), GMCaseMetadata::CloudStorage);
    QCOMPARE(roleOf(model, 0, CaseGalleryModel::IsAvailableLocallyRole), QVariant(true));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 0);
    // An empty role list is Qt's way of saying that every role of the row may have changed.
    QVERIFY(changed.first().at(2).value<QList<int>>().isEmpty());
}

// The model does not own imported entries and must survive their deletion. The row stays and still
// counts, but its pointer is null, its data is invalid and a lookup by id no longer finds it.
void TestCaseGalleryModel::deletedEntryReadsEmpty()
{
    CaseGalleryModel model;
    auto imported = entry(caseA, QStringLiteral("Ada"));
    model.addImportedCase(imported.get());
    imported.reset();

    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.caseAt(0).isNull());
    QVERIFY(model.caseMetadata(QUuid(caseA)).isNull());
    QVERIFY(!roleOf(model, 0, CaseGalleryModel::IsAvailableLocallyRole).isValid());

    // A fresh entry of the same case is listed anew rather than written into the dead row.
    const auto again = entry(caseA, QStringLiteral("Ada"));
    model.addImportedCase(again.get());
    // Two rows now: the dead one at 0 and the new one at 1.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.caseMetadata(QUuid(caseA)).data(), again.get());
}

void TestCaseGalleryModel::rowOutsideTheListIsNull()
{
    CaseGalleryModel model;
    const auto imported = entry(caseA, QStringLiteral("Ada"));
    model.addImportedCase(imported.get());

    // With a single row, -1 and 1 are the nearest numbers outside the list on either side.
    for (const int row : {-1, 1}) {
        // Must come before the call that logs. It swallows one matching warning, and the test
        // fails if that warning never comes, so it is set anew for each row.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No gallery row")));
        QVERIFY(model.caseAt(row).isNull());
    }
    // Asking for a sibling past the end gives an invalid index, for which data must return an
    // invalid variant.
    QVERIFY(!model.data(model.index(0).siblingAtRow(1),
                        CaseGalleryModel::IsAvailableLocallyRole).isValid());
}

void TestCaseGalleryModel::localAvailabilityFollowsTheFlag()
{
    CaseGalleryModel model;
    const auto imported = entry(caseA, QStringLiteral("Ada"));
    model.addImportedCase(imported.get());
    const QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.setCaseLocallyDownloaded(caseA, false);
    QCOMPARE(roleOf(model, 0, CaseGalleryModel::IsAvailableLocallyRole), QVariant(false));
    // The second argument is left out, which marks the case as downloaded.
    model.setCaseLocallyDownloaded(caseA);
    QCOMPARE(roleOf(model, 0, CaseGalleryModel::IsAvailableLocallyRole), QVariant(true));

    QCOMPARE(changed.count(), 2);
    for (const QList<QVariant> &arguments : changed) {
        QCOMPARE(arguments.at(0).value<QModelIndex>().row(), 0);
        // Only the availability role, 266, is reported, so views need not read the rest of the row
        // again.
        QCOMPARE(arguments.at(2).value<QList<int>>(), QList<int>{266});
    }

    // A case not listed yet keeps its flag for the row it gets later; no row changes now.
    model.setCaseLocallyDownloaded(caseB, false);
    QCOMPARE(changed.count(), 2);
}

// Storage type 0 is local and 1 is cloud. Only a listed local case that is not a sample may turn
// from 0 to 1; the other rows must keep the value they start with.
void TestCaseGalleryModel::markCaseStoredInCloud_data()
{
    QTest::addColumn<QString>("markedId");
    QTest::addColumn<int>("storageType");
    QTest::addColumn<bool>("isSampleCase");
    QTest::addColumn<int>("expectedStorageType");

    QTest::newRow("local case") << caseA << 0 << false << 1;
    QTest::newRow("already in the cloud") << caseA << 1 << false << 1;
    QTest::newRow("sample case") << caseA << 0 << true << 0;
    QTest::newRow("other case") << caseB << 0 << false << 0;
    QTest::newRow("not a case id") << QStringLiteral("case") << 0 << false << 0;
}

void TestCaseGalleryModel::markCaseStoredInCloud()
{
    QFETCH(QString, markedId);
    QFETCH(int, storageType);
    QFETCH(bool, isSampleCase);
    QFETCH(int, expectedStorageType);

    CaseGalleryModel model;
    const auto imported = entry(caseA, QStringLiteral("Ada"), storageType, isSampleCase);
    model.addImportedCase(imported.get());
    const QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.markCaseStoredInCloud(markedId);

    QCOMPARE(int(imported->storageType()), expectedStorageType);
    QCOMPARE(roleOf(model, 0, CaseGalleryModel::StorageTypeRole), QVariant(expectedStorageType));
    // The signal is tied to a real change: going from 0 to 1 gives one dataChanged for role 265,
    // while marking a case that is already at 1 gives none.
    const bool turned = expectedStorageType != storageType;
    QCOMPARE(changed.count(), turned ? 1 : 0);
    if (turned)
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{265});
}

void TestCaseGalleryModel::bundleExists_data()
{
    QTest::addColumn<QString>("caseIdText");
    QTest::addColumn<bool>("exists");

    QTest::newRow("bundle folder") << caseA << true;
    // Existence is all that counts; the entry under the root need not be a folder.
    QTest::newRow("plain file") << caseB << true;
    // Nothing named x exists in the root, so this is found only if the path is cleaned before the
    // lookup.
    QTest::newRow("path that cleans to the bundle") << QStringLiteral("x/../") + caseA << true;
    // A new random id, which matches neither of the two entries made in the root.
    QTest::newRow("no bundle") << QUuid::createUuid().toString() << false;
}

void TestCaseGalleryModel::bundleExists()
{
    QFETCH(QString, caseIdText);
    QFETCH(bool, exists);

    const QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkdir(caseA));
    QFile file(root.filePath(caseB));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The root path is static, so it can be set without a model. It has to point to this folder
    // before bundleExists is asked.
    CaseGalleryModel::setRootPath(root.path());

    QCOMPARE(CaseGalleryModel::bundleExists(caseIdText), exists);
}

using galleryfixture::loadedModel;

namespace {

// The gallery file keeps the storage type as text, \"1\" rather than 1, so stored entries must be
// built the same way.
QJsonObject storedAs(int storageType)
{
    return {{QStringLiteral("storageType"), QString::number(storageType)}};
}

} // namespace

// Compares the whole table, so a role that is added, dropped, renamed or renumbered fails here.
// Most numbers run on from 257, but toolTip uses Qt's own role 3 and 267 is not in use.
void TestCaseGalleryModel::roleNamesAreExactlyThePublishedOnes()
{
    const CaseGalleryModel model;
    const QHash<int, QByteArray> expected{
        {257, "id"}, {258, "isSampleCase"}, {259, "firstName"}, {260, "lastName"}, {261, "fullName"},
        {262, "thumbnail"}, {263, "lastOpened"}, {264, "lastSavedVersion"}, {265, "storageType"},
        {266, "isAvailableLocally"}, {3, "toolTip"}, {268, "isSyncing"}, {269, "previewSource"},
    };
    QCOMPARE(model.roleNames(), expected);
}

void TestCaseGalleryModel::newCaseIsALocalCaseOpenedNow()
{
    auto model = std::make_unique<CaseGalleryModel>();
    QVERIFY(model->isReady());
    const QSignalSpy countChanged(model.get(), &CaseGalleryModel::countChanged);
    // Taken before the call as a lower bound, because the exact time of creation cannot be known.
    const QDateTime before = QDateTime::currentDateTime();

    const QUuid id = model->newCase();

    QVERIFY(!id.isNull());
    QCOMPARE(model->count(), 1);
    QCOMPARE(model->cloudCount(), 0);
    QCOMPARE(countChanged.count(), 1);
    const QPointer<GMCaseMetadata> meta = model->caseAt(0);
    QCOMPARE(meta->id(), id);
    // Unlike an imported entry, a new case is owned by the model and goes with it.
    QCOMPARE(meta->parent(), model.get());
    QCOMPARE(meta->storageType(), GMCaseMetadata::LocalStorage);
    QVERIFY(meta->lastOpened() >= before);
    // Both times must be the same value, not two readings of the clock that could differ by a
    // millisecond.
    QCOMPARE(meta->createdAt(), meta->lastOpened());
    QCOMPARE(model->lastSavedVersion(id), appVersionNumber().toString());
    // An id that is not listed gives an empty version rather than an error.
    QCOMPARE(model->lastSavedVersion(QUuid::createUuid()), QString());
    QCOMPARE(roleOf(*model, 0, CaseGalleryModel::IsAvailableLocallyRole), QVariant(true));
    QCOMPARE(model->indexForCase(id), model->index(0));
    QVERIFY(!model->indexForCase(QUuid::createUuid()).isValid());

    // The file is read only once the model is gone, so a save put off until destruction counts as
    // well. From here on meta is null.
    model.reset();
    QCOMPARE(galleryfixture::savedIds(), QStringList{id.toString()});
}

void TestCaseGalleryModel::deleteCase_data()
{
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<bool>("removeFromCloud");
    QTest::addColumn<bool>("rowKept");

    // A case goes from this computer alone only once the cloud has all of it: the server has
    // confirmed it and nothing of it waits here.
    QJsonObject inCloud = storedAs(1);
    inCloud.insert(QStringLiteral("confirmedInCloud"), true);
    QJsonObject sample = storedAs(0);
    sample.insert(QStringLiteral("isSampleCase"), true);
    QTest::newRow("local sample case") << sample << false << false;
    QTest::newRow("local case, cloud too") << storedAs(0) << true << false;
    QTest::newRow("cloud case kept in the cloud") << inCloud << false << true;
    // The same stored case as in the row above; only removeFromCloud differs, and it alone decides
    // whether the row stays.
    QTest::newRow("cloud case removed from the cloud") << inCloud << true << false;
}

// The bundle of the deleted case goes in every variant and its neighbour's stays. The row goes
// too, unless the cloud still holds the case.
void TestCaseGalleryModel::deleteCase()
{
    QFETCH(QJsonObject, keys);
    QFETCH(bool, removeFromCloud);
    QFETCH(bool, rowKept);

    auto model = loadedModel({galleryfixture::entry(caseA, QStringLiteral("Ada"), keys),
                              galleryfixture::entry(caseB)});
    QVERIFY(model);
    const QSignalSpy deleted(model.get(), &CaseGalleryModel::caseDeleted);
    // A guarded pointer, which turns null when the entry is destroyed and so shows whether the
    // model let go of it.
    const QPointer<GMCaseMetadata> meta = model->caseAt(0);

    model->deleteCase(0, removeFromCloud);

    QVERIFY(!CaseGalleryModel::bundleExists(caseA));
    QVERIFY(CaseGalleryModel::bundleExists(caseB));
    QCOMPARE(deleted.count(), 1);
    // The signal carries the id of the case, not its row, which may be gone or taken by another
    // case by then.
    QCOMPARE(deleted.first().first().toString(), caseA);
    const QStringList remaining = rowKept ? QStringList{caseA, caseB} : QStringList{caseB};
    QCOMPARE(galleryfixture::rowIds(*model), remaining);
    // For the case kept in the cloud, row 0 stays listed with storage type 1 but is no longer
    // available locally, matching the bundle that was just removed.
    if (rowKept) {
        QCOMPARE(roleOf(*model, 0, CaseGalleryModel::IsAvailableLocallyRole), QVariant(false));
        QCOMPARE(roleOf(*model, 0, CaseGalleryModel::StorageTypeRole), QVariant(1));
    } else {
        // Retries while events are processed, so the entry may also be deleted later from the
        // event loop instead of within deleteCase.
        QTRY_VERIFY(meta.isNull());
    }
    model.reset();
    // The saved list must match the rows: both ids when the row was kept, else only caseB.
    QCOMPARE(galleryfixture::savedIds(), remaining);
}

void TestCaseGalleryModel::deleteCaseOutsideTheRows_data()
{
    QTest::addColumn<int>("index");

    QTest::newRow("negative") << -1;
    QTest::newRow("past the end") << 1;
}

void TestCaseGalleryModel::deleteCaseOutsideTheRows()
{
    QFETCH(int, index);

    const auto model = loadedModel({galleryfixture::entry(caseA)});
    QVERIFY(model);
    const QSignalSpy deleted(model.get(), &CaseGalleryModel::caseDeleted);

    // Given as plain text, the expected warning has to match in full, unlike a regular expression.
    QTest::ignoreMessage(QtWarningMsg, "Error trying to delete invalid index");
    // Removal from the cloud is asked for as well, yet a bad index must leave the row, the bundle
    // and the signal untouched.
    model->deleteCase(index, true);

    QCOMPARE(model->rowCount(), 1);
    QVERIFY(CaseGalleryModel::bundleExists(caseA));
    QCOMPARE(deleted.count(), 0);
}

void TestCaseGalleryModel::markCaseOpened_data()
{
    QTest::addColumn<QString>("openedId");
    QTest::addColumn<bool>("stamped");

    QTest::newRow("listed case") << caseA << true;
    QTest::newRow("case not listed") << caseB << false;
}

void TestCaseGalleryModel::markCaseOpened()
{
    QFETCH(QString, openedId);
    QFETCH(bool, stamped);

    // A fixed time far in the past, so that any new stamp is sure to be later.
    const QDateTime earlier = QDateTime::fromMSecsSinceEpoch(1500000000000);
    auto model = loadedModel({galleryfixture::entry(
        caseA, QStringLiteral("Ada"),
        {{QStringLiteral("lastOpened"), QString::number(earlier.toMSecsSinceEpoch())},
         {QStringLiteral("lastSavedVersion"), QStringLiteral("1.0")}})});
    QVERIFY(model);
    // Read after loading, so the comparison below covers only what markCaseOpened and the model's
    // destruction write.
    const QByteArray stored = galleryfixture::readAll(CaseGalleryModel::galleryFilePath());
    const QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    model->markCaseOpened(QUuid(openedId));

    const QDateTime lastOpened = roleOf(*model, 0, CaseGalleryModel::LastOpenedRole).toDateTime();
    // Holds both ways: a listed case must get a later time, and with an unlisted id the only row
    // must keep its old one.
    QCOMPARE(lastOpened > earlier, stamped);
    QCOMPARE(changed.count(), stamped ? 1 : 0);
    model.reset();
    // An id that is not listed must leave the file the same byte for byte.
    if (!stamped) {
        QCOMPARE(galleryfixture::readAll(CaseGalleryModel::galleryFilePath()), stored);
        return;
    }
    QVERIFY(changed.first().at(2).value<QList<int>>().isEmpty());
    const QJsonObject saved =
        QJsonDocument::fromJson(galleryfixture::readAll(CaseGalleryModel::galleryFilePath())).array().first().toObject();
    // Times are saved as text holding milliseconds since the epoch, so the stamp comes back
    // without loss.
    QCOMPARE(saved[QStringLiteral("lastOpened")].toString(), QString::number(lastOpened.toMSecsSinceEpoch()));
    // Opening also replaces the stored version, 1.0, with that of the running application.
    QCOMPARE(saved[QStringLiteral("lastSavedVersion")].toString(), appVersionNumber().toString());
    // The creation time stays at the earlier value; only lastOpened moves.
    QCOMPARE(saved[QStringLiteral("created")].toString(), QString::number(earlier.toMSecsSinceEpoch()));
}

// The accepted column is what setData returns, and expected is what the role reads afterwards. The
// two are separate because a write can be accepted and still store nothing.
void TestCaseGalleryModel::setData_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("expected");

    // The odd 123 milliseconds would be lost if the time were cut to whole seconds.
    const QDateTime opened = QDateTime::fromMSecsSinceEpoch(1700000000123);
    QTest::newRow("isSampleCase") << 258 << QVariant(true) << true << QVariant(true);
    QTest::newRow("firstName") << 259 << QVariant(QStringLiteral("Bea")) << true << QVariant(QStringLiteral("Bea"));
    QTest::newRow("lastName") << 260 << QVariant(QStringLiteral("Lee")) << true << QVariant(QStringLiteral("Lee"));
    QTest::newRow("thumbnail") << 262 << QVariant(QStringLiteral("t.jpg")) << true << QVariant(QStringLiteral("t.jpg"));
    QTest::newRow("lastOpened") << 263 << QVariant(opened) << true << QVariant(opened);
    QTest::newRow("storageType cloud") << 265 << QVariant(1) << true << QVariant(1);
    // A storage type of 7 is accepted, but the row keeps its 0.
    QTest::newRow("storageType 7 ignored") << 265 << QVariant(7) << true << QVariant(0);
    QTest::newRow("isSyncing") << 268 << QVariant(true) << true << QVariant(true);
    QTest::newRow("toolTip stores nothing") << 3 << QVariant(QStringLiteral("tip")) << true << QVariant(QString());
    QTest::newRow("fullName is read-only") << 261 << QVariant(QStringLiteral("Bea Lee")) << false
                                           << QVariant(QStringLiteral("Ada"));
    QTest::newRow("id is read-only") << 257 << QVariant(QUuid(caseB)) << false << QVariant(QUuid(caseA));
}

void TestCaseGalleryModel::setData()
{
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(QVariant, expected);

    const auto model = loadedModel({galleryfixture::entry(caseA, QStringLiteral("Ada"))});
    QVERIFY(model);
    const QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    QCOMPARE(model->setData(model->index(0), value, role), accepted);

    QCOMPARE(roleOf(*model, 0, role), expected);
    // The signal follows the return value and not the stored value: even the ignored 7 gives one
    // dataChanged.
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    if (accepted)
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{role});
    // Writes through an invalid index are refused for every role in the table, including those
    // accepted on row 0.
    QVERIFY(!model->setData(QModelIndex(), value, role));
    QVERIFY(!model->setData(model->index(0).siblingAtRow(1), value, role));
}

// setData and the availability flag change only the model in memory. The file has to be the same
// after the model is destroyed, so its destructor must not write these changes either.
void TestCaseGalleryModel::editsAndAvailabilityAreNotSaved()
{
    auto model = loadedModel({galleryfixture::entry(caseA, QStringLiteral("Ada"))});
    QVERIFY(model);
    const QByteArray stored = galleryfixture::readAll(CaseGalleryModel::galleryFilePath());

    QVERIFY(model->setData(model->index(0), QStringLiteral("Bea"), CaseGalleryModel::FirstNameRole));
    model->setCaseLocallyDownloaded(caseA, false);
    model.reset();

    QCOMPARE(galleryfixture::readAll(CaseGalleryModel::galleryFilePath()), stored);
}

void TestCaseGalleryModel::importAndCloudMarkAreSaved()
{
    auto model = std::make_unique<CaseGalleryModel>();
    const auto imported = entry(caseA, QStringLiteral("Ada"));
    model->addImportedCase(imported.get());
    model->markCaseStoredInCloud(caseA);
    // Done while the imported entry is still alive, so a save made during destruction can still
    // read it.
    model.reset();

    const QJsonArray saved =
        QJsonDocument::fromJson(galleryfixture::readAll(CaseGalleryModel::galleryFilePath())).array();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first()[QStringLiteral("firstName")].toString(), QStringLiteral("Ada"));
    // The entry was imported as local, so a saved 1 shows that the cloud mark reached the file and
    // not just the import.
    QCOMPARE(saved.first()[QStringLiteral("storageType")].toString(), QStringLiteral("1"));
}

// No window is shown here, so the test runs on a core application without a GUI platform.
QTEST_GUILESS_MAIN(TestCaseGalleryModel)
#include "tst_casegallerymodel.moc"
