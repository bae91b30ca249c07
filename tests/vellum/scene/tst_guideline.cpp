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

    void update() { line->Update(editing.panel, editing.context.get()); }

    // The handle's rectangle on screen, in logical pixels.
    QRectF handleRect() const
    {
        const float c = editing.context->contentScaleFactor();
        const Vector2 v = editing.panel->view().sceneToView(line->handle()->position());
        const float side = HandleSide / c;
        return {v.x / c - side / 2, v.y / c - side / 2, side, side};
    }

    EditingScene editing;
    std::shared_ptr<GuideLine> line;
};

} // namespace

class TestGuideLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setUpLineAndHandle();
    void lineFollowsItsHandle_data();
    void lineFollowsItsHandle();
    void handleClearsTheInterfaceControls_data();
    void handleClearsTheInterfaceControls();
    void nothingMovesDuringAnOffscreenCapture();
    void lockingHidesHandleAndLabelOnce();
    void positionPropertyMovesAcrossTheLine();
    void guidesLockTogether();
};

void TestGuideLine::setUpLineAndHandle()
{
    const GuideFixture f(GuideLine::Horizontal);
    QCOMPARE(f.line->elementType(), int(GuideLineType));
    QCOMPARE(f.line->path()->pointCount(), 2);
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
    QTest::newRow("one control over the left edge")
        << int(GuideLine::Horizontal) << QList<QRectF>{{0, -1000, 200, 3000}} << 205.0;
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
    QCOMPARE(f.line->linePosition(), 0.0f);
}

void TestGuideLine::nothingMovesDuringAnOffscreenCapture()
{
    GuideFixture f(GuideLine::Vertical);
    f.update();
    const Vector2 handle = f.line->handle()->position();
    const Vector2 label = f.line->label()->position();
    f.line->handle()->setPosition(handle + Vector2(50, 0));
    f.editing.context->setOffscreen(true);
    f.update();
    f.editing.context->setOffscreen(false);
    COMPARE_VECTOR_EXACT(f.line->path()->pointAt(0), Vector2(0, -99999));
    COMPARE_VECTOR_EXACT(f.line->handle()->position(), handle + Vector2(50, 0));
    COMPARE_VECTOR_EXACT(f.line->label()->position(), label);
    f.update();
    COMPARE_VECTOR_EXACT(f.line->path()->pointAt(0), Vector2(50, -99999));
}

void TestGuideLine::lockingHidesHandleAndLabelOnce()
{
    GuideFixture f(GuideLine::Vertical);
    f.line->clearModified();
    f.line->setLocked(true);
    QVERIFY(f.line->isLocked());
    QVERIFY(f.line->isActive());
    QVERIFY(!f.line->handle()->isActive());
    QVERIFY(!f.line->label()->isActive());
    QVERIFY(f.line->isModified());

    f.line->clearModified();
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
    QSignalSpy moved(f.line.get(), &GuideLine::controlPosChanged);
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

QTEST_MAIN(TestGuideLine)
#include "tst_guideline.moc"
