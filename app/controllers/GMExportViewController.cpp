/*
 * Drives an export page: it places one or two render panels on a shared canvas, fills them with
 * scenes of the active case and queues render tasks on that canvas. Scenes are read
 * asynchronously, so a layout or variation change starts in one method and ends in a callback,
 * which binds the scene through setPanelScene() and records its id through setPanelVariation(). In
 * a split, a camera move in one panel is passed on to the other, mirrored when the panels stand
 * side by side. The layer switches act on the panel in focus, so the order of focus changes and
 * switches matters throughout. An export builds a RenderTask, checks or makes its output place
 * where needed, and learns the result from the canvas through exportDone(), which viewDidAppear()
 * connects.
 */
#include "controllers/GMExportViewController.h"

#include "GMAnalyticsClient.h"
#include "GMLogging.h"
#include "QMixpanel.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "controllers/PanelLayoutItem.h"
#include "controllers/models/GMLayersModel.h"
#include "controllers/models/GMSnapshotListModel.h"
#include "controllers/models/GuideListModel.h"
#include "documents/GMFeatureDetectorController.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/RequiredImageType.h"

#include "render/GraphicsDevice.h"
#include "render/RenderBuffer.h"
#include "render/VellumItem.h"
#include "scene/ContentLayer.h"
#include "scene/ElementId.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/MaskLayer.h"
#include "scene/Meshing.h"
#include "scene/MouthShadow.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"
#include "tools/ToolManager.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <optional>

using namespace LibVellum;

namespace {

// The preview the page shows of the export is this wide.
constexpr int ExportPreviewWidth = 320;

// A scale measure this short or shorter gives no usable millimetres per unit.
constexpr double ExportShortestScaleMeasure = 1e-5;

// Where the facial midline runs in a scene: the x of the midline guide's handle; none without
// that guide. Under the scene's lock.
std::optional<float> exportMidlineOf(const Scene &scene)
{
    // Each lookup passes a null on to the next, so a scene without a content layer, guides layer
    // or midline guide ends in the same empty result. The guide's active state is not asked here,
    // because setPanelScene() switches that guide off while its position still serves as the
    // mirror axis.
    const std::shared_ptr<ContentLayer> layer = scene.activeContentLayer();
    const std::shared_ptr<GuidesLayer> guides = layer ? layer->guidesLayer() : nullptr;
    const auto midline = guides ? std::dynamic_pointer_cast<GuideLine>(guides->findChildByKey(GuidesLayer::MidlineGuideKey))
                                : nullptr;
    if (!midline)
        return std::nullopt;
    return midline->linePosition();
}

} // namespace

GMExportViewController::GMExportViewController(QObject *parent)
    : GMViewControllerBase(parent)
{
    if (auto *guides = qobject_cast<GuideListModel *>(guideListModel().value<QObject *>()))
        guides->setLockingAvailable(false);
    // The snapshot list model must be in place before this constructor runs, since the pointer is
    // used without a check.
    snapshots()->setShowInitialItem(false);
    // This emits layoutChanged before the connection below exists, so building the layouts does
    // not announce new panel variations.
    buildPanelLayouts();
    connect(this, &GMViewControllerBase::lipMaskModeChanged, this, [this] {
        if (VellumItem *item = canvas(); item && item->toolManager())
            item->toolManager()->deactivateAllTools();
    });
    // The rows move when the list is read again, and a layout adds or takes away a panel.
    connect(snapshots(), &QAbstractItemModel::modelReset, this, &GMExportViewController::panelVariationsChanged);
    connect(this, &GMExportViewController::layoutChanged, this, &GMExportViewController::panelVariationsChanged);
}

GMExportViewController::~GMExportViewController() = default;

// Places are fractions of the canvas, and an item's position in its list is the index of the
// render panel it places. In the vertical split, panel 0 therefore takes the half that starts at y
// 0.5 and panel 1 the half that starts at 0. The order of the layouts must match LayoutIndex,
// which useLayout() uses as an index into them.
void GMExportViewController::buildPanelLayouts()
{
    const auto item = [this](float x, float y, float width, float height, QPointF buttonPos) {
        return new PanelLayoutItem(x, y, width, height, buttonPos, this);
    };
    m_layouts.push_back(std::make_unique<PanelLayout>(tr("Single"), QList{item(0, 0, 1, 1, {0.02, 0.1})}));
    m_layouts.push_back(std::make_unique<PanelLayout>(
        tr("Horizontal Split"), QList{item(0, 0, 0.5f, 1, {0.03, 0.05}), item(0.5f, 0, 0.5f, 1, {0, 0.05})}));
    m_layouts.push_back(std::make_unique<PanelLayout>(
        tr("Vertical Split"), QList{item(0, 0.5f, 1, 0.5f, {0.03, 0}), item(0, 0, 1, 0.5f, {0.03, 0.03})}));
    // The current layout is an object of its own that takes over the content of an entry, so the
    // entries in m_layouts stay as built.
    m_panelLayout.assign(*m_layouts.front());
    Q_EMIT layoutChanged();
}

// The pointers are borrowed: m_layouts keeps ownership, so they must not be deleted or used after
// the controller is gone.
QList<const PanelLayout *> GMExportViewController::layouts() const
{
    QList<const PanelLayout *> all;
    for (const std::unique_ptr<PanelLayout> &layout : m_layouts)
        all.append(layout.get());
    return all;
}

// The field is written before the signal goes out, so a handler that reads the property back
// already sees the new value. An equal value changes nothing, emits nothing and returns false,
// which also ends binding loops.
template <typename Value, typename Signal>
bool GMExportViewController::storeChanged(Value &field, const Value &value, Signal changed)
{
    if (field == value)
        return false;
    field = value;
    Q_EMIT (this->*changed)(field);
    return true;
}

bool GMExportViewController::set_format(const QString &format)
{
    return storeChanged(m_format, format, &GMExportViewController::formatChanged);
}

// QSizeF compares approximately, so a size that differs only by rounding noise counts as unchanged
// and is not stored.
bool GMExportViewController::set_exportSize(const QSizeF &exportSize)
{
    return storeChanged(m_exportSize, exportSize, &GMExportViewController::exportSizeChanged);
}

bool GMExportViewController::set_destPath(const QString &destPath)
{
    return storeChanged(m_destPath, destPath, &GMExportViewController::destPathChanged);
}

// Unlike the setters above, this announces the destination even when it stays the same. The value
// decides in performExport() between the path the caller gives and a file in the private export
// folder.
void GMExportViewController::setExportDestination(ExportDestination dest)
{
    m_exportDestination = dest;
    Q_EMIT exportDestinationChanged();
}

// Gives null while the variant holds no VellumItem, which is why most entry points test the canvas
// and its draw context before they start.
VellumItem *GMExportViewController::canvas() const
{
    return renderItem().value<VellumItem *>();
}

GMSnapshotListModel *GMExportViewController::snapshots() const
{
    return qobject_cast<GMSnapshotListModel *>(snapshotListModel().value<QObject *>());
}

// Without a graphics device the answer is false, as for a device with its full memory.
bool GMExportViewController::isConstrainedDevice() const
{
    const GraphicsDevice *device = GraphicsDevice::instance();
    return device && device->isReducedMemoryMode();
}

// Falls back to 1, the neutral zoom, while there is no canvas to ask.
float GMExportViewController::getSceneViewZoom() const
{
    VellumItem *item = canvas();
    if (!item || !item->drawContext())
        return 1.0f;
    return item->drawContext()->activeRenderPanel()->view().zoom();
}

// The conversion to int drops the fraction towards zero: a position of (12.7, -3.9) is reported as
// (12, -3).
QPoint GMExportViewController::getSceneViewPos() const
{
    VellumItem *item = canvas();
    if (!item || !item->drawContext())
        return {};
    const Vector2 position = item->drawContext()->activeRenderPanel()->view().position();
    return {int(position.x), int(position.y)};
}

// The width is fixed and the height follows the aspect of the canvas buffer: 1600 by 800 has
// aspect 2 and gives 320 by 160. A missing or empty buffer gives an empty size, which also keeps a
// zero out of the division.
QSize GMExportViewController::getPreviewImageSize() const
{
    VellumItem *item = canvas();
    const RenderBuffer *buffer = item && item->drawContext() ? item->drawContext()->canvasBuffer() : nullptr;
    if (!buffer || buffer->width() <= 0 || buffer->height() <= 0)
        return {};
    const float aspect = float(buffer->width()) / float(buffer->height());
    return {ExportPreviewWidth, int(float(ExportPreviewWidth) / aspect)};
}

// Tells how many buffer pixels one preview pixel stands for, measured along the side the panels
// divide between them. Two panels side by side, each 800 wide, with a preview 320 wide give 800 /
// 320 * 2 = 5. Zero means that there is nothing to measure yet.
float GMExportViewController::getProjectionScale() const
{
    VellumItem *item = canvas();
    const QSize preview = getPreviewImageSize();
    if (!item || !item->drawContext() || preview.isEmpty())
        return 0.0f;
    const std::shared_ptr<DrawContext> drawContext = item->drawContext();
    const QRect panel = drawContext->activeRenderPanel()->rect();
    // One panel covers only its share of the canvas, while the preview shows the whole of it;
    // multiplying by the panel count makes up for that.
    const float panels = float(drawContext->renderPanelCount());
    if (m_mirroredSplit)
        return float(panel.width()) / float(preview.width()) * panels;
    return float(panel.height()) / float(preview.height()) * panels;
}

// Layouts

void GMExportViewController::useLayout(LayoutIndex index)
{
    // Only the description changes here. The panels keep their old rectangles until
    // updatePanelGeometry() runs, so callers must let that follow.
    m_panelLayout.assign(*m_layouts.at(index));
}

// The canvas and its draw context must have been checked by the caller, as prepareSplit() does.
// Going from one split to the other finds two panels and keeps them.
void GMExportViewController::ensureSecondPanel()
{
    const std::shared_ptr<DrawContext> drawContext = canvas()->drawContext();
    if (drawContext->renderPanelCount() != 1)
        return;
    auto panel = std::make_shared<RenderPanel>();
    panel->setTag(1);
    drawContext->addRenderPanel(panel);
}

void GMExportViewController::resetPanelZoom(int panelIndex)
{
    // The index may name a panel that does not exist; it is then skipped.
    const std::shared_ptr<RenderPanel> panel = canvas()->drawContext()->renderPanel(panelIndex);
    if (!panel)
        return;
    // The view is copied, changed and set again as a whole, so the position the panel had goes
    // back in with the new zoom.
    SceneView view = panel->view();
    view.setZoom(1.0f, false);
    panel->setView(view);
}

// Sets all four switches together for the panel in focus, so the focus has to be moved before this
// call.
void GMExportViewController::applyLayerSwitches(bool guides, bool measures, bool simulation, bool design)
{
    setGuidesLayerActive(guides);
    setMeasuresLayerActive(measures);
    setSimulationLayerActive(simulation);
    setDesignLayersActive(design);
}

void GMExportViewController::setLayoutSingle()
{
    qCInfo(lcGmr) << "Set layout single";
    Meshing::ResetGlobal();
    VellumItem *item = canvas();
    if (!item || !item->drawContext())
        return;
    const std::shared_ptr<DrawContext> drawContext = item->drawContext();
    // Taking panel 1 away also calls off a split whose scene is still being read: the callback in
    // readSplitScene() finds fewer than two panels and binds nothing.
    if (drawContext->renderPanelCount() == 2)
        drawContext->removeRenderPanel(1);
    resetPanelZoom(0);
    // Panel 0 needs the focus before the switches below, which would otherwise act on whichever
    // panel had it last.
    setFocusPanel(0);
    applyLayerSwitches(true, true, false, true);
    useLayout(SingleLayout);
    // The rectangles must follow the new layout before the scene is fitted, and listeners hear of
    // the layout only when both are done.
    updatePanelGeometry();
    zoomFitToView();
    Q_EMIT layoutChanged();
}

// Returns false without touching anything when there is no canvas, so that a caller can leave
// before it changes the layout.
bool GMExportViewController::prepareSplit()
{
    VellumItem *item = canvas();
    if (!item || !item->drawContext())
        return false;
    ensureSecondPanel();
    resetPanelZoom(0);
    resetPanelZoom(1);
    return true;
}

void GMExportViewController::readSplitScene(const std::function<void()> &beforeBinding,
                                            const std::function<void()> &finish)
{
    // Without a case or a stored scene neither callback runs, and rendering has not been stopped
    // yet.
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile || caseFile->sceneIds().isEmpty())
        return;
    // Rendering pauses while the second panel has no scene. Every way out of the callback has to
    // turn it on again: the early return does so itself, otherwise it is the duty of finish.
    canvas()->setRenderingEnabled(false);
    const QString sceneId = caseFile->sceneIds().constFirst();
    loadVariationScene(sceneId, [this, sceneId, beforeBinding, finish](SynchronizingScene scene) {
        // The user may have gone back to the single layout during the read, which removes panel 1.
        if (canvas()->drawContext()->renderPanelCount() < 2) {
            qCDebug(lcGmr) << "The split was left before its scene" << sceneId << "was read";
            canvas()->setRenderingEnabled(true);
            return;
        }
        // Runs after the read but before the scene is bound, for changes that the binding itself
        // depends on.
        beforeBinding();
        showFirstVariationInSecondPanel(sceneId, scene);
        finish();
    });
}

void GMExportViewController::setLayoutHSplit()
{
    qCInfo(lcGmr) << "Set layout h split";
    if (!prepareSplit())
        return;
    // The layout changes only once the second panel has its scene.
    readSplitScene(
        [this] {
            // The layout has to be in place before the scene is bound, because setPanelScene()
            // picks its layer switches by the name of the current layout.
            useLayout(HorizontalSplitLayout);
            Meshing::ResetGlobal();
        },
        [this] { finishHorizontalSplit(); });
    // These two run straight after the read is started, not after it ends; finishHorizontalSplit()
    // sets the focus again for its own switches.
    setFocusPanel(1);
    setFocusPanel(0);
}

void GMExportViewController::finishHorizontalSplit()
{
    // Set before any camera moves below, because followPanelView() reads it to decide whether the
    // other panel gets a mirrored position.
    m_mirroredSplit = true;
    updatePanelGeometry();
    // Ends the pause that readSplitScene() began, now that both panels have their rectangles.
    canvas()->setRenderingEnabled(true);
    Q_EMIT layoutChanged();
    // Panel 0 changes to row 0 of the snapshot list. The call first saves that panel's view state,
    // which showVariationInPanel() restores once the scene has been read.
    snapshotSelected(0, 0);
    // The photo alone on the left, the design on the right.
    setFocusPanel(1);
    setGuidesLayerActive(false);
    setMeasuresLayerActive(false);
    showDesignInFocusPanel();
    setLipMaskMode(2);
    // From here on the switches are meant for the photo side, so the focus returns to panel 0 and
    // stays there.
    setFocusPanel(0);
    setSimulationLayerActive(false);
    setDesignLayersActive(false);
    setMeasuresLayerActive(false);
    zoomFitToView();
}

void GMExportViewController::setLayoutVSplit()
{
    qCInfo(lcGmr) << "Set layout v split";
    if (!prepareSplit())
        return;
    // Here the layout changes at once, before the scene is read, so a window resize in the
    // meantime already places both panels as a vertical split.
    useLayout(VerticalSplitLayout);
    readSplitScene([] {}, [this] { finishVerticalSplit(); });
}

void GMExportViewController::finishVerticalSplit()
{
    // In this split the panels share the height of the canvas: cameras follow each other without
    // mirroring, and getProjectionScale() measures by height.
    m_mirroredSplit = false;
    updatePanelGeometry();
    canvas()->setRenderingEnabled(true);
    Q_EMIT layoutChanged();
    zoomFitToView();
}

// A scene that could not be read is replaced by one built from the case's photos. That path
// records an empty id for the panel, so no list row is shown as selected for it.
void GMExportViewController::showFirstVariationInSecondPanel(const QString &sceneId, SynchronizingScene scene)
{
    if (scene.isEmpty()) {
        qCDebug(lcGmr) << "ERROR: Failed to load sceneId " << sceneId;
        loadPanelScene(1);
        return;
    }
    setPanelScene(1, scene);
    setPanelVariation(1, sceneId);
}

// Turns the fractions of the current layout into buffer pixels. With bounds of 1000 by 600 and a
// scaling factor of 2, panel 1 of the horizontal split gets x 1000, y 0, width 1000 and height
// 1200. It has to run after each change of layout, panel count or canvas size.
void GMExportViewController::updatePanelGeometry()
{
    VellumItem *item = canvas();
    if (!item || !item->drawContext())
        return;
    const std::shared_ptr<DrawContext> drawContext = item->drawContext();
    const QRectF bounds = item->nodeGeometry();
    const double scale = double(item->bufferScalingFactor());
    for (int i = 0; i < drawContext->renderPanelCount(); ++i) {
        // While a split reads its scene, the second panel exists but the layout is still the
        // previous one.
        if (i >= m_panelLayout.itemCount()) {
            qCDebug(lcGmr) << "Layout" << m_panelLayout.name() << "has no place for render panel" << i;
            continue;
        }
        const PanelLayoutItem *place = m_panelLayout.itemAtIndex(uint(i));
        const std::shared_ptr<RenderPanel> panel = drawContext->renderPanel(i);
        panel->setRect(QRect(int(bounds.width() * double(place->x()) * scale),
                             int(bounds.height() * double(place->y()) * scale),
                             int(bounds.width() * double(place->width()) * scale),
                             int(bounds.height() * double(place->height()) * scale)));
        panel->setTag(i);
        drawContext->setRenderPanel(panel, i);
    }
}

void GMExportViewController::windowSizeUpdated(QSize newSize)
{
    // The canvas is asked for its own geometry instead, since the panels divide the canvas and not
    // the window.
    Q_UNUSED(newSize)
    updatePanelGeometry();
}

// Scenes

void GMExportViewController::loadVariationScene(const QString &sceneId,
                                                const std::function<void(SynchronizingScene)> &done)
{
    // Without an active case done is not called at all, so a caller that has stopped something for
    // the read must check the case first.
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile)
        return;
    // The watcher is a child of the controller and the connection has the controller as its
    // context: if the page is destroyed during the read, both go with it and done does not run on
    // a dead object.
    auto *watcher = new QFutureWatcher<SynchronizingScene>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done] {
        watcher->deleteLater();
        // A cancelled or failed read may end without a result, and asking for one then is not
        // allowed. The caller gets an empty scene instead and treats it as a failed load.
        done(watcher->future().resultCount() > 0 ? watcher->result() : SynchronizingScene());
    });
    // Set only after the signal is connected, so that a read which is already finished is still
    // reported.
    watcher->setFuture(caseFile->getScene(sceneId));
}

void GMExportViewController::initSceneContent()
{
    featureDetectorController()->processActiveCase(true);
    // The list gets its case before a scene is shown, because panelVariations() looks up the row
    // of a scene id in it.
    snapshots()->setScenes(activeCase());
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    VellumItem *item = canvas();
    if (!caseFile || !item || !item->drawContext())
        return;
    // The page's canvas may not have made its first panel yet.
    item->drawContext()->activeRenderPanel();
    const QStringList sceneIds = caseFile->sceneIds();
    // A case without stored scenes still shows something: loadPanelScene() builds a scene from its
    // photos.
    if (sceneIds.isEmpty()) {
        qCDebug(lcGmr) << "ERROR: Didn't find a scene to load!  Shouldn't ever happen";
        loadPanelScene(0);
        return;
    }
    const QString sceneId = sceneIds.constFirst();
    loadVariationScene(sceneId, [this, sceneId](SynchronizingScene scene) {
        if (scene.isEmpty()) {
            qCDebug(lcGmr) << "ERROR: Failed to load sceneId " << sceneId;
            loadPanelScene(0);
        } else {
            setPanelScene(0, scene);
            setPanelVariation(0, sceneId);
        }
        // The fit waits for the scene and runs on both paths, for a stored scene as well as for
        // one built in its place.
        zoomFitToView();
    });
}

// Every scene this controller shows is bound here, whether read or built. The order is to prepare
// the guides, bind the scene, set focus and switches, place the panels, and only then hand the
// scene to the guide list and set its scale. An empty scene is refused and leaves the panel as it
// was.
void GMExportViewController::setPanelScene(uint panel, SynchronizingScene scene)
{
    if (scene.isEmpty())
        return;
    bool hasLipMask = false;
    {
        // The block limits the lock to reading and preparing the scene; the answer about the lip
        // mask is carried out in a plain flag, so binding and switching run without this lock.
        const SceneLock lock(scene.scene);
        const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
        if (const std::shared_ptr<GuidesLayer> guides = layer ? layer->guidesLayer() : nullptr) {
            // The horizontal and midline guides are switched off for the export view, and the
            // proportion guide below is locked rather than hidden.
            for (const int key : {GuidesLayer::HorizontalGuideKey, GuidesLayer::MidlineGuideKey}) {
                if (const SceneElement::Pointer guide = guides->findChildByKey(key))
                    guide->setActive(false, true);
            }
            if (const SceneElement::Pointer proportion = guides->findChildByKey(GuidesLayer::ProportionGuideKey))
                proportion->setLocked(true);
        }
        if (layer) {
            const std::shared_ptr<Sprite> mask = layer->maskLayer()->maskSprite();
            hasLipMask = mask && mask->maskPathCount() > 0;
        }
    }

    initViewWithScene(scene, panel);
    auto *guideList = qobject_cast<GuideListModel *>(guideListModel().value<QObject *>());
    // The guide list lets go of its old scene first and gets the new one only after the switches
    // and the geometry are settled.
    guideList->setScene({});
    if (auto *layers = qobject_cast<GMLayersModel *>(layersModel().value<QObject *>()))
        layers->setCurrentScene({});

    // During a variation change showVariationInPanel() has already focused the right panel and
    // restores the switches the user had. Setting the focus and defaults here would undo both.
    if (!m_switchingVariation) {
        setFocusPanel(0);
        // The side by side split starts with everything off, and finishHorizontalSplit() then
        // turns on what the design side shows. The name is compared in translated form, so it must
        // use the same source text as buildPanelLayouts().
        if (m_panelLayout.name() == tr("Horizontal Split"))
            applyLayerSwitches(false, false, false, false);
        else
            applyLayerSwitches(true, true, false, true);
    }
    if (hasLipMask)
        setLipMaskMode(0);

    updatePanelGeometry();
    guideList->setScene(scene);
    if (VellumItem *item = canvas(); item && item->toolManager())
        item->toolManager()->deactivateAllTools();

    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile)
        return;
    const GMCaseCalibrationInfo::ScaleMeasure measure = caseFile->calibrationInfo()->scaleCalibrationMeasure(0);
    // The line's length comes from both of its components: 0.3 by 0.4 units gives 0.5, and with a
    // distMM of 10 the scale becomes 10 / 0.5 = 20 millimetres per unit.
    const double length = std::hypot(measure.line.dx(), measure.line.dy());
    // A measure without length would make every ruler infinitely long.
    if (length <= ExportShortestScaleMeasure) {
        qCWarning(lcGmr) << "The case's scale measure has no length; the scene keeps its scale";
        return;
    }
    const SceneLock lock(scene.scene);
    scene.scene->setMeasurementScale(float(double(measure.distMM) / length));
}

// The fallback for a missing or unreadable scene: it builds one from the frontal and retracted
// photos. The empty id marks the panel as showing no stored variation, which panelVariations()
// reports as -1.
void GMExportViewController::loadPanelScene(uint panel)
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile)
        return;
    const GMCaseSceneBuilder builder(caseFile->calibrationInfo());
    setPanelScene(panel, {builder.buildDesignScene(caseFile->localCasePhotoPath(RequiredFrontal),
                                                   caseFile->localCasePhotoPath(RequiredRetracted), true)});
    setPanelVariation(panel, {});
}

void GMExportViewController::setCurrentVariation(uint panel, int index)
{
    // Negative indexes must stop here: converted to uint, -1 would become a huge row number.
    if (index < 0) {
        qCWarning(lcGmr) << "No variation" << index << "to show in panel" << panel;
        return;
    }
    snapshotSelected(panel, uint(index));
}

// Starts a variation change that showVariationInPanel() completes when the scene arrives. The view
// state is saved now, while the old scene is still in the panel; an unknown row, panel or case
// ends the call before the read.
void GMExportViewController::snapshotSelected(uint panel, uint sceneIndex)
{
    GMSnapshotListModel *variations = snapshots();
    if (sceneIndex >= uint(variations->rowCount())) {
        qCWarning(lcGmr) << "No variation row" << sceneIndex << "of" << variations->rowCount() << "to show in panel"
                         << panel;
        return;
    }
    const QString sceneId = variations->sceneIdAtIndex(int(sceneIndex));
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (sceneId.isEmpty() || !caseFile)
        return;
    // The switches kept are those of the panel that changes, whichever has the focus.
    if (!withPanelFocused(panel, [this] { saveViewState(); }))
        return;
    // The read may outlast the page. The guarded pointer turns null when the controller is
    // destroyed, and the callback then does nothing.
    caseFile->getSceneWithCallback(sceneId, [guard = QPointer(this), panel, sceneId](SynchronizingScene scene) {
        if (guard)
            guard->showVariationInPanel(panel, sceneId, scene);
    });
}

void GMExportViewController::showVariationInPanel(uint panel, const QString &sceneId, SynchronizingScene scene)
{
    if (scene.isEmpty()) {
        qCDebug(lcGmr) << "ERROR: Failed to load sceneId " << sceneId;
        loadPanelScene(panel);
        return;
    }
    // Tells setPanelScene() to leave focus and switches alone. It is cleared right after the step,
    // so that later scenes get the layout's defaults again.
    m_switchingVariation = true;
    const bool shown = withPanelFocused(panel, [this, panel, &scene] {
        setPanelScene(panel, scene);
        restoreViewState();
        // The design side of a split shows whichever design it is given.
        if (m_mirroredSplit && panel == 1)
            showDesignInFocusPanel();
    });
    m_switchingVariation = false;
    // The panel may have been removed while the scene was read; the id is recorded only if the
    // scene went into a panel.
    if (shown)
        setPanelVariation(panel, sceneId);
}

// Runs the step at once with the given panel in focus, then gives the focus back to the panel that
// had it. It returns false, without running the step, when the panel does not exist. A negative
// earlier focus means there is nothing to give back.
bool GMExportViewController::withPanelFocused(uint panel, const std::function<void()> &step)
{
    const VellumItem *item = canvas();
    if (!item || !item->drawContext() || int(panel) >= item->drawContext()->renderPanelCount()) {
        qCWarning(lcGmr) << "No render panel" << panel;
        return false;
    }
    const int focused = focusPanel();
    if (focused != int(panel))
        setFocusPanel(panel);
    step();
    if (focused != int(panel) && focused >= 0)
        setFocusPanel(uint(focused));
    return true;
}

void GMExportViewController::showDesignInFocusPanel()
{
    // A design whose simulation was never used has no simulation layer, and this page makes
    // none: its outlines show instead.
    setSimulationLayerActive(true);
    // Must come after the attempt to switch the simulation on, and shows one or the other: the
    // outlines are off whenever the focused panel has a simulation layer.
    setDesignLayersActive(!hasSimulationLayer());
}

void GMExportViewController::setPanelVariation(uint panel, const QString &sceneId)
{
    // The list grows on demand, so panel 1 may be recorded before panel 0; the gap is filled with
    // empty ids.
    if (m_panelSceneIds.size() <= qsizetype(panel))
        m_panelSceneIds.resize(qsizetype(panel) + 1);
    m_panelSceneIds[qsizetype(panel)] = sceneId;
    Q_EMIT panelVariationsChanged();
}

// Gives one row for each render panel that exists now, in panel order, with -1 for a panel that
// shows no stored variation. Counting the panels and not the ids leaves out an id that remains
// from a removed second panel.
QVariantList GMExportViewController::panelVariations() const
{
    QVariantList rows;
    const VellumItem *item = canvas();
    const int panels = item && item->drawContext() ? item->drawContext()->renderPanelCount() : 0;
    for (int panel = 0; panel < panels; ++panel) {
        const QString sceneId = m_panelSceneIds.value(panel);
        rows.append(sceneId.isEmpty() ? -1 : snapshots()->findScene(sceneId));
    }
    return rows;
}

void GMExportViewController::setSimulationViewMode(int mode)
{
    qCWarning(lcGmr) << "Simulation Display mode changed to: " << mode;
    VellumItem *item = canvas();
    const std::shared_ptr<Scene> scene =
        item && item->drawContext() ? item->drawContext()->activeRenderPanel()->scene() : nullptr;
    if (scene) {
        const SceneLock lock(scene);
        const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
        const std::shared_ptr<VirizSimulationLayer> simulation = layer ? layer->virizSimulationLayer() : nullptr;
        // Only 0 switches the simulation off. Modes 1 and 2 do the same thing here and differ only
        // in the name that is reported below.
        if (simulation && mode == 0) {
            simulation->deactivateSimulation();
        } else if (simulation) {
            simulation->activateSimulation();
            // The mouth shadow is active only while the primary photo has its plain white colour;
            // any other colour switches it off together with this mode change.
            const std::shared_ptr<Sprite> photo = layer->primaryPhoto();
            const std::shared_ptr<MouthShadow> shadow = layer->maskLayer()->mouthShadow();
            if (photo && shadow)
                shadow->setActive(photo->color() == Color4ub::White, true);
        }
    }
    // The position in the list is the mode number, so the order matters. A number outside 0 to 2
    // is reported as Unknown.
    static const QStringList modeNames{QStringLiteral("Lines"), QStringLiteral("Fills"), QStringLiteral("Both")};
    if (QMixpanel *client = analyticsClient()) {
        client->insertEvent(QStringLiteral("Simulation Display"),
                            {{QStringLiteral("Mode"), modeNames.value(mode, QStringLiteral("Unknown"))},
                             {QStringLiteral("PanelLayout"), m_panelLayout.name()},
                             {QStringLiteral("Panel"), focusPanel()}});
    }
}

// Page life cycle

void GMExportViewController::viewDidAppear()
{
    GMViewControllerBase::viewDidAppear();
    VellumItem *item = canvas();
    if (!item || !item->drawContext())
        return;
    // The page can appear many times with the same draw context; the unique connection keeps one
    // camera move from being handled several times.
    connect(item->drawContext().get(), &DrawContext::viewBoundsChanged, this,
            &GMExportViewController::panelViewBoundsChanged, Qt::UniqueConnection);
    // The export panels take no editing input.
    item->toolManager()->deactivateAllTools();
    connectRenderTaskCompletion();
}

void GMExportViewController::connectRenderTaskCompletion()
{
    // Unique for the same reason: a finished task must be announced once, however often the page
    // has appeared.
    connect(canvas(), &VellumItem::renderTaskDone, this, &GMExportViewController::exportDone, Qt::UniqueConnection);
}

void GMExportViewController::viewWillDisappear()
{
    // The list drops its scenes while the page is away; initSceneContent() fills it again.
    snapshots()->setScenes(nullptr);
    setFocusPanel(0);
    GMViewControllerBase::viewWillDisappear();
    Meshing::ResetGlobal();
}

// View synchronisation

void GMExportViewController::panelViewBoundsChanged(RenderPanel *senderPanel)
{
    VellumItem *item = canvas();
    if (!senderPanel || !item || !item->isInitialized() || item->drawContext()->renderPanelCount() < 2)
        return;
    // Held while this controller moves a panel itself: that move is not echoed back.
    if (!m_viewSyncMutex.tryLock())
        return;
    // The lock is only a probe and is released at once. followPanelView() holds it around
    // setPanelView(), so a signal raised inside that call finds it taken and stops here, which
    // keeps the two panels from driving each other in a loop.
    m_viewSyncMutex.unlock();
    // The target values are copied now, because the queued call runs later, when the panel may
    // have moved on or been destroyed.
    const SceneView &view = senderPanel->view();
    const Vector2 targetPosition = view.targetPosition();
    const float targetZoom = view.targetZoom();
    // The camera may have been announced from inside a frame or a camera change, with the draw
    // context's mutexes held: the follow-up move waits for the event loop's next turn.
    QMetaObject::invokeMethod(
        this,
        [this, sender = QPointer(senderPanel), targetPosition, targetZoom] {
            if (sender)
                followPanelView(sender, targetPosition, targetZoom);
        },
        Qt::QueuedConnection);
}

void GMExportViewController::followPanelView(RenderPanel *senderPanel, const Vector2 &targetPosition,
                                             float targetZoom)
{
    // This runs in a later turn of the event loop, so everything the signal handler checked has to
    // be checked again: the split may have been closed since.
    VellumItem *item = canvas();
    if (!item || !item->drawContext())
        return;
    const std::shared_ptr<DrawContext> drawContext = item->drawContext();
    if (drawContext->renderPanelCount() < 2)
        return;
    int targetIndex = -1;
    if (drawContext->renderPanel(0).get() == senderPanel)
        targetIndex = 1;
    else if (drawContext->renderPanel(1).get() == senderPanel)
        targetIndex = 0;
    // A panel that is gone by now, or the one the user works in, is not moved.
    if (targetIndex < 0 || targetIndex == drawContext->activeRenderPanelIndex())
        return;
    const std::shared_ptr<RenderPanel> target = drawContext->renderPanel(targetIndex);
    const std::shared_ptr<Scene> targetScene = target->scene();
    if (!targetScene)
        return;

    Vector2 position = targetPosition;
    if (m_mirroredSplit) {
        // A mirror image about the midline has x' = 2 * midline - x. With the midline at 3, a
        // camera at 5 goes to -5 + 6 = 1, and both stand 2 away from it. If neither scene has a
        // midline guide, the mirroring is about x 0.
        position.x = -position.x;
        std::optional<float> midline;
        drawContext->withStateLocked([&] {
            {
                // The target's own midline comes first, and the sender's is used only if the
                // target has none. Each scene lock sits in its own scope, so the two are not held
                // together, and both are taken inside the draw context's state lock.
                const SceneLock lock(targetScene);
                midline = exportMidlineOf(*targetScene);
            }
            const std::shared_ptr<Scene> senderScene = senderPanel->scene();
            if (!midline && senderScene) {
                const SceneLock lock(senderScene);
                midline = exportMidlineOf(*senderScene);
            }
        });
        if (midline)
            position.x += 2.0f * *midline;
    }

    // A panel that is already heading there is left alone, which spares a needless camera change.
    const SceneView &view = target->view();
    if (view.targetZoom() == targetZoom && Vector2::fuzzyEquals(view.targetPosition(), position))
        return;
    // Held for the whole call, so that panelViewBoundsChanged() recognises the move as this
    // controller's own.
    const QMutexLocker locker(&m_viewSyncMutex);
    drawContext->setPanelView(targetIndex, position, targetZoom);
}

// Image, STL and package export

namespace {

// An image export needs this much room on its volume.
constexpr qint64 ExportLeastFreeBytes = 50'000'000;

} // namespace

// The output size comes from m_exportSize, not from the percentage. The method only queues the
// work: a refused output place is signalled before it returns, while success or failure of the
// rendering arrives later through exportDone().
void GMExportViewController::performExport(const QString &format, int sizePct, const QString &destPath,
                                           const QVariant &effects)
{
    Q_UNUSED(sizePct)
    RenderTask task;
    task.setType(RenderTask::Export);
    task.setFormat(format.toLower());
    task.setOutputSize(m_exportSize);
    task.setScale(1.0f);
    // A variant that holds no string list gives an empty one, so the task simply carries no
    // options.
    const QStringList options = effects.toStringList();
    for (const QString &option : options)
        task.addOption(option);

    const QString extension = QLatin1Char('.') + format.toLower();
    QString outputPath;
    if (m_exportDestination == LocalFile) {
        outputPath = localOutputPath(destPath, extension);
    } else {
        const QString folder = privateExportFolder();
        if (folder.isEmpty()) {
            Q_EMIT exportErrorFileNotWritable();
            return;
        }
        // The folder is reused for later exports, so each file gets a random name and cannot
        // collide with an earlier one.
        outputPath = folder + QUuid::createUuid().toString(QUuid::WithBraces) + extension;
    }
    qCDebug(lcGmr) << "Render output path: " << outputPath;
    // The matching error signal has already been emitted when this returns false, so nothing more
    // is reported here.
    if (!prepareOutputFile(outputPath))
        return;

    task.setOutputPath(outputPath);
    queueRenderTask(task);
    // The event records that an export was requested, not that it succeeded, since the task has
    // only been queued.
    if (QMixpanel *client = analyticsClient()) {
        client->insertEvent(QStringLiteral("Perform Export"),
                            {{QStringLiteral("Format"), format},
                             {QStringLiteral("Size"), QStringLiteral("%1x%2").arg(m_exportSize.width()).arg(m_exportSize.height())},
                             {QStringLiteral("PanelLayout"), m_panelLayout.name()}});
    }
}

void GMExportViewController::performExport(const QString &format, int sizePct, const QString &destPath)
{
    performExport(format, sizePct, destPath, QVariant(QStringList()));
}

// This export goes to the local path it is given, whatever m_exportDestination says, and does not
// use the page's size or format.
void GMExportViewController::performSTLExport(const QString &destPath)
{
    RenderTask task;
    task.setType(RenderTask::Export);
    task.setFormat(QStringLiteral("stl"));
    const QString outputPath = localOutputPath(destPath, QStringLiteral(".stl"));
    qCDebug(lcGmr) << "Render output path: " << outputPath;
    task.setOutputPath(outputPath);
    queueRenderTask(task);
    if (QMixpanel *client = analyticsClient())
        client->insertEvent(QStringLiteral("Perform Export"), {{QStringLiteral("Format"), QStringLiteral("stl")}});
}

// The size and format are fixed for this kind of task, independent of the page's settings, and the
// output path names a folder instead of a file.
void GMExportViewController::exportMLPackage(const QString &destFolder)
{
    RenderTask task;
    task.setType(RenderTask::MachineLearningPackage);
    task.setOutputPath(destFolder);
    task.setFormat(QStringLiteral("JPG"));
    task.setOutputSize(QSizeF(2000.0, 2000.0));
    task.setScale(1.0f);
    queueRenderTask(task);
}

QString GMExportViewController::defaultFilename() const
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    // Both names go in with one arg() call, so a percent sign followed by a digit in the first
    // name is not taken for a placeholder. Two empty names leave a single space, which the trimmed
    // test below turns into "GMR - Unnamed".
    QString name = caseFile ? QStringLiteral("%1 %2").arg(caseFile->firstName(), caseFile->lastName()) : QString();
    if (name.trimmed().isEmpty())
        name = tr("Unnamed");
    return QStringLiteral("GMR - %1").arg(name);
}

QString GMExportViewController::activeCaseId() const
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    return caseFile ? caseFile->id().toString(QUuid::WithBraces) : QString();
}

// Receives the finished tasks of the canvas, whichever method queued them. A failed task is
// reported as a file that could not be written, whatever the cause was.
void GMExportViewController::exportDone(RenderTask task)
{
    if (task.result())
        Q_EMIT exportCompleted(task.outputPath());
    else
        Q_EMIT exportErrorFileNotWritable();
}

// An empty result means that the volume could not be asked, which is different from 0 bytes on a
// full one; prepareOutputFile() reports the two with different signals.
std::optional<qint64> GMExportViewController::availableBytes(const QString &folder) const
{
    const QStorageInfo volume(folder);
    if (!volume.isValid() || !volume.isReady())
        return std::nullopt;
    return volume.bytesAvailable();
}

// The folder is made on the first export that needs it and then kept for the life of the
// controller. The returned path ends in a slash, so a file name can be appended directly. After a
// failure the member stays empty, and the next export tries again.
QString GMExportViewController::privateExportFolder()
{
    if (m_privateExportFolder.isEmpty()) {
        // A fresh folder of a random name is made for this user alone, so that nobody else can
        // read the export or put a file in its place; it outlives the controller for the share.
        QTemporaryDir folder(QStandardPaths::writableLocation(QStandardPaths::TempLocation)
                             + QStringLiteral("/glimora-export-XXXXXX"));
        if (!folder.isValid()) {
            qCWarning(lcGmr) << "Cannot make the export folder:" << folder.errorString();
            return {};
        }
        // Without this the folder would be deleted at the end of the block, when the local object
        // goes out of scope, and the stored path would lead nowhere.
        folder.setAutoRemove(false);
        m_privateExportFolder = folder.path() + QLatin1Char('/');
    }
    return m_privateExportFolder;
}

// Expects a file URL, because toLocalFile() gives an empty string for anything else. The extension
// test is case sensitive: with ".png", "smile" becomes "smile.png", "smile.png" stays, and
// "smile.PNG" becomes "smile.PNG.png".
QString GMExportViewController::localOutputPath(const QString &destUrl, const QString &extension)
{
    QString path = QUrl(destUrl).toLocalFile();
    if (!path.endsWith(extension))
        path += extension;
    return path;
}

// Goes through the checks from harmless to destructive and emits exactly one error signal when it
// refuses. On true, no file is left at the path and its volume had enough room at that moment.
bool GMExportViewController::prepareOutputFile(const QString &path)
{
    const QFileInfo file(path);
    if (file.exists() && !file.isWritable()) {
        Q_EMIT exportErrorFileNotWritable();
        return false;
    }
    // The folder is asked and not the file, which usually does not exist yet.
    const std::optional<qint64> available = availableBytes(file.absolutePath());
    if (!available) {
        Q_EMIT exportErrorFileNotWritable();
        return false;
    }
    if (*available < ExportLeastFreeBytes) {
        Q_EMIT exportErrorLessThan50MBAvailable();
        return false;
    }
    // The old file goes only once the export will be made, so that a refused one keeps it.
    if (file.exists() && !QFile::remove(path)) {
        Q_EMIT exportErrorFileNotWritable();
        return false;
    }
    return true;
}

void GMExportViewController::queueRenderTask(const RenderTask &task)
{
    // Without a canvas the task is dropped with a log entry only, and since nothing was queued, no
    // exportDone() follows.
    VellumItem *item = canvas();
    if (!item) {
        qCWarning(lcGmr) << "No canvas to render" << task.outputPath();
        return;
    }
    item->enqueueRenderTask(task);
}
