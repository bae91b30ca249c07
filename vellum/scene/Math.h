#pragma once

#include <QtGlobal>

struct Vector2;

// Scalar helpers of the scene library. The thin wrappers keep every caller on the float
// overloads of the C library.
namespace Math {

constexpr float Pi = 3.14159265358979323846f;
constexpr float TwoPi = 6.28318530717958647692f;

int abs(int value);
float fabs2(float value);
float atan2(float y, float x);
float ceil(float value);
float cos(float angle);
float floor(float value);
float log2(float value);
float round(float value);
float sin(float angle);
float sqrt(float value);
float invSqrt(float value);

// Wraps an angle in radians into (-pi, pi].
float wrapAngle(float angle);

// Ear clipping of a simple polygon of n points into triangles of 16-bit vertex indices.
// indices must hold 3 * (n - 2) values; count receives how many were written. Answers false
// for fewer than three points and for polygons that are not simple.
bool triangulate(const Vector2 *points, int n, quint16 *indices, int &count);

} // namespace Math
