#include "scene/MeshingCMRSpline.h"

#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "render/IOBuffer.h"
#include "render/VellumLogging.h"
#include "scene/Scene.h"
#include "scene/Stroke.h"

#include <algorithm>
#include <cstring>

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

// One segment's polynomial in powers of t: C(t) = p1 + (a t + b t^2 + c t^3) / 2. The
// coefficients depend on the control points only, so a block computes them once for its 32
// samples; the arithmetic per sample is exactly that of MeshingCMRSpline::evaluate.
struct CurveSegment
{
    CurveSegment(const Vector2 &p0, const Vector2 &p1, const Vector2 &p2, const Vector2 &p3)
        : p1(p1)
        , a(p2 - p0)
        , b(p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3)
        , c(p1 * 3.0f - p0 - p2 * 3.0f + p3)
    {
    }

    Vector2 at(float t, float t2, float t3) const { return p1 + (a * t + b * t2 + c * t3) * 0.5f; }

    Vector2 p1;
    Vector2 a;
    Vector2 b;
    Vector2 c;
};

using BlockValues = std::array<float, MeshingCMRSpline::Subdivisions>;

// The powers of the fixed curve parameters of a block.
struct SamplePowers
{
    BlockValues t;
    BlockValues t2;
    BlockValues t3;
};

const SamplePowers &samplePowers()
{
    static const SamplePowers powers = [] {
        SamplePowers values{};
        values.t = MeshingCMRSpline::sampleParameters();
        for (size_t k = 0; k < values.t.size(); ++k) {
            values.t2[k] = values.t[k] * values.t[k];
            values.t3[k] = values.t2[k] * values.t[k];
        }
        return values;
    }();
    return powers;
}

// Four floats in one vector register where the target has them, in plain floats elsewhere.
using Float4 = float __attribute__((vector_size(16)));

// Writes the 32 vertex pairs of a block: pair k is (p, u[k], 0, t[k], d[k]) and
// (p, u[k], 1, t[k], d[k]). A pair goes out as three 16-byte vectors: written one float at a
// time, the stores into the mapped buffer cost more than all of the curve arithmetic.
void writeBlock(SplineVertex *block, const Vector2 &p, const BlockValues &u, const BlockValues &t,
                const BlockValues &d)
{
    for (size_t k = 0; k < u.size(); ++k) {
        const Float4 first = {p.x, p.y, u[k], 0.0f};
        const Float4 middle = {t[k], d[k], p.x, p.y};
        const Float4 last = {u[k], 1.0f, t[k], d[k]};
        auto *pair = reinterpret_cast<char *>(block + 2 * k);
        std::memcpy(pair, &first, sizeof first);
        std::memcpy(pair + sizeof first, &middle, sizeof middle);
        std::memcpy(pair + 2 * sizeof first, &last, sizeof last);
    }
}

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
    return CurveSegment(p0, p1, p2, p3).at(t, t2, t2 * t);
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
    const SamplePowers &powers = samplePowers();
    const int segments = segmentCount(path);
    const float drawn = float(segments * VerticesPerBlock);

    // The drawn blocks: sample the segment, measure each step from the sample before it, then
    // run the distance along the samples in stream order (the first sample of the curve adds
    // nothing). Only the running sum is sequential; the loops around it work on whole blocks.
    std::array<Vector2, Subdivisions + 1> samples;
    BlockValues steps;
    BlockValues distances;
    BlockValues u;
    float distance = 0.0f;
    float longestStep = 0.0f;
    m_blockBounds.assign(size_t(segments), AABB());
    for (int block = 0; block < segments; ++block) {
        const CurveSegment segment(stream[size_t(block)], stream[size_t(block + 1)],
                                   stream[size_t(block + 2)], stream[size_t(block + 3)]);
        for (size_t k = 0; k < size_t(Subdivisions); ++k)
            samples[k + 1] = segment.at(powers.t[k], powers.t2[k], powers.t3[k]);
        Vector2 low = samples[1];
        Vector2 high = samples[1];
        for (size_t k = 0; k < size_t(Subdivisions); ++k) {
            steps[k] = Vector2::distance(samples[k + 1], samples[k]);
            Vector2::min(low, samples[k + 1], low);
            Vector2::max(high, samples[k + 1], high);
        }
        AABB &bounds = m_blockBounds[size_t(block)];
        bounds.valid = true;
        bounds.center = (low + high) * 0.5f;
        bounds.offset = (high - low) * 0.5f;
        if (block == 0)
            steps[0] = 0.0f; // the start of the curve
        for (size_t k = 0; k < size_t(Subdivisions); ++k) {
            distance += steps[k];
            distances[k] = distance;
            longestStep = std::max(longestStep, steps[k]);
        }
        const int first = block * VerticesPerBlock;
        for (size_t k = 0; k < size_t(Subdivisions); ++k)
            u[k] = float(first + 2 * int(k)) / drawn;
        writeBlock(vertices + first, stream[size_t(block)], u, powers.t, distances);
        samples[0] = samples[Subdivisions];
    }
    // The blocks after the drawn ones are only read as the later control points of a segment.
    // The unwritten fourth block of an open path is read by nothing.
    const BlockValues zeros{};
    for (int block = segments; block < blocks; ++block) {
        const Vector2 &p = block < int(stream.size()) ? stream[size_t(block)] : stream.back();
        writeBlock(vertices + block * VerticesPerBlock, p, zeros, powers.t, zeros);
    }
    m_totalLength = distance;
    m_longestSampleStep = longestStep;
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
    // Every sample: the pick pass draws the ribbon as it has always been picked.
    StrokeDrawParameters parameters = stroke.drawParameters();
    parameters.longestSampleStep = 0.0f;
    GraphicsDevice::instance()->shaders()->drawCurveStroke(parameters, primitiveMode(),
                                                           vertexBase(), count, true);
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
