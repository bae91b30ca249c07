/*
 * Checks a list model that shows the variations of a case, with an optional initial item in front
 * of them. Setting a case or calling reset() copies the names and ids, and lookups by row or id
 * answer from that copy until the next reset. The row count depends on the case being alive as
 * well: the model does not keep it, so a test must hold its own pointer for as long as it expects
 * rows. Setting the initial item, like reset(), sends a model reset and announces the length.
 */
#include "controllers/models/GMSnapshotListModel.h"
#include "storage/GMCaseFile.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString idA = QStringLiteral("{7a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d}");
// The letters in this id matter: a test looks it up in upper case and expects no match.
const QString idB = QStringLiteral("{0f0e0d0c-0b0a-4909-8807-060504030201}");

QJsonObject variation(const QString &id, const QString &name)
{
    return QJsonObject{{QStringLiteral("scene_id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("scene_data_type"), QStringLiteral("c_pbin")}};
}

// A case with the variations A and B.
std::shared_ptr<GMCaseFile> caseWithTwoVariations()
{
    auto caseFile = std::make_shared<GMCaseFile>();
    // The order given here is the order of the rows.
    caseFile->readScenesMeta({variation(idA, QStringLiteral("A")), variation(idB, QStringLiteral("B"))});
    return caseFile;
}

// A missing value turns into an empty string here, so tests that need to tell the two apart ask
// isValid() themselves.
QStringList columnOf(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.data(model.index(row, 0), role).toString());
    return values;
}

} // namespace

class TestGMSnapshotListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsWithAndWithoutTheInitialItem_data();
    void rowsWithAndWithoutTheInitialItem();
    void rowsOutsideTheListAnswerEmpty();
    void theListIsACopyReadAgainByReset();
    void aClosedCaseLeavesNoRows();
    void settingsAlwaysNotify();
};

void TestGMSnapshotListModel::rowsWithAndWithoutTheInitialItem_data()
{
    QTest::addColumn<bool>("showInitialItem");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("ids");
    // findScene() answers with the model's row, so the initial item in front moves B from 1 to 2.
    QTest::addColumn<int>("rowOfB");

    QTest::newRow("variations only") << false << QStringList{QStringLiteral("A"), QStringLiteral("B")}
                                     << QStringList{idA, idB} << 1;
    QTest::newRow("initial item first")
        << true << QStringList{QStringLiteral("Initial"), QStringLiteral("A"), QStringLiteral("B")}
        << QStringList{QStringLiteral("#Initial#"), idA, idB} << 2;
}

void TestGMSnapshotListModel::rowsWithAndWithoutTheInitialItem()
{
    QFETCH(bool, showInitialItem);
    QFETCH(QStringList, names);
    QFETCH(QStringList, ids);
    QFETCH(int, rowOfB);

    const std::shared_ptr<GMCaseFile> caseFile = caseWithTwoVariations();
    GMSnapshotListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Set before the case here, while settingsAlwaysNotify() sets it afterwards; the item has to
    // appear in both orders.
    model.setShowInitialItem(showInitialItem);
    model.setScenes(caseFile);

    QCOMPARE(model.rowCount(), names.size());
    QCOMPARE(model.property("length").toInt(), names.size());
    QCOMPARE(columnOf(model, GMSnapshotListModel::NameRole), names);
    // For the initial item IdRole gives the marker "#Initial#", unlike sceneIdAtIndex() below.
    QCOMPARE(columnOf(model, GMSnapshotListModel::IdRole), ids);
    for (int row = 0; row < model.rowCount(); ++row) {
        QVERIFY(!model.data(model.index(row), GMSnapshotListModel::PathRole).isValid());
        QVERIFY(!model.data(model.index(row), GMSnapshotListModel::ToolTipRole).isValid());
        QCOMPARE(model.sceneNameAtIndex(row), names.at(row));
        // The initial item stands for no variation: it has no scene id.
        QCOMPARE(model.sceneIdAtIndex(row), showInitialItem && row == 0 ? QString() : ids.at(row));
    }
    QCOMPARE(model.findScene(idB), rowOfB);
    // Ids are compared with regard to case, and the initial item's marker is not found although a
    // row carries it; -1 stands for no match.
    QCOMPARE(model.findScene(idB.toUpper()), -1);
    QCOMPARE(model.findScene(QStringLiteral("#Initial#")), -1);

    const QHash<int, QByteArray> roles = model.roleNames();
    QCOMPARE(roles.value(257), "id");
    QCOMPARE(roles.value(259), "path");
    QCOMPARE(roles.value(Qt::ToolTipRole), "toolTip");
}

void TestGMSnapshotListModel::rowsOutsideTheListAnswerEmpty()
{
    const std::shared_ptr<GMCaseFile> caseFile = caseWithTwoVariations();
    GMSnapshotListModel model;
    model.setShowInitialItem(true);
    model.setScenes(caseFile);

    // With the initial item the rows are 0 to 2, so these two lie just outside on either side.
    for (const int row : {-1, 3}) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no row %1").arg(row)));
        QCOMPARE(model.sceneNameAtIndex(row), QString());
        // Registered a second time because each registration covers one message, and both lookups
        // warn.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no row %1").arg(row)));
        QCOMPARE(model.sceneIdAtIndex(row), QString());
        // index() gives an invalid index for these rows, so data() has to answer that with an
        // invalid variant.
        QVERIFY(!model.data(model.index(row), GMSnapshotListModel::NameRole).isValid());
    }
}

// The design controller reads the list again after each change of the case's variations.
void TestGMSnapshotListModel::theListIsACopyReadAgainByReset()
{
    const std::shared_ptr<GMCaseFile> caseFile = caseWithTwoVariations();
    GMSnapshotListModel model;
    model.setScenes(caseFile);
    // Changes the case but not the model's copy, so row 0 goes on reading A until reset().
    caseFile->renameScene(idA, QStringLiteral("Renamed"));
    QCOMPARE(model.sceneNameAtIndex(0), QStringLiteral("A"));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy length(&model, &GMSnapshotListModel::lengthChanged);
    model.reset();
    QCOMPARE(reset.size(), 1);
    // Announced although the length stays 2: a reset does not compare the old length with the new
    // one.
    QCOMPARE(length.size(), 1);
    QCOMPARE(columnOf(model, GMSnapshotListModel::NameRole), QStringList({QStringLiteral("Renamed"), QStringLiteral("B")}));
}

void TestGMSnapshotListModel::aClosedCaseLeavesNoRows()
{
    std::shared_ptr<GMCaseFile> caseFile = caseWithTwoVariations();
    GMSnapshotListModel model;
    model.setShowInitialItem(true);
    model.setScenes(caseFile);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy length(&model, &GMSnapshotListModel::lengthChanged);

    // Drops the only strong reference, which ends the case while the model is still set to it.
    caseFile.reset();
    // The initial item goes as well, so the count is 0 and not 1. No signal tells views of this;
    // they hear of it with the next reset.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.property("length").toInt(), 0);
    QVERIFY(!model.data(model.index(0), GMSnapshotListModel::IdRole).isValid());
    QCOMPARE(reset.size(), 0);
    QCOMPARE(length.size(), 0);
    // The copied lists still answer until the model is reset.
    QCOMPARE(model.sceneIdAtIndex(2), idB);

    model.reset();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(length.size(), 1);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.findScene(idB), -1);

    // An empty case clears the list too.
    model.setScenes(caseWithTwoVariations());
    // The case passed above was a temporary and ended with that statement, so no row is left even
    // though it had two variations.
    QCOMPARE(model.rowCount(), 0);
    // Held in a variable this time, so the case outlives the call and the rows show: the initial
    // item and two variations.
    const std::shared_ptr<GMCaseFile> open = caseWithTwoVariations();
    model.setScenes(open);
    QCOMPARE(model.rowCount(), 3);
    model.setScenes({});
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.findScene(idA), -1);
}

void TestGMSnapshotListModel::settingsAlwaysNotify()
{
    const std::shared_ptr<GMCaseFile> caseFile = caseWithTwoVariations();
    GMSnapshotListModel model;
    QVERIFY(!model.showInitialItem());
    model.setScenes(caseFile);
    QSignalSpy shown(&model, &GMSnapshotListModel::showInitialItemChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy length(&model, &GMSnapshotListModel::lengthChanged);

    // Invoked by name and without an argument, which works only if the parameter has a default;
    // the next check shows that the default turns the item on.
    QVERIFY(QMetaObject::invokeMethod(&model, "setShowInitialItem"));
    QVERIFY(model.showInitialItem());
    QCOMPARE(model.rowCount(), 3);
    // The item is on already, yet this call has to send all three signals again, which brings each
    // count to 2.
    model.setShowInitialItem(true);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(reset.size(), 2);
    QCOMPARE(length.size(), 2);
}

QTEST_MAIN(TestGMSnapshotListModel)
#include "tst_gmsnapshotlistmodel.moc"
