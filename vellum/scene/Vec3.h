/*
 * A plain vector of three floats that starts at zero; fromVector2 lifts a 2D point into the plane
 * z = 0.
 */
#pragma once

#include "scene/Vector2.h"

struct Vec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float x, float y, float z) : x(x), y(y), z(z) {}

    static constexpr Vec3 fromVector2(const Vector2 &v) { return {v.x, v.y, 0.0f}; }

    Vec3 &operator+=(const Vec3 &o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
};
