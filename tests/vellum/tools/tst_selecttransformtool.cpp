/*
 * Drives the select/transform tool with simulated touches, mouse events and frames, then compares
 * the selection, the manipulator layer, the undo stack and the emitted signals with what a user
 * should get. A test builds strokes or photos on a canvas, selects them by a tap or straight
 * through the scene, lets a frame or two run, and then presses, moves and releases. Positions are
 * given in scene coordinates, so a test that changes the zoom or lets the camera move has to do so
 * before it aims. The GL fixture is shared by the whole run, while the canvas, with its scene,
 * tool manager and undo stack, is rebuilt for every test and data row.
 */
#include "../scene/SceneGlFixture.h"
#include "../scene/VectorCompare.h"
#include "ToolCanvas.h"

#include "render/PinchGestureEvent.h"
#include "scene/AABB.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "scene/ControlPointVersioned.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/Layer.h"
#include "scene/Meshing.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "scene/SimulationComponent.h"
#include "scene/SimulationtexTextureInfo.h"
#include "scene/Sprite.h"
#include "tools/ManipButton.h"
#include "tools/MoveVertexCommand.h"
#include "tools/SelectTransformTool.h"
#include "tools/SelectionBox.h"
#include "tools/StrokeEditManip.h"
#include "tools/ToolContextAction.h"
#include "tools/TransformManip.h"
#include "tools/UndoStack.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <numbers>

using namespace LibVellum;

namespace {

// Clear of the shapes in the tests that use it. The closest ones end at the corner (100, 100) in
// tapInsertsAtNearestSegment, about 50 units away, so a shape added there must not come near this
// point.
const Vector2 EmptySpot(150.0f, 120.0f);

// Stands in for the smile-curve guide: the tool knows it only by its type code.
class SmileCurveStandIn : public Stroke
{
public:
    // The type code is the one thing that sets this apart from an ordinary stroke, so any
    // difference in how the tool treats it comes from elementType().
    int elementType() const override { return VirizCurveGuideType; }
};

// Sorting makes the comparison independent of the order in which elements were selected.
// Duplicates stay in the list, so an element selected twice still makes two selections differ.
QList<ElementId> idsOf(const SceneElement::List &elements)
{
    QList<ElementId> ids;
    for (const SceneElement::Pointer &element : elements)
        ids.append(element->elementId());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The commands that a closed undo macro holds; its first child is the stack's placeholder.
int stepsIn(const UndoCommand::Pointer &macro)
{
    // A macro that recorded nothing has one child and gives 0. This holds only for macros with the
    // placeholder: a plain command without children would give -1.
    return macro->childCount() - 1;
}

// Path points are in the stroke's own coordinates. Mapping them lets a test compare with tap
// positions even after the stroke was moved, scaled or rotated.
Vector2 scenePoint(const Stroke &stroke, int index)
{
    return stroke.mapToScene(stroke.path()->pointAt(index));
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". A new test with rows therefore needs both slots, and the column names and types in
// the data slot must match its QFETCH lines.
class TestSelectTransformTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // init() and cleanup() run around every data row as well as every test, so no row sees the
    // elements or undo steps of the row before.
    void init();
    void cleanup();

    void tapSelectsOneElement_data();
    void tapSelectsOneElement();
    void tapOnEmptyCanvasClearsAndArmsTheRubberBand();
    void rubberBandSelectsEachStrokeOnce_data();
    void rubberBandSelectsEachStrokeOnce();
    void selectionDragIsOneUndoStep_data();
    void selectionDragIsOneUndoStep();
    void draggedToothTakesItsFill();
    void pressWithoutMovementRecordsNothing_data();
    void pressWithoutMovementRecordsNothing();
    void thinOutlineDragsFromItsMiddle_data();
    void thinOutlineDragsFromItsMiddle();
    void openOutlineDragsFromInsideItsFrame();
    void smallestToothStaysGrabbable_data();
    void smallestToothStaysGrabbable();
    void otherTouchDoesNotMoveTheSelection();
    void cancelledDragPutsTheSelectionBack();
    void transformFrameSettings_data();
    void transformFrameSettings();
    void twoPointLineGetsPointHandlesInPlace();
    void closedToothInAddRemoveModeGetsAcceptButtonAndCamera();
    void contextActionsFollowSelectionAndMode();
    void addRemoveModeOnAPhotoShowsNoManipulator();
    void photoPlacementKeepsTheSelection();
    void tapInsertsAtNearestSegment_data();
    void tapInsertsAtNearestSegment();
    void insertedPointFollowsTheDrag_data();
    void insertedPointFollowsTheDrag();
    void tappedHandleIsDeletedAboveTwoPoints_data();
    void tappedHandleIsDeletedAboveTwoPoints();
    void handleDragIsOneMoveCommand();
    void styleEditsAreOneStepForAllStrokes_data();
    void styleEditsAreOneStepForAllStrokes();
    void widthEditsOfADragMerge();
    void childrenAlignToThePathPoints();
    void closingGivesTheDefaultMaterial();
    void closingIsRefusedBelowThreePoints_data();
    void closingIsRefusedBelowThreePoints();
    void duplicateOffsetsByToothSide_data();
    void duplicateOffsetsByToothSide();
    void mirrorReflectsAboutTheMidline_data();
    void mirrorReflectsAboutTheMidline();
    void cloneWithoutPlainStrokeLeavesAnEmptyStep_data();
    void cloneWithoutPlainStrokeLeavesAnEmptyStep();
    void deleteRemovesStrokesAndHidesTheSmileCurve();
    void deactivationMidEditClosesTheAddPointStep();
    void pinchIsNotConsumedAndEndsTheRubberBand();

private:
    // The reference is good for the current test only, because init() replaces the canvas that
    // owns the tool manager.
    SelectTransformTool &tool() const;
    std::shared_ptr<Stroke> line(const Vector2 &a, const Vector2 &b);
    // Straight segments between the points, so that a tap beside a segment is beside the line.
    std::shared_ptr<Stroke> polyline(const QList<Vector2> &points, bool closed);
    // A tooth shown only through its simulation fill: the outline has no colour and is not
    // selectable itself.
    std::shared_ptr<Stroke> filledTooth(float x0, float y0, float x1, float y1);
    std::shared_ptr<Sprite> photo(const Vector2 &at);
    // Null when no manipulator is shown. A dynamic_pointer_cast of that is null too, so a QVERIFY
    // on the cast checks both presence and kind.
    SceneElement::Pointer firstManipulator() const;
    void select(const SceneElement::List &elements);

    // Declared before the canvas because members are destroyed in reverse order: a canvas that is
    // still there goes before the GL fixture.
    SceneGlFixture m_gl;
    std::unique_ptr<ToolCanvas> m_c;
};

void TestSelectTransformTool::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, so none of them has to check for a
    // GL context itself.
    QVERIFY2(m_gl.create(), m_gl.error());
    QVERIFY(ToolCanvas::registerHandleImages());
}

void TestSelectTransformTool::cleanupTestCase()
{
    m_gl.destroy();
}

void TestSelectTransformTool::init()
{
    m_c = std::make_unique<ToolCanvas>();
    tool().setDefaultToolFlag(true);
    // Tests start with the tool already active. deactivationMidEditClosesTheAddPointStep leaves it
    // again by activating row -1.
    QVERIFY(m_c->manager->activateToolAt(ToolManager::SelectRow));
}

void TestSelectTransformTool::cleanup()
{
    // The canvas goes first, so that GL errors raised while it is torn down are caught by the
    // check below and charged to the test that caused them.
    m_c.reset();
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

SelectTransformTool &TestSelectTransformTool::tool() const
{
    // The cast is unchecked: it relies on the manager holding a SelectTransformTool at SelectRow,
    // and on that row being filled.
    return static_cast<SelectTransformTool &>(*m_c->manager->toolAt(ToolManager::SelectRow));
}

std::shared_ptr<Stroke> TestSelectTransformTool::line(const Vector2 &a, const Vector2 &b)
{
    return m_c->addStroke({a, b}, false);
}

std::shared_ptr<Stroke> TestSelectTransformTool::polyline(const QList<Vector2> &points, bool closed)
{
    // The meshing is chosen at construction. Strokes from ToolCanvas::addStroke can bulge between
    // their points, which would make a tap position harder to work out by hand.
    auto stroke = std::make_shared<Stroke>(Meshing::PolylineMeshing);
    for (const Vector2 &p : points)
        stroke->path()->append(p);
    stroke->path()->setClosed(closed);
    m_c->design->addChild(stroke);
    // Asked for only after addChild(), so that the transform is taken with the parent in place.
    // The returned value is not needed.
    stroke->worldTransform();
    return stroke;
}

// Builds the outline first and then hangs the fill under it as its first and only child, which
// draggedToothTakesItsFill relies on when it takes the first child. The fill gets the outline's
// element id.
std::shared_ptr<Stroke> TestSelectTransformTool::filledTooth(float x0, float y0, float x1, float y1)
{
    const auto tooth = m_c->addBox(x0, y0, x1, y1, QStringLiteral("11"));
    tooth->setBrushColor(Color4ub::NoColor);
    tooth->setSelectable(false, false);
    auto fill = std::make_shared<SimulationComponent>(tooth->elementId(), SimulationtexTextureInfo());
    // Without the parent's transform the fill's position is a scene position. That is why it is
    // set to the middle of the box below, and why moving the tooth does not move the fill by
    // itself.
    fill->setInheritParentTransform(false);
    fill->setOuterMaskColor(Color4ub::NoColor);
    // The size is cut to whole units, so the box should have whole-number sides. A tooth from (20,
    // -20) to (60, 20) gets a fill of 40 by 40 placed at (40, 0).
    fill->setSize(int(x1 - x0), int(y1 - y0));
    fill->setPosition(Vector2((x0 + x1) * 0.5f, (y0 + y1) * 0.5f));
    tooth->addChild(fill);
    return tooth;
}

// The position is the middle of the picture, so a photo at (60, 40) covers x from 40 to 80 and y
// from 25 to 55.
std::shared_ptr<Sprite> TestSelectTransformTool::photo(const Vector2 &at)
{
    auto sprite = std::make_shared<Sprite>();
    sprite->setSize(40, 30);
    sprite->setPosition(at);
    m_c->design->addChild(sprite);
    sprite->worldTransform();
    return sprite;
}

SceneElement::Pointer TestSelectTransformTool::firstManipulator() const
{
    const SceneElement::List &children = m_c->content->manipLayer()->children();
    // The empty case is tested first because constFirst() needs at least one child. Further
    // children are not looked at, so tests that expect a single manipulator also check the size of
    // the list.
    return children.isEmpty() ? nullptr : children.constFirst();
}

void TestSelectTransformTool::select(const SceneElement::List &elements)
{
    // Held while the selection is replaced and let go when the function returns, so the caller
    // holds no lock when it goes on to run frames or send input.
    const SceneLock lock(m_c->scene);
    // Goes past hit testing, so a test can start from an exact selection. The tool reacts at once:
    // callers find the manipulator without running a frame first.
    m_c->scene->setSelection(elements);
}

// Selection

void TestSelectTransformTool::tapSelectsOneElement_data()
{
    QTest::addColumn<Vector2>("at");
    QTest::addColumn<bool>("byMouse");
    QTest::addColumn<QString>("expected");
    QTest::newRow("line") << Vector2(-70, -50) << false << "line";
    QTest::newRow("line, by mouse") << Vector2(-70, -50) << true << "line";
    // The horizontal line at y = -80 and the vertical one at x = -70 meet exactly here, so both
    // are equally good hits.
    QTest::newRow("crossing of two lines") << Vector2(-70, -80) << false << "one";
    // On the left edge of the tooth, which spans x from 20 to 60. The outline cannot be selected
    // itself, so the tap has to reach the tooth by way of its fill.
    QTest::newRow("outline of a tooth shown by its fill") << Vector2(20, 5) << false << "tooth";
    QTest::newRow("the fill") << Vector2(40, 0) << false << "tooth";
}

void TestSelectTransformTool::tapSelectsOneElement()
{
    QFETCH(Vector2, at);
    QFETCH(bool, byMouse);
    QFETCH(QString, expected);
    const auto first = line({-100, -50}, {-40, -50});
    const auto across = line({-100, -80}, {-40, -80});
    const auto crossing = line({-70, -110}, {-70, -60});
    const auto tooth = filledTooth(20, -20, 60, 20);
    m_c->frame();
    // Attached after the elements are in place and before the input, so it counts only what the
    // tap or click causes.
    QSignalSpy singles(&tool(), &SelectTransformTool::singleStrokeSelected);

    if (byMouse) {
        m_c->mouse(MouseInputEvent::Press, at);
        m_c->mouse(MouseInputEvent::Release, at);
    } else {
        m_c->tap(at);
    }

    const SceneElement::List &selection = m_c->scene->selection();
    if (expected == QLatin1String("one")) {
        QCOMPARE(selection.size(), 1);
        // Which of the two lines wins is left open. What counts is that a tap never selects both.
        QVERIFY(selection.constFirst() == across || selection.constFirst() == crossing);
    } else if (expected == QLatin1String("line")) {
        QCOMPARE(selection, SceneElement::List{first});
        // A line of two points gets handles on its points, while the tooth below gets the scaling
        // frame.
        QVERIFY(std::dynamic_pointer_cast<StrokeEditManip>(firstManipulator()));
    } else {
        QCOMPARE(selection, SceneElement::List{tooth});
        QVERIFY(std::dynamic_pointer_cast<TransformManip>(firstManipulator()));
        // A plain stroke with its fill as only child announces itself.
        QCOMPARE(singles.count(), 1);
        QCOMPARE(singles.constFirst().constFirst().toUInt(), tooth->elementId());
    }
}

void TestSelectTransformTool::tapOnEmptyCanvasClearsAndArmsTheRubberBand()
{
    const auto a = m_c->addBox(-100, -60, -60, -20);
    const auto b = m_c->addBox(-40, -60, 0, -20);
    select({a, b});
    QVERIFY(std::dynamic_pointer_cast<TransformManip>(firstManipulator()));
    m_c->frame();

    // The press alone, before any movement, already drops the selection and its frame.
    m_c->press(EmptySpot);
    QVERIFY(m_c->scene->selection().isEmpty());
    QVERIFY(m_c->content->manipLayer()->children().isEmpty());
    const std::shared_ptr<SelectionBox> box = tool().selectionBox();
    QVERIFY(box);
    // The box exists from the press on but stays inactive until the pointer moves, so a simple tap
    // on empty canvas never shows a rubber band.
    QVERIFY(!box->isActive());

    m_c->move(EmptySpot + Vector2(30, 20));
    QVERIFY(box->isActive());
    // The band runs from (150, 120) to (180, 140) and encloses nothing, so the selection must
    // still be empty after it is gone.
    m_c->release(EmptySpot + Vector2(30, 20));
    QVERIFY(!tool().selectionBox());
    QVERIFY(m_c->content->childrenOfType(SelectionBoxType).isEmpty());
    QVERIFY(m_c->scene->selection().isEmpty());
    QVERIFY(m_c->content->manipLayer()->children().isEmpty());
}

void TestSelectTransformTool::rubberBandSelectsEachStrokeOnce_data()
{
    QTest::addColumn<bool>("setupMode");
    QTest::newRow("selecting") << false;
    QTest::newRow("content layer set-up mode") << true;
}

void TestSelectTransformTool::rubberBandSelectsEachStrokeOnce()
{
    QFETCH(bool, setupMode);
    const auto s1 = line({-140, -40}, {-120, 40});
    const auto s2 = line({-100, -40}, {-80, 40});
    const auto s3 = m_c->addBox(-60, -30, -30, 30);
    // The band ends at x = 40 and covers only half of this tooth, so reaching an element is enough
    // to select it. The fill lies in the band too and must not bring the tooth in a second time.
    const auto tooth = filledTooth(0, -40, 80, 40);
    const auto outside = line({-140, 100}, {80, 100});
    // At y = -100 it lies outside the band, which starts at y = -60. It shows whether the old
    // selection is replaced (selecting) or kept (set-up mode).
    const auto preselected = line({-140, -100}, {80, -100});
    select({preselected});
    tool().setContentLayerSetupMode(setupMode);
    m_c->frame();

    m_c->press({-150, -60});
    // The band grows in two steps. The strokes it already reaches at (-20, 0) are reached again at
    // (40, 60), and may still be listed only once.
    m_c->move({-20, 0});
    m_c->move({40, 60});
    m_c->release({40, 60});

    if (setupMode) {
        QCOMPARE(m_c->scene->selection(), SceneElement::List{preselected});
    } else {
        // Compares sorted ids, so the order does not matter, but an element caught twice would
        // make the first list longer and fail.
        QCOMPARE(idsOf(m_c->scene->selection()), idsOf({s1, s2, s3, tooth}));
        QVERIFY(std::dynamic_pointer_cast<TransformManip>(firstManipulator()));
    }
    QVERIFY(!tool().selectionBox());
}

// Selection drags

void TestSelectTransformTool::selectionDragIsOneUndoStep_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("magnifier");
    QTest::addColumn<bool>("lockX");
    QTest::addColumn<Vector2>("pointerMove");
    QTest::addColumn<Vector2>("expectedMove");
    QTest::addColumn<bool>("frameShown");
    QTest::addColumn<Vector2>("pressAt");
    QTest::newRow("plain") << 1.0f << false << false << Vector2(30, -12) << Vector2(30, -12) << false << Vector2(0, 0);
    QTest::newRow("magnifier at zoom 2") << 2.0f << true << false << Vector2(30, -12) << Vector2(30, -12) << false
                                         << Vector2(0, 0);
    // With the magnifier open and the zoom below 1, the elements move by the pointer's way times
    // the zoom: (12, -6) * 0.25 = (3, -1.5). The row above shows that a zoom of 2 does not speed
    // the drag up.
    QTest::newRow("magnifier at zoom 0.25") << 0.25f << true << false << Vector2(12, -6) << Vector2(3, -1.5f) << false
                                            << Vector2(0, 0);
    // The lock drops the x part of the movement for all the selected elements and leaves y as it
    // is.
    QTest::newRow("x lock") << 1.0f << false << true << Vector2(30, -12) << Vector2(0, -12) << false << Vector2(0, 0);
    // On the photo, clear of the frame's handles: zoomed in, they cover little of the small frame.
    QTest::newRow("transform frame shown") << 0.25f << false << false << Vector2(30, -12) << Vector2(30, -12) << true
                                           << Vector2(30, 30);
}

void TestSelectTransformTool::selectionDragIsOneUndoStep()
{
    QFETCH(float, zoom);
    QFETCH(bool, magnifier);
    QFETCH(bool, lockX);
    QFETCH(Vector2, pointerMove);
    QFETCH(Vector2, expectedMove);
    QFETCH(bool, frameShown);
    QFETCH(Vector2, pressAt);
    const auto edge = line({-20, 0}, {20, 0});
    const auto box = m_c->addBox(-40, 20, -10, 40);
    const auto picture = photo({30, 30});
    const SceneElement::List elements{edge, box, picture};
    select(elements);
    // The three elements together span roughly x from -40 to 50 and y from 0 to 45, so the press
    // at (0, 0) falls on the edge of their frame. With the frame gone, it hits the line instead.
    if (!frameShown)
        tool().removeTransformManip();
    const auto frame = std::dynamic_pointer_cast<TransformManip>(firstManipulator());
    QCOMPARE(bool(frame), frameShown);
    m_c->manager->setAxisLockX(lockX);
    m_c->setZoom(zoom);
    m_c->frame();
    // Positions are remembered rather than assumed to be zero, because the photo starts at (30,
    // 30).
    QList<Vector2> before;
    for (const SceneElement::Pointer &element : elements)
        before.append(element->position());

    // The press lands on one element of the selection, yet all three have to follow it.
    m_c->press(pressAt);
    if (magnifier)
        m_c->manager->activateMagnifier({-200, -200});
    // Three moves, at a third, two thirds and the whole of the way: for (30, -12) these are (10,
    // -4), (20, -8) and (30, -12).
    for (int step = 1; step <= 3; ++step)
        m_c->move(pressAt + pointerMove * (float(step) / 3.0f));
    // The frame hides while its elements move, as it does while one of its handles is dragged.
    if (frame)
        QVERIFY(!frame->isActive());
    m_c->release(pressAt + pointerMove);
    if (frame) {
        // The same frame object has to come back, not a new one, and it must already fit the
        // elements at their new place.
        QCOMPARE(firstManipulator(), SceneElement::Pointer(frame));
        QVERIFY(frame->isActive());
        const AABB fitted = frame->path()->boundingBox();
        AABB targets;
        for (const SceneElement::Pointer &element : elements)
            AABB::merge(targets, element->localBounds());
        COMPARE_NEAR(fitted.center, targets.center);
        COMPARE_NEAR(fitted.offset, targets.offset);
    }

    QCOMPARE(m_c->undoStack()->count(), 1);
    const UndoCommand::Pointer macro = m_c->undoStack()->command(0);
    QCOMPARE(macro->name(), QStringLiteral("Move Selected Elements"));
    // Three elements in three moves would make nine steps if each change were kept. The macro
    // holds three, so the moves in between leave no trace in it.
    QCOMPARE(stepsIn(macro), 3);
    for (int i = 0; i < elements.size(); ++i)
        COMPARE_NEAR(elements.at(i)->position(), before.at(i) + expectedMove);
    // Undo and redo each run once and must carry all three elements, which shows that the drag is
    // a single step for the user.
    m_c->undoStack()->undo();
    for (int i = 0; i < elements.size(); ++i)
        COMPARE_NEAR(elements.at(i)->position(), before.at(i));
    m_c->undoStack()->redo();
    for (int i = 0; i < elements.size(); ++i)
        COMPARE_NEAR(elements.at(i)->position(), before.at(i) + expectedMove);
    // The open state is asked of the class, not of this canvas's manager, so a magnifier left open
    // by the release could reach into later tests.
    QVERIFY(!ToolManager::isMagnifierOpen());
}

// A press on the selected tooth that ends where it began (a click, or a drag brought back to its
// start) leaves no undo step and the design unchanged, and the frame comes back.
void TestSelectTransformTool::pressWithoutMovementRecordsNothing_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::addColumn<QList<Vector2>>("moves");
    QTest::newRow("mouse click") << true << QList<Vector2>{};
    QTest::newRow("touch tap") << false << QList<Vector2>{};
    // The pointer goes 12 units right and 7 along y, then returns to the exact start, so the whole
    // movement adds up to zero.
    QTest::newRow("touch drag there and back") << false << QList<Vector2>{{52, 7}, {40, 0}};
}

void TestSelectTransformTool::pressWithoutMovementRecordsNothing()
{
    QFETCH(bool, byMouse);
    QFETCH(QList<Vector2>, moves);
    const auto tooth = filledTooth(20, -20, 60, 20);
    m_c->setZoom(0.25f);
    m_c->frame();
    // This first tap only selects. The press under test comes later, on a tooth that is already
    // selected and has its frame.
    m_c->tap({40, 0});
    QCOMPARE(m_c->scene->selection(), SceneElement::List{tooth});
    const auto frame = std::dynamic_pointer_cast<TransformManip>(firstManipulator());
    QVERIFY(frame);
    m_c->frame();
    // The clean mark and the count are taken after the selecting tap, so the checks below concern
    // only the second press.
    m_c->undoStack()->setClean();
    const int steps = m_c->undoStack()->count();
    const QList<Vector2> outline = tooth->path()->points();

    const Vector2 at(40, 0);
    if (byMouse) {
        m_c->mouse(MouseInputEvent::Press, at);
        m_c->mouse(MouseInputEvent::Release, at);
    } else {
        m_c->press(at);
        for (const Vector2 &p : moves)
            m_c->move(p);
        m_c->release(at);
    }
    m_c->frame();

    QCOMPARE(m_c->undoStack()->count(), steps);
    // The count alone would miss a change of place within the stack. The clean mark also shows
    // that the document does not count as modified.
    QVERIFY(m_c->undoStack()->isClean());
    for (int i = 0; i < outline.size(); ++i)
        COMPARE_NEAR(tooth->path()->pointAt(i), outline.at(i));
    QCOMPARE(m_c->scene->selection(), SceneElement::List{tooth});
    // The frame shown before the press must be active again, and must be the same object, not a
    // replacement.
    QCOMPARE(firstManipulator(), SceneElement::Pointer(frame));
    QVERIFY(frame->isActive());
}

// The fill is placed in the scene on its own: a drag of its tooth, its undo and its redo take it
// along, or the tooth's outline would cut an empty place out of the material.
void TestSelectTransformTool::draggedToothTakesItsFill()
{
    const auto tooth = filledTooth(20, -20, 60, 20);
    const SceneElement::Pointer fill = tooth->children().constFirst();
    m_c->setZoom(0.25f);
    m_c->frame();
    m_c->tap({40, 0});
    QCOMPARE(m_c->scene->selection(), SceneElement::List{tooth});
    QVERIFY(std::dynamic_pointer_cast<TransformManip>(firstManipulator()));
    m_c->frame();
    const Vector2 toothAt = tooth->position();
    // A scene position, (40, 0) here, because the fill does not inherit the tooth's transform.
    // After the drag it has to read (70, -12).
    const Vector2 fillAt = fill->position();

    const Vector2 move(30, -12);
    m_c->press({40, 0});
    for (int step = 1; step <= 3; ++step)
        m_c->move(Vector2(40, 0) + move * (float(step) / 3.0f));
    // Checked before the release: the fill must follow during the drag, not only once it ends.
    COMPARE_NEAR(fill->position(), fillAt + move);
    m_c->release(Vector2(40, 0) + move);
    COMPARE_NEAR(tooth->position(), toothAt + move);
    COMPARE_NEAR(fill->position(), fillAt + move);
    // The fill is cut to the outline where the tooth is now.
    m_c->frame();
    const auto sprite = std::static_pointer_cast<Sprite>(fill);
    QCOMPARE(sprite->maskPathCount(), 1);
    // The mask has to move with the fill. Its middle lands at (40, 0) + (30, -12) = (70, -12); a
    // mask left at (40, 0) would cut away part of the material.
    COMPARE_NEAR(sprite->maskPathAt(0).path.boundingBox().center, Vector2(40, 0) + move);

    // The fill's movement must be part of the same undo step as the tooth's, or a single undo
    // would pull the two apart.
    m_c->undoStack()->undo();
    COMPARE_NEAR(tooth->position(), toothAt);
    COMPARE_NEAR(fill->position(), fillAt);
    m_c->undoStack()->redo();
    COMPARE_NEAR(tooth->position(), toothAt + move);
    COMPARE_NEAR(fill->position(), fillAt + move);
}

// An outline as thin on screen as an eye's: the reach of the handles on its long edges would
// cover its middle, so a press there would scale it rather than move it.
void TestSelectTransformTool::thinOutlineDragsFromItsMiddle_data()
{
    QTest::addColumn<bool>("filled");
    QTest::newRow("tooth shown by its fill") << true;
    // As the face set-up draws an eye: a closed line whose inside is not part of it.
    QTest::newRow("closed outline") << false;
}

// The jaw of the face set-up is an open curve: between its arms there is nothing to hit, yet
// the press lies inside its frame.
void TestSelectTransformTool::openOutlineDragsFromInsideItsFrame()
{
    const auto jaw = polyline({{-80, -60}, {-60, 40}, {0, 60}, {60, 40}, {80, -60}}, false);
    m_c->setZoom(1.0f);
    m_c->frame();
    // On a corner of the curve, since a tap between the arms would find nothing to select at this
    // point.
    m_c->tap({-60, 40});
    QCOMPARE(m_c->scene->selection(), SceneElement::List{jaw});
    QVERIFY(std::dynamic_pointer_cast<TransformManip>(firstManipulator()));
    m_c->frame();
    const Vector2 jawAt = jaw->position();

    const Vector2 move(-40, 25);
    // The curve spans x from -80 to 80 and y from -60 to 60, so its frame holds (0, 0), although
    // the nearest part of the line is some 60 units away.
    m_c->press({0, 0});
    for (int step = 1; step <= 3; ++step)
        m_c->move(move * (float(step) / 3.0f));
    m_c->release(move);
    COMPARE_NEAR(jaw->position(), jawAt + move);
    QCOMPARE(m_c->scene->selection(), SceneElement::List{jaw});

    // Outside the frame the press still lets go of the selection.
    m_c->frame();
    // After the move the frame spans x from -120 to 40 and y from -35 to 85, so this point is well
    // clear of it.
    m_c->tap({150, 150});
    QVERIFY(m_c->scene->selection().isEmpty());
}

void TestSelectTransformTool::thinOutlineDragsFromItsMiddle()
{
    QFETCH(bool, filled);
    const auto outline = filled ? filledTooth(-50, -15, 50, 15)
                                : polyline({{-50, 0}, {0, -15}, {50, 0}, {0, 15}}, true);
    m_c->setZoom(1.0f);
    m_c->frame();
    // The filled tooth can be hit in its middle. The closed line can be hit only on the line, so
    // the tap goes to the middle of its side from (-50, 0) to (0, -15).
    m_c->tap(filled ? Vector2(0, 0) : Vector2(-25, -7.5f));
    QCOMPARE(m_c->scene->selection(), SceneElement::List{outline});
    const auto frame = std::dynamic_pointer_cast<TransformManip>(firstManipulator());
    QVERIFY(frame);
    m_c->frame();
    // Odd handle numbers sit on the edges. 1 and 5 belong to the long edges, only 15 units from
    // the middle at zoom 1, so they would lie under a press there; 3 and 7 are 50 units away.
    for (const int edge : {1, 5})
        QVERIFY2(!frame->handles().at(edge)->isActive(), "a long edge's handle stays away");
    for (const int edge : {3, 7})
        QVERIFY2(frame->handles().at(edge)->isActive(), "a short edge's handle is far enough out");
    const Vector2 outlineAt = outline->position();
    const AABB outlineBox = outline->path()->boundingBox();

    const Vector2 move(30, -12);
    m_c->press({0, 0});
    for (int step = 1; step <= 3; ++step)
        m_c->move(move * (float(step) / 3.0f));
    m_c->release(move);
    COMPARE_NEAR(outline->position(), outlineAt + move);
    // The offset is half the size of the box. If the press had caught a handle, the outline would
    // have been scaled and this would change even where the position looks right.
    COMPARE_NEAR(outline->path()->boundingBox().offset, outlineBox.offset);
}

void TestSelectTransformTool::smallestToothStaysGrabbable_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("resized");

    QTest::newRow("zoomed in") << 0.25f << true;
    QTest::newRow("zoom 1") << 1.0f << true;
    QTest::newRow("zoomed out") << 4.0f << true;
    // A tooth of its own size: a press on the neighbour's outline inside its frame takes the
    // neighbour.
    QTest::newRow("not resized") << 1.0f << false;
}

// Two teeth side by side, the left one reaching a little into the right one, as the teeth of
// a smile do. The right tooth's right edge is dragged far past its left edge; a press in the
// middle of what is left of it then grabs it, not its neighbour, at any zoom.
void TestSelectTransformTool::smallestToothStaysGrabbable()
{
    QFETCH(float, zoom);
    QFETCH(bool, resized);
    // Sizes in device pixels.
    const float px = zoom;
    // Sizes are multiplied by the zoom so that the teeth look equally large on screen in each row:
    // 80 pixels are 20 scene units at zoom 0.25 and 320 at zoom 4.
    const auto outline = [this, px](float left, float right) {
        const float top = -100 * px;
        const float bottom = 100 * px;
        return polyline({{left * px, top}, {right * px, top}, {right * px, bottom}, {left * px, bottom}}, true);
    };
    // Reaches 4 pixels into the tooth, whose left edge is at 0. Once the tooth is narrow, this
    // edge runs close to its middle and competes for the press.
    const auto neighbour = outline(-80, 4);
    const auto tooth = outline(0, 80);
    m_c->setZoom(zoom);
    m_c->frame();
    // The right edge of the tooth is far from the neighbour, so the tap can only mean the tooth.
    m_c->tap({80 * px, 0});
    QCOMPARE(m_c->scene->selection(), SceneElement::List{tooth});
    m_c->frame();

    if (resized) {
        const auto frame = std::dynamic_pointer_cast<TransformManip>(firstManipulator());
        QVERIFY(frame);
        // Handle 3 is the grip on the right edge, the one that is pulled across the tooth.
        const Vector2 grip = frame->handles().at(3)->position();
        m_c->press(grip);
        for (int step = 1; step <= 4; ++step)
            m_c->move(grip - Vector2(160 * px * float(step) / 4.0f, 0));
        // The grip starts 80 pixels from the left edge and goes 160 pixels back, so without a
        // limit it would end 80 pixels beyond that edge.
        m_c->release(grip - Vector2(160 * px, 0));
        m_c->frame();
        const AABB left = tooth->path()->boundingBox();
        // The tolerance is a hundredth of a pixel, scaled with the zoom like the sizes. A tooth
        // that had turned over would have its left edge near -80 pixels and fail here.
        QVERIFY2(std::fabs(left.center.x - left.offset.x) < 0.01f * px, "the left edge stays");
        QVERIFY2(left.offset.x > 0.0f, "the tooth is not turned over");
    }

    // Read again after the resize, because the press has to aim at the middle of the narrow tooth
    // that is left.
    const AABB box = tooth->boundingBox();
    // Clear of the frame's handles.
    const Vector2 press = resized ? Vector2(box.center.x, 0) : Vector2(4 * px, 50 * px);
    const Vector2 toothAt = tooth->position();
    const Vector2 neighbourAt = neighbour->position();
    // Straight along y, so the drag does not depend on how narrow the tooth has become.
    const Vector2 move(0, 30 * px);
    m_c->press(press);
    for (int step = 1; step <= 3; ++step)
        m_c->move(press + move * (float(step) / 3.0f));
    m_c->release(press + move);

    QCOMPARE(m_c->scene->selection(), SceneElement::List{resized ? tooth : neighbour});
    COMPARE_NEAR(tooth->position(), resized ? toothAt + move : toothAt);
    // The neighbour stays where it is in each row. In the one without a resize the press selects
    // it, but the same drag does not move it.
    COMPARE_NEAR(neighbour->position(), neighbourAt);
}

void TestSelectTransformTool::otherTouchDoesNotMoveTheSelection()
{
    // Long enough that a press on it lies clear of the point and move handles.
    const auto edge = line({-150, 0}, {150, 0});
    m_c->frame();
    m_c->tap({-100, 0});
    QCOMPARE(m_c->scene->selection(), SceneElement::List{edge});
    QVERIFY(std::dynamic_pointer_cast<StrokeEditManip>(firstManipulator()));
    m_c->frame();

    m_c->press({-100, 0}, 1);
    // A second finger that was never pressed here moves while the first one holds the line. Its
    // position must not be taken for the first finger's, or the line would jump by (150, 50).
    m_c->move({50, 50}, 2);
    COMPARE_NEAR(edge->position(), Vector2(0, 0));
    m_c->move({-70, -10}, 1);
    m_c->release({-70, -10}, 1);
    // Only the first finger counts: from (-100, 0) to (-70, -10) is a move of (30, -10).
    COMPARE_NEAR(edge->position(), Vector2(30, -10));
    QCOMPARE(m_c->undoStack()->count(), 1);
    QCOMPARE(m_c->undoStack()->command(0)->name(), QStringLiteral("Move Selected Elements"));
    m_c->undoStack()->undo();
    COMPARE_NEAR(edge->position(), Vector2(0, 0));
}

void TestSelectTransformTool::cancelledDragPutsTheSelectionBack()
{
    const auto edge = line({-150, 0}, {150, 0});
    m_c->frame();
    m_c->tap({-100, 0});
    m_c->frame();

    m_c->press({-100, 0});
    m_c->move({-80, -10});
    // Makes sure that the line really moved before the cancel, since otherwise the check for its
    // return would prove nothing.
    COMPARE_NEAR(edge->position(), Vector2(20, -10));
    m_c->touch(1, TouchPoint::Cancelled, {-80, -10});

    COMPARE_NEAR(edge->position(), Vector2(0, 0));
    // A cancelled drag is not an undone step: nothing may stay on the stack, so there is nothing
    // to redo either.
    QCOMPARE(m_c->undoStack()->count(), 0);
}

// Manipulators

void TestSelectTransformTool::transformFrameSettings_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<bool>("edgeHandles");
    QTest::newRow("two strokes") << "two strokes" << quint32(0xdd) << true;
    QTest::newRow("one photo") << "photo" << quint32(0xdd) << false;
    QTest::newRow("one stroke") << "stroke" << quint32(0) << true;
}

void TestSelectTransformTool::transformFrameSettings()
{
    QFETCH(QString, selection);
    QFETCH(quint32, mask);
    QFETCH(bool, edgeHandles);
    // Large enough that every edge handle lies clear of the frame's middle.
    const auto a = m_c->addBox(-400, -160, -240, -20);
    const auto b = m_c->addBox(-200, -160, -40, -20);
    const auto picture = photo({60, 40});
    // Attached before the selection is made, so it also catches the signal sent when the frame
    // appears.
    QSignalSpy modes(&tool(), &SelectTransformTool::transformModeChanged);
    if (selection == QLatin1String("two strokes"))
        select({a, b});
    else if (selection == QLatin1String("photo"))
        select({picture});
    else
        select({a});
    m_c->frame();

    const auto frame = std::dynamic_pointer_cast<TransformManip>(firstManipulator());
    QVERIFY(frame);
    QCOMPARE(m_c->content->manipLayer()->children().size(), 1);
    QCOMPARE(frame->symmetricHandleMask(), mask);
    QVERIFY(!frame->acceptButton()->isActive());
    for (int edge : {1, 3, 5, 7})
        QCOMPARE(frame->handles().at(edge)->isActive(), edgeHandles);
    // One frame means one report, however many elements it surrounds.
    QCOMPARE(modes.count(), 1);
    QCOMPARE(modes.constFirst().constFirst().toBool(), true);

    // Removal reports once; a second removal finds nothing and says nothing.
    tool().removeTransformManip();
    tool().removeTransformManip();
    QCOMPARE(modes.count(), 2);
    QCOMPARE(modes.constLast().constFirst().toBool(), false);
}

void TestSelectTransformTool::twoPointLineGetsPointHandlesInPlace()
{
    const auto edge = line({-40, 10}, {40, -10});
    m_c->frame();
    // A copy, taken before the selection, to compare the camera with. Selecting a line must not
    // make the view travel, unlike add/remove mode on a closed tooth.
    const SceneView view = m_c->panel->view();
    select({edge});
    m_c->frame();

    const auto manip = std::dynamic_pointer_cast<StrokeEditManip>(firstManipulator());
    QVERIFY(manip);
    QCOMPARE(manip->strokeId(), edge->elementId());
    QCOMPARE(manip->vertexHandles().size(), 2);
    // The button may be missing altogether or just inactive. Both mean that the user sees none.
    QVERIFY(!manip->acceptButton() || !manip->acceptButton()->isActive());
    COMPARE_NEAR(m_c->panel->view().targetPosition(), view.targetPosition());
    QCOMPARE(m_c->panel->view().targetZoom(), view.targetZoom());
}

void TestSelectTransformTool::closedToothInAddRemoveModeGetsAcceptButtonAndCamera()
{
    const auto tooth = m_c->addBox(60, -20, 100, 40, QStringLiteral("11"));
    select({tooth});
    QVERIFY(std::dynamic_pointer_cast<TransformManip>(firstManipulator()));
    QSignalSpy modes(&tool(), &SelectTransformTool::addRemoveModeChanged);
    m_c->frame();
    // The current zoom, not the target. It is compared after two frames to show that the camera is
    // really on its way.
    const float zoomBefore = m_c->panel->view().zoom();

    tool().setAddRemoveMode(true);
    QCOMPARE(modes.count(), 1);
    QCOMPARE(m_c->content->manipLayer()->children().size(), 1);
    const auto manip = std::dynamic_pointer_cast<StrokeEditManip>(firstManipulator());
    QVERIFY(manip);
    // The camera frames the outline: its height takes a third of the panel's at the content
    // scale of 2.
    const float expectedZoom = 2.0f * 30.0f / (0.66f * float(ToolCanvas::Height));
    // The 30 is half the height of the tooth, which runs from y = -20 to y = 40. The target is
    // checked rather than the current zoom, because the camera reaches it only over later frames.
    QVERIFY(qAbs(m_c->panel->view().targetZoom() - expectedZoom) < 1e-4f);
    // The middle of the tooth: (60 + 100) / 2 = 80 and (-20 + 40) / 2 = 10.
    COMPARE_NEAR(m_c->panel->view().targetPosition(), Vector2(80, 10));
    m_c->frame();
    m_c->frame();
    QVERIFY(manip->acceptButton());
    QVERIFY(manip->acceptButton()->isActive());
    QVERIFY(m_c->panel->view().zoom() != zoomBefore);

    // The accept button ends the mode and brings the frame back.
    Q_EMIT manip->accepted();
    // The manipulator's signal has to be wired to the tool, which ends the mode itself; the test
    // never calls setAddRemoveMode(false).
    QVERIFY(!tool().addRemoveMode());
    QCOMPARE(modes.constLast().constFirst().toBool(), false);
    QVERIFY(std::dynamic_pointer_cast<TransformManip>(firstManipulator()));
}

void TestSelectTransformTool::contextActionsFollowSelectionAndMode()
{
    const auto a = m_c->addBox(-100, -60, -60, -20);
    const auto b = m_c->addBox(-40, -60, 0, -20);
    // Kept as a reference for the whole test, so the same three actions are expected to change
    // state as selection and mode change. The order matters too, since the lambda below reads them
    // by index.
    const AbstractTool::ContextActionList &actions = tool().contextActions();
    QCOMPARE(int(actions.size()), 3);
    QCOMPARE(actions.at(0)->name(), QStringLiteral("Mirror"));
    QCOMPARE(actions.at(1)->name(), QStringLiteral("Duplicate"));
    QCOMPARE(actions.at(2)->name(), QStringLiteral("Delete"));
    QCOMPARE(actions.at(1)->iconName(), QStringLiteral("Copy"));
    const auto enabled = [&actions] {
        return QList<bool>{actions.at(0)->isEnabled(), actions.at(1)->isEnabled(),
                           actions.at(2)->isEnabled()};
    };
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));
    select({a});
    QCOMPARE(enabled(), (QList<bool>{true, true, true}));
    select({a, b});
    // Duplicate needs a single element, while Mirror and Delete take several.
    QCOMPARE(enabled(), (QList<bool>{true, false, true}));
    tool().setAddRemoveMode(true);
    // In add/remove mode taps edit points, so no action is offered even though two strokes are
    // still selected.
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));
    tool().setAddRemoveMode(false);
    QCOMPARE(enabled(), (QList<bool>{true, true, true}));
    select({});
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));
}

void TestSelectTransformTool::addRemoveModeOnAPhotoShowsNoManipulator()
{
    const auto picture = photo({60, 40});
    select({picture});
    QVERIFY(std::dynamic_pointer_cast<TransformManip>(firstManipulator()));
    QSignalSpy modes(&tool(), &SelectTransformTool::addRemoveModeChanged);

    tool().setAddRemoveMode(true);
    // A photo has no points to edit, so the frame goes and no other manipulator takes its place.
    QVERIFY(m_c->content->manipLayer()->children().isEmpty());
    // The mode is on at this point, so toggling ends it and has to bring back the frame.
    tool().toggleAddRemMode();
    QVERIFY(std::dynamic_pointer_cast<TransformManip>(firstManipulator()));
    QCOMPARE(modes.count(), 2);
    QCOMPARE(modes.constLast().constFirst().toBool(), false);
}

void TestSelectTransformTool::photoPlacementKeepsTheSelection()
{
    const auto picture = photo({60, 40});
    select({picture});
    // The selection has already brought a frame. Asking for one with its accept button must
    // replace that frame, which the check for a single child confirms.
    tool().createTransformManip(true);
    tool().setContentLayerSetupMode(true);
    const auto frame = std::dynamic_pointer_cast<TransformManip>(firstManipulator());
    QVERIFY(frame);
    QCOMPARE(m_c->content->manipLayer()->children().size(), 1);
    QSignalSpy accepted(&tool(), &SelectTransformTool::transformAccepted);
    m_c->frame();
    QVERIFY(frame->acceptButton()->isActive());

    // Taps neither select nor clear while the photo is placed.
    m_c->tap({60, 40});
    m_c->tap(EmptySpot);
    QCOMPARE(m_c->scene->selection(), SceneElement::List{picture});
    QCOMPARE(firstManipulator(), SceneElement::Pointer(frame));

    Q_EMIT frame->accepted();
    // The tool passes the frame's signal on under its own name, so listeners need not know the
    // frame.
    QCOMPARE(accepted.count(), 1);
    // Leaving the mode takes the frame away but must not touch the selection, which would
    // otherwise lose the photo just placed.
    tool().setContentLayerSetupMode(false);
    QVERIFY(m_c->content->manipLayer()->children().isEmpty());
    QCOMPARE(m_c->scene->selection(), SceneElement::List{picture});
}

// Point editing

void TestSelectTransformTool::tapInsertsAtNearestSegment_data()
{
    QTest::addColumn<QList<Vector2>>("points");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("spline");
    QTest::addColumn<Vector2>("at");
    QTest::addColumn<int>("index");
    // The outline of a closed square runs as a spline through its corners, bulging out by an
    // eighth of a side halfway along each side.
    const QList<Vector2> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // An eighth of the side of 100 is 12.5, and y is negative because the curve bulges away from
    // the square's middle. The new point goes between points 0 and 1, at index 1.
    QTest::newRow("square, first side") << square << true << true << Vector2(50, -12.5f) << 1;
    // The closing side runs from point 3 back to point 0. A point on it goes to the end of the
    // list, index 4, so that point 0 keeps its place.
    QTest::newRow("square, closing side appends")
        << square << true << true << Vector2(-12.5f, 50) << 4;
    // 8 units beside the second segment at x = 100 and 60 away from the first one at y = 0, so the
    // point goes between points 1 and 2.
    QTest::newRow("open line, second segment")
        << QList<Vector2>{{0, 0}, {100, 0}, {100, 100}} << false << false << Vector2(92, 60) << 2;
    // Halfway between the two long sides of a narrow U: the earlier side takes the point.
    QTest::newRow("equal distances") << QList<Vector2>{{0, 0}, {400, 0}, {400, 20}, {0, 20}}
                                     << false << false << Vector2(100, 10) << 1;
}

void TestSelectTransformTool::tapInsertsAtNearestSegment()
{
    QFETCH(QList<Vector2>, points);
    QFETCH(bool, closed);
    QFETCH(bool, spline);
    QFETCH(Vector2, at);
    QFETCH(int, index);
    const auto stroke = spline ? m_c->addStroke(points, closed) : polyline(points, closed);
    select({stroke});
    tool().setAddRemoveMode(true);
    QVERIFY(std::dynamic_pointer_cast<StrokeEditManip>(firstManipulator()));
    // Add/remove mode can send the camera to a new target. A tap aimed while it still moves could
    // land elsewhere in the scene.
    m_c->settle();

    m_c->tap(at);

    QCOMPARE(stroke->path()->pointCount(), points.size() + 1);
    // The point is placed where the tap was, not at the nearest place on the segment: in the
    // second-segment row it ends at (92, 60), not (100, 60).
    COMPARE_NEAR(scenePoint(*stroke, index), at);
    QCOMPARE(m_c->undoStack()->count(), 1);
    QCOMPARE(m_c->undoStack()->command(0)->name(), QStringLiteral("Add Point"));
    // The macro must be closed by the end of the tap, or later edits would be added to it.
    QVERIFY(!m_c->undoStack()->command(0)->isOpen());
    QCOMPARE(m_c->scene->selection(), SceneElement::List{stroke});

    // A tap in the mode never changes the selection, not even on empty canvas.
    m_c->tap(EmptySpot);
    QCOMPARE(m_c->scene->selection(), SceneElement::List{stroke});
    QCOMPARE(m_c->undoStack()->count(), 1);
}

void TestSelectTransformTool::insertedPointFollowsTheDrag_data()
{
    QTest::addColumn<Vector2>("position");
    QTest::addColumn<float>("scale");
    QTest::addColumn<float>("angle");
    QTest::newRow("in place") << Vector2(0, 0) << 1.0f << 0.0f;
    QTest::newRow("translated") << Vector2(-30, 20) << 1.0f << 0.0f;
    QTest::newRow("scaled") << Vector2(0, 0) << 2.0f << 0.0f;
    // A quarter turn swaps the axes, so a drag that is applied without mapping it back into the
    // stroke's own coordinates would go the wrong way.
    QTest::newRow("rotated") << Vector2(0, 0) << 1.0f << std::numbers::pi_v<float> / 2.0f;
}

void TestSelectTransformTool::insertedPointFollowsTheDrag()
{
    QFETCH(Vector2, position);
    QFETCH(float, scale);
    QFETCH(float, angle);
    const auto stroke = polyline({{-40, -40}, {40, -40}, {40, 40}, {-40, 40}}, true);
    stroke->setPosition(position);
    stroke->setUniformScale(scale);
    stroke->setAngle(angle);
    stroke->worldTransform();
    // The points in the stroke's own coordinates. Undo has to restore them exactly, so they are
    // compared later without a tolerance.
    const QList<Vector2> original = stroke->path()->points();
    const Vector2 onSide = (scenePoint(*stroke, 0) + scenePoint(*stroke, 1)) * 0.5f;
    // A quarter of the way from the first side to the middle. In place the press is at (0, -40)
    // and the drag ends at (0, -30); at scale 2 it goes from (0, -80) to (0, -60).
    const Vector2 inward = (stroke->mapToScene({0, 0}) - onSide) * 0.25f;
    select({stroke});
    tool().setAddRemoveMode(true);
    m_c->settle();
    QSignalSpy dragged(&tool(), &SelectTransformTool::createdPointDragged);

    m_c->press(onSide);
    m_c->move(onSide + inward * 0.3f);
    m_c->move(onSide + inward);
    m_c->release(onSide + inward);

    // One signal for each of the two moves; neither the press nor the release adds one.
    QCOMPARE(dragged.count(), 2);
    QCOMPARE(stroke->path()->pointCount(), 5);
    COMPARE_NEAR(scenePoint(*stroke, 1), onSide + inward);
    // The insertion and the moves that follow it share one step, so a single undo removes the
    // point rather than only sliding it back.
    QCOMPARE(m_c->undoStack()->count(), 1);
    QCOMPARE(m_c->undoStack()->command(0)->name(), QStringLiteral("Add Point"));
    m_c->undoStack()->undo();
    QCOMPARE(stroke->path()->points(), original);
    m_c->undoStack()->redo();
    QCOMPARE(stroke->path()->pointCount(), 5);
    // Redo must put the point where the drag ended, not where it was inserted.
    COMPARE_NEAR(scenePoint(*stroke, 1), onSide + inward);
}

void TestSelectTransformTool::tappedHandleIsDeletedAboveTwoPoints_data()
{
    QTest::addColumn<QList<Vector2>>("points");
    QTest::addColumn<int>("remaining");
    QTest::newRow("three points") << QList<Vector2>{{-60, -40}, {0, 40}, {60, -40}} << 2;
    // A stroke keeps at least two points, so the tap on this handle has to be refused.
    QTest::newRow("two points") << QList<Vector2>{{-60, -40}, {0, 40}} << 2;
}

void TestSelectTransformTool::tappedHandleIsDeletedAboveTwoPoints()
{
    QFETCH(QList<Vector2>, points);
    QFETCH(int, remaining);
    const auto stroke = m_c->addStroke(points, false);
    select({stroke});
    tool().setAddRemoveMode(true);
    m_c->frame();
    m_c->frame();

    // The middle point of the longer stroke, but the last point of the shorter one.
    m_c->tap(points.at(1));

    QCOMPARE(stroke->path()->pointCount(), remaining);
    // One step for a deletion (3 - 2) and none for a refusal (2 - 2): a refused tap must not leave
    // an empty step.
    QCOMPARE(m_c->undoStack()->count(), points.size() - remaining);
    QCOMPARE(stroke->path()->points().constFirst(), points.constFirst());
    // With the ends unchanged, it must have been the middle point that went in the row with three
    // points.
    QCOMPARE(stroke->path()->points().constLast(), points.constLast());
}

void TestSelectTransformTool::handleDragIsOneMoveCommand()
{
    const auto stroke = m_c->addStroke({{-60, -40}, {0, 40}, {60, -40}}, false);
    select({stroke});
    tool().setAddRemoveMode(true);
    m_c->frame();
    m_c->frame();

    m_c->press({0, 40});
    m_c->move({10, 50});
    m_c->move({20, 55});
    // The same press would delete the point if it were released in place. Because it moved, it
    // counts as a drag.
    m_c->release({20, 55});

    // Still three points: the drag neither deleted the one it grabbed nor inserted a new one.
    QCOMPARE(stroke->path()->pointCount(), 3);
    COMPARE_NEAR(scenePoint(*stroke, 1), Vector2(20, 55));
    QCOMPARE(m_c->undoStack()->count(), 1);
    // The command lies on the stack itself, not inside a macro, and stands for both moves.
    QVERIFY(std::dynamic_pointer_cast<MoveVertexCommand>(m_c->undoStack()->command(0)));
    m_c->undoStack()->undo();
    COMPARE_NEAR(scenePoint(*stroke, 1), Vector2(0, 40));
}

// Attribute edits

void TestSelectTransformTool::styleEditsAreOneStepForAllStrokes_data()
{
    QTest::addColumn<bool>("colour");
    QTest::newRow("colour") << true;
    QTest::newRow("line style") << false;
}

void TestSelectTransformTool::styleEditsAreOneStepForAllStrokes()
{
    QFETCH(bool, colour);
    const auto a = m_c->addBox(-100, -60, -60, -20);
    const auto b = m_c->addBox(-40, -60, 0, -20);
    const auto picture = photo({60, 40});
    // Set on the strokes directly rather than through the manager, so these starting values add no
    // undo steps. They differ between a and b, so that undo has to restore each stroke on its own.
    a->setBrushColor(Color4ub(10, 20, 30, 255));
    b->setBrushLineStyle(2);
    // The photo stands between the strokes on purpose: it has no brush and must be passed over
    // without ending the edit for b.
    select({a, picture, b});

    if (colour)
        m_c->manager->brushColorDidChange(QColor(200, 100, 50));
    else
        m_c->manager->brushLineStyleDidChange(3);

    QCOMPARE(m_c->undoStack()->count(), 1);
    // Exactly one child for each stroke and none for the photo. No placeholder is subtracted here,
    // unlike in stepsIn().
    QCOMPARE(m_c->undoStack()->command(0)->childCount(), 2);
    if (colour) {
        for (const auto &stroke : {a, b}) {
            QCOMPARE(stroke->brushColor(), Color4ub(200, 100, 50, 255));
            // The stashed colour has to change along with the visible one, or the old colour could
            // come back from it later.
            QCOMPARE(stroke->stashedBrushColor(), Color4ub(200, 100, 50, 255));
        }
    } else {
        QCOMPARE(a->brushLineStyle(), 3);
        QCOMPARE(b->brushLineStyle(), 3);
    }
    m_c->undoStack()->undo();
    // Both attributes are checked in both rows, so the one that was not edited is shown to be
    // untouched. White and line style 1 are the values that a new box starts with.
    QCOMPARE(a->brushColor(), Color4ub(10, 20, 30, 255));
    QCOMPARE(b->brushColor(), Color4ub::White);
    QCOMPARE(a->brushLineStyle(), 1);
    QCOMPARE(b->brushLineStyle(), 2);
}

void TestSelectTransformTool::widthEditsOfADragMerge()
{
    const auto a = m_c->addBox(-100, -60, -60, -20);
    const auto b = m_c->addBox(-40, -60, 0, -20);
    a->setBrushRadius(1.5f);
    select({a, b});

    // Two changes in a row, as a slider sends them while it is dragged.
    m_c->manager->brushWidthDidChange(2.0f);
    m_c->manager->brushWidthDidChange(3.5f);

    QCOMPARE(m_c->undoStack()->count(), 1);
    QCOMPARE(a->brushRadius(), 3.5f);
    QCOMPARE(b->brushRadius(), 3.5f);
    m_c->undoStack()->undo();
    // Undo goes back past the intermediate 2.0 to the widths before the drag, which differ: 1.5
    // was set above and 1.0 is the starting value.
    QCOMPARE(a->brushRadius(), 1.5f);
    QCOMPARE(b->brushRadius(), 1.0f);
}

void TestSelectTransformTool::childrenAlignToThePathPoints()
{
    const auto stroke = m_c->addStroke({{-60, -40}, {0, 40}, {60, -40}}, false);
    QList<SceneElement::Pointer> children;
    // One child more than the path has points, all starting far away at (500, 500), so a child
    // that was not moved is easy to tell.
    for (int i = 0; i < 4; ++i) {
        auto child = std::make_shared<Sprite>();
        child->setPosition({500, 500});
        stroke->addChild(child);
        children.append(child);
    }
    select({stroke});

    tool().alignChildrenToPath();

    // Children are matched with points by index, and each takes the point's coordinates as its
    // position within the stroke.
    QCOMPARE(children.at(0)->position(), Vector2(-60, -40));
    QCOMPARE(children.at(1)->position(), Vector2(0, 40));
    QCOMPARE(children.at(2)->position(), Vector2(60, -40));
    // More children than points: the rest stay.
    QCOMPARE(children.at(3)->position(), Vector2(500, 500));
    // The alignment leaves no undo step behind, so a caller cannot count on undo to take it back.
    QCOMPARE(m_c->undoStack()->count(), 0);
}

void TestSelectTransformTool::closingGivesTheDefaultMaterial()
{
    const auto stroke = m_c->addStroke({{-60, -40}, {0, 40}, {60, -40}}, false);
    select({stroke});
    QSignalSpy changes(&tool(), &SelectTransformTool::strokeClosedChanged);

    // The call flips the current state: the first one closes the line and the second opens it
    // again.
    tool().toggleSelectedStrokeClosed();
    QVERIFY(stroke->path()->isClosed());
    const QString material = QStringLiteral(":/SimulationMaterials/GMR-Frenalto");
    QCOMPARE(stroke->templateBasePath(), material);
    tool().toggleSelectedStrokeClosed();
    QVERIFY(!stroke->path()->isClosed());
    // Opening the line keeps the material it got when it was closed.
    QCOMPARE(stroke->templateBasePath(), material);

    QCOMPARE(m_c->undoStack()->count(), 2);
    QCOMPARE(m_c->undoStack()->command(0)->name(), QStringLiteral("Close/Open Selected Lines"));
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(0), (QVariantList{stroke->elementId(), true}));
    QCOMPARE(changes.at(1), (QVariantList{stroke->elementId(), false}));
    m_c->undoStack()->undo();
    m_c->undoStack()->undo();
    // Undoing the first step takes back the material together with the closing, so the stroke is
    // as it was before.
    QVERIFY(stroke->templateBasePath().isEmpty());
}

void TestSelectTransformTool::closingIsRefusedBelowThreePoints_data()
{
    QTest::addColumn<bool>("sprite");
    QTest::newRow("two-point line") << false;
    QTest::newRow("photo first") << true;
}

void TestSelectTransformTool::closingIsRefusedBelowThreePoints()
{
    QFETCH(bool, sprite);
    const auto edge = line({-40, 0}, {40, 0});
    // In the row with the photo, the first selected element is not a stroke at all, which leads to
    // the same refusal as a line that is too short.
    const SceneElement::Pointer first = sprite ? SceneElement::Pointer(photo({60, 40})) : edge;
    select(sprite ? SceneElement::List{first, edge} : SceneElement::List{edge});
    QSignalSpy changes(&tool(), &SelectTransformTool::strokeClosedChanged);

    tool().toggleSelectedStrokeClosed();

    QVERIFY(!edge->path()->isClosed());
    QVERIFY(edge->templateBasePath().isEmpty());
    QCOMPARE(m_c->undoStack()->count(), 1);
    // The refusal still leaves a step on the stack, but one that holds no change.
    QCOMPARE(stepsIn(m_c->undoStack()->command(0)), 0);
    QCOMPARE(changes.count(), 1);
    // Listeners are told that the state is still open. The id is that of the first selected
    // element, even where this is the photo and not the line.
    QCOMPARE(changes.constFirst(), (QVariantList{first->elementId(), false}));
}

// Context actions

void TestSelectTransformTool::duplicateOffsetsByToothSide_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<Vector2>("offset");
    // The tag decides the direction: 11 shifts the copy towards smaller x and 21 towards larger x,
    // both by 3 against y. Without a tag the copy goes 10 units along both axes.
    QTest::newRow("tooth 11") << "11" << Vector2(-2, -3);
    QTest::newRow("tooth 21") << "21" << Vector2(2, -3);
    QTest::newRow("untagged") << "" << Vector2(10, 10);
}

void TestSelectTransformTool::duplicateOffsetsByToothSide()
{
    QFETCH(QString, tag);
    QFETCH(Vector2, offset);
    const auto source = m_c->addBox(16, 14, 24, 26, tag);
    select({source});
    QSignalSpy duplicated(&tool(), &SelectTransformTool::strokeDuplicated);
    // Listens to strokeMirrored although nothing is mirrored here: duplicating is expected to send
    // that signal once as well.
    QSignalSpy copies(&tool(), &SelectTransformTool::strokeMirrored);

    tool().contextActionTriggered(SelectTransformTool::DuplicateAction);

    QCOMPARE(m_c->scene->selection().size(), 1);
    const auto copy = std::dynamic_pointer_cast<Stroke>(m_c->scene->selection().constFirst());
    QVERIFY(copy && copy != source);
    // The points are compared one by one, so the copy must keep their order. For tooth 11 a corner
    // at (16, 14) comes out at (14, 11).
    for (int i = 0; i < 4; ++i)
        COMPARE_NEAR(scenePoint(*copy, i), scenePoint(*source, i) + offset);
    QCOMPARE(duplicated.count(), 1);
    QCOMPARE(duplicated.constFirst().constFirst().toUInt(), copy->elementId());
    QCOMPARE(copies.count(), 1);
    QVERIFY(std::dynamic_pointer_cast<TransformManip>(firstManipulator()));
    QCOMPARE(m_c->undoStack()->count(), 1);
    QCOMPARE(m_c->undoStack()->command(0)->name(), QStringLiteral("Clone Selected Elements"));
    m_c->undoStack()->undo();
    QVERIFY(!m_c->design->children().contains(copy));
}

void TestSelectTransformTool::mirrorReflectsAboutTheMidline_data()
{
    QTest::addColumn<bool>("midline");
    QTest::addColumn<float>("copyCentreX");
    // The source is centred at x = 100, so its mirror image about 120 is at 2 * 120 - 100 = 140.
    // Without a guide the axis is x = 0, which gives -100.
    QTest::newRow("midline at 120") << true << 140.0f;
    QTest::newRow("no midline") << false << -100.0f;
}

void TestSelectTransformTool::mirrorReflectsAboutTheMidline()
{
    QFETCH(bool, midline);
    QFETCH(float, copyCentreX);
    if (midline) {
        // The guide line stays where it is; its handle is what the user drags to x = 120.
        auto guide = std::make_shared<GuideLine>(GuideLine::Vertical);
        // The guide needs its handle before one can be placed, and the handle needs a texture. Its
        // pixels do not matter, so none are supplied.
        guide->setupHandles(
            Texture2D::fromPixels(GL_RGBA, nullptr, 16, 16, FilterLinear, WrapClampToEdge));
        guide->handle()->setPosition({120, 40});
        // The tool looks the midline up by this key; under another key the guide would not count,
        // and the copy would end up at -100.
        m_c->content->guidesLayer()->addGuide(guide, FacialMidlineKey);
    }
    const auto source = m_c->addBox(90, -10, 110, 10);
    const auto other = m_c->addBox(90, 40, 110, 60);
    select({source, other});

    tool().contextActionTriggered(SelectTransformTool::MirrorAction);

    const SceneElement::List selection = m_c->scene->selection();
    QCOMPARE(selection.size(), 2);
    QVERIFY(!selection.contains(source) && !selection.contains(other));
    // Either copy will do, because both sources are centred at x = 100.
    const auto copy = std::static_pointer_cast<Stroke>(selection.constFirst());
    float centreX = 0.0f;
    // The mean over the four corners does not depend on their order, which may differ in a
    // mirrored outline.
    for (int i = 0; i < 4; ++i)
        centreX += scenePoint(*copy, i).x / 4.0f;
    QVERIFY2(qAbs(centreX - copyCentreX) < 0.1f, qPrintable(QString::number(centreX)));
    QCOMPARE(m_c->undoStack()->count(), 1);
    m_c->undoStack()->undo();
    QVERIFY(!m_c->design->children().contains(copy));
}

void TestSelectTransformTool::cloneWithoutPlainStrokeLeavesAnEmptyStep_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("mirror") << int(SelectTransformTool::MirrorAction);
    QTest::newRow("duplicate") << int(SelectTransformTool::DuplicateAction);
}

void TestSelectTransformTool::cloneWithoutPlainStrokeLeavesAnEmptyStep()
{
    QFETCH(int, action);
    const auto picture = photo({60, 40});
    // A photo is not a plain stroke, so there is nothing for either action to copy.
    select({picture});
    QSignalSpy duplicated(&tool(), &SelectTransformTool::strokeDuplicated);

    tool().contextActionTriggered(action);

    QCOMPARE(m_c->undoStack()->count(), 1);
    QCOMPARE(stepsIn(m_c->undoStack()->command(0)), 0);
    // The selection normally passes to the copies. With no copies it ends up empty, and the photo
    // is no longer selected.
    QVERIFY(m_c->scene->selection().isEmpty());
    QCOMPARE(duplicated.count(), 1);
    // Both actions send the signal even without a copy, with 0 in place of an element id.
    QCOMPARE(duplicated.constFirst().constFirst().toUInt(), 0u);
}

void TestSelectTransformTool::deleteRemovesStrokesAndHidesTheSmileCurve()
{
    const auto stroke = m_c->addBox(-40, -40, 0, 0);
    auto curve = std::make_shared<SmileCurveStandIn>();
    curve->path()->append({-100, 50});
    curve->path()->append({100, 50});
    // The curve lives in the guides layer, not in the design, so deleting has to treat the two
    // selected elements differently.
    m_c->content->guidesLayer()->addChild(curve);
    select({stroke, curve});

    tool().contextActionTriggered(SelectTransformTool::DeleteAction);

    QVERIFY(!m_c->design->children().contains(stroke));
    QVERIFY(m_c->content->guidesLayer()->children().contains(curve));
    // Hidden rather than removed: the curve stays a child of its layer, and undo only has to show
    // it again.
    QVERIFY(!curve->isActive());
    QVERIFY(m_c->scene->selection().isEmpty());
    QVERIFY(m_c->content->manipLayer()->children().isEmpty());
    QCOMPARE(m_c->undoStack()->count(), 1);
    QCOMPARE(m_c->undoStack()->command(0)->name(), QStringLiteral("Delete elements"));

    m_c->undoStack()->undo();
    QVERIFY(m_c->design->children().contains(stroke));
    // One undo brings back both, the stroke as a child of the design and the curve as a visible
    // guide.
    QVERIFY(curve->isActive());
}

// Ends of interactions

void TestSelectTransformTool::deactivationMidEditClosesTheAddPointStep()
{
    const auto stroke = polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
    select({stroke});
    tool().setAddRemoveMode(true);
    m_c->settle();
    // 3 units beside the first side, close enough to insert a point. No release follows, so the
    // step is still in progress when the tool is left.
    m_c->press({50, 3});
    m_c->move({50, 20});
    QCOMPARE(stroke->path()->pointCount(), 5);

    // Row -1 stands for no tool, so this deactivates the select tool while the finger is still
    // down.
    QVERIFY(m_c->manager->activateToolAt(-1));

    QCOMPARE(m_c->undoStack()->count(), 1);
    // A step left open would swallow the edits of the next tool. It is kept and closed, not
    // dropped, so the point stays until it is undone.
    QVERIFY(!m_c->undoStack()->command(0)->isOpen());
    QVERIFY(m_c->content->manipLayer()->children().isEmpty());
    QVERIFY(m_c->scene->selection().isEmpty());
    QVERIFY(!tool().addRemoveMode());
    m_c->undoStack()->undo();
    QCOMPARE(stroke->path()->pointCount(), 4);
}

void TestSelectTransformTool::pinchIsNotConsumedAndEndsTheRubberBand()
{
    m_c->frame();
    m_c->press(EmptySpot);
    m_c->move(EmptySpot + Vector2(40, 30));
    QVERIFY(tool().selectionBox());

    auto pinch = std::make_shared<PinchGestureEvent>(m_c->context);
    pinch->setState(Qt::GestureStarted);
    // Gestures arrive in view coordinates, unlike the scene positions that the helpers for touches
    // take.
    pinch->setPosition(m_c->toView(EmptySpot));
    // False means that the event was not consumed and others may still use it. The same holds for
    // the update that follows.
    QVERIFY(!m_c->manager->processEvent(pinch));
    pinch->setState(Qt::GestureUpdated);
    QVERIFY(!m_c->manager->processEvent(pinch));

    // Two fingers mean a gesture on the view, so the band started by the first finger has to go,
    // although that finger was never released.
    QVERIFY(!tool().selectionBox());
    QVERIFY(m_c->content->childrenOfType(SelectionBoxType).isEmpty());
}

// Supplies main() with the Qt application object that the tests need. The moc include that follows
// is required because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestSelectTransformTool)
#include "tst_selecttransformtool.moc"
