#include "gallery/CaseGalleryModel.h"
#include "storage/GMCaseMetadata.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString caseA = QStringLiteral("{6c3a0c3e-1b5f-4b7e-9a51-0d2f4e8b9c10}");
const QString caseB = QStringLiteral("{0b9d2f7a-44e1-4c3b-8f62-7a1d5e9c3b21}");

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
    void listsImportedEntriesAsTheyAre();
    void reimportRefreshesTheRowButKeepsItsStorageType();
    void deletedEntryReadsEmpty();
    void rowOutsideTheListIsNull();
    void localAvailabilityFollowsTheFlag();
    void markCaseStoredInCloud_data();
    void markCaseStoredInCloud();
    void bundleExists_data();
    void bundleExists();
};

void TestCaseGalleryModel::listsImportedEntriesAsTheyAre()
{
    QObject owner;
    CaseGalleryModel model;
    const QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    auto *first = entry(caseA, QStringLiteral("Ada")).release();
    auto *second = entry(caseB, QStringLiteral("Bea")).release();
    first->setParent(&owner);
    second->setParent(&owner);

    model.addImportedCase(first);
    model.addImportedCase(second);

    QCOMPARE(inserted.count(), 2);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowCount(model.index(0)), 0);
    QCOMPARE(model.caseAt(0).data(), first);
    QCOMPARE(model.caseAt(1).data(), second);
    QCOMPARE(model.caseMetadata(QUuid(caseB)).data(), second);
    QVERIFY(model.caseMetadata(QUuid::createUuid()).isNull());
    QCOMPARE(first->parent(), &owner);
    QCOMPARE(roleOf(model, 1, CaseGalleryModel::IsAvailableLocallyRole), QVariant(true));
    QCOMPARE(model.roleNames().value(266), QByteArrayLiteral("isAvailableLocally"));
}

void TestCaseGalleryModel::reimportRefreshesTheRowButKeepsItsStorageType()
{
    CaseGalleryModel model;
    const auto listed = entry(caseA, QStringLiteral("Ada"), GMCaseMetadata::CloudStorage);
    model.addImportedCase(listed.get());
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
    QVERIFY(changed.first().at(2).value<QList<int>>().isEmpty());
}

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
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.caseMetadata(QUuid(caseA)).data(), again.get());
}

void TestCaseGalleryModel::rowOutsideTheListIsNull()
{
    CaseGalleryModel model;
    const auto imported = entry(caseA, QStringLiteral("Ada"));
    model.addImportedCase(imported.get());

    for (const int row : {-1, 1}) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No gallery row")));
        QVERIFY(model.caseAt(row).isNull());
    }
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
    model.setCaseLocallyDownloaded(caseA);
    QCOMPARE(roleOf(model, 0, CaseGalleryModel::IsAvailableLocallyRole), QVariant(true));

    QCOMPARE(changed.count(), 2);
    for (const QList<QVariant> &arguments : changed) {
        QCOMPARE(arguments.at(0).value<QModelIndex>().row(), 0);
        QCOMPARE(arguments.at(2).value<QList<int>>(), QList<int>{266});
    }

    // A case not listed yet keeps its flag for the row it gets later; no row changes now.
    model.setCaseLocallyDownloaded(caseB, false);
    QCOMPARE(changed.count(), 2);
}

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
    QTest::newRow("plain file") << caseB << true;
    QTest::newRow("path that cleans to the bundle") << QStringLiteral("x/../") + caseA << true;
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
    CaseGalleryModel::setRootPath(root.path());

    QCOMPARE(CaseGalleryModel::bundleExists(caseIdText), exists);
}

QTEST_GUILESS_MAIN(TestCaseGalleryModel)
#include "tst_casegallerymodel.moc"
