/*
 * Checks the list model behind the tool bar against a real tool manager: its rows and roles, the
 * active tool index in both directions, and the shape tool's icon. Each test starts with a model
 * that has no manager, attaches one through setToolManager, then acts on the model or the manager
 * and compares what the model returns with what its signals carried. The signal spies are created
 * at chosen points, since a spy counts only what is emitted after its construction.
 */
#include "ToolModelFixture.h"

#include "controllers/models/ToolSelectorModel.h"

#include "render/VellumItem.h"
#include "tools/AbstractTool.h"
#include "tools/ShapeTool.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

class TestToolSelectorModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void withoutToolManager();
    void rows_data();
    void rows();
    void activationByIndex();
    void refusedActivationAnnouncesTheActiveTool();
    void shapeToolIconFollowsTheShapeMode();
    void anotherToolManagerReplacesTheFirst();

private:
    std::unique_ptr<ToolModelFixture<ToolSelectorModel>> m_f;
};

// Qt Test runs this before each test function and before each data row, so the six rows of rows()
// each get an unattached model of their own.
void TestToolSelectorModel::init()
{
    m_f = std::make_unique<ToolModelFixture<ToolSelectorModel>>();
}

void TestToolSelectorModel::cleanup()
{
    m_f.reset();
}

void TestToolSelectorModel::withoutToolManager()
{
    QSignalSpy activeChanged(&m_f->model, &ToolSelectorModel::activeToolIndexDidChange);
    // A failed QCOMPARE returns from the lambda only: the test is marked as failed, but its later
    // steps still run. The closing setActiveToolByIndex(0) has no tool to activate and must stay
    // silent, which the spy confirms at the end of the test.
    const auto expectNoTools = [this] {
        QCOMPARE(m_f->model.rowCount(), 0);
        QCOMPARE(m_f->model.getActiveToolIndex(), -1);
        QCOMPARE(m_f->model.property("activeToolIndex").toInt(), -1);
        QVERIFY(!m_f->model.data(0u, ToolSelectorModel::ToolNameRole).isValid());
        QCOMPARE(m_f->model.toolName(0), QString());
        QCOMPARE(m_f->model.shapeToolIconName(), QStringLiteral("Curve"));
        m_f->model.setActiveToolByIndex(0);
    };
    expectNoTools();

    // A canvas gets its tool manager with its first frame.
    VellumItem item;
    m_f->model.setToolManager(&item);
    expectNoTools();

    // The tool manager belongs to the canvas: once it is gone the model reads none.
    m_f->model.setToolManager(m_f->manager.get());
    // Proves the model was really attached, so the empty answers after the reset come from the
    // manager's destruction. The model isn't told of it by another setToolManager call.
    QCOMPARE(m_f->model.rowCount(), int(ToolManager::RowCount));
    m_f->manager.reset();
    expectNoTools();
    QCOMPARE(activeChanged.size(), 0);
}

void TestToolSelectorModel::rows_data()
{
    QTest::addColumn<uint>("row");
    QTest::addColumn<QString>("toolName");
    QTest::addColumn<QString>("iconFilename");

    QTest::newRow("select") << 0u << "Select" << "Select";
    // The tool name and the icon name are separate values: they differ for this row, so swapped
    // roles would fail here.
    QTest::newRow("tooth") << 1u << "Tooth" << "DrawTooth";
    QTest::newRow("shape") << 2u << "Shape" << "Curve";
    QTest::newRow("measure") << 3u << "Measure" << "Measure";
    QTest::newRow("simulation") << 4u << "Simulate" << "Simulation";
    QTest::newRow("lip mask") << 5u << "Lip Mask" << "LipMask";
}

void TestToolSelectorModel::rows()
{
    QFETCH(uint, row);
    QFETCH(QString, toolName);
    QFETCH(QString, iconFilename);

    // The role numbers are written out to pin their values: 257 and 258 are Qt::UserRole + 1 and +
    // 2, and 3 is Qt::ToolTipRole. QML delegates bind to the names.
    const QHash<int, QByteArray> names = m_f->model.roleNames();
    QCOMPARE(names.size(), 3);
    QCOMPARE(names.value(257), "toolName");
    QCOMPARE(names.value(258), "iconFilename");
    QCOMPARE(names.value(3), "toolTip");

    // Views made before the canvas's first frame learn of the rows.
    QSignalSpy reset(&m_f->model, &QAbstractItemModel::modelReset);
    m_f->model.setToolManager(m_f->manager.get());
    QCOMPARE(reset.size(), 1);
    QCOMPARE(m_f->model.rowCount(), 6);
    // The list is flat: a valid row used as parent has no children.
    QCOMPARE(m_f->model.rowCount(m_f->model.index(0, 0)), 0);

    const QModelIndex index = m_f->model.index(int(row), 0);
    QCOMPARE(m_f->model.data(index, 257).toString(), toolName);
    QCOMPARE(m_f->model.data(index, 258).toString(), iconFilename);
    QCOMPARE(m_f->model.data(index, 3).toString(), toolName);
    QCOMPARE(m_f->model.toolName(row), toolName);
    QCOMPARE(m_f->model.toolIconName(row), iconFilename);
    QCOMPARE(m_f->model.data(row, 258).toString(), iconFilename);
    // 259 is the first number after the model's own roles; a role the model doesn't serve yields
    // an invalid QVariant.
    for (const int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), 259})
        QVERIFY(!m_f->model.data(index, role).isValid());

    // Row 6 is the first past the end. The "no tool" index -1 turns into 4294967295 as a uint and
    // must give an empty name as well.
    QVERIFY(!m_f->model.data(6u, 257).isValid());
    QCOMPARE(m_f->model.toolName(uint(-1)), QString());
}

void TestToolSelectorModel::activationByIndex()
{
    m_f->model.setToolManager(m_f->manager.get());
    QSignalSpy activeChanged(&m_f->model, &ToolSelectorModel::activeToolIndexDidChange);
    QCOMPARE(m_f->model.getActiveToolIndex(), -1);

    m_f->model.setActiveToolByIndex(ToolManager::ShapeRow);
    QCOMPARE(m_f->manager->activeToolIndex(), int(ToolManager::ShapeRow));
    QVERIFY(m_f->model.setProperty("activeToolIndex", int(ToolManager::MeasureRow)));
    QCOMPARE(m_f->manager->activeToolIndex(), int(ToolManager::MeasureRow));
    // The tool manager's own switches reach the tool bar too.
    m_f->manager->activateToolAt(ToolManager::SelectRow);
    m_f->manager->deactivateAllTools();

    QList<int> announced;
    for (const QList<QVariant> &arguments : std::as_const(activeChanged))
        announced.append(arguments.first().toInt());
    // One announcement per switch, in order: shape 2, measure 3, select 0, none -1. Going straight
    // from one tool to another gives no -1 in between.
    QCOMPARE(announced, (QList<int>{2, 3, 0, -1}));
    QCOMPARE(m_f->model.property("activeToolIndex").toInt(), -1);
}

// The tool bar moved its selection to the pressed button before the tool refused: it reads the
// tool that stayed active from the announcement.
void TestToolSelectorModel::refusedActivationAnnouncesTheActiveTool()
{
    m_f->model.setToolManager(m_f->manager.get());
    m_f->model.setActiveToolByIndex(ToolManager::ShapeRow);
    // Created after the shape tool is active, so the single signal counted below belongs to the
    // refused switch, although the index stays 2.
    QSignalSpy activeChanged(&m_f->model, &ToolSelectorModel::activeToolIndexDidChange);

    // There are no teeth in the scene to simulate.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Tool activation failed: No teeth found")));
    m_f->model.setActiveToolByIndex(ToolManager::SimulationRow);
    QCOMPARE(activeChanged.size(), 1);
    QCOMPARE(activeChanged.first().first().toInt(), int(ToolManager::ShapeRow));
    QCOMPARE(m_f->model.getActiveToolIndex(), int(ToolManager::ShapeRow));
}

void TestToolSelectorModel::shapeToolIconFollowsTheShapeMode()
{
    m_f->model.setToolManager(m_f->manager.get());
    QSignalSpy iconChanged(&m_f->model, &ToolSelectorModel::shapeToolIconNameChanged);
    const std::shared_ptr<AbstractTool> shape = m_f->manager->toolAt(ToolManager::ShapeRow);
    m_f->manager->activateToolAt(ToolManager::ShapeRow);

    shape->contextActionTriggered(ShapeTool::Line);
    QCOMPARE(iconChanged.size(), 1);
    const QString lineIcon = shape->iconName();
    // The expected name is read from the tool itself, so this check makes sure it has left the
    // starting icon; otherwise the comparisons below could pass without any change.
    QCOMPARE_NE(lineIcon, QStringLiteral("Curve"));
    QCOMPARE(iconChanged.first().first().toString(), lineIcon);
    QCOMPARE(m_f->model.shapeToolIconName(), lineIcon);
    QCOMPARE(m_f->model.property("shapeToolIconName").toString(), lineIcon);
    QCOMPARE(m_f->model.toolIconName(ToolManager::ShapeRow), lineIcon);

    // The tool announces its icon again, unchanged.
    shape->contextActionTriggered(ShapeTool::Line);
    QCOMPARE(iconChanged.size(), 1);

    shape->contextActionTriggered(ShapeTool::Rectangle);
    QCOMPARE(iconChanged.size(), 2);
    QCOMPARE(m_f->model.shapeToolIconName(), shape->iconName());
}

void TestToolSelectorModel::anotherToolManagerReplacesTheFirst()
{
    m_f->model.setToolManager(m_f->manager.get());
    // Local to the test, so it is destroyed before cleanup() destroys the model still attached to
    // it.
    ProgramToolManager other;
    const std::shared_ptr<AbstractTool> otherShape = other.manager->toolAt(ToolManager::ShapeRow);
    // Set before attaching, so the two managers differ in icon and active tool and the swap has
    // something to show.
    otherShape->contextActionTriggered(ShapeTool::Line);
    other.manager->activateToolAt(ToolManager::MeasureRow);

    QSignalSpy iconChanged(&m_f->model, &ToolSelectorModel::shapeToolIconNameChanged);
    QSignalSpy activeChanged(&m_f->model, &ToolSelectorModel::activeToolIndexDidChange);
    m_f->model.setToolManager(other.manager.get());
    QCOMPARE(m_f->model.getActiveToolIndex(), int(ToolManager::MeasureRow));
    QCOMPARE(m_f->model.shapeToolIconName(), otherShape->iconName());
    // The swap announces the new icon once. The active index goes from -1 to 3 without a signal,
    // as the zero count below shows, so it has to be read after attaching.
    QCOMPARE(iconChanged.size(), 1);

    // The first manager's tools no longer reach the model.
    m_f->manager->activateToolAt(ToolManager::SelectRow);
    m_f->manager->toolAt(ToolManager::ShapeRow)->contextActionTriggered(ShapeTool::Rectangle);
    QCOMPARE(activeChanged.size(), 0);
    QCOMPARE(iconChanged.size(), 1);
    QCOMPARE(m_f->model.shapeToolIconName(), otherShape->iconName());
}

QTEST_MAIN(TestToolSelectorModel)
#include "tst_toolselectormodel.moc"
