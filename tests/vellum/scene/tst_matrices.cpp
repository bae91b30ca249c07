#include "scene/AABB.h"
#include "scene/Matrix3.h"
#include "scene/Matrix4.h"
#include "scene/Vector2.h"

#include "VectorCompare.h"

#include <QList>
#include <QRectF>
#include <QTest>

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(AABB)

namespace {

constexpr float Pi = 3.14159265358979323846f;

using Elements = QList<float>;

// Empty when every element matches with QCOMPARE's float rule, else a description of the first
// mismatch.
QString elementMismatch(const float *actual, const Elements &expected)
{
    for (int i = 0; i < expected.size(); ++i) {
        if (!SceneTest::nearlyEqual(actual[i], expected[i])) {
            return QStringLiteral("m%1 is %2, expected %3")
                .arg(i)
                .arg(double(actual[i]), 0, 'g', 9)
                .arg(double(expected[i]), 0, 'g', 9);
        }
    }
    return {};
}

#define COMPARE_ELEMENTS(matrix, expected)                                                      \
    do {                                                                                       \
        const QString mismatch_ = elementMismatch((matrix).m, (expected));                     \
        QVERIFY2(mismatch_.isEmpty(), qPrintable(mismatch_));                                  \
    } while (false)

const Elements Identity3{1, 0, 0, 0, 1, 0, 0, 0, 1};
const Elements Identity4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix3 scale3(float sx, float sy)
{
    return {sx, 0.0f, 0.0f, 0.0f, sy, 0.0f, 0.0f, 0.0f, 1.0f};
}

Vector2 mapped(const Matrix3 &m, Vector2 p)
{
    Matrix3::transformPoint(p, m);
    return p;
}

Vector2 mapped(const Matrix4 &m, const Vector2 &p)
{
    Vector2 out(99.0f, 99.0f);
    Matrix4::transformPoint(p, m, out);
    return out;
}

Matrix4 fromElements(const Elements &elements)
{
    Matrix4 r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = elements[i];
    return r;
}

// Columns (1 2 3 4), (5 6 7 8), (9 10 11 12), (13 14 15 16): every element distinct, so any
// index mix-up shows. It has rank two (singular).
Matrix4 counting4()
{
    return fromElements({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
}

AABB box(float cx, float cy, float ox, float oy, bool valid = true)
{
    AABB b;
    b.valid = valid;
    b.center = Vector2(cx, cy);
    b.offset = Vector2(ox, oy);
    return b;
}

} // namespace

class TestMatrices : public QObject
{
    Q_OBJECT

private slots:
    // Matrix3
    void matrix3Layout();
    void matrix3FromRotation_data();
    void matrix3FromRotation();
    void matrix3MultiplyOrder();
    void matrix3MultiplyInto();
    void matrix3Inverted();
    void matrix3FromPointPairs_data();
    void matrix3FromPointPairs();
    void matrix3Decomposition_data();
    void matrix3Decomposition();

    // Matrix4
    void matrix4Ortho_data();
    void matrix4Ortho();
    void matrix4OrthoMapsViewportCorners();
    void matrix4TransformPoint();
    void matrix4MultiplyOrder();
    void matrix4PostMultiplies_data();
    void matrix4PostMultiplies();
    void matrix4PostMultipliedOpsActFirst();
    void matrix4Invert();
    void matrix4InvertSingular_data();
    void matrix4InvertSingular();
    void matrix4InvertNaNIsNotSingular();

    // AABB
    void aabbMerge_data();
    void aabbMerge();
    void aabbToRect_data();
    void aabbToRect();
};

void TestMatrices::matrix3Layout()
{
    COMPARE_ELEMENTS(Matrix3(), Identity3);
    COMPARE_ELEMENTS(Matrix3::identity(), Identity3);

    // Column-major with column vectors: (m0 x + m3 y + m6, m1 x + m4 y + m7)
    // = (2*1 + 5*2 + 11, 3*1 + 7*2 + 13).
    const Matrix3 general(2, 3, 0, 5, 7, 0, 11, 13, 1);
    COMPARE_VECTOR(mapped(general, Vector2(1.0f, 2.0f)), Vector2(23.0f, 30.0f));

    const Matrix3 shift = Matrix3::fromTranslation(Vector2(3.0f, -4.0f));
    COMPARE_ELEMENTS(shift, (Elements{1, 0, 0, 0, 1, 0, 3, -4, 1}));
    COMPARE_VECTOR(mapped(shift, Vector2(1.0f, 2.0f)), Vector2(4.0f, -2.0f));
    COMPARE_VECTOR(shift.translation(), Vector2(3.0f, -4.0f));
}

void TestMatrices::matrix3FromRotation_data()
{
    QTest::addColumn<float>("angle");
    QTest::addColumn<Vector2>("point");
    QTest::addColumn<Vector2>("expected");

    // (x cos a + y sin a, -x sin a + y cos a): the opposite turn of Vector2::rotate.
    QTest::newRow("quarter turn") << Pi / 2 << Vector2(2.0f, 1.0f) << Vector2(1.0f, -2.0f);
    QTest::newRow("negative quarter turn") << -Pi / 2 << Vector2(2.0f, 1.0f)
                                           << Vector2(-1.0f, 2.0f);
    // (2*0.8660254 + 0.5, -2*0.5 + 0.8660254)
    QTest::newRow("thirty degrees") << Pi / 6 << Vector2(2.0f, 1.0f)
                                    << Vector2(2.2320508f, -0.1339746f);
    QTest::newRow("half turn") << Pi << Vector2(2.0f, 1.0f) << Vector2(-2.0f, -1.0f);
}

void TestMatrices::matrix3FromRotation()
{
    QFETCH(float, angle);
    QFETCH(Vector2, point);
    QFETCH(Vector2, expected);

    const Matrix3 rotation = Matrix3::fromRotation(angle);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    COMPARE_ELEMENTS(rotation, (Elements{c, -s, 0, s, c, 0, 0, 0, 1}));
    COMPARE_VECTOR(mapped(rotation, point), expected);

    // Turning the point back the other way with Vector2::rotate lands on the same place.
    Vector2 turnedBack = point;
    turnedBack.rotate(-angle);
    COMPARE_VECTOR(turnedBack, expected);
}

void TestMatrices::matrix3MultiplyOrder()
{
    // A first, then B: (1, 1) -> A -> (11, 1) -> B -> (22, 3); B first would give (12, 3).
    Matrix3 composed = Matrix3::fromTranslation(Vector2(10.0f, 0.0f));
    composed.multiply(scale3(2.0f, 3.0f));
    COMPARE_VECTOR(mapped(composed, Vector2(1.0f, 1.0f)), Vector2(22.0f, 3.0f));

    // Full 3x3 product B * A, with columns of B: (9 8 7), (6 5 4), (3 2 1). Column c of the result
    // is sum_k A[3c + k] * column k of B:
    //   (1 2 3) -> 1*(9 8 7) + 2*(6 5 4) + 3*(3 2 1) = (30 24 18)
    //   (4 5 6) -> (36+30+18, 32+25+12, 28+20+6)     = (84 69 54)
    //   (7 8 9) -> (63+48+27, 56+40+18, 49+32+9)     = (138 114 90)
    // (A * B would start with 90 114 138.)
    Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    a.multiply(Matrix3(9, 8, 7, 6, 5, 4, 3, 2, 1));
    COMPARE_ELEMENTS(a, (Elements{30, 24, 18, 84, 69, 54, 138, 114, 90}));
}

void TestMatrices::matrix3MultiplyInto()
{
    const Matrix3 a = Matrix3::fromTranslation(Vector2(5.0f, 0.0f));
    const Matrix3 b = scale3(2.0f, 2.0f);
    Matrix3 out(7, 7, 7, 7, 7, 7, 7, 7, 7);

    Matrix3::multiplyInto(a, out, b);

    // inverse(B) first, then A: (4, 6) -> (2, 3) -> (7, 3). A first would give (4.5, 3); B not
    // inverted would give (13, 12).
    COMPARE_ELEMENTS(out, (Elements{0.5f, 0, 0, 0, 0.5f, 0, 5, 0, 1}));
    COMPARE_VECTOR(mapped(out, Vector2(4.0f, 6.0f)), Vector2(7.0f, 3.0f));
}

void TestMatrices::matrix3Inverted()
{
    // x' = 2x + y + 4, y' = 3y + 5  =>  y = y'/3 - 5/3, x = x'/2 - y'/6 - 7/6.
    const Matrix3 affine(2, 0, 0, 1, 3, 0, 4, 5, 1);
    COMPARE_ELEMENTS(affine.inverted(),
                     (Elements{0.5f, 0, 0, -1.0f / 6, 1.0f / 3, 0, -7.0f / 6, -5.0f / 3, 1}));

    // A full matrix (determinant 13) exercises the cofactors that the affine case zeroes out.
    const Matrix3 general(2, 1, 0, 0, 3, 1, 1, 0, 2);
    const Matrix3 inverse = general.inverted();
    Matrix3 product = general;
    product.multiply(inverse);
    COMPARE_ELEMENTS(product, Identity3);
    product = inverse;
    product.multiply(general);
    COMPARE_ELEMENTS(product, Identity3);

    // inverted() is const: the source is left as it was.
    COMPARE_ELEMENTS(general, (Elements{2, 1, 0, 0, 3, 1, 1, 0, 2}));
}

void TestMatrices::matrix3FromPointPairs_data()
{
    QTest::addColumn<Vector2>("s0");
    QTest::addColumn<Vector2>("s1");
    QTest::addColumn<Vector2>("s2");
    QTest::addColumn<Vector2>("t0");
    QTest::addColumn<Vector2>("t1");
    QTest::addColumn<Vector2>("t2");
    QTest::addColumn<Elements>("expected");

    // x' = 2x - y + 3, y' = x + 3y - 1: (1,1) -> (4,3), (3,1) -> (8,5), (1,4) -> (1,12).
    QTest::newRow("general affine")
        << Vector2(1, 1) << Vector2(3, 1) << Vector2(1, 4) << Vector2(4, 3) << Vector2(8, 5)
        << Vector2(1, 12) << Elements{2, 1, 0, -1, 3, 0, 3, -1, 1};
    // Unit axes onto (0, 2) and (-2, 0): a quarter turn with scale 2.
    QTest::newRow("rotation and scale")
        << Vector2(0, 0) << Vector2(1, 0) << Vector2(0, 1) << Vector2(0, 0) << Vector2(0, 2)
        << Vector2(-2, 0) << Elements{0, 2, 0, -2, 0, 0, 0, 0, 1};
    QTest::newRow("translation only")
        << Vector2(5, 5) << Vector2(7, 5) << Vector2(5, 8) << Vector2(15, 2) << Vector2(17, 2)
        << Vector2(15, 5) << Elements{1, 0, 0, 0, 1, 0, 10, -3, 1};
    // Sources listed clockwise: the determinant is negative.
    QTest::newRow("mirror") << Vector2(0, 0) << Vector2(0, 1) << Vector2(1, 0) << Vector2(0, 0)
                            << Vector2(0, 1) << Vector2(-1, 0)
                            << Elements{-1, 0, 0, 0, 1, 0, 0, 0, 1};
}

void TestMatrices::matrix3FromPointPairs()
{
    QFETCH(Vector2, s0);
    QFETCH(Vector2, s1);
    QFETCH(Vector2, s2);
    QFETCH(Vector2, t0);
    QFETCH(Vector2, t1);
    QFETCH(Vector2, t2);
    QFETCH(Elements, expected);

    const Matrix3 m = Matrix3::fromPointPairs(s0, s1, s2, t0, t1, t2);
    COMPARE_ELEMENTS(m, expected);
    COMPARE_VECTOR(mapped(m, s0), t0);
    COMPARE_VECTOR(mapped(m, s1), t1);
    COMPARE_VECTOR(mapped(m, s2), t2);
}

void TestMatrices::matrix3Decomposition_data()
{
    QTest::addColumn<float>("angle");
    QTest::addColumn<Vector2>("scale");
    QTest::addColumn<Vector2>("translation");

    QTest::newRow("identity") << 0.0f << Vector2(1, 1) << Vector2(0, 0);
    QTest::newRow("general") << 0.5f << Vector2(2, 3) << Vector2(10, -4);
    QTest::newRow("negative angle, shrink") << -2.5f << Vector2(1, 0.5f) << Vector2(0, 0);
    QTest::newRow("near half turn") << 3.0f << Vector2(0.25f, 4) << Vector2(-7, 8);
    QTest::newRow("quarter turn") << Pi / 2 << Vector2(3, 3) << Vector2(1, 2);
}

void TestMatrices::matrix3Decomposition()
{
    QFETCH(float, angle);
    QFETCH(Vector2, scale);
    QFETCH(Vector2, translation);

    // Rotate as Vector2::rotate does, then scale, then translate.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Matrix3 m(scale.x * c, scale.y * s, 0, -scale.x * s, scale.y * c, 0, translation.x,
                    translation.y, 1);

    QCOMPARE(m.rotationAngle(), angle);
    COMPARE_VECTOR(m.scale(), scale);
    COMPARE_VECTOR(m.translation(), translation);
}

void TestMatrices::matrix4Ortho_data()
{
    QTest::addColumn<Elements>("planes"); // left, right, bottom, top, near, far
    QTest::addColumn<Elements>("expected");

    // Window pixels, y down: 2/800, 2/(0-600), -2/2; m12 = -800/800, m13 = -600/-600,
    // m14 = -(1 - 1)/2.
    QTest::newRow("viewport") << Elements{0, 800, 600, 0, -1, 1}
                              << Elements{0.0025f, 0, 0, 0, 0, -1.0f / 300, 0, 0,
                                          0, 0, -1, 0, -1, 1, 0, 1};
    // 2/4, 2/2, -2/10; m14 = -(11 + 1)/10.
    QTest::newRow("symmetric, depth 1..11") << Elements{-2, 2, -1, 1, 1, 11}
                                            << Elements{0.5f, 0, 0, 0, 0, 1, 0, 0,
                                                        0, 0, -0.2f, 0, 0, 0, -1.2f, 1};
    // 2/20, 2/10, -2/100; m12 = -40/20, m13 = -20/10, m14 = -100/100.
    QTest::newRow("offset") << Elements{10, 30, 5, 15, 0, 100}
                            << Elements{0.1f, 0, 0, 0, 0, 0.2f, 0, 0,
                                        0, 0, -0.02f, 0, -2, -2, -1, 1};
}

void TestMatrices::matrix4Ortho()
{
    QFETCH(Elements, planes);
    QFETCH(Elements, expected);

    Matrix4 out = fromElements(Elements(16, 7.0f));
    Matrix4::ortho(planes[0], planes[1], planes[2], planes[3], planes[4], planes[5], out);
    COMPARE_ELEMENTS(out, expected);
}

void TestMatrices::matrix4OrthoMapsViewportCorners()
{
    Matrix4 projection;
    Matrix4::ortho(0, 800, 600, 0, -1, 1, projection);

    COMPARE_VECTOR(mapped(projection, Vector2(0, 0)), Vector2(-1, 1));
    COMPARE_VECTOR(mapped(projection, Vector2(800, 600)), Vector2(1, -1));
    COMPARE_VECTOR(mapped(projection, Vector2(800, 0)), Vector2(1, 1));
    COMPARE_VECTOR(mapped(projection, Vector2(400, 300)), Vector2(0, 0));
}

void TestMatrices::matrix4TransformPoint()
{
    // z = 0 and w = 1: the z column (m8..m11) and the w row (m3, m7, ...) play no part.
    const Matrix4 m =
        fromElements({2, 3, 100, 100, 5, 7, 100, 100, 100, 100, 100, 100, 11, 13, 100, 100});
    // (2*1 + 5*2 + 11, 3*1 + 7*2 + 13)
    COMPARE_VECTOR(mapped(m, Vector2(1, 2)), Vector2(23, 30));
}

void TestMatrices::matrix4MultiplyOrder()
{
    // B's columns are e1, 2 e0, e3 and e2 + e3, so column c of A * B is picked from A's columns:
    // A1, 2 A0, A3, A2 + A3.
    const Matrix4 a = counting4();
    const Matrix4 b = fromElements({0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1});
    Matrix4 out = fromElements(Elements(16, 7.0f));
    a.multiply(b, out);
    COMPARE_ELEMENTS(out, (Elements{5, 6, 7, 8, 2, 4, 6, 8, 13, 14, 15, 16, 22, 24, 26, 28}));

    // The other acts first: scale, then translate. (1, 1) -> (2, 3) -> (12, 23); the other way
    // round would give (22, 63).
    const Matrix4 shift = Matrix4::fromTranslation(10, 20, 0);
    const Matrix4 grow = Matrix4::fromScale(2, 3, 1);
    shift.multiply(grow, out);
    COMPARE_VECTOR(mapped(out, Vector2(1, 1)), Vector2(12, 23));
    COMPARE_VECTOR(mapped(Matrix4::fromTransform(shift, grow), Vector2(1, 1)), Vector2(12, 23));

    COMPARE_ELEMENTS(Matrix4::fromScale(2, 3, 4), (Elements{2, 0, 0, 0, 0, 3, 0, 0,
                                                            0, 0, 4, 0, 0, 0, 0, 1}));
    COMPARE_ELEMENTS(Matrix4::fromTranslation(5, 6, 7), (Elements{1, 0, 0, 0, 0, 1, 0, 0,
                                                                  0, 0, 1, 0, 5, 6, 7, 1}));
}

void TestMatrices::matrix4PostMultiplies_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Elements>("expected");

    // Applied to counting4(), columns c0 = (1 2 3 4), c1 = (5 6 7 8), c2 = (9 10 11 12),
    // c3 = (13 14 15 16).
    // Quarter turn: c0 <- c0 cos + c1 sin = c1, c1 <- c1 cos - c0 sin = -c0.
    QTest::newRow("rotate") << QStringLiteral("rotate")
                            << Elements{5, 6, 7, 8, -1, -2, -3, -4,
                                        9, 10, 11, 12, 13, 14, 15, 16};
    // c0 * 2, c1 * 3, c2 * 4.
    QTest::newRow("scale") << QStringLiteral("scale")
                           << Elements{2, 4, 6, 8, 15, 18, 21, 24,
                                       36, 40, 44, 48, 13, 14, 15, 16};
    // c3 <- 1 c0 + 2 c1 + 3 c2 + c3 = (1+10+27+13, 2+12+30+14, 3+14+33+15, 4+16+36+16).
    QTest::newRow("translate") << QStringLiteral("translate")
                               << Elements{1, 2, 3, 4, 5, 6, 7, 8,
                                           9, 10, 11, 12, 51, 58, 65, 72};
}

void TestMatrices::matrix4PostMultiplies()
{
    QFETCH(QString, operation);
    QFETCH(Elements, expected);

    const Matrix4 source = counting4();
    Matrix4 inPlace = source;
    Matrix4 out = fromElements(Elements(16, 7.0f));
    if (operation == QLatin1String("rotate")) {
        inPlace.rotate(Pi / 2);
        source.rotated(Pi / 2, out);
    } else if (operation == QLatin1String("scale")) {
        inPlace.scale(2, 3, 4);
        source.scaled(2, 3, 4, out);
    } else {
        inPlace.translate(1, 2, 3);
        source.translated(1, 2, 3, out);
    }

    COMPARE_ELEMENTS(inPlace, expected);
    COMPARE_ELEMENTS(out, expected);
    COMPARE_ELEMENTS(source, (Elements{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

void TestMatrices::matrix4PostMultipliedOpsActFirst()
{
    // M <- M * X: X acts on a point before what M already held.
    Matrix4 m = Matrix4::fromTranslation(10, 0, 0);
    m.rotate(Pi / 2);
    // (1, 0) -> turned (0, 1) -> moved (10, 1); turning after the move would give (0, 11).
    COMPARE_VECTOR(mapped(m, Vector2(1, 0)), Vector2(10, 1));

    m = Matrix4::fromTranslation(10, 0, 0);
    m.scale(2, 3, 1);
    // (1, 1) -> (2, 3) -> (12, 3), not (22, 3).
    COMPARE_VECTOR(mapped(m, Vector2(1, 1)), Vector2(12, 3));

    m = Matrix4::fromScale(2, 3, 1);
    m.translate(10, 20, 0);
    // (1, 1) -> (11, 21) -> (22, 63), not (12, 23).
    COMPARE_VECTOR(mapped(m, Vector2(1, 1)), Vector2(22, 63));

    // The turn is counter-clockwise like Vector2::rotate.
    m = Matrix4();
    m.rotate(Pi / 2);
    COMPARE_VECTOR(mapped(m, Vector2(1, 0)), Vector2(0, 1));
}

void TestMatrices::matrix4Invert()
{
    // Scale (2, 4, 8) then move by (1, 2, 3); the inverse moves back then divides:
    // diagonal (1/2, 1/4, 1/8), translation (-1/2, -2/4, -3/8).
    const Matrix4 forward = fromElements({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1});
    const Elements expected{0.5f, 0, 0, 0, 0, 0.25f, 0, 0,
                            0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1};

    Matrix4 out = fromElements(Elements(16, 7.0f));
    QVERIFY(Matrix4::invert(forward, out));
    COMPARE_ELEMENTS(out, expected);

    Matrix4 inPlace = forward;
    inPlace.inverted();
    COMPARE_ELEMENTS(inPlace, expected);

    // A full matrix with a projective bottom row (determinant 51): the product with its
    // inverse is the identity either way round.
    const Matrix4 general = fromElements({2, 1, 0, 1, 0, 3, 1, 0, 1, 0, 2, 0, 0, 1, 0, 4});
    Matrix4 inverse;
    QVERIFY(Matrix4::invert(general, inverse));
    Matrix4 product;
    general.multiply(inverse, product);
    COMPARE_ELEMENTS(product, Identity4);
    inverse.multiply(general, product);
    COMPARE_ELEMENTS(product, Identity4);
}

void TestMatrices::matrix4InvertSingular_data()
{
    QTest::addColumn<Elements>("singular");

    QTest::newRow("zero") << Elements(16, 0.0f);
    QTest::newRow("rank two") << Elements{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    QTest::newRow("flattened z") << Elements{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 6, 0, 1};
}

void TestMatrices::matrix4InvertSingular()
{
    QFETCH(Elements, singular);
    const Matrix4 m = fromElements(singular);

    const Elements sentinel{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 99};
    Matrix4 out = fromElements(sentinel);
    QVERIFY(!Matrix4::invert(m, out));
    COMPARE_ELEMENTS(out, sentinel);

    Matrix4 inPlace = m;
    inPlace.inverted();
    COMPARE_ELEMENTS(inPlace, singular);
}

void TestMatrices::matrix4InvertNaNIsNotSingular()
{
    Matrix4 m;
    m.m[0] = std::numeric_limits<float>::quiet_NaN();
    Matrix4 out;
    QVERIFY(Matrix4::invert(m, out));
    // Every cofactor is scaled by 1 / NaN.
    QVERIFY(std::isnan(out.m[15]));
}

void TestMatrices::aabbMerge_data()
{
    QTest::addColumn<AABB>("start");
    QTest::addColumn<AABB>("other");
    QTest::addColumn<AABB>("expected");

    const AABB unit = box(1, 1, 1, 1);
    QTest::newRow("invalid other changes nothing")
        << unit << box(100, 100, 5, 5, false) << unit;
    QTest::newRow("both invalid") << box(3, 4, 1, 2, false) << box(100, 100, 5, 5, false)
                                  << box(3, 4, 1, 2, false);
    // The stale extent of an invalid box must not leak into the result.
    QTest::newRow("invalid box takes other") << box(100, 100, 1, 1, false) << box(0, 0, 1, 2)
                                             << box(0, 0, 1, 2);
    // [-1, 1] x [-1, 1] with [4, 6] x [-1, 5]: [-1, 6] x [-1, 5].
    QTest::newRow("disjoint") << box(0, 0, 1, 1) << box(5, 2, 1, 3) << box(2.5f, 2, 3.5f, 3);
    // [-2, 2] x [-1, 1] with [-1, 3] x [-2, 0]: [-2, 3] x [-2, 1].
    QTest::newRow("overlapping") << box(0, 0, 2, 1) << box(1, -1, 2, 1)
                                 << box(0.5f, -0.5f, 2.5f, 1.5f);
    QTest::newRow("contained") << box(0, 0, 10, 10) << box(1, 1, 1, 1) << box(0, 0, 10, 10);
    QTest::newRow("containing") << box(1, 1, 1, 1) << box(0, 0, 10, 10) << box(0, 0, 10, 10);
}

void TestMatrices::aabbMerge()
{
    QFETCH(AABB, start);
    QFETCH(AABB, other);
    QFETCH(AABB, expected);

    AABB merged = start;
    AABB::merge(merged, other);
    QCOMPARE(merged.valid, expected.valid);
    COMPARE_VECTOR(merged.center, expected.center);
    COMPARE_VECTOR(merged.offset, expected.offset);
}

void TestMatrices::aabbToRect_data()
{
    QTest::addColumn<AABB>("box");
    QTest::addColumn<QRectF>("expected");

    QTest::newRow("valid") << box(3, 4, 1, 2) << QRectF(2, 2, 2, 4);
    // The valid flag is not consulted.
    QTest::newRow("invalid") << box(0, 0, 1, 1, false) << QRectF(-1, -1, 2, 2);
    QTest::newRow("point") << box(5, -5, 0, 0) << QRectF(5, -5, 0, 0);
}

void TestMatrices::aabbToRect()
{
    QFETCH(AABB, box);
    QFETCH(QRectF, expected);

    QCOMPARE(AABB::toRect(box), expected);
}

QTEST_APPLESS_MAIN(TestMatrices)

#include "tst_matrices.moc"
