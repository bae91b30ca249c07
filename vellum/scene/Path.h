#pragma once

#include "scene/AABB.h"
#include "scene/Vector2.h"

#include <QList>

#include <functional>
#include <memory>

namespace LibVellum {

// A list of points with a closed flag: the geometry of strokes, masks and guides.
//
// Every change made through the path's own interface bumps its revision, which tells cached
// geometry (bounds here, meshes elsewhere) that it has to be rebuilt. Code that writes points
// through references (pointAt, forEachPoint, iterators) must call touch() afterwards.
template <typename Point>
class BasicPath : public std::enable_shared_from_this<BasicPath<Point>>
{
public:
    using Points = QList<Point>;

    BasicPath() = default;
    BasicPath(const BasicPath &) = delete;
    BasicPath &operator=(const BasicPath &) = delete;
    virtual ~BasicPath();

    int pointCount() const { return int(m_points.size()); }
    bool isEmpty() const { return m_points.isEmpty(); }
    bool isClosed() const { return m_closed; }
    quint32 revision() const { return m_revision; }

    // Index must be below pointCount(); lastPoint() needs a non-empty path.
    Point &pointAt(int index) { return m_points[index]; }
    const Point &pointAt(int index) const { return m_points.at(index); }
    Point &lastPoint() { return m_points.last(); }
    const Point &lastPoint() const { return m_points.last(); }
    typename Points::iterator begin() { return m_points.begin(); }
    typename Points::iterator end() { return m_points.end(); }
    typename Points::const_iterator begin() const { return m_points.cbegin(); }
    typename Points::const_iterator end() const { return m_points.cend(); }
    const Points &points() const { return m_points; }

    void append(const Point &point);
    // An index outside 0..pointCount() is logged and ignored.
    void insertPoint(int index, const Point &point);
    // An index outside the points is logged and ignored.
    void removePoint(int index);
    // Bumps the revision only when the point really moves; an index outside the points is
    // logged and ignored.
    void setPoint(int index, const Point &point);
    void clear();
    void setClosed(bool closed);
    void assign(const BasicPath &other);
    void touch() { ++m_revision; }
    void forEachPoint(const std::function<void(Point &)> &fn);

    // Replaces the points by a Catmull-Rom subdivision with n / pointCount() samples per
    // segment, when that is at least 2 and the path has three points or more.
    void resample(int n);
    // Uniform Catmull-Rom subdivision with min(k, 32) samples per segment.
    static std::shared_ptr<BasicPath> subdivided(const BasicPath &source, int k);
    // Closes the path when its last point lies within 1.0 of the first and drops the trailing
    // points that do. Leaves the revision alone: used on freshly built paths.
    void closeIfEndsMeet();

    // The bounds, computed once per revision.
    AABB boundingBox() const;
    // The bounds cache as it stands, whether or not it is still valid: what a scene file stores.
    const AABB &cachedBounds() const { return m_bounds; }
    // Loading puts back what a scene file stored without counting a revision. The stored box
    // only lands in the cache, which stays invalid, so the points decide the next bounds.
    void restore(bool closed, const Vector2 &boxCenter, const Vector2 &boxOffset, Points points)
    {
        m_closed = closed;
        m_bounds.center = boxCenter;
        m_bounds.offset = boxOffset;
        m_points = std::move(points);
    }

private:
    bool m_closed = false;
    quint32 m_revision = 0;
    Points m_points;
    mutable AABB m_bounds;
    mutable quint32 m_boundsRevision = 0;
};

using Path = BasicPath<Vector2>;

extern template class BasicPath<Vector2>;

} // namespace LibVellum
