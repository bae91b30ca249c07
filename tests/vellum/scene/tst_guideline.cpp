/*
 * Checks how a guide line, its draggable handle and its label behave in an editing scene. A test
 * moves the handle or sets the line's position, runs Update by hand in place of a frame, then
 * reads the path's end points, the handle's screen rectangle or the label's place. Between Updates
 * the path and label may lag behind the handle, so the order of move, Update and read matters.
 * Each test builds its own fixture, so no scene state passes from one test to the next.
 */
#include "../tools/EditingScene.h"
#include "VectorCompare.h"

#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "scene/BasicTextVersioned.h"
#include "scene/ControlPointVersioned.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"

#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

namespace {

// Side of the handle's texture in pixels. Its size on screen is this divided by the content scale
// factor.
constexpr int HandleSide = 40;

// A guide line with a labelled handle in the guides layer of a scene shown through a panel.
struct GuideFixture
{
    explicit GuideFixture(int orientation)
    {
        line = std::make_shared<GuideLine>(orientation);
        line->setupHandles(Texture2D::fromPixels(GL_RGBA, nullptr, HandleSide, HandleSide,
                                                 FilterLinear, WrapClampToEdge));
        line->setLabel(QStringLiteral("Midline"));
        editing.content->guidesLayer()->addGuide(line, GuidesLayer::MidlineGuideKey);
    }

    // No frame loop runs here, so a moved handle shows in the path and label only after this call.
    void update() { line->Update(editing.panel, editing.context.get()); }

    // The handle's rectangle on screen, in logical pixels.
    QRectF handleRect() const
    {
        // Positions in the view are divided by the scale factor to get logical pixels. With a
        // factor of 2 and v.x = 60, the centre lies at 30, the side is 20 and the left edge is at
        // 20.
        const float c = editing.context->contentScaleFactor();
        const Vector2 v = editing.panel->view().sceneToView(line->handle()->position());
        const float side = HandleSide / c;
        return {v.x / c - side / 2, v.y / c - side / 2, side, side};
    }

    EditingScene editing;
    std::shared_ptr<GuideLine> line;
};

// A sprite's box in scene units, as it is drawn.
QRectF sceneBox(Sprite &sprite)
{
    // The result is dropped; the call is made for its effect, ahead of the mapping below.
    sprite.worldTransform();
    const Vector2 half(float(sprite.width()) / 2.0f, float(sprite.height()) / 2.0f);
    // The box is centred on the sprite's own origin: a 200 by 28 label has its corners at (-100,
    // -14) and (100, 14) before mapping.
    const Vector2 a = sprite.mapToScene(Vector2(0, 0) - half);
    const Vector2 b = sprite.mapToScene(half);
    // A turn or a mirroring can swap the mapped corners, which would give a negative width or
    // height. Normalizing keeps left below right and top below bottom, as the comparisons in the
    // tests expect.
    return QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
}

QRectF labelBox(const GuideLine &line)
{
    return sceneBox(*line.label());
}

} // namespace

class TestGuideLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot with the matching _data name first, then runs the test once for each
    // row it added.
    void setUpLineAndHandle();
    void lineFollowsItsHandle_data();
    void lineFollowsItsHandle();
    void handleClearsTheInterfaceControls_data();
    void handleClearsTheInterfaceControls();
    void nothingMovesDuringAnOffscreenCapture();
    void lockingHidesHandleAndLabelOnce();
    void positionPropertyMovesAcrossTheLine();
    void guidesLockTogether();
    void labelClearsItsHandle_data();
    void labelClearsItsHandle();
    void labelsOfNearbyGuidesStayApart_data();
    void labelsOfNearbyGuidesStayApart();
};

void TestGuideLine::setUpLineAndHandle()
{
    const GuideFixture f(GuideLine::Horizontal);
    QCOMPARE(f.line->elementType(), int(GuideLineType));
    QCOMPARE(f.line->path()->pointCount(), 2);
    // No Update has run yet, so this is still the initial end point and not the 99999 that Update
    // writes.
    COMPARE_VECTOR_EXACT(f.line->path()->pointAt(1), Vector2(9999, 0));
    QCOMPARE(f.line->brushColor(), Color4ub(103, 253, 247, 128));
    QVERIFY(!f.line->isSelectable());
    QVERIFY(!f.line->handle()->allowsMagnifier());
    QVERIFY(!f.line->handle()->isSelectable());
    QCOMPARE(f.line->key(), int(GuidesLayer::MidlineGuideKey));
    // A second label call keeps the first text.
    f.line->setLabel(QStringLiteral("Other"));
    QCOMPARE(f.line->label()->textString(), QStringLiteral("Midline"));
}

void TestGuideLine::lineFollowsItsHandle_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<Vector2>("first");
    QTest::addColumn<Vector2>("second");
    // The handle is placed at (30, -20). A vertical line takes only its x and a horizontal line
    // only its y; the other coordinate spans the full length.
    QTest::newRow("vertical") << int(GuideLine::Vertical) << Vector2(30, -99999)
                              << Vector2(30, 99999);
    QTest::newRow("horizontal") << int(GuideLine::Horizontal) << Vector2(-99999, -20)
                                << Vector2(99999, -20);
}

void TestGuideLine::lineFollowsItsHandle()
{
    QFETCH(int, orientation);
    QFETCH(Vector2, first);
    QFETCH(Vector2, second);
    GuideFixture f(orientation);
    f.line->handle()->setPosition({30, -20});
    f.update();
    COMPARE_VECTOR_EXACT(f.line->path()->pointAt(0), first);
    COMPARE_VECTOR_EXACT(f.line->path()->pointAt(1), second);
    // The handle went to the view's edge but stayed on the line, and that placement is no
    // change of the document.
    QCOMPARE(f.line->linePosition(), orientation == GuideLine::Vertical ? 30.0f : -20.0f);
    QVERIFY(!f.line->handle()->isModified());
    const QRectF rect = f.handleRect();
    QCOMPARE(orientation == GuideLine::Vertical ? rect.top() : rect.left(), 0.0);
}

void TestGuideLine::handleClearsTheInterfaceControls_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QList<QRectF>>("controls");
    QTest::addColumn<qreal>("edge");
    // The expected edge is the control's far side plus a gap of 5: 200 + 5 = 205.
    QTest::newRow("one control over the left edge")
        << int(GuideLine::Horizontal) << QList<QRectF>{{0, -1000, 200, 3000}} << 205.0;
    // Clearing the left control puts the handle at 205, where it runs into the one spanning 210 to
    // 260, so it must move on to 260 + 5 = 265. The farther control is listed first, so one pass
    // in list order would miss it.
    QTest::newRow("a second control behind the first")
        << int(GuideLine::Horizontal)
        << QList<QRectF>{{210, -1000, 50, 3000}, {0, -1000, 200, 3000}} << 265.0;
    QTest::newRow("vertical line under a top bar")
        << int(GuideLine::Vertical) << QList<QRectF>{{-1000, 0, 3000, 60}} << 65.0;
    QTest::newRow("control elsewhere")
        << int(GuideLine::Horizontal) << QList<QRectF>{{500, 500, 10, 10}} << 0.0;
}

void TestGuideLine::handleClearsTheInterfaceControls()
{
    QFETCH(int, orientation);
    QFETCH(QList<QRectF>, controls);
    QFETCH(qreal, edge);
    GuideFixture f(orientation);
    f.editing.context->setGuiRectangles(controls);
    f.update();
    const QRectF rect = f.handleRect();
    QCOMPARE(orientation == GuideLine::Vertical ? rect.top() : rect.left(), edge);
    // Avoiding controls slides the handle along the line only; the guide itself must not shift.
    QCOMPARE(f.line->linePosition(), 0.0f);
}

void TestGuideLine::nothingMovesDuringAnOffscreenCapture()
{
    GuideFixture f(GuideLine::Vertical);
    f.update();
    const Vector2 handle = f.line->handle()->position();
    const Vector2 label = f.line->label()->position();
    // The move is across the vertical line, so an Update that was not held back would show in the
    // path's x.
    f.line->handle()->setPosition(handle + Vector2(50, 0));
    f.editing.context->setOffscreen(true);
    f.update();
    f.editing.context->setOffscreen(false);
    COMPARE_VECTOR_EXACT(f.line->path()->pointAt(0), Vector2(0, -99999));
    COMPARE_VECTOR_EXACT(f.line->handle()->position(), handle + Vector2(50, 0));
    COMPARE_VECTOR_EXACT(f.line->label()->position(), label);
    f.update();
    // The move made before the capture is not lost: the next ordinary Update applies it.
    COMPARE_VECTOR_EXACT(f.line->path()->pointAt(0), Vector2(50, -99999));
}

void TestGuideLine::lockingHidesHandleAndLabelOnce()
{
    GuideFixture f(GuideLine::Vertical);
    // Clearing the flag first makes sure that a later modified state comes from setLocked alone.
    f.line->clearModified();
    f.line->setLocked(true);
    QVERIFY(f.line->isLocked());
    QVERIFY(f.line->isActive());
    QVERIFY(!f.line->handle()->isActive());
    QVERIFY(!f.line->label()->isActive());
    QVERIFY(f.line->isModified());

    f.line->clearModified();
    // Setting the same state again must not mark the line as modified.
    f.line->setLocked(true);
    QVERIFY(!f.line->isModified());

    f.line->setLocked(false);
    QVERIFY(f.line->handle()->isActive());
    QVERIFY(f.line->label()->isActive());
}

void TestGuideLine::positionPropertyMovesAcrossTheLine()
{
    GuideFixture f(GuideLine::Horizontal);
    f.line->handle()->setPosition({7, 3});
    // The spy is attached after the first handle move, so it counts just the two moves that
    // follow.
    QSignalSpy moved(f.line.get(), &GuideLine::controlPosChanged);
    // setProperty returns true only for a declared property; an unknown name would create a
    // dynamic one and return false. On a horizontal line the value sets y, and x stays 7.
    QVERIFY(f.line->setProperty("position", 42.0f));
    COMPARE_VECTOR_EXACT(f.line->handle()->position(), Vector2(7, 42));
    QCOMPARE(f.line->property("position").toFloat(), 42.0f);
    f.line->setPosition(Vector2(1, 2));
    COMPARE_VECTOR_EXACT(f.line->handle()->position(), Vector2(1, 2));
    QCOMPARE(moved.count(), 2);
}

void TestGuideLine::guidesLockTogether()
{
    GuideFixture f(GuideLine::Vertical);
    const std::shared_ptr<GuidesLayer> guides = f.editing.content->guidesLayer();
    guides->setGuidesLocked(true);
    QVERIFY(f.line->isLocked());
    // Without a proportion guide the guides do not count as locked.
    QVERIFY(!guides->areGuidesLocked());
}

void TestGuideLine::labelClearsItsHandle_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("labelWidth");
    QTest::newRow("horizontal, short label") << int(GuideLine::Horizontal) << 30;
    // Half of 200 is 100, more than the 80 at which a short label is centred, so this label has to
    // be shifted outward.
    QTest::newRow("horizontal, long label") << int(GuideLine::Horizontal) << 200;
    QTest::newRow("vertical, short label") << int(GuideLine::Vertical) << 30;
    QTest::newRow("vertical, long label") << int(GuideLine::Vertical) << 200;
}

// A label starts past its handle along the line, however long its text: a label centred at a
// fixed place would reach under the handle.
void TestGuideLine::labelClearsItsHandle()
{
    QFETCH(int, orientation);
    QFETCH(int, labelWidth);
    GuideFixture f(orientation);
    f.line->label()->setSize(labelWidth, 28);
    f.update();

    const QRectF handle = sceneBox(*f.line->handle());
    const QRectF label = labelBox(*f.line);
    if (orientation == GuideLine::Horizontal)
        QVERIFY2(label.left() >= handle.right() + 18, qPrintable(QString::number(label.left())));
    else
        QVERIFY2(label.top() >= handle.bottom() + 18, qPrintable(QString::number(label.top())));
    // A short horizontal label keeps its place well beside the handle.
    if (orientation == GuideLine::Horizontal && labelWidth == 30)
        COMPARE_VECTOR_EXACT(f.line->label()->position(), Vector2(HandleSide + 40, 18));
}

void TestGuideLine::labelsOfNearbyGuidesStayApart_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<float>("distance");
    QTest::addColumn<bool>("moves");
    // The labels are 28 high across their line; the second line lies this far past the first.
    QTest::newRow("horizontal, same height") << int(GuideLine::Horizontal) << 0.0f << true;
    // Labels 28 high and 6 apart share 22 units, so the second must move. At 40 apart a gap of 12
    // remains.
    QTest::newRow("horizontal, nearly the same height") << int(GuideLine::Horizontal) << 6.0f << true;
    QTest::newRow("horizontal, apart") << int(GuideLine::Horizontal) << 40.0f << false;
    // The negative distance puts the second line before the first, yet the second label is still
    // the one that moves.
    QTest::newRow("vertical, same place") << int(GuideLine::Vertical) << -3.0f << true;
    QTest::newRow("vertical, apart") << int(GuideLine::Vertical) << 40.0f << false;
}

// Every label keeps one offset from its handle, and the handles of parallel guides sit side by
// side on the view's edge: guides at nearly the same place must not draw one label over another.
void TestGuideLine::labelsOfNearbyGuidesStayApart()
{
    QFETCH(int, orientation);
    QFETCH(float, distance);
    QFETCH(bool, moves);
    const auto addSecondGuide = [orientation](GuideFixture &f) {
        auto second = std::make_shared<GuideLine>(orientation);
        second->setupHandles(f.line->handle()->texture());
        second->setLabel(QStringLiteral("Lip Commissure"));
        second->label()->setSize(160, 28);
        f.editing.content->guidesLayer()->addGuide(second, 20);
        return second;
    };
    // Where the second label sits when it is the only guide.
    GuideFixture alone(orientation);
    // The fixture's own guide is removed so that no neighbouring label can influence the measured
    // place.
    alone.editing.content->guidesLayer()->removeChild(alone.line);
    const std::shared_ptr<GuideLine> lone = addSecondGuide(alone);
    lone->Update(alone.editing.panel, alone.editing.context.get());
    const Vector2 ownPlace = lone->label()->position();

    GuideFixture f(orientation);
    const std::shared_ptr<GuideLine> second = addSecondGuide(f);
    f.line->label()->setSize(90, 28);
    f.line->setLinePosition(100.0f);
    second->setLinePosition(100.0f + distance);
    // As the frame walk does: the guides in the layer's order.
    f.update();
    // The first guide is already updated, so its label is in place when the second looks for room.
    second->Update(f.editing.panel, f.editing.context.get());

    const QRectF first = labelBox(*f.line);
    const QRectF later = labelBox(*second);
    QVERIFY2(!first.intersects(later), qPrintable(QStringLiteral("first label at %1, %2, second at %3, %4")
                                                      .arg(first.x())
                                                      .arg(first.y())
                                                      .arg(later.x())
                                                      .arg(later.y())));
    const bool horizontal = orientation == GuideLine::Horizontal;
    if (moves) {
        // Past the other label along the line, and where a lone label sits across it.
        QVERIFY(horizontal ? later.left() > first.right() : later.top() > first.bottom());
        QCOMPARE(horizontal ? second->label()->position().y : second->label()->position().x,
                 horizontal ? ownPlace.y : ownPlace.x);
    } else {
        // The lone guide was never moved while this one lies at 140, so the match also shows that
        // a label's position does not include its line's position.
        COMPARE_VECTOR_EXACT(second->label()->position(), ownPlace);
    }
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestGuideLine)
#include "tst_guideline.moc"
