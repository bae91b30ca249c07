/*
 * Feeds SVG text to the document reader and checks the paths, ids and image size it returns. Most
 * inputs are fixture files, and the expected paths list only the anchors, with the handles of a
 * rect and a circle checked separately. Malformed input has no error result to look at: the tests
 * expect whatever was read before the damage, or an empty document of size zero. The last test
 * drops exact expectations and checks only invariants, over handwritten extremes and randomly
 * damaged fixtures.
 */
#include "scene/SvgDocumentReader.h"

#include "SvgFixtures.h"
#include "VectorCompare.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QSizeF>
#include <QTest>

#include <cmath>

using LibVellum::SvgDocument;
using LibVellum::SvgDocumentReader;
using LibVellum::SvgShapePath;

namespace {

using Points = QList<Vector2>;

// What a table row says about one path. The handles are left out, so a wrong curve between correct
// anchors does not show up here.
struct ExpectedPath
{
    QString id;
    Points anchors;
};

using ExpectedPaths = QList<ExpectedPath>;

// The points are stored as one start followed by triples of two handles and an end, so the anchors
// sit at indexes 0, 3, 6 and so on. Thirteen points give five anchors.
Points anchorsOf(const SvgShapePath &path)
{
    Points anchors;
    for (qsizetype i = 0; i < path.cubicPoints.size(); i += 3)
        anchors.append(path.cubicPoints.at(i));
    return anchors;
}

// Returns an empty string on a match, otherwise a description of the first difference. The sizes
// are compared first so that indexing expected with an index from actual stays in range.
QString anchorMismatch(const Points &actual, const Points &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1 anchors, expected %2").arg(actual.size()).arg(expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        if (!SceneTest::nearlyEqual(actual[i], expected[i]))
            return QStringLiteral("anchor %1: %2")
                .arg(i)
                .arg(SceneTest::describe(actual[i], expected[i]));
    }
    return {};
}

// QCOMPARE and QVERIFY2 leave only the function they stand in, so a failure here returns to the
// caller, which carries on. Call this last, or check for a failure afterwards.
void comparePaths(const QList<SvgShapePath> &actual, const ExpectedPaths &expected)
{
    QStringList ids;
    for (const SvgShapePath &path : actual)
        ids.append(path.id);
    QStringList expectedIds;
    for (const ExpectedPath &path : expected)
        expectedIds.append(path.id);
    // Comparing whole id lists catches missing, extra and reordered paths in one message. It also
    // proves both lists equally long, which the indexing below relies on.
    QCOMPARE(ids, expectedIds);
    for (qsizetype i = 0; i < actual.size(); ++i) {
        // One start plus three points per segment always leaves a remainder of 1; anything else
        // means a cut-off segment, which anchorsOf would not notice.
        QCOMPARE(actual[i].cubicPoints.size() % 3, 1);
        const QString mismatch = anchorMismatch(anchorsOf(actual[i]), expected[i].anchors);
        QVERIFY2(mismatch.isEmpty(), qPrintable(expected[i].id + QLatin1String(": ") + mismatch));
    }
}

} // namespace

// Lets the type travel through a test data column. The macro has to stand at global scope, hence
// after the unnamed namespace is closed.
Q_DECLARE_METATYPE(ExpectedPaths)

class TestSvgDocumentReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paths_data();
    void paths();
    void shapeControlPoints();
    void size_data();
    void size();
    void latin1();
    void externalEntityNotRead();
    void malformed_data();
    void malformed();
    void garbageNeverBreaks_data();
    void garbageNeverBreaks();
};

void TestSvgDocumentReader::paths_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<ExpectedPaths>("expected");

    // Pixels per millimetre, about 3.78, from 96 pixels to an inch of 25.4 mm. It is a float to
    // match the coordinates of Vector2.
    const float mm = 96.0f / 25.4f;
    // Paths are listed in the order in which the reader must return them. An element without an id
    // is expected with an empty one, and the display-none and invisible entries are expected like
    // any others.
    QTest::newRow("elements") << "elements.svg" << ExpectedPaths{
        {"path", {{10, 10}, {20, 10}, {20, 20}, {10, 10}}},
        {"path", {{30, 30}, {40, 30}}},
        {"rect", {{10, 20}, {40, 20}, {40, 60}, {10, 60}, {10, 20}}},
        {"circle", {{110, 100}, {100, 110}, {90, 100}, {100, 90}, {110, 100}, {110, 100}}},
        {"ellipse", {{220, 100}, {200, 110}, {180, 100}, {200, 90}, {220, 100}, {220, 100}}},
        {"line", {{1, 2}, {3, 4}}},
        {"", {{50, 50}, {60, 60}}},
        {"polyline", {{0, 0}, {10, 0}, {10, 10}}},
        {"polygon", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}},
        {"display-none", {{1, 1}, {2, 2}}},
        {"invisible", {{3, 3}, {4, 4}}},
        {"rect-mm", {{mm, 0}, {mm + 96, 0}, {mm + 96, 96}, {mm, 96}, {mm, 0}}},
    };
    // The malformed-ignored entry expects plain coordinates: a transform that cannot be parsed
    // must not cost the path itself.
    QTest::newRow("transforms") << "transforms.svg" << ExpectedPaths{
        {"none", {{0, 0}, {10, 0}}},
        {"own", {{5, 5}, {15, 5}}},
        {"nested", {{100, 50}, {100, 70}}},
        {"sibling", {{100, 50}, {110, 50}}},
        {"about-a-point", {{20, 0}, {20, 10}}},
        {"malformed-ignored", {{0, 0}, {10, 0}}},
        {"inner-svg", {{0, 7}, {10, 7}}},
    };
    // The view box is scaled to fit and centred along the other axis.
    QTest::newRow("view box in a wide image") << "viewbox-wide.svg" << ExpectedPaths{
        {"square", {{50, 0}, {350, 0}, {350, 300}}},
    };
    QTest::newRow("view box in a tall image") << "viewbox-tall.svg" << ExpectedPaths{
        {"corners", {{0, 100}, {100, 300}}},
    };
    // The same fixture has a size of 40 by 30 in size_data, so a path from (0, 0) to (40, 30)
    // spans the whole image and the view box's own origin has been moved to zero.
    QTest::newRow("view box offset") << "size-viewbox.svg" << ExpectedPaths{
        {"", {{0, 0}, {40, 30}}},
    };
}

void TestSvgDocumentReader::paths()
{
    QFETCH(QString, fixture);
    QFETCH(ExpectedPaths, expected);

    const SvgDocument document = SvgDocumentReader::read(SvgTest::readFixture(fixture));

    comparePaths(document.paths, expected);
}

void TestSvgDocumentReader::shapeControlPoints()
{
    const SvgDocument document = SvgDocumentReader::read(SvgTest::readFixture("elements.svg"));
    // Stops the test before paths[2] and paths[3] are indexed if the reader returned too few
    // paths.
    QVERIFY(document.paths.size() > 4);

    // A rect runs clockwise from (x, y), every side a straight cubic, and closes.
    const Points rect = document.paths[2].cubicPoints;
    // Four sides make 1 + 4 * 3 = 13 points; the fourth side already returns to the start.
    QCOMPARE(rect.size(), 13);
    // The top side runs from (10, 20) to (40, 20), so its handles lie at the thirds, x = 20 and x
    // = 30.
    COMPARE_VECTOR(rect[1], Vector2(20, 20));
    COMPARE_VECTOR(rect[2], Vector2(30, 20));
    // The second handle of the last side, which climbs from (10, 60) to (10, 20). It lies a third
    // of the 40 units short of the end, at y = 33.33.
    COMPARE_VECTOR(rect[11], Vector2(10, 20 + 40.0f / 3.0f));

    // A circle's first quarter runs from (cx + r, cy) to (cx, cy + r) with the handles of a
    // circular arc; the zero-length closing segment follows the four quarters.
    const Points circle = document.paths[3].cubicPoints;
    // Four quarters and the closing segment make 1 + 5 * 3 = 16 points.
    QCOMPARE(circle.size(), 16);
    // The factor is 4/3 * (sqrt(2) - 1), the usual handle length for a quarter circle of radius 1.
    // With radius 10 the handle is about 5.52 long.
    const float handle = 10.0f * 0.5522847493f;
    COMPARE_VECTOR(circle[1], Vector2(110, 100 + handle));
    COMPARE_VECTOR(circle[2], Vector2(100 + handle, 110));
    // Indexes 13 and 14 are the handles of the closing segment. With no length to divide, both
    // fall on the point where it starts and ends.
    COMPARE_VECTOR(circle[13], Vector2(110, 100));
    COMPARE_VECTOR(circle[14], Vector2(110, 100));
}

void TestSvgDocumentReader::size_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QSizeF>("size");

    QTest::newRow("width and height") << "elements.svg" << QSizeF(400, 300);
    // At 96 pixels to the inch, 384 by 96 is four inches by one.
    QTest::newRow("absolute units") << "size-units.svg" << QSizeF(384, 96);
    QTest::newRow("percentages fall back to the view box") << "size-percent.svg" << QSizeF(40, 30);
    QTest::newRow("no width and height: the view box") << "size-viewbox.svg" << QSizeF(40, 30);
    QTest::newRow("no view box: the extent of the points") << "size-bounds.svg" << QSizeF(100, 50);
    QTest::newRow("only the missing side from the points")
        << "size-height-only.svg" << QSizeF(100, 80);
    QTest::newRow("an empty view box counts as none") << "size-bad-viewbox.svg" << QSizeF(100, 50);
    // A document that cannot be used reports a size of zero, not an invalid QSizeF with negative
    // sides.
    QTest::newRow("not an SVG document") << "not-svg.xml" << QSizeF(0, 0);
}

void TestSvgDocumentReader::size()
{
    QFETCH(QString, fixture);
    QFETCH(QSizeF, size);

    QCOMPARE(SvgDocumentReader::read(SvgTest::readFixture(fixture)).size, size);
}

void TestSvgDocumentReader::latin1()
{
    const SvgDocument document = SvgDocumentReader::read(SvgTest::readFixture("latin1.svg"));

    QCOMPARE(document.paths.size(), 3);
    // U+00E9 is part of Latin-1 and survives in the id, while the next two ids show a question
    // mark in place of a character outside it.
    QCOMPARE(document.paths[0].id, QStringLiteral("\u00e91"));
    QCOMPARE(document.paths[1].id, QStringLiteral("11?"));
    // A character beyond the basic plane is one character, so one question mark.
    QCOMPARE(document.paths[2].id, QStringLiteral("?x"));
}

void TestSvgDocumentReader::externalEntityNotRead()
{
    // The entity's file lies beside the document and in the working folder, where a reader
    // that resolved it would look.
    const QString folder =
        QFileInfo(SvgTest::fixturePath("external-entity-part.xml")).absolutePath();
    // Read before the working folder changes, so that loading the fixture does not depend on the
    // switch.
    const QString text = SvgTest::readFixture("external-entity.svg");
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    // No check may stand between the two setCurrent calls: a failing one would return at once and
    // leave the other folder set for the tests that follow.
    const SvgDocument document = SvgDocumentReader::read(text);
    QDir::setCurrent(previous);

    // The internal entity's path is read, the external one is left unresolved and reading
    // goes on after it.
    QStringList ids;
    for (const SvgShapePath &path : document.paths)
        ids.append(path.id);
    // The middle id shows that entities declared in the document are still expanded, so switching
    // off entities altogether would fail here.
    QCOMPARE(ids, QStringList({"before", "internal", "after"}));
}

void TestSvgDocumentReader::malformed_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("ids");

    // Paths complete before the damage are kept in order, so a broken file gives a shorter list
    // and not an empty one.
    QTest::newRow("truncated") << "truncated.svg" << QStringList{"first", "second"};
    QTest::newRow("mismatched tags") << "mismatched.svg" << QStringList{"kept"};
    QTest::newRow("root not svg") << "not-svg.xml" << QStringList{};
}

void TestSvgDocumentReader::malformed()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, ids);

    QStringList actual;
    // The loop binds to a member of the returned document, which keeps a temporary document alive
    // until the loop ends. Going through a function that returns a reference to the list would
    // not.
    for (const SvgShapePath &path : SvgDocumentReader::read(SvgTest::readFixture(fixture)).paths)
        actual.append(path.id);
    QCOMPARE(actual, ids);
}

void TestSvgDocumentReader::garbageNeverBreaks_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("plain text") << "not an image";
    QTest::newRow("unclosed root") << "<svg";
    QTest::newRow("brackets") << "<<<>>>";
    // The explicit length is needed because a string literal would end at its first nul.
    QTest::newRow("nul characters") << QString(8, QChar(0));
    // Each value fits a double, but scaling the view box to the image means 1e308 / 1e-308, which
    // overflows to infinity. The coordinates are also far above the largest float, about 3.4e38.
    QTest::newRow("huge numbers")
        << "<svg width='1e308' height='1e308' viewBox='0 0 1e-308 1e-308'>"
           "<path d='M1e308 1e308 L-1e308 -1e308'/><circle r='1e308'/></svg>";
    // Either scale is finite on its own, but their product of 1e600 is not, so the overflow
    // appears only once the nested transforms are combined.
    QTest::newRow("huge transforms")
        << "<svg><g transform='scale(1e300)'><g transform='scale(1e300)'>"
           "<path d='M1 1 L2 2'/></g></g></svg>";
    // Each entity repeats the one before it many times over, so expanding d in full multiplies the
    // text at three levels. The row covers a reader that gives up on it as well as one that
    // expands it.
    QTest::newRow("entity expansion")
        << "<!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>"
           "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
           "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
           "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>]>"
           "<svg><path id='&d;' d='M0 0 L1 1'/></svg>";
    // The 5000 groups are never closed, so the text is deeply nested and also ends too early. A
    // reader that recursed per element would use stack for each level.
    QString deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<g transform='translate(1)'>";
    QTest::newRow("deep nesting") << "<svg>" + deep + "<path d='M0 0 L1 1'/>";

    // Every fixture cut short and with characters overwritten, from a fixed seed.
    QRandomGenerator random(1313);
    // Markup, path commands and number characters, so that a damaged fixture often still resembles
    // SVG and gets past the first syntax check.
    const QString noise = QStringLiteral("<>/='\"&;#MmLlZzAaCc0123456789.-e ,");
    for (const QString &name : SvgTest::fixtureNames()) {
        const QString text = SvgTest::readFixture(name);
        for (int round = 0; round < 20; ++round) {
            // The upper limit of bounded is exclusive; the + 1 lets a round keep the whole text
            // and have only its characters damaged.
            QString mutated = text.left(random.bounded(text.size() + 1));
            // Overwrites up to four characters, fewer if a position is drawn twice. The cut may
            // leave nothing, and an empty string has no position to draw.
            for (int i = 0; i < 4 && !mutated.isEmpty(); ++i)
                mutated[random.bounded(mutated.size())] = noise.at(random.bounded(noise.size()));
            // The fixture and round in the name identify a failing row, and the fixed seed
            // produces the same text again as long as the fixtures and the draws before it stay
            // the same.
            QTest::addRow("%s mutated %d", qPrintable(name), round) << mutated;
        }
    }
}

void TestSvgDocumentReader::garbageNeverBreaks()
{
    QFETCH(QString, text);

    const SvgDocument document = SvgDocumentReader::read(text);

    // Finite has to be checked by itself, because infinity would pass the test for not being
    // negative.
    QVERIFY(std::isfinite(document.size.width()) && document.size.width() >= 0.0);
    QVERIFY(std::isfinite(document.size.height()) && document.size.height() >= 0.0);
    for (const SvgShapePath &path : document.paths) {
        QCOMPARE(path.cubicPoints.size() % 3, 1);
        // Four points are one segment, so a path that has only a start must be dropped and not
        // returned.
        QVERIFY(path.cubicPoints.size() >= 4);
        for (const Vector2 &p : path.cubicPoints)
            QVERIFY(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

QTEST_APPLESS_MAIN(TestSvgDocumentReader)

#include "tst_svgdocumentreader.moc"
