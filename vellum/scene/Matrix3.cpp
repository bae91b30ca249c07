/*
 * Implements the affine matrices used on path points: builders, composition, inversion and reading
 * back rotation and scale. multiply appends a step that acts after the present ones, and
 * multiplyInto uses it to chain an inverse with another matrix. transformPoint reads just the six
 * affine entries and does not divide by a third coordinate.
 */
#include "scene/Matrix3.h"

#include "scene/Math.h"

Matrix3 Matrix3::fromTranslation(const Vector2 &t)
{
    Matrix3 r;
    r.m[6] = t.x;
    r.m[7] = t.y;
    return r;
}

Matrix3 Matrix3::fromRotation(float angle)
{
    const float c = Math::cos(angle);
    const float s = Math::sin(angle);
    return {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
}

Matrix3 Matrix3::fromPointPairs(const Vector2 &s0, const Vector2 &s1, const Vector2 &s2,
                                const Vector2 &t0, const Vector2 &t1, const Vector2 &t2)
{
    // Twice the signed area of the source triangle, and the divisor of the coefficients below.
    // Sources (0, 0), (1, 0), (0, 1) give 1; with targets (5, 5), (7, 5), (5, 8) the result scales
    // by 2 and 3 and moves by (5, 5).
    const float d = s0.x * (s1.y - s2.y) + s1.x * (s2.y - s0.y) + s2.x * (s0.y - s1.y);
    const auto linearX = [&](float a, float b, float c) {
        return (a * (s1.y - s2.y) + b * (s2.y - s0.y) + c * (s0.y - s1.y)) / d;
    };
    const auto linearY = [&](float a, float b, float c) {
        return (a * (s2.x - s1.x) + b * (s0.x - s2.x) + c * (s1.x - s0.x)) / d;
    };
    const auto constant = [&](float a, float b, float c) {
        return (a * (s1.x * s2.y - s2.x * s1.y) + b * (s2.x * s0.y - s0.x * s2.y)
                + c * (s0.x * s1.y - s1.x * s0.y))
            / d;
    };
    return {linearX(t0.x, t1.x, t2.x), linearX(t0.y, t1.y, t2.y), 0.0f,
            linearY(t0.x, t1.x, t2.x), linearY(t0.y, t1.y, t2.y), 0.0f,
            constant(t0.x, t1.x, t2.x), constant(t0.y, t1.y, t2.y), 1.0f};
}

void Matrix3::multiply(const Matrix3 &b)
{
    Matrix3 r;
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += b.m[k * 3 + row] * m[c * 3 + k];
            r.m[c * 3 + row] = sum;
        }
    }
    *this = r;
}

void Matrix3::multiplyInto(const Matrix3 &a, Matrix3 &out, const Matrix3 &b)
{
    // out may be the same object as b, which is read before the assignment, but not the same as a,
    // which is needed after it.
    out = b.inverted();
    out.multiply(a);
}

Matrix3 Matrix3::inverted() const
{
    const float c0 = m[4] * m[8] - m[5] * m[7];
    const float c1 = m[5] * m[6] - m[3] * m[8];
    const float c2 = m[3] * m[7] - m[4] * m[6];
    const float det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    // The determinant must not be zero, or the entries become infinite or NaN.
    const float inv = 1.0f / det;
    return {c0 * inv,
            (m[2] * m[7] - m[1] * m[8]) * inv,
            (m[1] * m[5] - m[2] * m[4]) * inv,
            c1 * inv,
            (m[0] * m[8] - m[2] * m[6]) * inv,
            (m[2] * m[3] - m[0] * m[5]) * inv,
            c2 * inv,
            (m[1] * m[6] - m[0] * m[7]) * inv,
            (m[0] * m[4] - m[1] * m[3]) * inv};
}

float Matrix3::rotationAngle() const
{
    // sy cancels as long as it is positive. For a matrix from fromRotation(a) the answer is -a,
    // because that one stores -sin a in m[1].
    return Math::atan2(m[1], m[4]);
}

Vector2 Matrix3::scale() const
{
    // The squares drop the signs, so a mirrored axis reads as a positive scale.
    return {Math::sqrt(m[0] * m[0] + m[3] * m[3]), Math::sqrt(m[1] * m[1] + m[4] * m[4])};
}

void Matrix3::transformPoint(Vector2 &p, const Matrix3 &matrix)
{
    const float *a = matrix.m;
    p = Vector2(a[0] * p.x + a[3] * p.y + a[6], a[1] * p.x + a[4] * p.y + a[7]);
}
