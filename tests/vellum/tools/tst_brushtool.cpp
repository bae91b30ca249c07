/*
 * Drives the tooth outline tool and the shape tool through synthetic mouse, touch and gesture
 * input, then checks the strokes, the active tool and the undo stack. Each test selects a tool row
 * on a ToolCanvas, sends input in scene coordinates and reads the result from the tool's current
 * stroke. Strokes are expected under the canvas's design node and the outline manipulator under
 * its content node. One GL fixture serves the whole run, while the canvas, with its manager and
 * undo stack, is rebuilt for every data row. Much of the checking concerns undo macros: an
 * unfinished outline keeps one open, and finishing or leaving must close it as a single step.
 */
#include "../scene/SceneGlFixture.h"
#include "ToolCanvas.h"

#include "render/GestureEvent.h"
#include "scene/Meshing.h"
#include "scene/MeshingStroke.h"
#include "scene/Path.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "tools/BrushTool.h"
#include "tools/ManipButton.h"
#include "tools/ShapeTool.h"
#include "tools/StrokeEditManip.h"
#include "tools/ToolContextAction.h"
#include "tools/UndoStack.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace LibVellum;

namespace {

// Reads the point from the stroke's path on each call, so it shows the state after the latest move
// or undo. The index must already be valid, which is why most callers compare pointCount() first.
Vector2 pointOf(const Stroke &stroke, int index)
{
    return stroke.path()->pointAt(index);
}

} // namespace

// Qt Test runs the private slots by name: initTestCase() and cleanupTestCase() once, init() and
// cleanup() around each data row. A slot ending in _data is not a test; it fills the table that
// the slot of the same name reads with QFETCH.
class TestBrushTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void acceptedToothOutlineIsOneClosedStep_data();
    void acceptedToothOutlineIsOneClosedStep();
    void outlineBelowThreePointsStaysOpen_data();
    void outlineBelowThreePointsStaysOpen();
    void clickInsertsIntoNearestSegmentOrAppends_data();
    void clickInsertsIntoNearestSegmentOrAppends();
    void pressDragPlacesTheFirstPointAtTheRelease();
    void longPressDampsTheDragUnderTheLoupe_data();
    void longPressDampsTheDragUnderTheLoupe();
    void secondFingerChangesNothing();
    void cancelledTouchTakesBackOnlyItsPoint_data();
    void cancelledTouchTakesBackOnlyItsPoint();
    void leavingMidGestureClosesEveryMacro_data();
    void leavingMidGestureClosesEveryMacro();

    void lineEndsAtTheRelease_data();
    void lineEndsAtTheRelease();
    void lineByTwoClicks();
    void rectangleFromTheAnchor_data();
    void rectangleFromTheAnchor();
    void sketchIsOneStepPerStroke();
    void modeActionsAreExclusive_data();
    void modeActionsAreExclusive();
    void angleSnapOnlyInLineMode();
    void lineAndRectangleIgnoreTouches_data();
    void lineAndRectangleIgnoreTouches();

private:
    BrushTool &tooth() const;
    ShapeTool &shape() const;
    void click(const Vector2 &p);
    void longPress(const Vector2 &p);
    // Gives null when no manipulator is in the scene, which the tests use as the sign that outline
    // editing has ended.
    std::shared_ptr<StrokeEditManip> outlineManipulator() const;
    // Whether the newest command of the stack is a macro still collecting commands.
    bool macroOpen() const;

    // Declared before m_c, so it is destroyed after it and the canvas does not outlive the fixture
    // it renders with.
    SceneGlFixture m_gl;
    // Owns the manager, and through it the tools that tooth() and shape() return by reference.
    // Such a reference must not be kept past cleanup().
    std::unique_ptr<ToolCanvas> m_c;
};

void TestBrushTool::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none of them needs to check the
    // fixture again.
    QVERIFY2(m_gl.create(), m_gl.error());
    QVERIFY(ToolCanvas::registerHandleImages());
}

void TestBrushTool::cleanupTestCase()
{
    m_gl.destroy();
}

void TestBrushTool::init()
{
    // A new canvas per row means an empty undo stack and tools in their default modes, so rows do
    // not depend on their order.
    m_c = std::make_unique<ToolCanvas>();
    m_c->frame();
}

void TestBrushTool::cleanup()
{
    // The canvas goes first so that GL errors raised during its teardown are caught by the
    // comparison below and charged to the test that just ran.
    m_c.reset();
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

BrushTool &TestBrushTool::tooth() const
{
    // The cast is unchecked: ToothRow has to hold a BrushTool. The tool can be fetched without
    // being active, which lets tests attach a spy or read it after the manager has switched away.
    return static_cast<BrushTool &>(*m_c->manager->toolAt(ToolManager::ToothRow));
}

ShapeTool &TestBrushTool::shape() const
{
    return static_cast<ShapeTool &>(*m_c->manager->toolAt(ToolManager::ShapeRow));
}

// Press and release at the same place with no move between them, then one frame, so the scene is
// brought up to date before the next input is sent.
void TestBrushTool::click(const Vector2 &p)
{
    m_c->mouse(MouseInputEvent::Press, p);
    m_c->mouse(MouseInputEvent::Release, p);
    m_c->frame();
}

// Sends only the start of a tap-and-hold. The finger itself is not pressed here, so a test calls
// press() at the same point first. The position is converted from scene to view coordinates before
// it goes into the event.
void TestBrushTool::longPress(const Vector2 &p)
{
    auto gesture = std::make_shared<GestureEvent>(Qt::TapAndHoldGesture, m_c->context);
    gesture->setState(Qt::GestureStarted);
    gesture->setPosition(m_c->toView(p));
    m_c->manager->processEvent(gesture);
}

std::shared_ptr<StrokeEditManip> TestBrushTool::outlineManipulator() const
{
    // Searches the scene anew on each call instead of keeping a pointer, so a manipulator that has
    // been removed is seen as gone.
    const SceneElement::List manipulators = m_c->content->childrenOfType(StrokeEditManipType);
    return manipulators.isEmpty() ? nullptr
                                  : std::dynamic_pointer_cast<StrokeEditManip>(manipulators.constFirst());
}

bool TestBrushTool::macroOpen() const
{
    const UndoStack *stack = m_c->undoStack();
    // The count test comes first because an empty stack would otherwise be asked for command -1.
    return stack->count() > 0 && stack->command(stack->count() - 1)->isOpen();
}

// The tooth tool

void TestBrushTool::acceptedToothOutlineIsOneClosedStep_data()
{
    // Both rows must end the same way: the outline can be accepted from the manipulator in the
    // scene or through the tool's context action 0.
    QTest::addColumn<bool>("byButton");
    QTest::newRow("accept button") << true;
    QTest::newRow("action 0") << false;
}

void TestBrushTool::acceptedToothOutlineIsOneClosedStep()
{
    QFETCH(bool, byButton);
    QVERIFY(m_c->manager->activateToolAt(ToolManager::ToothRow));
    // The spy is attached before any input, so a signal sent too early, for instance on the third
    // click, would also be counted.
    QSignalSpy closed(&tooth(), &BrushTool::closedStrokeCreated);
    click({-60, -40});
    click({60, -40});
    click({0, 50});
    // Holding the shared pointer keeps the stroke alive for the checks below, after the tool has
    // let go of it and undo has taken it out of the scene.
    const std::shared_ptr<Stroke> stroke = tooth().currentStroke();
    QVERIFY(stroke);
    QCOMPARE(stroke->path()->pointCount(), 3);

    if (byButton) {
        const std::shared_ptr<StrokeEditManip> manip = outlineManipulator();
        QVERIFY(manip);
        QVERIFY(manip->acceptButton());
        // The manipulator's accept button takes the click before the tool.
        Q_EMIT manip->acceptButton()->pressed();
    } else {
        tooth().contextActionTriggered(0);
    }

    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.constFirst().constFirst().toUInt(), stroke->elementId());
    QVERIFY(stroke->path()->isClosed());
    // Closing sets a state on the path and does not repeat the first point, so three clicks still
    // give three points.
    QCOMPARE(stroke->path()->pointCount(), 3);
    QCOMPARE(stroke->templateBasePath(), QStringLiteral(":/SimulationMaterials/GMR-Frenalto"));
    QCOMPARE(m_c->manager->activeToolIndex(), int(ToolManager::SelectRow));
    QVERIFY(!outlineManipulator());
    QVERIFY(!tooth().currentStroke());
    QVERIFY(!macroOpen());
    QCOMPARE(stroke->parent(), SceneElement::Pointer(m_c->design));

    // One undo removes the stroke and leaves nothing more to undo, which shows that the three
    // points and the closing were folded into a single step.
    m_c->undoStack()->undo();
    QVERIFY(!stroke->parent());
    QVERIFY(!m_c->undoStack()->canUndo());
}

void TestBrushTool::outlineBelowThreePointsStaysOpen_data()
{
    // Uses the same two ways of accepting, since the three-point minimum has to hold for both.
    acceptedToothOutlineIsOneClosedStep_data();
}

void TestBrushTool::outlineBelowThreePointsStaysOpen()
{
    QFETCH(bool, byButton);
    QVERIFY(m_c->manager->activateToolAt(ToolManager::ToothRow));
    QSignalSpy closed(&tooth(), &BrushTool::closedStrokeCreated);
    click({-60, -40});
    click({60, -40});
    if (byButton)
        Q_EMIT outlineManipulator()->accepted();
    else
        tooth().contextActionTriggered(0);

    // With two points the request is refused without side effects: no signal, the tool stays
    // active, and the manipulator remains so that the user can go on adding points.
    QCOMPARE(closed.count(), 0);
    const std::shared_ptr<Stroke> stroke = tooth().currentStroke();
    QVERIFY(stroke);
    QVERIFY(!stroke->path()->isClosed());
    QCOMPARE(m_c->manager->activeToolIndex(), int(ToolManager::ToothRow));
    QVERIFY(outlineManipulator());
}

void TestBrushTool::clickInsertsIntoNearestSegmentOrAppends_data()
{
    QTest::addColumn<Vector2>("at");
    QTest::addColumn<int>("index");
    // The outline is straight: (-180, -20), (-60, -60), (60, -100), (180, -140). Its handles sit
    // below it, out of the way of these clicks.
    QTest::newRow("middle of the first segment") << Vector2(-120, -40) << 1;
    QTest::newRow("middle of the last segment") << Vector2(120, -120) << 3;
    QTest::newRow("on a vertex: the earlier segment") << Vector2(-60, -60) << 1;
    // At x = -150 the outline is at y = -30, so this click is 110 units off vertically. It belongs
    // to no segment and goes to the end, as index 4.
    QTest::newRow("away from the outline") << Vector2(-150, -140) << 4;
}

void TestBrushTool::clickInsertsIntoNearestSegmentOrAppends()
{
    QFETCH(Vector2, at);
    QFETCH(int, index);
    QVERIFY(m_c->manager->activateToolAt(ToolManager::ToothRow));
    for (const Vector2 &p :
         {Vector2(-180, -20), Vector2(-60, -60), Vector2(60, -100), Vector2(180, -140)})
        click(p);
    // The same stroke object is edited in place, so this pointer stays good for the checks after
    // the click and after the undo.
    const std::shared_ptr<Stroke> stroke = tooth().currentStroke();
    QCOMPARE(stroke->path()->pointCount(), 4);

    click(at);

    QCOMPARE(stroke->path()->pointCount(), 5);
    COMPARE_NEAR(pointOf(*stroke, index), at);
    // The insertion is one step inside the open outline.
    m_c->undoStack()->undo();
    QCOMPARE(stroke->path()->pointCount(), 4);
    QVERIFY(tooth().currentStroke());
}

void TestBrushTool::pressDragPlacesTheFirstPointAtTheRelease()
{
    QVERIFY(m_c->manager->activateToolAt(ToolManager::ToothRow));
    // The point follows the drag until release. The press at (-40, -20) and the moves must leave
    // no points of their own, only one at (30, 25).
    m_c->mouse(MouseInputEvent::Press, {-40, -20});
    m_c->mouse(MouseInputEvent::Move, {0, 10});
    m_c->mouse(MouseInputEvent::Move, {30, 25});
    m_c->mouse(MouseInputEvent::Release, {30, 25});
    const std::shared_ptr<Stroke> stroke = tooth().currentStroke();
    QVERIFY(stroke);
    QCOMPARE(stroke->path()->pointCount(), 1);
    COMPARE_NEAR(pointOf(*stroke, 0), Vector2(30, 25));

    // Undo inside the open outline takes back the point but not the stroke. The tool keeps the
    // same, now empty, stroke and its macro stays open, so drawing can continue.
    m_c->undoStack()->undo();
    QCOMPARE(stroke->path()->pointCount(), 0);
    QCOMPARE(tooth().currentStroke(), stroke);
    QVERIFY(macroOpen());
}

void TestBrushTool::longPressDampsTheDragUnderTheLoupe_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<float>("factor");
    // The factors fit half the zoom, with the zoom taken as at least 0.5: 0.2 counts as 0.5 and
    // gives 0.25, 1 gives 0.5 and 3 gives 1.5.
    QTest::newRow("zoomed in: the floor of one half") << 0.2f << 0.25f;
    QTest::newRow("one to one") << 1.0f << 0.5f;
    QTest::newRow("zoomed out") << 3.0f << 1.5f;
}

void TestBrushTool::longPressDampsTheDragUnderTheLoupe()
{
    QFETCH(float, zoom);
    QFETCH(float, factor);
    m_c->setZoom(zoom);
    m_c->settle();
    QVERIFY(m_c->manager->activateToolAt(ToolManager::ToothRow));
    // Pixel distances scaled to scene units, well away from the manipulator's handles.
    const Vector2 pressed = Vector2(100, -100) * zoom;
    const Vector2 displacement = Vector2(40, -20) * zoom;
    // Two ordinary points come first, so the point dragged under the loupe is index 2.
    click(Vector2(-150, -120) * zoom);
    click(Vector2(-50, -120) * zoom);
    // The finger has to be down before the hold gesture starts, and the move must come after it,
    // or the drag would not be damped.
    m_c->press(pressed);
    longPress(pressed);
    QVERIFY(ToolManager::isMagnifierOpen());

    m_c->move(pressed + displacement);
    const std::shared_ptr<Stroke> stroke = tooth().currentStroke();
    QCOMPARE(stroke->path()->pointCount(), 3);
    // At zoom 0.2 the press is at (20, -20) and the finger moves by (8, -4). A factor of 0.25
    // leaves (2, -1), so the point lands at (22, -21).
    COMPARE_NEAR(pointOf(*stroke, 2), pressed + displacement * factor);

    m_c->release(pressed + displacement);
    QVERIFY(!ToolManager::isMagnifierOpen());
    // Releasing must not make the point jump to the finger: it stays where the damped drag had put
    // it, although the release event carries the undamped position.
    COMPARE_NEAR(pointOf(*stroke, 2), pressed + displacement * factor);
}

void TestBrushTool::secondFingerChangesNothing()
{
    QVERIFY(m_c->manager->activateToolAt(ToolManager::ToothRow));
    m_c->tap({-50, 0});
    m_c->frame();
    // Touch 1 owns the point being placed. Touch 2 goes down, moves and lifts while touch 1 is
    // held, and must neither add a point nor drag the one in progress.
    m_c->press({100, -60}, 1);
    m_c->press({-120, -100}, 2);
    m_c->move({-110, -90}, 2);
    m_c->release({-110, -90}, 2);
    m_c->release({100, -60}, 1);

    const std::shared_ptr<Stroke> stroke = tooth().currentStroke();
    QCOMPARE(stroke->path()->pointCount(), 2);
    COMPARE_NEAR(pointOf(*stroke, 1), Vector2(100, -60));
}

void TestBrushTool::cancelledTouchTakesBackOnlyItsPoint_data()
{
    QTest::addColumn<bool>("savedBefore");
    QTest::newRow("saved before the press") << true;
    QTest::newRow("unsaved edits before the press") << false;
}

void TestBrushTool::cancelledTouchTakesBackOnlyItsPoint()
{
    QFETCH(bool, savedBefore);
    QVERIFY(m_c->manager->activateToolAt(ToolManager::ToothRow));
    m_c->tap({-50, 0});
    m_c->frame();
    // Marks the stack clean after the first point, so the press that follows starts from a saved
    // state. In the other row the stack is dirty at that moment and has to stay so.
    if (savedBefore)
        m_c->undoStack()->setClean();
    m_c->press({100, -60});
    m_c->touch(1, TouchPoint::Cancelled, {100, -60});

    const std::shared_ptr<Stroke> stroke = tooth().currentStroke();
    QVERIFY(stroke);
    QCOMPARE(stroke->path()->pointCount(), 1);
    COMPARE_NEAR(pointOf(*stroke, 0), Vector2(-50, 0));
    // Back where the press began, saved or not.
    QCOMPARE(m_c->undoStack()->isClean(), savedBefore);
    // Cancelling ends the gesture but not the outline, which is still being collected in its
    // macro.
    QVERIFY(macroOpen());

    // The next press draws again.
    m_c->tap({100, -60});
    QCOMPARE(stroke->path()->pointCount(), 2);
}

void TestBrushTool::leavingMidGestureClosesEveryMacro_data()
{
    QTest::addColumn<int>("shapeAction");
    QTest::addColumn<bool>("pressHeld");
    // An action of -1 selects the tooth tool; other rows name a shape mode to switch to. The rows
    // cover leaving with no button down, with a point held, and within a freehand stroke.
    QTest::newRow("tooth outline between clicks") << -1 << false;
    QTest::newRow("tooth outline while a point is pressed") << -1 << true;
    QTest::newRow("curve while a point is pressed") << int(ShapeTool::Curve) << true;
    QTest::newRow("sketch in the middle of a stroke") << int(ShapeTool::Sketch) << true;
}

void TestBrushTool::leavingMidGestureClosesEveryMacro()
{
    QFETCH(int, shapeAction);
    QFETCH(bool, pressHeld);
    const int row = shapeAction < 0 ? ToolManager::ToothRow : ToolManager::ShapeRow;
    // Both rows are used through BrushTool, which relies on ShapeTool deriving from it.
    BrushTool &tool = static_cast<BrushTool &>(*m_c->manager->toolAt(row));
    QVERIFY(m_c->manager->activateToolAt(row));
    if (shapeAction > 0) {
        shape().contextActions();
        shape().contextActionTriggered(shapeAction);
    }
    // For the tooth and curve rows these clicks place two points. In the sketch row the stroke
    // under test comes from the held press and its move, since a press alone starts none.
    click({-150, -100});
    click({-60, -120});
    if (pressHeld) {
        m_c->mouse(MouseInputEvent::Press, {60, -100});
        m_c->mouse(MouseInputEvent::Move, {70, -110});
    }
    const std::shared_ptr<Stroke> stroke = tool.currentStroke();
    QVERIFY(stroke);
    QVERIFY(macroOpen());

    // Switches tools with the button still down; no release is ever sent. The tool has to finish
    // its own macros on the way out.
    QVERIFY(m_c->manager->activateToolAt(ToolManager::SelectRow));

    QVERIFY(!macroOpen());
    QVERIFY(!tool.currentStroke());
    QVERIFY(!outlineManipulator());
    // Leaving keeps what was drawn: the stroke stays in the design, left open, and is not
    // discarded as a cancelled touch would be.
    QCOMPARE(stroke->parent(), SceneElement::Pointer(m_c->design));
    QVERIFY(!stroke->path()->isClosed());
    // The whole outline is one step behind any later one.
    m_c->undoStack()->undo();
    QVERIFY(!stroke->parent());
}

// The shape tool

void TestBrushTool::lineEndsAtTheRelease_data()
{
    QTest::addColumn<bool>("snap");
    QTest::addColumn<float>("direction");
    QTest::addColumn<float>("expected");
    QTest::newRow("free") << false << 20.3f << 20.3f;
    QTest::newRow("free, backwards") << false << 176.0f << 176.0f;
    QTest::newRow("snap 0") << true << 0.0f << 0.0f;
    // Snapping cuts the angle down to a multiple of 15 toward zero instead of rounding: 37 / 15 is
    // 2.47, cut to 2, giving 30.
    QTest::newRow("snap 37 toward zero") << true << 37.0f << 30.0f;
    QTest::newRow("snap -37 toward zero") << true << -37.0f << -30.0f;
    QTest::newRow("snap 90") << true << 90.0f << 90.0f;
    // 176 / 15 is 11.73, cut to 11, giving 165. Close to 180 a band takes over so that a straight
    // backward line can be reached: 177.5 falls inside it and gives 180, while -179 does not and
    // gives -165.
    QTest::newRow("snap 176 stays below the band") << true << 176.0f << 165.0f;
    QTest::newRow("snap 177.5 inside the band") << true << 177.5f << 180.0f;
    QTest::newRow("snap 180") << true << 180.0f << 180.0f;
    QTest::newRow("snap -179 outside the band") << true << -179.0f << -165.0f;
}

void TestBrushTool::lineEndsAtTheRelease()
{
    QFETCH(bool, snap);
    QFETCH(float, direction);
    QFETCH(float, expected);
    QVERIFY(m_c->manager->activateToolAt(ToolManager::ShapeRow));
    // The action list is fetched before an action is triggered, an order that all the shape tests
    // here keep.
    shape().contextActions();
    shape().contextActionTriggered(ShapeTool::Line);
    // Action 0 toggles the snap and is enabled only in Line mode, so the mode has to be chosen
    // first.
    if (snap)
        shape().contextActionTriggered(0);
    QCOMPARE(shape().angleSnap(), snap);

    const Vector2 a(-10, 5);
    const float length = 80.0f;
    // Gives the point at an angle and distance from the press point. Snapping must change only the
    // angle: a drag at 37 degrees over 80 units ends at 30 degrees and still 80 units, about
    // (59.28, 45).
    const auto along = [&](float degrees, float distance) {
        const double r = degrees * 3.141592653589793 / 180.0;
        return a + Vector2(float(std::cos(r) * distance), float(std::sin(r) * distance));
    };
    const Vector2 end = along(direction, length);
    m_c->mouse(MouseInputEvent::Press, a);
    m_c->mouse(MouseInputEvent::Move, along(direction, length / 2));
    m_c->mouse(MouseInputEvent::Move, end);
    // Taken before the release, because the release finishes the line and hands over to the select
    // tool.
    const std::shared_ptr<Stroke> stroke = shape().currentStroke();
    QVERIFY(stroke);
    m_c->mouse(MouseInputEvent::Release, end);

    QCOMPARE(stroke->path()->pointCount(), 2);
    QCOMPARE(stroke->meshing()->meshingType(), int(Meshing::PolylineMeshing));
    COMPARE_NEAR(pointOf(*stroke, 0), a);
    QVERIFY2(near(pointOf(*stroke, 1), along(expected, length), 1e-2f),
             qPrintable(QStringLiteral("end at (%1, %2)")
                            .arg(double(pointOf(*stroke, 1).x))
                            .arg(double(pointOf(*stroke, 1).y))));
    QCOMPARE(m_c->manager->activeToolIndex(), int(ToolManager::SelectRow));
    QVERIFY(!macroOpen());
}

void TestBrushTool::lineByTwoClicks()
{
    QVERIFY(m_c->manager->activateToolAt(ToolManager::ShapeRow));
    shape().contextActions();
    shape().contextActionTriggered(ShapeTool::Line);
    // Without a drag the first click only sets the start. The tool stays active and waits, whereas
    // the press-drag-release line is finished by its single release.
    click({-60, -30});
    const std::shared_ptr<Stroke> stroke = shape().currentStroke();
    QVERIFY(stroke);
    QCOMPARE(stroke->path()->pointCount(), 1);
    QCOMPARE(m_c->manager->activeToolIndex(), int(ToolManager::ShapeRow));

    click({70, -80});
    QCOMPARE(stroke->path()->pointCount(), 2);
    COMPARE_NEAR(pointOf(*stroke, 1), Vector2(70, -80));
    QCOMPARE(m_c->manager->activeToolIndex(), int(ToolManager::SelectRow));
    // Both clicks belong to one step, so a single undo removes the line and not just its second
    // point.
    m_c->undoStack()->undo();
    QVERIFY(!stroke->parent());
}

void TestBrushTool::rectangleFromTheAnchor_data()
{
    QTest::addColumn<bool>("dragged");
    QTest::newRow("dragged from (10, 10) to (50, 30)") << true;
    QTest::newRow("a click finishes a one-point stroke") << false;
}

void TestBrushTool::rectangleFromTheAnchor()
{
    QFETCH(bool, dragged);
    QVERIFY(m_c->manager->activateToolAt(ToolManager::ShapeRow));
    shape().contextActions();
    shape().contextActionTriggered(ShapeTool::Rectangle);
    m_c->mouse(MouseInputEvent::Press, {10, 10});
    const std::shared_ptr<Stroke> stroke = shape().currentStroke();
    QVERIFY(stroke);
    // In the click row no move is sent, so although the release is at (50, 30) the stroke keeps
    // just its anchor. The corners come from the moves.
    if (dragged) {
        m_c->mouse(MouseInputEvent::Move, {30, 20});
        m_c->mouse(MouseInputEvent::Move, {50, 30});
    }
    m_c->mouse(MouseInputEvent::Release, {50, 30});

    // The corners run from the anchor first along y, then along x, and the anchor is repeated as a
    // fifth point. The path therefore looks complete while isClosed() stays false.
    const QList<Vector2> expected = dragged
        ? QList<Vector2>{{10, 10}, {10, 30}, {50, 30}, {50, 10}, {10, 10}}
        : QList<Vector2>{{10, 10}};
    QCOMPARE(stroke->path()->pointCount(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i)
        COMPARE_NEAR(pointOf(*stroke, i), expected.at(i));
    QVERIFY(!stroke->path()->isClosed());
    QCOMPARE(m_c->manager->activeToolIndex(), int(ToolManager::SelectRow));
    QVERIFY(!macroOpen());
    m_c->undoStack()->undo();
    QVERIFY(!stroke->parent());
}

void TestBrushTool::sketchIsOneStepPerStroke()
{
    QVERIFY(m_c->manager->activateToolAt(ToolManager::ShapeRow));
    shape().contextActions();
    shape().contextActionTriggered(ShapeTool::Sketch);
    QVERIFY(shape().isFreehand());

    QList<std::shared_ptr<Stroke>> strokes;
    for (float y : {-40.0f, 40.0f}) {
        m_c->mouse(MouseInputEvent::Press, {-60, y});
        // Nothing is created on press; the stroke appears with the moves. A click without movement
        // thus leaves no current stroke behind.
        QVERIFY(!shape().currentStroke());
        for (float x = -50; x <= 50; x += 10)
            m_c->mouse(MouseInputEvent::Move, {x, y + x * 0.2f});
        // Read while the button is still down, as the release clears the tool's current stroke.
        strokes.append(shape().currentStroke());
        m_c->mouse(MouseInputEvent::Release, {60, y});
        QVERIFY(strokes.constLast());
        QVERIFY(!shape().currentStroke());
        QVERIFY(!macroOpen());
        // x runs from -50 to 50 in tens, which is eleven moves. The path must hold twelve points,
        // with the release position last at index 11.
        QCOMPARE(strokes.constLast()->path()->pointCount(), 12);
        COMPARE_NEAR(pointOf(*strokes.constLast(), 11), Vector2(60, y));
    }
    QVERIFY(!outlineManipulator());
    QCOMPARE(m_c->manager->activeToolIndex(), int(ToolManager::ShapeRow));

    // Each sketch stroke is its own step: the first undo takes the second stroke and leaves the
    // first in place.
    m_c->undoStack()->undo();
    QVERIFY(!strokes.at(1)->parent());
    QVERIFY(strokes.at(0)->parent());
}

void TestBrushTool::modeActionsAreExclusive_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("controlPointMode");
    QTest::newRow("Curve") << 1 << "ContextActions/Curve" << 1;
    QTest::newRow("Line") << 2 << "ContextActions/Line" << 1;
    QTest::newRow("Rectangle") << 3 << "ContextActions/Rectangle" << 1;
    QTest::newRow("Sketch") << 4 << "ContextActions/Free_curve" << 0;
}

void TestBrushTool::modeActionsAreExclusive()
{
    QFETCH(int, action);
    QFETCH(QString, icon);
    QFETCH(int, controlPointMode);
    // Held by reference so that the toggle and enabled states read further down are the ones after
    // the switch.
    const AbstractTool::ContextActionList &actions = shape().contextActions();
    QCOMPARE(int(actions.size()), 5);
    QCOMPARE(actions.at(0)->name(), QStringLiteral("Angle Snap"));
    // Curve is the initial mode, and the angle snap is unavailable in it.
    QVERIFY(!actions.at(0)->isEnabled());
    QVERIFY(actions.at(1)->isToggled());
    // Start from another mode so that every row changes something.
    shape().contextActionTriggered(action == 4 ? 1 : 4);
    // Attached after the preparatory switch, so that only the icon change of the tested action is
    // counted.
    QSignalSpy icons(&shape(), &AbstractTool::iconNameChanged);

    shape().contextActionTriggered(action);

    QCOMPARE(shape().shapeMode(), action);
    QCOMPARE(shape().iconName(), icon);
    QCOMPARE(icons.count(), 1);
    QCOMPARE(shape().controlPointMode(), controlPointMode);
    // Checks all four mode actions, not just the chosen one, since the previous mode has to be
    // switched off as well.
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(actions.at(size_t(i))->isToggled(), i == action);
    QCOMPARE(actions.at(0)->isEnabled(), action == ShapeTool::Line);
}

void TestBrushTool::angleSnapOnlyInLineMode()
{
    const AbstractTool::ContextActionList &actions = shape().contextActions();
    const std::shared_ptr<ToolContextAction> &snap = actions.at(0);
    shape().contextActionTriggered(ShapeTool::Line);
    QVERIFY(snap->isEnabled());
    shape().contextActionTriggered(0);
    QVERIFY(snap->isToggled());
    QVERIFY(shape().angleSnap());
    shape().contextActionTriggered(0);
    QVERIFY(!shape().angleSnap());
    // Turned on a third time so that the snap is active when the mode changes. Otherwise the
    // checks after it would pass without anything having been reset.
    shape().contextActionTriggered(0);

    shape().contextActionTriggered(ShapeTool::Curve);
    QVERIFY(!snap->isEnabled());
    QVERIFY(!snap->isToggled());
    QVERIFY(!shape().angleSnap());

    // Coming back to Line makes the snap available again but does not restore it: leaving the mode
    // cleared it for good.
    shape().contextActionTriggered(ShapeTool::Line);
    QVERIFY(snap->isEnabled());
    QVERIFY(!snap->isToggled());
    QVERIFY(!shape().angleSnap());
}

void TestBrushTool::lineAndRectangleIgnoreTouches_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("Line") << int(ShapeTool::Line);
    QTest::newRow("Rectangle") << int(ShapeTool::Rectangle);
}

void TestBrushTool::lineAndRectangleIgnoreTouches()
{
    QFETCH(int, mode);
    QVERIFY(m_c->manager->activateToolAt(ToolManager::ShapeRow));
    shape().contextActions();
    shape().contextActionTriggered(mode);
    // Tries a full touch drag and then a tap, the touch counterparts of the two ways a line can be
    // drawn with the mouse.
    m_c->press({-20, -20});
    m_c->move({30, 20});
    m_c->release({30, 20});
    m_c->tap({60, 40});

    QVERIFY(!shape().currentStroke());
    QVERIFY(m_c->design->children().isEmpty());
    // No empty step may be left behind either, so even a macro opened and closed without content
    // would fail here.
    QVERIFY(!m_c->undoStack()->canUndo());
    QCOMPARE(m_c->manager->activeToolIndex(), int(ToolManager::ShapeRow));
}

// Supplies main() with a GUI application. The generated moc source is included after it because
// the Q_OBJECT class is defined in a .cpp and has no header of its own.
QTEST_MAIN(TestBrushTool)
#include "tst_brushtool.moc"
