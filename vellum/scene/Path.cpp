/*
 * Holds the editing, subdivision and bounds code of a point list. Edits made through these methods
 * raise a revision counter, and boundingBox() recomputes when that counter differs from the one it
 * last saw. Clearing an empty path or setting the same closed flag leaves the counter alone, so
 * caches built on it survive.
 */
#include "scene/Path.h"

#include "render/VellumLogging.h"

#include <algorithm>

namespace LibVellum {

namespace {

constexpr int MaxSamplesPerSegment = 32;
constexpr float EndsMeetDistance = 1.0f;
constexpr float BoundsLimit = 1e37f;

} // namespace

template <typename Point>
BasicPath<Point>::~BasicPath()
{
    m_points.clear();
}

template <typename Point>
void BasicPath<Point>::append(const Point &point)
{
    m_points.append(point);
    ++m_revision;
}

template <typename Point>
void BasicPath<Point>::insertPoint(int index, const Point &point)
{
    if (index < 0 || index > pointCount()) {
        qCWarning(lcVellum) << "Path: no insertion index" << index << "in" << pointCount()
                            << "points";
        return;
    }
    m_points.insert(index, point);
    ++m_revision;
}

template <typename Point>
void BasicPath<Point>::removePoint(int index)
{
    if (index < 0 || index >= pointCount()) {
        qCWarning(lcVellum) << "Path: no point" << index << "to remove in" << pointCount()
                            << "points";
        return;
    }
    m_points.removeAt(index);
    ++m_revision;
}

template <typename Point>
void BasicPath<Point>::setPoint(int index, const Point &point)
{
    if (index < 0 || index >= pointCount()) {
        qCWarning(lcVellum) << "Path: no point" << index << "to set in" << pointCount()
                            << "points";
        return;
    }
    // A nearly equal point is not stored either: the old coordinates stay.
    if (Point::fuzzyEquals(m_points.at(index), point))
        return;
    m_points[index] = point;
    ++m_revision;
}

template <typename Point>
void BasicPath<Point>::clear()
{
    if (m_points.isEmpty())
        return;
    m_points.clear();
    ++m_revision;
}

template <typename Point>
void BasicPath<Point>::setClosed(bool closed)
{
    if (m_closed == closed)
        return;
    m_closed = closed;
    ++m_revision;
}

template <typename Point>
void BasicPath<Point>::assign(const BasicPath &other)
{
    if (&other != this) {
        m_points = other.m_points;
        m_closed = other.m_closed;
    }
    ++m_revision;
}

template <typename Point>
void BasicPath<Point>::forEachPoint(const std::function<void(Point &)> &fn)
{
    for (Point &point : m_points)
        fn(point);
}

template <typename Point>
void BasicPath<Point>::resample(int n)
{
    const int count = pointCount();
    // The count test comes first and keeps the division from meeting zero. The division drops the
    // remainder: 4 open points with n = 10 get 2 samples per segment, which makes 3 * 2 + 1 = 7
    // points, not 10.
    if (count < 3 || n / count < 2)
        return;
    const auto resampled = subdivided(*this, n / count);
    m_points = resampled->m_points;
    m_closed = resampled->m_closed;
    ++m_revision;
}

template <typename Point>
std::shared_ptr<BasicPath<Point>> BasicPath<Point>::subdivided(const BasicPath &source, int k)
{
    auto result = std::make_shared<BasicPath>();
    result->m_closed = source.m_closed;

    const int n = source.pointCount();
    if (n <= 2 || k <= 1) {
        result->m_points = source.m_points;
        return result;
    }

    const int samples = std::min(k, MaxSamplesPerSegment);
    const int segments = source.m_closed ? n : n - 1;
    const float step = 1.0f / float(samples);
    // Neighbours past the ends wrap on a closed path, where adding n turns index -1 of 5 points
    // into 4; on an open path the end point is repeated.
    const auto at = [&](int i) -> const Point & {
        if (source.m_closed)
            return source.m_points.at(((i % n) + n) % n);
        return source.m_points.at(std::clamp(i, 0, n - 1));
    };

    result->m_points.reserve(qsizetype(samples) * segments + 1);
    for (int e = 0; e < segments; ++e) {
        const Point &p0 = at(e - 1);
        const Point &p1 = at(e);
        const Point &p2 = at(e + 1);
        const Point &p3 = at(e + 2);
        // Coefficients of the cubic between p1 and p2: t = 0 gives p1 and t = 1 gives p2. For the
        // values 0, 10, 20, 30 and t = 0.5 the three terms are 10, 0 and 0, so the result is 10 +
        // 10 * 0.5 = 15.
        const Point linear = p2 - p0;
        const Point quadratic = p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3;
        const Point cubic = p1 * 3.0f - p0 - p2 * 3.0f + p3;
        float t = 0.0f;
        for (int i = 0; i < samples; ++i) {
            const float t2 = t * t;
            const float t3 = t2 * t;
            result->m_points.append(p1 + (linear * t + quadratic * t2 + cubic * t3) * 0.5f);
            t += step;
        }
    }
    // The sampling stops one step short of t = 1, where the next segment begins; an open path
    // therefore still lacks its end point.
    if (!source.m_closed)
        result->m_points.append(source.m_points.last());
    return result;
}

template <typename Point>
void BasicPath<Point>::closeIfEndsMeet()
{
    if (pointCount() < 3)
        return;
    const Point first = m_points.first();
    if (Point::distance(m_points.last(), first) >= EndsMeetDistance)
        return;
    m_closed = true;
    // Several trailing points may lie near the start; all of them go, but at least one point is
    // kept.
    while (pointCount() > 1 && Point::distance(m_points.last(), first) < EndsMeetDistance)
        m_points.removeLast();
}

template <typename Point>
AABB BasicPath<Point>::boundingBox() const
{
    // Both revision counters start at 0, so it is the valid flag that forces the first
    // computation. An empty path gives centre 0 and an offset of -1e37 on both axes.
    if (!m_bounds.valid || m_boundsRevision != m_revision) {
        Point lo(BoundsLimit, BoundsLimit);
        Point hi(-BoundsLimit, -BoundsLimit);
        for (const Point &p : m_points) {
            if (p.x < lo.x)
                lo.x = p.x;
            if (p.y < lo.y)
                lo.y = p.y;
            if (p.x > hi.x)
                hi.x = p.x;
            if (p.y > hi.y)
                hi.y = p.y;
        }
        m_bounds.center = (hi + lo) * 0.5f;
        m_bounds.offset = (hi - lo) * 0.5f;
        m_bounds.valid = true;
        m_boundsRevision = m_revision;
    }
    return m_bounds;
}

// The member bodies are in this file, so another point type needs its own instantiation here.
template class BasicPath<Vector2>;

} // namespace LibVellum
