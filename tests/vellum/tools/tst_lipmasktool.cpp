/*
 * Drives the lip mask tool with simulated mouse and touch input on a ToolCanvas, backed by an
 * OpenGL context, and checks the outline it builds and edits. The outline exists in several
 * copies: on the mask layer, in the edit stroke, and as mask paths of the mask sprite and the
 * photo. Cases compare these copies and count the undo steps an action took. The context and
 * handle textures are set up once, the canvas anew for a case. Photo, teeth and an existing mask
 * are added before activation, because activation builds on what it finds.
 */
#include "../scene/SceneGlFixture.h"
#include "ToolCanvas.h"

#include "scene/ControlPointVersioned.h"
#include "scene/ElementId.h"
#include "scene/Layer.h"
#include "scene/MaskLayer.h"
#include "scene/MouthShadow.h"
#include "scene/Path.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "tools/AbstractMouthPathDataProvider.h"
#include "tools/LipMaskTool.h"
#include "tools/StrokeEditManip.h"
#include "tools/UndoStack.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using namespace LibVellum;

namespace {

// Returns a fixed list, so a case controls what the tool is told; an empty list acts as a provider
// without face data.
class MouthPathDouble : public AbstractMouthPathDataProvider
{
public:
    explicit MouthPathDouble(const QList<Vector2> &points) : m_points(points) {}
    QList<Vector2> mouthPath() const override { return m_points; }

private:
    QList<Vector2> m_points;
};

// A square outline with a point at each corner and edge middle, side 2 × half, centred on the
// origin: straight enough between neighbours that a press on a segment lands on the drawn line.
QList<Vector2> squareOutline(float half)
{
    // With y pointing down, index 0 is the top left corner and the order runs clockwise. Index 2
    // is the top right corner and 3 the middle of the right side, so segment 2 is the upper half
    // of that side.
    return {{-half, -half}, {0, -half}, {half, -half}, {half, 0},
            {half, half},   {0, half},  {-half, half}, {-half, 0}};
}

// Where the drawn spline passes halfway between points i and i + 1 of a closed outline.
Vector2 splineMiddle(const QList<Vector2> &points, int i)
{
    const int n = int(points.size());
    const Vector2 p0 = points.at((i + n - 1) % n);
    const Vector2 p1 = points.at(i);
    const Vector2 p2 = points.at((i + 1) % n);
    const Vector2 p3 = points.at((i + 2) % n);
    // These are the Catmull-Rom weights at t = 0.5: -1, 9, 9 and -1 over 16. For a square of half
    // side 60 and i = 2 they give x = (540 + 540 - 0 - 60) / 16 = 63.75 and y = (-540 + 0 + 60 -
    // 60) / 16 = -33.75, slightly outside the straight side. Adding n before the modulo keeps the
    // index of p0 valid for i = 0.
    return (p1 * 9.0f + p2 * 9.0f - p0 - p3) * (1.0f / 16.0f);
}

QList<Vector2> pointsOf(const Path &path)
{
    return QList<Vector2>(path.points().cbegin(), path.points().cend());
}

bool containsNear(const Path &path, const Vector2 &p)
{
    return std::any_of(path.begin(), path.end(),
                       [&p](const Vector2 &q) { return near(q, p, 1e-2f); });
}

} // namespace

class TestLipMaskTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void activationBuildsTheDefaultMask_data();
    void activationBuildsTheDefaultMask();
    void defaultOutlineAroundTheTeeth_data();
    void defaultOutlineAroundTheTeeth();
    void vertexDragReachesEveryCopy();
    void vertexClickDeletesAboveFourPoints_data();
    void vertexClickDeletesAboveFourPoints();
    void insertionAndDragAreOneStep();
    void loupeDampsTheDrag_data();
    void loupeDampsTheDrag();
    void missingMaskPartsAreSkipped_data();
    void missingMaskPartsAreSkipped();
    void leavingMidInsertionClosesTheStep();
    void cancelledInsertionKeepsTheSavedState_data();
    void cancelledInsertionKeepsTheSavedState();
    void resetIsOneUndoableStep();
    void shadowOperationsNeedAShadow();

private:
    LipMaskTool &tool() const;
    std::shared_ptr<Sprite> addPhoto();
    // A mask that exists before the tool: the outline on the mask layer and a mask sprite.
    std::shared_ptr<Sprite> addMask(const QList<Vector2> &outline);
    std::shared_ptr<MaskLayer> maskLayer() const;
    void activate();
    void click(const Vector2 &p);
    bool macroOpen() const;

    SceneGlFixture m_gl;
    std::unique_ptr<ToolCanvas> m_c;
};

void TestLipMaskTool::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
    QVERIFY(ToolCanvas::registerHandleImages());
    const auto vertex = Texture2D::fromFileHiDpi(QStringLiteral(":/Manip/curve_manip.png"),
                                                 FilterLinear, WrapClampToEdge);
    QVERIFY(vertex);
    TextureRegistry::instance()->registerTexture(vertex, 111, 0);
}

void TestLipMaskTool::cleanupTestCase()
{
    m_gl.destroy();
}

void TestLipMaskTool::init()
{
    m_c = std::make_unique<ToolCanvas>();
    m_c->frame();
}

void TestLipMaskTool::cleanup()
{
    // The canvas goes before the error check, so that GL errors raised while it is torn down are
    // caught as well, and it goes while the context still exists.
    m_c.reset();
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

LipMaskTool &TestLipMaskTool::tool() const
{
    // The cast is not checked and front() needs a non-empty list: type 106 has to be registered
    // with the manager and has to be a LipMaskTool.
    return static_cast<LipMaskTool &>(*m_c->manager->toolsOfType(106).front());
}

std::shared_ptr<Sprite> TestLipMaskTool::addPhoto()
{
    auto photo = std::make_shared<Sprite>();
    photo->setSize(300, 200);
    photo->setTexture(Texture2D::fromFileHiDpi(QStringLiteral(":/Manip/moveHandle.png"),
                                               FilterLinear, WrapClampToEdge));
    const SceneLock lock(m_c->scene);
    m_c->content->addElement(photo, m_c->design);
    m_c->content->setPrimaryPhoto(photo);
    return photo;
}

std::shared_ptr<Sprite> TestLipMaskTool::addMask(const QList<Vector2> &outline)
{
    Path path;
    for (const Vector2 &p : outline)
        path.append(p);
    path.setClosed(true);
    const SceneLock lock(m_c->scene);
    const std::shared_ptr<MaskLayer> mask = m_c->content->maskLayer();
    mask->setMaskPath(path);
    auto sprite = std::make_shared<Sprite>();
    sprite->setKey(LipMaskSpriteKey);
    // The sprite gets the same path as the layer but the photo gets none, so a mask path found on
    // the photo later was put there by the tool.
    sprite->addMaskPath(path, {});
    mask->addChild(sprite);
    return sprite;
}

std::shared_ptr<MaskLayer> TestLipMaskTool::maskLayer() const
{
    // Looked up by key, so the result is null when the content has no mask layer; cases use that
    // to prove that none was created or that a reset removed it.
    return std::dynamic_pointer_cast<MaskLayer>(m_c->content->elementByKey(MaskLayerKey));
}

void TestLipMaskTool::activate()
{
    QVERIFY(m_c->manager->activateToolAt(ToolManager::LipMaskRow));
    m_c->frame();
}

void TestLipMaskTool::click(const Vector2 &p)
{
    m_c->mouse(MouseInputEvent::Press, p);
    m_c->mouse(MouseInputEvent::Release, p);
    m_c->frame();
}

bool TestLipMaskTool::macroOpen() const
{
    const UndoStack *stack = m_c->undoStack();
    // An insertion keeps its macro open from press to release, and it is the newest command on the
    // stack. The count is tested first because an empty stack would ask for index -1.
    return stack->count() > 0 && stack->command(stack->count() - 1)->isOpen();
}

// Building the mask

void TestLipMaskTool::activationBuildsTheDefaultMask_data()
{
    QTest::addColumn<bool>("fromMouth");
    QTest::newRow("mouth landmarks") << true;
    QTest::newRow("teeth") << false;
}

void TestLipMaskTool::activationBuildsTheDefaultMask()
{
    QFETCH(bool, fromMouth);
    const std::shared_ptr<Sprite> photo = addPhoto();
    m_c->addBox(-40, -20, 40, 20);
    // Sixteen landmarks, as the face data gives them.
    QList<Vector2> landmarks;
    for (int i = 0; i < 16; ++i) {
        const double a = i * 2.0 * 3.141592653589793 / 16.0;
        landmarks.append(Vector2(float(90.0 * std::cos(a)), float(40.0 * std::sin(a))));
    }
    const auto mouth = std::make_shared<MouthPathDouble>(landmarks);
    if (fromMouth)
        tool().setMouthPathDataProvider(mouth);

    activate();

    const std::shared_ptr<MaskLayer> mask = maskLayer();
    QVERIFY(mask);
    const Path &outline = mask->maskPath();
    Path expected;
    // Without landmarks the expected outline is a pentagon around the teeth, here with centre (0,
    // 0) and half extents (40, 20). The upper side points lie 1.5 * 40 = 60 out and 0.5 * 20 = 10
    // up, the top point at the full height, and the lower points 0.75 * 40 = 30 out at the bottom
    // edge.
    for (const Vector2 &p : fromMouth ? landmarks
                                      : QList<Vector2>{{-60, -10}, {0, -20}, {60, -10}, {30, 20},
                                                       {-30, 20}}) {
        expected.append(p);
    }
    expected.resample(16);
    QCOMPARE(outline.pointCount(), fromMouth ? 16 : expected.pointCount());
    QCOMPARE(pointsOf(outline), pointsOf(expected));
    QVERIFY(outline.isClosed());
    const std::shared_ptr<Sprite> sprite = mask->maskSprite();
    QVERIFY(sprite);
    QVERIFY(!sprite->isSelectable());
    QCOMPARE(sprite->texture(), photo->texture());
    QCOMPARE(sprite->maskPathCount(), 1);
    QCOMPARE(pointsOf(sprite->maskPathAt(0).path), pointsOf(outline));
    QCOMPARE(photo->maskPathCount(), 1);
    QCOMPARE(pointsOf(photo->maskPathAt(0).path), pointsOf(outline));
    QVERIFY(mask->mouthShadow());
    QCOMPARE(m_c->content->elementByKey(MouthShadowKey), SceneElement::Pointer(mask->mouthShadow()));

    // The outline is shown for editing, with a handle on every point.
    QVERIFY(tool().lipStroke());
    QCOMPARE(pointsOf(*tool().lipStroke()->path()), pointsOf(outline));
    QCOMPARE(tool().editManip()->vertexHandles().size(), outline.pointCount());
    QVERIFY(tool().editManip()->acceptButton());
    QVERIFY(!tool().editManip()->moveHandle());

    // Building the mask took a single undo step. The local pointer keeps the layer alive, so it
    // can still be asked for its sprite after the undo.
    QCOMPARE(m_c->undoStack()->count(), 1);
    m_c->undoStack()->undo();
    QVERIFY(!mask->maskSprite());
}

void TestLipMaskTool::defaultOutlineAroundTheTeeth_data()
{
    QTest::addColumn<int>("provider");
    QTest::newRow("no provider") << 0;
    QTest::newRow("provider without face data") << 1;
    QTest::newRow("provider gone") << 2;
}

void TestLipMaskTool::defaultOutlineAroundTheTeeth()
{
    QFETCH(int, provider);
    addPhoto();
    // Combined bounds: centre (100, 50), half extents (40, 20). The open line is no tooth.
    m_c->addBox(60, 30, 100, 70);
    m_c->addBox(100, 40, 140, 60);
    m_c->addStroke({{-150, -100}, {150, 100}}, false);
    auto empty = std::make_shared<MouthPathDouble>(QList<Vector2>{});
    if (provider > 0)
        tool().setMouthPathDataProvider(empty);
    // The last reference held here is dropped before activation, so the tool has to cope with a
    // provider that is gone. The three rows must end in the same pentagon.
    if (provider == 2)
        empty.reset();

    activate();

    // The resampled outline still passes through the five corners of the pentagon.
    const Path &outline = maskLayer()->maskPath();
    // From the combined bounds: x = 100 - 1.5 * 40 = 40 with y = 50 - 0.5 * 20 = 40, and x = 100 +
    // 0.75 * 40 = 130 with y = 50 + 20 = 70. Had the open line been counted, the bounds would
    // reach from -150 to 150 and the corners would lie elsewhere.
    for (const Vector2 &corner : {Vector2(40, 40), Vector2(100, 30), Vector2(160, 40),
                                  Vector2(130, 70), Vector2(70, 70)}) {
        QVERIFY2(containsNear(outline, corner),
                 qPrintable(QStringLiteral("no point at (%1, %2)").arg(corner.x).arg(corner.y)));
    }
}

// Editing the outline

void TestLipMaskTool::vertexDragReachesEveryCopy()
{
    const std::shared_ptr<Sprite> photo = addPhoto();
    const QList<Vector2> square = squareOutline(60);
    const std::shared_ptr<Sprite> sprite = addMask(square);
    activate();
    const int before = m_c->undoStack()->count();

    // The top left corner: far from the accept button below the outline.
    m_c->mouse(MouseInputEvent::Press, square.at(0));
    m_c->mouse(MouseInputEvent::Move, {-70, -65});
    m_c->mouse(MouseInputEvent::Move, {-80, -75});
    m_c->mouse(MouseInputEvent::Release, {-80, -75});

    const Path &outline = maskLayer()->maskPath();
    QCOMPARE(outline.pointCount(), 8);
    COMPARE_NEAR(outline.pointAt(0), Vector2(-80, -75));
    QCOMPARE(pointsOf(outline), pointsOf(*tool().lipStroke()->path()));
    Path dense;
    // Sprite and photo carry the outline resampled at 200, while the layer and the edit stroke
    // keep the eight editable points. The exact comparison works because the same outline is
    // resampled here in the same way.
    dense.assign(outline);
    dense.resample(200);
    QCOMPARE(pointsOf(sprite->maskPathAt(0).path), pointsOf(dense));
    QCOMPARE(pointsOf(photo->maskPathAt(0).path), pointsOf(dense));
    QVERIFY(photo->maskPathAt(0).path.pointCount() > 100);
    QVERIFY(!maskLayer()->mouthShadow()->path()->isEmpty());
    m_c->frame();
    COMPARE_NEAR(tool().editManip()->vertexHandles().at(0)->mapToScene(Vector2(0, 0)),
                 Vector2(-80, -75));

    // The drag is one step.
    QCOMPARE(m_c->undoStack()->count(), before + 1);
    m_c->undoStack()->undo();
    COMPARE_NEAR(maskLayer()->maskPath().pointAt(0), square.at(0));
}

void TestLipMaskTool::vertexClickDeletesAboveFourPoints_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("after");
    // A click on a vertex takes five points down to four but leaves an outline of four alone, so
    // the outline cannot be clicked away.
    QTest::newRow("five points") << 5 << 4;
    QTest::newRow("four points") << 4 << 4;
}

void TestLipMaskTool::vertexClickDeletesAboveFourPoints()
{
    QFETCH(int, points);
    QFETCH(int, after);
    addPhoto();
    const QList<Vector2> outline = points == 5
        ? QList<Vector2>{{-60, -40}, {0, -60}, {60, -40}, {40, 40}, {-40, 40}}
        : QList<Vector2>{{-60, -40}, {60, -40}, {60, 40}, {-60, 40}};
    addMask(outline);
    activate();

    click(outline.at(1));

    QCOMPARE(maskLayer()->maskPath().pointCount(), after);
    QCOMPARE(tool().editManip()->vertexHandles().size(), after);
}

void TestLipMaskTool::insertionAndDragAreOneStep()
{
    addPhoto();
    const QList<Vector2> square = squareOutline(60);
    addMask(square);
    activate();
    const int before = m_c->undoStack()->count();

    m_c->mouse(MouseInputEvent::Press, splineMiddle(square, 2));
    m_c->mouse(MouseInputEvent::Move, {90, -30});
    m_c->mouse(MouseInputEvent::Release, {90, -30});

    const Path &outline = maskLayer()->maskPath();
    QCOMPARE(outline.pointCount(), 9);
    // Segment 2 lies between points 2 and 3, so the new point gets index 3 and the drag moves that
    // one. Insertion and move share one macro, which is why the single undo below restores the
    // original square.
    COMPARE_NEAR(outline.pointAt(3), Vector2(90, -30));
    QVERIFY(!macroOpen());
    QCOMPARE(m_c->undoStack()->count(), before + 1);
    QCOMPARE(m_c->undoStack()->command(before)->name(), QStringLiteral("Insert point"));

    m_c->undoStack()->undo();
    QCOMPARE(pointsOf(maskLayer()->maskPath()), square);
}

void TestLipMaskTool::loupeDampsTheDrag_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<float>("factor");
    // With the loupe open at zoom 0.2, a pointer move of 10 shifts the vertex by 10 * 0.25 = 2.5,
    // from (-12, -12) to (-9.5, -12). At zoom 2 the move goes through undamped.
    QTest::newRow("zoom 0.2") << 0.2f << 0.25f;
    QTest::newRow("zoom 2") << 2.0f << 1.0f;
}

void TestLipMaskTool::loupeDampsTheDrag()
{
    QFETCH(float, zoom);
    QFETCH(float, factor);
    addPhoto();
    // Sixty pixels from the centre to a side, whatever the zoom.
    const QList<Vector2> square = squareOutline(60 * zoom);
    addMask(square);
    m_c->setZoom(zoom);
    m_c->settle();
    activate();

    const Vector2 pressed = square.at(0);
    m_c->mouse(MouseInputEvent::Press, pressed);
    // Opened between press and move, so the vertex is already grabbed and the whole move is
    // subject to the damping. The release at the end has to close the loupe again.
    m_c->manager->activateMagnifier(pressed);
    m_c->mouse(MouseInputEvent::Move, pressed + Vector2(10, 0));

    COMPARE_NEAR(maskLayer()->maskPath().pointAt(0), pressed + Vector2(10 * factor, 0));
    m_c->mouse(MouseInputEvent::Release, pressed + Vector2(10, 0));
    QVERIFY(!ToolManager::isMagnifierOpen());
}

// Faults mended

void TestLipMaskTool::missingMaskPartsAreSkipped_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("no primary photo") << "photo";
    QTest::newRow("mask sprite creation undone") << "sprite";
    QTest::newRow("mask sprite without a mask path") << "sprite path";
}

void TestLipMaskTool::missingMaskPartsAreSkipped()
{
    QFETCH(QString, missing);
    std::shared_ptr<Sprite> photo;
    if (missing != QLatin1String("photo"))
        photo = addPhoto();
    // A small tooth seen closely: the default outline's points lie 30 pixels apart.
    const std::shared_ptr<Stroke> tooth = m_c->addBox(-20, -10, 20, 10);
    m_c->setZoom(0.25f);
    m_c->settle();
    if (missing == QLatin1String("sprite path")) {
        const std::shared_ptr<Sprite> sprite = addMask(squareOutline(20));
        const SceneLock lock(m_c->scene);
        // The complete sprite is replaced by one with the right key but no mask path, so the tool
        // finds a mask sprite that has no path to update.
        sprite->parent()->removeChild(sprite);
        auto bare = std::make_shared<Sprite>();
        bare->setKey(LipMaskSpriteKey);
        maskLayer()->addChild(bare);
    }
    activate();
    // The outline is built around the tooth; without it a press near the outline finds only the
    // outline.
    m_c->design->removeChild(tooth);
    QVERIFY(maskLayer()->maskSprite());
    // Undoing the activation takes the mask sprite away while the tool and its edit stroke stay in
    // use, so the drag below runs without a sprite.
    if (missing == QLatin1String("sprite"))
        m_c->undoStack()->undo();
    QCOMPARE(!maskLayer()->maskSprite(), missing == QLatin1String("sprite"));

    const Vector2 vertex = tool().lipStroke()->path()->pointAt(0);
    m_c->frame();
    m_c->mouse(MouseInputEvent::Press, vertex);
    m_c->mouse(MouseInputEvent::Move, vertex + Vector2(5, 5));
    m_c->mouse(MouseInputEvent::Release, vertex + Vector2(5, 5));

    COMPARE_NEAR(maskLayer()->maskPath().pointAt(0), vertex + Vector2(5, 5));
    // The edit has to replace the photo's mask path and not add a second one.
    if (photo)
        QCOMPARE(photo->maskPathCount(), 1);
}

void TestLipMaskTool::leavingMidInsertionClosesTheStep()
{
    addPhoto();
    const QList<Vector2> square = squareOutline(60);
    addMask(square);
    activate();
    // The press alone inserts the point and opens the macro. No release follows, so leaving the
    // tool has to close the macro, or the step would stay open on the stack. The inserted point is
    // kept: nine points, not eight.
    m_c->mouse(MouseInputEvent::Press, splineMiddle(square, 2));
    QVERIFY(macroOpen());

    QVERIFY(m_c->manager->activateToolAt(ToolManager::SelectRow));

    QVERIFY(!macroOpen());
    QVERIFY(!tool().lipStroke());
    QCOMPARE(maskLayer()->maskPath().pointCount(), 9);
    QVERIFY(m_c->content->manipLayer()->children().isEmpty());
}

void TestLipMaskTool::cancelledInsertionKeepsTheSavedState_data()
{
    QTest::addColumn<bool>("savedBefore");
    QTest::newRow("saved before the press") << true;
    QTest::newRow("unsaved edits before the press") << false;
}

void TestLipMaskTool::cancelledInsertionKeepsTheSavedState()
{
    QFETCH(bool, savedBefore);
    addPhoto();
    // Large, so that the touch lands on the outline rather than on a handle.
    const QList<Vector2> square = squareOutline(120);
    addMask(square);
    activate();
    // An unsaved edit: a vertex drag.
    m_c->mouse(MouseInputEvent::Press, square.at(0));
    m_c->mouse(MouseInputEvent::Move, square.at(0) + Vector2(-5, 0));
    m_c->mouse(MouseInputEvent::Release, square.at(0) + Vector2(-5, 0));
    m_c->frame();
    if (savedBefore)
        m_c->undoStack()->setClean();
    const int index = m_c->undoStack()->index();

    // Vertex 0 was moved, but the curve over segment 2 depends on points 1 to 4, so the place
    // computed from the original square is still on the outline.
    m_c->press(splineMiddle(square, 2));
    QCOMPARE(maskLayer()->maskPath().pointCount(), 9);
    m_c->touch(1, TouchPoint::Cancelled, splineMiddle(square, 2));

    // Cancelling has to take the point out and also leave the index and the clean state as they
    // were: a saved document must not look changed, and one with unsaved edits must not look
    // saved.
    QCOMPARE(maskLayer()->maskPath().pointCount(), 8);
    QCOMPARE(m_c->undoStack()->index(), index);
    QCOMPARE(m_c->undoStack()->isClean(), savedBefore);
}

void TestLipMaskTool::resetIsOneUndoableStep()
{
    addPhoto();
    activate();
    QVERIFY(m_c->manager->activateToolAt(ToolManager::SelectRow));
    const std::shared_ptr<MaskLayer> mask = maskLayer();
    const int outlinePoints = mask->maskPath().pointCount();
    QVERIFY(outlinePoints > 0);

    tool().resetLipMask();
    QVERIFY(!maskLayer());
    QVERIFY(tool().lipMaskPath()->isEmpty());
    QCOMPARE(tool().lipShadowOpacity(), 0.0f);

    m_c->undoStack()->undo();
    // Undo has to bring back the same layer object, complete with sprite and shadow. Holding that
    // object also keeps its address in use, so the later comparison with the newly built layer
    // cannot match by chance.
    QCOMPARE(maskLayer(), mask);
    QVERIFY(mask->maskSprite());
    QVERIFY(mask->mouthShadow());
    QCOMPARE(tool().lipMaskPath()->pointCount(), outlinePoints);

    // Activation after a reset that stays builds a new mask.
    m_c->undoStack()->redo();
    activate();
    QVERIFY(maskLayer());
    QVERIFY(maskLayer() != mask);
    QVERIFY(maskLayer()->maskSprite());
}

void TestLipMaskTool::shadowOperationsNeedAShadow()
{
    addPhoto();
    // Without a mask layer nothing is created by the getters or setters.
    tool().setLipShadowOpacity(0.3f);
    tool().setLipShadowSize(7.0f);
    QCOMPARE(tool().lipShadowOpacity(), 0.0f);
    QCOMPARE(tool().lipShadowSize(), 0.0f);
    QVERIFY(!maskLayer());

    activate();
    // Activation has built the shadow, so the two calls that had no effect before now take hold.
    // The opacity is also read from the shadow itself, to show that the setter reached it.
    tool().setLipShadowOpacity(0.3f);
    tool().setLipShadowSize(7.0f);
    QCOMPARE(tool().lipShadowOpacity(), 0.3f);
    QCOMPARE(tool().lipShadowSize(), 7.0f);
    QCOMPARE(maskLayer()->mouthShadow()->opacity(), 0.3f);
}

QTEST_MAIN(TestLipMaskTool)
#include "tst_lipmasktool.moc"
