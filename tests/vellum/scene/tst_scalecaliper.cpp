/*
 * Exercises the scale caliper, a bar between two draggable handles that shows its length and, in
 * mode 1, millimetre ticks, tick numbers and an add button. The addCaliper helper puts one in the
 * measures layer with its handles 100 units apart, so the length factor gives the millimetres
 * directly: 0.1 makes 10 mm. Ticks and their numbers are laid out in frames from the length and
 * the zoom, so tests change a handle, the factor or the zoom and run frames before reading them.
 * Drags go through the handles or the bar and are followed by way of the handlesMoved signal.
 */
#include "../tools/MeasureFixture.h"

#include "render/TouchPoint.h"
#include "scene/BasicTextVersioned.h"
#include "scene/Layer.h"
#include "scene/RulerDimension.h"
#include "scene/ScaleCaliper.h"

#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

namespace {

// A caliper of the measure tool's kind in the measures layer, handles at -50 and 50.
std::shared_ptr<ScaleCaliper> addCaliper(MeasureScene &s, int mode, float minimumLength = 1.0f,
                                         double lengthFactor = 1.0)
{
    // Textures come from the shared registry, so registerMeasureTextures must have run before this
    // helper is used.
    const TextureRegistry *registry = TextureRegistry::instance();
    auto caliper = std::make_shared<ScaleCaliper>(mode, minimumLength);
    caliper->buildParts(registry->texture(105, 0), registry->texture(106, 0),
                        registry->texture(108, 0), Vector2(21.5f, -45), Vector2(-21.5f, -45));
    // The factor is millimetres per scene unit. It is set before the handles move, so the text
    // worked out for the new positions already uses it.
    caliper->setLength(lengthFactor);
    const SceneLock lock(s.scene);
    s.content->measuresLayer()->addChild(caliper);
    caliper->moveSecondHandle({-50, 0}, false);
    caliper->moveFirstHandle({50, 0}, true);
    return caliper;
}

// The numbers on a 100 mm ruler with room for all of them. 100 is left out, as the end of the
// ruler gets no number.
const QStringList EveryFiveMillimetres{"5",  "10", "15", "20", "25", "30", "35", "40", "45", "50",
                                       "55", "60", "65", "70", "75", "80", "85", "90", "95"};

QStringList texts(const QList<std::shared_ptr<BasicTextVersioned>> &labels)
{
    QStringList result;
    for (const auto &label : labels)
        result << label->textString();
    return result;
}

} // namespace

class TestScaleCaliper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void rulerShowsLengthAndMillimetreTicks_data();
    void rulerShowsLengthAndMillimetreTicks();
    void tickNumbersKeepApart_data();
    void tickNumbersKeepApart();
    void shortenedRulerDropsItsLastNumber();
    void tooManyTicksAreNeitherDrawnNorNumbered();
    void framesLeaveHandlesAndCaliperInPlace();
    void dragsKeepTheMinimumLength_data();
    void dragsKeepTheMinimumLength();
    void barDragMovesBothHandles();
    void onlyRulersShowTicksAndTheButton();
    void addButtonPutsARulerUnderTheCaliperInOneStep();

private:
    SceneGlFixture m_gl;
};

void TestScaleCaliper::initTestCase()
{
    // The GL fixture is created before the textures are registered, and both are needed by the
    // frames the tests run.
    QVERIFY2(m_gl.create(), m_gl.error());
    QVERIFY(registerMeasureTextures());
}

void TestScaleCaliper::cleanupTestCase()
{
    m_gl.destroy();
}

void TestScaleCaliper::rulerShowsLengthAndMillimetreTicks_data()
{
    QTest::addColumn<double>("lengthFactor");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("halfTicks");
    QTest::addColumn<QStringList>("numbers");

    // One millimetre is 10 units, or 10 device pixels at zoom 1, too narrow for half ticks. The
    // number 10 would fall on the end and is dropped.
    QTest::newRow("0.1 mm per unit") << 0.1 << 1.0f << "10.00mm" << 10 << false << QStringList{"5"};
    QTest::newRow("half a millimetre per unit") << 0.5 << 0.05f << "50.00mm" << 50 << true
                                                << QStringList{"5", "10", "15", "20", "25", "30", "35", "40", "45"};
    // The same ruler at zoom 0.25 has its millimetres 40 device pixels apart, which leaves room
    // for half ticks.
    QTest::newRow("zoomed in, half ticks") << 0.1 << 0.25f << "10.00mm" << 10 << true << QStringList{"5"};
    // A started millimetre counts as a tick, so 3.75 gives 4. No number is shown because the ruler
    // ends before 5.
    QTest::newRow("part millimetre") << 0.0375 << 1.0f << "3.75mm" << 4 << true << QStringList{};
}

void TestScaleCaliper::rulerShowsLengthAndMillimetreTicks()
{
    QFETCH(double, lengthFactor);
    QFETCH(float, zoom);
    QFETCH(QString, text);
    QFETCH(int, ticks);
    QFETCH(bool, halfTicks);
    QFETCH(QStringList, numbers);

    MeasureScene s;
    s.setZoom(zoom);
    const auto caliper = addCaliper(s, 1, 1.0f, lengthFactor);
    // The length text is right before any frame has run; the ticks read below need the frames.
    QCOMPARE(caliper->label()->textString(), text);
    s.frame();
    s.frame();
    QCOMPARE(caliper->tickCount(), ticks);
    QCOMPARE(caliper->hasHalfTicks(), halfTicks);
    QVERIFY(caliper->showsTicks());
    QCOMPARE(texts(caliper->tickLabels()), numbers);
    // The caliper keeps its length text to itself.
    QVERIFY(!caliper->label()->isActive());
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

void TestScaleCaliper::tickNumbersKeepApart_data()
{
    QTest::addColumn<double>("lengthFactor");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QStringList>("numbers");

    // 100 units between the handles, at a content scale of 2: a zoom of 0.25 puts the
    // millimetres 4 device pixels apart, too close for a number every 5 or 10 mm; in the
    // three-digit row they are 10 apart, too close for a number every 5 mm.
    QTest::newRow("room for every 5 mm") << 1.0 << 0.05f << EveryFiveMillimetres;
    // A number every 20 mm leaves 80 device pixels between neighbours; every 10 mm would leave
    // only 40.
    QTest::newRow("zoomed out") << 1.0 << 0.25f << QStringList{"20", "40", "60", "80"};
    QTest::newRow("three digits") << 1.05 << 0.095f
                                  << QStringList{"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"};
    // The whole ruler is 50 device pixels long here, so not even one number is shown.
    QTest::newRow("ruler narrower than a number") << 1.0 << 2.0f << QStringList{};
}

// Numbers that would run into each other are thinned out, as the view zooms too; those left
// stand on whole steps of 5 mm and at least their widths apart.
void TestScaleCaliper::tickNumbersKeepApart()
{
    QFETCH(double, lengthFactor);
    QFETCH(float, zoom);
    QFETCH(QStringList, numbers);

    MeasureScene s;
    // Starts close in, so that every number exists first and the row's zoom then has to take some
    // away instead of merely not making them.
    s.setZoom(0.05f);
    const auto caliper = addCaliper(s, 1, 1.0f, lengthFactor);
    s.frame();
    // One number for each whole 5 mm before the end: 100 ticks give 99 / 5 = 19.
    QCOMPARE(caliper->tickLabels().size(), (caliper->tickCount() - 1) / 5);

    s.setZoom(zoom);
    s.frame();
    s.frame();
    const QList<std::shared_ptr<BasicTextVersioned>> labels = caliper->tickLabels();
    QCOMPARE(texts(labels), numbers);
    for (qsizetype i = 1; i < labels.size(); ++i) {
        // Positions are in scene units; dividing by the zoom turns the gap into device pixels, the
        // unit the label widths are compared in.
        const float apart = (labels.at(i)->position() - labels.at(i - 1)->position()).length() / zoom;
        const int wider = std::max(labels.at(i)->width(), labels.at(i - 1)->width());
        QVERIFY2(wider > 0 && apart >= float(wider),
                 qPrintable(QStringLiteral("%1 and %2 are %3 device pixels apart, %4 wide")
                                .arg(texts(labels).at(i - 1), texts(labels).at(i))
                                .arg(apart)
                                .arg(wider)));
    }
    // Counts the text children other than the length label. A thinned-out number has to leave the
    // child list too, or it would still be drawn.
    int children = 0;
    for (const auto &child : caliper->children())
        children += child->elementType() == BasicTextType && child != caliper->label() ? 1 : 0;
    QCOMPARE(children, labels.size());
}

// 101 mm number 100; shortened to 100 mm, the ruler ends there and that number goes.
void TestScaleCaliper::shortenedRulerDropsItsLastNumber()
{
    MeasureScene s;
    s.setZoom(0.05f);
    const auto caliper = addCaliper(s, 1, 1.0f, 1.0);
    // The second handle stands at -50, so 51 makes the ruler 101 mm long and 100 no longer falls
    // on its end.
    caliper->moveFirstHandle({51, 0}, true);
    s.frame();
    QCOMPARE(caliper->tickCount(), 101);
    QCOMPARE(texts(caliper->tickLabels()).constLast(), QStringLiteral("100"));

    caliper->moveFirstHandle({50, 0}, true);
    s.frame();
    QCOMPARE(caliper->tickCount(), 100);
    QCOMPARE(texts(caliper->tickLabels()), EveryFiveMillimetres);
}

void TestScaleCaliper::tooManyTicksAreNeitherDrawnNorNumbered()
{
    MeasureScene s;
    // Close enough for a number every 5 mm.
    s.setZoom(0.1f);
    // 100 units at 0.23 make 23 mm, with the numbers 5, 10, 15 and 20.
    const auto caliper = addCaliper(s, 1, 1.0f, 0.23);
    s.frame();
    QCOMPARE(caliper->tickLabels().size(), 4);

    // A very short reference line: millions of millimetres between the handles.
    caliper->setLength(1.0e5);
    // 400 units at 1.0e5 make 40,000,000 mm. The count is still reported, but no ticks are shown
    // and the existing numbers are removed, while the length text stays correct.
    caliper->moveFirstHandle({350, 0}, true);
    s.frame();
    QVERIFY(!caliper->showsTicks());
    QVERIFY(caliper->tickCount() > ScaleCaliper::MaximumTickCount);
    QVERIFY(caliper->tickLabels().isEmpty());
    for (const auto &child : caliper->children())
        QVERIFY(child->elementType() != BasicTextType || child == caliper->label());
    QCOMPARE(caliper->label()->textString(), QStringLiteral("40000000.00mm"));

    // Back at 10 mm the ticks and the number return, so passing the limit leaves no lasting state
    // behind.
    caliper->setLength(0.1);
    caliper->moveFirstHandle({50, 0}, true);
    s.frame();
    QVERIFY(caliper->showsTicks());
    QCOMPARE(texts(caliper->tickLabels()), QStringList{"5"});
}

void TestScaleCaliper::framesLeaveHandlesAndCaliperInPlace()
{
    for (int mode : {0, 1}) {
        MeasureScene s;
        const auto caliper = addCaliper(s, mode);
        // Watches that laying out parts in a frame is not mistaken for a user moving the handles,
        // which would emit this signal.
        QSignalSpy moved(caliper.get(), &ScaleCaliper::handlesMoved);
        for (float zoom : {1.0f, 0.5f, 2.0f}) {
            s.setZoom(zoom);
            s.frame();
            s.frame();
            COMPARE_NEAR(caliper->position(), Vector2(0, 0));
            COMPARE_NEAR(caliper->secondHandlePosition(), Vector2(-50, 0));
            COMPARE_NEAR(caliper->firstHandlePosition(), Vector2(50, 0));
            // Label handle and button stand 104 device pixels beside the middle.
            COMPARE_NEAR(caliper->addButton()->position(), Vector2(0, 104 * 2 * zoom));
        }
        QCOMPARE(moved.count(), 0);
        QVERIFY(caliper->isLaidOut());
        // The label handle stays inactive in both modes, and the frames must leave the undo stack
        // empty.
        QVERIFY(!caliper->labelHandle()->isActive());
        QCOMPARE(s.undoStack()->count(), 0);
    }
}

void TestScaleCaliper::dragsKeepTheMinimumLength_data()
{
    QTest::addColumn<float>("minimumLength");
    QTest::addColumn<Vector2>("target");
    QTest::addColumn<Vector2>("expected");
    QTest::addColumn<QString>("text");

    // The second handle stays at (-50, 0); the first is dragged.
    QTest::newRow("within 0.5 of 1.0") << 1.0f << Vector2(-49.7f, 0.2f) << Vector2(-49, 0) << "0.36mm";
    // Dragged to 10, the handle is pushed out to 20.2, slightly past the minimum of 20, and the
    // text still says 10.00mm.
    QTest::newRow("10 of 20 along x") << 20.0f << Vector2(-40, 0) << Vector2(-29.8f, 0) << "10.00mm";
    // Here y is the longer side, so the handle is pushed out along y and keeps its direction
    // towards negative values.
    QTest::newRow("15 of 20 along y") << 20.0f << Vector2(-50, -15) << Vector2(-50, -20.2f) << "15.00mm";
    QTest::newRow("long enough") << 20.0f << Vector2(0, 0) << Vector2(0, 0) << "50.00mm";
    // A minimum of 0 turns the rule off: the handle stays where it was dropped, and the label gets
    // no text.
    QTest::newRow("no rule") << 0.0f << Vector2(-49.7f, 0) << Vector2(-49.7f, 0) << "";
}

void TestScaleCaliper::dragsKeepTheMinimumLength()
{
    QFETCH(float, minimumLength);
    QFETCH(Vector2, target);
    QFETCH(Vector2, expected);
    QFETCH(QString, text);

    MeasureScene s;
    const auto caliper = addCaliper(s, 0, minimumLength);
    s.frame();
    QSignalSpy moved(caliper.get(), &ScaleCaliper::handlesMoved);
    // The step is relative, so the handle's present position is taken off to land on the row's
    // target.
    s.drag(*caliper->firstHandle(), {target - caliper->firstHandlePosition()});

    COMPARE_NEAR(caliper->firstHandlePosition(), expected);
    COMPARE_NEAR(caliper->secondHandlePosition(), Vector2(-50, 0));
    QCOMPARE(caliper->label()->textString(), minimumLength > 0 ? text : QString());
    QVERIFY(moved.count() >= 1);
    // The signal carries the second handle first and the first handle after it, both at their
    // corrected positions.
    QCOMPARE(moved.constLast().at(0).toPointF(), QPointF(-50, 0));
    const QPointF last = moved.constLast().at(1).toPointF();
    COMPARE_NEAR(Vector2(float(last.x()), float(last.y())), expected);
}

// The page's length controls follow the caliper through handlesMoved, also when the bar is
// dragged.
void TestScaleCaliper::barDragMovesBothHandles()
{
    MeasureScene s;
    const auto caliper = addCaliper(s, 1);
    s.frame();
    QSignalSpy moved(caliper.get(), &ScaleCaliper::handlesMoved);

    // The press is 20 units off the line and still takes hold of the bar, as a ruler's brush
    // radius is 44.
    QVERIFY(caliper->handleMouse(s.mouse(MouseInputEvent::Press, {0, 20}), &s.manager));
    QVERIFY(caliper->handleMouse(s.mouse(MouseInputEvent::Move, {3, 24}), &s.manager));
    QVERIFY(caliper->handleMouse(s.mouse(MouseInputEvent::Move, {5, 27}), &s.manager));
    QVERIFY(caliper->handleMouse(s.mouse(MouseInputEvent::Release, {5, 27}), &s.manager));
    // From (0, 20) to (5, 27) is (5, 7), and both handles shift by it, so length and direction are
    // kept.
    COMPARE_NEAR(caliper->secondHandlePosition(), Vector2(-45, 7));
    COMPARE_NEAR(caliper->firstHandlePosition(), Vector2(55, 7));
    // One signal for each of the two moves; the press and the release add none.
    QCOMPARE(moved.count(), 2);
    const auto pointOf = [](const Vector2 &p) { return QPointF(p.x, p.y); };
    QCOMPARE(moved.constLast().at(0).toPointF(), pointOf(caliper->secondHandlePosition()));
    QCOMPARE(moved.constLast().at(1).toPointF(), pointOf(caliper->firstHandlePosition()));
    moved.clear();

    // A touch drag follows only the finger that began it.
    const auto touch = [&s](int id, const Vector2 &scenePoint) {
        TouchPoint point;
        point.id = id;
        point.position = s.panel->view().sceneToView(scenePoint);
        point.drawContext = s.context;
        return point;
    };
    QVERIFY(caliper->touchBegan(touch(7, {0, 0}), &s.manager));
    QVERIFY(!caliper->touchMoved(touch(8, {40, 40}), &s.manager));
    QVERIFY(caliper->touchMoved(touch(7, {-5, 3}), &s.manager));
    QVERIFY(!caliper->touchEnded(touch(8, {40, 40}), &s.manager));
    // Cancelling ends the drag but keeps what it has moved: the handles stay shifted by (-5, 3).
    QVERIFY(caliper->touchCancelled(touch(7, {-5, 3}), &s.manager));
    COMPARE_NEAR(caliper->secondHandlePosition(), Vector2(-50, 10));
    COMPARE_NEAR(caliper->firstHandlePosition(), Vector2(50, 10));
    QCOMPARE(moved.count(), 1);
    // Moving the caliper is not an editing step, so nothing is there to undo.
    QCOMPARE(s.undoStack()->count(), 0);
}

void TestScaleCaliper::onlyRulersShowTicksAndTheButton()
{
    MeasureScene s;
    const auto plain = addCaliper(s, 0, 1.0f, 0.1);
    const auto ruler = addCaliper(s, 1, 1.0f, 0.1);
    s.frame();
    // Mode 0 has no ticks and no button, and its smaller brush radius makes the bar narrower to
    // grab.
    QCOMPARE(plain->tickCount(), 0);
    QVERIFY(plain->tickLabels().isEmpty());
    QVERIFY(!plain->addButton()->isActive());
    QCOMPARE(plain->brushRadius(), 20.0f);
    QVERIFY(ruler->addButton()->isActive());
    QCOMPARE(ruler->brushRadius(), 44.0f);

    // An explicit choice outweighs the mode in both directions: the plain caliper gets the button
    // and the ruler loses it.
    plain->setAddButtonShown(true);
    ruler->setAddButtonShown(false);
    s.frame();
    QVERIFY(plain->addButton()->isActive());
    QVERIFY(!ruler->addButton()->isActive());
}

void TestScaleCaliper::addButtonPutsARulerUnderTheCaliperInOneStep()
{
    MeasureScene s;
    const auto caliper = addCaliper(s, 1);
    // A slanted caliper shows that the new dimension takes both coordinates of each handle.
    caliper->moveFirstHandle({70, 30}, true);
    s.frame();
    const SceneElement::Pointer measures = s.content->measuresLayer();

    s.click(*caliper->addButton());
    QCOMPARE(s.undoStack()->count(), 1);
    // A list kept from just after the click. The caliper must remain last, so the new dimension
    // lies beneath it and does not cover its handles.
    const SceneElement::List children = measures->children();
    QCOMPARE(children.size(), 2);
    QCOMPARE(children.constLast(), SceneElement::Pointer(caliper));
    const auto dimension = std::dynamic_pointer_cast<RulerDimension>(children.constFirst());
    QVERIFY(dimension);
    COMPARE_NEAR(dimension->startPoint(), Vector2(-50, 0));
    COMPARE_NEAR(dimension->endPoint(), Vector2(70, 30));

    s.frame();
    const SceneLock lock(s.scene);
    s.undoStack()->undo();
    // One undo takes out the dimension and nothing else; redo puts the same object back into the
    // layer.
    QCOMPARE(measures->children(), SceneElement::List{caliper});
    s.undoStack()->redo();
    QCOMPARE(dimension->parent(), measures);
}

// The meta-object code generated for the test class is included below, because the class is
// declared in this source file.
QTEST_MAIN(TestScaleCaliper)
#include "tst_scalecaliper.moc"
