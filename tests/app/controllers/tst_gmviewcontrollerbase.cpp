/*
 * Drives GMViewControllerBase through a recording subclass against a real canvas window, and
 * checks what it does to the scene, the tools and the preview provider as well as the order of its
 * signals. The case photos, the window, the canvas and the application controller are made once
 * and shared, while init builds a new controller for each test row and cleanup returns the canvas
 * to one empty panel. Most tests call bindDesignScene, which hands the canvas over before the
 * scene, then write through the controller and read back from the scene elements. SignalJournal
 * collects signal names and PageController the virtual calls, and both lists are compared in
 * order. Waits for queued work keep drawing frames, because that work finishes only while this
 * thread renders.
 */
#include "../../support/ImageLoaderThread.h"
#include "../../vellum/render/CanvasWindow.h"
#include "CaseScenePhotos.h"
#include "ViewControllerFixture.h"

#include "GMTimeScale.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "controllers/GMViewControllerBase.h"
#include "controllers/models/GMLayersModel.h"
#include "controllers/models/GuideListModel.h"
#include "documents/FaceData.h"
#include "documents/GMFeatureDetectorController.h"
#include "gallery/GMSceneViewImageProvider.h"
#include "gallery/GMThumbnailPlaceholder.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/RequiredImageType.h"

#include "render/LibraryGlobals.h"
#include "render/RenderTask.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/VellumItem.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/MaskLayer.h"
#include "scene/Meshing.h"
#include "scene/MouthShadow.h"
#include "scene/Path.h"
#include "scene/ProportionGuide.h"
#include "scene/Scene.h"
#include "scene/SimulationComponent.h"
#include "scene/SimulationtexTextureInfo.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/ToolManager.h"
#include "tools/UndoStack.h"

#include <QDir>
#include <QJSEngine>
#include <QMetaMethod>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;
using namespace viewcontrollertest;

namespace {

// Wide enough that a 2000-unit photo fills it at zoom 1: the canvas has two pixels a point.
constexpr QSize WindowSize(1000, 700);
// The photo lies centred on the scene's origin, so it spans (-1000, -650) to (1000, 650). The
// mouthBounds row that falls back to the photo and the zoom of 1 in zoomFitToView both follow from
// this size.
constexpr QSize FrontalSize(2000, 1300);
// The frame test looks for this colour in the lower part of the photo and for its lighter(130) in
// the upper part.
const QColor FrontalSkin(150, 100, 80);

// A page's controller: records the virtual calls of the life cycle that it overrides.
class PageController : public GMViewControllerBase
{
public:
    // Only records. Unlike the other overrides it does not forward to the base class, so what a
    // page saves plays no part in these tests.
    void saveData() override { calls.append(QStringLiteral("saveData")); }
    // The name is recorded before the base class runs, so the list shows the order in which calls
    // were entered: a virtual call made from inside the base version comes after its caller.
    void unloadScene() override
    {
        calls.append(QStringLiteral("unloadScene"));
        GMViewControllerBase::unloadScene();
    }
    void itemSizeUpdated() override
    {
        calls.append(QStringLiteral("itemSizeUpdated"));
        GMViewControllerBase::itemSizeUpdated();
    }
    void updateUIRectanglesToVellum() override
    {
        calls.append(QStringLiteral("updateUIRectanglesToVellum"));
        GMViewControllerBase::updateUIRectanglesToVellum();
    }

    // Names in order of entry. Setting up a page adds to the list too, so tests clear it just
    // before the step they examine.
    QStringList calls;
};

// The two points are opposite corners of a box 40 wide and 20 high. A centre of (10, 300) gives
// the corners (-10, 290) and (30, 310).
FaceFeature featureAround(int type, const QPointF &center)
{
    FaceFeature feature;
    feature.setType(type);
    feature.setPoints({center - QPointF(20, 10), center + QPointF(20, 10)});
    return feature;
}

// Where the features of the fitting tests lie.
QPointF featureCentre(int type)
{
    // The eyes are not level and not symmetric, so their midpoint (20, -120) differs in both
    // coordinates from either eye, from the jawline and from the mouth. A fit to the wrong feature
    // therefore shows in the numbers.
    switch (type) {
    case FaceFeature::Jawline:
        return {0, 250};
    case FaceFeature::RightEye:
        return {-200, -100};
    case FaceFeature::LeftEye:
        return {240, -140};
    // Both mouth types end up here. Where the inner and the outer mouth must be told apart, as in
    // mouthBounds, the test supplies its own centre for the inner one.
    default:
        return {10, 300};
    }
}

// The map is keyed by type, so a type listed twice yields one feature. An empty list still gives a
// face marked as found, only without features.
FaceData faceWith(const QList<int> &types)
{
    QMap<int, FaceFeature> byType;
    for (int type : types)
        byType.insert(type, featureAround(type, featureCentre(type)));
    FaceData face;
    face.setFeatures(byType);
    face.setHasFace(true);
    return face;
}

// The provider is one instance for the whole process, so a canvas set in one test would still be
// there in the next if cleanup did not take it out.
GMSceneViewImageProvider *provider()
{
    return GMSceneViewImageProvider::instance();
}

// What the preview provider answers for a whole-view request, asked from the loader thread while
// this thread renders. The provider waits up to a minute for the snapshot here instead of its
// few seconds: a sanitized build on a loaded machine took over ten seconds to render the first
// frames of a scene just shown. It answers by the end of that wait, with the snapshot or without.
QImage previewAnswer(CanvasWindow &window)
{
    constexpr int snapshotLimitMs = 60000;
    // The scale is the wanted limit divided by the provider's normal one. The cast to double keeps
    // the fraction, which an integer division would cut off.
    setGmLimitScale(double(snapshotLimitMs) / GMSceneViewImageProvider::SnapshotTimeout);
    // The guard resets the scale on the early return as well. The loader is declared after it and
    // so is destroyed first, while the longer limit still holds.
    const auto restoreLimits = qScopeGuard([] { setGmLimitScale(std::nullopt); });
    ImageLoaderThread loader;
    QFuture<QImage> answered = loader.request(provider(), QStringLiteral("100/100/0/0/1/1/1"), nullptr, QSize(1, 1));
    // The comma expression draws a frame on each poll and then yields whether the answer is there.
    // Simply blocking on the future would stop the rendering that the provider waits for. The
    // limit of 70 seconds lies ten above the provider's own, so the provider gives up first and
    // still answers.
    if (!QTest::qWaitFor([&] { return window.frame(), answered.isFinished(); }, snapshotLimitMs + 10000))
        return {};
    // The future has finished by now, so result() returns without blocking.
    return answered.result();
}


} // namespace

// The base of the page controllers on a canvas in a real window: its state without a canvas,
// the canvas it takes, binding a case's design scene to a panel, the focus panel, fitting the
// view to the face, the saved view state and the texture re-fit it queues.
class TestGMViewControllerBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase and cleanupTestCase once, and init and cleanup around each test
    // function or data row. If a check fails in initTestCase, the tests are not run.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void withoutRenderItem();
    // A slot whose name ends in _data fills the table for the test of the same name. It is not run
    // as a test itself.
    void renderItemWriter_data();
    void renderItemWriter();
    void bindingAnnouncesAndWires();
    void bindingToMissingPanelChangesNothing();
    void replacedSceneLivesUntilBound();
    void focusPanel_data();
    void focusPanel();
    void zoomFitToView_data();
    void zoomFitToView();
    void viewState();
    void textureRescaleIsQueued();
    void legacyTexturesMigrateOnBinding_data();
    void legacyTexturesMigrateOnBinding();
    void boundPageShowsFrontalPhotoAndGuides();
    void layerVisibility_data();
    void layerVisibility();
    void showingTheSimulationFillsTheTeeth();
    void guideAndToothLocksAreComplementary();
    void guideUnlinked_data();
    void guideUnlinked();
    void activeColorIsOpaque();
    void undoAndRedoLetGoOfTheSelection();
    void activePhotoOpacity_data();
    void activePhotoOpacity();
    void lipMaskMode_data();
    void lipMaskMode();
    void mouthContentMasked_data();
    void mouthContentMasked();
    void mouthBounds_data();
    void mouthBounds();

private:
    // Builds another scene on each call, so two results never share a scene.
    SynchronizingScene designScene() const;
    void bindDesignScene();
    // The active content layer's mask layer, with a mask sprite and a mouth shadow.
    std::shared_ptr<MaskLayer> lipMask() const;

    // Holds the folder with the photo files that the built scenes refer to, and so has to last as
    // long as the tests.
    CaseScenePhotos m_case;
    CanvasWindow m_window;
    // The window's canvas is deleted by hand in cleanupTestCase. The QPointer turns null at that
    // moment instead of dangling.
    QPointer<VellumItem> m_canvas;
    // Shared by the controllers of all tests. Each of them gets it by pointer and does not own it.
    GMApplicationController m_application;
    QString m_frontal;
    QString m_retracted;
    // Replaced in init and released in cleanup, so that locks, saved view state and connections do
    // not carry over from one row to the next.
    std::unique_ptr<PageController> m_controller;
};

// The case comes first, because its root becomes the application data folder and holds the photos.
// Canvas and window follow, and the scale factor is checked here since later expectations are
// built on it.
void TestGMViewControllerBase::initTestCase()
{
    QVERIFY(m_case.create());
    setApplicationDataFolder(m_case.root());
    m_frontal = m_case.addPhoto(QStringLiteral("RequiredFrontal.jpg"), FrontalSize, FrontalSkin);
    // Much smaller than the frontal photo and bluish, so the two cannot be mistaken for each other
    // in size or colour.
    m_retracted = m_case.addPhoto(QStringLiteral("RequiredRetracted.jpg"), QSize(300, 200), QColor(40, 60, 160));
    // An empty path means that the photo could not be added.
    QVERIFY(!m_frontal.isEmpty() && !m_retracted.isEmpty());

    QVERIFY2(m_window.create(WindowSize), m_window.error());
    m_canvas = m_window.addCanvas(WindowSize);
    QVERIFY2(m_canvas, m_window.error());
    // With two pixels a point the 1000 by 700 window has a viewport of 2000 by 1400 pixels. The
    // zoom of 1 and the viewport sizes expected below hold for this factor only.
    QCOMPARE(m_canvas->contentScaleFactor(), 2.0f);
    QVERIFY(CaseScenePhotos::registerHandleImages());
}

// The canvas goes before the window that shows it, so the window is destroyed without it.
void TestGMViewControllerBase::cleanupTestCase()
{
    delete m_canvas;
    QVERIFY(m_window.destroy());
}

void TestGMViewControllerBase::init()
{
    m_controller = std::make_unique<PageController>();
    // The setter takes a QVariant, so the pointer is wrapped. With it the controller counts as
    // ready, which withoutRenderItem checks step by step.
    m_controller->setAppController(QVariant::fromValue(&m_application));
}

// The controller goes first, which drops its connections, so that emptying the panels does not
// call back into it. Then the provider lets go of the canvas, the extra panels are removed and the
// remaining one loses its scene. One frame is drawn in that empty state before the next row
// begins.
void TestGMViewControllerBase::cleanup()
{
    m_controller.reset();
    provider()->setRenderItem(nullptr);
    const std::shared_ptr<DrawContext> drawContext = m_canvas->drawContext();
    // Removing from the end keeps the indexes of the remaining panels valid. The first panel
    // stays, as the tests bind to it.
    while (drawContext->renderPanelCount() > 1)
        drawContext->removeRenderPanel(drawContext->renderPanelCount() - 1);
    // A focus test may have left a higher index active, which no longer exists once the extra
    // panels are gone.
    drawContext->setActiveRenderPanelIndex(0);
    drawContext->activeRenderPanel()->setScene(nullptr);
    m_window.frame();
}

// The photo paths come from initTestCase, so this works only after it. The calibration info is new
// for each scene, and no state is shared through it between two scenes.
SynchronizingScene TestGMViewControllerBase::designScene() const
{
    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    return {builder.buildDesignScene(m_frontal, m_retracted, true)};
}

// The canvas has to be set before the scene: without one, initViewWithScene changes nothing and
// announces nothing. The local scene wrapper ends with this function, so from then on the scene
// lives through the panel it was bound to.
void TestGMViewControllerBase::bindDesignScene()
{
    m_controller->setRenderItem(QVariant::fromValue(m_canvas.data()));
    SynchronizingScene scene = designScene();
    m_controller->initViewWithScene(scene);
}

// Needs a bound scene, since the active panel's scene is used without a check. The parts added
// here do not include a mouth outline. Tests that want one call outlineMouth as well, and those
// that do not can see how a mask without an outline is treated.
std::shared_ptr<MaskLayer> TestGMViewControllerBase::lipMask() const
{
    const std::shared_ptr<Scene> scene = m_canvas->drawContext()->activeRenderPanel()->scene();
    const std::shared_ptr<MaskLayer> mask = scene->activeContentLayer()->maskLayer();
    addLipMaskParts(*mask);
    return mask;
}

void TestGMViewControllerBase::withoutRenderItem()
{
    // A local controller instead of m_controller, because init has already given that one its
    // application controller and the step from not ready to ready is part of this test.
    PageController controller;
    QVERIFY(!controller.isReady());
    QCOMPARE(controller.featureDetectorController()->parent(), &controller);
    // A set reveals shared objects: two properties that returned the same one would leave three
    // entries. A single null would still count as the fourth, hence the separate check for it.
    QSet<QObject *> models;
    for (const char *name : {"guideListModel", "snapshotListModel", "layersModel", "featureDetectorController"})
        models.insert(controller.property(name).value<QObject *>());
    QCOMPARE(models.size(), 4);
    QVERIFY(!models.contains(nullptr));

    // Attached before the application controller is set, so the journal sees both signals of that
    // write and their order.
    SignalJournal journal(&controller);
    controller.setAppController(QVariant::fromValue(&m_application));
    QCOMPARE(journal.names, QStringList({"appControllerChanged", "isReadyChanged"}));
    QVERIFY(controller.isReady());
    QCOMPARE(controller.appController().value<QObject *>(), &m_application);

    // From here to the next look at the journal, each call meets a controller without a canvas. It
    // has to return without a crash and without a signal.
    journal.names.clear();
    SynchronizingScene scene = designScene();
    controller.initViewWithScene(scene);
    controller.zoomFitToView();
    controller.itemSizeUpdated();
    controller.unloadScene();
    controller.setFocusPanel(1);
    controller.setGuidesLayerLocked(true);
    controller.requestTextureRescale(7);
    // Both values are written, so that one of the two differs from the current value whatever that
    // is. A setter that merely skips equal values would be found out.
    for (const char *name : {"simulationLayerActive", "guidesLayerActive", "guideUnlinked", "measuresLayerActive",
                             "designLayersActive", "lipMaskMode", "mouthContentMasked"}) {
        controller.setProperty(name, false);
        controller.setProperty(name, true);
    }
    controller.setActiveColor(Qt::red);
    controller.setActivePhotoOpacity(0.5f);
    controller.undo();
    controller.redo();
    controller.clearSelection();
    QCOMPARE(journal.names, QStringList());
    // The red written above was dropped, and opaque white is what remains as the default.
    QCOMPARE(controller.activeColor(), QColor(255, 255, 255, 255));
    QVERIFY(!controller.canUndo());
    QVERIFY(!controller.canRedo());
    QVERIFY(!controller.selectedElement());
    QVERIFY(!controller.isPhotoSet(RequiredFrontal));
    QCOMPARE(controller.focusPanel(), 0);
    // Without a scene there is no photo, which the tag reports as -1, since 0 is the frontal
    // photo's tag.
    QCOMPARE(controller.activePhotoTag(), -1);
    QCOMPARE(controller.activePhotoOpacity(), 1.0f);
    for (const char *name : {"hasSimulationLayer", "simulationLayerActive", "guidesLayerActive",
                             "guidesLayerLocked", "guideUnlinked", "hasMeasurements", "measuresLayerActive",
                             "designLayersActive", "lipMaskMode", "hasLipMaskDefined", "mouthContentMasked"})
        QVERIFY2(!controller.property(name).toBool(), name);
    // The rectangle returned when there is neither a face nor a photo. The last row of
    // mouthBounds_data expects the same one.
    QCOMPARE(controller.mouthBounds(), QRectF(-400, -200, 800, 300));
    QVERIFY(!controller.canZoom());
    QVERIFY(!controller.allowsContentLayerSetup());
    QVERIFY(!controller.isLayerSetupActive());
    QVERIFY(!controller.proportionGuide());
    QVERIFY(!controller.activeCase());

    // The calls above went through itemSizeUpdated and unloadScene and left their names in the
    // list.
    controller.calls.clear();
    // Saving has to come before unloading, because afterwards the scene is gone and there is
    // nothing left to save.
    controller.viewWillDisappear();
    QCOMPARE(controller.calls, QStringList({"saveData", "unloadScene"}));

    // The page's scenes mesh into the shared buffers anew.
    const quint32 generation = Meshing::generation();
    // Starting a new generation drops the earlier meshes from the shared buffers. Only the unit
    // quad at the start of the vertex buffer remains, so the next mesh begins right behind it and
    // the indices begin at 0.
    controller.viewWillAppear();
    QCOMPARE(Meshing::generation(), generation + 1);
    QCOMPARE(Meshing::vertexEnd(), Meshing::UnitQuadBytes);
    QCOMPARE(Meshing::indexEnd(), 0u);

    // The journal was last seen empty before viewWillDisappear, so the list below covers the
    // disappearing, the appearing and this call together.
    controller.viewDidAppear();
    QCOMPARE(journal.names, QStringList({"guideListModelChanged", "hasSimulationLayerChanged",
                                         "simulationLayerActiveChanged", "lipMaskModeChanged",
                                         "hasLipMaskDefinedChanged"}));

    journal.names.clear();
    // The detector's signal is emitted by hand. The controller passes it on under a slightly
    // different name.
    Q_EMIT controller.featureDetectorController()->featuresDataReady();
    QCOMPARE(journal.names, QStringList({"featureDataReady"}));
}

void TestGMViewControllerBase::renderItemWriter_data()
{
    // The rows name their values by a string, since the local objects do not exist yet when the
    // table is filled.
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("storesCanvas");

    QTest::newRow("the canvas") << "canvas" << true;
    // The same canvas wrapped as a plain QObject pointer. The QVariant then has another type, and
    // the controller must find the canvas by casting the object rather than by comparing types.
    QTest::newRow("the canvas as an object") << "canvasAsObject" << true;
    QTest::newRow("another item") << "item" << false;
    QTest::newRow("a plain object") << "object" << false;
    // No branch of the test matches this name, so an invalid QVariant is written.
    QTest::newRow("nothing") << "nothing" << false;
}

void TestGMViewControllerBase::renderItemWriter()
{
    QFETCH(QString, written);
    QFETCH(bool, storesCanvas);

    QQuickItem otherItem;
    QObject plainObject;
    QVariant value;
    if (written == QLatin1String("canvas"))
        value = QVariant::fromValue(m_canvas.data());
    else if (written == QLatin1String("canvasAsObject"))
        value = QVariant::fromValue(static_cast<QObject *>(m_canvas.data()));
    else if (written == QLatin1String("item"))
        value = QVariant::fromValue(&otherItem);
    else if (written == QLatin1String("object"))
        value = QVariant::fromValue(&plainObject);

    // The provider showed a canvas with a scene before: whatever is written replaces it.
    m_canvas->drawContext()->activeRenderPanel()->setScene(designScene().scene);
    // Starting with a working canvas makes the rows without one meaningful: they get the
    // placeholder only if the write has taken the canvas away from the provider.
    provider()->setRenderItem(m_canvas);
    QSignalSpy changed(m_controller.get(), &GMViewControllerBase::renderItemChanged);
    m_controller->setRenderItem(value);
    // A page that writes its canvas on every visit still gets one call per size change.
    m_controller->setRenderItem(value);
    // Writing the same value again is announced again, so two writes give two signals.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(m_controller->renderItem().value<VellumItem *>(), storesCanvas ? m_canvas.data() : nullptr);

    // The provider's answer shows which item it was given. With the canvas the answer is a picture
    // of 200 by 200 pixels, and otherwise it is the placeholder.
    const QImage answer = previewAnswer(m_window);
    if (storesCanvas)
        QCOMPARE(answer.size(), QSize(200, 200));
    else
        QCOMPARE(answer, gmThumbnailPlaceholder());

    m_controller->calls.clear();
    // Two size changes, there and back, so the canvas keeps its normal width for the next tests.
    m_canvas->setWidth(WindowSize.width() - 100);
    m_canvas->setWidth(WindowSize.width());
    // The rectangles are updated before the page learns of its new size. Two changes make four
    // calls in total, while a second connection from the repeated write would make eight.
    const QStringList resized{"updateUIRectanglesToVellum", "itemSizeUpdated"};
    QCOMPARE(m_controller->calls, storesCanvas ? resized + resized : QStringList());
}

void TestGMViewControllerBase::bindingAnnouncesAndWires()
{
    m_controller->setRenderItem(QVariant::fromValue(m_canvas.data()));
    // Binding selects the first tool. Starting from another one makes that visible.
    m_canvas->toolManager()->activateToolAt(1);
    QVERIFY(m_canvas->toolManager()->activeToolIndex() != 0);
    // Created after the canvas was set, so renderItemChanged is not in the list.
    SignalJournal journal(m_controller.get());
    m_controller->calls.clear();
    SynchronizingScene scene = designScene();
    m_controller->initViewWithScene(scene);

    // Several names occur twice, because binding announces the content layer's values and then
    // those of the scene, and the two groups overlap. The comparison is exact, so an added,
    // missing or moved signal fails here.
    QCOMPARE(journal.names, QStringList({
        "activeSceneDidChange", "canZoomChanged", "canUndoChanged", "canRedoChanged",
        // the content layer's values
        "activePhotoTagChanged", "activePhotoOpacityChanged", "hasSimulationLayerChanged",
        "designLayersActiveChanged", "hasMeasurementsChanged", "simulationLayerActiveChanged",
        "guidesLayerActiveChanged", "lipMaskModeChanged", "hasLipMaskDefinedChanged",
        // the scene's
        "hasSimulationLayerChanged", "guidesLayerActiveChanged", "measuresLayerActiveChanged",
        "simulationLayerActiveChanged", "hasMeasurementsChanged", "scaleCalibrationChanged",
        "mouthContentMaskedChanged", "mouthPathChanged", "lipMaskModeChanged", "hasLipMaskDefinedChanged",
    }));
    QCOMPARE(m_controller->calls, QStringList({"updateUIRectanglesToVellum", "itemSizeUpdated"}));
    QCOMPARE(m_canvas->toolManager()->activeToolIndex(), 0);
    QCOMPARE(m_canvas->drawContext()->renderPanel(0)->scene(), scene.scene);
    QCOMPARE(m_controller->activePhotoTag(), 0);
    QVERIFY(m_controller->proportionGuide());
    QVERIFY(qobject_cast<GMLayersModel *>(m_controller->layersModel().value<QObject *>())->rowCount() > 0);

    // The panel takes the item's size and a viewport of twice as many pixels.
    const std::shared_ptr<RenderPanel> panel = m_canvas->drawContext()->renderPanel(0);
    // The panel's rectangle is in points, 1000 by 700, while its viewport is in pixels, 2000 by
    // 1400.
    QCOMPARE(panel->rect().size(), WindowSize);
    QCOMPARE(panel->view().viewportSize().x, 2.0f * WindowSize.width());
    QCOMPARE(panel->view().viewportSize().y, 2.0f * WindowSize.height());

    // What the scene reports reaches the page.
    journal.names.clear();
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    // An empty command is enough: pushing it moves the stack's index, and that is what the page
    // reports.
    scene.scene->undoStack()->push(std::make_shared<UndoCommand>());
    QCOMPARE(journal.names, QStringList({"undoStackIndexChanged", "canUndoChanged", "canRedoChanged"}));
    journal.names.clear();
    // The layer's signals are emitted directly and no measure is really added or removed. This
    // tests the connection alone, with one signal for each of the two.
    Q_EMIT layer->measuresLayer()->childAdded(1);
    Q_EMIT layer->measuresLayer()->childRemoved(1);
    QCOMPARE(journal.names, QStringList({"hasMeasurementsChanged", "hasMeasurementsChanged"}));

    // Binding the scene again adds no second call of the guide, the mask or the teeth.
    m_controller->initViewWithScene(scene);
    journal.names.clear();
    Q_EMIT layer->maskLayer()->maskPathUpdated();
    QCOMPARE(journal.names, QStringList({"mouthPathChanged"}));
    journal.names.clear();
    // The page announces the request once under its own name. The first design layer stands for
    // the others here.
    Q_EMIT layer->designLayers().constFirst()->toothIdentRequested(5);
    QCOMPARE(journal.names, QStringList({"toothRequiresIdentification"}));

    // Accepting the proportion guide locks the guides.
    QVERIFY(!m_controller->guidesLayerLocked());
    journal.names.clear();
    // Emitting the guide's signal stands in for the user's acceptance. The single signal shows
    // that the lock went through the setter once.
    Q_EMIT m_controller->proportionGuide()->accepted();
    QCOMPARE(journal.names, QStringList({"guidesLayerLockedChanged"}));
    QVERIFY(m_controller->guidesLayerLocked());

    // Unloading leaves every panel empty and both models without a scene.
    m_canvas->drawContext()->addRenderPanel(std::make_shared<RenderPanel>());
    m_canvas->drawContext()->renderPanel(1)->setScene(designScene().scene);
    m_controller->calls.clear();
    m_controller->viewWillDisappear();
    QCOMPARE(m_controller->calls, QStringList({"saveData", "unloadScene"}));
    QVERIFY(!m_canvas->drawContext()->renderPanel(0)->scene());
    QVERIFY(!m_canvas->drawContext()->renderPanel(1)->scene());
    QCOMPARE(qobject_cast<GMLayersModel *>(m_controller->layersModel().value<QObject *>())->rowCount(), 0);
    // Index -1 means that no tool is active, since a tool without a scene would have nothing to
    // work on.
    QCOMPARE(m_canvas->toolManager()->activeToolIndex(), -1);
}

void TestGMViewControllerBase::bindingToMissingPanelChangesNothing()
{
    bindDesignScene();
    const std::shared_ptr<DrawContext> drawContext = m_canvas->drawContext();
    drawContext->addRenderPanel(std::make_shared<RenderPanel>());
    const std::shared_ptr<Scene> bound = drawContext->renderPanel(0)->scene();

    SignalJournal journal(m_controller.get());
    SynchronizingScene other = designScene();
    // Only panels 0 and 1 exist, so index 3 names none. The scene must not land in the last or the
    // active panel instead, and the earlier binding stays as it was.
    m_controller->initViewWithScene(other, 3);
    QCOMPARE(journal.names, QStringList());
    QCOMPARE(drawContext->renderPanel(0)->scene(), bound);
    QVERIFY(!drawContext->renderPanel(1)->scene());
}

void TestGMViewControllerBase::replacedSceneLivesUntilBound()
{
    bindDesignScene();
    // A weak pointer watches the scene without keeping it alive. The lambda below reads it at the
    // moment of the signal.
    std::weak_ptr<Scene> replaced = m_canvas->drawContext()->renderPanel(0)->scene();
    QVERIFY(!replaced.expired());

    bool aliveWhileAnnounced = false;
    connect(m_controller.get(), &GMViewControllerBase::activeSceneDidChange, this,
            [&] { aliveWhileAnnounced = !replaced.expired(); });
    SynchronizingScene next = designScene();
    // While the change is announced, listeners may still hold elements of the old scene, so it
    // must survive until then. Once the call returns nothing may own it any more, or each scene
    // change would leave a scene behind in memory.
    m_controller->initViewWithScene(next);
    QVERIFY(aliveWhileAnnounced);
    QVERIFY(replaced.expired());
}

void TestGMViewControllerBase::focusPanel_data()
{
    QTest::addColumn<uint>("requested");
    QTest::addColumn<int>("focused");

    // The second panel shows no scene, the first the design scene.
    QTest::newRow("the second panel") << 1u << 1;
    // With two panels an index of 5 is invalid and the first panel gets the focus.
    QTest::newRow("outside the panels") << 5u << 0;
}

void TestGMViewControllerBase::focusPanel()
{
    QFETCH(uint, requested);
    QFETCH(int, focused);

    bindDesignScene();
    m_canvas->drawContext()->addRenderPanel(std::make_shared<RenderPanel>());
    auto *guides = qobject_cast<GuideListModel *>(m_controller->guideListModel().value<QObject *>());
    auto *layers = qobject_cast<GMLayersModel *>(m_controller->layersModel().value<QObject *>());

    // Both rows expect the same signals. Even the invalid index, which leaves the focus at 0,
    // announces the panel and the values that depend on its scene.
    SignalJournal journal(m_controller.get());
    m_controller->setFocusPanel(requested);
    QCOMPARE(journal.names, QStringList({
        "focusPanelChanged", "hasSimulationLayerChanged", "guidesLayerActiveChanged",
        "measuresLayerActiveChanged", "simulationLayerActiveChanged", "hasMeasurementsChanged",
        "scaleCalibrationChanged", "mouthContentMaskedChanged", "mouthPathChanged",
        "lipMaskModeChanged", "hasLipMaskDefinedChanged",
    }));
    QCOMPARE(m_controller->focusPanel(), focused);
    // The guide model is filled explicitly before its rows are counted. The layers model is
    // counted just as the focus change left it.
    guides->initializeModel();
    // The models have to follow the focused panel: rows for the design scene in panel 0, none for
    // the empty panel 1.
    const bool withScene = focused == 0;
    QCOMPARE(guides->rowCount() > 0, withScene);
    QCOMPARE(layers->rowCount() > 0, withScene);
}

void TestGMViewControllerBase::zoomFitToView_data()
{
    QTest::addColumn<QList<int>>("features");
    // Tag 0 is the frontal photo and tag 1 the retracted one. Only the frontal photo is fitted to
    // the face.
    QTest::addColumn<int>("photoTag");
    // Null for the canvas's own fit.
    QTest::addColumn<QPointF>("focus");

    using T = FaceFeature;
    // With the outer mouth, the jawline and both eyes present, the jawline's centre (0, 250) wins.
    QTest::newRow("jawline before the eyes") << QList<int>{T::MouthOuter, T::Jawline, T::LeftEye, T::RightEye}
                                             << 0 << featureCentre(T::Jawline);
    // The eyes' midpoint is (20, -120) and the mouth lies at a height of 300, so the focus is (20,
    // 90). Its x comes from the eyes and not from the mouth, which lies at 10.
    QTest::newRow("between the eyes, halfway down to the mouth")
        << QList<int>{T::MouthOuter, T::LeftEye, T::RightEye} << 0 << QPointF(20, (-120 + 300) / 2.0);
    // A single eye gives no midpoint, so the mouth's own centre (10, 300) is used.
    QTest::newRow("one eye: the mouth") << QList<int>{T::MouthOuter, T::LeftEye} << 0
                                        << featureCentre(T::MouthOuter);
    // Without the outer mouth the face is not used at all, although the jawline that wins in the
    // first row is there.
    QTest::newRow("no outer mouth") << QList<int>{T::MouthInner, T::Jawline} << 0 << QPointF();
    QTest::newRow("no face") << QList<int>() << 0 << QPointF();
    // The outer mouth is known, yet the canvas's own fit applies because the retracted photo is
    // shown.
    QTest::newRow("retracted photo") << QList<int>{T::MouthOuter} << 1 << QPointF();
}

void TestGMViewControllerBase::zoomFitToView()
{
    QFETCH(QList<int>, features);
    QFETCH(int, photoTag);
    QFETCH(QPointF, focus);

    bindDesignScene();
    const std::shared_ptr<RenderPanel> panel = m_canvas->drawContext()->activeRenderPanel();
    panel->scene()->setActivePhotoTag(photoTag);
    // The canvas's own fit is recorded first as the expected result for the rows without a focus.
    // The view is copied, so the zooming below does not change it.
    m_canvas->zoomFitToView();
    const SceneView canvasFit = panel->view();
    // Moves the view away from the fit. Otherwise a controller that did nothing would pass the
    // rows that expect the canvas's fit.
    m_canvas->zoomAbsolute(3.0f, false);

    m_controller->featureDetectorController()->setFaceData(faceWith(features));
    m_controller->zoomFitToView();
    const SceneView view = panel->view();
    // QPointF is null when both coordinates are 0. The focus points in the table each have at
    // least one that is not, so null is free to mean the canvas's fit.
    if (focus.isNull()) {
        QCOMPARE(view.targetPosition().x, canvasFit.targetPosition().x);
        QCOMPARE(view.targetPosition().y, canvasFit.targetPosition().y);
        QCOMPARE(view.targetZoom(), canvasFit.targetZoom());
    } else {
        // The photo's 2000 units fill the canvas's 1000 points of two pixels each.
        QCOMPARE(view.targetPosition().x, float(focus.x()));
        QCOMPARE(view.targetPosition().y, float(focus.y()));
        QCOMPARE(view.targetZoom(), 1.0f);
    }
}

// The two snapshots hold opposite lock states, first unlocked and then locked, so the restored
// value tells which of them was kept.
void TestGMViewControllerBase::viewState()
{
    bindDesignScene();
    QVERIFY(!m_controller->guidesLayerLocked());
    m_controller->saveViewState();
    m_controller->setGuidesLayerLocked(true);
    m_controller->saveViewState();
    m_controller->setGuidesLayerLocked(false);

    // Only the second snapshot counts, and it is written back through the setter each time.
    QSignalSpy locked(m_controller.get(), &GMViewControllerBase::guidesLayerLockedChanged);
    m_controller->restoreViewState();
    QVERIFY(m_controller->guidesLayerLocked());
    m_controller->setGuidesLayerLocked(false);
    m_controller->restoreViewState();
    QVERIFY(m_controller->guidesLayerLocked());
    // The spy was attached after the preparation. It counts the first restore, the unlocking
    // between the two, and the second restore.
    QCOMPARE(locked.count(), 3);
}

void TestGMViewControllerBase::textureRescaleIsQueued()
{
    bindDesignScene();
    QSignalSpy done(m_canvas.data(), &VellumItem::renderTaskDone);
    // The call only queues a task. The task is carried out during a later frame, and so the wait
    // below keeps rendering.
    m_controller->requestTextureRescale(4711);
    // The inner parentheses make the comma expression a single macro argument: draw a frame, then
    // look at the count.
    QTRY_VERIFY((m_window.frame(), done.count() == 1));
    // The first index picks the emission and the second its argument, which carries the finished
    // task.
    const auto task = done.at(0).at(0).value<RenderTask>();
    QCOMPARE(task.type(), 3);
    QCOMPARE(task.elementId(), 4711);
}

void TestGMViewControllerBase::legacyTexturesMigrateOnBinding_data()
{
    QTest::addColumn<QStringList>("paths");
    // The new material set passes open outlines by, so they keep their legacy folders.
    QTest::addColumn<QList<bool>>("closed");
    QTest::addColumn<bool>("withFills");
    QTest::addColumn<bool>("migrated");

    const QString legacy = QStringLiteral(":/Teeth/Natural");
    // Only the middle outline is closed and gets the new material path. The two open ones keep
    // theirs, but their textures are re-fitted as well, so three tasks are expected.
    QTest::newRow("legacy folders, migrated once")
        << QStringList{legacy, QStringLiteral(":/Teeth/Bright"), legacy} << QList<bool>{false, true, false}
        << true << true;
    // The path already lies in the newer material folder, so nothing is replaced and the
    // brightness stays at 0.8.
    QTest::newRow("a current material set") << QStringList{QStringLiteral(":/SimulationMaterials/GMR-Natural")}
                                            << QList<bool>{true} << true << false;
    QTest::newRow("a folder outside the resources") << QStringList{QStringLiteral("/teeth/natural")}
                                                    << QList<bool>{true} << true << false;
    // The path is a legacy one and the outline is closed, but without a fill there is no texture
    // to migrate.
    QTest::newRow("legacy outlines without fills") << QStringList{legacy} << QList<bool>{true} << false << false;
}

void TestGMViewControllerBase::legacyTexturesMigrateOnBinding()
{
    QFETCH(QStringList, paths);
    QFETCH(QList<bool>, closed);
    QFETCH(bool, withFills);
    QFETCH(bool, migrated);

    SynchronizingScene scene = designScene();
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    auto simulation = std::make_shared<VirizSimulationLayer>();
    simulation->setKey(SimulationLayerKey);
    layer->addChild(simulation);
    // A value other than the 0.5 that a migration sets, so the reset can be seen.
    simulation->setGlobalBrightness(0.8f);
    QList<std::shared_ptr<Stroke>> teeth;
    for (const QString &path : paths) {
        auto tooth = std::make_shared<Stroke>();
        // Each outline is a rectangle of 10 by 8, and they stand 100 units apart so that they do
        // not overlap.
        for (const Vector2 &corner : {Vector2(-5, -4), Vector2(5, -4), Vector2(5, 4), Vector2(-5, 4)})
            tooth->path()->append(Vector2(float(100 * teeth.size()), 50) + corner);
        // The outline is appended to the list at the end of the loop, so the list's size is the
        // index of the current one. The three outlines get the tags 11, 12 and 13.
        tooth->path()->setClosed(closed.at(teeth.size()));
        tooth->setUserTag(QString::number(11 + teeth.size()));
        layer->designLayers().constFirst()->addChild(tooth);
        if (withFills)
            tooth->addChild(std::make_shared<SimulationComponent>(tooth->elementId(), SimulationtexTextureInfo()));
        tooth->setTemplateBasePath(path);
        teeth.append(tooth);
    }

    m_controller->setRenderItem(QVariant::fromValue(m_canvas.data()));
    // Attached before the binding, because the binding itself queues the tasks that are counted.
    QSignalSpy done(m_canvas.data(), &VellumItem::renderTaskDone);
    m_controller->initViewWithScene(scene);

    const QString materials = QStringLiteral(":/SimulationMaterials/GMR-Frenalto");
    // In the migrated row only index 1 is closed and therefore expects the new folder. Indexes 0
    // and 2 expect the paths they came with.
    for (int i = 0; i < teeth.size(); ++i) {
        const bool refilled = migrated && closed.at(i);
        QCOMPARE(teeth.at(i)->templateBasePath(), refilled ? materials : paths.at(i));
    }
    QCOMPARE(simulation->globalBrightness(), migrated ? 0.5f : 0.8f);
    // Every outline's texture is re-fitted, once.
    if (migrated)
        QTRY_VERIFY((m_window.frame(), done.count() >= teeth.size()));
    // One more frame gives surplus tasks a chance to run. In the rows without a migration it is
    // the only frame drawn, and a task queued by mistake would show up here.
    m_window.frame();
    QSet<int> refitted;
    for (const QList<QVariant> &report : std::as_const(done)) {
        const auto task = report.at(0).value<RenderTask>();
        QCOMPARE(task.type(), 3);
        refitted.insert(task.elementId());
    }
    QSet<int> expected;
    for (const std::shared_ptr<Stroke> &tooth : std::as_const(teeth))
        expected.insert(int(tooth->elementId()));
    // The count and the set work together: as many reports as outlines, and the same ids, mean
    // that each outline was re-fitted exactly once.
    QCOMPARE(done.count(), migrated ? teeth.size() : 0);
    QCOMPARE(refitted, migrated ? expected : QSet<int>());
}

void TestGMViewControllerBase::boundPageShowsFrontalPhotoAndGuides()
{
    bindDesignScene();
    const std::shared_ptr<Scene> scene = m_canvas->drawContext()->activeRenderPanel()->scene();
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    // Tiles load in the background. Without this wait the frame could be taken before the photos
    // have their pixels.
    for (const std::shared_ptr<Sprite> &photo : {layer->primaryPhoto(), layer->secondaryPhoto()})
        photo->tiledTexture()->coordinator()->waitForTiles();
    // With only the outer mouth known, the view centres on (10, 300) at zoom 1, as in the row with
    // a single eye above.
    m_controller->featureDetectorController()->setFaceData(
        faceWith({FaceFeature::MouthOuter}));
    m_controller->zoomFitToView();
    m_controller->viewDidAppear();

    const QImage frame = m_window.settledFrame();
    QVERIFY(!frame.isNull());
    // The picture goes to the temporary folder for a look by eye. The name is fixed, so each run
    // overwrites the last one, and a failed save fails the test.
    const QString saved = QDir::temp().filePath(QStringLiteral("tst_gmviewcontrollerbase-bound.png"));
    QVERIFY(frame.save(saved));
    qInfo().noquote() << "The bound page is saved as" << saved;

    // Photo units are canvas points at zoom 1: the photo fills the width, centred on the mouth.
    const QPoint lowerPhoto = m_canvas->mapSceneToItem(QPointF(700, 300)).toPoint();
    const QPoint upperPhoto = m_canvas->mapSceneToItem(QPointF(700, -200)).toPoint();
    QVERIFY2(near(frame.pixelColor(lowerPhoto), FrontalSkin), qPrintable(frame.pixelColor(lowerPhoto).name()));
    QVERIFY2(near(frame.pixelColor(upperPhoto), FrontalSkin.lighter(130)),
             qPrintable(frame.pixelColor(upperPhoto).name()));
    // The midline runs down the middle of the photo.
    bool midline = false;
    // This point is in the lower part of the photo, where the background is FrontalSkin. A pixel
    // that differs from it must therefore belong to the line.
    const QPoint onMidline = m_canvas->mapSceneToItem(QPointF(0, 400)).toPoint();
    // The line is thin and toPoint rounds, so it may fall beside the computed pixel. Five
    // neighbouring pixels are searched, and one hit is enough.
    for (int dx = -2; dx <= 2; ++dx)
        midline = midline || !near(frame.pixelColor(onMidline + QPoint(dx, 0)), FrontalSkin);
    QVERIFY(midline);
}

void TestGMViewControllerBase::layerVisibility_data()
{
    QTest::addColumn<QByteArray>("property");
    // The tool that is active while the property is written. It decides whether hiding a layer is
    // allowed.
    QTest::addColumn<int>("toolRow");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("read");
    // Empty when the write is refused.
    QTest::addColumn<QStringList>("emitted");

    using T = ToolManager;
    const QStringList guides{"guidesLayerActiveChanged"};
    const QStringList measures{"measuresLayerActiveChanged"};
    const QStringList design{"designLayersActiveChanged"};
    QTest::newRow("hide the guides") << QByteArray("guidesLayerActive") << int(T::SelectRow) << false << false
                                     << guides;
    QTest::newRow("hide the measures") << QByteArray("measuresLayerActive") << int(T::SelectRow) << false
                                       << false << measures;
    // The layer that the active tool works on cannot be hidden: the property still reads true and
    // nothing is announced.
    QTest::newRow("hide the measures under the measure tool")
        << QByteArray("measuresLayerActive") << int(T::MeasureRow) << false << true << QStringList();
    // The tool blocks hiding only. Showing is accepted and announced.
    QTest::newRow("show the measures under the measure tool")
        << QByteArray("measuresLayerActive") << int(T::MeasureRow) << true << true << measures;
    QTest::newRow("hide the design") << QByteArray("designLayersActive") << int(T::SelectRow) << false << false
                                     << design;
    // The tooth tool and the shape tool both draw on the design layers, so each of them blocks
    // hiding these.
    QTest::newRow("hide the design under the tooth tool")
        << QByteArray("designLayersActive") << int(T::ToothRow) << false << true << QStringList();
    QTest::newRow("hide the design under the shape tool")
        << QByteArray("designLayersActive") << int(T::ShapeRow) << false << true << QStringList();
    QTest::newRow("show the design under the shape tool")
        << QByteArray("designLayersActive") << int(T::ShapeRow) << true << true << design;
    // With no simulation layer there is nothing to show, so the property stays false without a
    // signal.
    QTest::newRow("show a simulation the layer lacks")
        << QByteArray("simulationLayerActive") << int(T::SelectRow) << true << false << QStringList();
}

void TestGMViewControllerBase::layerVisibility()
{
    QFETCH(QByteArray, property);
    QFETCH(int, toolRow);
    QFETCH(bool, written);
    QFETCH(bool, read);
    QFETCH(QStringList, emitted);

    bindDesignScene();
    QVERIFY(!m_controller->hasSimulationLayer());
    // The design layer shows whether its strokes are hidden through its first stroke.
    auto stroke = std::make_shared<Stroke>();
    stroke->path()->append(Vector2(0, 0));
    stroke->path()->append(Vector2(10, 10));
    m_canvas->drawContext()->activeRenderPanel()->scene()->activeContentLayer()->designLayers().constFirst()->addChild(
        stroke);
    stroke->setBrushColor(Color4ub::White);
    // Shown or hidden, the opposite of what is written, so that every accepted write shows.
    QVERIFY(m_controller->setProperty(property, !written));
    if (property != "simulationLayerActive")
        QCOMPARE(m_controller->property(property).toBool(), !written);
    // The tool comes after the starting state. Under the measure or the shape tool, hiding the
    // layer to prepare a row that shows it would be refused.
    QVERIFY(m_canvas->toolManager()->activateToolAt(toolRow));

    SignalJournal journal(m_controller.get());
    // setProperty returns true for a refused write too, since it tells only that the property
    // exists and takes the type. Whether the write took effect is seen in the journal and in the
    // value read back.
    QVERIFY(m_controller->setProperty(property, written));
    QCOMPARE(journal.names, emitted);
    QCOMPARE(m_controller->property(property).toBool(), read);
}

void TestGMViewControllerBase::showingTheSimulationFillsTheTeeth()
{
    bindDesignScene();
    const std::shared_ptr<ContentLayer> layer = m_canvas->drawContext()->activeRenderPanel()->scene()->activeContentLayer();
    auto simulation = std::make_shared<VirizSimulationLayer>();
    simulation->setKey(SimulationLayerKey);
    layer->addChild(simulation);
    // A tooth outline drawn while the simulation was hidden, and a free drawing.
    auto tooth = std::make_shared<Stroke>();
    // A closed rectangle of 10 by 8 around (0, 280). Together with the tag set below it counts as
    // a tooth, while the open line without a tag is a free drawing.
    for (const Vector2 &corner : {Vector2(-5, -4), Vector2(5, -4), Vector2(5, 4), Vector2(-5, 4)})
        tooth->path()->append(Vector2(0, 280) + corner);
    tooth->path()->setClosed(true);
    tooth->setUserTag(QStringLiteral("11"));
    auto drawing = std::make_shared<Stroke>();
    drawing->path()->append(Vector2(0, 0));
    drawing->path()->append(Vector2(10, 10));
    for (const std::shared_ptr<Stroke> &stroke : {tooth, drawing})
        layer->designLayers().constFirst()->addChild(stroke);
    // The simulation layer was added after the binding, so the controller looks at the layer's
    // present state and not at one remembered from then.
    QVERIFY(m_controller->hasSimulationLayer());

    QSignalSpy changed(m_controller.get(), &GMViewControllerBase::simulationLayerActiveChanged);
    m_controller->setSimulationLayerActive(true);
    QVERIFY(m_controller->simulationLayerActive());
    QCOMPARE(changed.count(), 1);
    // Showing the simulation adds exactly one fill to the tooth. The free drawing must stay
    // without children, as it has no tooth to fill.
    QCOMPARE(tooth->children().size(), 1);
    QCOMPARE(tooth->children().constFirst()->elementType(), int(SimulationComponentType));
    QVERIFY(drawing->children().isEmpty());

    m_controller->setSimulationLayerActive(false);
    QVERIFY(!m_controller->simulationLayerActive());
    QCOMPARE(changed.count(), 2);
}

void TestGMViewControllerBase::guideAndToothLocksAreComplementary()
{
    bindDesignScene();
    const std::shared_ptr<Scene> scene = m_canvas->drawContext()->activeRenderPanel()->scene();
    const std::shared_ptr<DesignLayer> design = scene->activeContentLayer()->designLayers().constFirst();
    QList<std::shared_ptr<Stroke>> strokes;
    // Two strokes with tooth tags and one without. The untagged one must stay selectable through
    // all the lock changes.
    for (const QString &tag : {QStringLiteral("11"), QStringLiteral("21"), QString()}) {
        auto stroke = std::make_shared<Stroke>();
        stroke->path()->append(Vector2(0, 0));
        stroke->path()->append(Vector2(10, 10));
        design->addChild(stroke);
        stroke->setBrushColor(Color4ub::White);
        stroke->setUserTag(tag);
        strokes.append(stroke);
    }
    // A locked tooth is one that cannot be selected. The list follows the order of the strokes, so
    // {true, true, false} means both teeth locked and the drawing free.
    const auto lockedTeeth = [&] {
        QList<bool> locked;
        for (const std::shared_ptr<Stroke> &stroke : std::as_const(strokes))
            locked.append(!stroke->isSelectable());
        return locked;
    };
    QCOMPARE(lockedTeeth(), QList<bool>({false, false, false}));

    // Unlocking the guides locks the teeth, not the free drawing, and lets go of the selection.
    scene->select({strokes.first()});
    m_controller->setGuidesLayerLocked(false);
    QVERIFY(!m_controller->guidesLayerLocked());
    QCOMPARE(lockedTeeth(), QList<bool>({true, true, false}));
    QVERIFY(scene->selection().isEmpty());

    m_controller->setGuidesLayerLocked(true);
    QVERIFY(m_controller->guidesLayerLocked());
    QCOMPARE(lockedTeeth(), QList<bool>({false, false, false}));

    // Showing the design while the guides are shown and locked leaves the teeth free; while they
    // are shown and unlocked it locks the teeth.
    m_controller->setGuidesLayerActive();
    QVERIFY(m_controller->guidesLayerActive());
    m_controller->setDesignLayersActive();
    QCOMPARE(lockedTeeth(), QList<bool>({false, false, false}));
    // The lock is changed on the guide itself, past the controller, whose setter would lock the
    // teeth at once. So it is the showing of the design below that brings the teeth in line.
    m_controller->proportionGuide()->setLocked(false);
    m_controller->setDesignLayersActive();
    QCOMPARE(lockedTeeth(), QList<bool>({true, true, false}));

    // Guides that cannot be unlocked are locked again whenever they are shown or hidden.
    qobject_cast<GuideListModel *>(m_controller->guideListModel().value<QObject *>())->setLockingAvailable(false);
    SignalJournal journal(m_controller.get());
    // The guide is still unlocked at this point. Hiding it locks it first and then reports the
    // visibility, which gives the order of the two signals.
    m_controller->setGuidesLayerActive(false);
    QVERIFY(m_controller->guidesLayerLocked());
    QVERIFY(!m_controller->guidesLayerActive());
    QCOMPARE(journal.names, QStringList({"guidesLayerLockedChanged", "guidesLayerActiveChanged"}));
}

void TestGMViewControllerBase::guideUnlinked_data()
{
    QTest::addColumn<bool>("withGuide");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("emitted");

    QTest::newRow("link the guide") << true << false << false << QStringList{"guideUnlinkedChanged"};
    QTest::newRow("unlink the guide") << true << true << true << QStringList{"guideUnlinkedChanged"};
    // Without a guide the property reads true and the write is dropped silently.
    QTest::newRow("no guide to link") << false << false << true << QStringList();
}

void TestGMViewControllerBase::guideUnlinked()
{
    QFETCH(bool, withGuide);
    QFETCH(bool, written);
    QFETCH(bool, read);
    QFETCH(QStringList, emitted);

    bindDesignScene();
    const std::shared_ptr<ProportionGuide> guide = m_controller->proportionGuide();
    QVERIFY(guide);
    // Unlinked is the opposite of locked. Setting the lock to the written value starts the row in
    // the opposite state: to unlink, the guide starts locked.
    guide->setLocked(written);
    // The local shared pointer keeps the guide alive after its parent has let go of it.
    if (!withGuide)
        guide->parent()->removeChild(guide);

    SignalJournal journal(m_controller.get());
    m_controller->setProperty("guideUnlinked", written);
    QCOMPARE(journal.names, emitted);
    QCOMPARE(m_controller->guideUnlinked(), read);
    if (withGuide)
        QCOMPARE(guide->isLocked(), !written);
}

void TestGMViewControllerBase::activeColorIsOpaque()
{
    bindDesignScene();
    QSignalSpy toldTools(m_canvas->drawContext().get(), &DrawContext::activeColorChanged);
    QSignalSpy changed(m_controller.get(), &GMViewControllerBase::activeColorChanged);
    // The alpha of 20 is replaced by 255, while red, green and blue are kept. The page and the
    // draw context, which passes the colour to the tools, each announce the change once.
    m_controller->setProperty("activeColor", QColor(51, 102, 153, 20));
    QCOMPARE(m_controller->activeColor(), QColor(51, 102, 153, 255));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(toldTools.count(), 1);
}

void TestGMViewControllerBase::undoAndRedoLetGoOfTheSelection()
{
    bindDesignScene();
    const std::shared_ptr<Scene> scene = m_canvas->drawContext()->activeRenderPanel()->scene();
    // Typed as a SceneElement pointer, because that is what select takes in its list.
    const SceneElement::Pointer photo = scene->activeContentLayer()->primaryPhoto();
    scene->select({photo});
    QCOMPARE(m_controller->selectedElement(), photo.get());
    // The scene owns the photo through shared pointers. Marking it as owned by C++ keeps the
    // script engine's garbage collector from deleting an object that was handed to QML.
    QCOMPARE(QJSEngine::objectOwnership(photo.get()), QJSEngine::CppOwnership);

    // An empty history still lets go of the selection and announces both states.
    SignalJournal journal(m_controller.get());
    m_controller->undo();
    QCOMPARE(journal.names, QStringList({"canRedoChanged", "canUndoChanged"}));
    QVERIFY(!m_controller->selectedElement());

    scene->undoStack()->push(std::make_shared<UndoCommand>());
    QVERIFY(m_controller->canUndo());
    QVERIFY(!m_controller->canRedo());
    scene->select({photo});
    journal.names.clear();
    m_controller->undo();
    QVERIFY(scene->selection().isEmpty());
    QVERIFY(!m_controller->canUndo());
    QVERIFY(m_controller->canRedo());
    // Only the last two names are compared, because undoing a real command may report other
    // changes before them.
    QCOMPARE(journal.names.mid(journal.names.size() - 2), QStringList({"canRedoChanged", "canUndoChanged"}));

    scene->select({photo});
    m_controller->redo();
    QVERIFY(scene->selection().isEmpty());
    QVERIFY(m_controller->canUndo());
    QVERIFY(!m_controller->canRedo());

    scene->select({photo});
    m_controller->clearSelection();
    QVERIFY(!m_controller->selectedElement());
}

void TestGMViewControllerBase::activePhotoOpacity_data()
{
    QTest::addColumn<int>("photoTag");
    // -1 for no simulation layer, else whether it is shown.
    QTest::addColumn<int>("simulation");
    QTest::addColumn<float>("opacity");
    // The opacity is stored as a byte and cut off, not rounded: 0.5 times 255 is 127.5 and becomes
    // 127.
    QTest::addColumn<int>("photoByte");
    // The photo's children show only at full opacity, and only if no simulation layer is present
    // or the present one is shown.
    QTest::addColumn<bool>("photoChildrenActive");
    // The mouth shadow belongs to the frontal photo and goes when that photo is fully transparent
    // or the retracted one is shown.
    QTest::addColumn<bool>("shadowActive");
    // Of all four bytes of the mask sprite's colour.
    QTest::addColumn<int>("maskByte");

    QTest::newRow("half, simulation shown") << 0 << 1 << 0.5f << 127 << false << true << 127;
    QTest::newRow("opaque, simulation shown") << 0 << 1 << 1.0f << 255 << true << true << 255;
    QTest::newRow("opaque, simulation hidden") << 0 << 0 << 1.0f << 255 << false << true << 255;
    QTest::newRow("opaque without a simulation") << 0 << -1 << 1.0f << 255 << true << true << 255;
    QTest::newRow("transparent frontal") << 0 << 1 << 0.0f << 0 << false << false << 0;
    // The mask sprite follows the frontal photo's opacity. With the retracted photo active it is
    // fully transparent, whatever opacity is written.
    QTest::newRow("the retracted photo shown") << 1 << 1 << 1.0f << 255 << true << false << 0;
    QTest::newRow("the retracted photo at half") << 1 << -1 << 0.5f << 127 << false << false << 0;
}

void TestGMViewControllerBase::activePhotoOpacity()
{
    QFETCH(int, photoTag);
    QFETCH(int, simulation);
    QFETCH(float, opacity);
    QFETCH(int, photoByte);
    QFETCH(bool, photoChildrenActive);
    QFETCH(bool, shadowActive);
    QFETCH(int, maskByte);

    bindDesignScene();
    const std::shared_ptr<Scene> scene = m_canvas->drawContext()->activeRenderPanel()->scene();
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    const std::shared_ptr<MaskLayer> mask = lipMask();
    if (simulation >= 0) {
        auto layerOfSimulation = std::make_shared<VirizSimulationLayer>();
        layerOfSimulation->setKey(SimulationLayerKey);
        layer->addChild(layerOfSimulation);
        layerOfSimulation->setActive(simulation == 1, false);
    }
    // The tag is set before the opacity, since the opacity is written to the photo that is active
    // at that time.
    scene->setActivePhotoTag(photoTag);
    const std::shared_ptr<Sprite> photo = layer->photoByTag(photoTag);
    QVERIFY(photo);
    // A child of the photo, here just to show whether the write turns the photo's children on or
    // off.
    auto distortion = std::make_shared<Stroke>();
    photo->addChild(distortion);

    SignalJournal journal(m_controller.get());
    m_controller->setProperty("activePhotoOpacity", opacity);
    QCOMPARE(journal.names, QStringList({"activePhotoOpacityChanged"}));
    const auto byte = quint8(photoByte);
    // All four bytes carry the opacity, not only the alpha.
    QCOMPARE(photo->color(), Color4ub(byte, byte, byte, byte));
    // The value read back comes from the stored byte, so 0.5 returns as 127 / 255, about 0.498.
    QCOMPARE(m_controller->activePhotoOpacity(), float(photoByte) / 255.0f);
    QCOMPARE(distortion->isActive(), photoChildrenActive);
    QCOMPARE(mask->mouthShadow()->isActive(), shadowActive);
    const auto maskColor = quint8(maskByte);
    QCOMPARE(mask->maskSprite()->color(), Color4ub(maskColor, maskColor, maskColor, maskColor));
}

void TestGMViewControllerBase::lipMaskMode_data()
{
    QTest::addColumn<int>("toolBefore");
    QTest::addColumn<bool>("withOutline");
    // The modes as the rows show them: 0 turns the mask off, 1 edits it, 2 shows it, and 3 shows
    // it and masks the mouth's content as well.
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("toolAfter");
    QTest::addColumn<bool>("maskShown");
    QTest::addColumn<bool>("mouthMasked");

    using T = ToolManager;
    // Editing is the one mode that activates the lip-mask tool.
    QTest::newRow("edit") << int(T::SelectRow) << true << 1 << 1 << int(T::LipMaskRow) << true << false;
    // Modes other than editing give up the lip-mask tool and return to selecting.
    QTest::newRow("show, leaving the lip-mask tool")
        << int(T::LipMaskRow) << true << 2 << 2 << int(T::SelectRow) << true << false;
    // Here -1 stands for no active tool. Showing the mask then activates the select tool.
    QTest::newRow("show without a tool") << -1 << true << 2 << 2 << int(T::SelectRow) << true << false;
    // A tool that has nothing to do with the mask stays active.
    QTest::newRow("show under the shape tool") << int(T::ShapeRow) << true << 2 << 2 << int(T::ShapeRow) << true
                                               << false;
    QTest::newRow("mask the mouth") << int(T::SelectRow) << true << 3 << 3 << int(T::SelectRow) << true << true;
    // Masking the mouth needs an outline. Without one the mask is still shown, and so the mode
    // reads back as 2 instead of 3.
    QTest::newRow("mask the mouth without an outline")
        << int(T::SelectRow) << false << 3 << 2 << int(T::SelectRow) << true << false;
    QTest::newRow("off, leaving the lip-mask tool")
        << int(T::LipMaskRow) << true << 0 << 0 << int(T::SelectRow) << false << false;
    QTest::newRow("off under the shape tool") << int(T::ShapeRow) << true << 0 << 0 << int(T::ShapeRow) << false
                                              << false;
}

void TestGMViewControllerBase::lipMaskMode()
{
    QFETCH(int, toolBefore);
    QFETCH(bool, withOutline);
    QFETCH(int, written);
    QFETCH(int, read);
    QFETCH(int, toolAfter);
    QFETCH(bool, maskShown);
    QFETCH(bool, mouthMasked);

    bindDesignScene();
    const std::shared_ptr<MaskLayer> mask = lipMask();
    if (withOutline)
        outlineMouth(*mask);
    // The mask starts shown and the mouth masked unless the write changes them.
    mask->maskSprite()->setActive(!maskShown, false);
    // Mask sprite and shadow both start in the state opposite to the expected one, so the write
    // has to change them for the row to pass.
    mask->mouthShadow()->setActive(!maskShown, false);
    ToolManager *tools = m_canvas->toolManager();
    QVERIFY(!tools->toolsOfType(106).empty());
    if (toolBefore < 0)
        tools->deactivateAllTools();
    else
        QVERIFY(tools->activateToolAt(toolBefore));

    SignalJournal journal(m_controller.get());
    m_controller->setProperty("lipMaskMode", written);
    // Only the presence of these two is checked, as the other signals depend on the tool and on
    // the mode of the row.
    QVERIFY(journal.names.contains("lipMaskModeChanged"));
    QVERIFY(journal.names.contains("hasLipMaskDefinedChanged"));
    QCOMPARE(m_controller->lipMaskMode(), read);
    QCOMPARE(tools->activeToolIndex(), toolAfter);
    QCOMPARE(mask->maskSprite()->isActive(), maskShown);
    QCOMPARE(mask->mouthShadow()->isActive(), maskShown);
    QCOMPARE(m_controller->mouthContentMasked(), mouthMasked);
}

void TestGMViewControllerBase::mouthContentMasked_data()
{
    QTest::addColumn<bool>("withOutline");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("emitted");

    const QStringList changed{"mouthContentMaskedChanged"};
    QTest::newRow("mask") << true << true << true << changed;
    QTest::newRow("unmask") << true << false << false << changed;
    // Refused like mode 3 without an outline, but here without a signal.
    QTest::newRow("mask without an outline") << false << true << false << QStringList();
}

void TestGMViewControllerBase::mouthContentMasked()
{
    QFETCH(bool, withOutline);
    QFETCH(bool, written);
    QFETCH(bool, read);
    QFETCH(QStringList, emitted);

    bindDesignScene();
    const std::shared_ptr<MaskLayer> mask = lipMask();
    if (withOutline)
        outlineMouth(*mask);
    const std::shared_ptr<Sprite> photo =
        m_canvas->drawContext()->activeRenderPanel()->scene()->activeContentLayer()->primaryPhoto();
    // Taken after the mask is prepared and before the first write, so the comparison below shows
    // only what the writes add.
    const int pathsBefore = photo->maskPathCount();

    SignalJournal journal(m_controller.get());
    m_controller->setProperty("mouthContentMasked", written);
    QCOMPARE(journal.names, emitted);
    QCOMPARE(m_controller->mouthContentMasked(), read);
    // The photo takes the outline once, the first time it is masked or unmasked.
    const int pathsAfter = withOutline ? std::max(pathsBefore, 1) : pathsBefore;
    // With an outline, no path before becomes one, and an existing path stays the only one.
    // Without an outline the count must not change.
    QCOMPARE(photo->maskPathCount(), pathsAfter);
    // The same write again must not append the outline a second time, or paths would pile up on
    // the photo with each change.
    m_controller->setProperty("mouthContentMasked", written);
    QCOMPARE(photo->maskPathCount(), pathsAfter);
}

void TestGMViewControllerBase::mouthBounds_data()
{
    QTest::addColumn<QList<int>>("features");
    QTest::addColumn<QRectF>("faceRect");
    QTest::addColumn<bool>("withScene");
    QTest::addColumn<QRectF>("bounds");

    using T = FaceFeature;
    const QRectF face(-300, -400, 600, 800);
    // The mouths' boxes are 40 by 20 about their centres: a quarter of the width, half the height.
    QTest::newRow("the outer mouth first") << QList<int>{T::MouthInner, T::MouthOuter} << face << true
                                           << QRectF(5, 295, 10, 10);
    // The inner mouth is centred on (50, 320) and its box is 40 by 20. A quarter of the width and
    // half of the height are both 10, which gives (45, 315, 10, 10).
    QTest::newRow("the inner mouth") << QList<int>{T::MouthInner, T::Jawline} << face << true
                                     << QRectF(45, 315, 10, 10);
    // A face without a mouth is taken whole and is not reduced as a mouth's box is.
    QTest::newRow("the face") << QList<int>{T::Jawline} << face << true << face;
    // The face rectangle has a height of 50 but no width, so it counts as empty and the photo's
    // full area is used instead.
    QTest::newRow("an empty face: the photo") << QList<int>() << QRectF(10, 10, 0, 50) << true
                                              << QRectF(-1000, -650, 2000, 1300);
    // No features, no face rectangle and no scene leave only the fixed default.
    QTest::newRow("nothing") << QList<int>() << QRectF() << false << QRectF(-400, -200, 800, 300);
}

void TestGMViewControllerBase::mouthBounds()
{
    QFETCH(QList<int>, features);
    QFETCH(QRectF, faceRect);
    QFETCH(bool, withScene);
    QFETCH(QRectF, bounds);

    if (withScene)
        bindDesignScene();
    QMap<int, FaceFeature> byType;
    for (int type : features) {
        // featureCentre gives both mouth types the same point. With a centre of its own for the
        // inner mouth, the row that has both shows which one was taken.
        const QPointF centre = type == FaceFeature::MouthInner ? QPointF(50, 320) : featureCentre(type);
        byType.insert(type, featureAround(type, centre));
    }
    FaceData face;
    face.setFeatures(byType);
    face.setFaceRect(faceRect);
    m_controller->featureDetectorController()->setFaceData(face);
    QCOMPARE(m_controller->mouthBounds(), bounds);
}

// Supplies main with the application object that the window needs. The moc file is included below
// it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestGMViewControllerBase)
#include "tst_gmviewcontrollerbase.moc"
