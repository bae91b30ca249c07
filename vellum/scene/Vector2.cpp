#include "scene/Vector2.h"

#include "scene/Math.h"

#include <QtGlobal>

#include <algorithm>

const Vector2 Vector2::Zero{0.0f, 0.0f};

bool Vector2::fuzzyEquals(const Vector2 &a, const Vector2 &b)
{
    return qFuzzyCompare(a.x, b.x) && qFuzzyCompare(a.y, b.y);
}

float Vector2::length() const
{
    return Math::sqrt(lengthSquared());
}

void Vector2::normalize()
{
    const float f = Math::invSqrt(lengthSquared());
    x *= f;
    y *= f;
}

void Vector2::rotate(float angle)
{
    rotated(angle, *this);
}

void Vector2::rotated(float angle, Vector2 &out) const
{
    const float c = Math::cos(angle);
    const float s = Math::sin(angle);
    out = Vector2(x * c - y * s, x * s + y * c);
}

float Vector2::heading(const Vector2 &v)
{
    return Math::atan2(-v.x, -v.y);
}

void Vector2::min(const Vector2 &a, const Vector2 &b, Vector2 &out)
{
    out = Vector2(std::min(a.x, b.x), std::min(a.y, b.y));
}

void Vector2::max(const Vector2 &a, const Vector2 &b, Vector2 &out)
{
    out = Vector2(std::max(a.x, b.x), std::max(a.y, b.y));
}

void Vector2::lerp(const Vector2 &a, const Vector2 &b, float t, Vector2 &out)
{
    if (t <= 0.0f) {
        out = a;
    } else if (t >= 1.0f) {
        out = b;
    } else {
        out = a + (b - a) * t;
    }
}

float Vector2::distanceToSegment(const Vector2 &a, const Vector2 &b, const Vector2 &p)
{
    const Vector2 d = b - a;
    const float e = d.lengthSquared();
    // Fuzzy equality with an exact zero only holds for zero itself.
    if (e == 0.0f)
        return distance(p, a);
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
