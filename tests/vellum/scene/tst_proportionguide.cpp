/*
 * Lays out a ProportionGuide linked to a vertical midline and checks its sections, handles, label
 * and smile curve. GuideFixture holds an editing scene with both guides; setters or simulated
 * mouse and touch input change them, and frame() runs the guide's Update, which carries the
 * changes into the layout. Further tests cover extreme sizes, a scene written and read back,
 * locking, and how the guides of later photos take over values. Scene y grows downwards, so a
 * guide that rises above its base has negative y values.
 */
#include "../tools/EditingScene.h"
#include "VectorCompare.h"

#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/TouchPoint.h"
#include "render/VellumResources.h"
#include "scene/BasicTextVersioned.h"
#include "scene/ControlPointVersioned.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/ProportionGuide.h"
#include "scene/Scene.h"
#include "serialization/SceneSerializer.h"
#include "tools/ManipButton.h"
#include "tools/ToolManager.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <sstream>
#include <string>
#include <string_view>

using namespace LibVellum;

namespace {

// The null pointer stands for pixel data: the tests need a texture object for the handles, not a
// picture.
std::shared_ptr<Texture2D> handleTexture()
{
    return Texture2D::fromPixels(GL_RGBA, nullptr, 16, 16, FilterLinear, WrapClampToEdge);
}

// The guides of one photo: the vertical midline and the proportion guide linked to it.
struct Guides
{
    // The midline is made first because the proportion guide is linked to it by its element id.
    // Both go into the guides layer of the same content layer, under the fixed keys by which they
    // can be found again.
    explicit Guides(const std::shared_ptr<ContentLayer> &content)
    {
        midline = std::make_shared<GuideLine>(GuideLine::Vertical);
        midline->setupHandles(handleTexture());
        content->guidesLayer()->addGuide(midline, GuidesLayer::MidlineGuideKey);
        guide = std::make_shared<ProportionGuide>(midline->elementId());
        guide->createParts(handleTexture(), handleTexture());
        content->guidesLayer()->addGuide(guide, GuidesLayer::ProportionGuideKey);
    }

    std::shared_ptr<GuideLine> midline;
    std::shared_ptr<ProportionGuide> guide;
};

struct GuideFixture
{
    // Members are initialised in the order of their declaration, so the editing scene exists
    // before the guides are added to its content. The comma expression runs initResources() before
    // the Guides constructor creates textures and handles. The closing frame gives each test a
    // guide that has been laid out once.
    GuideFixture()
        : guides((initResources(), editing.content))
        , guide(guides.guide)
    {
        frame();
    }

    // Updates the proportion guide alone; a test that needs the label's texture has to update the
    // label itself.
    void frame() { guide->Update(editing.panel, editing.context.get()); }

    // HalfWidth 219, midline base (0, 0), length 125, laid out.
    void layOutStandard()
    {
        guide->setCentralWidth(100);
        // The sign gives the direction: -125 puts the length handle at y = -125, above the base,
        // while guideLengthValue() reads 125.
        guide->setGuideLength(-125);
        frame();
    }

    // Press, one move straight to the target in scene coordinates, and release. No frame follows,
    // so a caller that checks the layout has to run one. QVERIFY returns only from this helper:
    // after a failure here the calling test goes on.
    void drag(const std::shared_ptr<ControlPointVersioned> &handle, const Vector2 &to)
    {
        const Vector2 from = handle->position();
        QVERIFY(handle->handleMouse(editing.mouse(MouseInputEvent::Press, from), &manager));
        QVERIFY(handle->handleMouse(editing.mouse(MouseInputEvent::Move, to), &manager));
        QVERIFY(handle->handleMouse(editing.mouse(MouseInputEvent::Release, to), &manager));
    }

    // The x of every measure line's first point, in the guide's order from left to right: index 3
    // of the seven is the midline.
    QList<float> boundaries() const
    {
        QList<float> xs;
        for (const auto &line : guide->measureLines())
            xs.append(line->path()->pointAt(0).x);
        return xs;
    }

    // The order of these members matters: manager is built from the editing context, and guide is
    // copied from guides.
    EditingScene editing;
    ToolManager manager{editing.context};
    Guides guides;
    std::shared_ptr<ProportionGuide> guide;
};

// The id is the same for every point, so Began, Moved and Ended read as one finger. The scene
// point is converted because a touch carries a view position.
TouchPoint touch(const EditingScene &editing, int state, const Vector2 &scenePoint)
{
    TouchPoint point;
    point.id = 1;
    point.state = state;
    point.position = editing.panel->view().sceneToView(scenePoint);
    point.drawContext = editing.context;
    return point;
}

// The tolerance is absolute, so it also works against an expected 0. A NaN on either side gives
// false, as every comparison with it does.
bool near(float a, float b)
{
    return std::abs(a - b) < 1e-3f;
}

} // namespace

// Each test builds its own GuideFixture, so no test depends on the guide another one has changed.
class TestProportionGuide : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void centralWidthSetsTheHalfWidth();
    void standardLayout();
    void widthHandlesSitOnTheDefaultParabola();
    void framesWithoutChangeChangeNothing_data();
    void framesWithoutChangeChangeNothing();
    void readGuideAnnouncesNoSections();
    void widthDragKeepsTheWidthToLengthRatio();
    void lengthDragAddsToTheLength();
    void halfWidthNeverCollapses_data();
    void halfWidthNeverCollapses();
    void lengthHandleOnTheBaseKeepsTheRatio();
    void zeroLengthGivesAnEmptyLabel();
    void shortSmileCurveIsLeftAlone();
    void smileCurveRisesByAShareOfTheWidth_data();
    void smileCurveRisesByAShareOfTheWidth();
    void labelShowsOnlyDuringWidthAndLengthDrags_data();
    void labelShowsOnlyDuringWidthAndLengthDrags();
    void smileCurveDragKeepsItSymmetric();
    void dragFlagEndsWithTheDrag_data();
    void dragFlagEndsWithTheDrag();
    void lockingHidesHandlesAndUnlinks();
    void movedMidlineRelaysTheGuide();
    void laterPhotosTakeOverTheGuidesLocked_data();
    void laterPhotosTakeOverTheGuidesLocked();
};

void TestProportionGuide::centralWidthSetsTheHalfWidth()
{
    GuideFixture f;
    QSignalSpy changed(f.guide.get(), &ProportionGuide::centralWidthChanged);
    f.guide->setCentralWidth(100);
    QCOMPARE(f.guide->halfWidth(), 219.0f);
    QVERIFY(near(f.guide->centralWidth(), 100));
    QCOMPARE(changed.count(), 1);
    // No frame has run since the setter: it places both width handles itself, at the height of the
    // base.
    COMPARE_NEAR(f.guide->endHandle()->position(), Vector2(219, 0));
    COMPARE_NEAR(f.guide->startHandle()->position(), Vector2(-219, 0));
    // The guide placed its own handles: the length is as it was.
    QCOMPARE(f.guide->guideLengthValue(), 200.0f);
}

void TestProportionGuide::standardLayout()
{
    GuideFixture f;
    QSignalSpy sections(f.guide.get(), &ProportionGuide::sectionsChanged);
    f.layOutStandard();
    // Two setters and one frame announce the sections once, not once per setter.
    QCOMPARE(sections.count(), 1);
    // From the midline outwards each section is 0.7 times as wide as the one before: 100, 70 and
    // 49, with boundaries at 100, 170 and 219. The half width is therefore 2.19 times the central
    // width.
    const QList<float> expected{-219, -170, -100, 0, 100, 170, 219};
    const QList<float> xs = f.boundaries();
    QCOMPARE(xs.size(), expected.size());
    for (int i = 0; i < xs.size(); ++i)
        QVERIFY2(near(xs.at(i), expected.at(i)), qPrintable(QString::number(xs.at(i))));
    // The label is the central width over the length: 100 / 125.
    QCOMPARE(f.guide->label()->textString(), QStringLiteral("80%"));
    COMPARE_NEAR(f.guide->lengthHandle()->position(), Vector2(0, -125));

    // Six sections between the boundaries, five more on either side at steps of the half width
    // of the outermost one.
    const QList<AABB> boxes = f.guide->sectionPositions();
    QCOMPARE(boxes.size(), 16);
    // Boxes 0 to 4 are the extra ones on the left, 5 to 10 the sections and 11 to 15 the extra
    // ones on the right. Box 5 spans -219 to -170, so its centre is -194.5 and its half width
    // 24.5; box 4 is centred at -219, and box 15 at 194.5 + 5 * 24.5 = 317.
    QVERIFY(near(boxes.at(5).center.x, (-219.0f - 170.0f) / 2));
    QVERIFY(near(boxes.at(8).center.x, 50));
    QVERIFY(near(boxes.at(4).center.x, boxes.at(5).center.x - boxes.at(5).offset.x));
    QVERIFY(near(boxes.at(15).center.x, boxes.at(10).center.x + 5 * boxes.at(10).offset.x));
    // The vertical offset is half the signed length, so it is negative for a guide that rises
    // above its base.
    QVERIFY(near(boxes.at(8).offset.y, -62.5f));
}

void TestProportionGuide::widthHandlesSitOnTheDefaultParabola()
{
    GuideFixture f;
    // With the smile curve ignored, the width handles use the default parabola, y = -0.0008 * x *
    // x. At the initial half width of 300 that is -72 on both sides.
    f.guide->setIgnoreVirizCurve(true);
    f.frame();
    COMPARE_NEAR(f.guide->startHandle()->position(), Vector2(-300, -72));
    COMPARE_NEAR(f.guide->endHandle()->position(), Vector2(300, -72));
    for (const auto &line : f.guide->measureLines()) {
        QCOMPARE(line->path()->pointAt(0).y, -99999.0f);
        QCOMPARE(line->path()->pointAt(1).y, 99999.0f);
    }
}

void TestProportionGuide::framesWithoutChangeChangeNothing_data()
{
    QTest::addColumn<Vector2>("midlineStep");

    QTest::newRow("midline where it was") << Vector2(0, 0);
    // The midline's handle keeps to the view's edge: a pan moves it along the line and rounds
    // its x by less than the movement handle's smallest move. The guide follows that step once.
    QTest::newRow("midline handle slid along the line") << Vector2(4e-6f, 30);
}

void TestProportionGuide::framesWithoutChangeChangeNothing()
{
    QFETCH(Vector2, midlineStep);
    GuideFixture f;
    f.layOutStandard();
    const std::shared_ptr<ControlPointVersioned> &midline = f.guides.midline->handle();
    // The step comes before anything is recorded, and the next frame absorbs it. Only the frames
    // after that have to leave the guide alone.
    midline->setPosition(midline->position() + midlineStep);
    f.frame();
    f.guide->label()->Update(f.editing.panel, f.editing.context.get());
    // Cleared after the layout and the label update, so a set flag at the end can only come from
    // the three idle frames.
    f.guide->clearModified();
    // The list holds shared pointers in a fixed order, and the positions recorded from it are
    // matched by index later.
    const auto handles = {f.guide->startHandle(), f.guide->endHandle(), f.guide->lengthHandle(),
                          f.guide->movementHandle(), f.guide->curveStartHandle(),
                          f.guide->curveEndHandle()};
    QList<Vector2> positions;
    for (const auto &handle : handles)
        positions.append(handle->position());
    QList<quint32> revisions;
    for (const auto &line : f.guide->measureLines())
        revisions.append(line->path()->revision());
    const quint32 curveRevision = f.guide->virizCurve()->path()->revision();
    const auto labelTexture = f.guide->label()->texture();
    QSignalSpy sections(f.guide.get(), &ProportionGuide::sectionsChanged);

    // Several frames, with exact comparison afterwards: a drift too small for a tolerance, or one
    // that starts after the first idle frame, would still show.
    for (int frame = 0; frame < 3; ++frame) {
        f.frame();
        f.guide->label()->Update(f.editing.panel, f.editing.context.get());
    }
    int i = 0;
    for (const auto &handle : handles)
        COMPARE_VECTOR_EXACT(handle->position(), positions.at(i++));
    for (int j = 0; j < revisions.size(); ++j)
        QCOMPARE(f.guide->measureLines().at(j)->path()->revision(), revisions.at(j));
    QCOMPARE(f.guide->virizCurve()->path()->revision(), curveRevision);
    QCOMPARE(sections.count(), 0);
    QVERIFY(!f.guide->isModified());
    // Without this check two null textures would compare equal and the next line would prove
    // nothing.
    QVERIFY(labelTexture);
    QCOMPARE(f.guide->label()->texture(), labelTexture);
}

// The first layout of a guide read from a scene file puts the sections where the file has them:
// nothing to announce, so nothing fitted to them is fitted again.
void TestProportionGuide::readGuideAnnouncesNoSections()
{
    GuideFixture f;
    f.layOutStandard();
    std::ostringstream file;
    QVERIFY(SceneSerializer::saveSceneBinary(f.editing.scene, file));
    // A string_view owns nothing, so the bytes are kept in a named string that outlives the scene
    // read from them.
    const std::string bytes = file.str();
    const std::shared_ptr<Scene> read = SceneSerializer::loadSceneBinary(std::string_view(bytes));
    QVERIFY(read);
    const auto guide = std::dynamic_pointer_cast<ProportionGuide>(
        read->activeContentLayer()->guidesLayer()->findChildByKey(GuidesLayer::ProportionGuideKey));
    QVERIFY(guide);
    // The guide comes out of the file still waiting for its layout, so the first Update below does
    // real work and the silence of the signal means something.
    QVERIFY(guide->needsLayout());
    f.editing.panel->setScene(read);
    // The spy is in place before the first Update, or an announcement from that first layout would
    // be missed.
    QSignalSpy sections(guide.get(), &ProportionGuide::sectionsChanged);

    for (int frame = 0; frame < 3; ++frame)
        guide->Update(f.editing.panel, f.editing.context.get());
    QVERIFY(!guide->needsLayout());
    QCOMPARE(sections.count(), 0);
    // The guide that was written still exists in the fixture and serves as the reference for the
    // one that was read.
    const QList<AABB> written = f.guide->sectionPositions();
    const QList<AABB> laidOut = guide->sectionPositions();
    QCOMPARE(laidOut.size(), written.size());
    for (int i = 0; i < written.size(); ++i) {
        COMPARE_NEAR(laidOut.at(i).center, written.at(i).center);
        COMPARE_NEAR(laidOut.at(i).offset, written.at(i).offset);
    }

    // A change after the read is announced as before.
    guide->setCentralWidth(120);
    guide->Update(f.editing.panel, f.editing.context.get());
    QCOMPARE(sections.count(), 1);
}

// Dragging the end handle from 219 to 438 doubles the half width, and the length follows from 125
// to 250. The central width is then 200, and 200 / 250 is still 80%. The whole drag announces the
// length once, although it consists of three events.
void TestProportionGuide::widthDragKeepsTheWidthToLengthRatio()
{
    GuideFixture f;
    f.layOutStandard();
    QSignalSpy lengthChanged(f.guide.get(), &ProportionGuide::guideLengthChanged);
    f.drag(f.guide->endHandle(), {438, f.guide->endHandle()->position().y});
    QVERIFY(near(f.guide->halfWidth(), 438));
    QVERIFY(near(f.guide->guideLengthValue(), 250));
    QCOMPARE(lengthChanged.count(), 1);
    f.frame();
    QCOMPARE(f.guide->label()->textString(), QStringLiteral("80%"));
}

// Moving the handle up by 10 lowers its y and makes the length 135. The half width stays at 219:
// unlike a width drag, a length drag changes the ratio.
void TestProportionGuide::lengthDragAddsToTheLength()
{
    GuideFixture f;
    f.layOutStandard();
    const Vector2 top = f.guide->lengthHandle()->position();
    f.drag(f.guide->lengthHandle(), top - Vector2(0, 10));
    QVERIFY(near(f.guide->guideLengthValue(), 135));
    QVERIFY(near(f.guide->halfWidth(), 219));
}

void TestProportionGuide::halfWidthNeverCollapses_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("width handle dropped on the midline") << 0;
    QTest::newRow("central width 0") << 1;
    QTest::newRow("half width 0") << 2;
    QTest::newRow("negative half width") << 3;
}

// Whichever way the width is pushed to zero or below, the half width ends at exactly 5. The checks
// for finite numbers cover what is derived from it, since a zero width in a ratio would spread
// infinities or NaN to the length and the section boxes.
void TestProportionGuide::halfWidthNeverCollapses()
{
    QFETCH(int, how);
    GuideFixture f;
    f.layOutStandard();
    if (how == 0)
        f.drag(f.guide->startHandle(), {0, f.guide->startHandle()->position().y});
    else if (how == 1)
        f.guide->setCentralWidth(0);
    else
        f.guide->setHalfWidth(how == 2 ? 0.0 : -40.0);
    f.frame();
    QCOMPARE(f.guide->halfWidth(), 5.0f);
    QVERIFY(std::isfinite(f.guide->guideLengthValue()));
    for (const AABB &box : f.guide->sectionPositions()) {
        QVERIFY(std::isfinite(box.center.x) && std::isfinite(box.center.y));
        QVERIFY(std::isfinite(box.offset.x) && std::isfinite(box.offset.y));
    }
    // The smile curve keeps all its points and stays a curve through its ends.
    const Path &curve = *f.guide->virizCurve()->path();
    QCOMPARE(curve.pointCount(), 5);
    QVERIFY(curve.pointAt(0).x < curve.pointAt(2).x && curve.pointAt(2).x < curve.pointAt(4).x);
    // A half width of 5 is still a central width of about 2.3, enough for the label to have a
    // text.
    QVERIFY(!f.guide->label()->textString().isEmpty());
}

void TestProportionGuide::lengthHandleOnTheBaseKeepsTheRatio()
{
    GuideFixture f;
    f.layOutStandard();
    f.guide->setGuideLength(0);
    QCOMPARE(f.guide->guideLength(), 0.0f);
    // Read after the length has become 0, so it is the ratio the guide holds in that state, and
    // the width drag has to leave it as it is.
    const float ratio = f.guide->widthToLengthRatio();
    f.drag(f.guide->endHandle(), {300, f.guide->endHandle()->position().y});
    QCOMPARE(f.guide->widthToLengthRatio(), ratio);
    // A width drag rescales the length by the ratio, and with a length of 0 that must not end in
    // an infinity or NaN.
    QVERIFY(std::isfinite(f.guide->guideLengthValue()));
    QVERIFY(std::isfinite(f.guide->lengthHandle()->position().y));
}

void TestProportionGuide::zeroLengthGivesAnEmptyLabel()
{
    GuideFixture f;
    f.guide->setGuideLengthValue(0);
    f.guide->setHalfWidth(219);
    f.frame();
    // With a length of 0 there is nothing to divide the width by, so the label is empty instead of
    // showing a percentage. QCOMPARE treats a null QString and an empty one as equal.
    QCOMPARE(f.guide->label()->textString(), QString());
}

void TestProportionGuide::shortSmileCurveIsLeftAlone()
{
    GuideFixture f;
    const std::shared_ptr<Path> curve = f.guide->virizCurve()->path();
    // The higher index goes first, because removing point 3 would shift point 4 down.
    curve->removePoint(4);
    curve->removePoint(3);
    f.guide->setHalfWidth(250);
    f.frame();
    QCOMPARE(curve->pointCount(), 3);
    // Three points are too few for the guide to fit its own curve, so the coefficients are those
    // of the default parabola. At a half width of 250 the end handle is at -0.0008 * 250 * 250 =
    // -50.
    const VirizCurveGuide::Parabola p = f.guide->virizCurveCoefficients();
    QCOMPARE(p.c2, VirizCurveGuide::DefaultParabola.c2);
    COMPARE_NEAR(f.guide->endHandle()->position(), Vector2(250, -0.0008f * 250 * 250));
    // A drag of a curve handle does not reach past the points either.
    f.drag(f.guide->curveEndHandle(), f.guide->curveEndHandle()->position() + Vector2(0, 5));
    QCOMPARE(curve->pointCount(), 3);
}

void TestProportionGuide::smileCurveRisesByAShareOfTheWidth_data()
{
    QTest::addColumn<double>("halfWidth");
    QTest::addColumn<Vector2>("base");
    QTest::newRow("as first made") << 300.0 << Vector2(0, 0);
    QTest::newRow("made again wider, off the origin") << 1100.0 << Vector2(400, 900);
    QTest::newRow("made again narrower") << 120.0 << Vector2(-50, 250);
}

// The smile curve comes from its template about the template's middle: symmetric about the
// midline, through the midline base, and at the canines' distal edges about 23 % of the guide's
// width above the base, whatever the width and place at which it is made.
void TestProportionGuide::smileCurveRisesByAShareOfTheWidth()
{
    QFETCH(double, halfWidth);
    QFETCH(Vector2, base);
    GuideFixture f;
    // The base is set in two parts: its x follows the midline's handle, its y belongs to the
    // guide.
    f.guides.midline->handle()->setPosition({base.x, 0});
    f.guide->setMidlineBasePos(base.y);
    f.guide->setHalfWidth(halfWidth);
    f.frame();
    // The curve is made again only after a frame has taken in the new width and base, and another
    // frame then puts the handles on it.
    f.guide->remakeVirizCurve();
    f.frame();

    // The coefficients are relative to the midline base, so c1 and c0 are near 0 even with the
    // base at (400, 900). The limit for c0 grows with the width: 0.03 at a half width of 300, 0.11
    // at 1100.
    const VirizCurveGuide::Parabola p = f.guide->virizCurveCoefficients();
    const auto n = float(halfWidth);
    QVERIFY2(std::abs(p.c1) < 1e-4f, qPrintable(QString::number(p.c1)));
    QVERIFY2(std::abs(p.c0) < 1e-4f * n, qPrintable(QString::number(p.c0)));
    // The rise at x = n is -c2 * n * n, here divided by the full width 2n. For n = 300 a share of
    // 0.2326 is a rise of about 140.
    const float share = -p.c2 * n * n / (2.0f * n);
    QVERIFY2(std::abs(share - 0.2326f) < 0.005f, qPrintable(QString::number(share)));
    // The width handles stand on the curve, the same height on both sides.
    const float handleY = base.y - share * 2.0f * n;
    QVERIFY(near(f.guide->startHandle()->position(), Vector2(base.x - n, handleY), 0.01f));
    QVERIFY(near(f.guide->endHandle()->position(), Vector2(base.x + n, handleY), 0.01f));
}

void TestProportionGuide::labelShowsOnlyDuringWidthAndLengthDrags_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<bool>("shown");
    QTest::newRow("width") << int(ProportionGuide::EndHandle) << true;
    QTest::newRow("length") << int(ProportionGuide::LengthHandle) << true;
    QTest::newRow("smile curve") << int(ProportionGuide::CurveStartHandle) << false;
}

void TestProportionGuide::labelShowsOnlyDuringWidthAndLengthDrags()
{
    QFETCH(int, handle);
    QFETCH(bool, shown);
    GuideFixture f;
    f.layOutStandard();
    // Any value other than the two width and length handles falls through to the start handle of
    // the curve.
    const std::shared_ptr<ControlPointVersioned> h =
        handle == ProportionGuide::EndHandle      ? f.guide->endHandle()
        : handle == ProportionGuide::LengthHandle ? f.guide->lengthHandle()
                                                  : f.guide->curveStartHandle();
    const Vector2 from = h->position();
    // The press alone has to show the label; the handle is released where it was pressed, without
    // any move.
    QVERIFY(h->handleMouse(f.editing.mouse(MouseInputEvent::Press, from), &f.manager));
    // Posted events are delivered by hand before each check, as no event loop runs inside the
    // test, so a change of visibility that was queued has taken effect.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(f.guide->label()->isActive(), shown);
    QCOMPARE(f.guide->centralTopLine()->isActive(), shown);
    QVERIFY(h->handleMouse(f.editing.mouse(MouseInputEvent::Release, from), &f.manager));
    QCoreApplication::sendPostedEvents();
    QVERIFY(!f.guide->label()->isActive());
    QVERIFY(!f.guide->centralTopLine()->isActive());
}

void TestProportionGuide::smileCurveDragKeepsItSymmetric()
{
    GuideFixture f;
    f.layOutStandard();
    // The ends may rise up to twice the length above the base.
    f.guide->setGuideLength(-250);
    f.frame();
    QSignalSpy changed(f.guide.get(), &ProportionGuide::virizCurveChanged);
    const Vector2 start = f.guide->curveStartHandle()->position();
    // The drag asks for 30 to the side as well, and only the 20 downwards may have an effect.
    f.drag(f.guide->curveStartHandle(), start + Vector2(30, 20));
    QCOMPARE(changed.count(), 1);
    // The handle keeps the x of the curve's end and only moves down.
    COMPARE_NEAR(f.guide->curveStartHandle()->position(), start + Vector2(0, 20));
    // Of the five points, 0 pairs with 4 and 1 with 3. The midline is at x = 0 here, so paired
    // points have opposite x and equal y.
    const Path &curve = *f.guide->virizCurve()->path();
    QVERIFY(near(curve.pointAt(0).x, -curve.pointAt(4).x));
    QVERIFY(near(curve.pointAt(0).y, curve.pointAt(4).y));
    QVERIFY(near(curve.pointAt(1).x, -curve.pointAt(3).x));
    QVERIFY(near(curve.pointAt(1).y, curve.pointAt(3).y));
}

void TestProportionGuide::dragFlagEndsWithTheDrag_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<bool>("cancelled");
    // Three handles, each with a finished and a cancelled drag, make six rows.
    for (const char *dragged : {"stroke", "guide", "midline"}) {
        QTest::addRow("%s handle, finished", dragged) << QString::fromLatin1(dragged) << false;
        QTest::addRow("%s handle, cancelled", dragged) << QString::fromLatin1(dragged) << true;
    }
}

void TestProportionGuide::dragFlagEndsWithTheDrag()
{
    QFETCH(QString, dragged);
    QFETCH(bool, cancelled);
    GuideFixture f;
    f.layOutStandard();
    std::shared_ptr<Stroke> owner = f.guide;
    std::shared_ptr<ControlPointVersioned> handle = f.guide->endHandle();
    // A plain stroke with a handle of its own takes the guide's place here, so the same rule is
    // checked for both kinds of owner.
    if (dragged == QLatin1String("stroke")) {
        owner = f.editing.addStroke({{0, 0}, {10, 0}}, false);
        handle = std::make_shared<ControlPointVersioned>(1);
        owner->addChild(handle);
        handle->setPosition({10, 0});
    } else if (dragged == QLatin1String("midline")) {
        // The guide counts a drag of its linked midline as its own.
        handle = f.guides.midline->handle();
    }
    // Read through the stroke interface, as any owner-agnostic caller does.
    const Stroke &stroke = *owner;
    const Vector2 from = handle->position();

    QVERIFY(handle->handleTouch(touch(f.editing, TouchPoint::Began, from), &f.manager));
    QVERIFY(handle->handleTouch(touch(f.editing, TouchPoint::Moved, from + Vector2(5, 0)),
                                &f.manager));
    // Checked in the middle of the drag, or a flag that was never set would pass the final check.
    QVERIFY(stroke.isDragging());
    // A cancelled touch has to clear the flag just as a finished one does, or the owner would
    // count as dragged with no finger down.
    const int end = cancelled ? TouchPoint::Cancelled : TouchPoint::Ended;
    QVERIFY(handle->handleTouch(touch(f.editing, end, from + Vector2(5, 0)), &f.manager));
    QVERIFY(!stroke.isDragging());
}

void TestProportionGuide::lockingHidesHandlesAndUnlinks()
{
    GuideFixture f;
    QSignalSpy locked(f.guide.get(), &ProportionGuide::lockedChanged);
    QVERIFY(f.guide->isLinkedToStrokes());
    f.guide->setLocked(true);
    for (const auto &handle : {f.guide->startHandle(), f.guide->endHandle(),
                               f.guide->lengthHandle(), f.guide->movementHandle(),
                               f.guide->curveStartHandle(), f.guide->curveEndHandle()})
        QVERIFY(!handle->isActive());
    QVERIFY(!f.guide->acceptButton()->isActive());
    QVERIFY(!f.guide->isLinkedToStrokes());
    // Unlocking brings the handles back but not the link to the strokes, which locking has
    // removed. Each of the two calls announces the change once.
    f.guide->setLocked(false);
    QVERIFY(f.guide->startHandle()->isActive());
    QVERIFY(f.guide->curveEndHandle()->isActive());
    QVERIFY(!f.guide->isLinkedToStrokes());
    QCOMPARE(locked.count(), 2);
}

void TestProportionGuide::movedMidlineRelaysTheGuide()
{
    GuideFixture f;
    f.layOutStandard();
    // The midline is moved directly, not dragged, so the guide learns of it in its next frame.
    // Base, centre boundary and movement handle then all stand at x = 40.
    f.guides.midline->handle()->setPosition({40, 0});
    f.frame();
    QVERIFY(near(f.guide->midlineBasePosition().x, 40));
    QVERIFY(near(f.boundaries().at(3), 40));
    QVERIFY(near(f.guide->movementHandle()->position().x, 40));
}

void TestProportionGuide::laterPhotosTakeOverTheGuidesLocked_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("copied");
    QTest::newRow("tag 2") << 2 << true;
    QTest::newRow("tag 3") << 3 << true;
    QTest::newRow("tag 4") << 4 << false;
}

void TestProportionGuide::laterPhotosTakeOverTheGuidesLocked()
{
    QFETCH(int, tag);
    QFETCH(bool, copied);
    GuideFixture f;
    // Each value differs from the default of a new guide, such as 250 against a half width of 300
    // and 140 against a length of 200, so a value that was not copied cannot pass for one that
    // was.
    f.guides.midline->setPosition(Vector2(30, 0));
    f.guide->setMidlineBasePosition({30, 12});
    f.guide->setHalfWidth(250);
    f.guide->setGuideLengthValue(140);
    f.frame();

    const auto other = f.editing.scene->newContentLayer();
    // The tag is set before the layer gets its guides: tags 2 and 3 take over the first photo's
    // values, tag 4 does not.
    other->setTag(tag);
    const Guides later(other);
    f.editing.scene->setActiveContentLayer(other);

    QCOMPARE(later.midline->isLocked(), copied);
    QCOMPARE(later.guide->isLocked(), copied);
    if (!copied) {
        // A guide that takes nothing over keeps the initial half width, and the remaining checks
        // do not apply to it.
        QCOMPARE(later.guide->halfWidth(), 300.0f);
        return;
    }
    // The later guide has had no frame yet: the values and the path are copied as they are, not
    // laid out anew, which is why the vectors are compared exactly.
    QCOMPARE(later.midline->linePosition(), 30.0f);
    QCOMPARE(later.guide->halfWidth(), 250.0f);
    QCOMPARE(later.guide->guideLengthValue(), 140.0f);
    COMPARE_VECTOR_EXACT(later.guide->midlineBasePosition(), Vector2(30, 12));
    COMPARE_VECTOR_EXACT(later.guide->path()->pointAt(1), f.guide->path()->pointAt(1));
}

QTEST_MAIN(TestProportionGuide)
#include "tst_proportionguide.moc"
