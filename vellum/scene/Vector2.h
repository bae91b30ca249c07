#pragma once

#include "scene/Math.h"

#include <algorithm>

// The 2D point of the scene library: every element position, path point and pointer position.
struct Vector2
{
    float x = 0.0f;
    float y = 0.0f;

    static const Vector2 Zero;

    constexpr Vector2() = default;
    constexpr Vector2(float x, float y) : x(x), y(y) {}

    // Component-wise relative comparison; a component compared with an exact 0 only matches 0.
    static bool fuzzyEquals(const Vector2 &a, const Vector2 &b);
    bool operator==(const Vector2 &other) const { return fuzzyEquals(*this, other); }
    bool operator!=(const Vector2 &other) const { return !fuzzyEquals(*this, other); }

    Vector2 operator+(const Vector2 &o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(const Vector2 &o) const { return {x - o.x, y - o.y}; }
    Vector2 operator*(const Vector2 &o) const { return {x * o.x, y * o.y}; }
    Vector2 operator/(const Vector2 &o) const { return {x / o.x, y / o.y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }
    Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2 operator-() const { return {-x, -y}; }

    Vector2 &operator+=(const Vector2 &o) { x += o.x; y += o.y; return *this; }
    Vector2 &operator-=(const Vector2 &o) { x -= o.x; y -= o.y; return *this; }
    Vector2 &operator*=(const Vector2 &o) { x *= o.x; y *= o.y; return *this; }
    Vector2 &operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2 &operator/=(float s) { x /= s; y /= s; return *this; }

    static void add(const Vector2 &a, const Vector2 &b, Vector2 &out) { out = a + b; }
    static void subtract(const Vector2 &a, const Vector2 &b, Vector2 &out) { out = a - b; }
    void negate() { x = -x; y = -y; }

    static Vector2 reciprocalScaled(float s, const Vector2 &v) { return {s / v.x, s / v.y}; }
    static float dot(const Vector2 &a, const Vector2 &b) { return a.x * b.x + a.y * b.y; }

    float length() const { return Math::sqrt(lengthSquared()); }
    float lengthSquared() const { return x * x + y * y; }
    static float distance(const Vector2 &a, const Vector2 &b) { return (a - b).length(); }
    static float distanceSquared(const Vector2 &a, const Vector2 &b) { return (a - b).lengthSquared(); }

    void normalize()
    {
        const float f = Math::invSqrt(lengthSquared());
        x *= f;
        y *= f;
    }
    // Counter-clockwise in a y-up reading: (x cos a - y sin a, x sin a + y cos a).
    void rotate(float angle) { rotated(angle, *this); }
    void rotated(float angle, Vector2 &out) const
    {
        const float c = Math::cos(angle);
        const float s = Math::sin(angle);
        out = Vector2(x * c - y * s, x * s + y * c);
    }

    // atan2(-x, -y): 0 for (0, -1), -pi/2 for (1, 0), pi/2 for (-1, 0).
    static float heading(const Vector2 &v) { return Math::atan2(-v.x, -v.y); }

    static void min(const Vector2 &a, const Vector2 &b, Vector2 &out)
    {
        out = Vector2(std::min(a.x, b.x), std::min(a.y, b.y));
    }
    static void max(const Vector2 &a, const Vector2 &b, Vector2 &out)
    {
        out = Vector2(std::max(a.x, b.x), std::max(a.y, b.y));
    }
    // t is clamped to [0, 1]; the ends are returned exactly.
    static void lerp(const Vector2 &a, const Vector2 &b, float t, Vector2 &out)
    {
        if (t <= 0.0f)
            out = a;
        else if (t >= 1.0f)
            out = b;
        else
            out = a + (b - a) * t;
    }

    static float distanceToSegment(const Vector2 &a, const Vector2 &b, const Vector2 &p);
    // Projects p onto the infinite line through a and b (a != b).
    static void projectOntoLine(const Vector2 &p, Vector2 &out, const Vector2 &a, const Vector2 &b);
};
