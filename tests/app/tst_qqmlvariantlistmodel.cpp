/*
 * Runs operations on a QQmlVariantListModel and compares both the resulting list and the
 * notifications that a view would receive. A table supplies the start list, operation, result and
 * expected notifications, and one test function plays each row through. NotificationLog turns the
 * signals into short texts, so their order and row numbers compare as a plain string list. Further
 * tests put a proxy model on top, check roles and single-item access, and run a mixed sequence
 * under Qt's model tester.
 */
#include "QQmlVariantListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>

#include <functional>

namespace {

using Operation = std::function<void(QQmlVariantListModel &)>;

// Records the model's notifications as short texts: "insert 0-2", "remove 1-1",
// "move 0-0 to 3", "data 2 role 256", "count 4".
class NotificationLog : public QObject
{
public:
    // Create the log once the model holds its start rows, or the fill is recorded too. The
    // connections end when the log is destroyed.
    explicit NotificationLog(QQmlVariantListModel *model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) {
                    entries.append(QStringLiteral("insert %1-%2").arg(first).arg(last));
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) {
                    entries.append(QStringLiteral("remove %1-%2").arg(first).arg(last));
                });
        // Taken before the move happens, unlike the insert and remove entries, which follow the
        // change. The destination is the row the block goes in front of, counted in the old order.
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this,
                [this](const QModelIndex &, int first, int last, const QModelIndex &, int row) {
                    entries.append(QStringLiteral("move %1-%2 to %3").arg(first).arg(last).arg(row));
                });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &, const QList<int> &roles) {
                    // Records the top row and the first role. An empty role list, Qt's way of
                    // saying that any role may have changed, shows as role 0.
                    entries.append(QStringLiteral("data %1 role %2")
                                       .arg(topLeft.row())
                                       .arg(roles.value(0)));
                });
        connect(model, &QQmlVariantListModel::countChanged, this,
                [this](int count) { entries.append(QStringLiteral("count %1").arg(count)); });
    }

    QStringList entries;
};

QVariantList items(const QStringList &texts)
{
    QVariantList list;
    for (const QString &text : texts)
        list.append(text);
    return list;
}

} // namespace

class TestQQmlVariantListModel : public QObject
{
    Q_OBJECT

private slots:
    void operations_data();
    void operations();
    void viewSeesTheMovedOrder();
    void modelOperations();
    void passesTheModelTester();
};

void TestQQmlVariantListModel::operations_data()
{
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("result");
    // An empty list here demands silence: an operation that changes nothing must not notify, not
    // even with an unchanged count.
    QTest::addColumn<QStringList>("notifications");

    const QStringList abcd{"a", "b", "c", "d"};
    QTest::newRow("append to empty") << QStringList()
        << Operation([](auto &m) { m.append(QStringLiteral("a")); })
        << QStringList{"a"} << QStringList{"insert 0-0", "count 1"};
    QTest::newRow("prepend") << QStringList{"x"}
        << Operation([](auto &m) { m.prepend(QStringLiteral("a")); })
        << QStringList{"a", "x"} << QStringList{"insert 0-0", "count 2"};
    QTest::newRow("insert in the middle") << abcd
        << Operation([](auto &m) { m.insert(2, QStringLiteral("x")); })
        << QStringList{"a", "b", "x", "c", "d"} << QStringList{"insert 2-2", "count 5"};
    QTest::newRow("insert past the end") << QStringList{"a"}
        << Operation([](auto &m) { m.insert(2, QStringLiteral("x")); })
        << QStringList{"a"} << QStringList();
    QTest::newRow("appendList") << QStringList{"x"}
        << Operation([](auto &m) { m.appendList(items({"a", "b"})); })
        << QStringList{"x", "a", "b"} << QStringList{"insert 1-2", "count 3"};
    QTest::newRow("appendList empty") << QStringList{"x"}
        << Operation([](auto &m) { m.appendList({}); })
        << QStringList{"x"} << QStringList();
    // The result is as if each item were prepended in turn, so the last one ends up first. Views
    // still hear of a single insertion, rows 0 to 2.
    QTest::newRow("prependList reverses") << QStringList{"x"}
        << Operation([](auto &m) { m.prependList(items({"a", "b", "c"})); })
        << QStringList{"c", "b", "a", "x"} << QStringList{"insert 0-2", "count 4"};
    QTest::newRow("prependList empty") << QStringList{"x"}
        << Operation([](auto &m) { m.prependList({}); })
        << QStringList{"x"} << QStringList();
    QTest::newRow("insertList at 0 keeps order") << QStringList{"x"}
        << Operation([](auto &m) { m.insertList(0, items({"a", "b", "c"})); })
        << QStringList{"a", "b", "c", "x"} << QStringList{"insert 0-2", "count 4"};
    QTest::newRow("insertList at the end") << QStringList{"x"}
        << Operation([](auto &m) { m.insertList(1, items({"a", "b"})); })
        << QStringList{"x", "a", "b"} << QStringList{"insert 1-2", "count 3"};
    // The word "range" in a row's name has an effect: operations() then requires a warning
    // containing "outside".
    QTest::newRow("insertList out of range") << QStringList{"x"}
        << Operation([](auto &m) { m.insertList(-1, items({"a"})); })
        << QStringList{"x"} << QStringList();
    QTest::newRow("replace keeps count") << abcd
        << Operation([](auto &m) { m.replace(1, QStringLiteral("x")); })
        << QStringList{"a", "x", "c", "d"} << QStringList{"data 1 role 256"};
    // For replace, move and remove, an index equal to the count is already out of bounds, while
    // insertList accepts it as the end position.
    QTest::newRow("replace at count") << abcd
        << Operation([](auto &m) { m.replace(4, QStringLiteral("x")); })
        << abcd << QStringList();
    // The second argument of move is the item's final index, but the notification names the row to
    // insert before in the old order. Moving down therefore reports the target plus one: 0 to 2
    // goes before old row 3. Moving up reports the target itself, as with 3 to 1.
    QTest::newRow("move down") << abcd
        << Operation([](auto &m) { m.move(0, 2); })
        << QStringList{"b", "c", "a", "d"} << QStringList{"move 0-0 to 3"};
    QTest::newRow("move up") << abcd
        << Operation([](auto &m) { m.move(3, 1); })
        << QStringList{"a", "d", "b", "c"} << QStringList{"move 3-3 to 1"};
    QTest::newRow("move to the end") << abcd
        << Operation([](auto &m) { m.move(1, 3); })
        << QStringList{"a", "c", "d", "b"} << QStringList{"move 1-1 to 4"};
    QTest::newRow("move in place") << abcd
        << Operation([](auto &m) { m.move(1, 1); })
        << abcd << QStringList();
    QTest::newRow("move out of range") << abcd
        << Operation([](auto &m) { m.move(1, 4); })
        << abcd << QStringList();
    QTest::newRow("remove") << abcd
        << Operation([](auto &m) { m.remove(2); })
        << QStringList{"a", "b", "d"} << QStringList{"remove 2-2", "count 3"};
    QTest::newRow("remove at count") << abcd
        << Operation([](auto &m) { m.remove(4); })
        << abcd << QStringList();
    QTest::newRow("clear") << abcd
        << Operation([](auto &m) { m.clear(); })
        << QStringList() << QStringList{"remove 0-3", "count 0"};
    QTest::newRow("clear empty") << QStringList()
        << Operation([](auto &m) { m.clear(); })
        << QStringList() << QStringList();
}

void TestQQmlVariantListModel::operations()
{
    QFETCH(QStringList, start);
    QFETCH(Operation, operation);
    QFETCH(QStringList, result);
    QFETCH(QStringList, notifications);

    QQmlVariantListModel model;
    // The tester is attached first so that it also follows the initial fill; the log comes after
    // the fill so that it holds the operation's entries alone.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.appendList(items(start));
    NotificationLog log(&model);

    // ignoreMessage also makes the warning mandatory, as the test fails if it does not come. It
    // has to be set up before the operation runs.
    if (QByteArray(QTest::currentDataTag()).contains("range"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("outside")));
    operation(model);

    QCOMPARE(model.list(), items(result));
    QCOMPARE(model.count(), result.size());
    QCOMPARE(model.property("count").toInt(), result.size());
    QCOMPARE(model.isEmpty(), result.isEmpty());
    QCOMPARE(log.entries, notifications);
}

void TestQQmlVariantListModel::viewSeesTheMovedOrder()
{
    QQmlVariantListModel model;
    model.appendList(items({"a", "b", "c", "d"}));
    // A proxy keeps its own mapping of the rows, built from the notifications alone.
    QSortFilterProxyModel view;
    view.setSourceModel(&model);
    // Asking for the row count before the moves makes the proxy build its mapping now. Built
    // later, it would simply take over the final order and the moves would go untested.
    QCOMPARE(view.rowCount(), 4);

    // The order goes from a b c d to b c a d, then to d b c a.
    model.move(0, 2);
    model.move(3, 0);

    QStringList shown;
    for (int row = 0; row < view.rowCount(); ++row)
        shown.append(view.index(row, 0).data(QQmlVariantListModel::VariantRole).toString());
    QCOMPARE(shown, (QStringList{"d", "b", "c", "a"}));
    QCOMPARE(model.list(), items(shown));
}

void TestQQmlVariantListModel::modelOperations()
{
    QQmlVariantListModel model;
    model.appendList(items({"a", "b"}));
    const QModelIndex first = model.index(0);

    // 256 is Qt::UserRole, the first role number Qt leaves to applications. The item is found
    // under it but not under DisplayRole, and writing with EditRole below is refused without a
    // signal.
    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{256, "qtVariant"}}));
    QCOMPARE(model.data(first, 256), QVariant(QStringLiteral("a")));
    QVERIFY(!model.data(first, Qt::DisplayRole).isValid());
    QVERIFY(!model.get(-1).isValid());
    QVERIFY(!model.get(2).isValid());
    QCOMPARE(model.get(1), QVariant(QStringLiteral("b")));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(!model.setData(first, QStringLiteral("x"), Qt::EditRole));
    QVERIFY(changed.isEmpty());
    QVERIFY(model.setData(first, QStringLiteral("x"), 256));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{256});
    QCOMPARE(model.get(0), QVariant(QStringLiteral("x")));
}

// Mixes value types, including an invalid QVariant, and leaves most checking to the tester, which
// inspects the model as signals arrive. The insertions take the row count through 1, 4, 6 and 8,
// moves and replacements keep it, and the removal leaves 7.
void TestQQmlVariantListModel::passesTheModelTester()
{
    QQmlVariantListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append(QColor(Qt::red));
    model.appendList({1, QStringLiteral("two"), 3.0});
    model.prependList({QVariant(), 5});
    model.insertList(2, {6, 7});
    model.move(0, 5);
    model.move(6, 1);
    model.replace(3, 8);
    model.setData(model.index(4), 9, 256);
    model.remove(0);
    QCOMPARE(model.count(), 7);
    model.clear();
    QVERIFY(model.isEmpty());
}

QTEST_GUILESS_MAIN(TestQQmlVariantListModel)
#include "tst_qqmlvariantlistmodel.moc"
