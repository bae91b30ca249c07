/*
 * Pins down how a path stores its points, counts its changes and derives other shapes from them.
 * Most tests are tables: a _data function lists start points, an operation or its parameters and
 * the expected result, and the matching test builds a path with makePath() and compares. The
 * revision counter links the parts, since boundingBox() caches its answer by it and edits made
 * through references do not move it until touch() is called. Comparisons are bit-exact where
 * points are only moved or copied, and approximate where the spline or the box computes new
 * values.
 */
#include "scene/AABB.h"
#include "scene/Path.h"
#include "scene/Vector2.h"

#include "VectorCompare.h"

#include <QList>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>

using LibVellum::Path;

namespace {

using Points = QList<Vector2>;
using Edit = std::function<void(Path &)>;

// A path built through its own interface: one bump per point, one more when closed.
std::shared_ptr<Path> makePath(const Points &points, bool closed = false)
{
    // The points go in one by one through append(), so a triangle starts at revision 3 when open
    // and 4 when closed. setClosed(false) changes nothing on a new path and adds no bump.
    auto path = std::make_shared<Path>();
    for (const Vector2 &p : points)
        path->append(p);
    path->setClosed(closed);
    return path;
}

// Distinct points along a zigzag, enough to tell any two apart.
Points zigzag(int count)
{
    // For four points this gives (0, 0), (10, 2), (20, 4), (30, 1). Neighbours are 10 apart in x,
    // so a dropped, repeated or swapped point shows up at its index.
    Points points;
    for (int i = 0; i < count; ++i)
        points.append(Vector2(float(i * 10), float((i * 7) % 5)));
    return points;
}

// Returns an empty string when the points match, and otherwise a text about the first difference.
// The counts are compared first, so the loop can index both lists without running past the end of
// either.
QString pointMismatch(const Path &path, const Points &expected, bool exact)
{
    if (path.pointCount() != expected.size())
        return QStringLiteral("%1 points, expected %2").arg(path.pointCount()).arg(expected.size());
    for (int i = 0; i < path.pointCount(); ++i) {
        const Vector2 &actual = path.pointAt(i);
        const bool same = exact ? SceneTest::sameBits(actual, expected[i])
                                : SceneTest::nearlyEqual(actual, expected[i]);
        if (!same)
            return QStringLiteral("point %1: %2")
                .arg(i)
                .arg(SceneTest::describe(actual, expected[i]));
    }
    return {};
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in, and that
// must be the test itself. A point list written in place needs its own parentheses, or the
// preprocessor would split it at its commas.
#define COMPARE_POINTS(path, expected, exact)                                                   \
    do {                                                                                       \
        const QString mismatch_ = pointMismatch((path), (expected), (exact));                  \
        QVERIFY2(mismatch_.isEmpty(), qPrintable(mismatch_));                                  \
    } while (false)

// A right angle with legs of 10. Its first and last points are about 14.1 apart, well beyond the
// distance at which closeIfEndsMeet() closes a path.
const Points Triangle{{0, 0}, {10, 0}, {10, 10}};

} // namespace

// Lets a std::function travel through a QTest column. It has to stand at global scope and ahead of
// the first addColumn<Edit>() and QFETCH of that type.
Q_DECLARE_METATYPE(Edit)

class TestPath : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaults();
    void revisionRules_data();
    void revisionRules();
    void assignMakesAnIndependentCopy();
    void forEachPointVisitsInOrder();

    void boundingBox_data();
    void boundingBox();
    void boundingBoxIsCachedByRevision();

    void subdivided_data();
    void subdivided();
    void subdividedSamplesPerSegment_data();
    void subdividedSamplesPerSegment();
    void subdividedExactCopy_data();
    void subdividedExactCopy();
    void resample_data();
    void resample();

    void closeIfEndsMeet_data();
    void closeIfEndsMeet();
};

void TestPath::init()
{
    // Only the out-of-range rows expect a warning, and they announce it with ignoreMessage.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestPath::defaults()
{
    const auto path = std::make_shared<Path>();
    QCOMPARE(path->pointCount(), 0);
    QVERIFY(path->isEmpty());
    QVERIFY(!path->isClosed());
    // A new path starts counting at 0, but the other tests compare with a revision read after the
    // setup, since building a path already bumps it.
    QCOMPARE(path->revision(), 0u);
    // Held by shared pointer, a path can hand out further owners of itself.
    QCOMPARE(path->shared_from_this().get(), path.get());
}

// Each row holds a start path, one edit and what is left after it. A bump count of 0 means that
// the edit changed nothing, was refused, or leaves the counting to the caller; only the refused
// ones warn.
void TestPath::revisionRules_data()
{
    QTest::addColumn<Points>("start");
    QTest::addColumn<bool>("startClosed");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<Points>("expected");
    QTest::addColumn<bool>("expectedClosed");
    QTest::addColumn<int>("bumps");
    QTest::addColumn<bool>("warns");

    const Vector2 p(5, 5);
    const Points none;
    const Points t = Triangle;

    // The point is captured by value because the edit runs later, in revisionRules(), when the
    // locals of this function are gone.
    QTest::newRow("append") << t << false << Edit([p](Path &path) { path.append(p); })
                            << Points{t[0], t[1], t[2], p} << false << 1 << false;
    QTest::newRow("append to empty") << none << false << Edit([p](Path &path) { path.append(p); })
                                     << Points{p} << false << 1 << false;

    QTest::newRow("insert at 0") << t << false
                                 << Edit([p](Path &path) { path.insertPoint(0, p); })
                                 << Points{p, t[0], t[1], t[2]} << false << 1 << false;
    QTest::newRow("insert before 1") << t << false
                                     << Edit([p](Path &path) { path.insertPoint(1, p); })
                                     << Points{t[0], p, t[1], t[2]} << false << 1 << false;
    // Inserting accepts 0 up to and including the count, here 3, where it acts like append(). The
    // next two rows step just outside that range, with -1 and 4, and must leave both points and
    // revision alone.
    QTest::newRow("insert at count appends")
        << t << false << Edit([p](Path &path) { path.insertPoint(3, p); })
        << Points{t[0], t[1], t[2], p} << false << 1 << false;
    QTest::newRow("insert at -1") << t << false
                                  << Edit([p](Path &path) { path.insertPoint(-1, p); }) << t
                                  << false << 0 << true;
    QTest::newRow("insert past count") << t << false
                                       << Edit([p](Path &path) { path.insertPoint(4, p); }) << t
                                       << false << 0 << true;

    // Removing accepts 0 to count - 1, one less than inserting: index 3 is valid for an insertion
    // into the triangle but not for a removal. On an empty path even 0 is refused.
    QTest::newRow("remove first") << t << false << Edit([](Path &path) { path.removePoint(0); })
                                  << Points{t[1], t[2]} << false << 1 << false;
    QTest::newRow("remove last") << t << false << Edit([](Path &path) { path.removePoint(2); })
                                 << Points{t[0], t[1]} << false << 1 << false;
    QTest::newRow("remove -1") << t << false << Edit([](Path &path) { path.removePoint(-1); })
                               << t << false << 0 << true;
    QTest::newRow("remove at count") << t << false
                                     << Edit([](Path &path) { path.removePoint(3); }) << t << false
                                     << 0 << true;
    QTest::newRow("remove from empty") << none << false
                                       << Edit([](Path &path) { path.removePoint(0); }) << none
                                       << false << 0 << true;

    QTest::newRow("set moves the point")
        << t << false << Edit([](Path &path) { path.setPoint(1, Vector2(20, 0)); })
        << Points{t[0], {20, 0}, t[2]} << false << 1 << false;
    // |10.00005 - 10| * 100000 = 5 <= 10: fuzzily equal, so neither the point nor the revision
    // changes.
    QTest::newRow("set fuzzily equal")
        << t << false << Edit([](Path &path) { path.setPoint(1, Vector2(10.00005f, 0)); }) << t
        << false << 0 << false;
    // Against an exact 0 only an exact 0 is equal.
    QTest::newRow("set off an exact zero")
        << t << false << Edit([](Path &path) { path.setPoint(0, Vector2(1e-20f, 0)); })
        << Points{{1e-20f, 0}, t[1], t[2]} << false << 1 << false;
    // setPoint() has the same range as removing. An index outside it is refused with a warning,
    // and a valid index with an almost equal point is ignored without one.
    QTest::newRow("set -1") << t << false
                            << Edit([](Path &path) { path.setPoint(-1, Vector2(20, 0)); }) << t
                            << false << 0 << true;
    QTest::newRow("set at count") << t << false
                                  << Edit([](Path &path) { path.setPoint(3, Vector2(20, 0)); })
                                  << t << false << 0 << true;

    // Clearing removes the points but keeps the path closed, and the whole removal is one bump,
    // not one per point.
    QTest::newRow("clear") << t << true << Edit([](Path &path) { path.clear(); }) << none << true
                           << 1 << false;
    // With no points to remove there is no change, so nothing is counted.
    QTest::newRow("clear empty") << none << false << Edit([](Path &path) { path.clear(); }) << none
                                 << false << 0 << false;

    // Only a real change of the flag counts: closing an open path or opening a closed one bumps
    // once, and repeating the current state not at all.
    QTest::newRow("close") << t << false << Edit([](Path &path) { path.setClosed(true); }) << t
                           << true << 1 << false;
    QTest::newRow("close closed") << t << true << Edit([](Path &path) { path.setClosed(true); })
                                  << t << true << 0 << false;
    QTest::newRow("open") << t << true << Edit([](Path &path) { path.setClosed(false); }) << t
                          << false << 1 << false;
    QTest::newRow("open open") << t << false << Edit([](Path &path) { path.setClosed(false); })
                               << t << false << 0 << false;

    // The source is built inside the edit and dies when the edit returns, so the target must not
    // depend on it afterwards.
    const Points other{{1, 1}, {2, 2}};
    // The target counts a single change of its own and does not add up the source's. The source is
    // at revision 3 after two points and the closing; the target goes from 3 to 4.
    QTest::newRow("assign") << t << false
                            << Edit([other](Path &path) { path.assign(*makePath(other, true)); })
                            << other << true << 1 << false;
    QTest::newRow("assign an equal path")
        << t << false << Edit([t](Path &path) { path.assign(*makePath(t)); }) << t << false << 1
        << false;
    // Assigning a path to itself must not lose its points, as it would if the target were emptied
    // before the source was read. It still counts as a change.
    QTest::newRow("assign itself") << t << true << Edit([](Path &path) { path.assign(path); })
                                   << t << true << 1 << false;

    // Bumps the revision without changing anything else, which is how a caller reports edits made
    // through references.
    QTest::newRow("touch") << t << false << Edit([](Path &path) { path.touch(); }) << t << false
                           << 1 << false;

    // Edits through references leave the revision to the caller.
    QTest::newRow("forEachPoint")
        << t << false << Edit([](Path &path) { path.forEachPoint([](Vector2 &q) { q *= 2.0f; }); })
        << Points{{0, 0}, {20, 0}, {20, 20}} << false << 0 << false;
    QTest::newRow("write through pointAt")
        << t << false << Edit([](Path &path) { path.pointAt(1) = Vector2(7, 7); })
        << Points{t[0], {7, 7}, t[2]} << false << 0 << false;
    QTest::newRow("write through lastPoint")
        << t << false << Edit([](Path &path) { path.lastPoint() = Vector2(7, 7); })
        << Points{t[0], t[1], {7, 7}} << false << 0 << false;

    // 5 / 3 = 1 sample per segment is too few: nothing happens.
    QTest::newRow("resample below two per segment")
        << t << false << Edit([](Path &path) { path.resample(5); }) << t << false << 0 << false;

    // Closing a freshly built path is not a change.
    QTest::newRow("closeIfEndsMeet closing")
        << Points{t[0], t[1], t[2], {0, 0.5f}} << false
        << Edit([](Path &path) { path.closeIfEndsMeet(); }) << t << true << 0 << false;
}

void TestPath::revisionRules()
{
    QFETCH(Points, start);
    QFETCH(bool, startClosed);
    QFETCH(Edit, edit);
    QFETCH(Points, expected);
    QFETCH(bool, expectedClosed);
    QFETCH(int, bumps);
    QFETCH(bool, warns);

    const auto path = makePath(start, startClosed);
    // Read after the path is built, so the bumps from the setup do not count and only the edit is
    // measured.
    const quint32 before = path->revision();
    // The expected warning must be announced before the edit runs. Qt Test also fails a test whose
    // announced message never arrives, so this checks that the warning is really given, as well as
    // silencing it.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Path: ")));

    edit(*path);

    COMPARE_POINTS(*path, expected, true);
    QCOMPARE(path->isClosed(), expectedClosed);
    QCOMPARE(path->revision(), before + quint32(bumps));
}

void TestPath::assignMakesAnIndependentCopy()
{
    const auto source = makePath(Triangle, true);
    // Longer than the source and open, so the assignment has to drop points and change the closed
    // flag and cannot pass by merely overwriting the first three.
    const auto target = makePath(zigzag(5));

    target->assign(*source);
    COMPARE_POINTS(*target, Triangle, true);
    QVERIFY(target->isClosed());

    // Later edits on either side stay on that side.
    source->append(Vector2(-1, -1));
    source->setClosed(false);
    // A write through a reference goes straight to the stored point. If the two paths still shared
    // their storage, the source would show (42, 42) as well.
    target->pointAt(0) = Vector2(42, 42);
    COMPARE_POINTS(*target, (Points{{42, 42}, Triangle[1], Triangle[2]}), true);
    QVERIFY(target->isClosed());
    COMPARE_POINTS(*source, (Points{Triangle[0], Triangle[1], Triangle[2], {-1, -1}}), true);

    // Assigning an open path opens a closed one.
    target->assign(*source);
    // The source was opened above, so the flag is copied in both directions and not only when it
    // is set.
    QVERIFY(!target->isClosed());
}

void TestPath::forEachPointVisitsInOrder()
{
    const Points start = zigzag(4);
    const auto path = makePath(start);
    const quint32 before = path->revision();

    Points visited;
    path->forEachPoint([&visited](Vector2 &q) {
        // The point is recorded before it is moved, so this list holds the original positions in
        // the order of the visit, while the path ends up shifted by (1, 0).
        visited.append(q);
        q += Vector2(1, 0);
    });

    COMPARE_POINTS(*path, (Points{{1, 0}, {11, 2}, {21, 4}, {31, 1}}), true);
    QCOMPARE(visited.size(), start.size());
    for (int i = 0; i < start.size(); ++i)
        COMPARE_VECTOR_EXACT(visited[i], start[i]);
    // Four points were changed through references and the revision has not moved. A single touch()
    // then stands for all of them.
    QCOMPARE(path->revision(), before);

    path->touch();
    QCOMPARE(path->revision(), before + 1);
}

// The centre is half the sum of the extremes and the offset half their difference. For the mixed
// signs x runs from -3 to 5, giving a centre of 1 and an offset of 4.
void TestPath::boundingBox_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<Vector2>("center");
    QTest::addColumn<Vector2>("offset");

    // Nothing folded in: min stays (1e37, 1e37) and max (-1e37, -1e37), so the centre is 0 and
    // the half extent -1e37.
    QTest::newRow("empty") << Points() << Vector2(0, 0) << Vector2(-1e37f, -1e37f);
    // With a single point the minimum and the maximum are both that point, so the box has no size
    // but sits in the right place.
    QTest::newRow("one point") << Points{{3, -4}} << Vector2(3, -4) << Vector2(0, 0);
    // min (-3, -2), max (5, 4).
    QTest::newRow("mixed signs") << Points{{1, 2}, {5, -2}, {-3, 4}} << Vector2(1, 1)
                                 << Vector2(4, 3);
    // min (-5, -5), max (-1, -2): a max started at 0 would show here.
    QTest::newRow("all negative") << Points{{-5, -5}, {-1, -2}} << Vector2(-3, -3.5f)
                                  << Vector2(2, 1.5f);
    // min (2, 3), max (4, 7): a min started at 0 would show here.
    QTest::newRow("all positive") << Points{{2, 3}, {4, 7}} << Vector2(3, 5) << Vector2(1, 2);
    // Each point exceeds the previous extreme by less than 1: min (-0.25, -0.125),
    // max (0.75, 0.5).
    QTest::newRow("small steps") << Points{{0, 0}, {0.5f, 0.25f}, {0.75f, 0.5f}, {-0.25f, -0.125f}}
                                 << Vector2(0.25f, 0.1875f) << Vector2(0.5f, 0.3125f);
    // The extremes come from inner points only.
    QTest::newRow("extremes inside the list")
        << Points{{0, 0}, {10, -10}, {-10, 10}, {1, 1}} << Vector2(0, 0) << Vector2(10, 10);
}

void TestPath::boundingBox()
{
    QFETCH(Points, points);
    QFETCH(Vector2, center);
    QFETCH(Vector2, offset);

    const auto path = makePath(points);
    const AABB bounds = path->boundingBox();
    // The box counts as valid even for an empty path, so this flag cannot be used to find out
    // whether there were points. An empty path shows itself by its negative offset.
    QVERIFY(bounds.valid);
    COMPARE_VECTOR(bounds.center, center);
    COMPARE_VECTOR(bounds.offset, offset);
}

void TestPath::boundingBoxIsCachedByRevision()
{
    const auto path = makePath(Points{{0, 0}, {4, 2}});
    // This first call measures the points and fills the cache that the steps below depend on;
    // without it the write through a reference would be seen at once.
    AABB bounds = path->boundingBox();
    COMPARE_VECTOR(bounds.center, Vector2(2, 1));
    COMPARE_VECTOR(bounds.offset, Vector2(2, 1));

    // A write through a reference is not seen until the revision moves.
    path->pointAt(1) = Vector2(8, 6);
    bounds = path->boundingBox();
    COMPARE_VECTOR(bounds.center, Vector2(2, 1));
    path->touch();
    bounds = path->boundingBox();
    COMPARE_VECTOR(bounds.center, Vector2(4, 3));
    COMPARE_VECTOR(bounds.offset, Vector2(4, 3));

    // The points become (0, 0) and (16, 12), but the box still answers for the last counted
    // revision with the centre (4, 3). After the touch() it is (8, 6).
    path->forEachPoint([](Vector2 &q) { q *= 2.0f; });
    COMPARE_VECTOR(path->boundingBox().center, Vector2(4, 3));
    path->touch();
    COMPARE_VECTOR(path->boundingBox().center, Vector2(8, 6));

    // Points (0, 0), (16, 12), (-8, 0): min (-8, 0), max (16, 12).
    path->append(Vector2(-8, 0));
    // append() bumps the revision by itself, so no touch() is needed here, and the same holds for
    // clear() further down.
    bounds = path->boundingBox();
    COMPARE_VECTOR(bounds.center, Vector2(4, 6));
    COMPARE_VECTOR(bounds.offset, Vector2(12, 6));

    // Back to nothing: the empty box again.
    path->clear();
    bounds = path->boundingBox();
    COMPARE_VECTOR(bounds.center, Vector2(0, 0));
    COMPARE_VECTOR(bounds.offset, Vector2(-1e37f, -1e37f));
}

// The curve is a uniform Catmull-Rom spline, which passes through its source points. An open path
// repeats its first and last points as the missing outer controls, and a closed one takes them
// from the other end of the list.
void TestPath::subdivided_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("k");
    QTest::addColumn<Points>("expected");

    // Source (0,0) (10,0) (10,10). Each sample is
    // P1 + 0.5 ((P2 - P0) t + (2 P0 - 5 P1 + 4 P2 - P3) t^2 + (3 P1 - P0 - 3 P2 + P3) t^3).
    //
    // Open, segment 0: the clamped controls (0,0) (0,0) (10,0) (10,10) give the terms
    // (10,0), (30,-10), (-20,10); t = 0.5: 0.5 ((5,0) + (7.5,-2.5) + (-2.5,1.25)) = (5,-0.625).
    // Segment 1: (0,0) (10,0) (10,10) (10,10) give (10,10), (-20,30), (10,-20);
    // t = 0.5: (10,0) + 0.5 ((5,5) + (-5,7.5) + (1.25,-2.5)) = (10.625, 5).
    // The last source point ends an open path.
    QTest::newRow("open, 2 per segment")
        << false << 2 << Points{{0, 0}, {5, -0.625f}, {10, 0}, {10.625f, 5}, {10, 10}};

    // Closed, segment 0 wraps to (10,10) (0,0) (10,0) (10,10): terms (0,-10), (50,10), (-30,0);
    // t = 0.5: 0.5 ((0,-5) + (12.5,2.5) + (-3.75,0)) = (4.375,-1.25).
    // Segment 1, (0,0) (10,0) (10,10) (0,0): terms (10,10), (-10,40), (0,-30);
    // t = 0.5: (10,0) + 0.5 ((5,5) + (-2.5,10) + (0,-3.75)) = (11.25, 5.625).
    // Segment 2, (10,0) (10,10) (0,0) (10,0): terms (-10,0), (-40,-50), (30,30);
    // t = 0.5: (10,10) + 0.5 ((-5,0) + (-10,-12.5) + (3.75,3.75)) = (4.375, 5.625).
    // No point is appended: the path returns to its start by itself.
    QTest::newRow("closed, 2 per segment")
        << true << 2
        << Points{{0, 0}, {4.375f, -1.25f}, {10, 0}, {11.25f, 5.625f}, {10, 10}, {4.375f, 5.625f}};

    // Open, t = 0.25: 0.5 ((2.5,0) + (1.875,-0.625) + (-0.3125,0.15625)) = (2.03125,-0.234375);
    // t = 0.75: 0.5 ((7.5,0) + (16.875,-5.625) + (-8.4375,4.21875)) = (7.96875,-0.703125).
    // Segment 1, t = 0.25: (10,0) + 0.5 ((2.5,2.5) + (-1.25,1.875) + (0.15625,-0.3125))
    // = (10.703125, 2.03125); t = 0.75 mirrors segment 0's t = 0.25 across x + y = 10.
    QTest::newRow("open, 4 per segment")
        << false << 4
        << Points{{0, 0},           {2.03125f, -0.234375f}, {5, -0.625f},
                  {7.96875f, -0.703125f}, {10, 0},          {10.703125f, 2.03125f},
                  {10.625f, 5},     {10.234375f, 7.96875f}, {10, 10}};
}

void TestPath::subdivided()
{
    QFETCH(bool, closed);
    QFETCH(int, k);
    QFETCH(Points, expected);

    const auto source = makePath(Triangle, closed);
    const auto result = Path::subdivided(*source, k);

    // A new path is returned and the source stays as it was, which the last check confirms bit for
    // bit. The samples themselves are compared with a tolerance because they come out of float
    // arithmetic.
    QVERIFY(result);
    QCOMPARE(result->isClosed(), closed);
    COMPARE_POINTS(*result, expected, false);
    COMPARE_POINTS(*source, Triangle, true);
}

// The number of samples taken per segment is k itself up to 32 and stays at 32 beyond that. Counts
// of 3 to 5 cover open and closed paths with different numbers of segments.
void TestPath::subdividedSamplesPerSegment_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("samples");

    // Three open points make two segments, so 2 x 2 samples and the final point give 5. Five
    // closed points with the same k give 5 x 2 = 10, with nothing appended.
    QTest::newRow("3 open, 2") << 3 << false << 2 << 2;
    QTest::newRow("4 open, 3") << 4 << false << 3 << 3;
    QTest::newRow("5 closed, 2") << 5 << true << 2 << 2;
    QTest::newRow("3 closed, 32") << 3 << true << 32 << 32;
    // More than 32 per segment is never taken.
    QTest::newRow("3 closed, 33") << 3 << true << 33 << 32;
    QTest::newRow("3 open, 100") << 3 << false << 100 << 32;
}

void TestPath::subdividedSamplesPerSegment()
{
    QFETCH(int, count);
    QFETCH(bool, closed);
    QFETCH(int, k);
    QFETCH(int, samples);

    const Points points = zigzag(count);
    const auto result = Path::subdivided(*makePath(points, closed), k);

    // closed: samples x count; open: samples x (count - 1) plus the final source point.
    const int segments = closed ? count : count - 1;
    QCOMPARE(result->pointCount(), samples * segments + (closed ? 0 : 1));
    QCOMPARE(result->isClosed(), closed);
    // t = 0 reproduces each segment's start point exactly.
    for (int e = 0; e < segments; ++e)
        COMPARE_VECTOR_EXACT(result->pointAt(e * samples), points[e]);
    if (!closed)
        COMPARE_VECTOR_EXACT(result->lastPoint(), points.last());
}

// A curve needs at least three points and at least two samples per segment. If either is missing
// the points come back unchanged, however large k may be.
void TestPath::subdividedExactCopy_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("k");

    QTest::newRow("empty") << 0 << false << 8;
    QTest::newRow("one point, closed") << 1 << true << 8;
    QTest::newRow("two points") << 2 << false << 8;
    QTest::newRow("two points, closed") << 2 << true << 32;
    QTest::newRow("k = 1") << 3 << false << 1;
    QTest::newRow("k = 0, closed") << 3 << true << 0;
    QTest::newRow("negative k") << 5 << false << -3;
}

void TestPath::subdividedExactCopy()
{
    QFETCH(int, count);
    QFETCH(bool, closed);
    QFETCH(int, k);

    const Points points = zigzag(count);
    const auto source = makePath(points, closed);
    const auto copy = Path::subdivided(*source, k);

    QVERIFY(copy);
    // Even with nothing to subdivide the result is a separate object, so a caller may edit it
    // without touching the source.
    QVERIFY(copy.get() != source.get());
    QCOMPARE(copy->isClosed(), closed);
    COMPARE_POINTS(*copy, points, true);
    QCOMPARE(copy->shared_from_this().get(), copy.get());
}

// The samples per segment are n divided by the number of points, rounded down and capped at 32;
// fewer than 2 leaves the path alone. The divisor is the number of points even for an open path,
// so the result may hold fewer than n points.
void TestPath::resample_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<int>("samples"); // 0: left alone

    // 200 / 3 = 66, capped at 32 per segment.
    QTest::newRow("3 closed") << 3 << true << 200 << 96 << 32;
    QTest::newRow("3 open") << 3 << false << 200 << 65 << 32;
    // 200 / 4 = 50, capped: 4 x 32.
    QTest::newRow("4 closed") << 4 << true << 200 << 128 << 32;
    // 200 / 7 = 28: 7 x 28.
    QTest::newRow("7 closed") << 7 << true << 200 << 196 << 28;
    // 200 / 10 = 20: 9 x 20 + 1.
    QTest::newRow("10 open") << 10 << false << 200 << 181 << 20;
    // 200 / 100 = 2, just enough: 99 x 2 + 1.
    QTest::newRow("100 open") << 100 << false << 200 << 199 << 2;
    // 6 / 3 = 2 samples on each of two segments, and the end point, make 5.
    QTest::newRow("3 open, n 6") << 3 << false << 6 << 5 << 2;
    // 200 / 101 = 1.
    QTest::newRow("101 open") << 101 << false << 200 << 101 << 0;
    QTest::newRow("101 closed") << 101 << true << 200 << 101 << 0;
    // 5 / 3 = 1 is too few. Dividing by the two segments would have given 2, so this row tells the
    // two divisors apart.
    QTest::newRow("3 open, n 5") << 3 << false << 5 << 3 << 0;
    // Fewer than 3 points are never resampled.
    QTest::newRow("2 open") << 2 << false << 200 << 2 << 0;
    QTest::newRow("2 closed") << 2 << true << 200 << 2 << 0;
}

void TestPath::resample()
{
    QFETCH(int, count);
    QFETCH(bool, closed);
    QFETCH(int, n);
    QFETCH(int, expectedCount);
    QFETCH(int, samples);

    const Points points = zigzag(count);
    const auto path = makePath(points, closed);
    const quint32 before = path->revision();

    // Unlike Path::subdivided(), this replaces the points of the path it is called on.
    path->resample(n);

    QCOMPARE(path->pointCount(), expectedCount);
    QCOMPARE(path->isClosed(), closed);
    // Where the path is left alone the revision must not move either, so that nothing derived from
    // the path is worked out again for no reason.
    if (samples == 0) {
        QCOMPARE(path->revision(), before);
        COMPARE_POINTS(*path, points, true);
        return;
    }
    // Swapping in the whole new list counts as one change, no matter how many points were added.
    QCOMPARE(path->revision(), before + 1);
    const int segments = closed ? count : count - 1;
    // The source points survive at every samples-th position, and for an open path the last one
    // ends the list, so resampling does not shift the corners of the shape.
    for (int e = 0; e < segments; ++e)
        COMPARE_VECTOR_EXACT(path->pointAt(e * samples), points[e]);
    if (!closed)
        COMPARE_VECTOR_EXACT(path->lastPoint(), points.last());
}

// The last point decides whether the path closes. If it is closer than 1.0 to the first, trailing
// points are dropped while they are that close, and the path is marked as closed.
void TestPath::closeIfEndsMeet_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<Points>("expected");
    QTest::addColumn<bool>("closes");

    const Points t = Triangle;
    QTest::newRow("ends apart") << t << t << false;
    // Exactly 1.0 is not closer than 1.0.
    QTest::newRow("exactly 1.0 apart") << Points{t[0], t[1], t[2], {0, 1}}
                                       << Points{t[0], t[1], t[2], {0, 1}} << false;
    // The point near the start is dropped and not kept as a corner, since the closing segment
    // already leads back to (0, 0) and would otherwise end in a tiny extra step.
    QTest::newRow("0.5 apart") << Points{t[0], t[1], t[2], {0, 0.5f}} << t << true;
    QTest::newRow("last repeats first") << Points{t[0], t[1], t[2], t[0]} << t << true;
    // Both trailing points lie within 1.0 of the first: both go.
    QTest::newRow("two trailing points near") << Points{t[0], t[1], t[2], {0.6f, 0}, {0, 0.5f}}
                                              << t << true;
    // Dropping stops at the first trailing point that is not closer than 1.0.
    QTest::newRow("dropping stops at 1.0") << Points{t[0], t[1], {0, 1}, {0, 0.5f}}
                                           << Points{t[0], t[1], {0, 1}} << true;
    // A point near the start in the middle does not count; only the last one decides.
    QTest::newRow("near point in the middle") << Points{t[0], {0.5f, 0}, t[1], t[2]}
                                              << Points{t[0], {0.5f, 0}, t[1], t[2]} << false;
    // With only two points the path stays open however close they are, and neither point is
    // dropped.
    QTest::newRow("two points only") << Points{t[0], {0, 0.5f}} << Points{t[0], {0, 0.5f}}
                                     << false;
    // Every point lies near the first: dropping stops with the first point alone.
    QTest::newRow("all points near") << Points{t[0], {0.2f, 0}, {0.4f, 0}} << Points{t[0]}
                                     << true;
}

void TestPath::closeIfEndsMeet()
{
    QFETCH(Points, points);
    QFETCH(Points, expected);
    QFETCH(bool, closes);

    const auto path = makePath(points);
    // The count is taken after the path is built and must be the same afterwards, even in the rows
    // where points are dropped and the path closes. A caller that has already read the bounding
    // box needs a touch() to have it measured again.
    const quint32 before = path->revision();

    path->closeIfEndsMeet();

    QCOMPARE(path->isClosed(), closes);
    // The comparison is bit-exact because points are only dropped: those that remain must not be
    // moved towards each other to join the ends.
    COMPARE_POINTS(*path, expected, true);
    QCOMPARE(path->revision(), before);
}

// Runs the tests without an application object, which paths do not need, as nothing here uses an
// event loop or a window.
QTEST_APPLESS_MAIN(TestPath)

#include "tst_path.moc"
