#pragma once

#include "scene/Vector2.h"

#include <QMetaType>
#include <QString>
#include <QTest>

Q_DECLARE_METATYPE(Vector2)

namespace SceneTest {

// QCOMPARE's rule for floats: relative 1e-5, or within 1e-5 when the expected value is 0.
inline bool nearlyEqual(float actual, float expected)
{
    return qFuzzyIsNull(expected) ? qFuzzyIsNull(actual) : qFuzzyCompare(actual, expected);
}

inline bool nearlyEqual(const Vector2 &actual, const Vector2 &expected)
{
    return nearlyEqual(actual.x, expected.x) && nearlyEqual(actual.y, expected.y);
}

inline bool sameBits(const Vector2 &actual, const Vector2 &expected)
{
    return actual.x == expected.x && actual.y == expected.y;
}

inline QString describe(const Vector2 &actual, const Vector2 &expected)
{
    return QStringLiteral("got (%1, %2), expected (%3, %4)")
        .arg(double(actual.x), 0, 'g', 9)
        .arg(double(actual.y), 0, 'g', 9)
        .arg(double(expected.x), 0, 'g', 9)
        .arg(double(expected.y), 0, 'g', 9);
}

} // namespace SceneTest

// Vector2's own == is fuzzy and treats 0 as exact (and is itself under test), so vectors are
// compared per component with QCOMPARE's float rule instead.
#define COMPARE_VECTOR(actual, expected)                                                        \
    do {                                                                                       \
        const Vector2 actualVector_ = (actual);                                                \
        const Vector2 expectedVector_ = (expected);                                            \
        QVERIFY2(SceneTest::nearlyEqual(actualVector_, expectedVector_),                       \
                 qPrintable(SceneTest::describe(actualVector_, expectedVector_)));             \
    } while (false)

// For results that must be bit-for-bit the expected point (ends returned unchanged, copies).
#define COMPARE_VECTOR_EXACT(actual, expected)                                                  \
    do {                                                                                       \
        const Vector2 actualVector_ = (actual);                                                \
        const Vector2 expectedVector_ = (expected);                                            \
        QVERIFY2(SceneTest::sameBits(actualVector_, expectedVector_),                          \
                 qPrintable(SceneTest::describe(actualVector_, expectedVector_)));             \
    } while (false)
