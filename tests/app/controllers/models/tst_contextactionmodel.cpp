/*
 * Checks how a list model shows the active tool's context actions as rows, and how invoking a row
 * reaches the tool. Each test starts with a new tool manager that the model does not know yet; the
 * test hands it over and activates a tool, in either order. Rows are then read through numeric
 * roles, while spies record the model's signals. A newly active tool arrives as a model reset, a
 * change in one of its actions as dataChanged. Spies meant to count a single step are created
 * after the setup, so that the setup's own signals stay out of the count.
 */
#include "ToolModelFixture.h"

#include "controllers/models/ContextActionModel.h"

#include "render/VellumItem.h"
#include "tools/AbstractTool.h"
#include "tools/ShapeTool.h"
#include "tools/ToolContextAction.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

namespace {

// One row as the action column reads it: name, icon, toggleable, checked, enabled.
struct ActionRow
{
    QString name;
    QString icon;
    bool toggleable;
    bool checked;
    bool enabled;

    bool operator==(const ActionRow &) const = default;
};

// QCOMPARE prints this text when rows differ and frees it with delete[], so it has to come from
// QTest::toString, which allocates it to match.
char *toString(const ActionRow &row)
{
    return QTest::toString(QStringLiteral("%1 (%2) toggleable %3 checked %4 enabled %5")
                               .arg(row.name, row.icon)
                               .arg(row.toggleable)
                               .arg(row.checked)
                               .arg(row.enabled));
}

// The roles are asked in the order of ActionRow's members, because the row is filled by position:
// 257 gives the name, 260 the checked flag. Swapping two of the same type would still compile.
QList<ActionRow> rowsOf(const ContextActionModel &model)
{
    QList<ActionRow> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        rows.append({model.data(index, 257).toString(), model.data(index, 258).toString(),
                     model.data(index, 259).toBool(), model.data(index, 260).toBool(),
                     model.data(index, 261).toBool()});
    }
    return rows;
}

// Which rows and roles one dataChanged covered: "0-4 260".
QStringList describe(const QSignalSpy &dataChanged)
{
    QStringList changes;
    for (const QList<QVariant> &arguments : dataChanged) {
        QStringList roles;
        for (const int role : arguments.at(2).value<QList<int>>())
            roles.append(QString::number(role));
        // First row, last row, then the roles joined by commas, as in "2-2 260,261". A change sent
        // without roles, which in Qt means all of them, would leave nothing after the space.
        changes.append(QStringLiteral("%1-%2 %3")
                           .arg(arguments.at(0).toModelIndex().row())
                           .arg(arguments.at(1).toModelIndex().row())
                           .arg(roles.join(QLatin1Char(','))));
    }
    return changes;
}

} // namespace

Q_DECLARE_METATYPE(ActionRow)

class TestContextActionModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void withoutToolManagerOrActiveTool();
    void rowsAreTheActiveToolsActions_data();
    void rowsAreTheActiveToolsActions();
    void deactivatingAllToolsDropsTheRows();
    void actionSignalsRefreshTheirRole();
    void invokedActionRefreshesItsRow();
    void invokingOutsideTheRowsDoesNothing();

private:
    // Goes through the manager without a null check, so it must not be called once a test has
    // reset the manager.
    std::shared_ptr<AbstractTool> tool(int row) const { return m_f->manager->toolAt(row); }

    // Built anew for each test, so no active tool or toggled action carries over. On destruction
    // the model goes before the manager it reads, since the manager is a member of the base class.
    std::unique_ptr<ToolModelFixture<ContextActionModel>> m_f;
};

void TestContextActionModel::init()
{
    m_f = std::make_unique<ToolModelFixture<ContextActionModel>>();
}

void TestContextActionModel::cleanup()
{
    m_f.reset();
}

void TestContextActionModel::withoutToolManagerOrActiveTool()
{
    QSignalSpy dataChanged(&m_f->model, &QAbstractItemModel::dataChanged);
    // A failed check returns from this lambda only, and the test function runs on. Without rows
    // index(0, 0) is invalid, so data() is asked about an invalid index here.
    const auto expectNoRows = [this] {
        QCOMPARE(m_f->model.rowCount(), 0);
        QCOMPARE(m_f->model.property("count").toInt(), 0);
        QCOMPARE(m_f->model.property("activeToolIndex").toInt(), -1);
        QVERIFY(!m_f->model.data(m_f->model.index(0, 0), 257).isValid());
        m_f->model.invokeContextAction(0);
    };
    expectNoRows();

    // A canvas gets its tool manager with its first frame.
    VellumItem item;
    m_f->model.setToolManager(&item);
    expectNoRows();

    // A tool manager with no active tool: the shape tool is not asked to change its mode.
    m_f->model.setToolManager(m_f->manager.get());
    expectNoRows();
    const auto shape = std::static_pointer_cast<ShapeTool>(tool(ToolManager::ShapeRow));
    QCOMPARE(shape->shapeMode(), int(ShapeTool::Curve));
    // Following a tool that is not active shows none of its actions' changes as rows.
    m_f->model.setCurrentTool(ToolManager::ShapeRow);
    shape->contextActionTriggered(ShapeTool::Line);
    expectNoRows();

    // The tool manager belongs to the canvas: once it is gone the model reads none.
    m_f->manager->activateToolAt(ToolManager::SelectRow);
    QCOMPARE(m_f->model.rowCount(), 3);
    // Destroys the manager while the model is still set to it. The 3 rows seen just before show
    // that the drop to 0 comes from this loss.
    m_f->manager.reset();
    expectNoRows();
    QCOMPARE(dataChanged.size(), 0);
}

void TestContextActionModel::rowsAreTheActiveToolsActions_data()
{
    QTest::addColumn<int>("toolIndex");
    QTest::addColumn<QList<ActionRow>>("rows");

    // Nothing is selected, so the select tool's actions are disabled.
    QTest::newRow("select") << int(ToolManager::SelectRow)
                            << QList<ActionRow>{{"Mirror", "Mirror", false, false, false},
                                                {"Duplicate", "Copy", false, false, false},
                                                {"Delete", "Delete", false, false, false}};
    QTest::newRow("tooth") << int(ToolManager::ToothRow) << QList<ActionRow>{};
    // Angle Snap is disabled while Curve is the mode; invokedActionRefreshesItsRow() switches to
    // Line and finds it enabled.
    QTest::newRow("shape") << int(ToolManager::ShapeRow)
                           << QList<ActionRow>{{"Angle Snap", "AngleSnap", true, false, false},
                                               {"Curve", "Curve", true, true, true},
                                               {"Line", "Line", true, false, true},
                                               {"Rectangle", "Rectangle", true, false, true},
                                               {"Sketch", "Free_curve", true, false, true}};
    QTest::newRow("measure") << int(ToolManager::MeasureRow) << QList<ActionRow>{};
}

void TestContextActionModel::rowsAreTheActiveToolsActions()
{
    QFETCH(int, toolIndex);
    QFETCH(QList<ActionRow>, rows);

    const QHash<int, QByteArray> names = m_f->model.roleNames();
    // Five action roles, counted on from Qt::UserRole, which is 256, and Qt::ToolTipRole, which is
    // 3.
    QCOMPARE(names.size(), 6);
    QCOMPARE(names.value(257), "actionName");
    QCOMPARE(names.value(258), "actionIconFilename");
    QCOMPARE(names.value(259), "isToggleable");
    QCOMPARE(names.value(260), "checked");
    QCOMPARE(names.value(261), "isEnabled");
    QCOMPARE(names.value(3), "toolTip");

    m_f->model.setToolManager(m_f->manager.get());
    // The manager is already set, so the one reset and the one index change expected below belong
    // to the activation alone.
    QSignalSpy reset(&m_f->model, &QAbstractItemModel::modelReset);
    QSignalSpy toolChanged(&m_f->model, &ContextActionModel::toolIndexChanged);
    m_f->manager->activateToolAt(toolIndex);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(toolChanged.size(), 1);
    QCOMPARE(m_f->model.property("activeToolIndex").toInt(), toolIndex);
    QCOMPARE(m_f->model.property("count").toInt(), rows.size());

    QCOMPARE(rowsOf(m_f->model), rows);
    for (int row = 0; row < rows.size(); ++row) {
        const QModelIndex index = m_f->model.index(row, 0);
        QCOMPARE(m_f->model.data(index, 3).toString(), rows.at(row).name);
        // The expected flags start from none, so a row that was also selectable would fail. Angle
        // Snap is checkable but not enabled; Mirror has no flags at all.
        Qt::ItemFlags flags;
        flags.setFlag(Qt::ItemIsEnabled, rows.at(row).enabled);
        flags.setFlag(Qt::ItemIsUserCheckable, rows.at(row).toggleable);
        QCOMPARE(m_f->model.flags(index), flags);
        QVERIFY(!m_f->model.data(index, Qt::DisplayRole).isValid());
    }
    QCOMPARE(m_f->model.flags(m_f->model.index(rows.size(), 0)), Qt::ItemFlags());
}

// Deactivating every tool leaves no rows, and views must learn of it: the page hides the action
// column when the count falls to 0.
void TestContextActionModel::deactivatingAllToolsDropsTheRows()
{
    m_f->model.setToolManager(m_f->manager.get());
    m_f->manager->activateToolAt(ToolManager::ShapeRow);
    QCOMPARE(m_f->model.rowCount(), 5);

    QSignalSpy reset(&m_f->model, &QAbstractItemModel::modelReset);
    QSignalSpy toolChanged(&m_f->model, &ContextActionModel::toolIndexChanged);
    QSignalSpy dataChanged(&m_f->model, &QAbstractItemModel::dataChanged);
    m_f->manager->deactivateAllTools();
    QCOMPARE(m_f->model.rowCount(), 0);
    QCOMPARE(m_f->model.property("count").toInt(), 0);
    QCOMPARE(m_f->model.property("activeToolIndex").toInt(), -1);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(toolChanged.size(), 1);

    // The former tool's actions are no longer followed.
    for (const std::shared_ptr<ToolContextAction> &action : tool(ToolManager::ShapeRow)->contextActions()) {
        // A connection left over from before the deactivation would turn either call into a
        // dataChanged. The spy also covers the deactivation itself, which must come as a reset
        // only.
        action->setEnabled(false);
        action->setToggled(true);
    }
    QCOMPARE(dataChanged.size(), 0);
}

// Each announcement of an action refreshes that flag on every row: an exclusive group's actions
// all announce when one of them is toggled.
void TestContextActionModel::actionSignalsRefreshTheirRole()
{
    // The canvas may have activated a tool before the page hands the model its manager.
    m_f->manager->activateToolAt(ToolManager::ShapeRow);
    m_f->model.setToolManager(m_f->manager.get());
    // The tool's own list has the order of the rows: 2 is Line, 0 is Angle Snap.
    const std::shared_ptr<ToolContextAction> line = tool(ToolManager::ShapeRow)->contextActions().at(2);
    const std::shared_ptr<ToolContextAction> snap = tool(ToolManager::ShapeRow)->contextActions().at(0);

    QSignalSpy dataChanged(&m_f->model, &QAbstractItemModel::dataChanged);
    line->setToggled(true);
    snap->setEnabled(true);
    snap->setToggled(false);
    // One change for each call, in call order, spanning rows 0 to 4 although a single action was
    // set. The last entry belongs to unchecking Angle Snap, which was unchecked already: an
    // unchanged value is announced too.
    QCOMPARE(describe(dataChanged), (QStringList{"0-4 260", "0-4 261", "0-4 260"}));
    QCOMPARE(rowsOf(m_f->model).at(0).enabled, true);
    QCOMPARE(rowsOf(m_f->model).at(2).checked, true);

    // The actions of a tool that is not active do not change the rows.
    dataChanged.clear();
    tool(ToolManager::SelectRow)->contextActions().front()->setEnabled(true);
    QCOMPARE(dataChanged.size(), 0);
}

// The row of a triggered action reads anew at once, also when its tool did not announce
// anything; the announcements that came refreshed every row.
void TestContextActionModel::invokedActionRefreshesItsRow()
{
    m_f->model.setToolManager(m_f->manager.get());
    m_f->manager->activateToolAt(ToolManager::ShapeRow);
    const ShapeTool &shape = static_cast<const ShapeTool &>(*tool(ToolManager::ShapeRow));

    QSignalSpy dataChanged(&m_f->model, &QAbstractItemModel::dataChanged);
    // ShapeTool::Line serves as row and as mode: the action at row 2 sets the mode Line, so the
    // model's own refresh at the end reads 2-2.
    m_f->model.invokeContextAction(ShapeTool::Line);
    QCOMPARE(shape.shapeMode(), int(ShapeTool::Line));
    const QStringList changes = describe(dataChanged);
    // Both last() and first(size - 1) below need at least one entry.
    QVERIFY(!changes.isEmpty());
    QCOMPARE(changes.last(), QStringLiteral("2-2 260,261"));
    // How many announcements the tool makes is left open, but each must cover all five rows with a
    // single role.
    for (const QString &change : changes.first(changes.size() - 1))
        QVERIFY2(change == QStringLiteral("0-4 260") || change == QStringLiteral("0-4 261"), qPrintable(change));
    QVERIFY(changes.contains(QStringLiteral("0-4 261")));

    const QList<ActionRow> rows = rowsOf(m_f->model);
    QCOMPARE(rows.at(0).enabled, true);
    QCOMPARE(rows.at(1).checked, false);
    QCOMPARE(rows.at(2).checked, true);
    QCOMPARE(m_f->model.flags(m_f->model.index(0, 0)), Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
}

void TestContextActionModel::invokingOutsideTheRowsDoesNothing()
{
    m_f->model.setToolManager(m_f->manager.get());
    m_f->manager->activateToolAt(ToolManager::ShapeRow);
    const auto shape = std::static_pointer_cast<ShapeTool>(tool(ToolManager::ShapeRow));
    // Leaves the starting mode, so a stray change back to Curve would show, and does so before the
    // spy exists.
    shape->contextActionTriggered(ShapeTool::Line);

    QSignalSpy dataChanged(&m_f->model, &QAbstractItemModel::dataChanged);
    // An expected message that never arrives fails the test, so the warning is required too. Valid
    // rows are 0 to 4, which makes 5 the first one outside.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no action 5 of 5")));
    m_f->model.invokeContextAction(5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no action 4294967295 of 5")));
    // The row is taken as unsigned, so -1 arrives as 4294967295, far above the last row.
    m_f->model.invokeContextAction(uint(-1));
    QCOMPARE(dataChanged.size(), 0);
    QCOMPARE(shape->shapeMode(), int(ShapeTool::Line));
}

QTEST_MAIN(TestContextActionModel)
#include "tst_contextactionmodel.moc"
