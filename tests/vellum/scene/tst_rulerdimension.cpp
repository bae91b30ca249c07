/*
 * Exercises ruler dimensions, measured lines with two end caps and a label, inside a live scene
 * drawn on a GL device. Most tests build a MeasureScene, add a dimension through the undo stack,
 * run frames, and read back label text, handle positions, textures and the undo count. Timing is
 * part of what they check. A new scale reaches the label at a frame, a drag moves the ends at
 * once, and its undo record arrives only when posted events are handled. Two tests begin with
 * loaded or hand-damaged elements instead and check that incomplete dimensions still find their
 * place and can be dragged.
 */
#include "../serialization/SceneFiles.h"
#include "../tools/MeasureFixture.h"

#include "render/LongTapEvent.h"
#include "scene/BasicTextVersioned.h"
#include "scene/Layer.h"
#include "scene/RulerDimension.h"
#include "scene/RulerDimensionControlPoint.h"
#include "tools/NewRulerDimensionCommand.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

namespace {

// Pushing the command also carries it out: nothing else here adds the dimension, yet callers find
// it in the measures layer with an undo count of 1. The returned pointer keeps the dimension alive
// after an undo takes it out of the scene.
std::shared_ptr<RulerDimension> addDimension(MeasureScene &s, const Vector2 &start, const Vector2 &end)
{
    // Held until the function returns, so the tree change made by the push happens under the
    // scene's lock.
    const SceneLock lock(s.scene);
    auto dimension = std::make_shared<RulerDimension>(start, end);
    dimension->invalidate();
    s.undoStack()->push(std::make_shared<NewRulerDimensionCommand>(s.scene.get(), dimension));
    return dimension;
}

// A dimension of the file of older and damaged dimensions, moved into the measures layer.
std::shared_ptr<RulerDimension> loadedDimension(MeasureScene &s, const LibVellum::Scene &loaded, ElementId id)
{
    // Only the first content layer of the loaded scene is searched, so the wanted dimension must
    // be in that layer's measures layer.
    const SceneElement::Pointer measures = loaded.contentLayerAt(0)->measuresLayer();
    const auto dimension = std::dynamic_pointer_cast<RulerDimension>(measures->findChildById(id));
    if (!dimension)
        qFatal("No dimension %u in the fixture", id);
    const SceneLock lock(s.scene);
    // The local shared pointer keeps the dimension alive between the two parents. It leaves the
    // old layer before it joins the new one, so it is not listed under both.
    measures->removeChild(dimension);
    s.content->measuresLayer()->addChild(dimension);
    return dimension;
}

} // namespace

class TestRulerDimension : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void labelReadsTheCalibratedLength_data();
    void labelReadsTheCalibratedLength();
    void newDimensionGoesToTheMeasuresLayerAndUndoTakesItOut();
    void endCapDragsRecordOnlyRealMoves_data();
    void endCapDragsRecordOnlyRealMoves();
    void oneShortDimensionMakesItsLayerCompact();
    void labelStaysNearTheRuler_data();
    void labelStaysNearTheRuler();
    void newMeasurementScaleShowsAtTheNextFrame();
    void longPressOnTheLabelIsReportedOnceAfterwards();
    void sceneAnswersPostedLongTaps_data();
    void sceneAnswersPostedLongTaps();
    void loadingFilesDimensionsIntoTheMeasuresLayer();
    void dimensionsLackingPartsShowAndMoveWhatTheyHave();

private:
    // Shared by all test functions: created in initTestCase and destroyed in cleanupTestCase.
    SceneGlFixture m_gl;
};

void TestRulerDimension::initTestCase()
{
    // The GL fixture comes before the textures, and both before the tests, which compare handle
    // textures with registry entries. A failure here keeps the test functions from running.
    QVERIFY2(m_gl.create(), m_gl.error());
    QVERIFY(registerMeasureTextures());
    // Pins the content scale, so tests that depend on on-screen size run under the same conditions
    // everywhere.
    QCOMPARE(m_gl.device()->contentScale(), 2.0f);
}

void TestRulerDimension::cleanupTestCase()
{
    m_gl.destroy();
}

void TestRulerDimension::labelReadsTheCalibratedLength_data()
{
    QTest::addColumn<float>("measurementScale");
    QTest::addColumn<Vector2>("start");
    QTest::addColumn<Vector2>("end");
    QTest::addColumn<QString>("text");

    // The ends are 150 units apart, and 150 × 0.1 gives 15.0.
    QTest::newRow("150 units at 0.1") << 0.1f << Vector2(-75, 0) << Vector2(75, 0) << "15.0";
    // The offset is (60, 80), so the length is the straight distance of 100, not the sum of the
    // two sides.
    QTest::newRow("slanted 100 units") << 1.0f << Vector2(10, 10) << Vector2(70, 90) << "100.0";
    // 93.3 × 0.5 is 46.65, which is rounded to 46.7 rather than cut to 46.6.
    QTest::newRow("one decimal") << 0.5f << Vector2(0, 0) << Vector2(0, 93.3f) << "46.7";
}

void TestRulerDimension::labelReadsTheCalibratedLength()
{
    QFETCH(float, measurementScale);
    QFETCH(Vector2, start);
    QFETCH(Vector2, end);
    QFETCH(QString, text);

    MeasureScene s;
    s.scene->setMeasurementScale(measurementScale);
    const auto dimension = addDimension(s, start, end);
    // More than one frame, so that ends shifted a little by each cap placement would be noticed.
    for (int i = 0; i < 3; ++i)
        s.frame();

    QCOMPARE(dimension->label()->textString(), text);
    // The first frames place the end caps; they must not move the measured ends.
    COMPARE_NEAR(dimension->startPoint(), start);
    COMPARE_NEAR(dimension->endPoint(), end);
    COMPARE_NEAR(dimension->startHandle()->position(), start);
    COMPARE_NEAR(dimension->endHandle()->position(), end);
    QCOMPARE(dimension->startHandle()->texture(), TextureRegistry::instance()->texture(115, 0));
    // The only step is the one that added the dimension; placing the caps in a frame must not
    // record a move.
    QCOMPARE(s.undoStack()->count(), 1);
}

void TestRulerDimension::newDimensionGoesToTheMeasuresLayerAndUndoTakesItOut()
{
    MeasureScene s;
    // The scale is left at its starting value here and changed after the first frame, so the later
    // text can come only from the dimension being told of the change.
    const auto dimension = addDimension(s, {-75, 0}, {75, 0});
    const SceneElement::Pointer measures = s.content->measuresLayer();
    QCOMPARE(dimension->parent(), measures);
    QVERIFY(!s.design->children().contains(dimension));

    // Only dimensions in the measures layer hear of a new measurement scale.
    s.frame();
    s.scene->setMeasurementScale(0.1f);
    s.frame();
    QCOMPARE(dimension->label()->textString(), QStringLiteral("15.0"));

    const SceneLock lock(s.scene);
    // Undo must clear the parent link as well as the list entry; redo then puts the same object
    // back, not a copy.
    s.undoStack()->undo();
    QVERIFY(!dimension->parent());
    QVERIFY(!measures->children().contains(dimension));
    s.undoStack()->redo();
    QCOMPARE(dimension->parent(), measures);
}

void TestRulerDimension::endCapDragsRecordOnlyRealMoves_data()
{
    QTest::addColumn<bool>("dragEnd");
    QTest::addColumn<Vector2>("move");
    QTest::addColumn<bool>("recorded");

    // The diagonal (2, 2) is about 2.83 units long and is still not recorded, while (2.5, 0) is.
    // The limit therefore applies to each axis and not to the length of the move.
    QTest::newRow("end cap (2, 2)") << true << Vector2(2, 2) << false;
    QTest::newRow("end cap (2.5, 0)") << true << Vector2(2.5f, 0) << true;
    QTest::newRow("start cap (0, -3)") << false << Vector2(0, -3) << true;
    QTest::newRow("start cap (-2, 1)") << false << Vector2(-2, 1) << false;
}

void TestRulerDimension::endCapDragsRecordOnlyRealMoves()
{
    QFETCH(bool, dragEnd);
    QFETCH(Vector2, move);
    QFETCH(bool, recorded);

    MeasureScene s;
    const auto dimension = addDimension(s, {-75, 0}, {75, 0});
    s.frame();
    const auto cap = dragEnd ? dimension->endHandle() : dimension->startHandle();
    const Vector2 from = cap->position();
    // Two half steps add up to the whole move, so the limit has to be measured from where the drag
    // began. In the (2.5, 0) row each step is only 1.25.
    s.drag(*cap, {move * 0.5f, move * 0.5f});

    // The ruler follows the drag at once; the record waits for the event loop.
    COMPARE_NEAR(dragEnd ? dimension->endPoint() : dimension->startPoint(), from + move);
    // Still only the step from addDimension; the move is recorded once the posted event is
    // delivered on the next line.
    QCOMPARE(s.undoStack()->count(), 1);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(s.undoStack()->count(), recorded ? 2 : 1);
    COMPARE_NEAR(cap->position(), from + move);
    if (!recorded)
        return;

    const SceneLock lock(s.scene);
    // Undo and redo must carry the cap and the measured end together, since each can be read
    // separately.
    s.undoStack()->undo();
    COMPARE_NEAR(cap->position(), from);
    COMPARE_NEAR(dragEnd ? dimension->endPoint() : dimension->startPoint(), from);
    s.undoStack()->redo();
    COMPARE_NEAR(cap->position(), from + move);
}

void TestRulerDimension::oneShortDimensionMakesItsLayerCompact()
{
    MeasureScene s;
    // 200 units at zoom 1, long enough to keep the normal style by itself.
    const auto longOne = addDimension(s, {-100, 0}, {100, 0});
    s.frame();
    QVERIFY(!longOne->isCompact());
    QCOMPARE(longOne->endHandle()->texture(), TextureRegistry::instance()->texture(115, 0));
    QCOMPARE(longOne->label()->textColor(), QColor(Qt::black));

    // 60 units is short at zoom 1. The style is shared by the layer, so the long dimension takes
    // the compact texture and white text too, although its own isCompact() stays false.
    const auto shortOne = addDimension(s, {0, 50}, {60, 50});
    s.frame();
    s.frame();
    QVERIFY(shortOne->isCompact());
    QVERIFY(!longOne->isCompact());
    for (const auto &dimension : {longOne, shortOne}) {
        QCOMPARE(dimension->startHandle()->texture(), TextureRegistry::instance()->texture(116, 0));
        QCOMPARE(dimension->label()->textColor(), QColor(Qt::white));
        QVERIFY(dimension->label()->isActive());
    }
    // Zoomed in, the short one is long enough on screen again.
    s.setZoom(0.5f);
    // Halving the zoom value doubles sizes on screen: the short dimension now spans what 120 units
    // did before, and the whole layer returns to texture 115.
    s.frame();
    s.frame();
    QCOMPARE(longOne->startHandle()->texture(), TextureRegistry::instance()->texture(115, 0));
}

void TestRulerDimension::labelStaysNearTheRuler_data()
{
    QTest::addColumn<Vector2>("target");
    QTest::addColumn<Vector2>("expected");

    // Ends (-75, 0) and (75, 0): half extents (75, 0), widened to (75, 50), times 1.5.
    QTest::newRow("far down right") << Vector2(500, 400) << Vector2(112.5f, 75);
    QTest::newRow("far up left") << Vector2(-300, -90) << Vector2(-112.5f, -75);
    QTest::newRow("near") << Vector2(30, -20) << Vector2(30, -20);
}

void TestRulerDimension::labelStaysNearTheRuler()
{
    QFETCH(Vector2, target);
    QFETCH(Vector2, expected);

    MeasureScene s;
    const auto dimension = addDimension(s, {-75, 0}, {75, 0});
    s.frame();
    const auto handle = dimension->labelHandle();
    const Vector2 from = handle->position();
    // One step straight to the target. The handle stops at the limit on each axis separately, so
    // (500, 400) ends at (112.5, 75), while (30, -20) lies inside and is kept.
    s.drag(*handle, {target - from});
    COMPARE_NEAR(handle->position(), expected);
    // Dragging the label must leave the measured ends alone.
    COMPARE_NEAR(dimension->startPoint(), Vector2(-75, 0));
    COMPARE_NEAR(dimension->endPoint(), Vector2(75, 0));
}

void TestRulerDimension::newMeasurementScaleShowsAtTheNextFrame()
{
    MeasureScene s;
    s.scene->setMeasurementScale(0.1f);
    const auto dimension = addDimension(s, {-75, 0}, {75, 0});
    s.frame();
    QCOMPARE(dimension->label()->textString(), QStringLiteral("15.0"));

    s.scene->setMeasurementScale(0.3f);
    // The old text stays until a frame runs: setting the scale does not rewrite labels by itself.
    // Afterwards 150 × 0.3 reads 45.0.
    QCOMPARE(dimension->label()->textString(), QStringLiteral("15.0"));
    s.frame();
    QCOMPARE(dimension->label()->textString(), QStringLiteral("45.0"));
}

void TestRulerDimension::longPressOnTheLabelIsReportedOnceAfterwards()
{
    MeasureScene s;
    const auto dimension = addDimension(s, {-75, 0}, {75, 0});
    s.frame();
    QSignalSpy tapped(s.scene.get(), &Scene::dimensionLongTapped);

    // A long press on an end cap must not be reported; only the one on the label counts towards
    // the single signal below.
    s.longPress(*dimension->endHandle());
    s.longPress(*dimension->labelHandle());
    // Nothing is emitted during the press itself. The report waits for the event loop, and the
    // extra event rounds further down show that no second one follows.
    QCOMPARE(tapped.count(), 0);
    QTRY_COMPARE(tapped.count(), 1);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(tapped.count(), 1);
    QCOMPARE(tapped.at(0).at(0).value<RulerDimension *>(), dimension.get());
}

void TestRulerDimension::sceneAnswersPostedLongTaps_data()
{
    QTest::addColumn<bool>("targetIsDimension");
    QTest::addColumn<bool>("targetAlive");
    QTest::addColumn<int>("reports");

    QTest::newRow("dimension") << true << true << 1;
    QTest::newRow("stroke") << false << true << 0;
    // The event must not keep its target alive: with the last owner gone there is nothing to
    // report, yet the event still counts as handled.
    QTest::newRow("gone") << true << false << 0;
}

void TestRulerDimension::sceneAnswersPostedLongTaps()
{
    QFETCH(bool, targetIsDimension);
    QFETCH(bool, targetAlive);
    QFETCH(int, reports);

    MeasureScene s;
    QSignalSpy tapped(s.scene.get(), &Scene::dimensionLongTapped);
    SceneElement::Pointer target;
    if (targetIsDimension)
        target = std::make_shared<RulerDimension>(Vector2(0, 0), Vector2(10, 0));
    else
        target = s.addBox(0, 0, 10, 10);
    LongTapEvent tap;
    tap.setTarget(target);
    if (!targetAlive)
        target.reset();
    QVERIFY(QCoreApplication::sendEvent(s.scene.get(), &tap));
    QCOMPARE(tapped.count(), reports);

    // Events past the long tap are not the scene's.
    QEvent later(QEvent::Type(LongTapEvent::EventType + 1));
    QVERIFY(!QCoreApplication::sendEvent(s.scene.get(), &later));
}

void TestRulerDimension::loadingFilesDimensionsIntoTheMeasuresLayer()
{
    // The oldest files keep dimensions flat beside the photos; some lost the label handle's
    // link to its dimension.
    const auto scene = std::make_shared<Scene>();
    const auto dimension = std::make_shared<RulerDimension>(Vector2(0, 0), Vector2(80, 0));
    dimension->invalidate();
    const auto labelHandle = dimension->labelHandle();
    // Taking the handle out of the child list imitates the lost link; the local pointer keeps it
    // alive until loading joins it again.
    dimension->removeChild(labelHandle);
    const auto stroke = std::make_shared<Stroke>(2);

    // The flat list is sorted into a new content layer: the stroke stays directly in it, the
    // dimension goes to the measures layer, which comes last.
    scene->normalizeAfterLoad({stroke, dimension});

    const auto content = scene->activeContentLayer();
    QVERIFY(content);
    const SceneElement::Pointer measures = content->measuresLayer();
    QCOMPARE(dimension->parent(), measures);
    QVERIFY(!content->children().contains(dimension));
    QVERIFY(content->children().contains(stroke));
    QCOMPARE(content->children().constLast(), measures);
    QCOMPARE(labelHandle->parent(), SceneElement::Pointer(dimension));
    QVERIFY(dimension->children().contains(labelHandle));
    // Lookup by id on the content layer must still find the dimension although it sits one level
    // deeper.
    QCOMPARE(content->elementById(dimension->elementId()), SceneElement::Pointer(dimension));
}

// A file may lack the label, the label handle or an end cap: the parts that are there are still
// styled and dragged.
void TestRulerDimension::dimensionsLackingPartsShowAndMoveWhatTheyHave()
{
    MeasureScene s;
    const auto loaded = SceneFiles::load(SceneFiles::Json, SceneFiles::fixture(QStringLiteral("rulers-legacy"), SceneFiles::Json));
    QVERIFY(loaded);
    // The three cases are a dimension without a label, one without its end cap, and one without
    // any children.
    const auto noLabel = loadedDimension(s, *loaded, 86);
    const auto startOnly = loadedDimension(s, *loaded, 92);
    const auto nothing = loadedDimension(s, *loaded, 91);
    QVERIFY(!noLabel->label());
    QVERIFY(!startOnly->endHandle());
    s.frame();
    s.frame();

    const auto normal = TextureRegistry::instance()->texture(115, 0);
    QCOMPARE(noLabel->startHandle()->texture(), normal);
    QCOMPARE(noLabel->endHandle()->texture(), normal);
    QCOMPARE(startOnly->startHandle()->texture(), normal);
    COMPARE_NEAR(startOnly->startHandle()->position(), Vector2(10, 20));
    QVERIFY(nothing->children().isEmpty());

    // Two steps of 5 move the start from (10, 20) to (20, 20); the end without a cap stays at
    // (110, 20).
    s.drag(*startOnly->startHandle(), {Vector2(5, 0), Vector2(5, 0)});
    COMPARE_NEAR(startOnly->startPoint(), Vector2(20, 20));
    COMPARE_NEAR(startOnly->endPoint(), Vector2(110, 20));
    // The ends are 90 units apart, so distance() is not the plain scene distance.
    QCOMPARE(startOnly->distance(), 45.0f);

    const auto handle = noLabel->labelHandle();
    const Vector2 from = handle->position();
    s.drag(*handle, {Vector2(0, 10)});
    COMPARE_NEAR(handle->position(), from + Vector2(0, 10));
}

// The class is declared in this source file, so its generated meta-object code has to be included
// here as well.
QTEST_MAIN(TestRulerDimension)
#include "tst_rulerdimension.moc"
