/*
 * Runs the stroke meshing code against a real OpenGL context and checks it from both ends: the
 * vertices and indices that meshes leave in the shared buffers, and the pixels and primitives that
 * drawing them gives. A typical test builds a stroke from points, has it prepared, which meshes it
 * into the shared pool, then reads the pool back or draws into a small target. The device, the
 * pool and that target live for the whole run, while the pool's fill level and the device state
 * are reset before each test. Later tests draw one outline twice, complete and reduced, and
 * compare the two images. The last ones cover the export of outlines as facets and the default
 * brush.
 */
#include "../render/GlTestContext.h"
#include "VectorCompare.h"

#include "render/BufferObject.h"
#include "render/CurveBlockRuns.h"
#include "render/CurveStepIndices.h"
#include "render/GpuProgram.h"
#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "render/MemBuffer.h"
#include "render/RenderBuffer.h"
#include "render/StatePresets.h"
#include "render/StrokeDrawParameters.h"
#include "render/Texture2D.h"
#include "render/VellumResources.h"
#include "scene/BrushDefinitionV2.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Meshing.h"
#include "scene/MeshingCMRSpline.h"
#include "scene/MeshingPathFill.h"
#include "scene/MeshingStroke.h"
#include "scene/Scene.h"
#include "scene/Stroke.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace LibVellum;

using BlockRuns = std::vector<CurveBlockRuns::Run>;
Q_DECLARE_METATYPE(std::vector<AABB>)
Q_DECLARE_METATYPE(BlockRuns)

namespace {

// The default target is as many pixels wide as init()'s projection is units wide, so the numbers
// in a stroke's points are also pixel coordinates.
constexpr int TargetSize = 64;
constexpr int ViewSize = 320;
// Part of the warning text that init() turns into a test failure.
const QRegularExpression OutsideBuffer(QStringLiteral("outside a GL buffer"));

// Builds a stroke without meshing it; prepare() must follow before its mesh is read. The tests use
// meshing type 0 for polylines with joins, 1 for a rectangle given by two opposite corners, and 2,
// the default, for a spline.
std::shared_ptr<Stroke> strokeThrough(const QList<Vector2> &points, int meshingType = 2,
                                      bool closed = false)
{
    auto stroke = std::make_shared<Stroke>(meshingType);
    for (const Vector2 &p : points)
        stroke->path()->append(p);
    stroke->path()->setClosed(closed);
    return stroke;
}

// An open spline of n points along the x axis.
std::shared_ptr<Stroke> splineOf(int n)
{
    QList<Vector2> points;
    for (int i = 0; i < n; ++i)
        points.append(Vector2(float(10 * i), 0.0f));
    return strokeThrough(points);
}

// Brings the stroke's mesh in the shared buffers up to date. The tests call it again after each
// change to a path and after a reset of the pool, because meshing() describes the last build until
// then.
void prepare(Stroke &stroke)
{
    stroke.prepareResources(nullptr);
}

// A wobbly outline away from the origin: uneven spacing, a repeated point and coordinates
// whose sums round, so that any change in the order of the arithmetic shows in the low bits.
QList<Vector2> wobblyOutline(int n)
{
    QList<Vector2> points;
    for (int i = 0; i < n; ++i) {
        // Squaring i modulo n + 7 makes the angle jump about instead of advancing evenly. With n =
        // 37, point 6 lies at 36/44 of a turn and point 7 at 49 % 44 = 5, so 5/44 of a turn.
        const float a = 6.2831853f * float(i * i % (n + 7)) / float(n + 7);
        const float r = 41.3f + 6.7f * std::sin(3.0f * float(i)) + 0.013f * float(i);
        points.append(Vector2(1234.567f + r * std::cos(a), -987.65f + 0.6f * r * std::sin(a)));
    }
    // The point is copied out before the insertion because at() refers into the list that insert()
    // shifts. The result has n + 1 points, two equal ones side by side, which gives a segment
    // whose ends coincide.
    const Vector2 repeated = points.at(n / 2);
    points.insert(n / 2, repeated);
    return points;
}

// The spline's vertex stream written out as a plain walk along its samples: every pair's curve
// point from the polynomial as it reads, each step's length added to the running distance in
// stream order.
std::vector<float> splineStreamWalked(const QList<Vector2> &points, bool closed)
{
    // The segment of block b runs from stream[b + 1] to stream[b + 2], with stream[b] and stream[b
    // + 3] shaping its ends. An open path therefore repeats its end points, and a closed one wraps
    // round. Two open points A, B give A, A, B, B and one segment; closed, they give B, A, B, A, B
    // and two segments.
    const qsizetype n = points.size();
    QList<Vector2> stream{closed ? points.last() : points.first()};
    stream.append(points);
    stream.append(closed ? points.first() : points.last());
    if (closed)
        stream.append(points.at(1));
    // A closed path has one segment for each point, an open one has one fewer. Each segment takes
    // 32 samples of two vertices, hence 64.
    const int drawn = int(closed ? n : n - 1) * 64;

    std::vector<float> values;
    float distance = 0.0f;
    Vector2 previous;
    // There are always n + 3 blocks, because the last drawn segment needs the control points of
    // the three blocks after it. An open stream holds only n + 2 points, so value() falls back to
    // the last point for the final block.
    for (qsizetype block = 0; block < n + 3; ++block) {
        const Vector2 p = stream.value(block, stream.last());
        float t = 0.0f;
        // t grows by repeated addition rather than as k / 31. The two differ in the low bits, and
        // the result is compared bit for bit, so this must stay the same kind of sum as the
        // mesh's.
        for (int k = 0; k < 32; ++k, t += 1.0f / 31.0f) {
            const int i = int(block) * 64 + 2 * k;
            float u = 0.0f;
            float d = 0.0f;
            if (i < drawn) {
                const Vector2 p0 = stream.at(block);
                const Vector2 p1 = stream.at(block + 1);
                const Vector2 p2 = stream.at(block + 2);
                const Vector2 p3 = stream.at(block + 3);
                // The cubic is the uniform Catmull-Rom polynomial: it passes through p1 at t = 0
                // and p2 at t = 1. The grouping of the terms decides how the sums round, so
                // rewriting it into an equal formula can break the comparison.
                const float t2 = t * t;
                const float t3 = t2 * t;
                const Vector2 point = p1
                    + ((p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2
                       + (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3)
                        * 0.5f;
                // The very first sample has no predecessor and keeps distance 0. The first sample
                // of a later block is measured from the last of the block before, which lies at
                // nearly the same place, so that step is close to zero.
                if (i > 0) {
                    const float dx = point.x - previous.x;
                    const float dy = point.y - previous.y;
                    distance += std::sqrt(dx * dx + dy * dy);
                }
                previous = point;
                // Beyond the drawn vertices u and distance stay 0, while the position and t are
                // still written. Those blocks only supply control points.
                u = float(i) / float(drawn);
                d = distance;
            }
            // Both vertices of a pair carry the block's control point, not the sampled curve
            // point, and differ only in the fourth value, the side of the ribbon: 0 or 1. The six
            // floats are x, y, u, side, t and distance, 24 bytes a vertex.
            values.insert(values.end(), {p.x, p.y, u, 0.0f, t, d, p.x, p.y, u, 1.0f, t, d});
        }
    }
    return values;
}

// A closed tooth-like outline of n points, about 80 x 110 units, centred on the origin, its
// points spaced unevenly as a traced outline's are.
QList<Vector2> toothOutline(int n)
{
    QList<Vector2> points;
    for (int i = 0; i < n; ++i) {
        // s stops one step short of 1, so the first point is not repeated at the end; the caller
        // closes the path instead.
        const float s = float(i) / float(n);
        // The angle's rate of change varies by a factor of 1 ± 0.04 * 2π * 3, about 0.25 to 1.75.
        // It stays positive, so the spacing is uneven but the outline never doubles back.
        const float a = 6.2831853f * (s + 0.04f * std::sin(6.2831853f * 3.0f * s));
        const float r = 1.0f + 0.08f * std::cos(2.0f * a) - 0.05f * std::sin(3.0f * a);
        points.append(Vector2(40.0f * r * std::cos(a), 55.0f * r * std::sin(a)));
    }
    return points;
}

// Primitives that a draw makes, counted by GL.
template <typename Draw>
GLuint primitivesOf(QOpenGLFunctions_4_1_Core *gl, Draw draw)
{
    // GL counts generated primitives before clipping, so triangles that lie outside the view count
    // too. That makes the number a measure of what was submitted, not of what is visible. The
    // callable must not start a query of the same kind itself, since these cannot be nested.
    GLuint query = 0;
    gl->glGenQueries(1, &query);
    gl->glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    draw();
    gl->glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    // Asking for the result waits until the GPU has finished the draw, so the count is final when
    // it is returned.
    gl->glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    gl->glDeleteQueries(1, &query);
    return count;
}

} // namespace

// Each function ending in _data supplies the rows for the test of the same name, and QTest runs
// init() and cleanup() around every row. Tests that replace the render target or the shared
// buffers must put the usual ones back, also when a check returns early, because the next test
// relies on them.
class TestStrokeMeshing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void polylineCounts_data();
    void polylineCounts();
    void polylineJoinLiesOutsideTheTurn_data();
    void polylineJoinLiesOutsideTheTurn();
    void rectangleIsABandOfTenVertices();
    void pathFillFallsBackToTheFan_data();
    void pathFillFallsBackToTheFan();
    void splineStreamAndArcLength_data();
    void splineStreamAndArcLength();
    void splineStreamIsTheCurveWalkedSampleBySample_data();
    void splineStreamIsTheCurveWalkedSampleBySample();

    void poolKeepsGrowsOrMovesAllocations();
    void resetStartsAfterTheUnitQuad();
    void meshesOfAnEarlierGenerationRebuild();
    void fullPoolStartsAGenerationAndOversizedMeshesDrawNothing();

    void rectangleDrawsFromIndexBaseZero();
    void strokeDrawsWithTheProgramOfItsKind_data();
    void strokeDrawsWithTheProgramOfItsKind();
    void solidStrokeLightsItsCurveAtItsWidth();
    void pickDrawWritesItsValueExactly();
    void onePointPolylineDrawsADot();
    void curveStepKeepsPiecesShortOnScreen_data();
    void curveStepKeepsPiecesShortOnScreen();
    void outlineDrawnWithFewerSamplesMovesNoPixel_data();
    void outlineDrawnWithFewerSamplesMovesNoPixel();
    void blockRunsKeepEveryBlockThatMayReachTheView_data();
    void blockRunsKeepEveryBlockThatMayReachTheView();
    void ribbonPartlyOutsideTheViewLightsTheSamePixels_data();
    void ribbonPartlyOutsideTheViewLightsTheSamePixels();

    void contentLayerExportsItsOutlines();
    void exportedRibbonIsMeasuredInMillimetres();
    void brushTakesTheTexturedProgram();

private:
    QOpenGLFunctions_4_1_Core *gl() const { return m_gl.core41(); }
    // Offsets in these readers are in bytes, as the meshes report their bases, while counts are in
    // elements.
    QByteArray bufferBytes(BufferObject *buffer, quint32 offset, quint32 size) const;
    std::vector<float> vertexFloats(quint32 offset, int count) const;
    std::vector<quint16> indices(quint32 offset, int count) const;
    quint32 pixel(int x, int y) const;
    // A target of ViewSize x ViewSize pixels, bound, and a projection that centres the view on
    // centre at the zooms given (pixels a unit on each axis).
    std::unique_ptr<RenderBuffer> bindView(const Vector2 &centre, float zoomX, float zoomY);

    GlTestContext m_gl;
    // Not owned through this pointer: the device is made by GraphicsDevice::create() and ended by
    // GraphicsDevice::destroy().
    GraphicsDevice *m_device = nullptr;
    std::unique_ptr<RenderBuffer> m_target;
};

void TestStrokeMeshing::initTestCase()
{
    // The order matters: the context has to be current before the device, the shared buffers or
    // the target can make GL objects. If this fails, the macro returns and none of them is made.
    QVERIFY2(m_gl.create(), m_gl.error());
    initResources();
    m_device = GraphicsDevice::create(false);
    QVERIFY(m_device);
    Meshing::createSharedBuffers(false);
    QVERIFY(Meshing::sharedVertexBuffer());
    QVERIFY(Meshing::sharedIndexBuffer());
    // The offsets in the pool tests assume pools of the full default size; only the test of a full
    // pool swaps in smaller ones.
    QCOMPARE(Meshing::sharedVertexBuffer()->size(), Meshing::VertexPoolBytes);
    QCOMPARE(Meshing::sharedIndexBuffer()->size(), Meshing::IndexPoolBytes);
    m_target = RenderBuffer::createColor(TargetSize, TargetSize);
}

void TestStrokeMeshing::cleanupTestCase()
{
    // Everything that holds GL objects goes while the context is still current, in the reverse
    // order of creation, and the context is released last.
    m_target.reset();
    Meshing::destroySharedBuffers();
    QVERIFY(!Meshing::sharedVertexBuffer());
    GraphicsDevice::destroy();
    m_gl.doneCurrent();
}

void TestStrokeMeshing::init()
{
    // No mesh may ever be mapped past the end of a buffer.
    QTest::failOnWarning(OutsideBuffer);
    // Starts a new pool generation, so that each test finds the pool empty apart from the unit
    // quads. Tests can then expect exact offsets whichever tests ran before, and meshes left from
    // earlier ones count as stale.
    Meshing::ResetGlobal();
    m_device->resetState();
    // A test that fails half way may leave another target, matrix or colour set, so all of the
    // state that the drawing tests rely on is set afresh here.
    m_device->bindRenderTarget(m_target.get());
    Matrix4 projection;
    // One unit is one pixel with y pointing up, matching the bottom-up rows of glReadPixels. Pixel
    // (10, 30) thus covers x from 10 to 11 and y from 30 to 31.
    Matrix4::ortho(0.0f, float(TargetSize), 0.0f, float(TargetSize), -1.0f, 1.0f, projection);
    m_device->setProjectionMatrix(projection);
    m_device->setViewMatrix(Matrix4());
    m_device->setColor(Color4ub::White);
    // Clearing to no colour makes an untouched pixel read as 0, which the drawing tests compare
    // with.
    m_device->setClearColor(Color4ub::NoColor);
    m_device->clear();
}

void TestStrokeMeshing::cleanup()
{
    // GL keeps an error until it is asked for, so one check here catches an error raised by any
    // call of the test, including a read past the end of a buffer.
    QCOMPARE(gl()->glGetError(), GLenum(GL_NO_ERROR));
}

QByteArray TestStrokeMeshing::bufferBytes(BufferObject *buffer, quint32 offset,
                                          quint32 size) const
{
    // The bytes start uninitialised because the read overwrites them. If GL refused the range they
    // would hold nonsense, and cleanup() would then report the GL error.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // Reading back needs the buffer bound to its own target, so this changes the current binding
    // as a side effect. Draws bind the shared buffers again themselves.
    m_device->bindBuffer(buffer);
    gl()->glGetBufferSubData(buffer->target(), GLintptr(offset), GLsizeiptr(size), bytes.data());
    return bytes;
}

std::vector<float> TestStrokeMeshing::vertexFloats(quint32 offset, int count) const
{
    // How many floats make a vertex depends on the mesh: five for polylines and rectangles (x, y,
    // normal x, normal y, distance), six for splines. Callers multiply by that number.
    const QByteArray bytes =
        bufferBytes(Meshing::sharedVertexBuffer(), offset, quint32(count) * sizeof(float));
    std::vector<float> values(static_cast<size_t>(count));
    // Copying the bytes avoids reading floats through a char pointer, whose alignment and type
    // would not fit.
    std::memcpy(values.data(), bytes.constData(), size_t(bytes.size()));
    return values;
}

std::vector<quint16> TestStrokeMeshing::indices(quint32 offset, int count) const
{
    const QByteArray bytes =
        bufferBytes(Meshing::sharedIndexBuffer(), offset, quint32(count) * sizeof(quint16));
    std::vector<quint16> values(static_cast<size_t>(count));
    std::memcpy(values.data(), bytes.constData(), size_t(bytes.size()));
    return values;
}

quint32 TestStrokeMeshing::pixel(int x, int y) const
{
    // The array is sized for the default target, so this may be used only while m_target is bound
    // and not after bindView(). Each call reads back the whole target.
    std::vector<quint8> pixels(size_t(TargetSize * TargetSize * 4));
    m_device->readPixels(GL_RGBA, pixels.data());
    quint32 value = 0;
    // The result holds the bytes R, G, B, A in memory order, the order the tests also expect of
    // Color4ub::toUInt32(). Pixel (10, 30) starts at byte (30 * 64 + 10) * 4 = 7720.
    std::memcpy(&value, &pixels[size_t((y * TargetSize + x) * 4)], 4);
    return value;
}

std::unique_ptr<RenderBuffer> TestStrokeMeshing::bindView(const Vector2 &centre, float zoomX,
                                                          float zoomY)
{
    // The caller owns the target and must keep it alive while it is bound, then bind m_target
    // again before letting it go.
    std::unique_ptr<RenderBuffer> target = RenderBuffer::createColor(ViewSize, ViewSize);
    m_device->bindRenderTarget(target.get());
    // Half the view's extent in units: at zoom 0.4 the 320 pixels show 800 units, 400 on either
    // side of the centre.
    const float halfX = 0.5f * float(ViewSize) / zoomX;
    const float halfY = 0.5f * float(ViewSize) / zoomY;
    Matrix4 projection;
    Matrix4::ortho(centre.x - halfX, centre.x + halfX, centre.y - halfY, centre.y + halfY, -1.0f,
                   1.0f, projection);
    m_device->setProjectionMatrix(projection);
    return target;
}

void TestStrokeMeshing::polylineCounts_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("vertices");
    QTest::addColumn<int>("indexCount");

    // Each segment is a quad of 4 vertices and 6 indices, and each join between two segments adds
    // 1 vertex and 3 indices. Four segments with three joins give 16 + 3 = 19 vertices and 24 + 9
    // = 33 indices. A single point still gets one quad.
    QTest::newRow("a dot") << 1 << 4 << 6;
    QTest::newRow("one segment") << 2 << 4 << 6;
    QTest::newRow("two segments") << 3 << 9 << 15;
    QTest::newRow("four segments") << 5 << 19 << 33;
}

void TestStrokeMeshing::polylineCounts()
{
    QFETCH(int, points);
    QFETCH(int, vertices);
    QFETCH(int, indexCount);

    // The points zigzag between y = 0 and y = 1, so the path really turns at each inner point.
    QList<Vector2> path;
    for (int i = 0; i < points; ++i)
        path.append(Vector2(float(5 * i), float(i % 2)));
    const auto stroke = strokeThrough(path, 0);
    prepare(*stroke);
    const MeshingStroke &mesh = *stroke->meshing();
    QCOMPARE(mesh.vertexCount(), vertices);
    QCOMPARE(mesh.indexCount(), indexCount);
    // A vertex is five floats, 20 bytes, and an index is a 16-bit number.
    QCOMPARE(mesh.vertexBytes(), quint32(20 * vertices));
    QCOMPARE(mesh.indexBytes(), quint32(2 * indexCount));
    QCOMPARE(mesh.primitiveMode(), GLenum(GL_TRIANGLES));

    // Every index stays inside the mesh.
    for (const quint16 index : indices(mesh.indexBase(), indexCount))
        QVERIFY(index < vertices);
}

void TestStrokeMeshing::polylineJoinLiesOutsideTheTurn_data()
{
    QTest::addColumn<Vector2>("last");
    QTest::addColumn<std::vector<quint16>>("join");

    // From (0, 0) to (10, 0), then up (a left turn, y up) or down (a right turn).
    QTest::newRow("left turn: -N side") << Vector2(10, 10) << std::vector<quint16>{3, 4, 6};
    // Vertices 0 to 3 belong to the first segment (start +N, start -N, end +N, end -N), 4 is the
    // join vertex and 5 to 8 belong to the second segment. The gap opens on the outer side of the
    // turn, so the join triangle links the two corners there with vertex 4.
    QTest::newRow("right turn: +N side") << Vector2(10, -10) << std::vector<quint16>{2, 4, 5};
}

void TestStrokeMeshing::polylineJoinLiesOutsideTheTurn()
{
    QFETCH(Vector2, last);
    QFETCH(std::vector<quint16>, join);

    const auto stroke = strokeThrough({{0, 0}, {10, 0}, last}, 0);
    prepare(*stroke);
    const MeshingStroke &mesh = *stroke->meshing();
    // The first segment's six indices take 12 bytes, and the join's three follow directly.
    QCOMPARE(indices(mesh.indexBase() + 12, 3), join);

    // The first segment's +N side points up; the join vertex stays on the path.
    const std::vector<float> v = vertexFloats(mesh.vertexBase(), 5 * 5);
    // Floats 2 and 3 are the normal of vertex 0, and float 8 is the y part of the normal of vertex
    // 1 on the opposite side.
    QCOMPARE(v[2], 0.0f);
    QCOMPARE(v[3], 1.0f);
    QCOMPARE(v[8], -1.0f);
    // Floats 20 to 24 are the join vertex: position (10, 0), a zero normal, so that the stroke's
    // width does not push it sideways, and distance 10, the length of the first segment.
    QCOMPARE((std::vector<float>(v.begin() + 20, v.end())),
             (std::vector<float>{10.0f, 0.0f, 0.0f, 0.0f, 10.0f}));
}

void TestStrokeMeshing::rectangleIsABandOfTenVertices()
{
    // The corners are given with the larger one first. The bounds still come out with a positive
    // half size, and the band still starts at the smaller corner.
    const auto stroke = strokeThrough({{10, 20}, {2, 4}}, 1);
    prepare(*stroke);
    const MeshingStroke &mesh = *stroke->meshing();
    // Five pairs of vertices go round the rectangle, the fifth repeating the first corner so that
    // the band closes.
    QCOMPARE(mesh.vertexCount(), 10);
    QCOMPARE(mesh.indexCount(), 10);
    QCOMPARE(mesh.bounds().center, Vector2(6, 12));
    QCOMPARE(mesh.bounds().offset, Vector2(4, 8));
    QCOMPARE(indices(mesh.indexBase(), 10),
             (std::vector<quint16>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The band closes on its first corner with the distance of the whole perimeter.
    const std::vector<float> v = vertexFloats(mesh.vertexBase(), 50);
    // Vertex 8 starts at float 40. The sides are 8 and 16 units, so the perimeter is 2 * (8 + 16)
    // = 48.
    QCOMPARE((std::vector<float>(v.begin() + 40, v.begin() + 45)),
             (std::vector<float>{2, 4, -1, -1, 48}));
}

void TestStrokeMeshing::pathFillFallsBackToTheFan_data()
{
    QTest::addColumn<QList<Vector2>>("outline");
    QTest::addColumn<bool>("fan");
    QTest::addColumn<int>("vertices");
    QTest::addColumn<int>("indexCount");

    // Four corners in order split into two triangles without any extra vertex.
    QTest::newRow("square") << QList<Vector2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}} << false << 4
                            << 6;
    // The edges (0, 0)-(10, 10) and (10, 0)-(0, 10) cross at (5, 5), so the outline cannot be cut
    // into triangles between its own corners. The fan adds a centre vertex and makes one triangle
    // for each edge: 5 vertices and 4 * 3 = 12 indices.
    QTest::newRow("crossing itself") << QList<Vector2>{{0, 0}, {10, 10}, {10, 0}, {0, 10}}
                                     << true << 5 << 12;
}

void TestStrokeMeshing::pathFillFallsBackToTheFan()
{
    QFETCH(QList<Vector2>, outline);
    QFETCH(bool, fan);
    QFETCH(int, vertices);
    QFETCH(int, indexCount);

    MeshingPathFill mesh;
    mesh.build(outline.constData(), quint32(outline.size()));
    QCOMPARE(mesh.isFan(), fan);
    QCOMPARE(mesh.vertexCount(), vertices);
    QCOMPARE(mesh.indexCount(), indexCount);
    const std::vector<float> first = vertexFloats(mesh.vertexBase(), 4);
    if (fan) {
        // The fan's first vertex is the centre of the outline, with texture coordinates in the
        // middle of their range.
        QCOMPARE(first, (std::vector<float>{5, 5, 0.5f, 0.5f}));
        QCOMPARE(indices(mesh.indexBase(), 3), (std::vector<quint16>{0, 1, 2}));
    } else {
        // Without a fan the vertices are the outline's own points, so the first is the corner (0,
        // 0) with texture coordinates (0, 0).
        QCOMPARE(first, (std::vector<float>{0, 0, 0, 0}));
    }

    // One point encloses nothing. Building again with it must also drop the counts of the previous
    // build, or the old fill would still be drawn.
    mesh.build(outline.constData(), 1);
    QCOMPARE(mesh.vertexCount(), 0);
    QCOMPARE(mesh.indexCount(), 0);
}

void TestStrokeMeshing::splineStreamAndArcLength_data()
{
    QTest::addColumn<QList<Vector2>>("points");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("drawn");

    // Two open points make one segment of 64 vertices; three closed points make three, 192
    // vertices.
    QTest::newRow("open, two points") << QList<Vector2>{{0, 0}, {20, 0}} << false << 64;
    QTest::newRow("closed, three points") << QList<Vector2>{{0, 0}, {20, 0}, {10, 15}} << true
                                          << 192;
}

void TestStrokeMeshing::splineStreamAndArcLength()
{
    QFETCH(QList<Vector2>, points);
    QFETCH(bool, closed);
    QFETCH(int, drawn);

    const auto stroke = strokeThrough(points, 2, closed);
    prepare(*stroke);
    const MeshingStroke &mesh = *stroke->meshing();
    const int n = int(points.size());
    // The stream is longer than what is drawn: for the open row it holds 5 blocks, 320 vertices,
    // of which 64 are drawn.
    QCOMPARE(mesh.vertexCount(), 64 * (n + 3));
    QCOMPARE(mesh.indexCount(), 0);
    QCOMPARE(mesh.primitiveMode(), GLenum(GL_TRIANGLE_STRIP));
    // The half width is negative, so this box is not an extent to test against, unlike the one a
    // rectangle reports.
    QVERIFY(mesh.bounds().offset.x < 0.0f);
    QCOMPARE(MeshingCMRSpline::segmentCount(*stroke->path()) * 64, drawn);
    // A strip of n vertices makes n - 2 triangles. Only the drawn vertices count, not the blocks
    // that merely supply control points.
    QCOMPARE(mesh.stlTriangleCount(*stroke), drawn - 2);

    const std::vector<float> v = vertexFloats(mesh.vertexBase(), 6 * mesh.vertexCount());
    // Fields are 0 and 1 for the position, 2 for u, 3 for the side, 4 for t and 5 for the
    // distance.
    const auto at = [&v](int vertex, int field) { return v[size_t(6 * vertex + field)]; };
    // The leading block repeats the last point of a closed path, the first of an open one.
    const Vector2 lead = closed ? points.last() : points.first();
    QCOMPARE(Vector2(at(0, 0), at(0, 1)), lead);
    // Vertex 64 opens the second block, the first one that belongs to the path itself.
    QCOMPARE(Vector2(at(64, 0), at(64, 1)), points.first());

    // Starts below zero so that the first distance, 0, passes the check that distances never
    // decrease.
    float previous = -1.0f;
    for (int i = 0; i < drawn; i += 2) {
        QCOMPARE(at(i, 2), float(i) / float(drawn));
        QCOMPARE(at(i, 3), 0.0f);
        QCOMPARE(at(i + 1, 3), 1.0f);
        QCOMPARE(at(i + 1, 5), at(i, 5));
        QVERIFY2(at(i, 5) >= previous, qPrintable(QString::number(i)));
        previous = at(i, 5);
    }
    QCOMPARE(at(0, 5), 0.0f);
    QCOMPARE(at(2, 4), 1.0f / 31.0f);
    // Vertex 62 is the last sample of the first block. Its t is a sum of 31 rounded steps, so it
    // comes near 1 without having to hit it exactly.
    QVERIFY(at(62, 4) > 0.9999f);
    QVERIFY(previous > 0.0f);
    QCOMPARE(mesh.totalLength(), previous);
    // Both curves of control points lie on the x axis here, so the length is the plain distance of
    // 20 units, give or take the rounding of the summed steps.
    if (!closed)
        QVERIFY(qAbs(mesh.totalLength() - 20.0f) < 0.01f);
}

void TestStrokeMeshing::splineStreamIsTheCurveWalkedSampleBySample_data()
{
    QTest::addColumn<QList<Vector2>>("points");
    QTest::addColumn<bool>("closed");

    QTest::newRow("open") << wobblyOutline(37) << false;
    QTest::newRow("closed") << wobblyOutline(200) << true;
    // The smallest closed path: each point is at once the neighbour before and after the other, so
    // the stream wraps round more than its own length.
    QTest::newRow("closed, two points") << QList<Vector2>{{3.1f, 4.7f}, {-8.3f, 0.9f}} << true;
}

void TestStrokeMeshing::splineStreamIsTheCurveWalkedSampleBySample()
{
    QFETCH(QList<Vector2>, points);
    QFETCH(bool, closed);

    const auto stroke = strokeThrough(points, 2, closed);
    prepare(*stroke);
    const MeshingStroke &mesh = *stroke->meshing();
    const std::vector<float> expected = splineStreamWalked(points, closed);
    QCOMPARE(size_t(6 * mesh.vertexCount()), expected.size());

    // Bit for bit: dash patterns and the curve program read these values as they are.
    const std::vector<float> actual = vertexFloats(mesh.vertexBase(), 6 * mesh.vertexCount());
    for (size_t i = 0; i < expected.size(); ++i) {
        // The bytes are compared because QCOMPARE accepts floats that are merely close, which
        // would hide a changed order of arithmetic.
        QVERIFY2(std::memcmp(&actual[i], &expected[i], sizeof(float)) == 0,
                 qPrintable(QStringLiteral("vertex %1, value %2: %3 instead of %4")
                                .arg(i / 6)
                                .arg(i % 6)
                                .arg(double(actual[i]), 0, 'g', 9)
                                .arg(double(expected[i]), 0, 'g', 9)));
    }
    const int drawn = 64 * MeshingCMRSpline::segmentCount(*stroke->path());
    // The total length has to be the distance of the last drawn vertex, not of the last vertex in
    // the stream, whose distance is 0.
    const float walked = expected[size_t(6 * (drawn - 1) + 5)];
    const float total = mesh.totalLength();
    QVERIFY(std::memcmp(&walked, &total, sizeof(float)) == 0);
}

void TestStrokeMeshing::poolKeepsGrowsOrMovesAllocations()
{
    const auto first = splineOf(2);
    const auto second = splineOf(2);
    // The size of a spline of two points: (2 + 3) blocks of 64 vertices of 24 bytes, 7680 bytes.
    const quint32 block = 5 * 64 * 24;
    prepare(*first);
    QCOMPARE(first->meshing()->vertexBase(), Meshing::UnitQuadBytes);
    // Moving a point leaves the size unchanged, so the mesh is rewritten where it is.
    first->setPathPoint(1, Vector2(30, 0));
    prepare(*first);
    QCOMPARE(first->meshing()->vertexBase(), Meshing::UnitQuadBytes);

    prepare(*second);
    QCOMPARE(second->meshing()->vertexBase(), Meshing::UnitQuadBytes + block);
    // The latest allocation grows where it is.
    second->appendPathPoint(Vector2(40, 0));
    prepare(*second);
    QCOMPARE(second->meshing()->vertexBase(), Meshing::UnitQuadBytes + block);
    QCOMPARE(Meshing::vertexEnd(), Meshing::UnitQuadBytes + block + 6 * 64 * 24);
    // An earlier one moves to the end.
    first->appendPathPoint(Vector2(50, 0));
    prepare(*first);
    QCOMPARE(first->meshing()->vertexBase(), Meshing::UnitQuadBytes + block + 6 * 64 * 24);
    // Shrinking keeps the reservation.
    first->removePathPoint(2);
    prepare(*first);
    QCOMPARE(first->meshing()->vertexBase(), Meshing::UnitQuadBytes + block + 6 * 64 * 24);
    QCOMPARE(first->meshing()->reservedVertexBytes(), 6u * 64 * 24);
}

void TestStrokeMeshing::resetStartsAfterTheUnitQuad()
{
    const auto before = splineOf(3);
    prepare(*before);
    QVERIFY(Meshing::vertexEnd() > Meshing::UnitQuadBytes);
    Meshing::ResetGlobal();
    QCOMPARE(Meshing::vertexEnd(), Meshing::UnitQuadBytes);
    QCOMPARE(Meshing::indexEnd(), 0u);

    // A polyline is used here because it also takes indices; a spline has none and could not show
    // where the index pool starts.
    const auto after = strokeThrough({{0, 0}, {5, 5}}, 0);
    prepare(*after);
    QCOMPARE(after->meshing()->vertexBase(), Meshing::UnitQuadBytes);
    QCOMPARE(after->meshing()->indexBase(), 0u);
    // The start of the vertex pool holds two quads of four vertices (x, y, u, v), one from -1 to 1
    // and one from 0 to 1. They must survive both the reset and the mesh placed behind them.
    QCOMPARE(vertexFloats(0, 32),
             (std::vector<float>{-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1,
                                 0,  0,  0, 0, 1, 0,  1, 0, 0,  1, 0, 1, 1, 1, 1, 1}));
}

void TestStrokeMeshing::meshesOfAnEarlierGenerationRebuild()
{
    const auto old = splineOf(2);
    prepare(*old);
    QVERIFY(old->meshing()->hasGeometry());
    Meshing::ResetGlobal();
    // The reset does not touch the stroke. The mesh finds out that it is stale because the pool
    // has moved on to another generation, and from then on its old offsets must not be drawn from.
    QVERIFY(old->meshing()->isStale());
    QVERIFY(!old->meshing()->hasGeometry());

    // This mesh takes exactly the place that the old one held, so a draw with the old offsets
    // would show the wrong curve.
    const auto fresh = strokeThrough({{77, 0}, {78, 0}}, 2);
    prepare(*fresh);
    QCOMPARE(fresh->meshing()->vertexBase(), Meshing::UnitQuadBytes);

    // The former last mesh grows: it must neither grow in place at byte 0 nor land on the new
    // mesh.
    old->appendPathPoint(Vector2(20, 0));
    prepare(*old);
    QCOMPARE(old->meshing()->vertexBase(), Meshing::UnitQuadBytes + 5 * 64 * 24);
    QVERIFY(!old->meshing()->isStale());
    // If the stale mesh had kept a base of 0 and grown there, the quads at the start of the pool
    // would be gone.
    QCOMPARE(vertexFloats(0, 4), (std::vector<float>{-1, -1, 0, 0}));
    // The leading block of an open spline repeats its first point, so an intact mesh starts with
    // (77, 0).
    QCOMPARE(vertexFloats(fresh->meshing()->vertexBase(), 2), (std::vector<float>{77, 0}));

    // Unchanged, it still rebuilds once at the next frame.
    Meshing::ResetGlobal();
    prepare(*fresh);
    QCOMPARE(fresh->meshing()->vertexBase(), Meshing::UnitQuadBytes);
    QVERIFY(fresh->meshing()->hasGeometry());
}

void TestStrokeMeshing::fullPoolStartsAGenerationAndOversizedMeshesDrawNothing()
{
    const quint32 block = 5 * 64 * 24;
    Meshing::destroySharedBuffers();
    // Runs on every way out, including a failed check, so that later tests get the full pool back.
    const auto restore = qScopeGuard([] {
        Meshing::destroySharedBuffers();
        Meshing::createSharedBuffers(false);
    });
    // Room for one and a half splines of two points: the first fits, and the second must start a
    // new generation.
    Meshing::createSharedBuffers(Meshing::UnitQuadBytes + block + block / 2, 4096);

    const auto first = splineOf(2);
    const auto second = strokeThrough({{66, 0}, {67, 0}});
    prepare(*first);
    QCOMPARE(first->meshing()->vertexBase(), Meshing::UnitQuadBytes);
    const quint32 generation = Meshing::generation();
    prepare(*second);
    QCOMPARE(Meshing::generation(), generation + 1);
    // The pool restarts from its beginning, so the second mesh replaces the first, which turns
    // stale at once.
    QCOMPARE(second->meshing()->vertexBase(), Meshing::UnitQuadBytes);
    QVERIFY(second->meshing()->hasGeometry());
    QVERIFY(first->meshing()->isStale());

    // Drawing the stale mesh rebuilds it in the new generation first.
    first->render(m_target.get());
    QVERIFY(first->meshing()->hasGeometry());
    // The pool holds only one of the two, so rebuilding the first pushes the second out in turn.
    QVERIFY(second->meshing()->isStale());

    // Forty points need 43 * 64 * 24 = 66048 bytes, more than the whole pool, so starting another
    // generation would not help.
    const auto huge = splineOf(40);
    // Besides keeping the warning out of the log, this makes the test fail if it never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not fit")));
    prepare(*huge);
    QVERIFY(!huge->meshing()->hasGeometry());
    // With no program set beforehand, finding none afterwards shows that neither call got as far
    // as drawing.
    GraphicsDevice::setCurrentProgram(nullptr);
    huge->render(m_target.get());
    huge->drawForPicking(1);
    QCOMPARE(GraphicsDevice::currentProgram(), nullptr);
    // One warning, not one per frame.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("does not fit")));
    // Changing the path forces another attempt at a mesh that is still too large, which must fail
    // quietly this time.
    huge->appendPathPoint(Vector2(500, 0));
    prepare(*huge);
}

void TestStrokeMeshing::rectangleDrawsFromIndexBaseZero()
{
    const auto box = strokeThrough({{10, 10}, {50, 50}}, 1);
    prepare(*box);
    // An index base of 0 is a valid place, the first in the pool, and must not be taken to mean
    // that the mesh has no indices.
    QCOMPARE(box->meshing()->indexBase(), 0u);
    GraphicsDevice::setCurrentProgram(nullptr);
    box->render(m_target.get());
    QCOMPARE(GraphicsDevice::currentProgram(),
             m_device->shaders()->program(GraphicsShaders::StrokeSolidProgram));
    // Pixel (10, 30) lies on the left side of the box and (30, 30) in its middle, which stays
    // empty because only the border is drawn.
    QVERIFY(pixel(10, 30) != 0);
    QCOMPARE(pixel(30, 30), 0u);
}

void TestStrokeMeshing::strokeDrawsWithTheProgramOfItsKind_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("brushed");
    QTest::addColumn<int>("lineStyle");
    QTest::addColumn<bool>("picking");
    QTest::addColumn<int>("program");

    // Marks the rows in which nothing may be drawn, so no program may be set.
    const int none = -1;
    QTest::newRow("solid") << 3 << false << 1 << false << int(GraphicsShaders::CurveSolidProgram);
    QTest::newRow("dashed") << 3 << false << 2 << false
                            << int(GraphicsShaders::CurveDashedProgram);
    // Picking ignores the dashes, so the gaps of a dashed line can be hit as well.
    QTest::newRow("dashed, picked solid") << 3 << false << 2 << true
                                          << int(GraphicsShaders::CurveSolidProgram);
    QTest::newRow("brushed") << 4 << true << 1 << false << int(GraphicsShaders::SmudgeProgram);
    QTest::newRow("brushed, picked") << 4 << true << 1 << true
                                     << int(GraphicsShaders::CurveSolidProgram);
    // A brushed stroke needs at least four points. With fewer it is not drawn, and picking skips
    // it too, so that nothing invisible can be hit.
    QTest::newRow("brushed, three points") << 3 << true << 1 << false << none;
    QTest::newRow("brushed, three points, picked") << 3 << true << 1 << true << none;
    QTest::newRow("one point") << 1 << false << 1 << false << none;
}

void TestStrokeMeshing::strokeDrawsWithTheProgramOfItsKind()
{
    QFETCH(int, points);
    QFETCH(bool, brushed);
    QFETCH(int, lineStyle);
    QFETCH(bool, picking);
    QFETCH(int, program);

    const auto stroke = splineOf(points);
    stroke->setBrushLineStyle(lineStyle);
    if (brushed)
        stroke->setBrush(std::make_shared<BrushDefinitionV2>());
    prepare(*stroke);
    // Cleared first, so that a program left from an earlier draw cannot pass for the one this
    // stroke chose.
    GraphicsDevice::setCurrentProgram(nullptr);
    if (picking)
        stroke->drawForPicking(7);
    else
        stroke->render(m_target.get());
    QCOMPARE(GraphicsDevice::currentProgram(),
             program < 0 ? nullptr : m_device->shaders()->program(program));
    // The brush's texture has to be on unit 1 when the brush program draws. Picking uses the solid
    // program, which is why those rows are left out.
    if (brushed && !picking && program >= 0)
        QCOMPARE(m_device->textureOnUnit(1), stroke->brush()->brushTexture);
    // Whatever colour a draw uses, it has to put the device's colour back, or the next thing drawn
    // would be tinted.
    QCOMPARE(m_device->color(), Color4ub::White);
}

void TestStrokeMeshing::solidStrokeLightsItsCurveAtItsWidth()
{
    // Effective radius 1: a ribbon two pixels wide centred on y = 32.
    const auto stroke = strokeThrough({{8, 32}, {56, 32}});
    stroke->setBrushColor(Color4ub(255, 0, 0, 255));
    prepare(*stroke);
    stroke->render(m_target.get());
    const quint32 red = Color4ub(255, 0, 0, 255).toUInt32();
    for (const int x : {12, 32, 50}) {
        // The ribbon covers y from 31 to 33, which is the pixel rows 31 and 32.
        QCOMPARE(pixel(x, 31), red);
        QCOMPARE(pixel(x, 32), red);
        QCOMPARE(pixel(x, 29), 0u);
        QCOMPARE(pixel(x, 34), 0u);
    }
    // The curve ends at x = 56, so nothing may be lit beyond it.
    QCOMPARE(pixel(60, 32), 0u);

    // Inactive strokes draw nothing.
    m_device->clear();
    stroke->setActive(false, false);
    stroke->render(m_target.get());
    QCOMPARE(pixel(32, 32), 0u);
}

void TestStrokeMeshing::pickDrawWritesItsValueExactly()
{
    const auto stroke = strokeThrough({{8, 20}, {56, 40}}, 0);
    // An inactive stroke is not rendered but must still answer to picking.
    stroke->setActive(false, false);
    prepare(*stroke);
    // An unusual colour shows both that picking does not mix it into the value and that it is
    // restored afterwards.
    m_device->setColor(Color4ub(9, 9, 9, 9));
    // On a little-endian machine these are the bytes 0x12, 0x34, 0x56, 0xff for R, G, B, A. All
    // four differ, so swapped channels or blending would show.
    const quint32 value = 0xff563412u;
    stroke->drawForPicking(value);
    // The line runs from (8, 20) to (56, 40), and (32, 30) is its midpoint.
    QCOMPARE(pixel(32, 30), value);
    QCOMPARE(m_device->color(), Color4ub(9, 9, 9, 9));
}

void TestStrokeMeshing::onePointPolylineDrawsADot()
{
    const auto dot = strokeThrough({{32, 32}}, 0);
    prepare(*dot);
    dot->render(m_target.get());
    const quint32 white = Color4ub::White.toUInt32();
    // The dot's centre (32, 32) is the corner where pixels 31 and 32 meet, so both are lit.
    QCOMPARE(pixel(31, 31), white);
    QCOMPARE(pixel(32, 32), white);
    QCOMPARE(pixel(35, 32), 0u);
    QCOMPARE(pixel(32, 28), 0u);
}

void TestStrokeMeshing::curveStepKeepsPiecesShortOnScreen_data()
{
    QTest::addColumn<float>("samplePixels");
    QTest::addColumn<int>("step");

    // 1.5 / 0.01 would allow a step of 150, but it is capped at 31, the distance between the first
    // and last of a block's 32 samples.
    QTest::newRow("far out: the block's two ends") << 0.01f << 31;
    QTest::newRow("twenty samples in 1.5 pixels") << 0.075f << 20;
    // The largest whole number of samples that fits in 1.5 pixels is taken: 20 * 0.075 = 1.5
    // exactly reaches the limit, 3 * 0.49 = 1.47 stays below it, and 2 * 0.76 = 1.52 is already
    // too long.
    QTest::newRow("just under a third of 1.5 pixels") << 0.49f << 3;
    QTest::newRow("just over half of 1.5 pixels") << 0.76f << 1;
    QTest::newRow("samples farther apart than 1.5 pixels") << 4.0f << 1;
    // Without a usable length there is no basis for leaving samples out, so zero, negative,
    // infinite and undefined values all fall back to drawing every one.
    QTest::newRow("unknown") << 0.0f << 1;
    QTest::newRow("negative") << -1.0f << 1;
    QTest::newRow("not a number") << std::nanf("") << 1;
    QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 1;
}

void TestStrokeMeshing::curveStepKeepsPiecesShortOnScreen()
{
    QFETCH(float, samplePixels);
    QFETCH(int, step);

    QCOMPARE(CurveStepIndices::stepFor(samplePixels, MeshingCMRSpline::Subdivisions), step);
    // At a step of 1 the limit need not hold: samples 4 pixels apart cannot be drawn any finer
    // than they are.
    if (step > 1)
        QVERIFY(float(step) * samplePixels <= CurveStepIndices::MaxPiecePixels);
}

void TestStrokeMeshing::outlineDrawnWithFewerSamplesMovesNoPixel_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<float>("zoomX");
    QTest::addColumn<float>("zoomY");
    QTest::addColumn<float>("angle");

    // A dense traced outline and one of a dozen points as the default smile's are, each at
    // three zooms (in pixels a unit) at which fewer samples are drawn; the last rows stretch
    // the view unevenly and turn the outline.
    QTest::newRow("dense, zoom 0.4") << 200 << 0.4f << 0.4f << 0.0f;
    QTest::newRow("dense, zoom 1.3") << 200 << 1.3f << 1.3f << 0.0f;
    QTest::newRow("dense, zoom 2.6") << 200 << 2.6f << 2.6f << 0.0f;
    QTest::newRow("sparse, zoom 0.15") << 12 << 0.15f << 0.15f << 0.0f;
    QTest::newRow("sparse, zoom 0.25") << 12 << 0.25f << 0.25f << 0.0f;
    QTest::newRow("sparse, zoom 0.4") << 12 << 0.4f << 0.4f << 0.0f;
    QTest::newRow("dense, stretched and turned") << 200 << 0.9f << 2.4f << 0.6f;
    QTest::newRow("sparse, stretched and turned") << 12 << 0.35f << 0.15f << -0.6f;
}

void TestStrokeMeshing::outlineDrawnWithFewerSamplesMovesNoPixel()
{
    QFETCH(int, points);
    QFETCH(float, zoomX);
    QFETCH(float, zoomY);
    QFETCH(float, angle);

    constexpr int Size = ViewSize;
    const std::unique_ptr<RenderBuffer> target = bindView(Vector2(), zoomX, zoomY);
    // Declared after the target, so it runs first on the way out: m_target is bound again before
    // the larger target is destroyed.
    const auto finish = qScopeGuard([this] { m_device->bindRenderTarget(m_target.get()); });

    const auto outline = strokeThrough(toothOutline(points), 2, true);
    outline->setAngle(angle);
    prepare(*outline);
    const Stroke &stroke = *outline;
    const MeshingStroke &mesh = *stroke.meshing();
    // A length of 0 would mean "unknown" and switch the reduction off, and the two drawings below
    // would be the same.
    QVERIFY(mesh.longestSampleStep() > 0.0f);
    // A closed outline has as many segments as points; 200 points give 12800 vertices and, as one
    // strip, 12798 triangles.
    const int count = MeshingCMRSpline::VerticesPerBlock * points;

    // One draw of the outline as Stroke::render() makes it, with the parameters given; the
    // image it leaves, one byte a pixel: lit or not.
    const auto draw = [&](const StrokeDrawParameters &parameters) {
        m_device->clear();
        m_device->setColor(Color4ub::White);
        // The blend mode is only noted here. It takes effect with applyState(), which therefore
        // has to come before the draw.
        m_device->setPendingBlend(BlendAlpha);
        m_device->setViewMatrix(stroke.worldMatrix());
        Meshing::bindSharedBuffers();
        m_device->applyState();
        const GLuint primitives = primitivesOf(gl(), [&] {
            m_device->shaders()->drawCurveStroke(parameters, mesh.primitiveMode(),
                                                 mesh.vertexBase(), count, false);
        });
        std::vector<quint8> rgba(size_t(Size * Size * 4));
        m_device->readPixels(GL_RGBA, rgba.data());
        std::vector<quint8> lit(size_t(Size * Size));
        for (size_t i = 0; i < lit.size(); ++i)
            lit[i] = rgba[4 * i + 3] != 0 ? 1 : 0;
        return std::make_pair(primitives, lit);
    };

    StrokeDrawParameters everySample = stroke.drawParameters();
    // Setting the length to 0 makes the draw take a step of 1, which gives the reference image.
    everySample.longestSampleStep = 0.0f;
    const auto [fullPrimitives, full] = draw(everySample);
    const auto [reducedPrimitives, reduced] = draw(stroke.drawParameters());
    QCOMPARE(fullPrimitives, GLuint(count - 2));
    // Fewer samples were drawn, and the pick pass still draws every one.
    QVERIFY2(reducedPrimitives < fullPrimitives,
             qPrintable(QStringLiteral("%1 of %2").arg(reducedPrimitives).arg(fullPrimitives)));
    m_device->setViewMatrix(stroke.worldMatrix());
    // This draws over the last image, which no longer matters since its pixels were already
    // copied; only the number of primitives is of interest.
    QCOMPARE(primitivesOf(gl(), [&] { outline->drawForPicking(0xffffffffu); }), fullPrimitives);

    // Each pixel that one drawing lights and the other does not touches a pixel both light:
    // the edge moved by less than a pixel. And such pixels are rare.
    const auto at = [](const std::vector<quint8> &image, int x, int y) {
        return x >= 0 && y >= 0 && x < Size && y < Size && image[size_t(y * Size + x)] != 0;
    };
    int litPixels = 0;
    int differing = 0;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            litPixels += at(full, x, y) ? 1 : 0;
            if (at(full, x, y) == at(reduced, x, y))
                continue;
            ++differing;
            bool touchesBoth = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx)
                    touchesBoth = touchesBoth || (at(full, x + dx, y + dy) && at(reduced, x + dx, y + dy));
            }
            QVERIFY2(touchesBoth, qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        }
    }
    // Two empty images would agree perfectly, so the outline must have left a fair number of
    // pixels.
    QVERIFY(litPixels > 50);
    // At most one differing pixel for every fifty lit ones: 1000 lit pixels allow 20.
    QVERIFY2(differing * 50 <= litPixels,
             qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(litPixels)));
}

// A square box of the given half size about a point, in device coordinates.
AABB boxAt(float x, float y, float half = 0.05f)
{
    AABB box;
    // A default box is invalid, and one invalid box makes the selection keep every block.
    box.valid = true;
    box.center = Vector2(x, y);
    box.offset = Vector2(half, half);
    return box;
}

void TestStrokeMeshing::blockRunsKeepEveryBlockThatMayReachTheView_data()
{
    QTest::addColumn<std::vector<AABB>>("boxes");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<float>("w");
    QTest::addColumn<float>("halfWidth");
    QTest::addColumn<BlockRuns>("runs");

    // An identity matrix and a viewport of 100 x 100 pixels: a pixel is 0.02 device units.
    const AABB inside = boxAt(0.0f, 0.0f);
    const AABB right = boxAt(5.0f, 0.0f);
    // A run is the first block and the number of blocks. With this matrix the view covers -1 to 1
    // on both axes.
    QTest::newRow("every block inside") << std::vector<AABB>{inside, inside, inside} << 3 << 1.0f
                                        << 1.0f << BlockRuns{{0, 3}};
    // Blocks 0 and 4 are in view. Blocks 1 and 3 stay because the strip joins them to those two,
    // and only block 2, with no neighbour in view, is dropped: blocks 0 and 1, then 3 and 4.
    QTest::newRow("the far ones left out, their neighbours kept")
        << std::vector<AABB>{inside, right, right, right, inside} << 5 << 1.0f << 1.0f
        << BlockRuns{{0, 2}, {3, 2}};
    QTest::newRow("every block outside") << std::vector<AABB>{right, right} << 2 << 1.0f << 1.0f
                                         << BlockRuns{};
    // Neither box reaches the view, but the triangles between them cross its corner.
    QTest::newRow("two outside whose triangles cross a corner")
        << std::vector<AABB>{boxAt(-3.0f, 0.8f), boxAt(0.8f, 3.0f), boxAt(5.0f, 5.0f)} << 3
        << 1.0f << 1.0f << BlockRuns{{0, 2}};
    // 2.5 pixels right of the view's edge: the ribbon's half width and the margin reach in, or
    // the margin alone does not.
    QTest::newRow("the ribbon reaches in") << std::vector<AABB>{boxAt(1.05f, 0.0f, 0.0f)} << 1
                                           << 1.0f << 1.0f << BlockRuns{{0, 1}};
    // The box is a single point at 1.05, 0.05 beyond the edge, and 0.05 / 0.02 = 2.5 pixels. With
    // no half width only the margin is left, and it falls short.
    QTest::newRow("a thin ribbon stays out") << std::vector<AABB>{boxAt(1.05f, 0.0f, 0.0f)} << 1
                                             << 1.0f << 0.0f << BlockRuns{};
    // With a negative w the projected boxes mean nothing, so no block can be ruled out.
    QTest::newRow("behind the eye: every block") << std::vector<AABB>{right, right} << 2 << -1.0f
                                                 << 1.0f << BlockRuns{{0, 2}};
    // Boxes that do not cover every block, or that are not valid, cannot rule anything out either,
    // and the whole strip is drawn as one run.
    QTest::newRow("fewer boxes than blocks: every block")
        << std::vector<AABB>{right} << 2 << 1.0f << 1.0f << BlockRuns{{0, 2}};
    QTest::newRow("an invalid box: every block")
        << std::vector<AABB>{right, AABB()} << 2 << 1.0f << 1.0f << BlockRuns{{0, 2}};
    QTest::newRow("no blocks") << std::vector<AABB>{} << 0 << 1.0f << 1.0f << BlockRuns{};
}

void TestStrokeMeshing::blockRunsKeepEveryBlockThatMayReachTheView()
{
    QFETCH(std::vector<AABB>, boxes);
    QFETCH(int, blocks);
    QFETCH(float, w);
    QFETCH(float, halfWidth);
    QFETCH(BlockRuns, runs);

    Matrix4 matrix;
    // The last element scales w alone, so -1 puts every point behind the eye while the rest stays
    // the identity.
    matrix.m[15] = w;
    QVERIFY(CurveBlockRuns::runs(boxes, blocks, matrix, 100, 100, halfWidth) == runs);
}

void TestStrokeMeshing::ribbonPartlyOutsideTheViewLightsTheSamePixels_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<Vector2>("viewCentre");
    QTest::addColumn<float>("halfWidth");
    QTest::addColumn<int>("renderMode");
    QTest::addColumn<bool>("shadow");
    QTest::addColumn<bool>("everySample");
    QTest::addColumn<bool>("fewer");

    // The tooth outline spans about 88 x 121 units about the origin; the view is 320 pixels
    // square at the zoom given (pixels a unit), centred where given.
    constexpr int Centred = StrokeDrawParameters::CentredRibbon;
    constexpr int Normal = StrokeDrawParameters::NormalSideRibbon;
    QTest::newRow("dense, across the left edge, zoom 1.3")
        << 200 << 1.3f << Vector2(130.0f, 0.0f) << 2.0f << Centred << false << false << true;
    // Drawing every sample switches off the thinning within blocks, so this row tests the choice
    // of blocks on its own.
    QTest::newRow("dense, across the left edge, every sample")
        << 200 << 1.3f << Vector2(130.0f, 0.0f) << 2.0f << Centred << false << true << true;
    QTest::newRow("dense, a corner in view, zoom 2.6")
        << 200 << 2.6f << Vector2(70.0f, 90.0f) << 2.0f << Centred << false << false << true;
    QTest::newRow("sparse, across the top edge, zoom 0.4")
        << 12 << 0.4f << Vector2(0.0f, 420.0f) << 2.0f << Centred << false << false << true;
    // The view's right edge is at -170 + 160 / 1.3, about -47, while the outline reaches only to
    // about -44. Nothing but the ribbon's 40 units of half width brings it into view.
    QTest::newRow("wide ribbon outside, only its width in view")
        << 200 << 1.3f << Vector2(-170.0f, 0.0f) << 40.0f << Centred << false << false << true;
    QTest::newRow("mouth shadow across the right edge")
        << 200 << 1.3f << Vector2(-150.0f, 30.0f) << 60.0f << Normal << true << true << true;
    QTest::newRow("wholly outside") << 200 << 1.3f << Vector2(400.0f, 0.0f) << 2.0f << Centred
                                    << false << false << true;
    // Nothing can be left out here, so both drawings must make the same number of primitives.
    QTest::newRow("wholly inside") << 200 << 1.3f << Vector2(0.0f, 0.0f) << 2.0f << Centred
                                   << false << false << false;
}

void TestStrokeMeshing::ribbonPartlyOutsideTheViewLightsTheSamePixels()
{
    QFETCH(int, points);
    QFETCH(float, zoom);
    QFETCH(Vector2, viewCentre);
    QFETCH(float, halfWidth);
    QFETCH(int, renderMode);
    QFETCH(bool, shadow);
    QFETCH(bool, everySample);
    QFETCH(bool, fewer);

    constexpr int Size = ViewSize;
    const std::unique_ptr<RenderBuffer> target = bindView(viewCentre, zoom, zoom);
    const auto finish = qScopeGuard([this] { m_device->bindRenderTarget(m_target.get()); });

    const auto outline = strokeThrough(toothOutline(points), 2, true);
    prepare(*outline);
    const Stroke &stroke = *outline;
    const MeshingStroke &mesh = *stroke.meshing();
    // One box for each drawn block. Fewer would make the draw keep every block, and the comparison
    // would test nothing.
    QCOMPARE(mesh.blockBounds().size(), size_t(points));
    const int count = MeshingCMRSpline::VerticesPerBlock * points;

    // One draw of the ribbon with the parameters given: the primitives it makes and the image
    // it leaves, colours and all.
    const auto draw = [&](const StrokeDrawParameters &parameters) {
        m_device->clear();
        m_device->setColor(Color4ub(200, 120, 40, 255));
        m_device->setPendingBlend(BlendAlpha);
        m_device->setViewMatrix(stroke.worldMatrix());
        Meshing::bindSharedBuffers();
        m_device->applyState();
        const GLuint primitives = primitivesOf(gl(), [&] {
            if (shadow) {
                m_device->shaders()->drawMouthShadow(parameters, mesh.primitiveMode(),
                                                     mesh.vertexBase(), count);
            } else {
                m_device->shaders()->drawCurveStroke(parameters, mesh.primitiveMode(),
                                                     mesh.vertexBase(), count, false);
            }
        });
        std::vector<quint8> rgba(size_t(Size * Size * 4));
        m_device->readPixels(GL_RGBA, rgba.data());
        return std::make_pair(primitives, rgba);
    };

    StrokeDrawParameters parameters = stroke.drawParameters();
    parameters.width = halfWidth;
    parameters.renderMode = renderMode;
    // The mouth shadow draw also takes the bounds of the path; the other rows carry them along
    // unused.
    parameters.shadowBounds = stroke.path()->boundingBox();
    if (everySample)
        parameters.longestSampleStep = 0.0f;
    // Only the boxes differ between the two draws. The sample step is the same in both, so any
    // difference in pixels comes from leaving out blocks.
    StrokeDrawParameters everySegment = parameters;
    everySegment.blockBounds = {};
    const auto [allPrimitives, all] = draw(everySegment);
    const auto [keptPrimitives, kept] = draw(parameters);

    int differing = 0;
    int lit = 0;
    for (size_t i = 0; i < all.size(); i += 4) {
        lit += all[i + 3] != 0 ? 1 : 0;
        // All four channels have to match exactly: blocks that are left out must not have touched
        // a single pixel.
        differing += std::memcmp(&all[i], &kept[i], 4) != 0 ? 1 : 0;
    }
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 of %2 lit pixels differ")
                                            .arg(differing)
                                            .arg(lit)));
    // Guards against a selection that keeps everything, which would pass the pixel comparison
    // without saving any work.
    if (fewer) {
        QVERIFY2(keptPrimitives < allPrimitives,
                 qPrintable(QStringLiteral("%1 of %2").arg(keptPrimitives).arg(allPrimitives)));
    } else {
        QCOMPARE(keptPrimitives, allPrimitives);
    }
    // The ribbon is in view, or nothing at all was drawn.
    QVERIFY(lit > 50 || keptPrimitives == 0);
}

void TestStrokeMeshing::contentLayerExportsItsOutlines()
{
    const auto scene = std::make_shared<Scene>();
    const auto layer = scene->newContentLayer();
    scene->setActiveContentLayer(layer);
    const auto design = layer->addDesignLayer();
    const auto outline = strokeThrough({{0, 0}, {20, 0}, {10, 15}}, 2, true);
    design->addChild(outline);
    // Strokes of other classes and hidden ones are not outlines.
    class Guide : public Stroke
    {
    public:
        // The export goes by this type, so a guide is skipped although it is a visible stroke with
        // a mesh of its own.
        int elementType() const override { return GuideLineType; }
    };
    const auto guide = std::make_shared<Guide>();
    guide->path()->append(Vector2(0, 0));
    guide->path()->append(Vector2(5, 0));
    design->addChild(guide);
    const auto hidden = strokeThrough({{0, 0}, {20, 0}});
    hidden->setActive(false, false);
    design->addChild(hidden);

    const auto output = MemBuffer::createWritable();
    QVERIFY(scene->forActiveContentLayer(*output, "Created with Glimora"));
    const QByteArray bytes = output->writtenBytes();
    // A binary STL file is an 80-byte header, a 4-byte count and 50 bytes for each facet. The
    // closed outline has 3 * 64 = 192 drawn vertices, so 190 facets; the guide and the hidden
    // stroke add none.
    QCOMPARE(bytes.size(), 84 + 190 * 50);
    QCOMPARE(bytes.left(80), QByteArray("Created with Glimora").leftJustified(80, '\0'));
    quint32 count = 0;
    // The count follows the header at byte 80. It is copied out as raw bytes, which takes the
    // machine to be little-endian as the format is.
    std::memcpy(&count, bytes.constData() + 80, 4);
    QCOMPARE(count, 190u);

    // A rectangle on the layer itself comes first with its eight facets.
    layer->addChild(strokeThrough({{0, 0}, {4, 4}}, 1));
    const auto again = MemBuffer::createWritable();
    QVERIFY(scene->forActiveContentLayer(*again, "Created with Glimora"));
    // The rectangle's band of 10 vertices makes 10 - 2 = 8 facets.
    QCOMPARE(again->writtenBytes().size(), 84 + (8 + 190) * 50);

    const auto empty = std::make_shared<Scene>();
    // Without an active content layer there is nothing to export, and the call reports failure.
    QVERIFY(!empty->forActiveContentLayer(*MemBuffer::createWritable(), "x"));
}

void TestStrokeMeshing::exportedRibbonIsMeasuredInMillimetres()
{
    const auto scene = std::make_shared<Scene>();
    const auto layer = scene->newContentLayer();
    scene->setActiveContentLayer(layer);
    scene->setMeasurementScale(0.1f);
    const auto outline = strokeThrough({{0, 0}, {100, 0}});
    // The new content layer already comes with a design layer, so none has to be added.
    layer->designLayers().first()->addChild(outline);

    const auto output = MemBuffer::createWritable();
    QVERIFY(scene->forActiveContentLayer(*output, ""));
    float facet[12];
    // A facet starts behind the 84 bytes of header and count with twelve floats: the normal, then
    // three corners of x, y and z. Its last two bytes are not read.
    std::memcpy(facet, output->writtenBytes().constData() + 84, sizeof(facet));
    QCOMPARE((std::vector<float>(facet, facet + 3)), (std::vector<float>{0, 0, 1}));
    // The first two corners lie across the ribbon, in the x-z plane.
    QCOMPARE(facet[4], 0.0f);
    QCOMPARE(facet[7], 0.0f);
    // Floats 3 to 5 are the first corner and 6 to 8 the second. The ribbon is 2 units wide, twice
    // its radius of 1, and at 0.1 mm a unit that makes 0.2 mm.
    const float across = std::hypot(facet[6] - facet[3], facet[8] - facet[5]);
    QVERIFY2(qAbs(across - 0.2f) < 1e-5f, qPrintable(QString::number(across)));
}

void TestStrokeMeshing::brushTakesTheTexturedProgram()
{
    // A brush fetches its program and texture when it is constructed, so the device has to exist
    // by then.
    const BrushDefinitionV2 brush;
    QCOMPARE(brush.program, m_device->shaders()->program(GraphicsShaders::TexturedProgram));
    QVERIFY(brush.brushTexture);
    QVERIFY(brush.brushTexture->width() > 0);
}

QTEST_MAIN(TestStrokeMeshing)
#include "tst_strokemeshing.moc"
