/*
 * Checks how a tool manager switches between the tools of its table, hands draw context attributes
 * to the active one, answers input records and runs the magnifier loupe. Most tests fill the table
 * with probe tools that append the calls they receive to one shared string list, so the exact
 * order of calls can be compared; a few let the manager build the program's own table. QTest runs
 * init before and cleanup after each test function and data row, so draw context, scene and
 * manager are new every time. Set-up activations also write to the list, which is why tests clear
 * it just before the step they examine.
 */
#include "ProbeTool.h"
#include "../scene/VectorCompare.h"

#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "render/TouchListEvent.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "tools/BrushTool.h"
#include "tools/DrawContext.h"
#include "tools/MagnifierLoupe.h"
#include "tools/RenderPanel.h"
#include "tools/SelectTransformTool.h"
#include "tools/ShapeTool.h"
#include "tools/SimulationTool.h"
#include "tools/SmudgeTool.h"
#include "tools/ToolManager.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace LibVellum;

namespace {

// Compared whole, so the two spaces after the first full stop count as well.
const QString RefusalText = QStringLiteral(
    "No teeth found in the current design.  Please create some teeth before activating the "
    "Simulation tool.");

// The table of the program, with every row filled by a probe tool of that row's type code.
const QList<int> FullTable{100, 101, 101, 102, 105, 106};

} // namespace

// QTest runs the private slots as tests, apart from init and cleanup, which frame them, and the
// slots ending in _data, which supply the rows for the slot of the same name.
class TestToolManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void programTableKeepsItsRows();
    void probeTableTakesNamesAndIcons();
    void startsWithoutActiveTool();
    void activation_data();
    void activation();
    void refusalKeepsTheActiveTool();
    void activeIndexAgainIsSilent();
    void activationByIdAndByTool();
    void toolsOfType_data();
    void toolsOfType();
    void onlyTheActiveToolGetsAttributes();
    void everyRecordIsRefusedWithoutActiveTool();
    void loupeIsMadeOnceAndAnewAfterDismissal();
    void loupeFollowsItsPoint();
    void magnifierFlag();
    void newDrawContextReachesEveryTool();

private:
    // The cast is unchecked, so this holds only for m_manager, whose rows all come from the probe
    // factory. Managers built on the program's own table have to be read through toolAt and a
    // dynamic cast.
    std::shared_ptr<ProbeTool> probe(int row) const
    {
        return std::static_pointer_cast<ProbeTool>(m_manager->toolAt(row));
    }

    // The probes write through a pointer to this list, so it has to outlive them. It is declared
    // before m_manager and is therefore destroyed after it.
    QStringList m_log;
    std::shared_ptr<DrawContext> m_context;
    std::shared_ptr<Scene> m_scene;
    std::unique_ptr<ToolManager> m_manager;
};

void TestToolManager::init()
{
    m_log.clear();
    m_context = std::make_shared<DrawContext>();
    m_scene = std::make_shared<Scene>();
    // The loupe tests look for the loupe among the children of the active content layer, so the
    // scene needs one before a magnifier is activated.
    m_scene->setActiveContentLayer(m_scene->newContentLayer());
    m_context->activeRenderPanel()->setScene(m_scene);
    // The log is cleared above, before the probes exist, so whatever they record while the manager
    // is being built stays visible to the test.
    m_manager = std::make_unique<ToolManager>(m_context, ProbeTool::factory(&m_log, FullTable, m_context));
}

void TestToolManager::cleanup()
{
    // The manager goes first, while the draw context and the scene it works with are still held
    // here.
    m_manager.reset();
    m_context.reset();
    m_scene.reset();
}

void TestToolManager::programTableKeepsItsRows()
{
    // Without a factory argument the manager builds the program's own tools, so the casts below
    // can check their real classes.
    const ToolManager manager(m_context);
    const std::shared_ptr<AbstractTool> select = manager.toolAt(ToolManager::SelectRow);
    // A dynamic cast yields null for a missing tool and for one of another class, so this one
    // check covers both.
    QVERIFY(std::dynamic_pointer_cast<SelectTransformTool>(select));
    QCOMPARE(select->name(), QStringLiteral("Select"));
    QCOMPARE(select->iconName(), QStringLiteral("Select"));
    const auto measure = manager.toolAt(ToolManager::MeasureRow);
    QVERIFY(measure);
    QCOMPARE(measure->toolType(), 102);
    QVERIFY(measure->isMeasureTool());
    QCOMPARE(manager.toolAt(ToolManager::SimulationRow)->toolType(), 105);
    // Tooth and Shape share type code 101. What tells them apart is their class, their icon and
    // the closed stroke mode, which is on for Tooth and off for Shape.
    const auto tooth = std::dynamic_pointer_cast<BrushTool>(manager.toolAt(ToolManager::ToothRow));
    QVERIFY(tooth);
    QCOMPARE(tooth->iconName(), QStringLiteral("DrawTooth"));
    QVERIFY(tooth->closedStrokeMode());
    QCOMPARE(tooth->controlPointMode(), 1);
    const auto shape = std::dynamic_pointer_cast<ShapeTool>(manager.toolAt(ToolManager::ShapeRow));
    QVERIFY(shape);
    QCOMPARE(shape->iconName(), QStringLiteral("Curve"));
    QVERIFY(!shape->closedStrokeMode());
    QCOMPARE(shape->controlPointMode(), 1);
    QCOMPARE(manager.toolAt(ToolManager::LipMaskRow)->toolType(), 106);
    QCOMPARE(manager.toolAt(ToolManager::LipMaskRow)->iconName(), QStringLiteral("LipMask"));
    for (int row = 0; row < ToolManager::RowCount; ++row)
        QVERIFY(manager.toolAt(row));
    // Code 100 belongs to a single row, so the list has to hold exactly the tool of the select
    // row.
    QCOMPARE(manager.toolsOfType(100), ToolManager::ToolList{select});
    QVERIFY(manager.magnifierEnabled());
    QVERIFY(!manager.axisLockX());
    QVERIFY(!manager.axisLockY());
}

void TestToolManager::probeTableTakesNamesAndIcons()
{
    // Both lists are in row order. Rows 1 and 2 have the same type code 101, so names or icons
    // chosen by code alone would fail on one of them.
    const QStringList names{QStringLiteral("Select"), QStringLiteral("Tooth"), QStringLiteral("Shape"),
                            QStringLiteral("Measure"), QStringLiteral("Simulate"), QStringLiteral("Lip Mask")};
    const QStringList icons{QStringLiteral("Select"), QStringLiteral("DrawTooth"), QStringLiteral("Curve"),
                            QStringLiteral("Measure"), QStringLiteral("Simulation"), QStringLiteral("LipMask")};
    for (int row = 0; row < ToolManager::RowCount; ++row) {
        QCOMPARE(probe(row)->name(), names.at(row));
        QCOMPARE(probe(row)->iconName(), icons.at(row));
        QCOMPARE(probe(row)->drawContext().lock(), m_context);
    }
}

void TestToolManager::startsWithoutActiveTool()
{
    QSignalSpy changed(m_manager.get(), &ToolManager::activeToolChanged);
    // The probes of this manager write to the same log as those of init, so the empty log at the
    // end covers the construction of both.
    const ToolManager manager(m_context, ProbeTool::factory(&m_log, FullTable));
    QCOMPARE(manager.activeToolIndex(), -1);
    QVERIFY(!manager.activeTool());
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_log.isEmpty());
}

void TestToolManager::activation_data()
{
    QTest::addColumn<QList<int>>("table");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("activeIndex");
    QTest::addColumn<QStringList>("calls");

    // The test makes row 0 active first, so every data row expects these two calls, in this order,
    // whatever index is asked for next.
    const QStringList leaveSelect{QStringLiteral("prepareDeactivation Select"),
                                  QStringLiteral("deactivate Select")};
    // The new tool is asked before the old one is told to leave. A refusal can therefore still
    // keep the old tool in place.
    QTest::newRow("another row")
        << FullTable << 3 << true << 3
        << QStringList{QStringLiteral("canActivateTool Measure")} + leaveSelect
               + QStringList{QStringLiteral("activate Measure")};
    // Index -1 is a valid request for no tool: the answer is true and no tool is asked for
    // permission.
    QTest::newRow("no tool") << FullTable << -1 << true << -1 << leaveSelect;
    // A bad index is answered with false, yet the active tool is left all the same and the index
    // ends at -1, not at the former 0.
    QTest::newRow("outside the table") << FullTable << 9 << false << -1 << leaveSelect;
    QTest::newRow("below the table") << FullTable << -2 << false << -1 << leaveSelect;
    // Code 0 gives a row without a tool. Index 2 lies inside the table, so the request fails like
    // a bad index but without the warning the test expects for those.
    QTest::newRow("empty row") << QList<int>{100, 101, 0} << 2 << false << -1 << leaveSelect;
}

void TestToolManager::activation()
{
    QFETCH(QList<int>, table);
    QFETCH(int, index);
    QFETCH(bool, answer);
    QFETCH(int, activeIndex);
    QFETCH(QStringList, calls);

    ToolManager manager(m_context, ProbeTool::factory(&m_log, table));
    // Gives the step under test a tool to leave. The log is cleared and the spy made only
    // afterwards, so neither sees this first activation.
    QVERIFY(manager.activateToolAt(0));
    m_log.clear();
    QSignalSpy changed(&manager, &ToolManager::activeToolChanged);
    // The expectation has to be registered before the call that warns, and QTest fails the test if
    // the message never comes. Index -1 and the empty row are left out because no warning belongs
    // to them.
    if (index >= ToolManager::RowCount || index < -1)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No tool row")));

    QCOMPARE(manager.activateToolAt(index), answer);

    QCOMPARE(manager.activeToolIndex(), activeIndex);
    QCOMPARE(bool(manager.activeTool()), activeIndex >= 0);
    QCOMPARE(m_log, calls);
    // A failed request also announces exactly one change, and the signal carries the resulting
    // index: asking for 9 reports -1.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), activeIndex);
}

void TestToolManager::refusalKeepsTheActiveTool()
{
    QVERIFY(m_manager->activateToolAt(0));
    probe(4)->refuse = true;
    // Any refusing tool gets the same text.
    probe(3)->refuse = true;
    // Drops the calls of activating row 0, so that the log shows only what the two refused
    // attempts cause.
    m_log.clear();
    QSignalSpy failed(m_manager.get(), &ToolManager::toolActivationFailed);
    QSignalSpy changed(m_manager.get(), &ToolManager::activeToolChanged);

    QVERIFY(!m_manager->activateToolAt(4));
    QVERIFY(!m_manager->activateToolAt(3));

    QCOMPARE(failed.count(), 2);
    QCOMPARE(failed.at(0).at(0).toString(), RefusalText);
    QCOMPARE(failed.at(1).at(0).toString(), RefusalText);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_manager->activeToolIndex(), 0);
    // Only the two questions are logged. Select hears nothing, not even prepareDeactivation,
    // because a refusal comes before any leaving starts.
    QCOMPARE(m_log, (QStringList{QStringLiteral("canActivateTool Simulate"),
                                 QStringLiteral("canActivateTool Measure")}));
}

void TestToolManager::activeIndexAgainIsSilent()
{
    QSignalSpy changed(m_manager.get(), &ToolManager::activeToolChanged);
    // The manager starts at -1, so this request changes nothing: it succeeds without a signal.
    QVERIFY(m_manager->activateToolAt(-1));
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_manager->activateToolAt(1));
    m_log.clear();
    QVERIFY(m_manager->activateToolAt(1));
    // The one signal is from the first activation of row 1; repeating the request adds none and
    // calls no method that the probe logs.
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_log.isEmpty());
}

void TestToolManager::activationByIdAndByTool()
{
    m_manager->setActiveToolById(probe(2)->toolId());
    QCOMPARE(m_manager->activeToolIndex(), 2);
    // An id that matches no tool leaves the manager without an active tool instead of keeping row
    // 2.
    m_manager->setActiveToolById(-5);
    QCOMPARE(m_manager->activeToolIndex(), -1);

    m_manager->setActiveTool(probe(5).get());
    QCOMPARE(m_manager->activeToolIndex(), 5);
    QStringList otherLog;
    // A valid tool that is not in the table is treated like an unknown id. It has its own log,
    // which keeps m_log to the tools of the table.
    const ProbeTool stranger(&otherLog, QStringLiteral("Stranger"));
    m_manager->setActiveTool(&stranger);
    QCOMPARE(m_manager->activeToolIndex(), -1);

    // Makes a tool active again, since otherwise the -1 after deactivateAllTools would prove
    // nothing.
    m_manager->setActiveTool(probe(1).get());
    m_manager->deactivateAllTools();
    QCOMPARE(m_manager->activeToolIndex(), -1);
}

void TestToolManager::toolsOfType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("names");
    // The names are expected in table order, row 1 before row 2.
    QTest::newRow("drawing tools") << 101 << QStringList{QStringLiteral("Tooth"), QStringLiteral("Shape")};
    QTest::newRow("simulation") << 105 << QStringList{QStringLiteral("Simulate")};
    QTest::newRow("unused code") << 103 << QStringList();
}

void TestToolManager::toolsOfType()
{
    QFETCH(int, type);
    QFETCH(QStringList, names);
    QStringList found;
    for (const std::shared_ptr<AbstractTool> &tool : m_manager->toolsOfType(type))
        found.append(tool->name());
    QCOMPARE(found, names);

    // An empty row is skipped.
    const ToolManager sparse(m_context, ProbeTool::factory(&m_log, {100, 0, 101}));
    // Row 1 has code 0 and so no tool; the search has to get past it to find the 101 in row 2.
    QCOMPARE(int(sparse.toolsOfType(101).size()), 1);
}

void TestToolManager::onlyTheActiveToolGetsAttributes()
{
    // No tool is active yet, so the change reaches nobody and the log stays empty.
    m_context->setActiveColor(1.0f, 0.0f, 0.0f, 1.0f);
    QVERIFY(m_log.isEmpty());

    QVERIFY(m_manager->activateToolAt(2));
    m_log.clear();
    m_context->setActiveColor(0.0f, 1.0f, 0.0f, 0.5f);
    m_context->setBrushRadius(7.5f);
    m_context->setLineStyle(3);
    // Setters announce unchanged values too, and the tool hears them.
    m_context->setLineStyle(3);

    // The alpha of 0.5 arrives as 128, since 0.5 times 255 is 127.5 and is rounded up. Each entry
    // ends in the tool's name, so a call to any other probe would show up here.
    QCOMPARE(m_log, (QStringList{QStringLiteral("setBrushColor 0,255,0,128 Shape"),
                                 QStringLiteral("setBrushWidth 7.5 Shape"),
                                 QStringLiteral("setLineStyle 3 Shape"),
                                 QStringLiteral("setLineStyle 3 Shape")}));
}

void TestToolManager::everyRecordIsRefusedWithoutActiveTool()
{
    MouseInputEvent::Record record;
    const auto mouse = std::make_shared<MouseInputEvent>(record);
    const auto gesture = std::make_shared<GestureEvent>(Qt::TapAndHoldGesture, m_context);
    gesture->setState(Qt::GestureStarted);
    const auto touches = std::make_shared<TouchListEvent>(TouchPointList{TouchPoint()}, m_context);
    QVERIFY(!m_manager->processEvent(mouse));
    QVERIFY(!m_manager->processEvent(gesture));
    QVERIFY(!m_manager->processEvent(touches));
    // The records are turned down without a logged call to any probe, so no tool of the table
    // stands in for the missing active one.
    QVERIFY(m_log.isEmpty());

    // A record of no known kind is refused even with a tool.
    QVERIFY(m_manager->activateToolAt(0));
    QVERIFY(!m_manager->processEvent(std::make_shared<InputEvent>(7, m_context)));
}

void TestToolManager::loupeIsMadeOnceAndAnewAfterDismissal()
{
    const std::shared_ptr<ContentLayer> layer = m_scene->activeContentLayer();
    QSignalSpy opened(m_manager.get(), &ToolManager::magnifierOpened);
    QSignalSpy dismissed(m_manager.get(), &ToolManager::magnifierDismissed);

    m_manager->activateMagnifier(Vector2(10.0f, 20.0f));
    // The second call has to reuse the loupe of the first. It is announced again all the same, so
    // opened counts calls and not loupes.
    m_manager->activateMagnifier(Vector2(30.0f, 40.0f));
    const SceneElement::List loupes = layer->childrenOfType(MagnifierLoupeType);
    QCOMPARE(loupes.size(), 1);
    const auto loupe = std::static_pointer_cast<MagnifierLoupe>(loupes.constFirst());
    QCOMPARE(opened.count(), 2);
    // Square, 220 logical pixels at the draw context's content scale.
    QCOMPARE(loupe->width(), 440);
    // With a content scale of 2, the 220 logical pixels become 440 device pixels on both sides.
    QCOMPARE(loupe->height(), 440);
    QCOMPARE(loupe->drawSpace(), int(DeviceSpace));
    QVERIFY(!loupe->tracksModifications());
    QVERIFY(loupe->isActive());

    m_manager->deactivateMagnifier();
    QVERIFY(layer->childrenOfType(MagnifierLoupeType).isEmpty());
    // The loupe can still be questioned after leaving the layer because the test holds its own
    // shared pointer to it.
    QVERIFY(!loupe->isActive());
    QCOMPARE(dismissed.count(), 1);

    m_manager->activateMagnifier(Vector2(1.0f, 2.0f));
    const SceneElement::List again = layer->childrenOfType(MagnifierLoupeType);
    QCOMPARE(again.size(), 1);
    // The pointer held by the test keeps the old loupe alive, so its address cannot be reused and
    // the comparison really tells two objects apart.
    QVERIFY(again.constFirst() != loupe);
}

void TestToolManager::loupeFollowsItsPoint()
{
    // Without a loupe nothing happens.
    m_manager->updateMagnifierPosition(Vector2(5.0f, 5.0f));
    QVERIFY(m_scene->activeContentLayer()->childrenOfType(MagnifierLoupeType).isEmpty());

    m_manager->activateMagnifier(Vector2(10.0f, 20.0f));
    const auto loupe = std::static_pointer_cast<MagnifierLoupe>(
        m_scene->activeContentLayer()->childrenOfType(MagnifierLoupeType).constFirst());
    COMPARE_VECTOR(loupe->position(), Vector2(10.0f, 20.0f));
    COMPARE_VECTOR(loupe->magnifiedPoint(), Vector2(10.0f, 20.0f));

    // The later check asks only for a higher version, since one position update may raise it by
    // more than one.
    const int version = loupe->transformVersion();
    m_manager->updateMagnifierPosition(Vector2(-3.0f, 7.0f));
    COMPARE_VECTOR(loupe->position(), Vector2(-3.0f, 7.0f));
    COMPARE_VECTOR(loupe->magnifiedPoint(), Vector2(-3.0f, 7.0f));
    QVERIFY(loupe->transformVersion() > version);
}

void TestToolManager::magnifierFlag()
{
    // The flag is static and thus shared by all managers. It is down here because init has just
    // built a new one.
    QVERIFY(!ToolManager::isMagnifierOpen());
    m_manager->activateMagnifier(Vector2());
    QVERIFY(ToolManager::isMagnifierOpen());
    // A new tool manager starts with the loupe closed.
    const ToolManager other(m_context);
    // Building the second manager lowers the shared flag although m_manager has not dismissed its
    // loupe, so the magnifier has to be activated again before dismissal is tested.
    QVERIFY(!ToolManager::isMagnifierOpen());
    m_manager->activateMagnifier(Vector2());
    m_manager->deactivateMagnifier();
    QVERIFY(!ToolManager::isMagnifierOpen());
    // Dismissing without a loupe still reports it.
    QSignalSpy dismissed(m_manager.get(), &ToolManager::magnifierDismissed);
    m_manager->deactivateMagnifier();
    QCOMPARE(dismissed.count(), 1);
}

void TestToolManager::newDrawContextReachesEveryTool()
{
    // Uses the program's own table, since the check of the inner smudge tool below needs a real
    // SimulationTool.
    ToolManager manager(m_context);
    manager.activateMagnifier(Vector2(10.0f, 20.0f));
    QSignalSpy dismissed(&manager, &ToolManager::magnifierDismissed);
    const auto next = std::make_shared<DrawContext>();
    manager.setDrawContext(next);

    QCOMPARE(manager.drawContext().lock(), next);
    for (int row = 0; row < ToolManager::RowCount; ++row)
        QCOMPARE(manager.toolAt(row)->drawContext().lock(), next);
    const auto simulation =
        std::dynamic_pointer_cast<SimulationTool>(manager.toolAt(ToolManager::SimulationRow));
    QVERIFY(simulation);
    // The smudge tool is reached through the simulation tool and not through a row, so the loop
    // above does not cover it.
    QCOMPARE(simulation->smudgeTool()->drawContext().lock(), next);
    // The loupe lived in the former draw context's scene.
    QCOMPARE(dismissed.count(), 1);
    QVERIFY(!MagnifierLoupe::anyExists());
    QVERIFY(!ToolManager::isMagnifierOpen());

    // Only the new draw context's attributes reach the active tool.
    QVERIFY(m_manager->activateToolAt(0));
    // The tool stays active across the switch. The log is cleared afterwards so that calls made by
    // the switch itself do not count.
    m_manager->setDrawContext(next);
    m_log.clear();
    m_context->setBrushRadius(3.0f);
    next->setBrushRadius(4.0f);
    // Had the former draw context still been heard, an entry with width 3 would stand before this
    // one.
    QCOMPARE(m_log, QStringList{QStringLiteral("setBrushWidth 4 Select")});
}

// Runs the tests with a QCoreApplication, without a GUI. The moc file has to be included because a
// class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestToolManager)
#include "tst_toolmanager.moc"
