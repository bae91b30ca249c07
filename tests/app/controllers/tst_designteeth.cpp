/*
 * Checks how the design page's controller treats closed strokes as teeth: it asks for a number
 * when one is lacking, lists those still waiting, and gives a numbered one its default box and its
 * fill. Tests draw box-shaped strokes straight into the shown scene, then drive the controller by
 * its own methods or by emitting signals of the page's tools, and read the outcome from signal
 * spies, the strokes and the render tasks that ran. One opened page serves the whole run, while
 * the case and the controller are made anew for each test.
 */
#include "DesignPageFixture.h"

#include "render/RenderTask.h"
#include "render/Texture2DSplit.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/ProportionGuide.h"
#include "scene/SceneLock.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/ToothDefaults.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/AbstractTool.h"
#include "tools/BrushTool.h"
#include "tools/SelectTransformTool.h"
#include "tools/ToolManager.h"

#include <cmath>

using namespace LibVellum;
using designpagetest::DesignPage;

namespace {

// A tooth outline as the test draws it: a box of that size around its centre.
struct ToothShape
{
    QPointF center;
    // The tooth number as text, such as "21". Left empty, the stroke is drawn untagged and, if
    // closed, counts as a tooth without a number.
    QString tag;
    // An open outline does not count as a tooth: it is not listed among the unnumbered ones and
    // selecting it reports nothing.
    bool closed = true;
    // The expected zooms of 0.5 and 0.625 are worked out from this width of 100.
    QSizeF size = QSizeF(100, 40);
};

using ToothShapes = QList<ToothShape>;

// How the page is asked to identify a stroke that is already in the scene.
enum class Request {
    // Drawing is enough for this one: a closed stroke without a number raises the request as it
    // enters the layer.
    Added,
    // Raised through the closedStrokeCreated signal of the brush that is in closed stroke mode.
    DrawnWithToothBrush,
    // Raised through the select tool's strokeClosedChanged signal with true.
    ClosedAgain,
};

// A new fill follows whether the simulation is shown; a stock texture is fitted to the tooth
// unless the teeth show the patient's photo.
void newFillRows()
{
    // Two tests share these rows: one numbers a tooth already in the scene, the other adds a tooth
    // that brings its number along.
    QTest::addColumn<bool>("simulationShown");
    QTest::addColumn<bool>("photoOnTheTeeth");

    QTest::newRow("simulation shown") << true << false;
    QTest::newRow("simulation hidden") << false << false;
    QTest::newRow("patient's photo on the teeth") << true << true;
}

// Scene positions pass through float, so 12.7 comes back about 2e-7 off. QPointF's own comparison
// is too strict for that, hence the fixed tolerance.
bool nearPoint(const QPointF &actual, const QPointF &expected)
{
    return std::abs(actual.x() - expected.x()) < 1e-4 && std::abs(actual.y() - expected.y()) < 1e-4;
}

} // namespace

// QTest carries these types in its data columns as metatypes. The macro has to stand at global
// scope, outside the anonymous namespace that holds the types.
Q_DECLARE_METATYPE(ToothShapes)
Q_DECLARE_METATYPE(Request)

// The design page's controller and the tooth numbers of the strokes the user draws: asking the
// page to identify a tooth, the teeth that still lack a number, and giving a tooth its number,
// its default proportions and its fill.
class TestDesignTeeth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the first two once around the whole run, and init() and cleanup() around each
    // data row, so rows do not share a case or a controller.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void withoutCanvas();
    void identificationRequested_data();
    void identificationRequested();
    void openedToothLosesItsNumber();
    void unnumberedTeeth_data();
    void unnumberedTeeth();
    void tasksListedLeftToRight();
    void selectedTooth_data();
    void selectedTooth();
    void numberedToothGetsItsFill_data();
    void numberedToothGetsItsFill();
    void numberedToothArrivingWithoutFillGetsOne_data();
    void numberedToothArrivingWithoutFillGetsOne();
    void elementsThatAreNoToothChangeNothing();
    void orderingFollowsTheNumbers();

private:
    std::shared_ptr<Stroke> addTooth(const ToothShape &shape) const;
    std::shared_ptr<DesignLayer> designLayer() const;
    SelectTransformTool *selectTool() const;
    // Gives the shown scene the layer that shows and hides the teeth's fills, and shows or hides
    // them.
    bool showSimulation(bool shown) const;
    // A numbered tooth whose fill shows the patient's photo; false when it has no fill.
    bool addPhotographedTooth();
    // The element ids of the type-3 render tasks that ran by the next frames.

    DesignPage m_page;
    // Made by init() and released by cleanup(); it works on the case that m_page has open in
    // between.
    std::unique_ptr<GMDesignController> m_controller;
};

void TestDesignTeeth::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions, so they may rely on an open page.
    QVERIFY(m_page.open());
}

void TestDesignTeeth::cleanupTestCase()
{
    m_page.close();
}

void TestDesignTeeth::init()
{
    // The case has to be started before a controller is made for it, and the design shown has no
    // default smile, so the strokes a test adds are the only teeth it has to reckon with.
    QVERIFY(m_page.startCase());
    m_controller = m_page.controller();
    QVERIFY(m_page.showWithoutDefaultSmile(*m_controller));
    // The page's canvas always draws at content scale 2.
    QCOMPARE(m_page.canvas()->drawContext()->contentScaleFactor(), 2.0f);
}

void TestDesignTeeth::cleanup()
{
    // The controller goes first, while the case it works on is still open.
    m_controller.reset();
    QVERIFY(m_page.endCase());
}

std::shared_ptr<Stroke> TestDesignTeeth::addTooth(const ToothShape &shape) const
{
    // The points lie around the stroke's own origin, which sits at the centre: only their
    // scene positions show where the tooth is.
    const float halfWidth = float(shape.size.width() / 2);
    const float halfHeight = float(shape.size.height() / 2);
    auto stroke = std::make_shared<Stroke>();
    // The corners run round the box: for the default size (-50, -20), (50, -20), (50, 20), (-50,
    // 20). Closing the path joins the last to the first, so four points are enough.
    for (const Vector2 &corner : {Vector2(-halfWidth, -halfHeight), Vector2(halfWidth, -halfHeight),
                                  Vector2(halfWidth, halfHeight), Vector2(-halfWidth, halfHeight)}) {
        stroke->path()->append(corner);
    }
    stroke->path()->setClosed(shape.closed);
    stroke->setPosition(Vector2(float(shape.center.x()), float(shape.center.y())));
    if (!shape.tag.isEmpty())
        stroke->setUserTag(shape.tag);
    // The stroke joins the layer last, with its outline, position and number in place, because the
    // controller reacts to the arrival: a closed stroke without a number raises a request, a
    // numbered one gets a fill. A number set afterwards would come too late for that.
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    designLayer()->addChild(stroke);
    return stroke;
}

std::shared_ptr<DesignLayer> TestDesignTeeth::designLayer() const
{
    const std::shared_ptr<ContentLayer> layer = m_page.shownScene()->activeContentLayer();
    // value() gives a null pointer for an index outside the list, so the callers count on the
    // scene having an active design layer.
    return layer->designLayers().value(layer->activeDesignLayerIndex());
}

SelectTransformTool *TestDesignTeeth::selectTool() const
{
    // Relies on the select tool standing at index 0 of the tool manager; the cast gives null for a
    // tool of another type.
    return qobject_cast<SelectTransformTool *>(m_page.canvas()->toolManager()->toolAt(0).get());
}

bool TestDesignTeeth::showSimulation(bool shown) const
{
    // The layer is added once, so a test can call this again to switch the fills. The lock ends
    // with this block, before the controller is asked to switch anything.
    if (!m_controller->hasSimulationLayer()) {
        const std::shared_ptr<Scene> scene = m_page.shownScene();
        const SceneLock lock(scene);
        auto simulation = std::make_shared<VirizSimulationLayer>();
        simulation->setKey(SimulationLayerKey);
        scene->activeContentLayer()->addChild(simulation);
    }
    m_controller->setSimulationLayerActive(shown);
    // Checks both that the controller finds the added layer and that the switch took effect, so a
    // test stops here and not at a later, less clear comparison.
    return m_controller->hasSimulationLayer() && m_controller->simulationLayerActive() == shown;
}

bool TestDesignTeeth::addPhotographedTooth()
{
    // A tooth that arrives with a number gets its fill from the controller, so there is already
    // one here to put the photo on.
    const std::shared_ptr<Stroke> tooth = addTooth({{-120, 280}, QStringLiteral("11")});
    {
        // The inner block gives the lock back before the frames below are drawn.
        const std::shared_ptr<Scene> scene = m_page.shownScene();
        const SceneLock lock(scene);
        const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*tooth);
        if (!fill)
            return false;
        // The new texture is built on the coordinator of the primary photo's own texture, which is
        // what makes this fill one that shows the photo.
        fill->setTiledTexture(
            new Texture2DSplit(scene->activeContentLayer()->primaryPhoto()->tiledTexture()->coordinator()));
    }
    // The texture of that tooth is fitted now, not among what the test watches.
    m_page.window().frame();
    m_page.window().frame();
    return true;
}

void TestDesignTeeth::withoutCanvas()
{
    // A page that has not handed over its canvas yet has no teeth and changes nothing.
    GMDesignController bare;
    // The application is all this controller is given; the canvas is left out on purpose.
    bare.setAppController(QVariant::fromValue(m_page.application()));
    QSignalSpy requested(&bare, &GMDesignController::toothIdentifierRequested);
    // The stroke goes into the fixture's scene and does exist, so the calls below fall flat for
    // want of a canvas and not for want of a tooth.
    const std::shared_ptr<Stroke> tooth = addTooth({{0, 280}, QString()});
    bare.setToothTagForStroke(tooth->elementId(), 21);
    bare.ensureToothOrdering();
    // Called by name through the meta-object. invokeMethod() returns false when no such slot takes
    // these arguments, so a renamed slot fails here instead of passing unnoticed.
    QVERIFY(QMetaObject::invokeMethod(&bare, "strokeClosedDidChange", Q_ARG(uint, tooth->elementId()),
                                      Q_ARG(bool, true)));
    QVERIFY(!bare.hasUnidentifiedLegacyTeeth());
    QCOMPARE(bare.getUnidentifierTeethTasks().toList(), QVariantList());
    QVERIFY(tooth->toothTag().isEmpty());
    // A fill would show up as a child of the stroke.
    QVERIFY(tooth->children().isEmpty());
    QCOMPARE(requested.size(), 0);
}

void TestDesignTeeth::identificationRequested_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<float>("zoom");

    // A 100 × 40 tooth in a 120-point preview at content scale 2: 1.2 × 100 / 240 for a tooth
    // just drawn, 1.5 × 100 / 240 for one closed again.
    QTest::newRow("added to the design layer") << Request::Added << 0.5f;
    QTest::newRow("drawn with the tooth brush") << Request::DrawnWithToothBrush << 0.5f;
    QTest::newRow("closed again") << Request::ClosedAgain << 0.625f;
}

void TestDesignTeeth::identificationRequested()
{
    QFETCH(Request, request);
    QFETCH(float, zoom);

    QSignalSpy requested(m_controller.get(), &GMDesignController::toothIdentifierRequested);
    // The fractions matter: the request carries the exact scene position, unlike the task list,
    // which cuts it to whole points.
    const std::shared_ptr<Stroke> tooth = addTooth({{12.7, -3.9}, QString()});
    if (request != Request::Added) {
        // Adding the tooth has already raised one request. Without clearing it the count below
        // would be 2 and the first entry would be the wrong one.
        requested.clear();
        if (request == Request::ClosedAgain) {
            Q_EMIT selectTool()->strokeClosedChanged(tooth->elementId(), true);
        } else {
            // The type can match several tools, so the loop picks the brush that draws closed
            // strokes. If none matched, nothing would be emitted and the count of 1 below would
            // fail.
            for (const std::shared_ptr<AbstractTool> &tool : m_page.canvas()->toolManager()->toolsOfType(101)) {
                auto *brush = qobject_cast<BrushTool *>(tool.get());
                if (brush && brush->closedStrokeMode())
                    Q_EMIT brush->closedStrokeCreated(tooth->elementId());
            }
        }
    }

    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toUInt(), tooth->elementId());
    QVERIFY2(nearPoint(requested.at(0).at(1).toPointF(), {12.7, -3.9}),
             qPrintable(QDebug::toString(requested.at(0).at(1).toPointF())));
    QCOMPARE(requested.at(0).at(2).toFloat(), zoom);
}

void TestDesignTeeth::openedToothLosesItsNumber()
{
    const std::shared_ptr<Stroke> tooth = addTooth({{0, 280}, QStringLiteral("11")});
    QSignalSpy requested(m_controller.get(), &GMDesignController::toothIdentifierRequested);

    // The signal is emitted by hand and the path itself stays closed, so the controller is seen to
    // act on the signal's flag: false clears the number without asking for a new one.
    Q_EMIT selectTool()->strokeClosedChanged(tooth->elementId(), false);
    QVERIFY(tooth->toothTag().isEmpty());
    QCOMPARE(requested.size(), 0);

    // The number was lost on opening, so closing the stroke has to ask for it again.
    Q_EMIT selectTool()->strokeClosedChanged(tooth->elementId(), true);
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toUInt(), tooth->elementId());
}

void TestDesignTeeth::unnumberedTeeth_data()
{
    QTest::addColumn<ToothShapes>("shapes");
    QTest::addColumn<bool>("unidentified");

    const ToothShape open{{0, 280}, QString(), false};
    const ToothShape closed{{40, 280}, QString()};
    const ToothShape numbered{{-40, 280}, QStringLiteral("11")};
    QTest::newRow("no strokes") << ToothShapes() << false;
    QTest::newRow("an open stroke") << ToothShapes{open} << false;
    QTest::newRow("a numbered tooth") << ToothShapes{numbered, open} << false;
    // Three strokes but one task: the numbered tooth and the open stroke are both passed over.
    QTest::newRow("a closed stroke without a number") << ToothShapes{numbered, closed, open} << true;
}

void TestDesignTeeth::unnumberedTeeth()
{
    QFETCH(ToothShapes, shapes);
    QFETCH(bool, unidentified);

    for (const ToothShape &shape : std::as_const(shapes))
        addTooth(shape);
    QCOMPARE(m_controller->hasUnidentifiedLegacyTeeth(), unidentified);
    QCOMPARE(m_controller->getUnidentifierTeethTasks().toList().size(), unidentified ? 1 : 0);
}

void TestDesignTeeth::selectedTooth_data()
{
    QTest::addColumn<ToothShapes>("shapes");
    // Index into the shapes of the tooth that should be reported, or -1 when the answer should be
    // an empty map.
    QTest::addColumn<int>("toothIndex");
    QTest::addColumn<QString>("number");

    const ToothShape numbered{{-40, 280}, QStringLiteral("21")};
    const ToothShape unnumbered{{40, 280}, QString()};
    const ToothShape open{{0, 280}, QString(), false};
    QTest::newRow("nothing selected") << ToothShapes() << -1 << QString();
    QTest::newRow("a numbered tooth") << ToothShapes{numbered} << 0 << QStringLiteral("21");
    QTest::newRow("a tooth without a number") << ToothShapes{unnumbered} << 0 << QString();
    QTest::newRow("an open stroke") << ToothShapes{open} << -1 << QString();
    // With two teeth selected there is no single tooth to report, even though one has a number.
    QTest::newRow("two teeth") << ToothShapes{numbered, unnumbered} << -1 << QString();
}

void TestDesignTeeth::selectedTooth()
{
    QFETCH(ToothShapes, shapes);
    QFETCH(int, toothIndex);
    QFETCH(QString, number);

    SceneElement::List selection;
    for (const ToothShape &shape : std::as_const(shapes))
        selection.push_back(addTooth(shape));
    {
        const SceneLock lock(m_page.shownScene());
        m_page.shownScene()->setSelection(selection);
    }

    const QVariantMap tooth = m_controller->selectedTooth();
    if (toothIndex < 0) {
        QVERIFY2(tooth.isEmpty(), qPrintable(QDebug::toString(tooth)));
        return;
    }
    // A tooth without a number still gives a filled map with its id; just the number in it is
    // empty.
    QCOMPARE(tooth.value(QStringLiteral("id")).toUInt(), selection.at(toothIndex)->elementId());
    QCOMPARE(tooth.value(QStringLiteral("number")).toString(), number);
}

void TestDesignTeeth::tasksListedLeftToRight()
{
    // Drawn in the order right, left, middle, so a list in drawing order would fail the
    // comparison.
    const std::shared_ptr<Stroke> right = addTooth({{50, 0}, QString()});
    const std::shared_ptr<Stroke> left = addTooth({{-20.6, 7.5}, QString()});
    const std::shared_ptr<Stroke> middle = addTooth({{12.7, -3.9}, QString()});
    // This open stroke and the numbered one after it lie among and beside the others and must not
    // be listed, which leaves three tasks.
    addTooth({{30, 30}, QString(), false});
    addTooth({{-60, 30}, QStringLiteral("21")});
    {
        // A tooth hidden behind its fill shows in the picker with its own colour.
        const SceneLock lock(m_page.shownScene());
        middle->setBrushQColor(Qt::red);
        middle->setTransparent(true);
    }

    const QVariantList tasks = m_controller->getUnidentifierTeethTasks().toList();
    QCOMPARE(tasks.size(), 3);
    // Positions are cut towards zero: -20.6 becomes -20 and 7.5 becomes 7. Rounding would give -21
    // and 8, and rounding down would turn -3.9 into -4.
    const QList<std::pair<std::shared_ptr<Stroke>, QPoint>> expected{
        {left, QPoint(-20, 7)}, {middle, QPoint(12, -3)}, {right, QPoint(50, 0)}};
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const QVariantList task = tasks.at(i).toList();
        QCOMPARE(task.size(), 3);
        // The types are checked as well as the values, because toUInt(), toPoint() and toFloat()
        // would also convert from other types.
        QCOMPARE(task.at(0).typeId(), QMetaType::UInt);
        QCOMPARE(task.at(0).toUInt(), expected.at(i).first->elementId());
        QCOMPARE(task.at(1).typeId(), QMetaType::QPoint);
        QCOMPARE(task.at(1).toPoint(), expected.at(i).second);
        QCOMPARE(task.at(2).typeId(), QMetaType::Float);
        QCOMPARE(task.at(2).toFloat(), 0.625f);
    }
    // Listing the tooth must leave the stroke's own colour as it was.
    QCOMPARE(middle->brushQColor(), QColor(Qt::red));
}

void TestDesignTeeth::numberedToothGetsItsFill_data()
{
    newFillRows();
}

void TestDesignTeeth::numberedToothGetsItsFill()
{
    QFETCH(bool, simulationShown);
    QFETCH(bool, photoOnTheTeeth);

    QVERIFY(showSimulation(simulationShown));
    if (photoOnTheTeeth)
        QVERIFY(addPhotographedTooth());
    // Drawn without a number, so the fill expected further down can come only from the numbering.
    // The spy starts after the drawing for the same reason.
    const std::shared_ptr<Stroke> tooth = addTooth({{0, 280}, QString()});
    QSignalSpy done(m_page.canvas(), &VellumItem::renderTaskDone);

    m_controller->setToothTagForStroke(tooth->elementId(), 21);
    QCOMPARE(tooth->toothTag(), QStringLiteral("21"));
    const AABB defaults = ToothDefaults::forToothTag(QStringLiteral("21"));
    QVERIFY(tooth->initialBoundingBox().center == defaults.center);
    QVERIFY(tooth->initialBoundingBox().offset == defaults.offset);
    const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*tooth);
    QVERIFY(fill);
    QCOMPARE(fill->isActive(), simulationShown);
    // One fit, for this tooth alone. In the photo row it is another tooth, 11, that shows the
    // photo, and that is enough to leave the new one unfitted.
    QCOMPARE(m_page.fittedTextures(done), photoOnTheTeeth ? QList<int>() : QList<int>{int(tooth->elementId())});

    // The design layer reports its fills' texture changes, once however often a tooth is
    // numbered.
    m_controller->setToothTagForStroke(tooth->elementId(), 22);
    QCOMPARE(tooth->toothTag(), QStringLiteral("22"));
    // Renumbering keeps the same fill object and does not attach a second one.
    QVERIFY(SimulationComponent::ofStroke(*tooth) == fill);
    QSignalSpy textures(designLayer().get(), &DesignLayer::simulationComponentTextureUpdated);
    Q_EMIT tooth->simulationComponentTextureUpdated(tooth->elementId());
    QCOMPARE(textures.size(), 1);
}

void TestDesignTeeth::numberedToothArrivingWithoutFillGetsOne_data()
{
    newFillRows();
}

void TestDesignTeeth::numberedToothArrivingWithoutFillGetsOne()
{
    QFETCH(bool, simulationShown);
    QFETCH(bool, photoOnTheTeeth);

    QVERIFY(showSimulation(simulationShown));
    if (photoOnTheTeeth)
        QVERIFY(addPhotographedTooth());
    QSignalSpy requested(m_controller.get(), &GMDesignController::toothIdentifierRequested);
    QSignalSpy done(m_page.canvas(), &VellumItem::renderTaskDone);
    // Both spies are in place before this line, since the arrival of the tooth sets off everything
    // that is checked.
    const std::shared_ptr<Stroke> tooth = addTooth({{0, 280}, QStringLiteral("13")});

    QCOMPARE(requested.size(), 0);
    QCOMPARE(tooth->toothTag(), QStringLiteral("13"));
    const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*tooth);
    QVERIFY(fill);
    QCOMPARE(fill->isActive(), simulationShown);
    QCOMPARE(m_page.fittedTextures(done), photoOnTheTeeth ? QList<int>() : QList<int>{int(tooth->elementId())});
}

void TestDesignTeeth::elementsThatAreNoToothChangeNothing()
{
    // The proportion guide is a stroke of the content layer, but no tooth.
    const std::shared_ptr<ProportionGuide> guide = m_controller->proportionGuide();
    QVERIFY(guide);
    // The guide may have children of its own, so the count is compared before and after instead of
    // with zero.
    const int guideChildren = int(guide->children().size());
    QSignalSpy requested(m_controller.get(), &GMDesignController::toothIdentifierRequested);
    QSignalSpy done(m_page.canvas(), &VellumItem::renderTaskDone);
    // Typed as ElementId so that the braced list below has a single element type.
    const ElementId unknown = 0xfffffff0;

    // Each way into the numbering code is tried with an id that should match no element and with
    // the id of a stroke that is not a tooth.
    for (const ElementId id : {unknown, guide->elementId()}) {
        m_controller->setToothTagForStroke(id, 21);
        Q_EMIT selectTool()->strokeClosedChanged(id, true);
        Q_EMIT m_controller->toothRequiresIdentification(id);
        Q_EMIT m_controller->uncompleteToothWasAdded(id);
    }
    QVERIFY(guide->toothTag().isEmpty());
    QCOMPARE(int(guide->children().size()), guideChildren);
    QCOMPARE(requested.size(), 0);
    QCOMPARE(m_page.fittedTextures(done), QList<int>());
}

void TestDesignTeeth::orderingFollowsTheNumbers()
{
    // The upper right teeth are drawn in front of the upper left ones, central incisors last.
    const std::shared_ptr<Stroke> first = addTooth({{-30, 280}, QStringLiteral("11")});
    const std::shared_ptr<Stroke> second = addTooth({{30, 280}, QStringLiteral("21")});
    // Tooth 21 was added second yet stands directly before 11, so the order was already set by
    // number on arrival.
    QCOMPARE(designLayer()->children().indexOf(second), designLayer()->children().indexOf(first) - 1);
    {
        // Writing the tags directly leaves the order as it is; 26 now stands after 16 until the
        // ordering is asked for.
        const SceneLock lock(m_page.shownScene());
        first->setUserTag(QStringLiteral("26"));
        second->setUserTag(QStringLiteral("16"));
    }

    m_controller->ensureToothOrdering();
    // The difference turns from -1 to +1: the stroke now numbered 16 stands directly after the one
    // numbered 26.
    QCOMPARE(designLayer()->children().indexOf(second), designLayer()->children().indexOf(first) + 1);
}

QTEST_MAIN(TestDesignTeeth)
#include "tst_designteeth.moc"
