/*
 * Parses SVG templates into strokes and checks each stroke's tag, closed flag and points, along
 * with the bounds that the parser fills in through a reference argument. The bounds describe the
 * image and not the strokes: centre and offset are both half the image size, even where the paths
 * lie elsewhere or there are none. Most tests go through a fixture file, while the last one reads
 * the guide curve built into the library's resources. That one needs the resources initialised
 * before the file can be opened.
 */
#include "render/VellumResources.h"
#include "scene/AABB.h"
#include "scene/Meshing.h"
#include "scene/MeshingStroke.h"
#include "scene/Stroke.h"
#include "scene/SVGTemplateParser.h"

#include "SvgFixtures.h"
#include "VectorCompare.h"

#include <QFile>
#include <QList>
#include <QTest>

#include <memory>

using LibVellum::SVGTemplateParser;
using LibVellum::Stroke;

namespace {

using Points = QList<Vector2>;
using Strokes = QList<std::shared_ptr<Stroke>>;

// One expected stroke. An empty tag stands for a path without an id, and a closed stroke lists its
// first point only once.
struct ExpectedStroke
{
    QString tag;
    bool closed;
    Points points;
};

using ExpectedStrokes = QList<ExpectedStroke>;

// Describes the first difference, or returns an empty string. The tag comes first because a wrong
// one usually means that strokes are missing or out of order, which would make a report about
// points misleading.
QString strokeMismatch(const Stroke &stroke, const ExpectedStroke &expected)
{
    if (stroke.toothTag() != expected.tag)
        return QStringLiteral("tag %1, expected %2").arg(stroke.toothTag(), expected.tag);
    if (stroke.path()->isClosed() != expected.closed)
        return QStringLiteral("closed %1, expected %2")
            .arg(stroke.path()->isClosed())
            .arg(expected.closed);
    const Points &points = stroke.path()->points();
    if (points.size() != expected.points.size())
        return QStringLiteral("%1 points, expected %2")
            .arg(points.size())
            .arg(expected.points.size());
    // The point counts are equal by now, so one index serves both lists.
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (!SceneTest::nearlyEqual(points[i], expected.points[i]))
            return QStringLiteral("point %1: %2")
                .arg(i)
                .arg(SceneTest::describe(points[i], expected.points[i]));
    }
    return {};
}

// Each call uses a new parser, so nothing can carry over between fixtures. The caller owns bounds
// and may preset it to see what the parser overwrites.
Strokes parseFixture(const QString &name, AABB &bounds)
{
    return SVGTemplateParser().parse(SvgTest::readFixture(name), bounds);
}

} // namespace

Q_DECLARE_METATYPE(ExpectedStrokes)

class TestSvgTemplateParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void strokeState();
    void boundsKeepTheirValidFlag_data();
    void boundsKeepTheirValidFlag();
    void nothingToDraw_data();
    void nothingToDraw();
    void curveGuideResource();
};

void TestSvgTemplateParser::parse_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<Vector2>("halfExtent");
    QTest::addColumn<ExpectedStrokes>("expected");

    // A closed path whose last anchor repeats the first loses the repeat; ends exactly 1.0
    // apart do not meet.
    QTest::newRow("view box") << "template-teeth.svg" << Vector2(200, 150) << ExpectedStrokes{
        {"11", true, {{20, 20}, {60, 20}, {60, 80}, {20, 80}}},
        {"21", true, {{100, 20}, {140, 60}, {100, 100}}},
        {"13", false, {{0, 280}, {200, 280}, {400, 280}}},
        {"23", false, {{300, 120}, {360, 120}, {360, 180}, {300, 121}}},
    };
    // Paths keep their own id, never a group's; each subpath is a stroke. The bounds do not
    // depend on where the paths lie.
    QTest::newRow("nested transforms")
        << "template-nested.svg" << Vector2(200, 150) << ExpectedStrokes{
        {"12", true, {{100, 50}, {100, 70}, {80, 70}, {80, 50}}},
        {"", true, {{140, 90}, {160, 90}, {160, 110}, {140, 110}}},
        {"41", true, {{-1000, -1000}, {-990, -1000}, {-990, -990}}},
        {"41", true, {{-980, -1000}, {-970, -1000}, {-970, -990}}},
    };
    // With l below, the heights of a regular hexagon's corners on a circle of radius 50 about (50,
    // 50): 50 + 50 * sin(60) and 50 - 50 * sin(60).
    const float h = 93.30127019f;
    const float l = 6.69872981f;
    // The circle and the ellipse keep just the four ends of their quarters: the points that
    // closing the shape repeats are gone, as they are for the rect.
    QTest::newRow("arcs and shapes")
        << "template-shapes.svg" << Vector2(200, 150) << ExpectedStrokes{
        {"31", true, {{100, 50}, {75, h}, {25, h}, {0, 50}, {25, l}, {75, l}}},
        {"32", true, {{10, 200}, {50, 200}, {50, 230}, {10, 230}}},
        {"33", true, {{320, 100}, {300, 120}, {280, 100}, {300, 80}}},
        {"34", true, {{330, 200}, {300, 210}, {270, 200}, {300, 190}}},
        {"35", false, {{0, 290}, {100, 290}}},
        {"36", false, {{200, 250}, {220, 260}, {240, 250}}},
        {"ABCDEFGHIJKLMNOPQRSTUVW", true, {{200, 280}, {240, 280}, {220, 295}}},
    };
    // (300.001, 400.002) is (300, 400) to float precision; (300.01, 400) is not.
    QTest::newRow("near duplicates") << "template-near-duplicates.svg" << Vector2(500, 500)
                                     << ExpectedStrokes{
        {"merged", false, {{300, 400}, {350, 450}}},
        {"kept", false, {{300, 400}, {300.01f, 400}, {350, 450}}},
    };
}

void TestSvgTemplateParser::parse()
{
    QFETCH(QString, fixture);
    QFETCH(Vector2, halfExtent);
    QFETCH(ExpectedStrokes, expected);

    AABB bounds;
    // A start value that matches no expected centre, so the check below fails if the parser leaves
    // the centre alone or adds to it.
    bounds.center = Vector2(7, 7);
    const Strokes strokes = parseFixture(fixture, bounds);

    // The image's box, whose centre the strokes' points are taken about.
    COMPARE_VECTOR_EXACT(bounds.center, halfExtent);
    // The offset is half the size. For an image of 400 by 300 it is (200, 150), the same as the
    // centre, because the image starts at (0, 0).
    COMPARE_VECTOR(bounds.offset, halfExtent);
    // Has to precede the loop, which uses the index of a stroke to look up its expected entry.
    QCOMPARE(strokes.size(), expected.size());
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        const QString mismatch = strokeMismatch(*strokes[i], expected[i]);
        QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("stroke %1: ").arg(i) + mismatch));
    }
}

void TestSvgTemplateParser::strokeState()
{
    AABB bounds;
    const Strokes strokes = parseFixture("template-teeth.svg", bounds);
    // Without this an empty result would skip the loop and then fail on strokes.first().
    QVERIFY(!strokes.isEmpty());

    for (const std::shared_ptr<Stroke> &stroke : strokes) {
        // The enumerator is cast because QCOMPARE needs both sides to have the same type.
        QCOMPARE(stroke->meshing()->meshingType(), int(LibVellum::Meshing::CMRSplineMeshing));
        // The initial box is the box of the stroke's own points.
        const AABB pathBox = stroke->path()->boundingBox();
        // Checked besides the numbers, since a box can hold the right centre and offset and still
        // be marked invalid.
        QVERIFY(stroke->initialBoundingBox().valid);
        COMPARE_VECTOR(stroke->initialBoundingBox().center, pathBox.center);
        COMPARE_VECTOR(stroke->initialBoundingBox().offset, pathBox.offset);
        // Everything else stays as a new stroke has it, for the importer to set.
        const Stroke fresh;
        // Comparing with a newly made stroke keeps the test correct when the defaults change.
        QCOMPARE(stroke->brushColor(), fresh.brushColor());
        QCOMPARE(stroke->brushRadius(), fresh.brushRadius());
        COMPARE_VECTOR_EXACT(stroke->position(), fresh.position());
    }
    // Worked out by hand, in case both boxes above are wrong in the same way: the first tooth
    // spans x from 20 to 60 and y from 20 to 80, so the centre is (40, 50) and the half size (20,
    // 30).
    COMPARE_VECTOR(strokes.first()->initialBoundingBox().center, Vector2(40, 50));
    COMPARE_VECTOR(strokes.first()->initialBoundingBox().offset, Vector2(20, 30));
}

void TestSvgTemplateParser::boundsKeepTheirValidFlag_data()
{
    QTest::addColumn<bool>("valid");

    QTest::newRow("valid") << true;
    QTest::newRow("invalid") << false;
}

// The parser sets centre and offset but leaves valid to the caller, whichever value it had. Code
// that needs a valid box has to set the flag itself.
void TestSvgTemplateParser::boundsKeepTheirValidFlag()
{
    QFETCH(bool, valid);

    AABB bounds;
    bounds.valid = valid;
    parseFixture("template-teeth.svg", bounds);

    QCOMPARE(bounds.valid, valid);
}

void TestSvgTemplateParser::nothingToDraw_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Vector2>("halfExtent");

    QTest::newRow("empty document") << QString() << Vector2(0, 0);
    QTest::newRow("not XML") << "M0 0 L10 10" << Vector2(0, 0);
    // An image without strokes still has its size, so the bounds are filled in as usual. Only text
    // that is no document at all gives zero.
    QTest::newRow("only defs and empty shapes")
        << SvgTest::readFixture("template-no-paths.svg") << Vector2(200, 150);
}

void TestSvgTemplateParser::nothingToDraw()
{
    QFETCH(QString, text);
    QFETCH(Vector2, halfExtent);

    AABB bounds;
    // This call also fills bounds, so it has to come before the check of the offset.
    QVERIFY(SVGTemplateParser().parse(text, bounds).isEmpty());
    COMPARE_VECTOR_EXACT(bounds.offset, halfExtent);
}

void TestSvgTemplateParser::curveGuideResource()
{
    // Must run before the file is opened, because a path starting with :/ is looked up only among
    // the resources registered so far.
    LibVellum::initResources();
    QFile file(QStringLiteral(":/VirizCurveGuide.svg"));
    QVERIFY(file.open(QIODevice::ReadOnly));

    AABB bounds;
    const Strokes strokes = SVGTemplateParser().parse(QString::fromUtf8(file.readAll()), bounds);

    // The smile curve's anchors about the middle of the 288 x 144 image.
    COMPARE_VECTOR(bounds.center, Vector2(144, 72));
    COMPARE_VECTOR(bounds.offset, Vector2(144, 72));
    QCOMPARE(strokes.size(), 1);
    // Refers to a stroke that the strokes list keeps alive, so the list has to outlast it.
    const Stroke &curve = *strokes.first();
    QVERIFY(!curve.path()->isClosed());
    // Offsets from the image centre, in pixels with y pointing down. The first, (-72, -8.8), is
    // the point (72, 63.2) in the image.
    const Points expected = {{-72, -8.8f}, {-50.9f, 3.7f}, {0, 8.9f}, {50.9f, 3.6f}, {72, -8.9f}};
    // Ensures that the loop reads no point beyond the end of the curve.
    QCOMPARE(curve.path()->pointCount(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        COMPARE_VECTOR(curve.path()->pointAt(int(i)) - bounds.center, expected[i]);
}

QTEST_APPLESS_MAIN(TestSvgTemplateParser)

#include "tst_svgtemplateparser.moc"
