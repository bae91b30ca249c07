/*
 * Checks how SVG path data turns into subpaths of cubic segments, each subpath being a start point
 * followed by three points per segment. Three tables look at the same parser result in different
 * ways: anchors for command handling and errors, complete point lists for lines, quadratics and
 * smooth curves, and geometry for arcs. Arcs are measured against their ellipse because their
 * handles have no short exact values to write in a table. Bad data is expected to end the parsing
 * and keep the segments read so far.
 */
#include "scene/SvgPathDataParser.h"

#include <QList>
#include <QPointF>
#include <QTest>

#include <cmath>

using LibVellum::SvgPathDataParser;

namespace {

using Points = QList<QPointF>;
using Subpaths = QList<Points>;

// Every third point: the start and the end of each cubic segment.
Points anchorsOf(const Points &cubicPoints)
{
    Points anchors;
    for (qsizetype i = 0; i < cubicPoints.size(); i += 3)
        anchors.append(cubicPoints.at(i));
    return anchors;
}

// Evaluates one segment at t between 0 and 1 from the Bernstein weights. At t = 0.5 these are 1/8,
// 3/8, 3/8 and 1/8. The segment must exist, since the points are indexed unchecked.
QPointF cubicAt(const Points &p, qsizetype segment, double t)
{
    const qsizetype i = segment * 3;
    const double u = 1.0 - t;
    return p[i] * (u * u * u) + p[i + 1] * (3 * u * u * t) + p[i + 2] * (3 * u * t * t)
           + p[i + 3] * (t * t * t);
}

// How far point lies off the ellipse with these radii and x-axis rotation (degrees) about
// centre, in radii: 0 on it.
double offEllipse(const QPointF &point, const QPointF &centre, double rx, double ry,
                  double rotation)
{
    const double phi = rotation * M_PI / 180.0;
    const QPointF d = point - centre;
    // Turns the offset back by the rotation, so that the ellipse's axes lie along x and y and each
    // part can be divided by its own radius.
    const double x = std::cos(phi) * d.x() + std::sin(phi) * d.y();
    const double y = -std::sin(phi) * d.x() + std::cos(phi) * d.y();
    // The root is 1 on the ellipse, 0 at its centre and 2 at twice its size, so the result is
    // relative and one tolerance suits all radii. Neither radius may be zero.
    return std::abs(std::sqrt((x * x) / (rx * rx) + (y * y) / (ry * ry)) - 1.0);
}

} // namespace

class TestSvgPathDataParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anchors_data();
    void anchors();
    void controlPoints_data();
    void controlPoints();
    void arcs_data();
    void arcs();
    void degenerateArcs();
};

void TestSvgPathDataParser::anchors_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<Subpaths>("expected");

    QTest::newRow("absolute lines") << "M 10 20 L 30 40" << Subpaths{{{10, 20}, {30, 40}}};
    // A minus sign ends the number before it, so 10-5 is the pair (10, -5).
    QTest::newRow("sign separates numbers") << "M10-5L20-5" << Subpaths{{{10, -5}, {20, -5}}};
    // A number holds one decimal point, so 1.5.5 splits into 1.5 and .5.
    QTest::newRow("second point separates numbers")
        << "M.5.5L1.5.5" << Subpaths{{{0.5, 0.5}, {1.5, 0.5}}};
    QTest::newRow("exponents") << "M1e1,2E-1 L-1.5e+1 0" << Subpaths{{{10, 0.2}, {-15, 0}}};
    QTest::newRow("commas and line breaks")
        << "M 1,2\n\tL 3 , 4" << Subpaths{{{1, 2}, {3, 4}}};
    QTest::newRow("relative lines")
        << "m10 10 l5 0 l0 5" << Subpaths{{{10, 10}, {15, 10}, {15, 15}}};
    QTest::newRow("moveto repeats as lineto")
        << "M0 0 10 0 10 10" << Subpaths{{{0, 0}, {10, 0}, {10, 10}}};
    // The extra pairs are offsets from the point before: (1, 1), then + (2, 0), then + (0, 2).
    QTest::newRow("relative moveto repeats as relative lineto")
        << "m1 1 2 0 0 2" << Subpaths{{{1, 1}, {3, 1}, {3, 3}}};
    QTest::newRow("horizontal and vertical")
        << "M0 0 H10 V10 h-5 v-5" << Subpaths{{{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 5}}};
    QTest::newRow("cubic repeats") << "M0 0 C1 1 2 2 3 3 4 4 5 5 6 6"
                                   << Subpaths{{{0, 0}, {3, 3}, {6, 6}}};
    QTest::newRow("closepath appends the closing segment")
        << "M0 0 L10 0 L10 10 Z" << Subpaths{{{0, 0}, {10, 0}, {10, 10}, {0, 0}}};
    // The last line has already returned to (0, 0), yet z adds a segment of zero length, so the
    // start appears twice at the end. Code that uses the result can rely on a closed subpath
    // ending in its closing segment.
    QTest::newRow("closepath at the start point still appends")
        << "M0 0 L10 0 L0 0 z" << Subpaths{{{0, 0}, {10, 0}, {0, 0}, {0, 0}}};
    // After Z the current point is (5, 5), not (15, 5), and the line opens a second subpath there
    // without a moveto of its own.
    QTest::newRow("drawing after closepath starts at the subpath's start")
        << "M5 5 L15 5 Z l0 10" << Subpaths{{{5, 5}, {15, 5}, {5, 5}}, {{5, 5}, {5, 15}}};
    QTest::newRow("two subpaths") << "M0 0 L1 1 M5 5 L6 6"
                                  << Subpaths{{{0, 0}, {1, 1}}, {{5, 5}, {6, 6}}};
    // The offset counts from the last point drawn, (10, 0), and not from the start of the subpath,
    // which gives (15, 5).
    QTest::newRow("relative moveto after a subpath")
        << "M0 0 L10 0 m5 5 l1 0" << Subpaths{{{0, 0}, {10, 0}}, {{15, 5}, {16, 5}}};
    QTest::newRow("subpath without segments dropped")
        << "M0 0 M10 10 L20 20 M30 30" << Subpaths{{{10, 10}, {20, 20}}};
    QTest::newRow("closed subpath without segments dropped") << "M0 0 Z" << Subpaths{};
    QTest::newRow("empty") << "" << Subpaths{};

    // Malformed data keeps what came before the error.
    QTest::newRow("no moveto first") << "L10 10 L20 20" << Subpaths{};
    // Parsing stops for good at the x: the valid subpath behind it is not picked up again.
    QTest::newRow("bad number ends the path")
        << "M0 0 L10 0 L20 x M0 0 L1 1" << Subpaths{{{0, 0}, {10, 0}}};
    // The line has no y and is dropped whole. What remains is a moveto without a segment, so no
    // subpath is left.
    QTest::newRow("missing coordinate") << "M0 0 L10" << Subpaths{};
    // Z takes no arguments and, unlike a moveto, does not repeat as a lineto, so the 5 is an
    // error.
    QTest::newRow("number after closepath")
        << "M0 0 L10 0 Z 5 5 L1 1" << Subpaths{{{0, 0}, {10, 0}, {0, 0}}};
    QTest::newRow("command without arguments") << "M0 0 L" << Subpaths{};
    QTest::newRow("unknown command") << "M0 0 L1 0 X2 2" << Subpaths{{{0, 0}, {1, 0}}};
    // 1e999 is beyond the range of a double and counts as a bad number, so infinity never reaches
    // the points.
    QTest::newRow("number out of range") << "M0 0 L1 0 L1e999 0" << Subpaths{{{0, 0}, {1, 0}}};
    QTest::newRow("exponent without digits") << "M0 0 L1e 0" << Subpaths{};
    QTest::newRow("bare sign") << "M0 0 L- 0" << Subpaths{};
}

void TestSvgPathDataParser::anchors()
{
    QFETCH(QString, data);
    QFETCH(Subpaths, expected);

    const Subpaths subpaths = SvgPathDataParser::parse(data);

    // A failure here ends the function, so the loop can index both lists with the same i.
    QCOMPARE(subpaths.size(), expected.size());
    for (qsizetype i = 0; i < subpaths.size(); ++i) {
        QCOMPARE(subpaths[i].size() % 3, 1);
        QCOMPARE(anchorsOf(subpaths[i]), expected[i]);
    }
}

void TestSvgPathDataParser::controlPoints_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<Points>("expected");

    const double third = 1.0 / 3.0;
    QTest::newRow("line at thirds") << "M0 0 L3 6" << Points{{0, 0}, {1, 2}, {2, 4}, {3, 6}};
    // A quadratic becomes a cubic by placing each handle two thirds of the way from its end to the
    // control point. From (0, 0) towards (3, 3) that is (2, 2), and from (6, 0) it is (4, 2).
    QTest::newRow("quadratic raised") << "M0 0 Q3 3 6 0" << Points{{0, 0}, {2, 2}, {4, 2}, {6, 0}};
    // The last control (2, 1) mirrored about the end point (2, 0) gives the next handle, (2, -1).
    QTest::newRow("smooth cubic reflects the last control")
        << "M0 0 C0 1 2 1 2 0 S4 -1 4 0"
        << Points{{0, 0}, {0, 1}, {2, 1}, {2, 0}, {2, -1}, {4, -1}, {4, 0}};
    QTest::newRow("relative smooth cubic")
        << "m0 0 c0 1 2 1 2 0 s2 -1 2 0"
        << Points{{0, 0}, {0, 1}, {2, 1}, {2, 0}, {2, -1}, {4, -1}, {4, 0}};
    QTest::newRow("smooth cubic after a line starts at the current point")
        << "M0 0 L3 0 S5 1 5 0" << Points{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 0}, {5, 1}, {5, 0}};
    // Only a cubic leaves a control for S to mirror. After a quadratic the first handle is the
    // current point, (2, 0).
    QTest::newRow("smooth cubic after a quadratic does not reflect")
        << "M0 0 Q1 1 2 0 S4 1 4 0"
        << Points{{0, 0}, {2 * third, 2 * third}, {4 * third, 2 * third}, {2, 0},
                  {2, 0}, {4, 1}, {4, 0}};
    // T mirrors the quadratic's own control, (1, 1), about (2, 0) to get (3, -1), and only then
    // raises the curve. Mirroring the raised handle would give a different curve.
    QTest::newRow("smooth quadratic reflects the last control")
        << "M0 0 Q1 1 2 0 T4 0"
        << Points{{0, 0}, {2 * third, 2 * third}, {4 * third, 2 * third}, {2, 0},
                  {2 + 2 * third, -2 * third}, {4 - 2 * third, -2 * third}, {4, 0}};
    // The control falls on the current point, so raising gives the handles (0, 0) and (1, 0). The
    // curve is straight, but its handles are not at the thirds as they are for L.
    QTest::newRow("smooth quadratic without a quadratic before is a line")
        << "M0 0 T3 0" << Points{{0, 0}, {0, 0}, {1, 0}, {3, 0}};
    QTest::newRow("closing segment is a line")
        << "M0 0 L3 0 z" << Points{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}};
}

void TestSvgPathDataParser::controlPoints()
{
    QFETCH(QString, data);
    QFETCH(Points, expected);

    const Subpaths subpaths = SvgPathDataParser::parse(data);

    QCOMPARE(subpaths.size(), 1);
    // Qt compares QPointF approximately, so rounding in the thirds does not fail a row.
    QCOMPARE(subpaths.first(), expected);
}

void TestSvgPathDataParser::arcs_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("rx");
    QTest::addColumn<double>("ry");
    QTest::addColumn<double>("rotation");

    // 10 * sin(60), about 8.66. Together with 5 it gives the points at 60, 120, 240 and 300
    // degrees on the circle of radius 10.
    const double s = std::sqrt(3.0) * 5.0;
    const QString end = QStringLiteral("%1 %2");
    // Circles of radius 10 about the origin from (10, 0); the piece count is
    // int(|sweep| / quarter turn + 1).
    QTest::newRow("60 degrees") << "M10 0 A10 10 0 0 1 " + end.arg(5).arg(s) << 1
                                << QPointF(0, 0) << 10.0 << 10.0 << 0.0;
    QTest::newRow("120 degrees") << "M10 0 A10 10 0 0 1 " + end.arg(-5).arg(s) << 2
                                 << QPointF(0, 0) << 10.0 << 10.0 << 0.0;
    QTest::newRow("240 degrees, large arc") << "M10 0 A10 10 0 1 1 " + end.arg(-5).arg(-s) << 3
                                            << QPointF(0, 0) << 10.0 << 10.0 << 0.0;
    QTest::newRow("300 degrees, large arc") << "M10 0 A10 10 0 1 1 " + end.arg(5).arg(-s) << 4
                                            << QPointF(0, 0) << 10.0 << 10.0 << 0.0;
    // With the sweep flag at 0 the arc runs towards negative angles, from 0 to -120 degrees. The
    // size of the sweep decides the number of pieces, hence 2 as for +120.
    QTest::newRow("120 degrees against the sweep")
        << "M10 0 A10 10 0 0 0 " + end.arg(-5).arg(-s) << 2 << QPointF(0, 0) << 10.0 << 10.0
        << 0.0;
    // The flags are single characters, so 01 is two flags and the end point may follow without a
    // space. It is relative: 10 - 15 = -5.
    QTest::newRow("relative with flags run together")
        << "M10 0a10 10 0 01" + end.arg(-15).arg(s) << 2 << QPointF(0, 0) << 10.0 << 10.0 << 0.0;
    QTest::newRow("negative radii count as positive")
        << "M10 0 A-10 -10 0 0 1 " + end.arg(5).arg(s) << 1 << QPointF(0, 0) << 10.0 << 10.0
        << 0.0;
    // Radii too small to reach the end grow until they do: a half circle about the midpoint.
    QTest::newRow("radii scaled up") << QStringLiteral("M0 0 A1 1 0 0 1 20 0") << 3
                                     << QPointF(10, 0) << 10.0 << 10.0 << 0.0;
    // A rotated ellipse from the end of its major axis, 135 degrees round.
    QTest::newRow("rotated ellipse")
        << QStringLiteral("M17.320508076 10 A20 10 30 0 1 -15.78298262 -0.947343455") << 2
        << QPointF(0, 0) << 20.0 << 10.0 << 30.0;
}

void TestSvgPathDataParser::arcs()
{
    QFETCH(QString, data);
    QFETCH(int, pieces);
    QFETCH(QPointF, centre);
    QFETCH(double, rx);
    QFETCH(double, ry);
    QFETCH(double, rotation);

    const Subpaths subpaths = SvgPathDataParser::parse(data);

    QCOMPARE(subpaths.size(), 1);
    const Points &points = subpaths.first();
    // Checked before the loop, which indexes by the expected number of pieces. A half turn gives
    // 180 / 90 + 1 = 3 pieces, not 2.
    QCOMPARE(points.size(), 1 + 3 * pieces);
    // The pieces meet on the ellipse, and each piece's middle stays on it.
    for (qsizetype segment = 0; segment < pieces; ++segment) {
        const QPointF start = points[segment * 3];
        QVERIFY(offEllipse(start, centre, rx, ry, rotation) < 1e-6);
        // A cubic can only approximate an ellipse, so the middle is allowed more error than the
        // ends, which are meant to lie on it.
        QVERIFY(offEllipse(cubicAt(points, segment, 0.5), centre, rx, ry, rotation) < 1e-3);
    }
    // The loop looks at the start of each piece, which leaves the end of the last one to check.
    QVERIFY(offEllipse(points.last(), centre, rx, ry, rotation) < 1e-6);
}

void TestSvgPathDataParser::degenerateArcs()
{
    // A zero radius draws a line.
    QCOMPARE(SvgPathDataParser::parse(u"M0 0 A0 5 0 0 1 3 6"),
             Subpaths({{{0, 0}, {1, 2}, {2, 4}, {3, 6}}}));
    // An arc that ends where it starts is left out, so the subpath has no segment.
    QCOMPARE(SvgPathDataParser::parse(u"M4 4 A5 5 0 0 1 4 4"), Subpaths());
    // The next line still starts from (4, 4), and the omitted arc leaves no zero-length segment in
    // front of it.
    QCOMPARE(SvgPathDataParser::parse(u"M4 4 A5 5 0 0 1 4 4 L5 4"),
             Subpaths({{{4, 4}, {4 + 1.0 / 3, 4}, {4 + 2.0 / 3, 4}, {5, 4}}}));
}

QTEST_APPLESS_MAIN(TestSvgPathDataParser)

#include "tst_svgpathdataparser.moc"
