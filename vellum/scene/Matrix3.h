#pragma once

#include "scene/Vector2.h"

// 3x3 matrix for 2D affine transforms of path points, in OpenGL column-major layout with
// column vectors: (x, y) maps to (m0 x + m3 y + m6, m1 x + m4 y + m7).
struct Matrix3
{
    float m[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    constexpr Matrix3() = default;
    constexpr Matrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6,
                      float m7, float m8)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8}
    {
    }

    static Matrix3 identity() { return {}; }
    static Matrix3 fromTranslation(const Vector2 &t);
    // Turns the opposite way of Vector2::rotate.
    static Matrix3 fromRotation(float angle);
    // The affine matrix that maps each source point onto its target; the sources must not be
    // collinear.
    static Matrix3 fromPointPairs(const Vector2 &s0, const Vector2 &s1, const Vector2 &s2,
                                  const Vector2 &t0, const Vector2 &t1, const Vector2 &t2);

    // This matrix first, then b: this becomes b * this.
    void multiply(const Matrix3 &b);
    // out = a * inverse(b): a point goes through inverse(b) first, then a.
    static void multiplyInto(const Matrix3 &a, Matrix3 &out, const Matrix3 &b);
    Matrix3 inverted() const;

    // Decomposes [sx cos a, sy sin a, 0, -sx sin a, sy cos a, 0, px, py, 1].
    float rotationAngle() const;
    Vector2 scale() const;
    Vector2 translation() const { return {m[6], m[7]}; }

    static void transformPoint(Vector2 &p, const Matrix3 &matrix);
};
