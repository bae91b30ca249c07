/*
 * Feeds synthetic mouse, touch and gesture input to a SimulationTool on a test canvas and checks
 * what it selects, which mode it is in, and what smudge strokes and undo steps it leaves. One GL
 * fixture serves the whole run, while each test gets a new canvas with two boxes on which the
 * simulation has already run. The first tests cover selection and the context actions. The later
 * ones put a photo on the canvas, enter smudge mode and follow a drag from press to release,
 * cancel or interruption, comparing the photo's child strokes and the undo stack before and after.
 */
#include "../scene/SceneGlFixture.h"
#include "SimulationCanvas.h"

#include "scene/BrushDefinitionV2.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DistortionStroke.h"
#include "scene/MaskLayer.h"
#include "scene/Sprite.h"
#include "tools/SmudgeTool.h"
#include "tools/ToolContextAction.h"
#include "tools/UndoStack.h"

#include <QSignalSpy>
#include <QTest>

#include <numbers>

using namespace LibVellum;

namespace {

// Centres of the two boxes made in init, which reach 15 to each side and 20 up and down. A covers
// x 5 to 35 and B covers x 65 to 95, both y 10 to 50, so Outside lies well clear of both.
const Vector2 ToothA(20.0f, 30.0f);
const Vector2 ToothB(80.0f, 30.0f);
const Vector2 Outside(200.0f, 200.0f);

// The states come in the order of contextActions(), the same indices contextActionTriggered()
// takes: 0 Select Material, 1 Whitening, 2 Smudge. {false, true, false} therefore means that
// Whitening alone is on.
QList<bool> toggles(SimulationTool &tool)
{
    QList<bool> states;
    for (const auto &action : tool.contextActions())
        states.append(action->isToggled());
    return states;
}

} // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row. init
// and cleanup run around each row, so rows share no canvas, photo or undo history.
class TestSimulationInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void contextActionsAreBuiltOnce();
    void tapInFillsModeSelectsOneFill();
    void whiteningModeTakesTapsAndSelectsOnClick();
    void otherButtonsSelectNothing();
    void lipMaskKeepsItsState_data();
    void lipMaskKeepsItsState();
    void selectionIsEmptyDuringAHandleDrag();
    void whiteningActionTogglesBackToFills();
    void smudgeActionLeavesWhitening();
    void selectMaterialEndsSmudging();

    void smudgeModeDragReachesTheSmudgeTool();
    void firstSegmentStartsHalfASampleBack();
    void shortDragsLeaveAtMostOnePoint_data();
    void shortDragsLeaveAtMostOnePoint();
    void releasePointIsDroppedPastTheLengthLimit_data();
    void releasePointIsDroppedPastTheLengthLimit();
    void cancelledTouchDragLeavesNoStroke_data();
    void cancelledTouchDragLeavesNoStroke();
    void secondFingerIsIgnored();
    void primaryPhotoTurnsOpaqueOncePerDrag();
    void withoutAPhotoNothingHappens();
    void leavingSmudgeModeMidDragClosesTheStep();
    void photoChangeMidDragClosesTheStep_data();
    void photoChangeMidDragClosesTheStep();

private:
    // The reference belongs to the canvas, so it is usable only between init and cleanup.
    SimulationTool &tool() const { return m_c->tool(); }
    SmudgeTool &smudge() const { return *m_c->tool().smudgeTool(); }
    std::shared_ptr<Sprite> addPhoto(int photoTag);
    void enterSmudgeMode();
    void mouseDrag(const QList<Vector2> &points);
    QList<std::shared_ptr<DistortionStroke>> smudgesOn(const Sprite &photo) const;

    SceneGlFixture m_gl;
    std::unique_ptr<SimulationCanvas> m_c;
    std::shared_ptr<Stroke> m_a;
    std::shared_ptr<Stroke> m_b;
};

void TestSimulationInput::initTestCase()
{
    // A failure here makes Qt Test skip all the tests, as none can run without the GL fixture.
    QVERIFY2(m_gl.create(), m_gl.error());
}

void TestSimulationInput::cleanupTestCase()
{
    m_gl.destroy();
}

void TestSimulationInput::init()
{
    m_c = std::make_unique<SimulationCanvas>();
    m_a = m_c->addBox(ToothA.x - 15.0f, ToothA.y - 20.0f, ToothA.x + 15.0f, ToothA.y + 20.0f,
                      QStringLiteral("11"));
    m_b = m_c->addBox(ToothB.x - 15.0f, ToothB.y - 20.0f, ToothB.x + 15.0f, ToothB.y + 20.0f,
                      QStringLiteral("21"));
    // The tests look up fills through fillOf and count on starting in fills mode. If either check
    // fails, Qt Test does not run the test body.
    QVERIFY(m_c->simulate());
    QCOMPARE(tool().toolMode(), int(SimulationTool::FillsMode));
}

void TestSimulationInput::cleanup()
{
    // Strokes and canvas go before the GL error is read, so an error raised while they are torn
    // down fails the test that caused it.
    m_a.reset();
    m_b.reset();
    m_c.reset();
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

// The photo becomes the primary one whatever its tag. It starts half transparent, alpha 128, so
// that a test can see a drag turn it opaque.
std::shared_ptr<Sprite> TestSimulationInput::addPhoto(int photoTag)
{
    auto photo = std::make_shared<Sprite>();
    photo->setPhotoTag(photoTag);
    photo->setColor(Color4ub(255, 255, 255, 128));
    m_c->content->addChild(photo);
    m_c->content->setPrimaryPhoto(photo);
    photo->worldTransform();
    return photo;
}

void TestSimulationInput::enterSmudgeMode()
{
    tool().contextActionTriggered(2);
    QCOMPARE(tool().toolMode(), int(SimulationTool::SmudgeMode));
}

// The first point is the press, each further one a move, and the release repeats the last point. A
// list of one point gives a press and release with no move between; an empty list is not allowed.
void TestSimulationInput::mouseDrag(const QList<Vector2> &points)
{
    m_c->mouse(MouseInputEvent::Press, points.constFirst());
    for (const Vector2 &p : points.mid(1))
        m_c->mouse(MouseInputEvent::Move, p);
    m_c->mouse(MouseInputEvent::Release, points.constLast());
}

// Looks at direct children only and keeps their order, so the oldest stroke comes first as long as
// new ones are appended.
QList<std::shared_ptr<DistortionStroke>> TestSimulationInput::smudgesOn(const Sprite &photo) const
{
    QList<std::shared_ptr<DistortionStroke>> smudges;
    for (const SceneElement::Pointer &child : photo.children()) {
        if (auto smudge = std::dynamic_pointer_cast<DistortionStroke>(child))
            smudges.append(smudge);
    }
    return smudges;
}

// Selection and actions

void TestSimulationInput::contextActionsAreBuiltOnce()
{
    const auto &actions = tool().contextActions();
    QCOMPARE(actions.size(), size_t(3));
    const QStringList names{QStringLiteral("Select Material"), QStringLiteral("Whitening"),
                            QStringLiteral("Smudge")};
    const QStringList icons{QStringLiteral("Simulation_import"), QStringLiteral("Simulate_whitening"),
                            QStringLiteral("Simulate_Smudge")};
    for (size_t n = 0; n < actions.size(); ++n) {
        QCOMPARE(actions[n]->name(), names[int(n)]);
        QCOMPARE(actions[n]->iconName(), icons[int(n)]);
        QVERIFY(actions[n]->isEnabled());
        // Select Material is a plain command; only the two modes after it can be toggled.
        QCOMPARE(actions[n]->isToggleable(), n > 0);
        QVERIFY(!actions[n]->isToggled());
        // The group is pinned for the two toggleable actions only. For n = 0 the value is compared
        // with itself, so any group is accepted there.
        QCOMPARE(actions[n]->exclusiveGroup(), n > 0 ? qint16(1) : actions[n]->exclusiveGroup());
    }
    // Comparing addresses shows that a second call hands out the same container and not a rebuilt
    // one.
    QCOMPARE(&tool().contextActions(), &actions);
}

void TestSimulationInput::tapInFillsModeSelectsOneFill()
{
    const auto fillA = SimulationCanvas::fillOf(*m_a);
    const auto fillB = SimulationCanvas::fillOf(*m_b);
    QSignalSpy changed(&tool(), &SimulationTool::selectionChanged);

    QVERIFY(m_c->tapGesture(ToothA));
    // A tap that selects raises the signal twice, while the tap on empty space below raises it
    // once.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(tool().selectedFill(), fillA);
    QCOMPARE(m_c->scene->selection(), SceneElement::List{fillA});
    QCOMPARE(m_c->manipulatorCount(), 1);
    QCOMPARE(tool().transformManip()->target(), fillA);

    QVERIFY(m_c->tapGesture(ToothB));
    QCOMPARE(tool().selectedFill(), fillB);
    // Still one: the manipulator for the first fill has been replaced, not joined by a second.
    QCOMPARE(m_c->manipulatorCount(), 1);
    QCOMPARE(tool().transformManip()->target(), fillB);

    // The tap on the second box has added to the spy as well, so it is emptied for the next count
    // to cover the last tap alone.
    changed.clear();
    QVERIFY(m_c->tapGesture(Outside));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!tool().selectedFill());
    QVERIFY(m_c->scene->selection().isEmpty());
    QCOMPARE(m_c->manipulatorCount(), 0);
}

void TestSimulationInput::whiteningModeTakesTapsAndSelectsOnClick()
{
    tool().contextActionTriggered(1);
    QCOMPARE(tool().toolMode(), int(SimulationTool::WhiteningMode));

    // The tap is accepted yet selects nothing; in this mode the selection comes from the mouse
    // click further down.
    QVERIFY(m_c->tapGesture(ToothA));
    QVERIFY(!tool().selectedFill());
    // Other gestures are left to the canvas.
    QVERIFY(!m_c->gesture(Qt::PinchGesture, Qt::GestureStarted, ToothA));

    m_c->mouse(MouseInputEvent::Press, ToothA);
    m_c->mouse(MouseInputEvent::Release, ToothA);
    QCOMPARE(tool().selectedFill(), SimulationCanvas::fillOf(*m_a));
    QCOMPARE(m_c->manipulatorCount(), 1);
}

void TestSimulationInput::otherButtonsSelectNothing()
{
    // The event is built by hand to set the button and goes straight to the tool, so the position
    // must be converted to view coordinates here. It lies on a fill, which leaves the button as
    // the reason nothing is selected.
    MouseInputEvent::Record record;
    record.action = MouseInputEvent::Release;
    record.button = 2;
    record.position = m_c->toView(ToothA);
    record.drawContext = m_c->context;
    tool().mouseReleased(MouseInputEvent(record));
    QVERIFY(!tool().selectedFill());
}

void TestSimulationInput::lipMaskKeepsItsState_data()
{
    // Both states are tried because a selection that always left the mask shown, or always hidden,
    // would pass one row alone.
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << true;
    QTest::newRow("hidden") << false;
}

void TestSimulationInput::lipMaskKeepsItsState()
{
    QFETCH(bool, shown);
    const auto mask = m_c->content->maskLayer();
    mask->setActive(shown, false);

    tool().selectFillAt(ToothA);

    QCOMPARE(tool().selectedFill(), SimulationCanvas::fillOf(*m_a));
    QCOMPARE(mask->isActive(), shown);
}

void TestSimulationInput::selectionIsEmptyDuringAHandleDrag()
{
    const auto fill = SimulationCanvas::fillOf(*m_a);
    tool().selectFill(fill);
    const auto manip = tool().transformManip();
    const auto &handle = manip->handles()[0];

    // The handle's signals are emitted directly, with no pointer input. Between them the scene's
    // selection is empty while the tool still remembers its fill, and that is what the finish
    // signal puts back.
    Q_EMIT handle->controlPointMoveStarted();
    QVERIFY(m_c->scene->selection().isEmpty());
    QCOMPARE(tool().selectedFill(), fill);
    Q_EMIT handle->controlPointMoveFinished();
    QCOMPARE(m_c->scene->selection(), SceneElement::List{fill});
}

void TestSimulationInput::whiteningActionTogglesBackToFills()
{
    tool().contextActionTriggered(1);
    QCOMPARE(tool().toolMode(), int(SimulationTool::WhiteningMode));
    QCOMPARE(toggles(tool()), (QList<bool>{false, true, false}));

    tool().contextActionTriggered(1);
    QCOMPARE(tool().toolMode(), int(SimulationTool::FillsMode));
    QCOMPARE(toggles(tool()), (QList<bool>{false, false, false}));
}

void TestSimulationInput::smudgeActionLeavesWhitening()
{
    tool().contextActionTriggered(1);
    // The spy starts after whitening is on, so a count of one means the mode goes straight to
    // smudging without passing through fills mode.
    QSignalSpy modes(&tool(), &SimulationTool::toolModeChanged);

    tool().contextActionTriggered(2);

    QCOMPARE(tool().toolMode(), int(SimulationTool::SmudgeMode));
    QCOMPARE(modes.count(), 1);
    QCOMPARE(toggles(tool()), (QList<bool>{false, false, true}));
    // The record and the touch list are empty, so the answer has to come from the mode and not
    // from the event.
    QVERIFY(tool().wantsRawMouse(MouseInputEvent(MouseInputEvent::Record())));
    QVERIFY(tool().wantsRawTouches({}));
}

void TestSimulationInput::selectMaterialEndsSmudging()
{
    // The photo gives a smudge somewhere to go; without one, the drag at the end would leave
    // nothing in any mode.
    const auto photo = addPhoto(0);
    enterSmudgeMode();
    QSignalSpy picker(&tool(), &SimulationTool::requestMaterialPicker);

    tool().contextActionTriggered(0);

    QCOMPARE(picker.count(), 1);
    QCOMPARE(tool().toolMode(), int(SimulationTool::FillsMode));
    QCOMPARE(toggles(tool()), (QList<bool>{false, false, false}));
    QVERIFY(!tool().wantsRawMouse(MouseInputEvent(MouseInputEvent::Record())));
    // The smudge tool is off: the tool no longer hands it the mouse.
    mouseDrag({ToothA, ToothA + Vector2(20, 0), ToothA + Vector2(40, 0)});
    QVERIFY(smudgesOn(*photo).isEmpty());
}

// Smudging

void TestSimulationInput::smudgeModeDragReachesTheSmudgeTool()
{
    const auto photo = addPhoto(0);
    enterSmudgeMode();
    UndoStack *stack = m_c->undoStack();
    // Taken after the mode switch, so that steps left by the setup do not count.
    const int steps = stack->count();

    // The press point is sent again as the first move, which starts the stroke, and the next move
    // gives it a direction. The drag begins on a box, so a press leaking through to selection
    // would show.
    mouseDrag({ToothA, ToothA, ToothA + Vector2(20, 0), ToothA + Vector2(40, 0)});

    QVERIFY(!tool().selectedFill());
    QCOMPARE(m_c->manipulatorCount(), 0);
    QCOMPARE(smudgesOn(*photo).size(), 1);
    QCOMPARE(stack->count(), steps + 1);
    // command(index()) is the step done last. It must be closed after the release, or later
    // commands could end up in it.
    QCOMPARE(stack->command(stack->index())->name(), QStringLiteral("anonymous"));
    QVERIFY(!stack->command(stack->index())->isOpen());

    stack->undo();
    QVERIFY(smudgesOn(*photo).isEmpty());
}

void TestSimulationInput::firstSegmentStartsHalfASampleBack()
{
    const auto photo = addPhoto(0);
    enterSmudgeMode();
    // The coordinates and sizes expected below hold for these scales only, so they are checked
    // first.
    QCOMPARE(m_c->panel->view().zoom(), 1.0f);
    QCOMPARE(m_c->panel->view().pixelRatio(), 1.0f);
    QCOMPARE(m_c->context->contentScaleFactor(), 2.0f);

    m_c->mouse(MouseInputEvent::Press, Vector2(0, 0));
    m_c->mouse(MouseInputEvent::Move, Vector2(0, 0));
    m_c->mouse(MouseInputEvent::Move, Vector2(10, 0));

    const auto smudges = smudgesOn(*photo);
    QCOMPARE(smudges.size(), 1);
    const auto &stroke = *smudges.constFirst();
    // The drag runs from 0 to 10 along x, and the stroke begins one brush radius, 20, behind the
    // press: half of the 40 wide sample. The 30 units from -20 to 10 are split into four steps of
    // 7.5, giving five points.
    const QList<Vector2> expected{{-20, 0}, {-12.5f, 0}, {-5, 0}, {2.5f, 0}, {10, 0}};
    QCOMPARE(stroke.path()->pointCount(), expected.size());
    for (int n = 0; n < expected.size(); ++n)
        COMPARE_NEAR(stroke.path()->pointAt(n), expected[n]);
    const auto &brush = stroke.brush();
    QVERIFY(brush);
    QVERIFY(brush->isSampledTextureBrush);
    COMPARE_NEAR(brush->textureCenter, Vector2(0, 0));
    // A drag along +x gives a quarter turn, compared with a tolerance because the angle is a
    // computed float.
    QVERIFY(std::fabs(brush->textureRotation - std::numbers::pi_v<float> / 2.0f) < 1e-5f);
    QCOMPARE(brush->textureZoom, 1.0f);
    QCOMPARE(brush->textureWidth, 40);
    QCOMPARE(brush->textureHeight, 40);
    QCOMPARE(stroke.brushRadius(), 20.0f);
    QCOMPARE(stroke.brushColor(), Color4ub(255, 255, 255, 255));
    QVERIFY(!stroke.isSelectable());
    QVERIFY(stroke.inheritsParentTransform());

    // Later points need 5 view pixels.
    m_c->mouse(MouseInputEvent::Move, Vector2(13, 0));
    // The last point is at 10, so 13 is only 3 pixels on and adds nothing. 16 is 6 pixels on and
    // becomes the sixth point.
    QCOMPARE(stroke.path()->pointCount(), 5);
    m_c->mouse(MouseInputEvent::Move, Vector2(16, 0));
    QCOMPARE(stroke.path()->pointCount(), 6);
    m_c->mouse(MouseInputEvent::Release, Vector2(16, 0));
}

void TestSimulationInput::shortDragsLeaveAtMostOnePoint_data()
{
    QTest::addColumn<QList<Vector2>>("drag");
    QTest::addColumn<int>("smudges");
    QTest::addColumn<int>("steps");

    // One point means no move at all, so neither stroke nor step appears. In the second row the
    // single move to 42 starts a stroke, and the release at the same place adds nothing to it.
    QTest::newRow("press and release") << QList<Vector2>{{40, 40}} << 0 << 0;
    QTest::newRow("two pixels") << QList<Vector2>{{40, 40}, {42, 40}} << 1 << 1;
}

void TestSimulationInput::shortDragsLeaveAtMostOnePoint()
{
    QFETCH(QList<Vector2>, drag);
    QFETCH(int, smudges);
    QFETCH(int, steps);
    const auto photo = addPhoto(0);
    enterSmudgeMode();
    UndoStack *stack = m_c->undoStack();
    const int before = stack->count();

    mouseDrag(drag);

    const auto made = smudgesOn(*photo);
    QCOMPARE(made.size(), smudges);
    QCOMPARE(stack->count(), before + steps);
    if (!made.isEmpty()) {
        QCOMPARE(made.constFirst()->path()->pointCount(), 1);
        // A single point has no direction yet, so there may be no brush, or one that does not
        // sample the photo.
        QVERIFY(!made.constFirst()->brush() || !made.constFirst()->brush()->isSampledTextureBrush);
        stack->undo();
        QVERIFY(smudgesOn(*photo).isEmpty());
    }
}

void TestSimulationInput::releasePointIsDroppedPastTheLengthLimit_data()
{
    QTest::addColumn<float>("length");
    QTest::addColumn<int>("added");
    QTest::newRow("short") << 40.0f << 1;
    QTest::newRow("past the limit") << 160.0f << 0;
}

void TestSimulationInput::releasePointIsDroppedPastTheLengthLimit()
{
    QFETCH(float, length);
    QFETCH(int, added);
    const auto photo = addPhoto(0);
    enterSmudgeMode();
    const Vector2 start(-80.0f, 60.0f);

    m_c->mouse(MouseInputEvent::Press, start);
    m_c->mouse(MouseInputEvent::Move, start);
    // Steps of 10 are exact in float, so the last move lands on the full length: 4 moves for 40,
    // 16 for 160.
    for (float x = 10.0f; x <= length; x += 10.0f)
        m_c->mouse(MouseInputEvent::Move, start + Vector2(x, 0.0f));
    m_c->frame();
    const auto stroke = smudgesOn(*photo).constFirst();
    const int points = stroke->path()->pointCount();
    // The release is 30 past the last move, far more than the spacing between points. When no
    // point is added, the length of the stroke is the cause and not the distance.
    m_c->mouse(MouseInputEvent::Release, start + Vector2(length + 30.0f, 0.0f));

    QCOMPARE(stroke->path()->pointCount(), points + added);
}

void TestSimulationInput::cancelledTouchDragLeavesNoStroke_data()
{
    QTest::addColumn<bool>("cleanBefore");
    QTest::newRow("clean scene") << true;
    QTest::newRow("unsaved edits") << false;
}

void TestSimulationInput::cancelledTouchDragLeavesNoStroke()
{
    QFETCH(bool, cleanBefore);
    const auto photo = addPhoto(0);
    enterSmudgeMode();
    UndoStack *stack = m_c->undoStack();
    // Changing the whitening value leaves the stack unclean, while setClean marks the present
    // state as saved. Cancelling has to bring back either one.
    if (!cleanBefore)
        tool().setWhiteningValue(0.4f);
    else
        stack->setClean();
    QCOMPARE(stack->isClean(), cleanBefore);
    const int steps = stack->index();

    m_c->press(Vector2(0, 0));
    m_c->move(Vector2(0, 0));
    m_c->move(Vector2(20, 0));
    m_c->move(Vector2(30, 0));
    m_c->touch(1, TouchPoint::Cancelled, Vector2(30, 0));

    // Cancelling takes back the stroke and its step together, and the clean flag returns to what
    // it was before the press.
    QVERIFY(smudgesOn(*photo).isEmpty());
    QCOMPARE(stack->index(), steps);
    QCOMPARE(stack->isClean(), cleanBefore);
    // The next drag starts afresh on the photo.
    m_c->press(Vector2(0, 0));
    m_c->move(Vector2(0, 0));
    m_c->move(Vector2(20, 0));
    m_c->release(Vector2(25, 0));
    QCOMPARE(smudgesOn(*photo).size(), 1);
    QVERIFY(!stack->command(stack->index())->isOpen());
}

void TestSimulationInput::secondFingerIsIgnored()
{
    const auto photo = addPhoto(0);
    enterSmudgeMode();

    m_c->press(Vector2(0, 0), 1);
    m_c->press(Vector2(50, 50), 2);
    m_c->move(Vector2(0, 0), 1);
    m_c->move(Vector2(90, 50), 2);
    m_c->move(Vector2(20, 0), 1);
    m_c->release(Vector2(90, 50), 2);
    // Lifting the second finger must not end the first one's drag, so the step is still open here
    // and closes only with the release below.
    QVERIFY(m_c->undoStack()->command(m_c->undoStack()->index())->isOpen());
    m_c->release(Vector2(25, 0), 1);

    const auto smudges = smudgesOn(*photo);
    QCOMPARE(smudges.size(), 1);
    // The first finger stays at y = 0 and the second at y = 50, so any other y would be a point
    // taken from the wrong finger.
    for (const Vector2 &p : smudges.constFirst()->path()->points())
        QVERIFY(p.y == 0.0f);
    QVERIFY(!m_c->undoStack()->command(m_c->undoStack()->index())->isOpen());
}

void TestSimulationInput::primaryPhotoTurnsOpaqueOncePerDrag()
{
    // The scene shows photo tag 0; this photo has another.
    const auto photo = addPhoto(5);
    enterSmudgeMode();
    QSignalSpy opacity(&tool(), &SimulationTool::activePhotoOpacityChanged);

    mouseDrag({{0, 0}, {0, 0}, {20, 0}, {30, 0}, {40, 0}});

    // Several moves follow the press, but the change of opacity is announced once for the whole
    // drag.
    QCOMPARE(opacity.count(), 1);
    QCOMPARE(photo->color(), Color4ub(255, 255, 255, 255));
    QCOMPARE(smudgesOn(*photo).size(), 1);
    QVERIFY(smudgesOn(*photo).constFirst()->path()->pointCount() > 5);
}

void TestSimulationInput::withoutAPhotoNothingHappens()
{
    enterSmudgeMode();
    UndoStack *stack = m_c->undoStack();
    const int steps = stack->count();

    // The mode can be entered without a photo, but neither a finished mouse drag nor a cancelled
    // touch may add a step.
    mouseDrag({{0, 0}, {0, 0}, {20, 0}, {30, 0}});
    m_c->press(Vector2(0, 0));
    m_c->move(Vector2(0, 0));
    m_c->move(Vector2(20, 0));
    m_c->touch(1, TouchPoint::Cancelled, Vector2(20, 0));

    QCOMPARE(stack->count(), steps);
}

void TestSimulationInput::leavingSmudgeModeMidDragClosesTheStep()
{
    const auto photo = addPhoto(0);
    enterSmudgeMode();
    UndoStack *stack = m_c->undoStack();
    const int steps = stack->count();

    m_c->mouse(MouseInputEvent::Press, Vector2(0, 0));
    m_c->mouse(MouseInputEvent::Move, Vector2(0, 0));
    m_c->mouse(MouseInputEvent::Move, Vector2(20, 0));
    // No release has been sent. Leaving the mode ends the drag by closing its step and, unlike a
    // cancelled touch, keeps the stroke.
    tool().contextActionTriggered(0);

    QCOMPARE(stack->count(), steps + 1);
    QVERIFY(!stack->command(stack->index())->isOpen());
    QCOMPARE(smudgesOn(*photo).size(), 1);
    // A later command is a step of its own.
    tool().setWhiteningValue(0.3f);
    // One step for the drag and one for the whitening change; were the drag's step still open, the
    // change could join it and the count would stay at steps + 1.
    QCOMPARE(stack->count(), steps + 2);
}

void TestSimulationInput::photoChangeMidDragClosesTheStep_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("drag goes on and ends") << false;
    QTest::newRow("touch cancelled") << true;
}

// The first photo has tag 0 and the second tag 5, so setting the scene's active tag switches
// between them while the finger is down.
void TestSimulationInput::photoChangeMidDragClosesTheStep()
{
    QFETCH(bool, cancelled);
    const auto first = addPhoto(0);
    auto second = std::make_shared<Sprite>();
    second->setPhotoTag(5);
    m_c->content->addChild(second);
    m_c->content->setSecondaryPhoto(second);
    second->worldTransform();
    enterSmudgeMode();
    UndoStack *stack = m_c->undoStack();
    const int start = stack->index();

    m_c->press(Vector2(0, 0));
    m_c->move(Vector2(0, 0));
    m_c->move(Vector2(20, 0));
    QCOMPARE(smudgesOn(*first).size(), 1);
    // Another photo becomes the active one: the drag's stroke is no longer found.
    m_c->scene->setActivePhotoTag(5);
    if (cancelled) {
        m_c->touch(1, TouchPoint::Cancelled, Vector2(20, 0));
        // The stroke has to go from the first photo even though that is no longer the active one.
        QVERIFY(smudgesOn(*first).isEmpty());
        QCOMPARE(stack->index(), start);
    } else {
        // The drag goes on with a stroke on the photo now shown, one step per photo.
        m_c->move(Vector2(30, 0));
        m_c->move(Vector2(50, 0));
        m_c->release(Vector2(55, 0));
        QCOMPARE(smudgesOn(*first).size(), 1);
        QCOMPARE(smudgesOn(*second).size(), 1);
        // One step for the stroke on each photo, although the finger was pressed only once.
        QCOMPARE(stack->index(), start + 2);
        // Back on the first photo, a new drag starts a stroke of its own.
        m_c->scene->setActivePhotoTag(0);
        m_c->press(Vector2(0, 40));
        m_c->move(Vector2(0, 40));
        m_c->move(Vector2(20, 40));
        m_c->release(Vector2(25, 40));
        // The earlier stroke on this photo is not picked up again: a second one appears, with a
        // third step.
        QCOMPARE(smudgesOn(*first).size(), 2);
        QCOMPARE(stack->index(), start + 3);
    }

    // A later command is a step of its own.
    const int before = stack->index();
    tool().setWhiteningValue(0.3f);
    QCOMPARE(stack->index(), before + 1);
    QVERIFY(!stack->command(stack->index())->isOpen());
}

// Sets up a Qt application object before the tests run, which the GL fixture and the gesture
// events rely on.
QTEST_MAIN(TestSimulationInput)
#include "tst_simulationinput.moc"
