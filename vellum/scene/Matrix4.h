#pragma once

#include "scene/Vector2.h"

// 4x4 matrix for element world transforms and projections, in OpenGL column-major layout with
// column vectors (translation in m12, m13, m14). The in-place operations post-multiply:
// M becomes M * X, so X acts on a point first.
struct Matrix4
{
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                   0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    static void ortho(float left, float right, float bottom, float top, float nearPlane,
                      float farPlane, Matrix4 &out);
    static Matrix4 fromScale(float sx, float sy, float sz);
    static Matrix4 fromTranslation(float tx, float ty, float tz);
    // outer * inner: inner acts first.
    static Matrix4 fromTransform(const Matrix4 &outer, const Matrix4 &inner);

    // out = this * other: other acts first.
    void multiply(const Matrix4 &other, Matrix4 &out) const;

    void rotate(float angle);
    void rotated(float angle, Matrix4 &out) const;
    void scale(float sx, float sy, float sz);
    void scaled(float sx, float sy, float sz, Matrix4 &out) const;
    void translate(float tx, float ty, float tz);
    void translated(float tx, float ty, float tz, Matrix4 &out) const;

    // Leaves out untouched and answers false when in is singular.
    static bool invert(const Matrix4 &in, Matrix4 &out);
    // A singular matrix stays unchanged.
    void inverted();

    // The 2D point p taken with z = 0 and w = 1.
    static void transformPoint(const Vector2 &p, const Matrix4 &matrix, Vector2 &out);
};
