/*
 * Checks the arithmetic of a camera that eases towards a target position and zoom and converts
 * points between view, scene and device coordinates. An animated setter changes only the target,
 * while an immediate one changes the current value too. Each update() then takes in the viewport,
 * moves the current values 1/15 of the way to their targets, derives the origin from the result
 * and returns whether the view has to be announced. View pixels times the pixel ratio give device
 * pixels, counted from the viewport centre in device coordinates; times the zoom and shifted by
 * the origin they give scene coordinates. Tests with a data function of the same name run once per
 * row.
 */
#include "tools/SceneView.h"

#include <QPointF>
#include <QSizeF>
#include <QTest>

#include <cmath>
#include <limits>

using LibVellum::SceneView;

namespace {

// The data tables store points as QPointF, which the meta-type system knows already. The camera
// works in float, so the values are narrowed here.
Vector2 vec(const QPointF &p)
{
    return Vector2(float(p.x()), float(p.y()));
}

// Absolute tolerance near zero, relative for larger coordinates.
bool near(float actual, float expected, float tolerance)
{
    // With a tolerance of 1e-5 an expected 0 allows an error of 1e-5 and an expected -905 allows
    // 906 * 1e-5 = 0.00906. A NaN makes the comparison false, so it fails the check.
    return std::fabs(actual - expected) <= tolerance * (1.0f + std::fabs(expected));
}

// Nine significant digits are enough to tell any two floats apart, so a failure message never
// shows two equal numbers for different values.
QByteArray describe(const Vector2 &v)
{
    return "(" + QByteArray::number(v.x, 'g', 9) + ", " + QByteArray::number(v.y, 'g', 9) + ")";
}

} // namespace

// This is a macro so that the return inside QVERIFY2 leaves the test function itself and the
// message can quote the checked expression. Both arguments are evaluated once, into locals whose
// trailing underscore keeps them apart from the caller's variables.
#define VERIFY_VECTOR_NEAR(actual, expected, tolerance)                                          \
    do {                                                                                         \
        const Vector2 actual_ = (actual);                                                        \
        const Vector2 expected_ = (expected);                                                    \
        QVERIFY2(near(actual_.x, expected_.x, tolerance) && near(actual_.y, expected_.y, tolerance), \
                 QByteArray(#actual " is " + describe(actual_) + ", expected "                   \
                            + describe(expected_)).constData());                                 \
    } while (false)

// Strict enough for a single mapping. The round trips below chain two conversions and pass a wider
// tolerance themselves.
#define VERIFY_VECTOR(actual, expected) VERIFY_VECTOR_NEAR(actual, expected, 1e-5f)

class TestSceneView : public QObject
{
    Q_OBJECT

private slots:
    void newCameraMapsViewOntoScene();
    void firstUpdateReportsAChange_data();
    void firstUpdateReportsAChange();
    void viewportChangeIsReported_data();
    void viewportChangeIsReported();

    void zoomIsClamped_data();
    void zoomIsClamped();
    void scaleZoomStartsFromTarget_data();
    void scaleZoomStartsFromTarget();
    void animatedZoomEasesAndSnaps();
    void zoomInteractionFlagSurvivesSettledFrames();
    void zoomGestureOutlastsAnEasing();

    void animatedPositionEasesAndOriginFollows();
    void translateMovesTarget();
    void immediateChangesApplyAtNextUpdate_data();
    void immediateChangesApplyAtNextUpdate();
    void motionFlagThresholds_data();
    void motionFlagThresholds();

    void mapsKnownPoints_data();
    void mapsKnownPoints();
    void conversionsRoundTrip_data();
    void conversionsRoundTrip();
};

void TestSceneView::newCameraMapsViewOntoScene()
{
    const SceneView view;
    VERIFY_VECTOR(view.position(), Vector2(0, 0));
    VERIFY_VECTOR(view.targetPosition(), Vector2(0, 0));
    QCOMPARE(view.zoom(), 1.0f);
    QCOMPARE(view.targetZoom(), 1.0f);
    QCOMPARE(view.pixelRatio(), 1.0f);
    // Before the first update() there is no viewport, so half its size is zero and the origin
    // coincides with the position.
    VERIFY_VECTOR(view.viewportSize(), Vector2(0, 0));
    VERIFY_VECTOR(view.origin(), Vector2(0, 0));

    // Zoom 1, ratio 1 and origin (0, 0): view and scene coincide.
    VERIFY_VECTOR(view.viewToScene(Vector2(10, 20)), Vector2(10, 20));
    VERIFY_VECTOR(view.sceneToView(Vector2(10, 20)), Vector2(10, 20));

    QVERIFY(!view.isMoving());
    QVERIFY(!view.isZooming());
    QVERIFY(!view.isZoomInteractionActive());
}

void TestSceneView::firstUpdateReportsAChange_data()
{
    QTest::addColumn<float>("ratio");
    QTest::addColumn<QPointF>("deviceSize");
    QTest::addColumn<QPointF>("origin");

    // Viewport 200 x 100 view pixels; origin = position (0, 0) - zoom 1 * half the device size.
    QTest::newRow("ratio 1") << 1.0f << QPointF(200, 100) << QPointF(-100, -50);
    QTest::newRow("ratio 2") << 2.0f << QPointF(400, 200) << QPointF(-200, -100);
}

void TestSceneView::firstUpdateReportsAChange()
{
    QFETCH(float, ratio);
    QFETCH(QPointF, deviceSize);
    QFETCH(QPointF, origin);

    SceneView view;
    // Nothing is heading anywhere, yet the first frame must announce the view.
    QVERIFY(view.update(200, 100, ratio));
    QCOMPARE(view.pixelRatio(), ratio);
    VERIFY_VECTOR(view.viewportSize(), vec(deviceSize));
    VERIFY_VECTOR(view.origin(), vec(origin));

    // The same frame again must stay silent: the first announcement happens once, and the origin
    // must not drift when nothing has changed.
    QVERIFY(!view.update(200, 100, ratio));
    VERIFY_VECTOR(view.origin(), vec(origin));
}

void TestSceneView::viewportChangeIsReported_data()
{
    QTest::addColumn<float>("firstRatio");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<bool>("changed");

    // The first frame is always 200 x 100 view pixels at firstRatio.
    QTest::newRow("same size, ratio 1") << 1.0f << 200.0f << 100.0f << 1.0f << false;
    // The stored size is in device pixels (400 x 200); it must be compared in view pixels.
    QTest::newRow("same size, ratio 2") << 2.0f << 200.0f << 100.0f << 2.0f << false;
    // The rows change one dimension at a time, both up and down, so a comparison that ignores one
    // dimension or notices only growth fails at least one of them.
    QTest::newRow("one wider") << 1.0f << 201.0f << 100.0f << 1.0f << true;
    QTest::newRow("one narrower") << 1.0f << 199.0f << 100.0f << 1.0f << true;
    QTest::newRow("one taller") << 1.0f << 200.0f << 101.0f << 1.0f << true;
    QTest::newRow("one shorter") << 1.0f << 200.0f << 99.0f << 1.0f << true;
    QTest::newRow("one wider, ratio 2") << 2.0f << 201.0f << 100.0f << 2.0f << true;
    QTest::newRow("one shorter, ratio 2") << 2.0f << 200.0f << 99.0f << 2.0f << true;
    // The size in view pixels stays the same here and only the ratio differs. It still has to be
    // reported, because the device size goes from 200 x 100 to 400 x 200 and the origin moves with
    // it.
    QTest::newRow("ratio 1 to 2") << 1.0f << 200.0f << 100.0f << 2.0f << true;
    QTest::newRow("ratio 2 to 1") << 2.0f << 200.0f << 100.0f << 1.0f << true;
    // 0.0005 view pixels is inside the 0.001 tolerance.
    QTest::newRow("below tolerance") << 1.0f << 200.0005f << 100.0f << 1.0f << false;
}

void TestSceneView::viewportChangeIsReported()
{
    QFETCH(float, firstRatio);
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(float, ratio);
    QFETCH(bool, changed);

    SceneView view;
    QVERIFY(view.update(200, 100, firstRatio));
    QCOMPARE(view.update(width, height, ratio), changed);
    // The size is checked for unchanged rows as well. In the "below tolerance" row the check
    // allows 201 * 1e-5 = 0.002, so it passes whether the camera keeps 200 or takes 200.0005.
    VERIFY_VECTOR(view.viewportSize(), Vector2(width * ratio, height * ratio));
}

void TestSceneView::zoomIsClamped_data()
{
    QTest::addColumn<float>("requested");
    QTest::addColumn<float>("expected");

    QTest::newRow("zero") << 0.0f << 0.05f;
    QTest::newRow("negative") << -3.0f << 0.05f;
    // A NaN compares false with everything, so a clamp built from plain comparisons can let it
    // through. The camera must turn it into the minimum, since a NaN zoom would spread into the
    // origin and every conversion.
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0.05f;
    QTest::newRow("minus infinity") << -std::numeric_limits<float>::infinity() << 0.05f;
    QTest::newRow("just below minimum") << 0.04f << 0.05f;
    QTest::newRow("minimum") << 0.05f << 0.05f;
    QTest::newRow("inside") << 3.0f << 3.0f;
    QTest::newRow("maximum") << 6.0f << 6.0f;
    QTest::newRow("above maximum") << 10.0f << 6.0f;
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 6.0f;
}

void TestSceneView::zoomIsClamped()
{
    QFETCH(float, requested);
    QFETCH(float, expected);

    // Compared with == because QCOMPARE is fuzzy for floats and would accept a zoom slightly
    // outside the limits.
    QVERIFY(SceneView::clampZoom(requested) == expected);

    SceneView immediate;
    immediate.setZoom(requested, false);
    QVERIFY(immediate.zoom() == expected);
    QVERIFY(immediate.targetZoom() == expected);

    SceneView animated;
    animated.setZoom(requested, true);
    // The target is clamped as soon as it is set, not when the easing gets there. The current zoom
    // stays at 1 because no update() has run.
    QVERIFY(animated.targetZoom() == expected);
    QCOMPARE(animated.zoom(), 1.0f);
}

void TestSceneView::scaleZoomStartsFromTarget_data()
{
    QTest::addColumn<float>("pendingTarget"); // set animated after zoom 1 is in place
    QTest::addColumn<float>("factor");
    QTest::addColumn<bool>("animated");
    QTest::addColumn<float>("expectedTarget");
    QTest::addColumn<float>("expectedZoom");

    // 5 * 1.4 = 7, above the maximum.
    QTest::newRow("clamped to maximum") << 5.0f << 1.4f << false << 6.0f << 6.0f;
    // 4 * 0.5 = 2: the pending target is scaled, not the current zoom 1.
    QTest::newRow("animated, from target") << 4.0f << 0.5f << true << 2.0f << 1.0f;
    // Scaling the current zoom would give 1 * 0.5 = 0.5. The expected 2 shows that an immediate
    // change also starts from the pending target, then sets both values.
    QTest::newRow("immediate, from target") << 4.0f << 0.5f << false << 2.0f << 2.0f;
    // 1 * 0.01 = 0.01, below the minimum.
    QTest::newRow("clamped to minimum") << 1.0f << 0.01f << false << 0.05f << 0.05f;
}

void TestSceneView::scaleZoomStartsFromTarget()
{
    QFETCH(float, pendingTarget);
    QFETCH(float, factor);
    QFETCH(bool, animated);
    QFETCH(float, expectedTarget);
    QFETCH(float, expectedZoom);

    SceneView view;
    // No update() follows, so the zoom is still 1 while the target is already pendingTarget. That
    // difference is what the rows depend on.
    view.setZoom(pendingTarget, true);
    view.scaleZoom(factor, animated);
    QCOMPARE(view.targetZoom(), expectedTarget);
    QCOMPARE(view.zoom(), expectedZoom);
}

void TestSceneView::animatedZoomEasesAndSnaps()
{
    SceneView view;
    // Takes in the viewport first, so that the results of the later updates speak only of the
    // easing.
    view.update(200, 100, 1);
    view.setZoom(2, true);
    QCOMPARE(view.zoom(), 1.0f);

    // One frame covers 1/15 of the way: 1 + (2 - 1) / 15.
    QVERIFY(view.update(200, 100, 1));
    QCOMPARE(view.zoom(), 1.0f + 1.0f / 15.0f);
    QCOMPARE(view.targetZoom(), 2.0f);
    QVERIFY(view.isZooming());
    // The easing raises the interaction flag by itself; beginZoomInteraction() was never called.
    QVERIFY(view.isZoomInteractionActive());
    // The origin uses the eased zoom: 0 - (16/15) * (100, 50).
    VERIFY_VECTOR(view.origin(), Vector2(-1600.0f / 15.0f, -800.0f / 15.0f));

    // The remaining distance shrinks by 14/15 per frame: below 1e-4 after about 134 frames.
    float previous = view.zoom();
    int frames = 1;
    // The exact comparison is sound because the last step assigns the target itself. Easing alone
    // would only come closer to it.
    while (view.zoom() != 2.0f) {
        QVERIFY2(frames < 300, "the zoom never reached its target");
        previous = view.zoom();
        QVERIFY(view.update(200, 100, 1));
        ++frames;
        // Each frame must come closer without passing the target, so the zoom can neither stall
        // nor overshoot.
        QVERIFY(view.zoom() > previous);
        QVERIFY(view.zoom() <= 2.0f);
    }
    QVERIFY(frames > 100);

    // The snap happens on the first frame that eases to within 1e-4: the zoom before it was
    // more than 1e-4 away, and 14/15 of its distance was at most 1e-4, so at most 1.0714e-4.
    const float lastDistance = 2.0f - previous;
    // The bounds are a little wider than the derived range to leave room for rounding: floats just
    // below 2 lie about 1.2e-7 apart.
    QVERIFY2(lastDistance > 0.99e-4f && lastDistance < 1.08e-4f,
             QByteArray::number(lastDistance, 'g', 9).constData());

    QVERIFY(view.zoom() == 2.0f);
    QVERIFY(!view.isZooming());
    QVERIFY(!view.isZoomInteractionActive());
    // At zoom 2 the origin is 0 - 2 * (100, 50) = (-200, -100), so the snapping frame has to
    // derive it from the final zoom, not the one before.
    VERIFY_VECTOR(view.origin(), Vector2(-200, -100));
    QVERIFY(!view.update(200, 100, 1));
}

void TestSceneView::zoomInteractionFlagSurvivesSettledFrames()
{
    // A pinch holds the flag; frames in which the zoom is already at its target leave it alone.
    SceneView view;
    view.update(200, 100, 1);
    view.beginZoomInteraction();
    QVERIFY(view.isZoomInteractionActive());
    view.update(200, 100, 1);
    // An immediate change makes zoom and target equal at once, so the next update has no easing to
    // finish and must not clear the flag.
    view.setZoom(3, false);
    view.update(200, 100, 1);
    QVERIFY(view.isZoomInteractionActive());

    view.endZoomInteraction();
    QVERIFY(!view.isZoomInteractionActive());
    view.update(200, 100, 1);
    QVERIFY(!view.isZoomInteractionActive());
}

void TestSceneView::zoomGestureOutlastsAnEasing()
{
    // A pinch step sets an animated target; the easing settles while the fingers still rest on
    // the screen. The gesture, not the easing, ends the interaction.
    SceneView view;
    view.update(200, 100, 1);
    view.beginZoomInteraction();
    view.setZoom(2, true);
    int frames = 0;
    while (view.zoom() != 2.0f) {
        QVERIFY2(++frames < 300, "the zoom never reached its target");
        view.update(200, 100, 1);
    }
    // Without the gesture, reaching the target would have cleared the interaction flag, as
    // animatedZoomEasesAndSnaps() shows. Here only the zooming state may end.
    QVERIFY(!view.isZooming());
    QVERIFY(view.isZoomInteractionActive());
    view.update(200, 100, 1);
    QVERIFY(view.isZoomInteractionActive());

    // Ending the gesture while an easing still runs ends the interaction too.
    view.setZoom(1, true);
    // One frame takes the zoom from 2 to 2 - 1/15 = 1.933, so the easing is still under way when
    // the gesture ends.
    view.update(200, 100, 1);
    view.endZoomInteraction();
    QVERIFY(!view.isZoomInteractionActive());
    // Ending the gesture clears the flag but does not stop the easing; the zoom still has to reach
    // 1.
    QVERIFY(view.isZooming());
}

void TestSceneView::animatedPositionEasesAndOriginFollows()
{
    SceneView view;
    view.update(200, 100, 1);
    view.setPosition(Vector2(100, 0), true);
    VERIFY_VECTOR(view.position(), Vector2(0, 0));
    VERIFY_VECTOR(view.targetPosition(), Vector2(100, 0));

    QVERIFY(view.update(200, 100, 1));
    VERIFY_VECTOR(view.position(), Vector2(100.0f / 15.0f, 0));
    QVERIFY(view.isMoving());
    // Origin = position - zoom 1 * half viewport (100, 50); the target would give (0, -50).
    VERIFY_VECTOR(view.origin(), Vector2(100.0f / 15.0f - 100.0f, -50));

    // The distance 100 shrinks by 14/15 per frame and snaps below 1e-4 (about 200 frames).
    // Frames that start within 0.001 of the target still move but are not reported.
    int frames = 1;
    // Counts the frames near the end that still move the camera but are not announced.
    int quietMoves = 0;
    while (view.position().x != 100.0f) {
        QVERIFY2(frames < 400, "the position never reached its target");
        const float before = view.position().x;
        const float distance = 100.0f - before;
        const bool changed = view.update(200, 100, 1);
        ++frames;
        // Holds for quiet frames too. The last steps are about 7e-6, close to the 7.6e-6 between
        // neighbouring floats near 100, so a larger target coordinate could make this check fail.
        QVERIFY(view.position().x > before);
        QVERIFY(view.position().x <= 100.0f);
        QCOMPARE(view.position().y, 0.0f);
        // Distances between 0.0009 and 0.0011 are left unchecked, because rounding near 100
        // decides on which side of the 0.001 threshold such a frame falls.
        if (distance > 0.0011f) {
            QVERIFY2(changed, QByteArray::number(distance, 'g', 9).constData());
        } else if (distance < 0.0009f) {
            QVERIFY2(!changed, QByteArray::number(distance, 'g', 9).constData());
            ++quietMoves;
        }
    }
    // Shrinking from 0.0009 to 1e-4 by 14/15 per frame takes about 32 frames, so more than 10 is
    // easily reached. It also proves that the quiet branch above was really exercised.
    QVERIFY(quietMoves > 10);
    QVERIFY(!view.isMoving());
    VERIFY_VECTOR(view.origin(), Vector2(0, -50));
    QVERIFY(!view.update(200, 100, 1));
}

void TestSceneView::translateMovesTarget()
{
    SceneView view;
    view.translate(Vector2(5, -3), false);
    // The animated call adds to the target only: (5, -3) + (5, -3) = (10, -6), while the position
    // stays at (5, -3).
    view.translate(Vector2(5, -3), true);
    VERIFY_VECTOR(view.position(), Vector2(5, -3));
    VERIFY_VECTOR(view.targetPosition(), Vector2(10, -6));

    // Sets position and target apart before the immediate translate. It then gives (5, -3) + (2,
    // 3) = (7, 0) for the position and (1, 1) + (2, 3) = (3, 4) for the target.
    view.setPosition(Vector2(1, 1), true);
    view.translate(Vector2(2, 3), false);
    // Both move by the delta from where each stood.
    VERIFY_VECTOR(view.position(), Vector2(7, 0));
    VERIFY_VECTOR(view.targetPosition(), Vector2(3, 4));
}

void TestSceneView::immediateChangesApplyAtNextUpdate_data()
{
    QTest::addColumn<float>("width");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QPointF>("origin");

    // Position (50, -20), zoom 2, height 100, ratio 1:
    // width 200: origin = (50 - 2 * 100, -20 - 2 * 50) = (-150, -120);
    // width 300: origin = (50 - 2 * 150, -120) = (-250, -120).
    QTest::newRow("same viewport") << 200.0f << false << QPointF(-150, -120);
    QTest::newRow("wider viewport") << 300.0f << true << QPointF(-250, -120);
}

void TestSceneView::immediateChangesApplyAtNextUpdate()
{
    QFETCH(float, width);
    QFETCH(bool, changed);
    QFETCH(QPointF, origin);

    SceneView view;
    view.update(200, 100, 1);
    view.setPosition(Vector2(50, -20), false);
    view.setZoom(2, false);
    // The new values can be read straight away. The origin is checked only after the next
    // update(), which derives it from them.
    VERIFY_VECTOR(view.position(), Vector2(50, -20));
    QCOMPARE(view.zoom(), 2.0f);
    QVERIFY(!view.isMoving());
    QVERIFY(!view.isZooming());

    // Nothing animates, so the answer only says whether the viewport changed.
    QCOMPARE(view.update(width, 100, 1), changed);
    VERIFY_VECTOR(view.origin(), vec(origin));
    VERIFY_VECTOR(view.viewToScene(Vector2(0, 0)), vec(origin));
    // The viewport centre shows the position.
    VERIFY_VECTOR(view.viewToScene(Vector2(width / 2, 50)), Vector2(50, -20));
    // Device coordinates count from the viewport centre, so the camera position maps to (0, 0) for
    // either width.
    VERIFY_VECTOR(view.sceneToDevice(Vector2(50, -20)), Vector2(0, 0));
}

void TestSceneView::motionFlagThresholds_data()
{
    QTest::addColumn<QPointF>("target");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("moving");
    QTest::addColumn<bool>("zooming");

    // The rows bracket each threshold from both sides: 0.005 and 0.02 for the distance to the
    // target position, 5e-6 and 1e-4 for the zoom.
    QTest::newRow("at rest") << QPointF(0, 0) << 1.0f << false << false;
    QTest::newRow("0.02 away") << QPointF(0.02, 0) << 1.0f << true << false;
    QTest::newRow("0.005 away") << QPointF(0.005, 0) << 1.0f << false << false;
    // Each component is below 0.01 but the distance is 0.008 * sqrt(2) = 0.0113.
    QTest::newRow("0.0113 away diagonally") << QPointF(0.008, 0.008) << 1.0f << true << false;
    QTest::newRow("zoom 1e-4 away") << QPointF(0, 0) << 1.0001f << false << true;
    QTest::newRow("zoom 5e-6 away") << QPointF(0, 0) << 1.000005f << false << false;
}

void TestSceneView::motionFlagThresholds()
{
    QFETCH(QPointF, target);
    QFETCH(float, zoom);
    QFETCH(bool, moving);
    QFETCH(bool, zooming);

    SceneView view;
    // The camera is never updated, so it stays at (0, 0) and zoom 1 and each row's target is
    // exactly as far away as its name says.
    view.setPosition(vec(target), true);
    view.setZoom(zoom, true);
    QCOMPARE(view.isMoving(), moving);
    QCOMPARE(view.isZooming(), zooming);
}

void TestSceneView::mapsKnownPoints_data()
{
    QTest::addColumn<QSizeF>("viewport");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPointF>("view");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<QPointF>("scene");
    QTest::addColumn<QPointF>("device");

    // Viewport 200 x 100 at ratio 2: 400 x 200 device pixels, half (200, 100).
    // origin = (10 - 0.5 * 200, 20 - 0.5 * 100) = (-90, -30)
    // scene  = view * 0.5 * 2 + origin = (30 - 90, 40 - 30) = (-60, 10)
    // device = view * 2 - half = (60 - 200, 80 - 100) = (-140, -20)
    QTest::newRow("ratio 2, zoom 0.5")
        << QSizeF(200, 100) << 2.0f << 0.5f << QPointF(10, 20)
        << QPointF(30, 40) << QPointF(-90, -30) << QPointF(-60, 10) << QPointF(-140, -20);
    // The view centre (100, 50) shows the position and is the device origin.
    QTest::newRow("ratio 2, zoom 0.5, centre")
        << QSizeF(200, 100) << 2.0f << 0.5f << QPointF(10, 20)
        << QPointF(100, 50) << QPointF(-90, -30) << QPointF(10, 20) << QPointF(0, 0);
    // Half (100, 50); origin = (10 - 200, 20 - 100) = (-190, -80);
    // scene = (30 * 2 - 190, 40 * 2 - 80) = (-130, 0); device = (30 - 100, 40 - 50) = (-70, -10).
    QTest::newRow("ratio 1, zoom 2")
        << QSizeF(200, 100) << 1.0f << 2.0f << QPointF(10, 20)
        << QPointF(30, 40) << QPointF(-190, -80) << QPointF(-130, 0) << QPointF(-70, -10);
    // Half (300, 200); origin = (-5 - 900, 7 - 600) = (-905, -593);
    // scene = (10 * 6 - 905, 20 * 6 - 593) = (-845, -473); device = (20 - 300, 40 - 200).
    QTest::newRow("ratio 2, zoom 3")
        << QSizeF(300, 200) << 2.0f << 3.0f << QPointF(-5, 7)
        << QPointF(10, 20) << QPointF(-905, -593) << QPointF(-845, -473) << QPointF(-280, -160);
}

void TestSceneView::mapsKnownPoints()
{
    QFETCH(QSizeF, viewport);
    QFETCH(float, ratio);
    QFETCH(float, zoom);
    QFETCH(QPointF, position);
    QFETCH(QPointF, view);
    QFETCH(QPointF, origin);
    QFETCH(QPointF, scene);
    QFETCH(QPointF, device);

    SceneView camera;
    camera.setZoom(zoom, false);
    camera.setPosition(vec(position), false);
    // Must come after both setters, since the origin depends on position, zoom and viewport
    // together.
    camera.update(float(viewport.width()), float(viewport.height()), ratio);

    VERIFY_VECTOR(camera.origin(), vec(origin));
    // All six conversions are compared with the worked numbers of the table. The round trips alone
    // would miss an error that a conversion and its inverse share.
    VERIFY_VECTOR(camera.viewToScene(vec(view)), vec(scene));
    VERIFY_VECTOR(camera.sceneToView(vec(scene)), vec(view));
    VERIFY_VECTOR(camera.viewToDevice(vec(view)), vec(device));
    VERIFY_VECTOR(camera.deviceToView(vec(device)), vec(view));
    VERIFY_VECTOR(camera.sceneToDevice(vec(scene)), vec(device));
    VERIFY_VECTOR(camera.deviceToScene(vec(device)), vec(scene));
}

void TestSceneView::conversionsRoundTrip_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<float>("ratio");

    // The zooms include both limits, 0.05 and 6, where rounding in the conversions weighs most.
    // Values beyond them would be clamped and no longer match the row name.
    for (const float zoom : {0.05f, 0.3f, 1.0f, 2.5f, 6.0f}) {
        for (const float ratio : {1.0f, 2.0f})
            QTest::addRow("zoom %g, ratio %g", double(zoom), double(ratio)) << zoom << ratio;
    }
}

void TestSceneView::conversionsRoundTrip()
{
    QFETCH(float, zoom);
    QFETCH(float, ratio);

    SceneView camera;
    camera.setZoom(zoom, false);
    camera.setPosition(Vector2(123.5f, -47.25f), false);
    camera.update(640, 480, ratio);

    // Two corners of the viewport, a point inside it and one far outside, because the conversions
    // must not clip to the viewport.
    const Vector2 points[] = {{0, 0}, {17.25f, 300}, {640, 480}, {-50, 1000}};
    // Going back from the scene divides by the zoom, and at 0.05 that enlarges a rounding error 20
    // times. Hence the tolerance of 1e-4, which allows 641 * 1e-4 = 0.064 at coordinate 640.
    for (const Vector2 &p : points) {
        // p read as a view point, as a scene point and as a device point in turn.
        VERIFY_VECTOR_NEAR(camera.sceneToView(camera.viewToScene(p)), p, 1e-4f);
        VERIFY_VECTOR_NEAR(camera.viewToScene(camera.sceneToView(p)), p, 1e-4f);
        VERIFY_VECTOR_NEAR(camera.deviceToView(camera.viewToDevice(p)), p, 1e-4f);
        VERIFY_VECTOR_NEAR(camera.viewToDevice(camera.deviceToView(p)), p, 1e-4f);
        VERIFY_VECTOR_NEAR(camera.deviceToScene(camera.sceneToDevice(p)), p, 1e-4f);
        VERIFY_VECTOR_NEAR(camera.sceneToDevice(camera.deviceToScene(p)), p, 1e-4f);

        // The direct scene-device conversions agree with going through view space.
        VERIFY_VECTOR_NEAR(camera.sceneToDevice(p), camera.viewToDevice(camera.sceneToView(p)),
                           1e-4f);
        VERIFY_VECTOR_NEAR(camera.deviceToScene(p), camera.viewToScene(camera.deviceToView(p)),
                           1e-4f);
    }
}

// Runs without an application object, since the camera needs neither an event loop nor a GUI.
QTEST_APPLESS_MAIN(TestSceneView)
#include "tst_sceneview.moc"
