/*
 * Checks picking by drawing: a pick draws the elements around a point into a small buffer, giving
 * each its own colour value, and turns the pixels found back into elements, the nearest first. The
 * tests need a working GL device, which the fixture makes once; a fresh draw context is made for
 * each row. A test calls newScene(), places named strokes at known distances through attach(),
 * picks, and compares the names in the result. Several also read the buffer back to see which
 * elements were really drawn, because a correct list alone would not show that.
 */
#include "../scene/SceneGlFixture.h"

#include "render/GraphicsDevice.h"
#include "render/RenderBuffer.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"

#include <QPointF>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <functional>

using namespace LibVellum;

namespace {

// Away from the origin, so a pick that left out the point's offset would miss the strokes placed
// around it.
const Vector2 PickPoint(100.0f, 100.0f);

// A two-pixel-wide line with a name, a settable type code and input acceptance; it can report
// what the device and the draw context look like while it is drawn for picking.
class PickStroke : public Stroke
{
public:
    // In the initializer the name before the brackets is the member and the one inside them is the
    // parameter, which is moved from.
    explicit PickStroke(QString name, int meshing = Meshing::PolylineMeshing)
        : Stroke(meshing)
        , name(std::move(name))
    {
    }

    // Answers the settable code in place of the real type, so one class can stand for strokes,
    // control points and guides in the type filter tests.
    int elementType() const override { return type; }
    bool acceptsInput() const override { return accepting; }
    // The hook runs before the stroke is drawn, while the settings made for the pick are in force.
    // It is not called for a stroke the pick leaves out. Calling an empty std::function would
    // throw, hence the test.
    void drawForPicking(quint32 pickValue) override
    {
        if (onPick)
            onPick();
        Stroke::drawForPicking(pickValue);
    }

    QString name;
    int type = StrokeType;
    // Read when the pick mode asks for elements that accept input; the other modes answer a stroke
    // even when this is false.
    bool accepting = true;
    std::function<void()> onPick;
};

std::shared_ptr<PickStroke> lineThrough(const QString &name, const Vector2 &from, const Vector2 &to)
{
    auto stroke = std::make_shared<PickStroke>(name);
    stroke->path()->append(from);
    stroke->path()->append(to);
    return stroke;
}

// A line across the pick point's column of pixels, offset vertically by the given scene units.
std::shared_ptr<PickStroke> across(const QString &name, float offset)
{
    // At 600 units the line runs past the picked area on both sides, so its ends play no part and
    // the offset alone decides its distance.
    return lineThrough(name, PickPoint + Vector2(-300.0f, offset),
                       PickPoint + Vector2(300.0f, offset));
}

// A line along the pick point's row of pixels, offset horizontally.
std::shared_ptr<PickStroke> along(const QString &name, float offset)
{
    return lineThrough(name, PickPoint + Vector2(offset, -300.0f),
                       PickPoint + Vector2(offset, 300.0f));
}

void attach(const SceneElement::Pointer &parent, const std::shared_ptr<PickStroke> &stroke)
{
    // The stroke joins its parent first, because its world transform depends on the chain above
    // it. The tests pick without having drawn a frame, so resources and transform are made ready
    // here; the transform is asked for only to have it computed, and its value is dropped.
    // Position, angle and path must be set before this call.
    parent->addChild(stroke);
    stroke->prepareResources(nullptr);
    stroke->worldTransform();
}

// A stroke of the given meshing through the points, drawn half width pixels either side.
std::shared_ptr<PickStroke> strokeThrough(const QString &name, int meshing,
                                          const QList<Vector2> &points, float halfWidth)
{
    auto stroke = std::make_shared<PickStroke>(name, meshing);
    for (const Vector2 &point : points)
        stroke->path()->append(point);
    stroke->setBrushRadius(halfWidth);
    return stroke;
}

// A closed spline through count points on a circle.
std::shared_ptr<PickStroke> ring(const QString &name, const Vector2 &centre, float radius)
{
    constexpr int Count = 16;
    QList<Vector2> points;
    // The points lie 22.5 degrees apart and the last stands at 337.5, so the first is not
    // repeated; closing the path joins the two ends.
    for (int i = 0; i < Count; ++i) {
        const float angle = 2.0f * float(M_PI) * float(i) / float(Count);
        points.append(centre + Vector2(std::cos(angle), std::sin(angle)) * radius);
    }
    auto stroke = strokeThrough(name, Meshing::CMRSplineMeshing, points, 1.0f);
    stroke->path()->setClosed(true);
    return stroke;
}

// Keeps the order of the hits, as the tests compare nearness through it. An element that is not a
// PickStroke becomes "?", so an unexpected hit such as a layer fails the comparison and is not
// dropped silently.
QStringList namesOf(const DrawContext::ElementList &elements)
{
    QStringList names;
    for (const std::shared_ptr<SceneElement> &element : elements) {
        const auto stroke = std::dynamic_pointer_cast<PickStroke>(element);
        names.append(stroke ? stroke->name : QStringLiteral("?"));
    }
    return names;
}

// The pick value of the n-th element added to the design layer that newScene() answers: the
// content layer is number 0, its design layer number 1.
quint32 pickValueOf(int n)
{
    // Numbers are 256 apart and start at 128: content layer 128, design layer 384, the first
    // element 128 + 256 x 2 = 640, the second 896. No element gets 0, which leaves 0 for pixels
    // where nothing was drawn.
    return 128u + 256u * quint32(n + 1);
}

} // namespace

// The GL fixture lives for the whole run, while context and scene belong to a single row, since Qt
// Test calls init() and cleanup() around every row.
class TestDrawContextPick : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pickBufferHoldsExactPickColours();
    void hitsComeNearestFirst_data();
    void hitsComeNearestFirst();
    void typeFilterDrawsOnlyListedTypes_data();
    void typeFilterDrawsOnlyListedTypes();
    void hiddenAncestorDropsThePick_data();
    void hiddenAncestorDropsThePick();
    void nothingToPickGivesAnEmptyResult_data();
    void nothingToPickGivesAnEmptyResult();
    void rectanglePickSizesItsBuffer_data();
    void rectanglePickSizesItsBuffer();
    void elementWithoutIdIsCountedButNotDrawn_data();
    void elementWithoutIdIsCountedButNotDrawn();
    void pickNearEdgesAfterAnotherPick_data();
    void pickNearEdgesAfterAnotherPick();

private:
    // The context's active panel shows a new scene with one active content layer; answers the
    // layer's (empty) design layer.
    SceneElement::Pointer newScene(float zoom = 1.0f);
    QList<quint32> pixelsOf(RenderBuffer *buffer) const;

    // Declared before the context and the scene, so it is destroyed after them.
    SceneGlFixture m_gl;
    std::unique_ptr<DrawContext> m_context;
    std::shared_ptr<Scene> m_scene;
};

void TestDrawContextPick::initTestCase()
{
    // When this fails, Qt Test runs none of the tests, so they may take the device for granted.
    QVERIFY2(m_gl.create(), m_gl.error());
}

void TestDrawContextPick::cleanupTestCase()
{
    m_gl.destroy();
}

void TestDrawContextPick::init()
{
    m_gl.begin();
    // A new context has no panels and a picking buffer of its own, so neither a panel nor a pixel
    // carries over from the row before.
    m_context = std::make_unique<DrawContext>();
}

void TestDrawContextPick::cleanup()
{
    // Context and scene are released before the error is read, so GL errors raised while they are
    // torn down fail the row as well.
    m_context.reset();
    m_scene.reset();
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

SceneElement::Pointer TestDrawContextPick::newScene(float zoom)
{
    m_scene = std::make_shared<Scene>();
    const auto layer = m_scene->newContentLayer();
    m_scene->setActiveContentLayer(layer);
    // The context has no panel yet, and asking for the active one makes it.
    const std::shared_ptr<RenderPanel> panel = m_context->activeRenderPanel();
    panel->setScene(m_scene);
    // The view is copied, changed and set again. The zoom is set without animation, so a pick
    // right afterwards uses it in full.
    SceneView view = panel->view();
    view.setZoom(zoom, false);
    panel->setView(view);
    // A new content layer already has a design layer. The strokes go there, which is what the
    // numbering in pickValueOf() counts on.
    return layer->designLayers().constFirst();
}

QList<quint32> TestDrawContextPick::pixelsOf(RenderBuffer *buffer) const
{
    GraphicsDevice *device = m_gl.device();
    // Reading takes the bound target, and the buffer stays bound afterwards.
    device->bindRenderTarget(buffer);
    // One 32-bit value per pixel. readPixels() is given no size, so the room has to match the
    // buffer's width times height beforehand.
    std::vector<quint32> pixels(size_t(buffer->width() * buffer->height()));
    device->readPixels(GL_RGBA, pixels.data());
    return QList<quint32>(pixels.begin(), pixels.end());
}

void TestDrawContextPick::pickBufferHoldsExactPickColours()
{
    // The lines lie 3, 4 and 7 units from the point, within the buffer's reach, and the second
    // crosses the other two.
    const SceneElement::Pointer layer = newScene();
    attach(layer, across(QStringLiteral("first"), 3.0f));
    attach(layer, along(QStringLiteral("second"), -4.0f));
    attach(layer, across(QStringLiteral("third"), -7.0f));

    DrawContext::ElementList result;
    m_context->pickAt(PickPoint, DrawContext::PickAll, result);
    QCOMPARE(result.size(), size_t(3));

    const QList<quint32> pixels = pixelsOf(m_context->pickingBuffer());
    QCOMPARE(pixels.size(), DrawContext::PickBufferSize * DrawContext::PickBufferSize);
    const QSet<quint32> values(pixels.begin(), pixels.end());
    // The set must hold the background and the three values and nothing else. Smoothed edges or
    // blending at the crossings would add mixed values, which would decode to wrong elements.
    QCOMPARE(values, (QSet<quint32>{0u, pickValueOf(1), pickValueOf(2), pickValueOf(3)}));
}

// The strokes lie at 2, 5, 9 and 20 units. At zoom 1 the buffer reaches 12 units, so "distant" is
// out; at zoom 2 it reaches 24 and "distant" comes in last. "near" does not accept input, yet the
// nearest and the all modes still answer it.
void TestDrawContextPick::hitsComeNearestFirst_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QStringList>("expected");

    const QStringList all{QStringLiteral("near"), QStringLiteral("middle"), QStringLiteral("far")};
    QTest::newRow("nearest") << int(DrawContext::PickNearest) << 1.0f << QStringList{all.first()};
    QTest::newRow("all") << int(DrawContext::PickAll) << 1.0f << all;
    QTest::newRow("accepting input")
        << int(DrawContext::PickAcceptingInput) << 1.0f
        << QStringList{QStringLiteral("middle"), QStringLiteral("far")};
    // Zoomed out, the buffer covers more of the scene.
    QTest::newRow("all, zoom 2") << int(DrawContext::PickAll) << 2.0f
                                 << all + QStringList{QStringLiteral("distant")};
    QTest::newRow("accepting input, zoom 2")
        << int(DrawContext::PickAcceptingInput) << 2.0f
        << QStringList{QStringLiteral("middle"), QStringLiteral("far"), QStringLiteral("distant")};
    QTest::newRow("nearest, zoom 2") << int(DrawContext::PickNearest) << 2.0f
                                     << QStringList{all.first()};
}

void TestDrawContextPick::hitsComeNearestFirst()
{
    QFETCH(int, mode);
    QFETCH(float, zoom);
    QFETCH(QStringList, expected);

    // Drawn in another order than their distances, so drawing order cannot pass for nearness;
    // "far" crosses "middle" and both cover the pick point's row.
    const SceneElement::Pointer layer = newScene(zoom);
    attach(layer, across(QStringLiteral("far"), 9.0f));
    attach(layer, across(QStringLiteral("distant"), -20.0f));
    const auto near = along(QStringLiteral("near"), 2.0f);
    near->accepting = false;
    attach(layer, near);
    attach(layer, across(QStringLiteral("middle"), -5.0f));

    // The result starts out filled. The pick has to replace the contents: if it appended, "near"
    // would appear twice in the all rows and wrongly in the rows for accepting input.
    DrawContext::ElementList result{near};
    m_context->pickAt(PickPoint, mode, result);
    QCOMPARE(namesOf(result), expected);
}

// The strokes lie at 1, 3 and 6 units, in the order of the last row. That row passes an empty set,
// which means no filter and not that nothing matches.
void TestDrawContextPick::typeFilterDrawsOnlyListedTypes_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("control points")
        << QList<int>{ControlPointType} << QStringList{QStringLiteral("control point")};
    QTest::newRow("strokes and guides")
        << QList<int>{StrokeType, GuideLineType}
        << QStringList{QStringLiteral("stroke"), QStringLiteral("guide")};
    QTest::newRow("a type nobody has") << QList<int>{SpriteType} << QStringList{};
    QTest::newRow("no filter")
        << QList<int>{}
        << QStringList{QStringLiteral("stroke"), QStringLiteral("control point"),
                       QStringLiteral("guide")};
}

void TestDrawContextPick::typeFilterDrawsOnlyListedTypes()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, expected);

    const SceneElement::Pointer layer = newScene();
    const auto guide = across(QStringLiteral("guide"), 6.0f);
    // The type is changed before the pick, which compares it with the set through elementType().
    guide->type = GuideLineType;
    attach(layer, guide);
    attach(layer, across(QStringLiteral("stroke"), 1.0f));
    const auto control = along(QStringLiteral("control point"), -3.0f);
    control->type = ControlPointType;
    attach(layer, control);

    DrawContext::TypeSet typeSet;
    for (const int type : std::as_const(types))
        typeSet.insert(unsigned(type));
    DrawContext::ElementList result;
    m_context->pickAtOfTypes(PickPoint, DrawContext::PickAll, result, typeSet);
    QCOMPARE(namesOf(result), expected);

    // Elements of other types leave no pixel behind, not even one that hides a listed element.
    // The design layer keeps its children in its own stacking order.
    QSet<quint32> drawn;
    // A child's number follows its place among the layer's children, which can differ from the
    // order of attaching. Children the filter leaves out still use up their number, so the index
    // runs over all of them and only the listed ones go into the set.
    const SceneElement::List children = layer->children();
    for (int i = 0; i < children.size(); ++i) {
        // The cast needs no check, as only PickStrokes were added to this layer.
        if (expected.contains(std::static_pointer_cast<PickStroke>(children.at(i))->name))
            drawn.insert(pickValueOf(i + 1));
    }
    QList<quint32> pixels = pixelsOf(m_context->pickingBuffer());
    // Takes out the background, leaving the values that were drawn. For the type nobody has,
    // nothing at all may remain.
    pixels.removeAll(0u);
    QCOMPARE(QSet<quint32>(pixels.begin(), pixels.end()), drawn);
}

// "nested" lies 1 unit from the point and "shown" 4, so whenever "nested" counts it comes first.
// Depth is the number of layers above "nested" within the design layer.
void TestDrawContextPick::hiddenAncestorDropsThePick_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QStringList>("expected");

    const QString nested = QStringLiteral("nested");
    const QString shown = QStringLiteral("shown");
    QTest::newRow("parent shown") << int(DrawContext::PickAll) << 1 << false
                                  << QStringList{nested, shown};
    QTest::newRow("parent hidden") << int(DrawContext::PickAll) << 1 << true << QStringList{shown};
    QTest::newRow("grandparent hidden") << int(DrawContext::PickAll) << 2 << true
                                        << QStringList{shown};
    QTest::newRow("grandparent hidden, accepting input")
        << int(DrawContext::PickAcceptingInput) << 2 << true << QStringList{shown};
    // The nearest visible element, not nothing because a hidden one lies nearer.
    QTest::newRow("parent hidden, nearest") << int(DrawContext::PickNearest) << 1 << true
                                            << QStringList{shown};
    QTest::newRow("parent shown, nearest") << int(DrawContext::PickNearest) << 1 << false
                                           << QStringList{nested};
}

void TestDrawContextPick::hiddenAncestorDropsThePick()
{
    QFETCH(int, mode);
    QFETCH(int, depth);
    QFETCH(bool, hidden);
    QFETCH(QStringList, expected);

    const SceneElement::Pointer layer = newScene();
    const auto outer = std::make_shared<Layer>();
    layer->addChild(outer);
    SceneElement::Pointer parent = outer;
    // Depth 1 skips the loop and leaves the outer layer as the parent; depth 2 puts one more layer
    // in between, which makes the outer one the grandparent.
    for (int level = 1; level < depth; ++level) {
        const auto inner = std::make_shared<Layer>();
        parent->addChild(inner);
        parent = inner;
    }
    // The nested stroke itself stays active, so the pick pass draws it.
    attach(parent, across(QStringLiteral("nested"), 1.0f));
    attach(layer, across(QStringLiteral("shown"), -4.0f));
    // Only the outermost layer is hidden, and only after the strokes are in place, so the pick has
    // to look up the whole chain and not just at the direct parent.
    if (hidden)
        outer->setActive(false, false);

    DrawContext::ElementList result;
    m_context->pickAt(PickPoint, mode, result);
    QCOMPARE(namesOf(result), expected);
}

// The number selects the preparation in the test. 0 prepares nothing: the panel the context makes
// for itself has no scene.
void TestDrawContextPick::nothingToPickGivesAnEmptyResult_data()
{
    QTest::addColumn<int>("setUp");
    QTest::newRow("panel without a scene") << 0;
    QTest::newRow("scene without content layers") << 1;
    QTest::newRow("empty active content layer") << 2;
}

void TestDrawContextPick::nothingToPickGivesAnEmptyResult()
{
    QFETCH(int, setUp);

    // Runs straight through the pick point, so it would be hit if its layer were drawn by mistake.
    const auto leftOver = across(QStringLiteral("left over"), 0.0f);
    if (setUp == 1)
        m_context->activeRenderPanel()->setScene(std::make_shared<Scene>());
    if (setUp == 2) {
        m_scene = std::make_shared<Scene>();
        // Neither layer is made active by hand; the case rests on the first one, which stays
        // empty, being the active one.
        m_scene->newContentLayer();
        // An element of another content layer is not picked.
        attach(m_scene->newContentLayer(), leftOver);
        m_context->activeRenderPanel()->setScene(m_scene);
    }

    GraphicsDevice *device = m_gl.device();
    // Fills the buffer with a colour that is neither the background nor one of the pick values.
    // The target must be bound before it is cleared.
    const Color4ub marker(1, 2, 3, 4);
    device->setClearColor(marker);
    device->bindRenderTarget(m_context->pickingBuffer());
    device->clear();

    // Starts with an element in it, so an early return that forgot to empty the result would show.
    DrawContext::ElementList result{leftOver};
    m_context->pickAt(PickPoint, DrawContext::PickAll, result);
    QVERIFY(result.empty());
    // Nothing was drawn either.
    const QList<quint32> pixels = pixelsOf(m_context->pickingBuffer());
    // The marker must survive in every pixel: with nothing to pick, the buffer is not even
    // cleared.
    QCOMPARE(QSet<quint32>(pixels.begin(), pixels.end()), QSet<quint32>{marker.toUInt32()});
}

// The point is half the rectangle's size in pixels. A longer side above 128 is brought down to 128
// and the other by the same scale: 400 / 128 = 3.125 and 100 / 3.125 = 32. Smaller rectangles keep
// their size at scale 1, and an empty one still gets a single pixel. Zoom changes the area of the
// scene covered, not the buffer.
void TestDrawContextPick::rectanglePickSizesItsBuffer_data()
{
    QTest::addColumn<QPointF>("halfSizePoint");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QSize>("bufferSize");
    QTest::addColumn<float>("scale");

    QTest::newRow("400 x 100") << QPointF(200.0, 50.0) << 1.0f << QSize(128, 32) << 3.125f;
    QTest::newRow("400 x 100, negative half size") << QPointF(-200.0, -50.0) << 1.0f
                                                   << QSize(128, 32) << 3.125f;
    QTest::newRow("400 x 100, zoom 2") << QPointF(200.0, 50.0) << 2.0f << QSize(128, 32)
                                       << 3.125f;
    QTest::newRow("100 x 400") << QPointF(50.0, 200.0) << 1.0f << QSize(32, 128) << 3.125f;
    QTest::newRow("10 x 10") << QPointF(5.0, 5.0) << 1.0f << QSize(10, 10) << 1.0f;
    QTest::newRow("0 x 0") << QPointF(0.0, 0.0) << 1.0f << QSize(1, 1) << 1.0f;
}

void TestDrawContextPick::rectanglePickSizesItsBuffer()
{
    QFETCH(QPointF, halfSizePoint);
    const Vector2 halfSize(float(halfSizePoint.x()), float(halfSizePoint.y()));
    QFETCH(float, zoom);
    QFETCH(QSize, bufferSize);
    QFETCH(float, scale);

    const SceneElement::Pointer layer = newScene(zoom);
    // Near the rectangle's left or upper edge inside it, and just beyond its right edge.
    const bool wide = std::abs(halfSize.x) >= std::abs(halfSize.y);
    // Half the longer side in scene units: 200 at zoom 1 and 400 at zoom 2. The inner line then
    // lies at -180 or -360 and the outer one at 215 or 430. For 0 x 0 the inner line passes
    // through the centre.
    const float reach = (wide ? std::abs(halfSize.x) : std::abs(halfSize.y)) * zoom;
    const auto inside = wide ? along(QStringLiteral("inside"), -0.9f * reach)
                             : across(QStringLiteral("inside"), -0.9f * reach);
    const auto beyond = wide ? along(QStringLiteral("beyond"), reach + 15.0f * zoom)
                             : across(QStringLiteral("beyond"), reach + 15.0f * zoom);
    attach(layer, inside);
    attach(layer, beyond);

    QSize seenSize;
    float seenScale = 0.0f;
    // Viewport and render scale can only be seen while the pick is drawing, so they are noted from
    // within it. If the stroke were never drawn, the size would stay invalid and the comparison
    // below would fail.
    inside->onPick = [&] {
        seenSize = QSize(m_gl.device()->viewportWidth(), m_gl.device()->viewportHeight());
        seenScale = m_context->renderScale();
    };
    // Differs from the starting value of 1 and from both scales in the table, so the check after
    // the pick proves that the earlier value is put back.
    m_context->setRenderScale(1.5f);

    DrawContext::PickRect rect;
    rect.center = PickPoint;
    rect.halfSize = halfSize;
    DrawContext::ElementList result;
    // The empty braces are an empty type set, so no type is filtered out.
    m_context->pickInRect(rect, result, {});

    QCOMPARE(seenSize, bufferSize);
    QCOMPARE(seenScale, scale);
    QCOMPARE(m_context->renderScale(), 1.5f);
    QCOMPARE(namesOf(result), QStringList{QStringLiteral("inside")});
}

// By distance the order is "without id" 1, "child" 4, "after" 7 and "before" 10. Without a filter,
// the element without an id drops out and takes its child with it, although the child has an id of
// its own.
void TestDrawContextPick::elementWithoutIdIsCountedButNotDrawn_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("all types") << false
                               << QStringList{QStringLiteral("after"), QStringLiteral("before")};
    // The type-filtered pass has no id test: there every element decodes to itself.
    QTest::newRow("strokes only")
        << true
        << QStringList{QStringLiteral("without id"), QStringLiteral("child"),
                       QStringLiteral("after"), QStringLiteral("before")};
}

void TestDrawContextPick::elementWithoutIdIsCountedButNotDrawn()
{
    QFETCH(bool, filtered);
    QFETCH(QStringList, expected);

    // Added in this order: before, without id, its child, after.
    const SceneElement::Pointer layer = newScene();
    attach(layer, across(QStringLiteral("before"), -10.0f));
    const auto unidentified = across(QStringLiteral("without id"), 1.0f);
    attach(layer, unidentified);
    // The child hangs below the stroke without an id, not beside it, so the test covers the whole
    // branch.
    attach(unidentified, across(QStringLiteral("child"), -4.0f));
    attach(layer, across(QStringLiteral("after"), 7.0f));
    // As an element read from an edited scene file.
    unidentified->finishLoading(0);
    QCOMPARE(unidentified->elementId(), ElementId(0));

    // pick() draws into the buffer it is given, so the pixels are read from this one and not from
    // the context's own. At 24 x 24 it reaches 12 units each way, which still takes in "before" at
    // 10.
    const std::unique_ptr<RenderBuffer> buffer = RenderBuffer::createColorDepth(24, 24);
    DrawContext::TypeSet types;
    if (filtered)
        types.insert(StrokeType);
    DrawContext::ElementList result;
    m_context->pick(PickPoint, buffer.get(), DrawContext::PickAll, result, types);
    QCOMPARE(namesOf(result), expected);

    QList<quint32> pixels = pixelsOf(buffer.get());
    pixels.removeAll(0u);
    // The unfiltered pass draws numbers 1 and 4: the two it skips keep 2 and 3. If they were left
    // out of the count, "after" would be drawn with 2 and decode to the wrong element.
    const QSet<quint32> drawn = filtered
        ? QSet<quint32>{pickValueOf(1), pickValueOf(2), pickValueOf(3), pickValueOf(4)}
        : QSet<quint32>{pickValueOf(1), pickValueOf(4)};
    QCOMPARE(QSet<quint32>(pixels.begin(), pixels.end()), drawn);
}

// The first point is picked before the second in the same context and scene. The expected names
// follow from the second point alone, so a remnant of the first pick in the buffer or the result
// would show.
void TestDrawContextPick::pickNearEdgesAfterAnotherPick_data()
{
    QTest::addColumn<QPointF>("previous");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QStringList>("expected");

    const QString round = QStringLiteral("round");
    const QString overlap = QStringLiteral("overlap");
    const QString wide = QStringLiteral("wide");
    const QString spline = QStringLiteral("spline");
    const QString turned = QStringLiteral("turned");
    // The buffer reaches 12 pixels, here 12 scene units, from the point in each direction.
    QTest::newRow("on an outline") << QPointF(318, 30) << QPointF(40, 0) << QStringList{round};
    QTest::newRow("8 units inside an outline")
        << QPointF(40, 0) << QPointF(-32, 0) << QStringList{round};
    // The point is about 35.6 units from the centre of "round" and 38.8 from that of "overlap", so
    // their outlines at 40 are 4.4 and 1.2 away and "overlap" comes first.
    QTest::newRow("near where two outlines cross")
        << QPointF(-32, 0) << QPointF(28, 22) << QStringList{overlap, round};
    // The outlines are 9 and 11 units away, both just within the 12 the buffer reaches, and the
    // order is the reverse of the row before.
    QTest::newRow("inside both outlines")
        << QPointF(28, 22) << QPointF(31, 0) << QStringList{round, overlap};
    // The line runs 18 units from the point; only its 8-unit half width reaches the buffer.
    QTest::newRow("beside a wide line's edge")
        << QPointF(32, 0) << QPointF(0, 82) << QStringList{wide};
    // The spline bulges beyond its control points after its turn, by 7 units at most.
    QTest::newRow("beside a spline's bulge")
        << QPointF(0, 82) << QPointF(318, 30) << QStringList{spline};
    // Once turned, the line stands at x = 30, 10 units from the point. Unturned it would run along
    // y = -150, 20 units away and out of reach, so the row fails if the angle is ignored.
    QTest::newRow("beside a turned line")
        << QPointF(318, 30) << QPointF(40, -130) << QStringList{turned};
    // The closest outline, that of "round", is 62 - 40 = 22 units away.
    QTest::newRow("away from everything")
        << QPointF(40, -130) << QPointF(0, -62) << QStringList{};
    QTest::newRow("the same point again")
        << QPointF(28, 22) << QPointF(28, 22) << QStringList{overlap, round};
}

void TestDrawContextPick::pickNearEdgesAfterAnotherPick()
{
    QFETCH(QPointF, previous);
    QFETCH(QPointF, point);
    QFETCH(QStringList, expected);

    const SceneElement::Pointer layer = newScene();
    const std::shared_ptr<RenderPanel> panel = m_context->activeRenderPanel();
    const QList<std::shared_ptr<PickStroke>> strokes{
        ring(QStringLiteral("round"), Vector2(0.0f, 0.0f), 40.0f),
        ring(QStringLiteral("overlap"), Vector2(60.0f, 0.0f), 40.0f),
        strokeThrough(QStringLiteral("wide"), Meshing::PolylineMeshing,
                      {Vector2(-100.0f, 100.0f), Vector2(100.0f, 100.0f)}, 8.0f),
        strokeThrough(QStringLiteral("spline"), Meshing::CMRSplineMeshing,
                      {Vector2(200.0f, 0.0f), Vector2(300.0f, 0.0f), Vector2(300.0f, 100.0f)},
                      1.0f),
        // Upright through x = 30 once turned about its middle.
        strokeThrough(QStringLiteral("turned"), Meshing::PolylineMeshing,
                      {Vector2(0.0f, 0.0f), Vector2(60.0f, 0.0f)}, 1.0f),
    };
    // The turned line has to stay last in the list, as it is found by its place. It is moved and
    // turned before attach(), which computes the world transform.
    strokes.last()->setPosition(Vector2(0.0f, -150.0f));
    strokes.last()->setAngle(float(M_PI) / 2.0f);
    for (const std::shared_ptr<PickStroke> &stroke : strokes) {
        attach(layer, stroke);
        stroke->Update(panel, m_context.get());
    }

    DrawContext::ElementList result;
    m_context->pickAt(Vector2(float(previous.x()), float(previous.y())), DrawContext::PickAll,
                      result);
    m_context->pickAt(Vector2(float(point.x()), float(point.y())), DrawContext::PickAll, result);
    QCOMPARE(namesOf(result), expected);

    // The same point in nearest mode must give the head of the full list. The result object is
    // used for the third time, so the pick has to drop the earlier hits.
    m_context->pickAt(Vector2(float(point.x()), float(point.y())), DrawContext::PickNearest,
                      result);
    // mid(0, 1) of an empty list is empty, so the row without hits needs no case of its own.
    QCOMPARE(namesOf(result), expected.mid(0, 1));
}

QTEST_MAIN(TestDrawContextPick)
#include "tst_drawcontextpick.moc"
