/*
 * Tests the frame that SimulationTransformManip puts around a tooth's fill: where its handles sit,
 * how dragging them changes the fill's scale and anchor, and what reaches the undo stack. The GL
 * context and cache folders last for the whole run, while init() builds a fresh canvas with one
 * simulated tooth before each test. A test selects the fill and draws a frame so that the
 * manipulator is laid out. It then drags a handle, either by emitting the handle's signals or by
 * sending presses and moves through the canvas.
 */
#include "../render/TileFixture.h"
#include "../scene/OrientedJpeg.h"
#include "../scene/SceneGlFixture.h"
#include "SimulationCanvas.h"

#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/ControlPointVersioned.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/UndoStack.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace LibVellum;

namespace {

// A tooth whose frame spans (0, 0) to (100, 100): half extents 50 / 1.2 about (50, 50).
constexpr float ToothHalf = 50.0f / SimulationTransformManip::FrameMargin;
const Vector2 FrameMin(0.0f, 0.0f);
const Vector2 FrameMax(100.0f, 100.0f);

// Absolute tolerance of 1e-3 per component. A NaN on either side gives false, because comparisons
// with NaN are false.
bool nearScale(const Vector2 &a, const Vector2 &b)
{
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f;
}

} // namespace

class TestSimulationTransformManip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void frameSurroundsTheToothWithHandlesInPlace();
    void handleDragScalesTheFill_data();
    void handleDragScalesTheFill();
    void moveHandleShiftsTheAnchorAndKeepsThePosition();
    void wholeDragIsOneStepAndStoresTheTransform();
    void redrawsAndZoomChangesPushNoCommand();
    void cancelledHandleDragEndsTheDrag();
    void degenerateFramesChangeNothing_data();
    void degenerateFramesChangeNothing();

private:
    std::shared_ptr<SimulationTransformManip> manipOnTooth();
    void dragHandle(int handle, const Vector2 &to);

    // Created in initTestCase() and destroyed in cleanupTestCase(), so the context outlives the
    // canvases that init() builds in between.
    SceneGlFixture m_gl;
    std::unique_ptr<TileTest::CacheFolders> m_folders;
    // Replaced by init() before each test and each data row, so undo steps and selections do not
    // carry over from one to the next.
    std::unique_ptr<SimulationCanvas> m_c;
    // m_tooth and m_fill are extra references to elements of the canvas's scene; cleanup() has to
    // drop them before the canvas.
    std::shared_ptr<Stroke> m_tooth;
    std::shared_ptr<SimulationComponent> m_fill;
};

void TestSimulationTransformManip::initTestCase()
{
    // When a check fails here, Qt Test skips the test functions, so they can use the context and
    // the folders without checking again.
    QVERIFY2(m_gl.create(), m_gl.error());
    m_folders = std::make_unique<TileTest::CacheFolders>();
    QVERIFY(m_folders->isValid());
}

void TestSimulationTransformManip::cleanupTestCase()
{
    m_folders.reset();
    m_gl.destroy();
}

void TestSimulationTransformManip::init()
{
    m_c = std::make_unique<SimulationCanvas>();
    // With a margin of 1.2 the box runs from about 8.33 to 91.67 on both axes. Its half extent of
    // 41.67 times 1.2 is 50, which puts the frame on the round numbers the tests expect.
    m_tooth = m_c->addBox(50.0f - ToothHalf, 50.0f - ToothHalf, 50.0f + ToothHalf,
                          50.0f + ToothHalf, QStringLiteral("11"));
    // The tooth has to be simulated before fillOf() is asked for its fill.
    QVERIFY(m_c->simulate());
    m_fill = SimulationCanvas::fillOf(*m_tooth);
    QVERIFY(m_fill);
}

void TestSimulationTransformManip::cleanup()
{
    // The references go first, so that destroying the canvas can release the tooth and its fill
    // while the GL context still exists.
    m_fill.reset();
    m_tooth.reset();
    m_c.reset();
    // Checked after the canvas is gone, so a GL error raised while it was being torn down fails
    // the test as well.
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

// Selects the fill and draws one frame before handing out the manipulator; callers read corners
// and handle positions straight away and rely on that layout.
std::shared_ptr<SimulationTransformManip> TestSimulationTransformManip::manipOnTooth()
{
    m_c->tool().selectFill(m_fill);
    m_c->frame();
    return m_c->tool().transformManip();
}

// A handle drag as the handle reports it: started, moved to the scene point, finished.
void TestSimulationTransformManip::dragHandle(int handle, const Vector2 &to)
{
    // Needs a fill selected earlier. Bypasses the canvas and its hit testing, so a test can put
    // any handle at an exact scene point.
    const auto manip = m_c->tool().transformManip();
    const auto &h = manip->handles()[size_t(handle)];
    // The start signal opens the drag's undo macro. No finish is emitted here, so the macro stays
    // open after the return; a test that inspects the finished step emits
    // controlPointMoveFinished() itself.
    Q_EMIT h->controlPointMoveStarted();
    manip->childControlPointMoved(h, to);
}

void TestSimulationTransformManip::frameSurroundsTheToothWithHandlesInPlace()
{
    const auto manip = manipOnTooth();
    QVERIFY(manip);
    COMPARE_NEAR(manip->corner0(), FrameMin);
    COMPARE_NEAR(manip->corner1(), FrameMax);
    // This order fixes the handle numbers used in the other tests: 0 to 3 are the corners from the
    // top left around to the bottom left, then 4 left, 5 top, 6 right and 7 bottom, with y growing
    // downwards.
    const QList<Vector2> expected{{0, 0}, {100, 0}, {100, 100}, {0, 100},
                                  {0, 50}, {50, 0}, {100, 50}, {50, 100}};
    for (int n = 0; n < 8; ++n)
        COMPARE_NEAR(manip->handles()[size_t(n)]->position(), expected[n]);
    const auto &move = manip->handles()[SimulationTransformManip::MoveHandle];
    // The gap is the texture's width in pixels turned into scene units by the zoom, so it looks
    // equally wide on screen at any zoom. A width of 40 at zoom 2 would put the handle 80 units
    // below the frame.
    const float gap = float(move->texture()->width()) * m_c->panel->view().zoom();
    QVERIFY(gap > 0.0f);
    COMPARE_NEAR(move->position(), Vector2(50.0f, 100.0f + gap));
    QCOMPARE(manip->brushColor(), Color4ub(252, 192, 144, 255));
    QCOMPARE(manip->brushRadius(), 2.0f);
    for (const auto &handle : manip->handles())
        QCOMPARE(handle->parent(), SceneElement::Pointer(manip));
}

void TestSimulationTransformManip::handleDragScalesTheFill_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<Vector2>("to");
    QTest::addColumn<quint16>("orientation");
    QTest::addColumn<Vector2>("frameMin");
    QTest::addColumn<Vector2>("frameMax");
    QTest::addColumn<Vector2>("factor");

    // An edge drag scales by the ratio of the frame's diagonals, not of its widths. Pulling the
    // right edge from 100 to 120 also moves the left one to -20, so the frame becomes 140 by 100
    // and f = 172.05 / 141.42, about 1.217 instead of 1.4.
    const float f = std::sqrt(140.0f * 140.0f + 100.0f * 100.0f) / std::sqrt(2.0f * 100.0f * 100.0f);
    QTest::newRow("corner") << 2 << Vector2(110, 110) << quint16(0) << Vector2(-10, -10)
                            << Vector2(110, 110) << Vector2(1.2f, 1.2f);
    // The pointer is projected onto the corner's diagonal. From the centre (50, 50) the point
    // (-20, 0) lies at (-70, -50); its share along the diagonal is (70 + 50) / 2 = 60 per axis, so
    // the corner lands on (-10, -10) and the factor is 60 / 50 = 1.2.
    QTest::newRow("corner off its diagonal") << 0 << Vector2(-20, 0) << quint16(0)
                                             << Vector2(-10, -10) << Vector2(110, 110)
                                             << Vector2(1.2f, 1.2f);
    QTest::newRow("right edge: ratio of diagonals") << 6 << Vector2(120, 50) << quint16(0)
                                                    << Vector2(-20, 0) << Vector2(120, 100)
                                                    << Vector2(f, 1.0f);
    QTest::newRow("bottom edge") << 7 << Vector2(50, 120) << quint16(0) << Vector2(0, -20)
                                 << Vector2(100, 120) << Vector2(1.0f, f);
    // EXIF orientations 6 and 8 turn the image by a quarter, so the frame's horizontal axis is the
    // image's vertical one. The frame still widens in x, but the factor goes to scale.y.
    QTest::newRow("right edge, image turned 90") << 6 << Vector2(120, 50) << quint16(6)
                                                 << Vector2(-20, 0) << Vector2(120, 100)
                                                 << Vector2(1.0f, f);
    QTest::newRow("right edge, image turned 270") << 6 << Vector2(120, 50) << quint16(8)
                                                  << Vector2(-20, 0) << Vector2(120, 100)
                                                  << Vector2(1.0f, f);
    // Orientation 3 is a half turn: the axes keep their roles and the factor stays on scale.x.
    QTest::newRow("right edge, image upside down") << 6 << Vector2(120, 50) << quint16(3)
                                                   << Vector2(-20, 0) << Vector2(120, 100)
                                                   << Vector2(f, 1.0f);
}

void TestSimulationTransformManip::handleDragScalesTheFill()
{
    QFETCH(int, handle);
    QFETCH(Vector2, to);
    QFETCH(quint16, orientation);
    QFETCH(Vector2, frameMin);
    QFETCH(Vector2, frameMax);
    QFETCH(Vector2, factor);

    // The value 0 is no EXIF orientation; the rows use it to keep the texture the canvas gave the
    // fill.
    if (orientation != 0) {
        const QString path = QDir(m_folders->dataRoot()).filePath(QStringLiteral("turned.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(orientedJpeg(TileTest::filledImage(32, 24, qRgb(200, 190, 180)), EXIF_IFD_0,
                                EXIF_BYTE_ORDER_INTEL, orientation));
        // Closing flushes the JPEG to disk before the cache coordinator is pointed at its path.
        file.close();
        m_fill->setTiledTexture(new Texture2DSplit(TextureCacheCoordinator::CacheCoordinator(path)));
        // Makes sure the tag really arrived from the file. Otherwise a turned row would run as an
        // unturned one and fail later with a misleading scale.
        QCOMPARE(m_fill->exifTag(), int(orientation));
    }
    const auto manip = manipOnTooth();
    // Read after the manipulator is up, so the factor measures the drag alone.
    const Vector2 before = m_fill->scale();

    dragHandle(handle, to);

    COMPARE_NEAR(manip->corner0(), frameMin);
    COMPARE_NEAR(manip->corner1(), frameMax);
    const Vector2 expected(before.x * factor.x, before.y * factor.y);
    QVERIFY2(nearScale(m_fill->scale(), expected),
             qPrintable(QStringLiteral("scale (%1, %2)").arg(m_fill->scale().x).arg(m_fill->scale().y)));
}

void TestSimulationTransformManip::moveHandleShiftsTheAnchorAndKeepsThePosition()
{
    // A scale other than 1 shows that the scene distance is divided by the scale, and angle 0
    // keeps the axes aligned so the expected shift can be read off directly.
    m_fill->setScale(Vector2(2.0f, 2.0f));
    m_fill->setAngle(0.0f);
    const auto manip = manipOnTooth();
    const Vector2 anchor = m_fill->anchor();
    const Vector2 position = m_fill->position();
    const Vector2 from = manip->handles()[SimulationTransformManip::MoveHandle]->position();

    dragHandle(SimulationTransformManip::MoveHandle, from + Vector2(10.0f, 0.0f));

    // Moving the frame 10 to the right moves the anchor by -10 / 2 = -5 in the fill's own units.
    // The image shifts through its anchor, while position() stays where it was.
    COMPARE_NEAR(m_fill->anchor(), anchor + Vector2(-5.0f, 0.0f));
    COMPARE_NEAR(m_fill->position(), position);
    COMPARE_NEAR(manip->corner0(), FrameMin + Vector2(10.0f, 0.0f));
}

void TestSimulationTransformManip::wholeDragIsOneStepAndStoresTheTransform()
{
    const auto manip = manipOnTooth();
    UndoStack *stack = m_c->undoStack();
    const int stepsBefore = stack->count();
    const Vector2 anchor = m_fill->anchor();
    const Vector2 scale = m_fill->scale();
    const Vector2 position = m_fill->position();
    const float angle = m_fill->angle();
    const Color4ub color = m_fill->color();
    // Attached before the press, so a finish signal sent too early would be counted too.
    QSignalSpy finished(manip.get(), &SimulationTransformManip::transformManipInteractionFinished);

    // Through the canvas: the corner handle takes the press and follows the moves.
    const Vector2 corner = manip->handles()[2]->position();
    m_c->press(corner);
    // While the handle is held the manipulator is inactive and the selection is empty; both come
    // back on release, as checked below.
    QVERIFY(!manip->isActive());
    QVERIFY(m_c->scene->selection().isEmpty());
    m_c->move(corner + Vector2(5.0f, 5.0f));
    m_c->move(corner + Vector2(10.0f, 10.0f));
    m_c->release(corner + Vector2(10.0f, 10.0f));

    QCOMPARE(finished.count(), 1);
    QVERIFY(manip->isActive());
    QCOMPARE(m_c->scene->selection(), SceneElement::List{m_fill});
    QCOMPARE(stack->count(), stepsBefore + 1);
    // index() is the position of the last applied step, so this is the drag's macro.
    const UndoCommand::Pointer step = stack->command(stack->index());
    QCOMPARE(step->name(), QStringLiteral("Fill Pinch/Pan"));
    QVERIFY(!step->isOpen());
    // The corner moved by 10 from a half extent of 50, a factor of 1.2; 1.1 leaves room and still
    // proves that the fill grew.
    QVERIFY(m_fill->scale().x > scale.x * 1.1f);
    // After the release the frame fits the tooth again instead of keeping the dragged size.
    COMPARE_NEAR(manip->corner0(), FrameMin);
    COMPARE_NEAR(manip->corner1(), FrameMax);

    const auto layer = m_c->content->virizSimulationLayer();
    QVERIFY(layer);
    const auto stored = layer->componentTransforms();
    QCOMPARE(stored.size(), 1);
    // Kept for the last check, which shows that the undo had a real change to take back.
    const Vector2 draggedScale = m_fill->scale();

    stack->undo();
    COMPARE_NEAR(m_fill->anchor(), anchor);
    COMPARE_NEAR(m_fill->scale(), scale);
    COMPARE_NEAR(m_fill->position(), position);
    QCOMPARE(m_fill->angle(), angle);
    QCOMPARE(m_fill->color(), color);
    // The stored placement is no part of the step.
    QCOMPARE(layer->componentTransforms().size(), 1);
    QVERIFY(!nearScale(draggedScale, scale));
}

void TestSimulationTransformManip::redrawsAndZoomChangesPushNoCommand()
{
    manipOnTooth();
    UndoStack *stack = m_c->undoStack();
    const int steps = stack->count();
    const Vector2 scale = m_fill->scale();
    const Vector2 anchor = m_fill->anchor();

    const auto manip = m_c->tool().transformManip();
    const auto &move = manip->handles()[SimulationTransformManip::MoveHandle];
    // The two zooms lie on either side of 1, so a gap that ignored the zoom would fail in both
    // passes.
    for (const float zoom : {2.0f, 0.5f}) {
        m_c->setZoom(zoom);
        m_c->frame();
        // A refit lays the handles out again, the move handle at the new zoom's gap.
        manip->fitToTargets();
        m_c->frame();
        QCOMPARE(move->position().y, 100.0f + float(move->texture()->width()) * zoom);
    }
    QCOMPARE(stack->count(), steps);

    // Handles placed while a drag is open are no part of it either.
    Q_EMIT move->controlPointMoveStarted();
    // Moves the handles while the macro is open. If a placement were taken for a drag, the macro
    // would gain a child and the fill would move.
    manip->layoutHandles(4.0f);
    Q_EMIT move->controlPointMoveFinished();
    QCOMPARE(stack->count(), steps + 1);
    // A macro holds a placeholder child from the start, so a count of 1 means that nothing was
    // recorded.
    QCOMPARE(stack->command(stack->index())->childCount(), 1);
    COMPARE_NEAR(m_fill->scale(), scale);
    COMPARE_NEAR(m_fill->anchor(), anchor);
}

void TestSimulationTransformManip::cancelledHandleDragEndsTheDrag()
{
    const auto manip = manipOnTooth();
    UndoStack *stack = m_c->undoStack();
    QSignalSpy finished(manip.get(), &SimulationTransformManip::transformManipInteractionFinished);
    const Vector2 corner = manip->handles()[2]->position();

    m_c->press(corner);
    m_c->move(corner + Vector2(10.0f, 10.0f));
    m_c->touch(1, TouchPoint::Cancelled, corner + Vector2(10.0f, 10.0f));

    // A cancelled touch ends the drag just as a release does: one finish signal, the manipulator
    // active, the macro closed and the fill selected again.
    QCOMPARE(finished.count(), 1);
    QVERIFY(manip->isActive());
    QVERIFY(!stack->command(stack->index())->isOpen());
    QCOMPARE(m_c->scene->selection(), SceneElement::List{m_fill});
    // A later command is a step of its own, not part of the drag.
    const int steps = stack->count();
    m_c->tool().setWhiteningValue(0.3f);
    QCOMPARE(stack->count(), steps + 1);
}

void TestSimulationTransformManip::degenerateFramesChangeNothing_data()
{
    QTest::addColumn<bool>("lostTooth");
    QTest::addColumn<int>("handle");

    QTest::newRow("no tooth, corner") << true << 2;
    QTest::newRow("no tooth, edge") << true << 6;
    QTest::newRow("flat fill, move") << false << int(SimulationTransformManip::MoveHandle);
}

void TestSimulationTransformManip::degenerateFramesChangeNothing()
{
    QFETCH(bool, lostTooth);
    QFETCH(int, handle);

    // The first kind of fill is built apart from the canvas, so there is no tooth to fit and the
    // frame collapses to a point. The second keeps its tooth but has no width.
    const auto fill = lostTooth
        ? std::make_shared<SimulationComponent>(ElementId(987654), SimulationtexTextureInfo())
        : m_fill;
    if (!lostTooth)
        m_fill->setScale(Vector2(0.0f, 1.0f));
    // manipOnTooth() cannot be used here, as it always selects m_fill.
    m_c->tool().selectFill(fill);
    m_c->frame();
    const auto manip = m_c->tool().transformManip();
    if (lostTooth) {
        COMPARE_NEAR(manip->corner0(), Vector2(0.0f, 0.0f));
        COMPARE_NEAR(manip->corner1(), Vector2(0.0f, 0.0f));
    }
    const Vector2 scale = fill->scale();
    const Vector2 anchor = fill->anchor();
    UndoStack *stack = m_c->undoStack();
    const int steps = stack->count();

    // With an empty frame the scale factor would divide by a zero diagonal, and with scale.x at 0
    // the anchor shift would divide by zero. The drag has to leave the fill alone in both cases.
    dragHandle(handle, manip->handles()[size_t(handle)]->position() + Vector2(15.0f, 5.0f));
    Q_EMIT manip->handles()[size_t(handle)]->controlPointMoveFinished();

    QCOMPARE(fill->scale(), scale);
    QCOMPARE(fill->anchor(), anchor);
    // Infinity or NaN would stay in the position and spread to whatever is computed from it.
    QVERIFY(std::isfinite(fill->position().x) && std::isfinite(fill->position().y));
    // Only the empty macro of the drag.
    QCOMPARE(stack->count(), steps + 1);
    QCOMPARE(stack->command(stack->index())->childCount(), 1);
}

// The test class is declared in this .cpp file, so the moc output must be included after it.
QTEST_MAIN(TestSimulationTransformManip)
#include "tst_simulationtransformmanip.moc"
