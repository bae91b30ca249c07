/*
 * Checks strokes without drawing them: how path edits and brush attributes change a stroke's
 * state, and what its meshing answers for hits, bounds, export and draw parameters. Path edits
 * advance or flag the path, and the next prepareResources() rebuilds the mesh at most once; the
 * tests count strokeBoundsChanged signals to see the rebuilds. Brush attributes move
 * transformVersion() instead and leave the mesh alone. Other tests cover locking, transparency and
 * copying, where a stroke's fill child and its layer take part. Spies are mostly attached after
 * the setup, so that they count just the step under test.
 */
#include "RecordingElement.h"
#include "VectorCompare.h"

#include "render/MemBuffer.h"
#include "scene/DesignLayer.h"
#include "scene/Math.h"
#include "scene/Meshing.h"
#include "scene/MeshingRectangle.h"
#include "scene/Stroke.h"

#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

// Lets the colour travel through QVariant, which the data columns of Qt Test need. The macro has
// to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(LibVellum::Color4ub)

namespace {

// Fills the path directly and not through appendPathPoint(), so the minimum spacing does not apply
// and the points arrive exactly as given. Type 2 is the spline meshing, 1 the rectangle and 0 the
// polyline.
std::shared_ptr<Stroke> strokeThrough(const QList<Vector2> &points, int meshingType = 2,
                                      bool closed = false)
{
    auto stroke = std::make_shared<Stroke>(meshingType);
    for (const Vector2 &p : points)
        stroke->path()->append(p);
    stroke->path()->setClosed(closed);
    return stroke;
}

// One frame of the scene's walk for the stroke.
void prepare(Stroke &stroke)
{
    // This is where a changed path is meshed again; the tests call it wherever a frame would pass.
    stroke.prepareResources(nullptr);
}

// The fill is set active or hidden after it has joined the stroke, so the requested state is the
// final one.
std::shared_ptr<SceneTest::RecordingElement> addFill(Stroke &stroke, bool active)
{
    auto fill = SceneTest::RecordingElement::create(nullptr, QStringLiteral("fill"),
                                                    SimulationComponentType);
    stroke.addChild(fill);
    fill->setActive(active, false);
    return fill;
}

} // namespace

class TestStroke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void appendKeepsPointsApart_data();
    void appendKeepsPointsApart();
    void pathEditsSignal_data();
    void pathEditsSignal();
    void batchedEditsSignalNothingButRebuildNextFrame();
    void drawAttributesChangeWithoutRebuilding_data();
    void drawAttributesChangeWithoutRebuilding();
    void meshRebuildsOncePerFrameOnlyWhenThePathMoved();
    void brushColorPropertyAlwaysSignals();
    void lockingSetsAlphaAndSelectability_data();
    void lockingSetsAlphaAndSelectability();
    void lockedTransparentOutlineStaysSelectableThroughItsFill_data();
    void lockedTransparentOutlineStaysSelectableThroughItsFill();
    void transparencyStashesTheColour();
    void designLayerMakesItsStrokesTransparent();
    void copyStateFromOnlyCopiesStrokes();
    void fillMovesWithTheStrokeInItsLayer_data();
    void fillMovesWithTheStrokeInItsLayer();
    void hitTestRotatesAboutThePathBoxCentre_data();
    void hitTestRotatesAboutThePathBoxCentre();
    void meshersHitTheirRibbon_data();
    void meshersHitTheirRibbon();
    void boundsFollowTheWorldMatrix();
    void boundingBoxMapsThePathBoxOnce_data();
    void boundingBoxMapsThePathBoxOnce();
    void rectangleExportsEightFacets();
    void drawParametersComeFromTheStroke();
};

void TestStroke::defaults()
{
    // The two strokes must be created directly after each other: the depth check below expects
    // exactly one step of 0.000001 between them.
    const Stroke first;
    const Stroke second;
    QCOMPARE(first.elementType(), int(StrokeType));
    QCOMPARE(first.brushColor(), Color4ub::White);
    QCOMPARE(first.stashedBrushColor(), Color4ub::White);
    QCOMPARE(first.brushRadius(), 1.0f);
    QCOMPARE(first.brushLineStyle(), 1);
    QCOMPARE(first.renderMode(), 0);
    QCOMPARE(first.sizeMode(), 1);
    QCOMPARE(first.zoom(), 1.0f);
    QCOMPARE(first.effectiveRadius(), 1.0f);
    QVERIFY(!first.brush());
    QVERIFY(first.isSelectable());
    QCOMPARE(first.meshing()->meshingType(), int(Meshing::CMRSplineMeshing));
    // Later strokes lie below earlier ones.
    QVERIFY(qAbs(first.depth() - second.depth() - 0.000001f) < 1e-7f);
    QCOMPARE(Stroke(0).meshing()->meshingType(), int(Meshing::PolylineMeshing));
    QCOMPARE(Stroke(1).meshing()->meshingType(), int(Meshing::RectangleMeshing));
    // An unknown type leaves the stroke without a meshing, so meshing() can be null.
    QVERIFY(!Stroke(7).meshing());
}

void TestStroke::appendKeepsPointsApart_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<Vector2>("next");
    QTest::addColumn<int>("points");

    // Spacing is a quarter of radius x zoom, compared strictly.
    QTest::newRow("0.2 away") << 1.0f << Vector2(0.2f, 0.0f) << 1;
    // Exactly on the limit: 1 x 1 / 4 is 0.25, and a point must be farther away than that to be
    // kept.
    QTest::newRow("0.25 away") << 1.0f << Vector2(0.0f, 0.25f) << 1;
    QTest::newRow("0.3 away") << 1.0f << Vector2(0.3f, 0.0f) << 2;
    // With radius 4 the spacing grows to 1.0, so 0.9 is dropped and 1.1 is kept.
    QTest::newRow("radius 4, 0.9 away") << 4.0f << Vector2(0.9f, 0.0f) << 1;
    QTest::newRow("radius 4, 1.1 away") << 4.0f << Vector2(1.1f, 0.0f) << 2;
}

void TestStroke::appendKeepsPointsApart()
{
    QFETCH(float, radius);
    QFETCH(Vector2, next);
    QFETCH(int, points);

    Stroke stroke;
    stroke.setBrushRadius(radius);
    stroke.appendPathPoint(Vector2(0.0f, 0.0f));
    // Attached after the first point, so the count of one belongs to the second append alone.
    QSignalSpy modified(&stroke, &Stroke::strokePathModified);
    stroke.appendPathPoint(next);
    QCOMPARE(stroke.path()->pointCount(), points);
    // A dropped point still counts as a change of the path.
    QCOMPARE(modified.count(), 1);
}

void TestStroke::pathEditsSignal_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("modified");
    QTest::addColumn<int>("toothChanged");

    // An insert reports a modified path but no tooth change, while moving or removing a point
    // reports both. The first column selects the edit in the switch of the test.
    QTest::newRow("insert") << 0 << 4 << 1 << 0;
    QTest::newRow("set") << 1 << 3 << 1 << 1;
    // Writing the value a point already has must be silent, or needless updates would follow.
    QTest::newRow("set to the same point") << 2 << 3 << 0 << 0;
    QTest::newRow("remove") << 3 << 2 << 1 << 1;
}

void TestStroke::pathEditsSignal()
{
    QFETCH(int, edit);
    QFETCH(int, points);
    QFETCH(int, modified);
    QFETCH(int, toothChanged);

    const auto stroke = strokeThrough({{0, 0}, {10, 0}, {10, 10}});
    QSignalSpy modifiedSpy(stroke.get(), &Stroke::strokePathModified);
    QSignalSpy toothSpy(stroke.get(), &Stroke::isToothChanged);
    switch (edit) {
    case 0:
        stroke->insertPathPoint(1, Vector2(5, 0));
        break;
    case 1:
        stroke->setPathPoint(1, Vector2(11, 0));
        break;
    case 2:
        stroke->setPathPoint(1, Vector2(10, 0));
        break;
    default:
        stroke->removePathPoint(0);
        break;
    }
    QCOMPARE(stroke->path()->pointCount(), points);
    QCOMPARE(modifiedSpy.count(), modified);
    QCOMPARE(toothSpy.count(), toothChanged);
}

void TestStroke::batchedEditsSignalNothingButRebuildNextFrame()
{
    const auto stroke = strokeThrough({{0, 0}, {10, 0}});
    // The first mesh is built before the spies exist, so the counts below start from a clean,
    // current mesh.
    prepare(*stroke);
    QSignalSpy modified(stroke.get(), &Stroke::strokePathModified);
    QSignalSpy rebuilt(stroke.get(), &Stroke::strokeBoundsChanged);

    // From here on path edits are deferred: they raise no signal and just set the pending flag,
    // which is still clear until the first edit.
    stroke->markMeshDirty();
    QVERIFY(stroke->arePathSignalsDeferred());
    QVERIFY(!stroke->isPathChangePending());
    // A point edit through a reference does not move the revision; only the pending flag
    // tells the next frame.
    stroke->path()->pointAt(1) = Vector2(20, 0);
    stroke->setPathPoint(0, Vector2(1, 1));
    stroke->appendPathPoint(Vector2(30, 5));
    QCOMPARE(modified.count(), 0);
    QVERIFY(stroke->isPathChangePending());

    prepare(*stroke);
    QCOMPARE(rebuilt.count(), 1);
    QVERIFY(!stroke->isPathChangePending());
    // The rebuild cleared the flag, so a second frame without edits must not build the mesh again.
    prepare(*stroke);
    QCOMPARE(rebuilt.count(), 1);
}

void TestStroke::drawAttributesChangeWithoutRebuilding_data()
{
    QTest::addColumn<int>("attribute");
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("changes");

    // Small radius changes are swallowed: 0.005 leaves the old radius in place, while 0.02 is
    // taken over.
    QTest::newRow("radius by 0.005") << 0 << 1.005f << false;
    QTest::newRow("radius by 0.02") << 0 << 1.02f << true;
    // Depth has a finer threshold: 0.00005 is ignored and 0.0002 counts as a change.
    QTest::newRow("depth by 0.00005") << 1 << 0.00005f << false;
    QTest::newRow("depth by 0.0002") << 1 << 0.0002f << true;
    QTest::newRow("same colour") << 2 << 0.0f << false;
    QTest::newRow("other colour") << 2 << 1.0f << true;
    QTest::newRow("same line style") << 3 << 1.0f << false;
    QTest::newRow("dashed") << 3 << 2.0f << true;
    QTest::newRow("same render mode") << 4 << 0.0f << false;
    QTest::newRow("side placement") << 4 << 1.0f << true;
}

void TestStroke::drawAttributesChangeWithoutRebuilding()
{
    QFETCH(int, attribute);
    QFETCH(float, value);
    QFETCH(bool, changes);

    const auto stroke = strokeThrough({{0, 0}, {10, 0}});
    prepare(*stroke);
    // The start depth differs from stroke to stroke, so the depth rows add their value to this one
    // and not to a fixed number.
    const float depth = stroke->depth();
    const int version = stroke->transformVersion();
    QSignalSpy rebuilt(stroke.get(), &Stroke::strokeBoundsChanged);
    QSignalSpy colourSignal(stroke.get(), &Stroke::brushColorChanged);

    switch (attribute) {
    case 0:
        stroke->setBrushRadius(value);
        QCOMPARE(stroke->brushRadius(), changes ? value : 1.0f);
        break;
    case 1:
        stroke->setDepth(depth + value);
        QCOMPARE(stroke->depth(), changes ? depth + value : depth);
        break;
    case 2:
        stroke->setBrushColor(value > 0.0f ? Color4ub(10, 20, 30, 255) : Color4ub::White);
        break;
    case 3:
        stroke->setBrushLineStyle(int(value));
        QCOMPARE(stroke->brushLineStyle(), int(value));
        break;
    default:
        stroke->setRenderMode(int(value));
        QCOMPARE(stroke->renderMode(), int(value));
        break;
    }
    // The version moves exactly when the new value was accepted; an ignored or equal value must
    // leave it alone.
    QCOMPARE(stroke->transformVersion() != version, changes);
    prepare(*stroke);
    QCOMPARE(rebuilt.count(), 0);
    // The setter itself stays silent about the colour. The signal comes from writing the
    // brushColor property, which brushColorPropertyAlwaysSignals() covers.
    QCOMPARE(colourSignal.count(), 0);
}

void TestStroke::meshRebuildsOncePerFrameOnlyWhenThePathMoved()
{
    const auto stroke = strokeThrough({{0, 0}, {10, 0}});
    QSignalSpy rebuilt(stroke.get(), &Stroke::strokeBoundsChanged);
    prepare(*stroke);
    QCOMPARE(rebuilt.count(), 1);
    // After a frame the mesh remembers the path revision it was built from; while the two agree,
    // no rebuild is due.
    QCOMPARE(quint32(stroke->meshedRevision()), stroke->path()->revision());

    // Three edits in one frame advance the path several times, yet the next prepare() builds one
    // mesh and the one after it none.
    stroke->setPathPoint(1, Vector2(12, 0));
    stroke->setPathPoint(1, Vector2(14, 0));
    stroke->appendPathPoint(Vector2(20, 0));
    QCOMPARE(rebuilt.count(), 1);
    prepare(*stroke);
    prepare(*stroke);
    QCOMPARE(rebuilt.count(), 2);

    // A geometry refresh tells the watchers but leaves the mesh current.
    const quint32 revision = stroke->path()->revision();
    stroke->updateGeometry();
    // The revision moves, which would normally force a rebuild. The count staying at 2 shows that
    // the mesh was marked current for the new revision.
    QVERIFY(stroke->path()->revision() != revision);
    prepare(*stroke);
    QCOMPARE(rebuilt.count(), 2);
}

void TestStroke::brushColorPropertyAlwaysSignals()
{
    Stroke stroke;
    QSignalSpy changed(&stroke, &Stroke::brushColorChanged);
    const int version = stroke.transformVersion();
    // White is already the colour, and writing it through the property still signals and moves the
    // version by one. Unlike setBrushColor(), this path does not compare first.
    QVERIFY(stroke.setProperty("brushColor", QColor(255, 255, 255, 255)));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(stroke.transformVersion(), version + 1);
    QVERIFY(stroke.setProperty("brushColor", QColor(1, 2, 3, 4)));
    QCOMPARE(stroke.brushColor(), Color4ub(1, 2, 3, 4));
    QCOMPARE(stroke.property("brushColor").value<QColor>(), QColor(1, 2, 3, 4));
}

void TestStroke::lockingSetsAlphaAndSelectability_data()
{
    QTest::addColumn<Color4ub>("colour");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<bool>("selectable");

    QTest::newRow("white, locked") << Color4ub::White << true << 128 << false;
    QTest::newRow("white, unlocked") << Color4ub::White << false << 255 << true;
    // Unlocking sets the alpha to 255 whatever it was: the 40 given here is not restored.
    QTest::newRow("translucent red, unlocked") << Color4ub(255, 0, 0, 40) << false << 255 << true;
}

void TestStroke::lockingSetsAlphaAndSelectability()
{
    QFETCH(Color4ub, colour);
    QFETCH(bool, locked);
    QFETCH(int, alpha);
    QFETCH(bool, selectable);

    const auto stroke = strokeThrough({{0, 0}, {10, 0}});
    const auto child = addFill(*stroke, true);
    stroke->setBrushColor(colour);
    // The opposite state is set first, so the second call is a real change even if the stroke
    // already starts in the wanted state.
    stroke->setLocked(!locked);
    stroke->setLocked(locked);
    QCOMPARE(stroke->brushColor(), Color4ub(colour.r, colour.g, colour.b, quint8(alpha)));
    QCOMPARE(stroke->isSelectable(), selectable);
    // The child follows the stroke's selectability in both directions.
    QCOMPARE(child->isSelectable(), selectable);
}

void TestStroke::lockedTransparentOutlineStaysSelectableThroughItsFill_data()
{
    QTest::addColumn<bool>("hasFill");
    QTest::addColumn<bool>("fillActive");
    QTest::addColumn<bool>("selectable");

    QTest::newRow("no fill") << false << false << false;
    // A fill that exists but is not active cannot be clicked, so it does not keep the stroke
    // selectable.
    QTest::newRow("hidden fill") << true << false << false;
    QTest::newRow("visible fill") << true << true << true;
}

void TestStroke::lockedTransparentOutlineStaysSelectableThroughItsFill()
{
    QFETCH(bool, hasFill);
    QFETCH(bool, fillActive);
    QFETCH(bool, selectable);

    const auto stroke = strokeThrough({{0, 0}, {10, 0}, {5, 5}}, 2, true);
    std::shared_ptr<SceneTest::RecordingElement> fill;
    if (hasFill)
        fill = addFill(*stroke, fillActive);
    // Transparency is set before the lock, since the lock must find a stroke without colour. It
    // must then leave NoColor alone and not write the locked alpha of 128 into it.
    stroke->setTransparent(true);
    stroke->setLocked(true);
    QCOMPARE(stroke->brushColor(), Color4ub::NoColor);
    QCOMPARE(stroke->isSelectable(), selectable);
    if (fill && fillActive)
        QVERIFY(fill->isSelectable());
    // Once unlocked, the stroke is selectable with or without a fill, even though it is still
    // transparent.
    stroke->setLocked(false);
    QVERIFY(stroke->isSelectable());
}

void TestStroke::transparencyStashesTheColour()
{
    Stroke stroke;
    const Color4ub blue(0, 0, 255, 255);
    stroke.setBrushColor(blue);
    // Clears the flag that the colour change may have set, so isModified() below speaks for
    // setTransparent() alone.
    stroke.clearModified();
    const int version = stroke.transformVersion();
    stroke.setTransparent(true);
    // The repeated call must not stash NoColor over the blue, or the colour would be lost for
    // good.
    stroke.setTransparent(true);
    QVERIFY(stroke.hasNoColor());
    QCOMPARE(stroke.stashedBrushColor(), blue);
    QVERIFY(stroke.isModified());
    // Switching to transparent marks the stroke as modified but does not move the transform
    // version.
    QCOMPARE(stroke.transformVersion(), version);
    stroke.setTransparent(false);
    QCOMPARE(stroke.brushColor(), blue);

    // Nothing stashed to come back to: white.
    stroke.setBrushColor(Color4ub::NoColor);
    stroke.setStashedBrushColor(Color4ub::NoColor);
    stroke.setTransparent(false);
    QCOMPARE(stroke.brushColor(), Color4ub::White);
}

void TestStroke::designLayerMakesItsStrokesTransparent()
{
    auto layer = std::make_shared<DesignLayer>();
    QVERIFY(!layer->areStrokesTransparent());
    const auto bare = strokeThrough({{0, 0}, {10, 0}, {5, 5}}, 2, true);
    const auto filled = strokeThrough({{20, 0}, {30, 0}, {25, 5}}, 2, true);
    const auto fill = addFill(*filled, true);
    // Turned off first, so that the selectable fill seen below is the work of
    // setStrokesTransparent().
    fill->setSelectable(false, false);
    layer->addChild(bare);
    layer->addChild(filled);

    layer->setStrokesTransparent();
    QVERIFY(layer->areStrokesTransparent());
    // A transparent stroke without a fill offers nothing to click; the one with an active fill
    // stays selectable through it.
    QVERIFY(!bare->isSelectable());
    QVERIFY(filled->isSelectable());
    QVERIFY(fill->isSelectable());

    layer->setStrokesTransparent(false);
    QVERIFY(!layer->areStrokesTransparent());
    QVERIFY(bare->isSelectable());
    // Switching transparency off again brings back the colour stashed before, here the default
    // white.
    QCOMPARE(bare->brushColor(), Color4ub::White);
}

void TestStroke::fillMovesWithTheStrokeInItsLayer_data()
{
    QTest::addColumn<float>("angle");
    QTest::addColumn<float>("scale");

    QTest::newRow("plain layer") << 0.0f << 1.0f;
    QTest::newRow("turned layer") << float(M_PI / 2) << 1.0f;
    QTest::newRow("scaled layer") << 0.0f << 2.0f;
    QTest::newRow("turned and scaled layer") << 0.5f << 1.5f;
}

// A move given in the layer's frame moves the stroke there; the fill, placed in the scene on its
// own, must land the same distance away in the scene, or the tooth parts from its fill.
void TestStroke::fillMovesWithTheStrokeInItsLayer()
{
    QFETCH(float, angle);
    QFETCH(float, scale);

    auto layer = std::make_shared<DesignLayer>();
    layer->setPosition(Vector2(40, 30));
    layer->setAngle(angle);
    layer->setUniformScale(scale);
    const auto stroke = strokeThrough({{0, 0}, {10, 0}, {5, 5}}, 2, true);
    layer->addChild(stroke);
    auto fill = SceneTest::RecordingElement::create(nullptr, QStringLiteral("fill"));
    stroke->addChild(fill);
    // The fill is placed in the scene by itself and not through the stroke, so moving the stroke
    // does not carry it along.
    fill->setInheritParentTransform(false);
    stroke->worldTransform();
    fill->worldTransform();
    const Vector2 strokeBefore = stroke->mapToScene(Vector2());
    const Vector2 fillBefore = fill->mapToScene(Vector2());

    const Vector2 delta(3, -2);
    // The same delta goes to both calls. In a layer scaled by 2 the stroke moves by (6, -4) in the
    // scene, and translateFill() has to turn (3, -2) into that same step.
    stroke->translateBy(delta);
    stroke->translateFill(delta);
    stroke->worldTransform();
    fill->worldTransform();

    // Differences are compared and not positions, since the two elements need not start at the
    // same place.
    COMPARE_VECTOR(fill->mapToScene(Vector2()) - fillBefore, stroke->mapToScene(Vector2()) - strokeBefore);
}

void TestStroke::copyStateFromOnlyCopiesStrokes()
{
    // The source differs from the copy in meshing type, closing, brush, tag and position, so each
    // value checked below must really have been taken over.
    const auto source = strokeThrough({{0, 0}, {10, 0}, {5, 5}}, 0, true);
    source->setBrushRadius(3.0f);
    source->setBrushColor(Color4ub(1, 2, 3, 255));
    source->setBrushLineStyle(2);
    source->setUserTag(QStringLiteral("11"));
    source->setPosition(Vector2(7, 8));
    source->setDepth(0.1f);

    const auto copy = strokeThrough({{1, 1}});
    const float depth = copy->depth();
    QVERIFY(copy->copyStateFrom(source));
    QCOMPARE(copy->path()->points(), source->path()->points());
    QVERIFY(copy->isTooth());
    QCOMPARE(copy->brushRadius(), 3.0f);
    QCOMPARE(copy->brushColor(), Color4ub(1, 2, 3, 255));
    QCOMPARE(copy->brushLineStyle(), 2);
    QCOMPARE(copy->toothTag(), QStringLiteral("11"));
    QCOMPARE(copy->position(), Vector2(7, 8));
    // The meshing is replaced by the source's kind: the copy began as a spline and is a polyline
    // now.
    QCOMPARE(copy->meshing()->meshingType(), int(Meshing::PolylineMeshing));
    // No mesh has been built for the new path yet; the zero makes the next frame build one.
    QCOMPARE(copy->meshedRevision(), 0);
    // Depth is the exception: the copy keeps its own, although the source was moved to 0.1.
    QCOMPARE(copy->depth(), depth);

    // A guide is a stroke subclass with a type code of its own: only the element state moves.
    class Guide : public Stroke
    {
    public:
        // A Guide is still a Stroke in C++, so a cast would accept it. What tells them apart is
        // this type code, and copyStateFrom() then returns false.
        int elementType() const override { return GuideLineType; }
    };
    const auto guide = std::make_shared<Guide>();
    guide->path()->append(Vector2(50, 50));
    guide->setBrushRadius(9.0f);
    guide->setPosition(Vector2(-3, -4));
    QVERIFY(!copy->copyStateFrom(guide));
    QCOMPARE(copy->position(), Vector2(-3, -4));
    // Radius and path still come from the first copy, while the position checked above came from
    // the guide.
    QCOMPARE(copy->brushRadius(), 3.0f);
    QCOMPARE(copy->path()->pointCount(), 3);
}

void TestStroke::hitTestRotatesAboutThePathBoxCentre_data()
{
    QTest::addColumn<Vector2>("point");
    QTest::addColumn<bool>("hit");

    // A horizontal segment from (0, 0) to (20, 0), box centre (10, 0), turned a quarter about
    // that centre and moved by (100, 0): it stands from (110, -10) to (110, 10).
    QTest::newRow("on the turned segment") << Vector2(110.0f, 8.0f) << true;
    // The turned segment stands at x = 110, so this point is 8 units away from it, far beyond the
    // tolerance of 1.
    QTest::newRow("where it lay before turning") << Vector2(118.0f, 0.0f) << false;
    // A quarter turn about (0, 0) would put the segment at x = 100, from y = 0 to 20, and this
    // point on it. Turned about the box centre it is 10 units off.
    QTest::newRow("turned about the anchor instead") << Vector2(100.0f, 15.0f) << false;
}

void TestStroke::hitTestRotatesAboutThePathBoxCentre()
{
    QFETCH(Vector2, point);
    QFETCH(bool, hit);

    const auto stroke = strokeThrough({{0, 0}, {20, 0}}, 0);
    stroke->setPosition(Vector2(100, 0));
    // No worldTransform() or frame comes before the hit test, so it has to work from the position
    // and angle as they were just set.
    stroke->setAngle(Math::Pi / 2.0f);
    QCOMPARE(stroke->hitTest(point, 1.0f), hit);
}

void TestStroke::meshersHitTheirRibbon_data()
{
    QTest::addColumn<int>("meshingType");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<Vector2>("point");
    QTest::addColumn<bool>("hit");

    // Path (0, 0), (20, 0), (20, 20); radius 2, tolerance 1.
    QTest::newRow("polyline on a segment") << 0 << false << Vector2(10, 1.5f) << true;
    QTest::newRow("polyline off the segments") << 0 << false << Vector2(10, 3) << false;
    // The point is the middle of the line from (20, 20) back to (0, 0). Closing the path adds that
    // side for the spline below, but not for the polyline.
    QTest::newRow("polyline has no closing segment") << 0 << true << Vector2(10, 10) << false;
    QTest::newRow("spline near the straight segment") << 2 << false << Vector2(20.5f, 10) << true;
    QTest::newRow("spline closing segment") << 2 << true << Vector2(10, 10) << true;
    QTest::newRow("spline open has none") << 2 << false << Vector2(10, 10) << false;
    // The rectangle spans (0, 0) to (20, 20); r is half the radius.
    QTest::newRow("rectangle on its band") << 1 << false << Vector2(0.5f, 10) << true;
    // The rectangle is an outline: its centre is 10 units from each side and does not count as a
    // hit.
    QTest::newRow("rectangle inside") << 1 << false << Vector2(10, 10) << false;
    QTest::newRow("rectangle outside") << 1 << false << Vector2(-1.5f, 10) << false;
}

void TestStroke::meshersHitTheirRibbon()
{
    QFETCH(int, meshingType);
    QFETCH(bool, closed);
    QFETCH(Vector2, point);
    QFETCH(bool, hit);

    // The rectangle mesher takes two opposite corners as its path, so it gets its own points; the
    // other two share the bent line.
    const auto stroke = meshingType == 1 ? strokeThrough({{0, 0}, {20, 20}}, 1)
                                         : strokeThrough({{0, 0}, {20, 0}, {20, 20}},
                                                         meshingType, closed);
    stroke->setBrushRadius(2.0f);
    QCOMPARE(stroke->hitTest(point, 1.0f), hit);
}

void TestStroke::boundsFollowTheWorldMatrix()
{
    const auto stroke = strokeThrough({{0, 0}, {20, 10}});
    stroke->setPosition(Vector2(5, 5));
    stroke->worldTransform();
    const AABB box = stroke->localBounds();
    QVERIFY(box.valid);
    // The path box has centre (10, 5), which the position (5, 5) moves to (15, 10): localBounds()
    // answers in world coordinates. The offset holds half the width and half the height.
    QCOMPARE(box.center, Vector2(15, 10));
    QCOMPARE(box.offset, Vector2(10, 5));
    // This one stays in the path's own frame and ignores the position.
    QCOMPARE(stroke->localCenter(), Vector2(10, 5));
}

void TestStroke::boundingBoxMapsThePathBoxOnce_data()
{
    QTest::addColumn<Vector2>("position");
    QTest::addColumn<float>("angle");
    QTest::addColumn<Vector2>("center");
    QTest::addColumn<Vector2>("offset");

    // The path box spans (0, 0) to (20, 10); the stroke turns about its centre (10, 5).
    QTest::newRow("moved") << Vector2(5, 5) << 0.0f << Vector2(15, 10) << Vector2(10, 5);
    // A quarter turn swaps the half extents to (5, 10); a second mapping would swap them back to
    // (10, 5). The centre stays, because the turn is about it.
    QTest::newRow("turned a quarter") << Vector2() << Math::Pi / 2.0f << Vector2(10, 5)
                                      << Vector2(5, 10);
    // Half extents 10 cos 30 + 5 sin 30 and 10 sin 30 + 5 cos 30.
    QTest::newRow("moved and turned a twelfth") << Vector2(100, 0) << Math::Pi / 6.0f
                                                << Vector2(110, 5)
                                                << Vector2(11.160254f, 9.330127f);
}

void TestStroke::boundingBoxMapsThePathBoxOnce()
{
    QFETCH(Vector2, position);
    QFETCH(float, angle);
    QFETCH(Vector2, center);
    QFETCH(Vector2, offset);

    const auto stroke = strokeThrough({{0, 0}, {20, 10}});
    stroke->setPosition(position);
    stroke->setAngle(angle);
    stroke->worldTransform();
    const AABB box = stroke->boundingBox();
    QVERIFY(box.valid);
    // Compared with a tolerance, as the sine and cosine of the angle leave rounding errors.
    COMPARE_VECTOR(box.center, center);
    COMPARE_VECTOR(box.offset, offset);
}

void TestStroke::rectangleExportsEightFacets()
{
    const auto stroke = strokeThrough({{0, 0}, {10, 20}}, 1);
    stroke->setPosition(Vector2(100, 0));
    stroke->worldTransform();
    const auto output = MemBuffer::createWritable();
    stroke->meshing()->exportSTL(*stroke, *output);
    // Each of the four sides of the band gives two triangles.
    QCOMPARE(stroke->meshing()->stlTriangleCount(*stroke), 8);
    QCOMPARE(output->position(), 8 * MeshingStroke::StlFacetBytes);
    // The first corner is the outer lower left one, in the world frame and in the z = 0 plane.
    const QByteArray bytes = output->writtenBytes();
    // A binary STL facet starts with twelve floats: three for the normal, then three for each
    // corner. They are copied out with memcpy because the byte array gives no promise about
    // alignment.
    float facet[12];
    std::memcpy(facet, bytes.constData(), sizeof(facet));
    QCOMPARE(facet[2], 1.0f);
    // The path corner (0, 0) is moved to (100, 0) by the position, and the outer corner lies one
    // unit outside it on both axes: (99, -1). Index 2 above is the z part of the normal, which
    // points up.
    QCOMPARE(facet[3], 99.0f);
    QCOMPARE(facet[4], -1.0f);
    QCOMPARE(facet[5], 0.0f);

    // One point spans no rectangle, so the count must be zero and not eight flat triangles.
    const auto single = strokeThrough({{0, 0}}, 1);
    QCOMPARE(single->meshing()->stlTriangleCount(*single), 0);
}

void TestStroke::drawParametersComeFromTheStroke()
{
    Stroke stroke;
    stroke.setBrushLineStyle(0);
    stroke.setRenderMode(2);
    stroke.setBrushRadius(6.0f);
    const StrokeDrawParameters parameters = stroke.drawParameters();
    // The width is the effective radius, while the smudge radius below is the plain brush radius
    // of 6.
    QCOMPARE(parameters.width, stroke.effectiveRadius());
    QCOMPARE(parameters.lineStyle, 0);
    QCOMPARE(parameters.renderMode, 2);
    QCOMPARE(parameters.depth, stroke.depth());
    // These two depend on the meshing: the default spline asks for 32 subdivisions and 4 streams,
    // the polyline at the end for 1 and 0.
    QCOMPARE(parameters.subdivisionCount, 32);
    QCOMPARE(parameters.streamCount, 4);
    QCOMPARE(parameters.selectionPassScale, 1.0f);
    QCOMPARE(parameters.smudgeRadius, 6.0f);
    QCOMPARE(Stroke(0).drawParameters().subdivisionCount, 1);
    QCOMPARE(Stroke(0).drawParameters().streamCount, 0);
}

// Runs with a core application and no GUI, which is enough because nothing here draws.
QTEST_GUILESS_MAIN(TestStroke)
#include "tst_stroke.moc"
