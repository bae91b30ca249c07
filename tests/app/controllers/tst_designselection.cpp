/*
 * Runs the design page's controller against a real canvas and scene and checks what it reports
 * about the selection and what it changes. Each test starts with a new controller, a shown page
 * and a camera that is moved and zoomed; it adds strokes, selects them and calls the controller
 * directly, by property or by method name. Results are read from signal spies, from the scene and
 * from the canvas's tools and draw context. The scene is changed under a SceneLock, and the case
 * must be started before the controller is made and ended only after the controller is gone.
 */
#include "DesignPageFixture.h"

#include "../../support/ImageTextures.h"
#include "controllers/GMObjectPropertyController.h"

#include "render/LongTapEvent.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DesignLayer.h"
#include "scene/Layer.h"
#include "scene/RulerDimension.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/NewRulerDimensionCommand.h"
#include "tools/SelectTransformTool.h"
#include "tools/SimulationTool.h"
#include "tools/ToolManager.h"
#include "tools/UndoStack.h"

using namespace LibVellum;
using designpagetest::DesignPage;

namespace {

// How one selected stroke looks.
struct StrokeLook
{
    // Left invalid by default, which addStroke turns into white, so a default look is a white
    // stroke of radius 1 and style 1.
    QColor color;
    float radius = 1.0f;
    int style = 1;
    bool transparent = false;
};

using StrokeLooks = QList<StrokeLook>;

// A camera that neither centres the scene nor shows it at scale 1.
const Vector2 CameraPosition(30.0f, 40.0f);
// With the camera at the origin and a zoom of 1, a conversion that forgot either of them would
// still give the right rectangle.
constexpr float CameraZoom = 1.5f;

} // namespace

// Qt Test stores column values by metatype, which lets one column carry a whole list of looks. The
// macro has to stand at global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(StrokeLooks)

// The design page's controller and the selection of the shown scene: where the selection lies on
// the canvas, how the selected strokes look, the brush of new strokes, the point editing of the
// selection tool, removing an element and a long tap on a ruler.
class TestDesignSelection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this pair once around the whole run, and init and cleanup around each test and
    // each data row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void withoutCanvas();
    void selectionBoundsInItemCoordinates();
    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // for each row.
    void appearancePreview_data();
    void appearancePreview();
    void brushReachesTheDrawContext();
    void sizeEditorFollowsOneSelectedStroke_data();
    void sizeEditorFollowsOneSelectedStroke();
    void pointEditingOnlyWithTheSelectionTool_data();
    void pointEditingOnlyWithTheSelectionTool();
    void manipulatorLayerHiddenAlone();
    void deletedElementComesBackWithUndo();
    void longTappedRulerGivesItsLabelOnScreen();

private:
    // Takes the scene's lock itself; the tests call it with no lock held.
    std::shared_ptr<Stroke> addStroke(const Vector2 &from, const Vector2 &to, const StrokeLook &look = {}) const;
    void select(const SceneElement::List &elements) const;

    // Stays open for the whole run, while cases start and end with each test.
    DesignPage m_page;
    // Made in init and dropped in cleanup, so a brush or colour set on it in one row is not
    // carried into the next by the controller.
    std::unique_ptr<GMDesignController> m_controller;
};

void TestDesignSelection::initTestCase()
{
    // If this fails, Qt Test runs none of the tests, so they need not check the page again.
    QVERIFY(m_page.open());
    // The ruler's end caps and label background, as the application registers them.
    QVERIFY(registerImageTextures({{RulerDimension::NormalTextureKey, QStringLiteral(":/MeasureTool/Ruler_manip.png")},
                                   {RulerDimension::CompactTextureKey, QStringLiteral(":/Manip/rotateHandle.png")},
                                   {RulerDimension::LabelTextureKey,
                                    QStringLiteral(":/Manip/manipButtonGeneric.png")}}));
}

void TestDesignSelection::cleanupTestCase()
{
    m_page.close();
}

// Order matters here: the case is started, the controller is made, the page is shown through it,
// and then the camera is set on the view that the shown page has. A failure stops the test from
// running at all.
void TestDesignSelection::init()
{
    QVERIFY(m_page.startCase());
    m_controller = m_page.controller();
    QVERIFY(DesignPage::show(*m_controller));
    m_page.canvas()->drawContext()->changeActiveView([](SceneView &view) {
        view.setPosition(CameraPosition, false);
        view.setZoom(CameraZoom, false);
    });
    // Draws once with the new camera, so that each test begins from a drawn scene.
    m_page.window().frame();
}

// Runs after a failed test as well, so the next one still starts with a new case. The controller
// is released before its case ends.
void TestDesignSelection::cleanup()
{
    m_controller.reset();
    QVERIFY(m_page.endCase());
}

// Builds a straight stroke of two points and puts it in the first design layer of the active
// content layer. The path is filled before the stroke joins the scene, so the lock is held only
// from there on.
std::shared_ptr<Stroke> TestDesignSelection::addStroke(const Vector2 &from, const Vector2 &to,
                                                       const StrokeLook &look) const
{
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    auto stroke = std::make_shared<Stroke>();
    stroke->path()->append(from);
    stroke->path()->append(to);
    {
        const SceneLock lock(scene);
        // Needs at least one design layer: constFirst must not be called on an empty list.
        scene->activeContentLayer()->designLayers().constFirst()->addChild(stroke);
        stroke->setBrushQColor(look.color.isValid() ? look.color : QColor(Qt::white));
        stroke->setBrushRadius(look.radius);
        stroke->setBrushLineStyle(look.style);
        // Comes after the colour is set, so that the stroke has a colour to stash. The rows with a
        // transparent stroke expect the preview to show that stashed colour.
        if (look.transparent)
            stroke->setTransparent(true);
    }
    return stroke;
}

// Replaces the whole selection in one call. The controller's signals have arrived by the time this
// returns, as the tests read their spies straight afterwards without running the event loop.
void TestDesignSelection::select(const SceneElement::List &elements) const
{
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const SceneLock lock(scene);
    scene->setSelection(elements);
}

void TestDesignSelection::withoutCanvas()
{
    // A page that has not handed over its canvas yet reads the defaults and changes nothing.
    GMDesignController bare;
    // The application is set so that the canvas is the one thing this controller lacks.
    bare.setAppController(QVariant::fromValue(m_page.application()));
    QVERIFY(bare.selectionScreenBounds().isNull());
    QCOMPARE(bare.property("lineWeight").toDouble(), 1.0);
    QCOMPARE(bare.property("lineStyle").toInt(), 1);
    QCOMPARE(bare.property("previewColor").value<QColor>(), QColor(Qt::white));
    QCOMPARE(bare.property("previewLineWeight").toDouble(), 1.0);
    QCOMPARE(bare.property("previewLineStyle").toInt(), 1);
    QVERIFY(!bare.property("previewColorMixed").toBool());
    QVERIFY(!bare.property("previewLineStyleMixed").toBool());

    // Set up after the defaults are read, to count only what the calls below cause.
    QSignalSpy weight(&bare, &GMDesignController::lineWeightChanged);
    QSignalSpy removal(&bare, &GMDesignController::deleteRulerMeasureRequested);
    // Differs from the default of 1.0, as the style of 2 does from 1; setting the default again
    // would prove nothing, since there would be no change to announce.
    bare.setLineWeight(4.0);
    bare.setLineStyle(2);
    bare.toggleEditStrokePoints();
    bare.setManipLayerActive(false);
    bare.deleteElement(1);
    bare.updateUIOnScreen();
    auto dimension = std::make_shared<RulerDimension>(Vector2(0, 0), Vector2(10, 0));
    // The argument's type is matched by name with the slot's signature, so it carries its
    // namespace in spite of the using directive. The call gives false if no such method is found,
    // which the check would show.
    QVERIFY(QMetaObject::invokeMethod(&bare, "dimensionLongTapped", Q_ARG(LibVellum::RulerDimension *, dimension.get())));
    QCOMPARE(weight.size(), 0);
    QCOMPARE(removal.size(), 0);
}

// Takes the bounds from the signal, compares them with selectionScreenBounds, and then maps their
// corners back into the scene, where they must meet the bounds the scene itself reports.
void TestDesignSelection::selectionBoundsInItemCoordinates()
{
    QSignalSpy changed(m_controller.get(), &GMDesignController::selectionChanged);
    QSignalSpy preview(m_controller.get(), &GMDesignController::appearancePreviewChanged);
    QSignalSpy onScreen(m_controller.get(), &GMDesignController::sceneSelectedBoundsUpdated);

    // Nothing selected: a count of 0, and nothing for the page to place.
    QVERIFY(QMetaObject::invokeMethod(m_controller.get(), "selectionDidChange"));
    QCOMPARE(changed.size(), 1);
    // The signal carries the bounds first and the number of selected elements second.
    QCOMPARE(changed.at(0).at(1).toInt(), 0);
    m_controller->updateUIOnScreen();
    QCOMPARE(onScreen.size(), 0);

    const std::shared_ptr<Stroke> left = addStroke({-40, 10}, {0, 30});
    const std::shared_ptr<Stroke> right = addStroke({20, -20}, {60, 0});
    m_page.window().frame();
    // Drops the signal of the empty selection, so that entry 0 below is the one caused by select.
    changed.clear();
    preview.clear();
    // Two separate spies could not tell which signal came first. Both slots write to this one
    // list, so the comparison checks the order and also that each signal came exactly once.
    QList<QByteArray> order;
    connect(m_controller.get(), &GMDesignController::selectionChanged, this, [&order] { order.append("selection"); });
    connect(m_controller.get(), &GMDesignController::appearancePreviewChanged, this,
            [&order] { order.append("preview"); });
    select({left, right});
    QCOMPARE(order, (QList<QByteArray>{"selection", "preview"}));

    // Copied out under the lock, so that the comparisons run without holding it.
    QRectF sceneBounds;
    {
        const std::shared_ptr<Scene> scene = m_page.shownScene();
        const SceneLock lock(scene);
        sceneBounds = scene->selectionBounds();
    }
    // An empty rectangle would let the corner checks pass without proving much.
    QVERIFY(!sceneBounds.isEmpty());
    const QRectF bounds = changed.at(0).at(0).toRectF();
    QCOMPARE(changed.at(0).at(1).toInt(), 2);
    QCOMPARE(bounds, m_controller->selectionScreenBounds());

    // Back through the camera, the item's corners are the selection's corners in the scene.
    const std::shared_ptr<DrawContext> drawContext = m_page.canvas()->drawContext();
    const SceneView view = drawContext->activeRenderPanel()->view();
    const float scale = drawContext->contentScaleFactor();
    // The view counts in scaled units: item (10, 20) is view (20, 40). At a scale of 1 a missing
    // conversion would go unnoticed.
    QCOMPARE(scale, 2.0f);
    const auto toScene = [&view, scale](const QPointF &item) {
        const Vector2 scene = view.viewToScene(Vector2(float(item.x()) * scale, float(item.y()) * scale));
        return QPointF(scene.x, scene.y);
    };
    // Adds the distances in x and y. The way back runs through float arithmetic, so exact equality
    // cannot be asked for: an error of 0.0004 in x and 0.0005 in y passes.
    const auto near = [](const QPointF &a, const QPointF &b) { return (a - b).manhattanLength() < 1e-3; };
    // Each corner is compared with the corner of the same name, so a mapping that flipped an axis
    // would fail too.
    QVERIFY2(near(toScene(bounds.topLeft()), sceneBounds.topLeft()), qPrintable(QDebug::toString(bounds)));
    QVERIFY2(near(toScene(bounds.bottomRight()), sceneBounds.bottomRight()), qPrintable(QDebug::toString(bounds)));
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(designpagetest::WindowSize)).contains(bounds));

    // A zoom of the page places the attribute editor anew.
    m_controller->updateUIOnScreen();
    // The same call sent nothing while the selection was empty; with two strokes it sends the
    // bounds and the count.
    QCOMPARE(onScreen.size(), 1);
    QCOMPARE(onScreen.at(0).at(0).toRectF(), bounds);
    QCOMPARE(onScreen.at(0).at(1).toInt(), 2);
}

// Each row lists the strokes to select and the preview they must give. The first stroke supplies
// colour, weight and style, and the two mixed flags tell whether the others disagree. With no
// stroke selected, the brush is shown.
void TestDesignSelection::appearancePreview_data()
{
    QTest::addColumn<StrokeLooks>("strokes");
    QTest::addColumn<bool>("withPhoto");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("colorMixed");
    QTest::addColumn<double>("weight");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("styleMixed");

    // The brush of new strokes is (10, 20, 30), radius 3 and style 1.
    const QColor brush(10, 20, 30);
    const QColor red(200, 0, 0);
    const QColor blue(0, 0, 200);
    QTest::newRow("nothing selected") << StrokeLooks{} << false << brush << false << 3.0 << 1 << false;
    // A photo has no stroke look, so alone it counts as no selection. In the next row it stands
    // before the stroke in the selection and is passed over.
    QTest::newRow("photo only") << StrokeLooks{} << true << brush << false << 3.0 << 1 << false;
    QTest::newRow("photo and a stroke")
        << StrokeLooks{{red, 2.0f, 2, false}} << true << red << false << 2.0 << 2 << false;
    // The widths differ by 0.04, which counts as equal; the weight shown is the first stroke's
    // 2.0, not an average.
    QTest::newRow("widths within 0.05")
        << StrokeLooks{{red, 2.0f, 1, false}, {red, 2.04f, 1, false}} << false << red << false << 2.0 << 1 << false;
    // A difference of 0.06 counts as mixed. Widths have no flag of their own: they set the one for
    // the style, although both styles are 1 here.
    QTest::newRow("widths beyond 0.05")
        << StrokeLooks{{red, 2.0f, 1, false}, {red, 2.06f, 1, false}} << false << red << false << 2.0 << 1 << true;
    QTest::newRow("line styles differ")
        << StrokeLooks{{red, 2.0f, 1, false}, {red, 2.0f, 3, false}} << false << red << false << 2.0 << 1 << true;
    QTest::newRow("colours differ")
        << StrokeLooks{{red, 2.0f, 1, false}, {blue, 2.0f, 1, false}} << false << red << true << 2.0 << 1 << false;
    // The second stroke is not visible but was red before, so the colours agree and nothing is
    // mixed.
    QTest::newRow("transparent stroke by its stashed colour")
        << StrokeLooks{{red, 2.0f, 1, false}, {red, 2.0f, 1, true}} << false << red << false << 2.0 << 1 << false;
    // A transparent stroke still leads when it comes first: the preview is its stashed blue, and
    // the red stroke after it makes the colour mixed.
    QTest::newRow("transparent first stroke")
        << StrokeLooks{{blue, 5.0f, 2, true}, {red, 5.0f, 2, false}} << false << blue << true << 5.0 << 2 << false;
}

// Sets a known brush, builds the row's selection, selects a different stroke first and then the
// row's own, so that the preview has to be worked out anew.
void TestDesignSelection::appearancePreview()
{
    QFETCH(StrokeLooks, strokes);
    QFETCH(bool, withPhoto);
    QFETCH(QColor, color);
    QFETCH(bool, colorMixed);
    QFETCH(double, weight);
    QFETCH(int, style);
    QFETCH(bool, styleMixed);

    // No stroke in the rows has this colour or the radius 3, so a preview that wrongly fell back
    // to the brush would be seen.
    m_controller->setActiveColor(QColor(10, 20, 30));
    m_controller->setLineWeight(3.0);
    m_controller->setLineStyle(1);
    SceneElement::List selection;
    if (withPhoto) {
        const std::shared_ptr<Scene> scene = m_page.shownScene();
        const SceneLock lock(scene);
        selection.push_back(scene->activeContentLayer()->primaryPhoto());
    }
    // Strokes are 20 wide and start 30 apart: the first spans 0 to 20, the second 30 to 50.
    float offset = 0.0f;
    for (const StrokeLook &look : std::as_const(strokes)) {
        selection.push_back(addStroke({offset, 0}, {offset + 20, 20}, look));
        offset += 30.0f;
    }
    // What was selected before leaves nothing behind.
    select({addStroke({0, 50}, {20, 70}, {QColor(0, 150, 0), 7.0f, 2, false})});
    // Set up after the green stroke is selected, so its signal is not counted.
    QSignalSpy changed(m_controller.get(), &GMDesignController::appearancePreviewChanged);
    select(selection);
    // One signal is due even in the row with nothing selected, because giving up the green stroke
    // is a change as well.
    QCOMPARE(changed.size(), 1);

    QCOMPARE(m_controller->property("previewColor").value<QColor>(), color);
    QCOMPARE(m_controller->property("previewColorMixed").toBool(), colorMixed);
    QCOMPARE(m_controller->property("previewLineWeight").toDouble(), weight);
    QCOMPARE(m_controller->property("previewLineStyle").toInt(), style);
    QCOMPARE(m_controller->property("previewLineStyleMixed").toBool(), styleMixed);
}

// Sets each brush value through the controller and reads it back twice: from the draw context,
// which new strokes use, and from the controller's own getters.
void TestDesignSelection::brushReachesTheDrawContext()
{
    const std::shared_ptr<DrawContext> drawContext = m_page.canvas()->drawContext();
    QSignalSpy weight(m_controller.get(), &GMDesignController::lineWeightChanged);
    QSignalSpy style(m_controller.get(), &GMDesignController::lineStyleChanged);
    QSignalSpy preview(m_controller.get(), &GMDesignController::appearancePreviewChanged);

    m_controller->setLineWeight(4.5);
    QCOMPARE(drawContext->brushRadius(), 4.5f);
    // At least one signal is asked for, not exactly one: what counts is that a reader of the
    // property is told.
    QVERIFY(weight.size() >= 1);
    QVERIFY(preview.size() >= 1);
    QCOMPARE(m_controller->property("lineWeight").toDouble(), 4.5);
    QCOMPARE(m_controller->currentLineWeight().metaType(), QMetaType::fromType<double>());
    QCOMPARE(m_controller->currentLineWeight().toDouble(), 4.5);

    preview.clear();
    m_controller->setLineStyle(3);
    QCOMPARE(drawContext->lineStyle(), 3);
    QVERIFY(style.size() >= 1);
    QVERIFY(preview.size() >= 1);
    QCOMPARE(m_controller->property("lineStyle").toInt(), 3);
    // An unsigned number here, although the lineStyle property is read as an int above.
    QCOMPARE(m_controller->currentLineStyle().metaType(), QMetaType::fromType<uint>());
    QCOMPARE(m_controller->currentLineStyle().toUInt(), 3u);

    // The picker's colour is drawn opaque.
    preview.clear();
    // The alpha of 70 goes in and 255 must come out, with red, green and blue untouched.
    QVERIFY(m_controller->setProperty("activeColor", QColor(40, 50, 60, 70)));
    const Color4ub active = drawContext->activeColor();
    QCOMPARE(QColor(active.r, active.g, active.b, active.a), QColor(40, 50, 60, 255));
    QVERIFY(preview.size() >= 1);
    // Without a selection the previews show the new brush.
    QCOMPARE(m_controller->property("previewColor").value<QColor>(), QColor(40, 50, 60, 255));
    QCOMPARE(m_controller->property("previewLineWeight").toDouble(), 4.5);
    QCOMPARE(m_controller->property("previewLineStyle").toInt(), 3);

    // An edit changes the undo stack's index: the previews are read again.
    const std::shared_ptr<Stroke> stroke = addStroke({0, 0}, {10, 10});
    preview.clear();
    // The stroke was never selected, so the signal has to come from the undo step and not from a
    // changed selection.
    m_controller->deleteElement(stroke->elementId());
    QVERIFY(preview.size() >= 1);

    // Without the application the brush stays.
    m_controller->setAppController(QVariant());
    m_controller->setLineWeight(9.0);
    m_controller->setLineStyle(2);
    // The draw context is held by this test, so it can still be read after the controller has lost
    // the application. It must keep 4.5 and 3.
    QCOMPARE(drawContext->brushRadius(), 4.5f);
    QCOMPARE(drawContext->lineStyle(), 3);
}

// The last column is the number of sizeChanged signals expected for each signal from a tool: 1 for
// a lone stroke, otherwise 0.
void TestDesignSelection::sizeEditorFollowsOneSelectedStroke_data()
{
    QTest::addColumn<int>("strokes");
    QTest::addColumn<bool>("withPhoto");
    QTest::addColumn<int>("refreshes");

    QTest::newRow("one stroke") << 1 << false << 1;
    QTest::newRow("two strokes") << 2 << false << 0;
    QTest::newRow("a photo") << 0 << true << 0;
    QTest::newRow("nothing") << 0 << false << 0;
}

void TestDesignSelection::sizeEditorFollowsOneSelectedStroke()
{
    QFETCH(int, strokes);
    QFETCH(bool, withPhoto);
    QFETCH(int, refreshes);

    SceneElement::List selection;
    for (int i = 0; i < strokes; ++i)
        selection.push_back(addStroke({float(30 * i), 0}, {float(30 * i + 20), 20}));
    if (withPhoto) {
        const std::shared_ptr<Scene> scene = m_page.shownScene();
        const SceneLock lock(scene);
        selection.push_back(scene->activeContentLayer()->primaryPhoto());
    }
    select(selection);

    auto *sizes = m_controller->property("objectPropertyController").value<GMObjectPropertyController *>();
    QVERIFY(sizes);
    // Set up after the selection is made, so that a refresh caused by selecting is not counted.
    QSignalSpy sized(sizes, &GMObjectPropertyController::sizeChanged);
    // A transform by the selection tool, then a stroke the simulation tool changed.
    auto *selectTool = qobject_cast<SelectTransformTool *>(
        m_page.canvas()->toolManager()->toolAt(ToolManager::SelectRow).get());
    QVERIFY(selectTool);
    // Emitted directly in place of a real drag: the test is about the controller's connection to
    // the tool, not about the tool.
    Q_EMIT selectTool->selectionBoundsChanged();
    QCOMPARE(sized.size(), refreshes);
    auto *simulation =
        qobject_cast<SimulationTool *>(m_page.canvas()->toolManager()->toolAt(ToolManager::SimulationRow).get());
    QVERIFY(simulation);
    Q_EMIT simulation->strokeWasModified();
    // A running total: with one stroke it goes from 1 to 2, and in the other rows it stays at 0.
    QCOMPARE(sized.size(), 2 * refreshes);
}

void TestDesignSelection::pointEditingOnlyWithTheSelectionTool_data()
{
    QTest::addColumn<int>("toolRow");
    QTest::addColumn<bool>("toggles");

    QTest::newRow("selection tool") << int(ToolManager::SelectRow) << true;
    QTest::newRow("tooth tool") << int(ToolManager::ToothRow) << false;
    QTest::newRow("shape tool") << int(ToolManager::ShapeRow) << false;
}

void TestDesignSelection::pointEditingOnlyWithTheSelectionTool()
{
    QFETCH(int, toolRow);
    QFETCH(bool, toggles);

    ToolManager *tools = m_page.canvas()->toolManager();
    auto *selectTool = qobject_cast<SelectTransformTool *>(tools->toolAt(ToolManager::SelectRow).get());
    QVERIFY(selectTool);
    // The toggle below is judged from this state, so the mode has to be off at the start.
    QVERIFY(!selectTool->addRemoveMode());
    QVERIFY(tools->activateToolAt(toolRow));
    // Set up after the tool is switched, so that signals from the switch are left out.
    QSignalSpy customize(m_controller.get(), &GMDesignController::isCustomizeStrokeActiveChanged);

    m_controller->toggleEditStrokePoints();
    QCOMPARE(selectTool->addRemoveMode(), toggles);
    QCOMPARE(customize.size(), toggles ? 1 : 0);
    // Turns the mode off again for the selection tool; for the other tools it was never on and
    // must stay off.
    m_controller->toggleEditStrokePoints();
    QVERIFY(!selectTool->addRemoveMode());
}

void TestDesignSelection::manipulatorLayerHiddenAlone()
{
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    std::shared_ptr<Layer> manipulators;
    // An empty stroke is enough, as only its active flag is read.
    auto handle = std::make_shared<Stroke>();
    {
        const SceneLock lock(scene);
        manipulators = scene->activeContentLayer()->manipLayer();
        manipulators->addChild(handle);
    }
    QVERIFY(manipulators->isActive());

    // A mouth-shadow slider pressed, then released.
    m_controller->setManipLayerActive(false);
    QVERIFY(!manipulators->isActive());
    // Only the layer's own flag may change. If the handles were switched off too, showing the
    // layer again would have to know which of them had been active.
    QVERIFY(handle->isActive());
    m_controller->setManipLayerActive(true);
    QVERIFY(manipulators->isActive());
}

void TestDesignSelection::deletedElementComesBackWithUndo()
{
    // This pointer keeps the stroke alive after it is deleted, so its id can still be asked for.
    const std::shared_ptr<Stroke> stroke = addStroke({0, 0}, {10, 10});
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    const std::shared_ptr<DesignLayer> design = scene->activeContentLayer()->designLayers().constFirst();
    const auto undoIndex = [&scene] {
        const SceneLock lock(scene);
        return scene->undoStack()->index();
    };
    const int before = undoIndex();
    // Searches the layer's own children; the look-up by id is checked separately below.
    const auto inDesignLayer = [&design, &stroke] {
        const SceneElement::List children = design->children();
        return std::find(children.begin(), children.end(), stroke) != children.end();
    };

    // An id of no element is no step.
    m_controller->deleteElement(stroke->elementId() + 1000);
    QCOMPARE(undoIndex(), before);
    QVERIFY(inDesignLayer());

    m_controller->deleteElement(stroke->elementId());
    QCOMPARE(undoIndex(), before + 1);
    QVERIFY(!inDesignLayer());
    QVERIFY(!scene->activeContentLayer()->elementById(stroke->elementId()));

    m_controller->undo();
    QVERIFY(inDesignLayer());
    // Compares pointers: undo has to bring back the same object, not a copy of it.
    QCOMPARE(scene->activeContentLayer()->elementById(stroke->elementId()), stroke);
}

// Puts the label at a position where rounding and cutting give different pixels, then sends a long
// tap to the scene and checks the point and the id in the controller's request.
void TestDesignSelection::longTappedRulerGivesItsLabelOnScreen()
{
    const std::shared_ptr<Scene> scene = m_page.shownScene();
    auto dimension = std::make_shared<RulerDimension>(Vector2(-60, 30), Vector2(90, 70));
    {
        const SceneLock lock(scene);
        dimension->invalidate();
        // The ruler enters the scene through the undo stack, by its own command, instead of being
        // added to a layer directly.
        scene->undoStack()->push(std::make_shared<NewRulerDimensionCommand>(scene.get(), dimension));
    }
    m_page.window().frame();
    const std::shared_ptr<ControlPointVersioned> label = dimension->labelHandle();
    QVERIFY(label);

    // The label's own place on screen, in the item's coordinates.
    const std::shared_ptr<DrawContext> drawContext = m_page.canvas()->drawContext();
    const float scale = drawContext->contentScaleFactor();
    // The handle's origin in the view, divided by the content scale: view (150, 90) at scale 2 is
    // item (75, 45).
    const auto labelOnItem = [&label, scale] {
        const Vector2 view = label->mapToView(Vector2(0, 0));
        return QPointF(view.x / scale, view.y / scale);
    };
    // Draws a frame after each move, so the next measurement is taken from a drawn scene.
    const auto moveCamera = [this, &drawContext](const QPointF &delta) {
        drawContext->changeActiveView(
            [&delta](SceneView &view) { view.translate(Vector2(float(delta.x()), float(delta.y())), false); });
        m_page.window().frame();
    };
    // The camera moves the label three quarters past whole pixels, where rounding and cutting
    // the fraction part ways.
    const QPointF start = labelOnItem();
    // A trial step that measures how far the label travels for one unit of camera movement. No
    // zoom, scale or direction has to be assumed.
    moveCamera({1, 1});
    const QPointF perUnit = labelOnItem() - start;
    // Both values are divisors below.
    QVERIFY(perUnit.x() != 0 && perUnit.y() != 0);
    const QPointF moved = labelOnItem();
    // Gives the camera step that brings the fraction to 0.75. With the label at 10.2 and -0.5 per
    // unit it is 0.55 / -0.5 = -1.1, which moves the label by 0.55 to 10.75.
    const auto toThreeQuarters = [](double at, double per) { return (0.75 - (at - std::floor(at))) / per; };
    moveCamera({toThreeQuarters(moved.x(), perUnit.x()), toThreeQuarters(moved.y(), perUnit.y())});
    const QPointF onItem = labelOnItem();
    // Leaves room for float error. Any fraction above 0.5 will do: 10.75 rounds to 11 but is cut
    // to 10.
    QVERIFY2(onItem.x() - std::floor(onItem.x()) > 0.6 && onItem.y() - std::floor(onItem.y()) > 0.6,
             qPrintable(QDebug::toString(onItem)));

    QSignalSpy requested(m_controller.get(), &GMDesignController::deleteRulerMeasureRequested);
    LongTapEvent tap;
    tap.setTarget(dimension);
    // sendEvent delivers at once and returns what the receiver answers, so the request can be
    // checked on the next line.
    QVERIFY(QCoreApplication::sendEvent(scene.get(), &tap));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(1).toUInt(), uint(dimension->elementId()));

    // Whole pixels, towards zero.
    const QPoint expected(int(onItem.x()), int(onItem.y()));
    QCOMPARE(requested.at(0).at(0).toPoint(), expected);
    QVERIFY(QRect(QPoint(0, 0), designpagetest::WindowSize).contains(expected));
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestDesignSelection)
#include "tst_designselection.moc"
