/*
 * Drives the export page's controller over generated cases on a real canvas and compares panels,
 * switches and stored designs with what is expected. A test stores its variations first; showPage
 * then builds a controller that loads the first one into panel 0, and split adds the second panel.
 * Loading finishes later than the call that starts it, so the helpers wait for a new scene pointer
 * or a signal before anything is compared. The page and its canvas serve the whole run, while a
 * case is started and ended around each test, and cleanup brings the canvas back to one panel.
 */
#include "DesignPageFixture.h"

#include "GMAnalyticsClient.h"
#include "QMixpanel.h"
#include "QMixpanelEvent.h"

#include "controllers/GMExportViewController.h"
#include "controllers/PanelLayoutItem.h"
#include "controllers/models/GMSnapshotListModel.h"
#include "storage/GMCaseCalibrationInfo.h"

#include "render/RenderTask.h"
#include "scene/ElementId.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/ProportionGuide.h"
#include "scene/SimulationComponent.h"
#include "scene/Stroke.h"
#include "tools/PathMoveCommand.h"
#include "tools/SceneView.h"
#include "tools/ToolManager.h"

#include <QNetworkAccessManager>
#include <QThread>

#include <functional>

using namespace LibVellum;
using designpagetest::DesignPage;

namespace {

// None stands for the single layout that showPage has already set, so the split helper returns at
// once for it.
enum class Split { None, Horizontal, Vertical };

// Where a tooth of a design is drawn: its outline and place, and its fill's place and size.
struct ToothGeometry
{
    QList<Vector2> outline;
    Vector2 position;
    // Stays false for a stroke without a simulation component, and the two fill fields below are
    // then never assigned. A fill that appears or goes counts as a change even where the outline
    // is the same.
    bool hasFill = false;
    Vector2 fillPosition;
    Vector2 fillScale;

    // Compares member by member, so a field added to the struct joins the comparison in
    // changedTeeth without further work.
    bool operator==(const ToothGeometry &other) const = default;
};

// The teeth of the scene's active design layer by tooth number.
QMap<QString, ToothGeometry> teethOf(const std::shared_ptr<Scene> &scene)
{
    QMap<QString, ToothGeometry> teeth;
    // Held for the whole walk, so that the strokes, their paths and their fills are read as one
    // state of the scene.
    const SceneLock lock(scene);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    const std::shared_ptr<DesignLayer> design = layer->designLayers().value(layer->activeDesignLayerIndex());
    for (const SceneElement::Pointer &child : design->children()) {
        const auto stroke = std::dynamic_pointer_cast<Stroke>(child);
        // Strokes without a tooth number are left out: under the empty key they would overwrite
        // one another in the map.
        if (!stroke || stroke->toothTag().isEmpty())
            continue;
        ToothGeometry tooth;
        tooth.outline = stroke->path()->points();
        tooth.position = stroke->position();
        if (const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*stroke)) {
            tooth.hasFill = true;
            tooth.fillPosition = fill->position();
            tooth.fillScale = fill->scale();
        }
        // The tooth number is the key, so of two strokes with the same number the later child is
        // the one that remains.
        teeth.insert(stroke->toothTag(), tooth);
    }
    return teeth;
}

// The teeth that differ between the two, by tooth number; empty when they agree.
QStringList changedTeeth(const QMap<QString, ToothGeometry> &before, const QMap<QString, ToothGeometry> &after)
{
    QStringList changed;
    for (auto tooth = before.cbegin(); tooth != before.cend(); ++tooth) {
        // A tooth missing from the second map comes back as a default ToothGeometry. Its empty
        // outline differs from a drawn one, so removed teeth are reported here and the second loop
        // only has to find the added ones.
        if (after.value(tooth.key()) != tooth.value())
            changed.append(tooth.key());
    }
    for (const QString &tag : after.keys()) {
        if (!before.contains(tag))
            changed.append(tag);
    }
    return changed;
}

} // namespace

// The export page's panels on a generated case in a real window: their layouts and geometry,
// the variation each panel shows and how the panels of a split follow each other.
class TestGMExportViewController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these four by name: the first two run once around the whole class, the other
    // two around each test function and each of its data rows.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void layoutItemPastTheEnd();
    void panelGeometry_data();
    void panelGeometry();
    void panelWithoutLayoutItemKeepsItsPlace();
    void horizontalSplitShowsPhotoAndSimulation();
    void horizontalSplitShowsTheDesign_data();
    void horizontalSplitShowsTheDesign();
    void variationSwitchKeepsTheSwitchedPanelsSwitches();
    void unreadableVariationGetsFreshScene();
    void panelsFollowEachOther_data();
    void panelsFollowEachOther();
    void activePanelNeverFollows();
    void variationSwitchKeepsViewState();
    void missingVariationRow_data();
    void missingVariationRow();
    void measurementScale_data();
    void measurementScale();
    void pageLifeCycle();
    void simulationViewMode_data();
    void simulationViewMode();
    void shownDesignKeepsItsGeometry_data();
    void shownDesignKeepsItsGeometry();
    void designComesBackAsSaved();

private:
    // The design page's new variation as the page leaves it, stored when the page goes: the
    // default smile with its fills, then what edit does on the page (false when it could not).
    // The id of the variation shown last.
    QString designFromDesignPage(const std::function<bool(GMDesignController &)> &edit = {}) const;
    // Reads through the case file and not from a panel, so it shows what the pages have written. A
    // failed read gives an empty map; as the second argument of changedTeeth that reports each
    // tooth as changed, so it cannot pass for agreement.
    QMap<QString, ToothGeometry> storedTeeth(const QString &sceneId) const;
    // Stored variations "a", "b", ... with a simulation layer each; their ids.
    QStringList addVariations(int count) const;
    // Stored designs "a", "b", ... with a central incisor each, and a simulation layer where
    // the flag is set, else none, as a design whose simulation was never used; their ids.
    QStringList addDesigns(const QList<bool> &simulated) const;
    // Does the work of the two functions above, one variation for each flag. An empty list means
    // that saving failed or a scene is not in the store, which is why the tests check the result
    // before they go on.
    QStringList storeVariations(const QList<bool> &simulated, bool withTooth) const;
    // The focus panel's switches, read with that panel focused: guides, measures, simulation
    // layer present, simulation shown, design layers shown.
    QList<bool> panelSwitches(int index) const;
    // A controller on the page's canvas that shows the case's first variation in panel 0.
    std::unique_ptr<GMExportViewController> showPage() const;
    // False when the new layout or the reloaded left scene has not arrived within the ten seconds
    // of each wait.
    bool split(GMExportViewController &controller, Split split) const;
    std::shared_ptr<Scene> panelScene(int index) const;
    std::shared_ptr<RenderPanel> panel(int index) const;

    // Declared before the controller, so it is destroyed after it, and the canvas the controller
    // was given outlives it.
    DesignPage m_page;
    std::unique_ptr<GMExportViewController> m_controller;
};

void TestGMExportViewController::initTestCase()
{
    QVERIFY(m_page.open());
}

void TestGMExportViewController::cleanupTestCase()
{
    m_page.close();
}

void TestGMExportViewController::init()
{
    QVERIFY(m_page.startCase());
}

void TestGMExportViewController::cleanup()
{
    // Also reached when a check failed halfway, with the controller still in place. Tests that
    // take the page down themselves reset the pointer, so viewWillDisappear is not run a second
    // time here.
    if (m_controller) {
        m_controller->viewWillDisappear();
        m_controller.reset();
    }
    const std::shared_ptr<DrawContext> drawContext = m_page.canvas()->drawContext();
    // Panels go from the last one down, so panel 0 remains and no index shifts under the loop:
    // with two panels only index 1 is removed.
    while (drawContext->renderPanelCount() > 1)
        drawContext->removeRenderPanel(drawContext->renderPanelCount() - 1);
    drawContext->setActiveRenderPanelIndex(0);
    m_page.canvas()->setRenderingEnabled(true);
    // panelGeometry leaves another scale and item size behind on the shared canvas; without these
    // two resets the next test would start from them.
    m_page.canvas()->setBufferScalingFactor(1.0f);
    m_page.canvas()->setSize(QSizeF(designpagetest::WindowSize));
    QVERIFY(m_page.endCase());
}

QStringList TestGMExportViewController::addVariations(int count) const
{
    return storeVariations(QList<bool>(count, true), false);
}

QStringList TestGMExportViewController::addDesigns(const QList<bool> &simulated) const
{
    return storeVariations(simulated, true);
}

QStringList TestGMExportViewController::storeVariations(const QList<bool> &simulated, bool withTooth) const
{
    const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
    QStringList ids;
    for (qsizetype i = 0; i < simulated.size(); ++i) {
        const std::shared_ptr<Scene> scene = designpagetest::squareToothDesign(*caseFile, simulated.at(i), withTooth);
        // The names count up from "a" by the position in the list: index 0 gives "a", index 1
        // gives "b".
        ids.append(caseFile->addScene({scene}, QString(QChar(u'a' + int(i)))));
    }
    if (!documentcontrollertest::finished(caseFile->save(true)))
        return {};
    for (const QString &id : std::as_const(ids)) {
        // An id only shows that the case knows the scene. The store is asked as well, since the
        // tests go on to read these scenes back from it.
        if (!m_page.hasStoredScene(id))
            return {};
    }
    return ids;
}

std::unique_ptr<GMExportViewController> TestGMExportViewController::showPage() const
{
    auto controller = std::make_unique<GMExportViewController>();
    controller->setAppController(QVariant::fromValue(m_page.application()));
    controller->setRenderItem(QVariant::fromValue(m_page.canvas()));
    // Panel 0 may already hold a scene, so the wait below is for a different pointer and not just
    // for some scene.
    const std::shared_ptr<Scene> before = panelScene(0);
    controller->initSceneContent();
    if (!QTest::qWaitFor([this, &before] { return panelScene(0) && panelScene(0) != before; }, 10000))
        return {};
    controller->viewDidAppear();
    // Gives each test that uses this helper the same starting point, one panel, before it chooses
    // a split.
    controller->setLayoutSingle();
    return controller;
}

bool TestGMExportViewController::split(GMExportViewController &controller, Split split) const
{
    if (split == Split::None)
        return true;
    // The spy and the old scene pointer are taken before the layout is set: a signal sent from
    // inside the call would otherwise be missed, and the reload of the left panel could not be
    // told from the old scene.
    QSignalSpy changed(&controller, &GMExportViewController::layoutChanged);
    const std::shared_ptr<Scene> left = panelScene(0);
    if (split == Split::Horizontal)
        controller.setLayoutHSplit();
    else
        controller.setLayoutVSplit();
    if (!QTest::qWaitFor([&changed] { return !changed.isEmpty(); }, 10000))
        return false;
    // The horizontal split also reads the first variation into the left panel again.
    return split == Split::Vertical || QTest::qWaitFor([this, &left] { return panelScene(0) != left; }, 10000);
}

QList<bool> TestGMExportViewController::panelSwitches(int index) const
{
    // The controller's getters answer for the focus panel only, so the focus is moved to the asked
    // panel and put back afterwards. Tests can therefore still check focusPanel after a call to
    // this helper.
    const int focused = m_controller->focusPanel();
    m_controller->setFocusPanel(uint(index));
    const QList<bool> switches{m_controller->guidesLayerActive(), m_controller->measuresLayerActive(),
                               m_controller->hasSimulationLayer(), m_controller->simulationLayerActive(),
                               m_controller->designLayersActive()};
    m_controller->setFocusPanel(uint(focused));
    return switches;
}

std::shared_ptr<Scene> TestGMExportViewController::panelScene(int index) const
{
    const std::shared_ptr<RenderPanel> shown = panel(index);
    return shown ? shown->scene() : nullptr;
}

std::shared_ptr<RenderPanel> TestGMExportViewController::panel(int index) const
{
    const std::shared_ptr<DrawContext> drawContext = m_page.canvas()->drawContext();
    // Null past the last panel, so panelScene answers null too, and a test may ask for panel 1
    // before a split has added it.
    return index < drawContext->renderPanelCount() ? drawContext->renderPanel(index) : nullptr;
}

void TestGMExportViewController::layoutItemPastTheEnd()
{
    // The layouts exist on a bare controller; no canvas, application or case is set here.
    const GMExportViewController controller;
    const QList<const PanelLayout *> layouts = controller.layouts();
    QCOMPARE(layouts.size(), 3);
    QCOMPARE(layouts.at(1)->name(), QStringLiteral("Horizontal Split"));
    QVERIFY(layouts.at(1)->itemAtIndex(1));
    // Besides silencing the warning, ignoreMessage fails the test when the message does not come,
    // so both the null result and the warning are checked.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("has no item 2")));
    QCOMPARE(layouts.at(1)->itemAtIndex(2), nullptr);
}

void TestGMExportViewController::panelGeometry_data()
{
    QTest::addColumn<Split>("split");
    QTest::addColumn<QSizeF>("itemSize");
    QTest::addColumn<float>("scaling");
    QTest::addColumn<QList<QRect>>("rects");

    QTest::newRow("single") << Split::None << QSizeF(1000, 600) << 1.0f << QList<QRect>{{0, 0, 1000, 600}};
    // The rectangles are the item size times the scaling factor: 1000 by 600 at 2 gives 2000 by
    // 1200.
    QTest::newRow("single, scaled twice") << Split::None << QSizeF(1000, 600) << 2.0f
                                          << QList<QRect>{{0, 0, 2000, 1200}};
    // Half of 1001 is truncated, for the place as for the width.
    QTest::newRow("horizontal split") << Split::Horizontal << QSizeF(1001, 600) << 1.0f
                                      << QList<QRect>{{0, 0, 500, 600}, {500, 0, 500, 600}};
    // Scaling comes before halving: 1001 times 2 is 2002, and its half is 1001, with nothing
    // truncated. Halving first would give 500 and then 1000.
    QTest::newRow("horizontal split, scaled twice") << Split::Horizontal << QSizeF(1001, 600) << 2.0f
                                                    << QList<QRect>{{0, 0, 1001, 1200}, {1001, 0, 1001, 1200}};
    // Panel 0 takes the place at y = 300 and panel 1 the one at y = 0, each 600 / 2 = 300 high.
    QTest::newRow("vertical split") << Split::Vertical << QSizeF(1000, 600) << 1.0f
                                    << QList<QRect>{{0, 300, 1000, 300}, {0, 0, 1000, 300}};
}

void TestGMExportViewController::panelGeometry()
{
    QFETCH(Split, split);
    QFETCH(QSizeF, itemSize);
    QFETCH(float, scaling);
    QFETCH(QList<QRect>, rects);

    QVERIFY(!addVariations(1).isEmpty());
    m_controller = showPage();
    QVERIFY(m_controller);
    QVERIFY(this->split(*m_controller, split));
    // The size and the scale change after the split, so the rectangles set during the split are
    // out of date and have to be worked out again by the call below.
    m_page.canvas()->setSize(itemSize);
    m_page.canvas()->setBufferScalingFactor(scaling);
    QCOMPARE(m_page.canvas()->bufferScalingFactor(), scaling);
    // The size handed over is deliberately 1 by 1, while the expected rectangles follow the
    // canvas. The test fails if the geometry is taken from the argument.
    m_controller->windowSizeUpdated(QSize(1, 1));

    QCOMPARE(m_page.canvas()->drawContext()->renderPanelCount(), rects.size());
    for (int i = 0; i < rects.size(); ++i) {
        QCOMPARE(panel(i)->rect(), rects.at(i));
        // The tag has to match the panel's index, in the single layout as in both splits.
        QCOMPARE(panel(i)->tag(), i);
    }
}

void TestGMExportViewController::panelWithoutLayoutItemKeepsItsPlace()
{
    m_controller = std::make_unique<GMExportViewController>();
    m_controller->setRenderItem(QVariant::fromValue(m_page.canvas()));
    const std::shared_ptr<DrawContext> drawContext = m_page.canvas()->drawContext();
    auto extra = std::make_shared<RenderPanel>();
    extra->setRect(QRect(7, 8, 9, 10));
    drawContext->activeRenderPanel();
    // The canvas now has two panels while no split was chosen on the controller, so the second one
    // has no layout item to take a place from.
    drawContext->addRenderPanel(extra);
    m_page.canvas()->setSize(QSizeF(1000, 600));

    m_controller->updatePanelGeometry();
    QCOMPARE(panel(0)->rect(), QRect(0, 0, 1000, 600));
    QCOMPARE(extra->rect(), QRect(7, 8, 9, 10));
}

void TestGMExportViewController::horizontalSplitShowsPhotoAndSimulation()
{
    QVERIFY(!addVariations(2).isEmpty());
    m_controller = showPage();
    QVERIFY(m_controller);
    QVERIFY(split(*m_controller, Split::Horizontal));

    QCOMPARE(m_controller->currentLayout().name(), QStringLiteral("Horizontal Split"));
    QVERIFY(m_controller->mirroredSplit());
    QCOMPARE(m_controller->focusPanel(), 0);
    // Reads the layers on the scene itself and not through the controller's getters, which would
    // need the focus to move from panel to panel.
    const auto layers = [this](int index) {
        const std::shared_ptr<Scene> scene = panelScene(index);
        const SceneLock lock(scene);
        const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
        return QList<bool>{layer->guidesLayer()->isActive(), layer->measuresLayer()->isActive(),
                           layer->virizSimulationLayer()->isActive()};
    };
    // Each side has a scene of its own even though both show the first variation; with a shared
    // one, hiding a layer on the left would hide it on the right as well.
    QVERIFY(panelScene(0) && panelScene(1) && panelScene(0) != panelScene(1));
    // The braced list stands in parentheses because the macro would otherwise split it into
    // arguments at its commas.
    QCOMPARE(layers(0), (QList<bool>{false, false, false}));
    QCOMPARE(layers(1), (QList<bool>{false, false, true}));

    // Back to one panel: the guides and measures show again.
    m_controller->setLayoutSingle();
    QCOMPARE(m_page.canvas()->drawContext()->renderPanelCount(), 1);
    QCOMPARE(layers(0), (QList<bool>{true, true, false}));
}

void TestGMExportViewController::horizontalSplitShowsTheDesign_data()
{
    QTest::addColumn<bool>("simulated");
    QTest::newRow("simulated") << true;
    QTest::newRow("never simulated") << false;
}

// The right side of the before/after split shows the design as the design page shows it: its
// simulation where it has one, else its tooth outlines; the page builds no simulation.
void TestGMExportViewController::horizontalSplitShowsTheDesign()
{
    QFETCH(bool, simulated);
    QVERIFY(!addDesigns({simulated}).isEmpty());
    m_controller = showPage();
    QVERIFY(m_controller);
    QVERIFY(split(*m_controller, Split::Horizontal));

    // The third flag tells whether a simulation layer exists, the fourth whether it shows. For a
    // simulated design the left side reads false, false, true, false, false: the layer is there
    // but hidden, and so are the outlines.
    QCOMPARE(panelSwitches(0), (QList<bool>{false, false, simulated, false, false}));
    // Exactly one of simulation and outlines shows on the right. Without a simulation this reads
    // false, false, false, false, true; the false in third place is the proof that the page built
    // no layer of its own.
    QCOMPARE(panelSwitches(1), (QList<bool>{false, false, simulated, simulated, !simulated}));
    QCOMPARE(m_controller->focusPanel(), 0);
    QCOMPARE(m_controller->panelVariations(), (QVariantList{0, 0}));
}

// A variation chosen for the right panel keeps that panel's switches, not the focused left
// panel's; the design it shows comes with its outlines when it has no simulation; the left
// panel is left as it was; and each panel reports the variation it shows.
void TestGMExportViewController::variationSwitchKeepsTheSwitchedPanelsSwitches()
{
    // Row 0 is the design with a simulation, row 1 the one without, so going from one to the other
    // has to change what the right panel shows.
    QVERIFY(!addDesigns({true, false}).isEmpty());
    m_controller = showPage();
    QVERIFY(m_controller);
    QVERIFY(split(*m_controller, Split::Horizontal));
    const std::shared_ptr<Scene> left = panelScene(0);
    const std::shared_ptr<Scene> right = panelScene(1);
    // Created after the split, so that only the signals of the switches below are counted.
    QSignalSpy variationsShown(m_controller.get(), &GMExportViewController::panelVariationsChanged);

    // The panel comes first and the row second: this puts row 1 into the right panel while the
    // focus stays on the left one.
    m_controller->setCurrentVariation(1, 1);
    QTRY_VERIFY(panelScene(1) != right);
    // The same pointer shows that the left panel was not even read again, not just that it looks
    // the same.
    QCOMPARE(panelScene(0), left);
    QCOMPARE(m_controller->focusPanel(), 0);
    QCOMPARE(panelSwitches(0), (QList<bool>{false, false, true, false, false}));
    QCOMPARE(panelSwitches(1), (QList<bool>{false, false, false, false, true}));
    QVERIFY(!variationsShown.isEmpty());
    QCOMPARE(m_controller->panelVariations(), (QVariantList{0, 1}));

    // And back to the simulated design: its simulation, without its outlines.
    const std::shared_ptr<Scene> second = panelScene(1);
    m_controller->setCurrentVariation(1, 0);
    QTRY_VERIFY(panelScene(1) != second);
    QCOMPARE(panelSwitches(1), (QList<bool>{false, false, true, true, false}));
    QCOMPARE(panelSwitches(0), (QList<bool>{false, false, true, false, false}));
    QCOMPARE(m_controller->panelVariations(), (QVariantList{0, 0}));
}

void TestGMExportViewController::unreadableVariationGetsFreshScene()
{
    const QStringList ids = addVariations(1);
    QVERIFY(!ids.isEmpty());
    m_controller = showPage();
    QVERIFY(m_controller);
    // Removed only now, because showPage needs the variation to be readable. The split then has to
    // read it for the right panel and finds nothing in the store.
    m_page.removeStoredScene(ids.constFirst());
    QVERIFY(split(*m_controller, Split::Horizontal));

    const std::shared_ptr<Scene> fresh = panelScene(1);
    QVERIFY(fresh);
    const SceneLock lock(fresh);
    QVERIFY(fresh->activeContentLayer());
    QVERIFY(fresh->activeContentLayer()->primaryPhoto());
    QCOMPARE(m_page.activeCase()->sceneIds(), ids);
}

void TestGMExportViewController::panelsFollowEachOther_data()
{
    QTest::addColumn<Split>("split");
    QTest::addColumn<float>("expectedOffset");

    // Mirrored about the midline: m - d on the left puts the right at m + d.
    QTest::newRow("horizontal split") << Split::Horizontal << 70.0f;
    // Nothing is mirrored here: the second panel takes the position of the first, so m - 70 gives
    // m - 70.
    QTest::newRow("vertical split") << Split::Vertical << -70.0f;
}

void TestGMExportViewController::panelsFollowEachOther()
{
    QFETCH(Split, split);
    QFETCH(float, expectedOffset);

    QVERIFY(!addVariations(1).isEmpty());
    m_controller = showPage();
    QVERIFY(m_controller);
    QVERIFY(this->split(*m_controller, split));
    // Delivers what the split may have queued, so that the moves recorded below come from the
    // change made in this test.
    QCoreApplication::processEvents();

    // The point the mirroring turns on is read from the right panel's own guide. The inner block
    // gives the lock back before the views move and frames are drawn.
    float midline = 0;
    {
        const std::shared_ptr<Scene> scene = panelScene(1);
        const SceneLock lock(scene);
        const auto guide = std::dynamic_pointer_cast<GuideLine>(
            scene->activeContentLayer()->guidesLayer()->findChildByKey(GuidesLayer::MidlineGuideKey));
        QVERIFY(guide);
        midline = guide->linePosition();
    }

    // The follower moves on the GUI thread.
    QList<QThread *> movedOn;
    // A direct connection runs the lambda in the thread that sends the signal, so currentThread
    // names the thread that moved the panel. A queued one would run in the test's own thread and
    // prove nothing.
    connect(panel(1).get(), &RenderPanel::viewBoundsChanged, this,
            [&movedOn] { movedOn.append(QThread::currentThread()); }, Qt::DirectConnection);
    // With the midline at 100 the left panel goes to 30; the right one is then expected at 170
    // when mirrored and at 30 when not. The height of 25 and the zoom are the same on both sides.
    const Vector2 leftTarget(midline - 70.0f, 25.0f);
    m_page.canvas()->drawContext()->changeActiveView([&leftTarget](SceneView &view) {
        view.setPosition(leftTarget, true);
        view.setZoom(1.5f, true);
    });

    const Vector2 expected(midline + expectedOffset, 25.0f);
    QTRY_VERIFY(Vector2::fuzzyEquals(panel(1)->view().targetPosition(), expected));
    QCOMPARE(panel(1)->view().targetZoom(), 1.5f);
    QVERIFY(!movedOn.isEmpty());
    for (QThread *thread : std::as_const(movedOn))
        QCOMPARE(thread, QCoreApplication::instance()->thread());

    // The follower's own camera steps are not handed back to the panel the user moves.
    m_page.window().frame();
    m_page.window().frame();
    QCoreApplication::processEvents();
    QVERIFY(Vector2::fuzzyEquals(panel(0)->view().targetPosition(), leftTarget));
}

void TestGMExportViewController::activePanelNeverFollows()
{
    QVERIFY(!addVariations(1).isEmpty());
    m_controller = showPage();
    QVERIFY(m_controller);
    QVERIFY(split(*m_controller, Split::Vertical));
    QCoreApplication::processEvents();
    const Vector2 activeTarget = panel(0)->view().targetPosition();

    // The panel the user is not working in moves: the active one stays where it is.
    m_page.canvas()->drawContext()->setPanelView(1, Vector2(activeTarget.x + 300.0f, 40.0f), 2.0f);
    // Checked without waiting, to make sure that panel 1 has really moved before the lack of an
    // effect on panel 0 means anything.
    QCOMPARE(panel(1)->view().targetPosition().x, activeTarget.x + 300.0f);
    // The second round delivers events that were posted while the first was being handled.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(Vector2::fuzzyEquals(panel(0)->view().targetPosition(), activeTarget));
}

void TestGMExportViewController::variationSwitchKeepsViewState()
{
    const QStringList ids = addVariations(2);
    QVERIFY(!ids.isEmpty());
    m_controller = showPage();
    QVERIFY(m_controller);
    // The three switches are set against the state a single panel has after a split, guides and
    // measures on and simulation off, so a new scene that came up with those values would fail the
    // checks below.
    m_controller->setGuidesLayerActive(false);
    m_controller->setMeasuresLayerActive(false);
    m_controller->setSimulationLayerActive(true);
    const std::shared_ptr<Scene> first = panelScene(0);

    m_controller->setCurrentVariation(0, 1);
    QTRY_VERIFY(panelScene(0) != first);
    QVERIFY(!m_controller->guidesLayerActive());
    QVERIFY(!m_controller->measuresLayerActive());
    QVERIFY(m_controller->simulationLayerActive());
}

void TestGMExportViewController::missingVariationRow_data()
{
    QTest::addColumn<int>("row");

    QTest::newRow("negative") << -1;
    // Two variations are stored, so rows 0 and 1 exist and 2 is the first that does not.
    QTest::newRow("one past the end") << 2;
    QTest::newRow("far past the end") << 99;
}

void TestGMExportViewController::missingVariationRow()
{
    QFETCH(int, row);

    QVERIFY(!addVariations(2).isEmpty());
    m_controller = showPage();
    QVERIFY(m_controller);
    const std::shared_ptr<Scene> shown = panelScene(0);
    // Counted after the page has loaded. An unchanged count at the end shows that the row was
    // turned down before the store was asked for a scene.
    const qsizetype reads = m_page.readCount();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No variation")));
    m_controller->setCurrentVariation(0, row);
    QCoreApplication::processEvents();
    QCOMPARE(m_page.readCount(), reads);
    QCOMPARE(panelScene(0), shown);
}

void TestGMExportViewController::measurementScale_data()
{
    QTest::addColumn<QLineF>("measure");
    QTest::addColumn<float>("distMM");
    QTest::addColumn<float>("scale");

    // The scale is the distance in millimetres divided by the length of the measure: 20 / 100 =
    // 0.2.
    QTest::newRow("calibrated") << QLineF(0, 0, 100, 0) << 20.0f << 0.2f;
    // A measure without length would give an infinite scale.
    QTest::newRow("no length") << QLineF(10, 10, 10, 10) << 20.0f << 1.0f;
    QTest::newRow("shorter than the tolerance") << QLineF(0, 0, 1e-6, 0) << 20.0f << 1.0f;
}

void TestGMExportViewController::measurementScale()
{
    QFETCH(QLineF, measure);
    QFETCH(float, distMM);
    QFETCH(float, scale);

    QVERIFY(!addVariations(1).isEmpty());
    // Set before the page is shown, since the scale is checked on the scene that showPage loads.
    m_page.activeCase()->calibrationInfo()->setScaleCalibrationMeasure({measure, distMM}, 0);
    // The warning is announced only for the rows whose length is within the tolerance; announcing
    // it for the calibrated row would fail that row, as no such message comes.
    if (measure.length() <= 1e-5)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("scale measure has no length")));
    m_controller = showPage();
    QVERIFY(m_controller);
    const std::shared_ptr<Scene> scene = panelScene(0);
    const SceneLock lock(scene);
    QCOMPARE(scene->measurementScale(), scale);
}

void TestGMExportViewController::simulationViewMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("fillsShown");
    QTest::addColumn<QString>("modeName");

    QTest::newRow("lines") << 0 << false << QStringLiteral("Lines");
    QTest::newRow("fills") << 1 << true << QStringLiteral("Fills");
    QTest::newRow("both") << 2 << true << QStringLiteral("Both");
    // A mode outside 0 to 2 still shows the fills and is recorded under a name of its own.
    QTest::newRow("unknown") << 7 << true << QStringLiteral("Unknown");
}

// The simulation shows its outlines only or its fills too, and each choice is recorded with the
// layout and the panel it was made in.
void TestGMExportViewController::simulationViewMode()
{
    QFETCH(int, mode);
    QFETCH(bool, fillsShown);
    QFETCH(QString, modeName);

    QNetworkAccessManager network;
    QMixpanel analytics(&network, nullptr);
    analytics.token = QStringLiteral("analytics-token");
    analytics.distinctId = QStringLiteral("device-1");
    setAnalyticsClient(&analytics);
    // The client is a local object registered for the whole program. The guard is declared after
    // it, so on every way out, a failed check included, the pointer is cleared before the client
    // is destroyed.
    const auto unset = qScopeGuard([] { setAnalyticsClient(nullptr); });
    QVERIFY(!addVariations(1).isEmpty());
    m_controller = showPage();
    QVERIFY(m_controller);
    // Starts from the opposite state, so the mode has to change something: lines begins with the
    // simulation shown, the others with it hidden.
    m_controller->setSimulationLayerActive(!fillsShown);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Simulation Display mode changed to:")));
    m_controller->setSimulationViewMode(mode);
    QCOMPARE(m_controller->simulationLayerActive(), fillsShown);
    QList<QVariantMap> recorded;
    // The queue may hold events of other kinds, so only those with this name are counted, and
    // there must be exactly one.
    for (const QMixpanelEvent *event : analytics.eventQueue()) {
        if (event->event() == QLatin1String("Simulation Display"))
            recorded.append(event->properties());
    }
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(recorded.constFirst().value(QStringLiteral("Mode")).toString(), modeName);
    QCOMPARE(recorded.constFirst().value(QStringLiteral("PanelLayout")).toString(), QStringLiteral("Single"));
    QCOMPARE(recorded.constFirst().value(QStringLiteral("Panel")).toInt(), 0);
}

void TestGMExportViewController::pageLifeCycle()
{
    QVERIFY(!addVariations(2).isEmpty());
    // Built by hand because showPage calls viewDidAppear itself, and the number of those calls is
    // what matters here. The member owns the controller from the next line on; the raw pointer is
    // just shorter to use.
    auto *controller = new GMExportViewController;
    m_controller.reset(controller);
    controller->setAppController(QVariant::fromValue(m_page.application()));
    controller->setRenderItem(QVariant::fromValue(m_page.canvas()));
    controller->initSceneContent();
    QTRY_VERIFY(panelScene(0));
    auto *variations = qobject_cast<GMSnapshotListModel *>(controller->snapshotListModel().value<QObject *>());
    QCOMPARE(variations->rowCount(), 2);

    // Every visit connects again, and each finished task is still reported once; the export
    // panels take no editing input.
    controller->viewDidAppear();
    controller->viewDidAppear();
    QVERIFY(!m_page.canvas()->toolManager()->activeTool());
    QSignalSpy completed(controller, &GMExportViewController::exportCompleted);
    // The signal is sent by hand with an empty task, so nothing is rendered. If both visits had
    // left a connection, exportCompleted would come twice.
    Q_EMIT m_page.canvas()->renderTaskDone(RenderTask());
    QCOMPARE(completed.size(), 1);

    controller->viewWillDisappear();
    QCOMPARE(variations->rowCount(), 0);
    QVERIFY(!panelScene(0));
    // Reset here because the page has already been told to disappear; cleanup then finds no
    // controller to tell again.
    m_controller.reset();
}

QString TestGMExportViewController::designFromDesignPage(const std::function<bool(GMDesignController &)> &edit) const
{
    std::unique_ptr<GMDesignController> design = m_page.controller();
    // Listens before the page is shown, so that strokes that are ready early are not missed.
    QSignalSpy smileShown(design.get(), &GMViewControllerBase::importedStrokesReady);
    if (!DesignPage::show(*design) || !DesignPage::smileShown(smileShown))
        return {};
    design->setSimulationActive(true);
    // An empty function converts to false, so calling without an edit skips this step and keeps
    // the default smile.
    if (edit && !edit(*design))
        return {};
    // Read after the edit, which may have switched to another variation, and before the page goes.
    // The scene is stored on the way out, so the function returns only once the page has settled.
    const QString sceneId = design->currentSceneId();
    design->viewWillDisappear();
    if (!QTest::qWaitFor([this] { return m_page.settled(); }, 10000))
        return {};
    return sceneId;
}

QMap<QString, ToothGeometry> TestGMExportViewController::storedTeeth(const QString &sceneId) const
{
    QFuture<SynchronizingScene> read = m_page.activeCase()->getScene(sceneId);
    if (!documentcontrollertest::finished(read) || read.result().isEmpty())
        return {};
    return teethOf(read.result().scene);
}

void TestGMExportViewController::shownDesignKeepsItsGeometry_data()
{
    QTest::addColumn<bool>("accepted");

    QTest::newRow("guide never accepted") << false;
    QTest::newRow("guide accepted") << true;
}

// Showing a design is all the export page does to it: it locks the proportion guide to show it,
// and the teeth stay where the design page left them, even when the shown guide is laid out
// anew; the design page then shows them there too.
void TestGMExportViewController::shownDesignKeepsItsGeometry()
{
    QFETCH(bool, accepted);
    const QString sceneId = designFromDesignPage([accepted](GMDesignController &design) {
        if (accepted)
            Q_EMIT design.proportionGuide()->accepted();
        return true;
    });
    QVERIFY(!sceneId.isEmpty());
    const QMap<QString, ToothGeometry> designed = storedTeeth(sceneId);
    // Two empty maps would agree, so the comparisons below mean something only when the design has
    // teeth.
    QVERIFY(!designed.isEmpty());

    m_controller = showPage();
    QVERIFY(m_controller);
    // Frames are drawn before the comparison so that a tooth moved while the page draws would be
    // noticed; straight after loading it could be missed.
    for (int i = 0; i < 5; ++i)
        m_page.window().frame();
    QCOMPARE(changedTeeth(designed, teethOf(panelScene(0))), QStringList());
    const std::shared_ptr<ProportionGuide> guide = m_controller->proportionGuide();
    QVERIFY(guide);
    {
        const SceneLock lock(panelScene(0));
        // A quarter wider than before, so a width of 8 becomes 10. The lock ends with the block,
        // as teethOf takes it again after the next frame.
        guide->setCentralWidth(guide->centralWidth() * 1.25f);
    }
    m_page.window().frame();
    QCOMPARE(changedTeeth(designed, teethOf(panelScene(0))), QStringList());

    m_controller->viewWillDisappear();
    // The export controller is gone before a design controller is made for the same page.
    m_controller.reset();
    std::unique_ptr<GMDesignController> design = m_page.controller();
    QVERIFY(DesignPage::show(*design));
    m_page.window().frame();
    QCOMPARE(changedTeeth(designed, teethOf(m_page.shownScene())), QStringList());
    design->viewWillDisappear();
    QVERIFY(QTest::qWaitFor([this] { return m_page.settled(); }, 10000));
}

// The second design, a copy of the first with its accepted guide, in a material, fully whitened
// and with a central incisor moved by hand; shown on the export page, then on the design page
// again, and the program saved and left: read back, the design is the one made before.
void TestGMExportViewController::designComesBackAsSaved()
{
    const QString sceneId = designFromDesignPage([this](GMDesignController &design) {
        Q_EMIT design.proportionGuide()->accepted();
        const std::shared_ptr<GMCaseFile> caseFile = m_page.activeCase();
        design.duplicateSnapshot(0);
        // The copy turns up in the case only later. It is the last id once there are two, and row
        // 1 in the list.
        if (!QTest::qWaitFor([&caseFile] { return caseFile->sceneIds().size() == 2; }, 10000))
            return false;
        const QString copy = caseFile->sceneIds().constLast();
        design.setCurrentVariation(1);
        // Waits until the copy is the current scene; edits made sooner would go to the first
        // design.
        if (!QTest::qWaitFor([&design, &copy] { return design.currentSceneId() == copy; }, 10000))
            return false;
        design.textureSelected(QStringLiteral(":/SimulationMaterials/QUIX-SS7"));
        design.setWhiteningValue(100);
        const std::shared_ptr<Scene> scene = m_page.shownScene();
        const SceneLock lock(scene);
        const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
        for (const SceneElement::Pointer &child : layer->designLayers().constFirst()->children()) {
            const auto tooth = std::dynamic_pointer_cast<Stroke>(child);
            if (tooth && tooth->toothTag() == QLatin1String("11")) {
                scene->undoStack()->push(std::make_shared<PathMoveCommand>(SynchronizingScene{scene}, tooth,
                                                                           Vector2(15, 0)));
                return true;
            }
        }
        // Without a tooth 11 the edit counts as failed, the id comes back empty and the test stops
        // at its first check.
        return false;
    });
    QVERIFY(!sceneId.isEmpty());
    // Confirms that the edited design is the copy in row 1, the row that is chosen on the export
    // page below.
    QCOMPARE(m_page.activeCase()->sceneIds().indexOf(sceneId), 1);
    const QMap<QString, ToothGeometry> designed = storedTeeth(sceneId);
    QVERIFY(designed.contains(QStringLiteral("11")));

    m_controller = showPage();
    QVERIFY(m_controller);
    const std::shared_ptr<Scene> first = panelScene(0);
    m_controller->setCurrentVariation(0, 1);
    QTRY_VERIFY(panelScene(0) != first);
    for (int i = 0; i < 5; ++i)
        m_page.window().frame();
    m_controller->viewWillDisappear();
    m_controller.reset();

    std::unique_ptr<GMDesignController> design = m_page.controller();
    QVERIFY(DesignPage::show(*design));
    // No variation is chosen on the new design page: it has to open with the one shown last.
    QCOMPARE(design->currentSceneId(), sceneId);
    for (int i = 0; i < 5; ++i)
        m_page.window().frame();
    // As the program does when it is left: the page flushes its scene, the case saves.
    design->flushSceneToCase();
    QVERIFY(documentcontrollertest::finished(m_page.activeCase()->save(true)));
    // The page is dropped without viewWillDisappear, so what is read back below comes from the
    // flush and the save above.
    design.reset();

    QCOMPARE(changedTeeth(designed, storedTeeth(sceneId)), QStringList());
}

QTEST_MAIN(TestGMExportViewController)
#include "tst_gmexportviewcontroller.moc"
