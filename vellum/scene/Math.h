#pragma once

#include <QtGlobal>

#include <cmath>
#include <cstdlib>

struct Vector2;

// Scalar helpers of the scene library. The thin wrappers keep every caller on the float
// overloads of the C library; they are inline so that loops over points keep them in registers
// instead of calling out one value at a time.
namespace Math {

constexpr float Pi = 3.14159265358979323846f;
constexpr float TwoPi = 6.28318530717958647692f;

inline int abs(int value) { return std::abs(value); }
inline float fabs2(float value) { return std::fabs(value); }
inline float atan2(float y, float x) { return std::atan2(y, x); }
inline float ceil(float value) { return std::ceil(value); }
inline float cos(float angle) { return std::cos(angle); }
inline float floor(float value) { return std::floor(value); }
inline float log2(float value) { return std::log2(value); }
inline float round(float value) { return std::round(value); }
inline float sin(float angle) { return std::sin(angle); }
inline float sqrt(float value) { return std::sqrt(value); }
inline float invSqrt(float value) { return 1.0f / std::sqrt(value); }

// Clamps into [0, 1]; a NaN stays NaN.
float unitClamped(float value);

// The angle in radians of the direction from one point to another.
float directionOf(const Vector2 &from, const Vector2 &to);

// Wraps an angle in radians into (-pi, pi].
float wrapAngle(float angle);

// Ear clipping of a simple polygon of n points into triangles of 16-bit vertex indices.
// indices must hold 3 * (n - 2) values; count receives how many were written. Answers false
// for fewer than three points and for polygons that are not simple.
bool triangulate(const Vector2 *points, int n, quint16 *indices, int &count);

} // namespace Math
