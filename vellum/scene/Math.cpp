/*
 * Provides clamping and angle helpers and cuts simple polygons into triangles. triangulate takes
 * the winding from signedArea, then walks a shrinking list of vertex numbers, using cross to
 * reject flat or reflex corners and isInsideOrOnTriangle to reject those whose triangle holds
 * another vertex. The points themselves are not changed.
 */
#include "scene/Math.h"

#include "scene/Vector2.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Math {

float unitClamped(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

float directionOf(const Vector2 &from, const Vector2 &to)
{
    return std::atan2(to.y - from.y, to.x - from.x);
}

float wrapAngle(float angle)
{
    // fmod keeps the sign of angle and stays within one turn, so a single correction is enough: 3
    // pi / 2 becomes -pi / 2, and -pi becomes pi.
    const float r = std::fmod(angle, TwoPi);
    if (r > Pi)
        return r - TwoPi;
    if (r <= -Pi)
        return r + TwoPi;
    return r;
}

namespace {

float cross(const Vector2 &origin, const Vector2 &a, const Vector2 &b)
{
    return (a.x - origin.x) * (b.y - origin.y) - (a.y - origin.y) * (b.x - origin.x);
}

bool isInsideOrOnTriangle(const Vector2 &a, const Vector2 &b, const Vector2 &c, const Vector2 &p)
{
    const float ab = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
    const float bc = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
    const float ca = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    // Works for corners in the positive direction, which triangulate ensures by testing cross
    // first. Points on an edge count as inside.
    return ab >= 0.0f && bc >= 0.0f && ca >= 0.0f;
}

float signedArea(const Vector2 *points, int n)
{
    float sum = 0.0f;
    for (int prev = n - 1, i = 0; i < n; prev = i++)
        sum += points[prev].x * points[i].y - points[i].x * points[prev].y;
    return sum * 0.5f;
}

} // namespace

bool triangulate(const Vector2 *points, int n, quint16 *indices, int &count)
{
    count = 0;
    if (n <= 2)
        return false;

    // Walk the polygon in the positive direction whatever its winding.
    std::vector<int> working(n);
    const bool positive = signedArea(points, n) > 0.0f;
    for (int i = 0; i < n; ++i)
        working[i] = positive ? i : n - 1 - i;

    int nv = n;
    // Two rounds without an ear end the search; each ear cut renews the budget for the smaller
    // polygon. On failure, indices and count keep the triangles found so far.
    int budget = 2 * nv;
    // Starting at the last place makes 3, 0, 1 the first corner tried in a convex quad of positive
    // winding; the rest is then 1, 2, 3.
    int v = nv - 1;
    while (nv > 2) {
        if (budget <= 0)
            return false; // not a simple polygon
        --budget;

        int u = v;
        if (u >= nv)
            u = 0;
        v = u + 1;
        if (v >= nv)
            v = 0;
        int w = v + 1;
        if (w >= nv)
            w = 0;

        const Vector2 &a = points[working[u]];
        const Vector2 &b = points[working[v]];
        const Vector2 &c = points[working[w]];
        if (cross(a, b, c) < 1e-10f)
            continue;

        bool ear = true;
        for (int j = 0; j < nv && ear; ++j) {
            if (j == u || j == v || j == w)
                continue;
            ear = !isInsideOrOnTriangle(a, b, c, points[working[j]]);
        }
        if (!ear)
            continue;

        indices[count++] = quint16(working[u]);
        indices[count++] = quint16(working[v]);
        indices[count++] = quint16(working[w]);
        working.erase(working.begin() + v);
        --nv;
        budget = 2 * nv;
    }
    return true;
}

} // namespace Math
