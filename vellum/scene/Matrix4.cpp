/*
 * Builds and combines the 4x4 matrices that place elements and project them. rotate, scale and
 * translate are in-place forms of rotated, scaled and translated, which compute just the columns
 * their step changes instead of running a full multiply. These, multiply and invert finish their
 * result in a local before they write out, so out may be the very matrix they read from.
 */
#include "scene/Matrix4.h"

#include "scene/Math.h"

void Matrix4::ortho(float left, float right, float bottom, float top, float nearPlane,
                    float farPlane, Matrix4 &out)
{
    out = Matrix4();
    // Maps left to -1 and right to 1, and bottom and top likewise. With left 0, right 800, bottom
    // 600 and top 0, x becomes 0.0025 x - 1 and y = 0 lands on 1, which turns a y-down frame over.
    // Opposite bounds must differ, as their difference is a divisor.
    out.m[0] = 2.0f / (right - left);
    out.m[5] = 2.0f / (top - bottom);
    out.m[10] = -2.0f / (farPlane - nearPlane);
    out.m[12] = -(right + left) / (right - left);
    out.m[13] = -(top + bottom) / (top - bottom);
    out.m[14] = -(farPlane + nearPlane) / (farPlane - nearPlane);
}

Matrix4 Matrix4::fromScale(float sx, float sy, float sz)
{
    Matrix4 r;
    r.m[0] = sx;
    r.m[5] = sy;
    r.m[10] = sz;
    return r;
}

Matrix4 Matrix4::fromTranslation(float tx, float ty, float tz)
{
    Matrix4 r;
    r.m[12] = tx;
    r.m[13] = ty;
    r.m[14] = tz;
    return r;
}

Matrix4 Matrix4::fromTransform(const Matrix4 &outer, const Matrix4 &inner)
{
    Matrix4 r;
    outer.multiply(inner, r);
    return r;
}

void Matrix4::multiply(const Matrix4 &other, Matrix4 &out) const
{
    Matrix4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            // k runs along a row of this and down a column of other, which is what makes other act
            // first.
            for (int k = 0; k < 4; ++k)
                sum += m[k * 4 + row] * other.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    }
    out = r;
}

void Matrix4::rotate(float angle)
{
    rotated(angle, *this);
}

void Matrix4::rotated(float angle, Matrix4 &out) const
{
    const float c = Math::cos(angle);
    const float s = Math::sin(angle);
    Matrix4 r = *this;
    for (int row = 0; row < 4; ++row) {
        // Both new columns need both old ones, so they read m and not the half-written r. A
        // quarter turn of the identity sends (1, 0) to (0, 1), the opposite direction of
        // Matrix3::fromRotation.
        r.m[row] = m[row] * c + m[4 + row] * s;
        r.m[4 + row] = m[4 + row] * c - m[row] * s;
    }
    out = r;
}

void Matrix4::scale(float sx, float sy, float sz)
{
    scaled(sx, sy, sz, *this);
}

void Matrix4::scaled(float sx, float sy, float sz, Matrix4 &out) const
{
    Matrix4 r = *this;
    // The translation column is left alone, so an offset already present is not scaled: after
    // translate(10, 0, 0), scale(2, 2, 1) makes x = 1 land on 12.
    for (int row = 0; row < 4; ++row) {
        r.m[row] *= sx;
        r.m[4 + row] *= sy;
        r.m[8 + row] *= sz;
    }
    out = r;
}

void Matrix4::translate(float tx, float ty, float tz)
{
    translated(tx, ty, tz, *this);
}

void Matrix4::translated(float tx, float ty, float tz, Matrix4 &out) const
{
    Matrix4 r = *this;
    // The offset passes through the axes already in the matrix: after scale(2, 2, 1), translate(3,
    // 0, 0) adds 6 to m[12], not 3.
    for (int row = 0; row < 4; ++row)
        r.m[12 + row] = tx * m[row] + ty * m[4 + row] + tz * m[8 + row] + m[12 + row];
    out = r;
}

bool Matrix4::invert(const Matrix4 &in, Matrix4 &out)
{
    const float *a = in.m;
    // Collects the transposed cofactors, still without the division by the determinant. inverted()
    // passes one matrix as both in and out, so out must not be written before all sixteen are
    // done.
    float inv[16];

    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15]
        + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15]
        - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15]
        + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14]
        - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15]
        - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15]
        + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15]
        - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14]
        + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15]
        + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15]
        - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15]
        + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14]
        - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11]
        - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11]
        + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11]
        - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10]
        + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

    // The first column times its cofactors, which are already at hand, gives the determinant. For
    // fromScale(2, 2, 1) it is 4 and inv[0] is 2, so the final entry is 0.5.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero is singular; a NaN determinant goes through.
    if (det == 0.0f)
        return false;

    const float scale = float(1.0 / double(det));
    for (int i = 0; i < 16; ++i)
        out.m[i] = inv[i] * scale;
    return true;
}

void Matrix4::inverted()
{
    // The answer of invert is dropped, so a caller that must know about a singular matrix has to
    // call invert itself.
    invert(*this, *this);
}

void Matrix4::transformPoint(const Vector2 &p, const Matrix4 &matrix, Vector2 &out)
{
    const float *a = matrix.m;
    // The fourth row is not read, so there is no perspective divide. The new point is complete
    // before the assignment, so out may be p.
    out = Vector2(a[0] * p.x + a[4] * p.y + a[12], a[1] * p.x + a[5] * p.y + a[13]);
}
