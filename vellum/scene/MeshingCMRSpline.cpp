#include "scene/MeshingCMRSpline.h"

#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "render/IOBuffer.h"
#include "render/VellumLogging.h"
#include "scene/Scene.h"
#include "scene/Stroke.h"

namespace LibVellum {

namespace {

struct SplineVertex
{
    float x;
    float y;
    float u;
    float side;
    float t;
    float distance;
};
static_assert(sizeof(SplineVertex) == MeshingCMRSpline::VertexSize);

// The half width of the exported ribbon in millimetres.
constexpr float StlHalfWidth = 0.1f;

} // namespace

MeshingCMRSpline::MeshingCMRSpline()
    : MeshingStroke(CMRSplineMeshing, GL_TRIANGLE_STRIP)
{
}

int MeshingCMRSpline::controlPointsPerSegment() const
{
    return ControlPoints;
}

int MeshingCMRSpline::subdivisionCount() const
{
    return Subdivisions;
}

int MeshingCMRSpline::segmentCount(const Path &path)
{
    return path.isClosed() ? path.pointCount() : path.pointCount() - 1;
}

std::vector<Vector2> MeshingCMRSpline::controlStream(const Path &path)
{
    const int n = path.pointCount();
    std::vector<Vector2> stream;
    if (n == 0)
        return stream;
    stream.reserve(size_t(n + 3));
    stream.push_back(path.isClosed() ? path.pointAt(n - 1) : path.pointAt(0));
    stream.insert(stream.end(), path.begin(), path.end());
    stream.push_back(path.isClosed() ? path.pointAt(0) : path.pointAt(n - 1));
    if (path.isClosed() && n > 1)
        stream.push_back(path.pointAt(1));
    return stream;
}

Vector2 MeshingCMRSpline::evaluate(const Vector2 &p0, const Vector2 &p1, const Vector2 &p2,
                                   const Vector2 &p3, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return p1
        + ((p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2
           + (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3)
        * 0.5f;
}

const std::array<float, MeshingCMRSpline::Subdivisions> &MeshingCMRSpline::sampleParameters()
{
    // Repeated addition, as the stream has always been written: the last value is just about 1.
    static const std::array<float, Subdivisions> parameters = [] {
        std::array<float, Subdivisions> values{};
        float t = 0.0f;
        for (float &value : values) {
            value = t;
            t += 1.0f / float(Subdivisions - 1);
        }
        return values;
    }();
    return parameters;
}

void MeshingCMRSpline::build(const Stroke &stroke)
{
    const Path &path = *stroke.path();
    const int n = path.pointCount();
    if (n < 2)
        return;
    const int blocks = n + 3;
    void *memory = nullptr;
    quint16 *unusedIndices = nullptr;
    if (!reserveAndMap(blocks * VerticesPerBlock, VertexSize, 0, &memory, &unusedIndices)) {
        qCDebug(lcVellum, "CRITICAL ERROR: Stroke %u VBO is null", stroke.elementId());
        return;
    }
    auto *vertices = static_cast<SplineVertex *>(memory);
    const std::vector<Vector2> stream = controlStream(path);
    const auto &parameters = sampleParameters();
    const int drawn = segmentCount(path) * VerticesPerBlock;

    float distance = 0.0f;
    Vector2 previous;
    for (int block = 0; block < blocks; ++block) {
        // The unwritten fourth block of an open path is read by nothing.
        const Vector2 p = block < int(stream.size()) ? stream[size_t(block)] : stream.back();
        for (int k = 0; k < Subdivisions; ++k) {
            const int i = block * VerticesPerBlock + 2 * k;
            float u = 0.0f;
            if (i < drawn) {
                const Vector2 point = evaluate(stream[size_t(block)], stream[size_t(block + 1)],
                                               stream[size_t(block + 2)],
                                               stream[size_t(block + 3)], parameters[size_t(k)]);
                if (i > 0)
                    distance += Vector2::distance(point, previous);
                previous = point;
                u = float(i) / float(drawn);
            }
            const float d = i < drawn ? distance : 0.0f;
            vertices[i] = {p.x, p.y, u, 0.0f, parameters[size_t(k)], d};
            vertices[i + 1] = {p.x, p.y, u, 1.0f, parameters[size_t(k)], d};
        }
    }
    m_totalLength = distance;
    unmapAll();
}

bool MeshingCMRSpline::hitTest(const Stroke &stroke, const Vector2 &p, float tolerance) const
{
    const Path &path = *stroke.path();
    const int n = path.pointCount();
    if (n == 0)
        return false;
    const float r = tolerance * stroke.brushRadius();
    for (int i = 0; i + 1 < n; ++i) {
        if (segmentHit(path.pointAt(i), path.pointAt(i + 1), p, r))
            return true;
    }
    return path.isClosed() && segmentHit(path.pointAt(n - 1), path.pointAt(0), p, r);
}

void MeshingCMRSpline::render(const Stroke &stroke) const
{
    const int n = stroke.path()->pointCount();
    if (n < 2 || !hasGeometry())
        return;
    GraphicsShaders *shaders = GraphicsDevice::instance()->shaders();
    if (stroke.brush()) {
        // The smudge ribbon needs a neighbour on either side of every drawn segment.
        if (n >= 4)
            shaders->drawSmudgeStroke(stroke.drawParameters(), primitiveMode(), vertexBase(),
                                      VerticesPerBlock * (n - 3));
        return;
    }
    shaders->drawCurveStroke(stroke.drawParameters(), primitiveMode(), vertexBase(),
                             VerticesPerBlock * segmentCount(*stroke.path()), false);
}

void MeshingCMRSpline::drawForPicking(const Stroke &stroke) const
{
    const int n = stroke.path()->pointCount();
    if (n < 2 || !hasGeometry())
        return;
    // What the user sees is what picks: a brushed stroke too short to draw picks nothing.
    const int count = stroke.brush() ? VerticesPerBlock * (n - 3)
                                     : VerticesPerBlock * segmentCount(*stroke.path());
    if (count <= 0)
        return;
    GraphicsDevice::instance()->shaders()->drawCurveStroke(stroke.drawParameters(),
                                                           primitiveMode(), vertexBase(), count,
                                                           true);
}

int MeshingCMRSpline::stlTriangleCount(const Stroke &stroke) const
{
    const Path &path = *stroke.path();
    return path.pointCount() < 2 ? 0 : VerticesPerBlock * segmentCount(path) - 2;
}

void MeshingCMRSpline::exportSTL(const Stroke &stroke, IOBuffer &output) const
{
    const Path &path = *stroke.path();
    if (path.pointCount() < 2)
        return;
    const Scene *scene = stroke.scene();
    const float scale = scene ? scene->measurementScale() : 1.0f;
    const float halfWidth = StlHalfWidth / scale;
    const float step = 1.0f / float(Subdivisions);
    const std::vector<Vector2> stream = controlStream(path);
    const auto &parameters = sampleParameters();

    // Strip vertex m of the drawn ribbon, in scene coordinates.
    const auto stripVertex = [&](int m) {
        const size_t block = size_t(m / VerticesPerBlock);
        const float t = parameters[size_t((m % VerticesPerBlock) / 2)];
        const float side = float(m % 2);
        const Vector2 &p0 = stream[block];
        const Vector2 &p1 = stream[block + 1];
        const Vector2 &p2 = stream[block + 2];
        const Vector2 &p3 = stream[block + 3];
        const Vector2 p = evaluate(p0, p1, p2, p3, t);
        Vector2 tangent = evaluate(p0, p1, p2, p3, t + step) - p;
        tangent.normalize();
        const Vector2 normal(-tangent.y, tangent.x);
        Vector2 mapped;
        Matrix4::transformPoint(p + normal * ((2.0f * side - 1.0f) * halfWidth),
                                stroke.worldMatrix(), mapped);
        return mapped;
    };

    Vector2 strip[3] = {stripVertex(0), stripVertex(1), Vector2()};
    const int facets = stlTriangleCount(stroke);
    for (int f = 0; f < facets; ++f) {
        strip[2] = stripVertex(f + 2);
        float facet[9];
        for (int c = 0; c < 3; ++c) {
            // The facets lie in the x-z plane, y turned into -z, in millimetres.
            facet[3 * c] = strip[c].x * scale;
            facet[3 * c + 1] = 0.0f;
            facet[3 * c + 2] = -strip[c].y * scale;
        }
        writeFacet(output, facet);
        strip[0] = strip[1];
        strip[1] = strip[2];
    }
}

} // namespace LibVellum
