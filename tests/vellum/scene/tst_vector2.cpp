/*
 * Checks the arithmetic of Vector2 and, briefly, of Vec3 against values worked out by hand. Most
 * operations are paired with a data slot that fills a table of inputs and expected results, and
 * the slot of the same name then runs once per row. Functions that write through an output
 * argument get it prefilled with 99 in several tests, so a call that leaves it untouched cannot
 * pass. The tests share no state, so their order does not matter.
 */
#include "scene/Vec3.h"
#include "scene/Vector2.h"

#include "VectorCompare.h"

#include <QTest>

#include <cmath>

namespace {

// Kept as float so that Pi / 2 and 2 * Pi are float as well: QTest requires each value streamed
// into a row to have exactly the type of its column, and the angle columns are float.
constexpr float Pi = 3.14159265358979323846f;

} // namespace

// Qt Test finds the private slots by reflection and runs them in declaration order. A slot whose
// name ends in _data is not a test itself; it supplies the rows for the slot without the suffix,
// so the two names must be kept in step.
class TestVector2 : public QObject
{
    Q_OBJECT

private slots:
    void fuzzyEquals_data();
    void fuzzyEquals();
    void componentWiseOperations();
    void lengthDistanceAndNormalize();
    void rotate_data();
    void rotate();
    void heading_data();
    void heading();
    void minMax();
    void lerp_data();
    void lerp();
    void distanceToSegment_data();
    void distanceToSegment();
    void projectOntoLine_data();
    void projectOntoLine();
    void vec3();
};

// The rule under test is relative and applied per component: |a - b| * 100000 <= min(|a|, |b|). In
// most rows one component is identical on both sides, so the other one alone decides the result.
void TestVector2::fuzzyEquals_data()
{
    QTest::addColumn<Vector2>("a");
    QTest::addColumn<Vector2>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("identical") << Vector2(1.5f, -2.0f) << Vector2(1.5f, -2.0f) << true;
    // |100000 - 100001| * 100000 = 100000 <= min(100000, 100001): the boundary still matches.
    QTest::newRow("relative boundary")
        << Vector2(100000.0f, 1.0f) << Vector2(100001.0f, 1.0f) << true;
    // 2 * 100000 = 200000 > 100000.
    QTest::newRow("just outside") << Vector2(100000.0f, 1.0f) << Vector2(100002.0f, 1.0f) << false;
    // |1 - 1.001| * 100000 is about 100, far above the allowance of 1. The equal x must not hide
    // the difference in y.
    QTest::newRow("y differs only") << Vector2(1.0f, 1.0f) << Vector2(1.0f, 1.001f) << false;
    QTest::newRow("both zero") << Vector2(0.0f, 0.0f) << Vector2(0.0f, 0.0f) << true;
    // -0 and +0 compare equal in IEEE arithmetic, so the difference is 0 and fits even an
    // allowance of 0.
    QTest::newRow("signed zeros") << Vector2(-0.0f, 0.0f) << Vector2(0.0f, -0.0f) << true;
    // Against an exact 0 the allowance min(|a|, |b|) is 0, so any non-zero value differs.
    QTest::newRow("zero against tiny") << Vector2(0.0f, 5.0f) << Vector2(1e-30f, 5.0f) << false;
    // Magnitudes alone would match here. The signed difference is 6, and 600000 exceeds the
    // allowance of 3.
    QTest::newRow("opposite signs") << Vector2(3.0f, 1.0f) << Vector2(-3.0f, 1.0f) << false;
}

void TestVector2::fuzzyEquals()
{
    QFETCH(Vector2, a);
    QFETCH(Vector2, b);
    QFETCH(bool, equal);

    QCOMPARE(Vector2::fuzzyEquals(a, b), equal);
    // The swapped call checks that the comparison is symmetric, which holds as long as the
    // allowance uses the smaller of the two magnitudes.
    QCOMPARE(Vector2::fuzzyEquals(b, a), equal);
    // The operator has to follow the tolerant comparison, not a bitwise one: 100000 against 100001
    // counts as equal, so != must give false there.
    QCOMPARE(a != b, !equal);
}

void TestVector2::componentWiseOperations()
{
    // Distinct magnitudes and signs per component, so a swapped x/y shows.
    const Vector2 a(6.0f, -8.0f);
    const Vector2 b(2.0f, 4.0f);

    COMPARE_VECTOR(a * b, Vector2(12.0f, -32.0f));
    COMPARE_VECTOR(a / b, Vector2(3.0f, -2.0f));
    COMPARE_VECTOR(a * 0.5f, Vector2(3.0f, -4.0f));
    COMPARE_VECTOR(a / 2.0f, Vector2(3.0f, -4.0f));
    COMPARE_VECTOR(-a, Vector2(-6.0f, 8.0f));
    // The scalar is divided by each component: 12 / 2 = 6 and 12 / 4 = 3.
    COMPARE_VECTOR(Vector2::reciprocalScaled(12.0f, b), Vector2(6.0f, 3.0f));
    QCOMPARE(Vector2::dot(a, b), -20.0f); // 6*2 + (-8)*4

    // Starts at values that none of the expected results contain, so a function that never writes
    // its output is caught.
    Vector2 out(99.0f, 99.0f);
    Vector2::add(a, b, out);
    COMPARE_VECTOR(out, Vector2(8.0f, -4.0f));
    Vector2::subtract(a, b, out);
    COMPARE_VECTOR(out, Vector2(4.0f, -12.0f));

    // One vector runs through all the compound operators, so each expected value builds on the
    // step before it. Inserting or reordering a step changes every check below it.
    Vector2 v = a;
    v += b;
    COMPARE_VECTOR(v, Vector2(8.0f, -4.0f));
    v -= Vector2(1.0f, 1.0f);
    COMPARE_VECTOR(v, Vector2(7.0f, -5.0f));
    v *= Vector2(2.0f, 3.0f);
    COMPARE_VECTOR(v, Vector2(14.0f, -15.0f));
    v *= 2.0f;
    COMPARE_VECTOR(v, Vector2(28.0f, -30.0f));
    v /= 4.0f;
    COMPARE_VECTOR(v, Vector2(7.0f, -7.5f));
    // Negates in place, unlike the unary minus above, which leaves its operand alone and returns
    // the result.
    v.negate();
    COMPARE_VECTOR(v, Vector2(-7.0f, 7.5f));
}

void TestVector2::lengthDistanceAndNormalize()
{
    // A 3-4-5 triangle keeps the results whole: 9 + 16 = 25, and its root is 5. The negative y
    // shows that the sign drops out through squaring.
    const Vector2 v(3.0f, -4.0f);
    QCOMPARE(v.length(), 5.0f);
    QCOMPARE(v.lengthSquared(), 25.0f);

    // (4, 6) - (1, 2) = (3, 4).
    QCOMPARE(Vector2::distance(Vector2(1.0f, 2.0f), Vector2(4.0f, 6.0f)), 5.0f);
    QCOMPARE(Vector2::distanceSquared(Vector2(1.0f, 2.0f), Vector2(4.0f, 6.0f)), 25.0f);

    // normalize() works in place, so a copy is used. Dividing by the length 5 gives 3 / 5 = 0.6
    // and -4 / 5 = -0.8, with the sign kept.
    Vector2 n = v;
    n.normalize();
    COMPARE_VECTOR(n, Vector2(0.6f, -0.8f));

    // One component is zero and the length is 2: the zero must stay zero and the direction must
    // not flip.
    Vector2 axis(0.0f, -2.0f);
    axis.normalize();
    COMPARE_VECTOR(axis, Vector2(0.0f, -1.0f));
}

void TestVector2::rotate_data()
{
    QTest::addColumn<Vector2>("point");
    QTest::addColumn<float>("angle");
    QTest::addColumn<Vector2>("expected");

    // (x cos a - y sin a, x sin a + y cos a): a positive angle turns x towards y.
    QTest::newRow("x axis quarter turn") << Vector2(1.0f, 0.0f) << Pi / 2 << Vector2(0.0f, 1.0f);
    // (0*0 - 1*1, 0*1 + 1*0). Together with the row above, this fixes the sign of both sine terms.
    QTest::newRow("y axis quarter turn") << Vector2(0.0f, 1.0f) << Pi / 2 << Vector2(-1.0f, 0.0f);
    // (2*0 - 1*(-1), 2*(-1) + 1*0)
    QTest::newRow("negative quarter turn")
        << Vector2(2.0f, 1.0f) << -Pi / 2 << Vector2(1.0f, -2.0f);
    // The cosine is -1 and the sine nearly 0, so both components change sign. Pi is rounded to
    // float, so its sine is a tiny non-zero number rather than exactly 0.
    QTest::newRow("half turn") << Vector2(1.0f, 2.0f) << Pi << Vector2(-1.0f, -2.0f);
    // cos 30deg = 0.8660254, sin 30deg = 0.5: (2*0.8660254, 2*0.5)
    QTest::newRow("thirty degrees") << Vector2(2.0f, 0.0f) << Pi / 6 << Vector2(1.7320508f, 1.0f);
    // A whole turn must lead back to the start; the angle is not reduced beforehand.
    QTest::newRow("full turn") << Vector2(3.0f, 4.0f) << 2 * Pi << Vector2(3.0f, 4.0f);
}

void TestVector2::rotate()
{
    QFETCH(Vector2, point);
    QFETCH(float, angle);
    QFETCH(Vector2, expected);

    // The in-place form has to compute y from the old x. For (2, 1) turned by -Pi / 2 the new x is
    // 1; using it for y would give 1*(-1) + 1*0 = -1 instead of -2.
    Vector2 inPlace = point;
    inPlace.rotate(angle);
    COMPARE_VECTOR(inPlace, expected);

    // The second form writes to a separate vector and must agree with the in-place one for every
    // row.
    Vector2 out(99.0f, 99.0f);
    point.rotated(angle, out);
    COMPARE_VECTOR(out, expected);
}

// The heading is measured from (0, -1), which is 0, and grows towards negative x. Results lie
// between -Pi and Pi, and the sign of a zero x decides which end (0, 1) falls on.
void TestVector2::heading_data()
{
    QTest::addColumn<Vector2>("direction");
    QTest::addColumn<float>("expected");

    // atan2(-x, -y)
    QTest::newRow("up (0, -1)") << Vector2(0.0f, -1.0f) << 0.0f;
    // Only the direction counts: a length of 5 gives the same angle as a length of 1.
    QTest::newRow("up, longer") << Vector2(0.0f, -5.0f) << 0.0f;
    QTest::newRow("(1, 0)") << Vector2(1.0f, 0.0f) << -Pi / 2;
    QTest::newRow("(-1, 0)") << Vector2(-1.0f, 0.0f) << Pi / 2;
    // atan2(-0, -1) = -pi: negating +0 gives -0.
    QTest::newRow("(+0, 1)") << Vector2(0.0f, 1.0f) << -Pi;
    // atan2(+0, -1) = +pi.
    QTest::newRow("(-0, 1)") << Vector2(-0.0f, 1.0f) << Pi;
    // atan2(-1, 1)
    QTest::newRow("(1, -1)") << Vector2(1.0f, -1.0f) << -Pi / 4;
    // atan2(2, 2)
    QTest::newRow("(-2, -2)") << Vector2(-2.0f, -2.0f) << Pi / 4;
}

void TestVector2::heading()
{
    QFETCH(Vector2, direction);
    QFETCH(float, expected);

    QCOMPARE(Vector2::heading(direction), expected);
}

void TestVector2::minMax()
{
    const Vector2 a(1.0f, 5.0f);
    const Vector2 b(3.0f, -2.0f);
    Vector2 out;

    // The minimum is taken per component, so the result can be a mix that equals neither input: x
    // comes from a, y from b.
    Vector2::min(a, b, out);
    COMPARE_VECTOR(out, Vector2(1.0f, -2.0f));
    Vector2::max(a, b, out);
    COMPARE_VECTOR(out, Vector2(3.0f, 5.0f));
}

void TestVector2::lerp_data()
{
    QTest::addColumn<Vector2>("a");
    QTest::addColumn<Vector2>("b");
    QTest::addColumn<float>("t");
    QTest::addColumn<Vector2>("expected");

    // With a.x = 1e8 the formula a + (b - a) * 1 loses b.x = 1 entirely (1 - 1e8 rounds to
    // -1e8), so only an exact return of the end gives (1, 2).
    const Vector2 start(1e8f, 0.0f);
    const Vector2 end(1.0f, 2.0f);
    // Outside 0 to 1, t is clamped. Without the clamp, t = -0.5 would run on to about x = 1.5e8
    // instead of staying at the start.
    QTest::newRow("t below 0") << start << end << -0.5f << start;
    QTest::newRow("t = 0") << start << end << 0.0f << start;
    QTest::newRow("t = 1") << start << end << 1.0f << end;
    QTest::newRow("t above 1") << start << end << 1.5f << end;
    // (1 + 4*0.25, 2 - 4*0.25)
    QTest::newRow("quarter") << Vector2(1.0f, 2.0f) << Vector2(5.0f, -2.0f) << 0.25f
                             << Vector2(2.0f, 1.0f);
    // (-4 + 8*0.5, 10 - 10*0.5). These fractions and coordinates are exactly representable in
    // float, which lets the test compare without a tolerance.
    QTest::newRow("half") << Vector2(-4.0f, 10.0f) << Vector2(4.0f, 0.0f) << 0.5f
                          << Vector2(0.0f, 5.0f);
}

void TestVector2::lerp()
{
    QFETCH(Vector2, a);
    QFETCH(Vector2, b);
    QFETCH(float, t);
    QFETCH(Vector2, expected);

    Vector2 out(99.0f, 99.0f);
    Vector2::lerp(a, b, t, out);
    COMPARE_VECTOR_EXACT(out, expected);
}

// The distance goes to the nearest point of the segment. The foot of the perpendicular counts only
// while its parameter t lies within 0 to 1; otherwise the nearer end is used.
void TestVector2::distanceToSegment_data()
{
    QTest::addColumn<Vector2>("a");
    QTest::addColumn<Vector2>("b");
    QTest::addColumn<Vector2>("p");
    QTest::addColumn<float>("expected");

    const Vector2 origin(0.0f, 0.0f);
    const Vector2 ten(10.0f, 0.0f);
    QTest::newRow("above the middle") << origin << ten << Vector2(5.0f, 3.0f) << 3.0f;
    QTest::newRow("above the start") << origin << ten << Vector2(0.0f, 2.0f) << 2.0f;
    // Closest point is a: |(-3, 4)| = 5.
    QTest::newRow("before a") << origin << ten << Vector2(-3.0f, 4.0f) << 5.0f;
    // Closest point is b: |(3, 4)| = 5.
    QTest::newRow("beyond b") << origin << ten << Vector2(13.0f, 4.0f) << 5.0f;
    // On the infinite line but past b: the segment ends there.
    QTest::newRow("on the line past b") << origin << ten << Vector2(15.0f, 0.0f) << 5.0f;
    // With the ends swapped, t = ((-13, 4) . (-10, 0)) / 100 = 1.3, which is clamped to 1. The
    // nearest point is then b, the origin, and |(-3, 4)| = 5.
    QTest::newRow("reversed segment, beyond its b")
        << ten << origin << Vector2(-3.0f, 4.0f) << 5.0f;
    // t = ((0, 4) . (4, 4)) / 32 = 0.5, foot (2, 2), |(-2, 2)| = sqrt 8.
    QTest::newRow("diagonal") << origin << Vector2(4.0f, 4.0f) << Vector2(0.0f, 4.0f)
                              << 2.8284271f;
    // With a equal to b the squared length is 0, so dividing by it to get t would give 0 / 0. The
    // expected value is the plain distance to the point: |(3, 4)| = 5.
    QTest::newRow("degenerate segment") << Vector2(1.0f, 1.0f) << Vector2(1.0f, 1.0f)
                                        << Vector2(4.0f, 5.0f) << 5.0f;
    QTest::newRow("degenerate segment, p on it")
        << Vector2(1.0f, 1.0f) << Vector2(1.0f, 1.0f) << Vector2(1.0f, 1.0f) << 0.0f;
}

void TestVector2::distanceToSegment()
{
    QFETCH(Vector2, a);
    QFETCH(Vector2, b);
    QFETCH(Vector2, p);
    QFETCH(float, expected);

    const float distance = Vector2::distanceToSegment(a, b, p);
    // Checked on its own so that a division by a zero length is reported as such and not just as a
    // wrong distance.
    QVERIFY(!std::isnan(distance));
    QCOMPARE(distance, expected);
}

// The column order is p, a, b here, while the segment table above uses a, b, p. All three have the
// same type, so a mix-up compiles without complaint.
void TestVector2::projectOntoLine_data()
{
    QTest::addColumn<Vector2>("p");
    QTest::addColumn<Vector2>("a");
    QTest::addColumn<Vector2>("b");
    QTest::addColumn<Vector2>("expected");

    // d = (10, 0) and p - a = (3, 7), so t = 30 / 100 = 0.3 and the foot is (3, 0).
    QTest::newRow("onto x axis") << Vector2(3.0f, 7.0f) << Vector2(0.0f, 0.0f)
                                 << Vector2(10.0f, 0.0f) << Vector2(3.0f, 0.0f);
    // The line is infinite: no clamping to the segment.
    QTest::newRow("before a") << Vector2(-5.0f, 2.0f) << Vector2(0.0f, 0.0f)
                              << Vector2(10.0f, 0.0f) << Vector2(-5.0f, 0.0f);
    QTest::newRow("past b") << Vector2(25.0f, -2.0f) << Vector2(0.0f, 0.0f)
                            << Vector2(10.0f, 0.0f) << Vector2(25.0f, 0.0f);
    // d = (2, 2), p - a = (0, 2), t = 4 / 8 = 0.5: (1, 1) + (1, 1).
    QTest::newRow("diagonal") << Vector2(1.0f, 3.0f) << Vector2(1.0f, 1.0f)
                              << Vector2(3.0f, 3.0f) << Vector2(2.0f, 2.0f);
    // d = (2, -2), p - a = (0, -2), t = 4 / 8 = 0.5: (0, 2) + (1, -1).
    QTest::newRow("anti-diagonal") << Vector2(0.0f, 0.0f) << Vector2(0.0f, 2.0f)
                                   << Vector2(2.0f, 0.0f) << Vector2(1.0f, 1.0f);
    // t = 12 / 8 = 1.5, so the point lies past b and must come back unchanged.
    QTest::newRow("point on the line") << Vector2(4.0f, 4.0f) << Vector2(1.0f, 1.0f)
                                       << Vector2(3.0f, 3.0f) << Vector2(4.0f, 4.0f);
}

void TestVector2::projectOntoLine()
{
    QFETCH(Vector2, p);
    QFETCH(Vector2, a);
    QFETCH(Vector2, b);
    QFETCH(Vector2, expected);

    Vector2 out(99.0f, 99.0f);
    // The output is the second argument, between the point and the two points that define the
    // line.
    Vector2::projectOntoLine(p, out, a, b);
    COMPARE_VECTOR(out, expected);
}

void TestVector2::vec3()
{
    // The lifted vector keeps x and y and gets z = 0.
    const Vec3 lifted = Vec3::fromVector2(Vector2(1.5f, -2.0f));
    QCOMPARE(lifted.x, 1.5f);
    QCOMPARE(lifted.y, -2.0f);
    QCOMPARE(lifted.z, 0.0f);

    Vec3 sum(1.0f, 2.0f, 3.0f);
    // += changes the sum to (11, 22, 33), while the multiplication returns a new vector holding
    // half of that.
    sum += Vec3(10.0f, 20.0f, 30.0f);
    const Vec3 scaled = sum * 0.5f;
    QCOMPARE(scaled.x, 5.5f);
    QCOMPARE(scaled.y, 11.0f);
    QCOMPARE(scaled.z, 16.5f);
}

// Runs the tests without creating an application object, which pure arithmetic does not need. The
// moc output is included after it because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_APPLESS_MAIN(TestVector2)

#include "tst_vector2.moc"
