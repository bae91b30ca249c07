/*
 * Comparison and point-to-line geometry of the 2D vector.
 */
#include "scene/Vector2.h"

#include <QtGlobal>

const Vector2 Vector2::Zero{0.0f, 0.0f};

bool Vector2::fuzzyEquals(const Vector2 &a, const Vector2 &b)
{
    return qFuzzyCompare(a.x, b.x) && qFuzzyCompare(a.y, b.y);
}

float Vector2::distanceToSegment(const Vector2 &a, const Vector2 &b, const Vector2 &p)
{
    const Vector2 d = b - a;
    const float e = d.lengthSquared();
    // Fuzzy equality with an exact zero only holds for zero itself.
    if (e == 0.0f)
        return distance(p, a);
    // The projection of p as a fraction of a-b: with a (0, 0), b (10, 0) and p (3, 4) it is 30 /
    // 100 = 0.3, and the distance is 4.
    const float t = dot(p - a, d) / e;
    if (t < 0.0f)
        return distance(p, a);
    if (t > 1.0f)
        return distance(p, b);
    return distance(p, a + d * t);
}

void Vector2::projectOntoLine(const Vector2 &p, Vector2 &out, const Vector2 &a, const Vector2 &b)
{
    const Vector2 d = b - a;
    out = a + d * (dot(p - a, d) / d.lengthSquared());
}
