/*
 * Checks the model of tooth materials against two sources: the folders found in the resources
 * under ":/SimulationMaterials", and a temporary directory holding a single folder of a chosen
 * name. The resources are registered in initTestCase, before a default constructed model looks for
 * its rows. A model is built anew for each data row, so no state passes from one to the next. The
 * cases fix the row order, the split of a folder name into category and name, and which reads give
 * no value.
 */
#include "controllers/models/GMTeethTextureModel.h"

#include "render/VellumResources.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestGMTeethTextureModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void shippedMaterials_data();
    void shippedMaterials();
    void folderNames_data();
    void folderNames();
    void otherRolesAndIndexes();
};

void TestGMTeethTextureModel::initTestCase()
{
    LibVellum::initResources();
}

void TestGMTeethTextureModel::shippedMaterials_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QUrl>("preview");

    // Folders in reverse name order.
    QTest::newRow("QUIX-SS7") << 0 << "QUIX" << "SS7" << ":/SimulationMaterials/QUIX-SS7"
                              << QUrl("qrc:SimulationMaterials/QUIX-SS7/material_preview.png");
    QTest::newRow("QUIX-SS1") << 1 << "QUIX" << "SS1" << ":/SimulationMaterials/QUIX-SS1"
                              << QUrl("qrc:SimulationMaterials/QUIX-SS1/material_preview.png");
    QTest::newRow("GMR-Frenalto") << 2 << "GMR" << "Frenalto" << ":/SimulationMaterials/GMR-Frenalto"
                                  << QUrl("qrc:SimulationMaterials/GMR-Frenalto/material_preview.png");
}

void TestGMTeethTextureModel::shippedMaterials()
{
    QFETCH(int, row);
    QFETCH(QString, category);
    QFETCH(QString, name);
    QFETCH(QString, basePath);
    QFETCH(QUrl, preview);

    GMTeethTextureModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 3);

    const QModelIndex index = model.index(row);
    // The id is the row number and so depends on the folder order: a folder sorting after
    // "QUIX-SS7" would take id 0 and move the other three down.
    QCOMPARE(model.data(index, GMTeethTextureModel::IdRole), QVariant(row));
    QCOMPARE(model.data(index, GMTeethTextureModel::CategoryRole).toString(), category);
    QCOMPARE(model.data(index, GMTeethTextureModel::NameRole).toString(), name);
    QCOMPARE(model.data(index, GMTeethTextureModel::BasePathRole).toString(), basePath);
    // The URL has no slash after "qrc:", so its path is relative, and the colon put before it
    // below gives ":SimulationMaterials/..." without the slash that the base path has.
    QCOMPARE(model.data(index, GMTeethTextureModel::PreviewRole).toUrl(), preview);
    // The picker shows the preview through its URL.
    QVERIFY(QFile::exists(QLatin1Char(':') + preview.path()));
}

void TestGMTeethTextureModel::folderNames_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("name");

    // Empty parts are skipped and the first two that remain count: "A-B-C" loses "C", and "-B"
    // makes "B" the category, leaving the name empty.
    QTest::newRow("three parts") << "A-B-C" << "A" << "B";
    QTest::newRow("empty part") << "A--B" << "A" << "B";
    QTest::newRow("leading dash") << "-B" << "B" << "";
    QTest::newRow("no dash") << "Plain" << "Plain" << "";
}

void TestGMTeethTextureModel::folderNames()
{
    QFETCH(QString, folder);
    QFETCH(QString, category);
    QFETCH(QString, name);

    QTemporaryDir materials;
    QVERIFY(materials.isValid());
    QVERIFY(QDir(materials.path()).mkdir(folder));
    // Files are no materials.
    QFile file(materials.filePath(QStringLiteral("notes-file")));
    // Opening creates the file. Taken for a material it would split into "notes" and "file" and
    // make the row count 2.
    QVERIFY(file.open(QIODevice::WriteOnly));

    const GMTeethTextureModel model(materials.path());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0), GMTeethTextureModel::CategoryRole).toString(), category);
    QCOMPARE(model.data(model.index(0), GMTeethTextureModel::NameRole).toString(), name);
}

void TestGMTeethTextureModel::otherRolesAndIndexes()
{
    const GMTeethTextureModel model;
    const QHash<int, QByteArray> expectedRoles{{257, "id"},      {258, "name"},     {259, "preview"},
                                               {260, "basePath"}, {261, "category"}, {3, "toolTip"}};
    QCOMPARE(model.roleNames(), expectedRoles);

    // The tool tip is a valid, empty string, while a role without a value gives an invalid
    // QVariant. Comparing text alone could not tell them apart.
    const QVariant toolTip = model.data(model.index(0), Qt::ToolTipRole);
    QVERIFY(toolTip.isValid());
    QCOMPARE(toolTip.toString(), QString());
    QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(QModelIndex(), GMTeethTextureModel::NameRole).isValid());
    QCOMPARE(model.rowCount(model.index(0)), 0);
}

QTEST_GUILESS_MAIN(TestGMTeethTextureModel)
#include "tst_gmteethtexturemodel.moc"
