#include "scene/Math.h"
#include "scene/Vector2.h"

#include "VectorCompare.h"

#include <QList>
#include <QPolygonF>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// pi and 2pi rounded to float, as the angle code uses them.
constexpr float Pi = 3.14159265358979323846f;
constexpr float TwoPi = 6.28318530717958647692f;

using Polygon = QList<Vector2>;

Polygon reversed(Polygon polygon)
{
    std::reverse(polygon.begin(), polygon.end());
    return polygon;
}

// Twice the signed area of a triangle: positive when a, b, c turn counter-clockwise (y up).
double twiceSignedArea(const Vector2 &a, const Vector2 &b, const Vector2 &c)
{
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

Polygon regularPolygon(int n, float radius)
{
    Polygon polygon;
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * M_PI * i / n;
        polygon.append(Vector2(float(radius * std::cos(angle)), float(radius * std::sin(angle))));
    }
    return polygon;
}

} // namespace

class TestMath : public QObject
{
    Q_OBJECT

private slots:
    void wrapAngle_data();
    void wrapAngle();
    void wrapAngleSweep();
    void scalarHelpers();

    void triangulateRejects_data();
    void triangulateRejects();
    void triangulateSquareOrder_data();
    void triangulateSquareOrder();
    void triangulateCoversPolygon_data();
    void triangulateCoversPolygon();
};

void TestMath::wrapAngle_data()
{
    QTest::addColumn<float>("angle");
    QTest::addColumn<float>("expected");

    QTest::newRow("zero") << 0.0f << 0.0f;
    QTest::newRow("inside, positive") << 1.0f << 1.0f;
    QTest::newRow("inside, negative") << -3.0f << -3.0f;
    // The range is (-pi, pi]: pi stays, -pi becomes pi.
    QTest::newRow("pi") << Pi << Pi;
    QTest::newRow("-pi") << -Pi << Pi;
    QTest::newRow("7") << 7.0f << 0.7168147f;    // 7 - 2pi
    QTest::newRow("-4") << -4.0f << 2.2831853f;  // -4 + 2pi
    QTest::newRow("3.2") << 3.2f << -3.0831853f; // 3.2 - 2pi
    QTest::newRow("-3.2") << -3.2f << 3.0831853f;
    // fmod leaves 10 - 2pi = 3.7168 > pi, which wraps once more: 10 - 4pi.
    QTest::newRow("10") << 10.0f << -2.5663706f;
    QTest::newRow("-10") << -10.0f << 2.5663706f;
    QTest::newRow("three half turns") << 3 * Pi / 2 << -Pi / 2;
    QTest::newRow("-three half turns") << -3 * Pi / 2 << Pi / 2;
    QTest::newRow("2pi") << TwoPi << 0.0f;
    // 100 - 16 * 6.28318548 (the float 2pi) = -0.5309677.
    QTest::newRow("100") << 100.0f << -0.5309677f;
}

void TestMath::wrapAngle()
{
    QFETCH(float, angle);
    QFETCH(float, expected);

    QCOMPARE(Math::wrapAngle(angle), expected);
}

void TestMath::wrapAngleSweep()
{
    // Every result lies in (-pi, pi] and differs from the input by whole turns.
    for (float angle = -50.0f; angle <= 50.0f; angle += 0.125f) {
        const float wrapped = Math::wrapAngle(angle);
        QVERIFY2(wrapped > -Pi && wrapped <= Pi,
                 qPrintable(QStringLiteral("%1 wrapped to %2").arg(angle).arg(wrapped)));
        const double turns = (double(angle) - wrapped) / (2.0 * M_PI);
        QVERIFY2(std::abs(turns - std::round(turns)) < 1e-4,
                 qPrintable(QStringLiteral("%1 wrapped to %2").arg(angle).arg(wrapped)));
    }
}

void TestMath::scalarHelpers()
{
    QCOMPARE(Math::invSqrt(4.0f), 0.5f);
    QCOMPARE(Math::invSqrt(0.25f), 2.0f);
    QCOMPARE(Math::invSqrt(2.0f), 0.70710678f);
    QCOMPARE(Math::abs(-7), 7);
    QCOMPARE(Math::abs(7), 7);
    QCOMPARE(Math::fabs2(-2.5f), 2.5f);
    QCOMPARE(Math::sqrt(9.0f), 3.0f);
    // C round: halves go away from zero (not to even).
    QCOMPARE(Math::round(2.5f), 3.0f);
    QCOMPARE(Math::round(-2.5f), -3.0f);
    QCOMPARE(Math::round(2.4f), 2.0f);
    QCOMPARE(Math::floor(-1.5f), -2.0f);
    QCOMPARE(Math::ceil(-1.5f), -1.0f);
    QCOMPARE(Math::log2(8.0f), 3.0f);
    QCOMPARE(Math::log2(0.25f), -2.0f);
    // atan2 takes y first.
    QCOMPARE(Math::atan2(1.0f, 0.0f), Pi / 2);
    QCOMPARE(Math::sin(Pi / 2), 1.0f);
    QCOMPARE(Math::cos(Pi), -1.0f);
}

void TestMath::triangulateRejects_data()
{
    QTest::addColumn<Polygon>("polygon");
    QTest::addColumn<QList<quint16>>("written");

    QTest::newRow("no points") << Polygon() << QList<quint16>();
    QTest::newRow("one point") << Polygon{{1.0f, 1.0f}} << QList<quint16>();
    QTest::newRow("two points") << Polygon{{0.0f, 0.0f}, {1.0f, 1.0f}} << QList<quint16>();
    // Every corner is degenerate, so no ear is ever accepted before the budget runs out.
    QTest::newRow("three collinear") << Polygon{{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}}
                                     << QList<quint16>();
    QTest::newRow("four collinear")
        << Polygon{{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}, {3.0f, 0.0f}} << QList<quint16>();
    // A self-crossing bow tie has area 0, so it is walked backwards as 3, 2, 1, 0. The ear
    // (3, 2, 1) is accepted; the remaining triangle (3, 1, 0) turns clockwise in every rotation,
    // so the budget runs out with those three indices written. (Walked forwards, the first ear
    // would be (3, 0, 1).)
    QTest::newRow("bow tie") << Polygon{{0.0f, 0.0f}, {2.0f, 2.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}}
                             << QList<quint16>{3, 2, 1};
}

void TestMath::triangulateRejects()
{
    QFETCH(Polygon, polygon);
    QFETCH(QList<quint16>, written);

    QList<quint16> indices(qMax(0, 3 * (int(polygon.size()) - 2)) + 3, quint16(0xffff));
    int count = 99;
    QVERIFY(!Math::triangulate(polygon.constData(), int(polygon.size()), indices.data(), count));
    QCOMPARE(count, int(written.size()));
    QCOMPARE(indices.mid(0, count), written);
}

void TestMath::triangulateSquareOrder_data()
{
    QTest::addColumn<Polygon>("polygon");
    QTest::addColumn<QList<quint16>>("expected");

    // Counter-clockwise (area +1): V = 0 1 2 3. The first candidate is u = 3, v = 0, w = 1, an
    // ear; removing V[0] leaves 1 2 3, which is the second ear.
    QTest::newRow("counter-clockwise")
        << Polygon{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}
        << QList<quint16>{3, 0, 1, 1, 2, 3};
    // Clockwise (area -1): V = 3 2 1 0, so the same walk emits (0, 3, 2) and then (2, 1, 0).
    QTest::newRow("clockwise") << Polygon{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}}
                               << QList<quint16>{0, 3, 2, 2, 1, 0};
}

void TestMath::triangulateSquareOrder()
{
    QFETCH(Polygon, polygon);
    QFETCH(QList<quint16>, expected);

    QList<quint16> indices(6, quint16(0xffff));
    int count = -1;
    QVERIFY(Math::triangulate(polygon.constData(), int(polygon.size()), indices.data(), count));
    QCOMPARE(count, 6);
    QCOMPARE(indices, expected);
}

void TestMath::triangulateCoversPolygon_data()
{
    QTest::addColumn<Polygon>("polygon");
    QTest::addColumn<double>("area");

    // Right triangle with legs 4 and 3.
    const Polygon triangle{{0.0f, 0.0f}, {4.0f, 0.0f}, {0.0f, 3.0f}};
    QTest::newRow("triangle") << triangle << 6.0;
    QTest::newRow("triangle, clockwise") << reversed(triangle) << 6.0;

    // 2x2 square without its top-right unit square; (1, 1) is the reflex corner.
    const Polygon lShape{{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 1.0f},
                         {1.0f, 1.0f}, {1.0f, 2.0f}, {0.0f, 2.0f}};
    QTest::newRow("L") << lShape << 3.0;
    QTest::newRow("L, clockwise") << reversed(lShape) << 3.0;

    // 3x3 square with a 1x2 slot cut down from the top: 9 - 2.
    const Polygon uShape{{0.0f, 0.0f}, {3.0f, 0.0f}, {3.0f, 3.0f}, {2.0f, 3.0f},
                         {2.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 3.0f}, {0.0f, 3.0f}};
    QTest::newRow("U") << uShape << 7.0;
    QTest::newRow("U, clockwise") << reversed(uShape) << 7.0;

    // Triangle (0,0) (4,2) (0,4) of area 8 with the notch (0,0) (1,2) (0,4) of area 2 taken
    // out; the reflex corner (1, 2) lies inside the ear (0,4) (0,0) (4,2), which must be refused.
    const Polygon arrow{{0.0f, 0.0f}, {4.0f, 2.0f}, {0.0f, 4.0f}, {1.0f, 2.0f}};
    QTest::newRow("arrow") << arrow << 6.0;
    QTest::newRow("arrow, clockwise") << reversed(arrow) << 6.0;

    // A 4x5 block with a hooked slot cut in from the right: 20 - (3x1 + 1x2 + 1x1). Its ears are
    // found behind the walk, so it needs more attempts in all than twice its point count; only
    // the budget renewed after each ear gets through it.
    const Polygon hook{{0.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 3.0f}, {2.0f, 3.0f},
                       {2.0f, 2.0f}, {3.0f, 2.0f}, {3.0f, 1.0f}, {1.0f, 1.0f},
                       {1.0f, 4.0f}, {4.0f, 4.0f}, {4.0f, 5.0f}, {0.0f, 5.0f}};
    QTest::newRow("hook") << hook << 14.0;
    QTest::newRow("hook, clockwise") << reversed(hook) << 14.0;

    // More than 256 points, so indices need the full 16 bits. Area of a regular n-gon of
    // radius r: n r^2 sin(2pi / n) / 2 = 150 * 100 * sin(0.020943951) = 314.1363.
    QTest::newRow("regular 300-gon") << regularPolygon(300, 10.0f) << 314.1363;
}

void TestMath::triangulateCoversPolygon()
{
    QFETCH(Polygon, polygon);
    QFETCH(double, area);

    const int n = int(polygon.size());
    QList<quint16> indices(3 * (n - 2), quint16(0xffff));
    int count = -1;
    QVERIFY(Math::triangulate(polygon.constData(), n, indices.data(), count));
    QCOMPARE(count, 3 * (n - 2));

    QPolygonF outline;
    for (const Vector2 &p : polygon)
        outline.append(QPointF(p.x, p.y));

    double total = 0.0;
    for (int t = 0; t < count; t += 3) {
        const int i = indices[t], j = indices[t + 1], k = indices[t + 2];
        const QString which = QStringLiteral("triangle (%1, %2, %3)").arg(i).arg(j).arg(k);
        QVERIFY2(i < n && j < n && k < n, qPrintable(which));
        QVERIFY2(i != j && j != k && i != k, qPrintable(which));

        // Whatever the input winding, every triangle comes out counter-clockwise.
        const double twiceArea = twiceSignedArea(polygon[i], polygon[j], polygon[k]);
        QVERIFY2(twiceArea > 0.0, qPrintable(which + QStringLiteral(" is not counter-clockwise")));
        total += twiceArea / 2.0;

        // A triangle that bridges a notch has its centroid outside the polygon.
        const QPointF centroid((double(polygon[i].x) + polygon[j].x + polygon[k].x) / 3.0,
                               (double(polygon[i].y) + polygon[j].y + polygon[k].y) / 3.0);
        QVERIFY2(outline.containsPoint(centroid, Qt::OddEvenFill),
                 qPrintable(which + QStringLiteral(" leaves the polygon")));
    }

    // The triangles tile the polygon: together they cover exactly its area.
    QVERIFY2(std::abs(total - area) <= 1e-4 * area,
             qPrintable(QStringLiteral("triangles cover %1, polygon has %2").arg(total).arg(area)));
}

QTEST_APPLESS_MAIN(TestMath)

#include "tst_math.moc"
