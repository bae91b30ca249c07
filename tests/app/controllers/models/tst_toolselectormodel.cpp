#include "ProgramToolManager.h"

#include "controllers/models/ToolSelectorModel.h"

#include "render/VellumItem.h"
#include "tools/AbstractTool.h"
#include "tools/ShapeTool.h"

#include <QAbstractItemModelTester>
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
    std::unique_ptr<ProgramToolManager> m_tools;
    std::unique_ptr<ToolSelectorModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestToolSelectorModel::init()
{
    m_tools = std::make_unique<ProgramToolManager>();
    m_model = std::make_unique<ToolSelectorModel>();
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestToolSelectorModel::cleanup()
{
    m_tester.reset();
    m_model.reset();
    m_tools.reset();
}

void TestToolSelectorModel::withoutToolManager()
{
    QSignalSpy activeChanged(m_model.get(), &ToolSelectorModel::activeToolIndexDidChange);
    const auto expectNoTools = [this] {
        QCOMPARE(m_model->rowCount(), 0);
        QCOMPARE(m_model->getActiveToolIndex(), -1);
        QCOMPARE(m_model->property("activeToolIndex").toInt(), -1);
        QVERIFY(!m_model->data(0u, ToolSelectorModel::ToolNameRole).isValid());
        QCOMPARE(m_model->toolName(0), QString());
        QCOMPARE(m_model->shapeToolIconName(), QStringLiteral("Curve"));
        m_model->setActiveToolByIndex(0);
    };
    expectNoTools();

    // A canvas gets its tool manager with its first frame.
    VellumItem item;
    m_model->setToolManager(&item);
    expectNoTools();

    // The tool manager belongs to the canvas: once it is gone the model reads none.
    m_model->setToolManager(m_tools->manager.get());
    QCOMPARE(m_model->rowCount(), int(ToolManager::RowCount));
    m_tools->manager.reset();
    expectNoTools();
    QCOMPARE(activeChanged.size(), 0);
}

void TestToolSelectorModel::rows_data()
{
    QTest::addColumn<uint>("row");
    QTest::addColumn<QString>("toolName");
    QTest::addColumn<QString>("iconFilename");

    QTest::newRow("select") << 0u << "Select" << "Select";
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

    const QHash<int, QByteArray> names = m_model->roleNames();
    QCOMPARE(names.size(), 3);
    QCOMPARE(names.value(257), "toolName");
    QCOMPARE(names.value(258), "iconFilename");
    QCOMPARE(names.value(3), "toolTip");

    // Views made before the canvas's first frame learn of the rows.
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    m_model->setToolManager(m_tools->manager.get());
    QCOMPARE(reset.size(), 1);
    QCOMPARE(m_model->rowCount(), 6);
    QCOMPARE(m_model->rowCount(m_model->index(0, 0)), 0);

    const QModelIndex index = m_model->index(int(row), 0);
    QCOMPARE(m_model->data(index, 257).toString(), toolName);
    QCOMPARE(m_model->data(index, 258).toString(), iconFilename);
    QCOMPARE(m_model->data(index, 3).toString(), toolName);
    QCOMPARE(m_model->toolName(row), toolName);
    QCOMPARE(m_model->toolIconName(row), iconFilename);
    QCOMPARE(m_model->data(row, 258).toString(), iconFilename);
    for (const int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), 259})
        QVERIFY(!m_model->data(index, role).isValid());

    QVERIFY(!m_model->data(6u, 257).isValid());
    QCOMPARE(m_model->toolName(uint(-1)), QString());
}

void TestToolSelectorModel::activationByIndex()
{
    m_model->setToolManager(m_tools->manager.get());
    QSignalSpy activeChanged(m_model.get(), &ToolSelectorModel::activeToolIndexDidChange);
    QCOMPARE(m_model->getActiveToolIndex(), -1);

    m_model->setActiveToolByIndex(ToolManager::ShapeRow);
    QCOMPARE(m_tools->manager->activeToolIndex(), int(ToolManager::ShapeRow));
    QVERIFY(m_model->setProperty("activeToolIndex", int(ToolManager::MeasureRow)));
    QCOMPARE(m_tools->manager->activeToolIndex(), int(ToolManager::MeasureRow));
    // The tool manager's own switches reach the tool bar too.
    m_tools->manager->activateToolAt(ToolManager::SelectRow);
    m_tools->manager->deactivateAllTools();

    QList<int> announced;
    for (const QList<QVariant> &arguments : std::as_const(activeChanged))
        announced.append(arguments.first().toInt());
    QCOMPARE(announced, (QList<int>{2, 3, 0, -1}));
    QCOMPARE(m_model->property("activeToolIndex").toInt(), -1);
}

// The tool bar moved its selection to the pressed button before the tool refused: it reads the
// tool that stayed active from the announcement.
void TestToolSelectorModel::refusedActivationAnnouncesTheActiveTool()
{
    m_model->setToolManager(m_tools->manager.get());
    m_model->setActiveToolByIndex(ToolManager::ShapeRow);
    QSignalSpy activeChanged(m_model.get(), &ToolSelectorModel::activeToolIndexDidChange);

    // There are no teeth in the scene to simulate.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Tool activation failed: No teeth found")));
    m_model->setActiveToolByIndex(ToolManager::SimulationRow);
    QCOMPARE(activeChanged.size(), 1);
    QCOMPARE(activeChanged.first().first().toInt(), int(ToolManager::ShapeRow));
    QCOMPARE(m_model->getActiveToolIndex(), int(ToolManager::ShapeRow));
}

void TestToolSelectorModel::shapeToolIconFollowsTheShapeMode()
{
    m_model->setToolManager(m_tools->manager.get());
    QSignalSpy iconChanged(m_model.get(), &ToolSelectorModel::shapeToolIconNameChanged);
    const std::shared_ptr<AbstractTool> shape = m_tools->manager->toolAt(ToolManager::ShapeRow);
    m_tools->manager->activateToolAt(ToolManager::ShapeRow);

    shape->contextActionTriggered(ShapeTool::Line);
    QCOMPARE(iconChanged.size(), 1);
    const QString lineIcon = shape->iconName();
    QCOMPARE_NE(lineIcon, QStringLiteral("Curve"));
    QCOMPARE(iconChanged.first().first().toString(), lineIcon);
    QCOMPARE(m_model->shapeToolIconName(), lineIcon);
    QCOMPARE(m_model->property("shapeToolIconName").toString(), lineIcon);
    QCOMPARE(m_model->toolIconName(ToolManager::ShapeRow), lineIcon);

    // The tool announces its icon again, unchanged.
    shape->contextActionTriggered(ShapeTool::Line);
    QCOMPARE(iconChanged.size(), 1);

    shape->contextActionTriggered(ShapeTool::Rectangle);
    QCOMPARE(iconChanged.size(), 2);
    QCOMPARE(m_model->shapeToolIconName(), shape->iconName());
}

void TestToolSelectorModel::anotherToolManagerReplacesTheFirst()
{
    m_model->setToolManager(m_tools->manager.get());
    ProgramToolManager other;
    const std::shared_ptr<AbstractTool> otherShape = other.manager->toolAt(ToolManager::ShapeRow);
    otherShape->contextActionTriggered(ShapeTool::Line);
    other.manager->activateToolAt(ToolManager::MeasureRow);

    QSignalSpy iconChanged(m_model.get(), &ToolSelectorModel::shapeToolIconNameChanged);
    QSignalSpy activeChanged(m_model.get(), &ToolSelectorModel::activeToolIndexDidChange);
    m_model->setToolManager(other.manager.get());
    QCOMPARE(m_model->getActiveToolIndex(), int(ToolManager::MeasureRow));
    QCOMPARE(m_model->shapeToolIconName(), otherShape->iconName());
    QCOMPARE(iconChanged.size(), 1);

    // The first manager's tools no longer reach the model.
    m_tools->manager->activateToolAt(ToolManager::SelectRow);
    m_tools->manager->toolAt(ToolManager::ShapeRow)->contextActionTriggered(ShapeTool::Rectangle);
    QCOMPARE(activeChanged.size(), 0);
    QCOMPARE(iconChanged.size(), 1);
    QCOMPARE(m_model->shapeToolIconName(), otherShape->iconName());
}

QTEST_MAIN(TestToolSelectorModel)
#include "tst_toolselectormodel.moc"
