/*
 * Checks how a smile curve guide behaves inside an editing scene: the parabola read from its path,
 * the effect of locking, where it is placed when first shown, and how hiding affects the
 * selection. Each test but the parabola one builds a fresh fixture with a proportion guide and a
 * curve in the same guides layer. The handles of the proportion guide supply the anchor for the
 * placement, so both guides have to be in the layer before the curve is shown.
 */
#include "../tools/EditingScene.h"
#include "VectorCompare.h"

#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/VellumResources.h"
#include "scene/ControlPointVersioned.h"
#include "scene/GuidesLayer.h"
#include "scene/ProportionGuide.h"
#include "scene/VirizCurveGuide.h"

#include <QTest>

using namespace LibVellum;

// Makes the list usable as a test data column. The macro has to stand at global scope, outside the
// namespaces below.
Q_DECLARE_METATYPE(QList<Vector2>)

namespace {

// The points are appended in the given order. That order matters, because the parabola is read
// from the points at indices 0, 2 and 4.
std::shared_ptr<VirizCurveGuide> curveThrough(const QList<Vector2> &points)
{
    Path path;
    for (const Vector2 &p : points)
        path.append(p);
    return VirizCurveGuide::fromPath(path);
}

// A smile curve in the guides layer of the active content layer, which also holds a proportion
// guide.
struct CurveFixture
{
    CurveFixture()
    {
        initResources();
        // No pixel data is passed, and one texture serves for both parts: the tests use only the
        // positions of the handles, not what they look like.
        const auto texture =
            Texture2D::fromPixels(GL_RGBA, nullptr, 16, 16, FilterLinear, WrapClampToEdge);
        proportion = std::make_shared<ProportionGuide>(0);
        proportion->createParts(texture, texture);
        guides()->addGuide(proportion, GuidesLayer::ProportionGuideKey);
        // Five points on y = 0.01 * x * x: 0.01 * 400 = 4 at the ends and 0.01 * 100 = 1 in
        // between.
        curve = curveThrough({{-20, 4}, {-10, 1}, {0, 0}, {10, 1}, {20, 4}});
        // The curve joins the layer hidden, so that the first showing, the one that places it, is
        // left to the test.
        curve->setActive(false, true);
        guides()->addChild(curve);
    }

    std::shared_ptr<GuidesLayer> guides() const { return editing.content->guidesLayer(); }

    // Declared first, so the scene exists before the constructor body uses it and is destroyed
    // after the two guide pointers.
    EditingScene editing;
    std::shared_ptr<ProportionGuide> proportion;
    std::shared_ptr<VirizCurveGuide> curve;
};

} // namespace

class TestVirizCurveGuide : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parabolaThroughPointsZeroTwoFour_data();
    void parabolaThroughPointsZeroTwoFour();
    void lockingSwitchesStyleAndSelectability();
    void onlyTheFirstShowingPlacesTheCurve_data();
    void onlyTheFirstShowingPlacesTheCurve();
    void hidingDeselects();
};

void TestVirizCurveGuide::parabolaThroughPointsZeroTwoFour_data()
{
    QTest::addColumn<QList<Vector2>>("points");
    QTest::addColumn<float>("c0");
    QTest::addColumn<float>("c1");
    QTest::addColumn<float>("c2");
    // y = 0.05 * x * x gives 5 at x = -10 and x = 10. The points at indices 1 and 3 lie well off
    // that curve (9 instead of 1.25), so reading them by mistake would change the result.
    QTest::newRow("symmetric") << QList<Vector2>{{-10, 5}, {-5, 9}, {0, 0}, {5, 9}, {10, 5}}
                               << 0.0f << 0.0f << 0.05f;
    // y = 1 + 0.5 * x * x passes through (0, 1), (2, 3) and (4, 9).
    QTest::newRow("tilted") << QList<Vector2>{{0, 1}, {1, 7}, {2, 3}, {3, 7}, {4, 9}} << 1.0f
                            << 0.0f << 0.5f;
    // Without three different x or without five points there is no parabola to read; the
    // default one keeps the layout finite.
    QTest::newRow("points 0 and 2 on one vertical")
        << QList<Vector2>{{0, 1}, {1, 7}, {0, 3}, {3, 7}, {4, 9}} << 0.0f << 0.0f << -0.0008f;
    QTest::newRow("three points") << QList<Vector2>{{-10, 5}, {0, 0}, {10, 5}} << 0.0f << 0.0f
                                  << -0.0008f;
}

void TestVirizCurveGuide::parabolaThroughPointsZeroTwoFour()
{
    QFETCH(QList<Vector2>, points);
    QFETCH(float, c0);
    QFETCH(float, c1);
    QFETCH(float, c2);
    const VirizCurveGuide::Parabola p = curveThrough(points)->parabolaCoefficients();
    // Absolute tolerances are used because most expected values are 0, where a relative comparison
    // would accept nothing but an exact 0. The bound for c2 is tighter, as its error is multiplied
    // by x squared.
    QVERIFY(qAbs(p.c0 - c0) < 1e-5f);
    QVERIFY(qAbs(p.c1 - c1) < 1e-5f);
    QVERIFY(qAbs(p.c2 - c2) < 1e-6f * qMax(1.0f, qAbs(c2)));
}

void TestVirizCurveGuide::lockingSwitchesStyleAndSelectability()
{
    CurveFixture f;
    f.curve->setActive(true, true);
    QVERIFY(f.curve->isSelectable());
    QCOMPARE(f.curve->brushLineStyle(), int(StrokeDrawParameters::SolidLine));
    // Selected before locking, so that the check below shows the lock itself removing the curve
    // from the selection.
    f.editing.scene->setSelection({f.curve});

    f.curve->setLocked(true);
    QCOMPARE(f.curve->brushLineStyle(), int(StrokeDrawParameters::DottedLine));
    QVERIFY(!f.curve->isSelectable());
    QVERIFY(f.editing.scene->selection().isEmpty());

    // Locking again changes nothing, the selection included.
    f.editing.scene->setSelection({f.curve});
    // setSelection() takes the locked curve although it is not selectable. The curve stays
    // selected only if a repeated lock returns without running the deselection again.
    f.curve->setLocked(true);
    QCOMPARE(f.editing.scene->selection().size(), 1);

    f.curve->setLocked(false);
    QCOMPARE(f.curve->brushLineStyle(), int(StrokeDrawParameters::SolidLine));
    QVERIFY(f.curve->isSelectable());
}

void TestVirizCurveGuide::onlyTheFirstShowingPlacesTheCurve_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("above the movement handle") << 0;
    QTest::newRow("lower curve at the length handle") << int(VirizCurveGuide::LowerCurveKey);
}

void TestVirizCurveGuide::onlyTheFirstShowingPlacesTheCurve()
{
    QFETCH(int, key);
    CurveFixture f;
    // The key decides which handle is the anchor, so it is set before the curve is first shown.
    f.curve->setKey(key);
    const AABB bounds = f.curve->localBounds();
    const bool lower = key == VirizCurveGuide::LowerCurveKey;
    const Vector2 anchor = lower ? f.proportion->lengthHandlePosition()
                                 : f.proportion->movementHandlePosition();
    // The curve is raised by a multiple of its bounds' offset.y: with an offset of 2, that is 4
    // for the lower curve and 8 otherwise.
    const float rise = (lower ? 2.0f : 4.0f) * bounds.offset.y;

    f.curve->setActive(true, false);
    QVERIFY(f.curve->isPositionInitialized());
    COMPARE_NEAR(f.curve->position(), Vector2(anchor.x - bounds.offset.x, anchor.y - rise));
    QVERIFY(f.curve->isActive());

    const Vector2 placed = f.curve->position();
    // Both handles move away, so a second placement would show whichever of them is the anchor.
    // Hiding and showing again must leave the position exactly as it was.
    f.proportion->movementHandle()->setPosition(anchor + Vector2(40, 40));
    f.proportion->lengthHandle()->setPosition(anchor + Vector2(40, 40));
    f.curve->setActive(false, false);
    f.curve->setActive(true, false);
    COMPARE_VECTOR_EXACT(f.curve->position(), placed);
}

void TestVirizCurveGuide::hidingDeselects()
{
    CurveFixture f;
    f.curve->setActive(true, true);
    f.editing.scene->setSelection({f.curve});
    // Hiding must both deactivate the curve and take it out of the selection; showing it again
    // only needs to bring back the active state.
    f.curve->hideGuide();
    QVERIFY(!f.curve->isActive());
    QVERIFY(f.editing.scene->selection().isEmpty());
    f.curve->showGuide();
    QVERIFY(f.curve->isActive());
}

// Creates the application object before the tests run, unlike the purely arithmetic vector tests.
QTEST_MAIN(TestVirizCurveGuide)
#include "tst_virizcurveguide.moc"
