/*
 * Common ground of the pages that show a case's scene on a canvas: it offers the state of the
 * scene's layers as values to read and write and passes changes on to scene, tools and undo stack.
 * The layer getters and setters work on the scene of the active render panel and touch it under a
 * SceneLock. initViewWithScene puts a scene into a panel and connects its signals, and unloadScene
 * empties the panels again. Placing a photo over the frontal one runs from startContentLayerSetup
 * to finishContentLayerSetup, with the changed states kept in m_savedSetupStates. The last part
 * imports tooth templates, refits teeth to the proportion guide and stores the scale calibration.
 */
#include "controllers/GMViewControllerBase.h"

#include "GMAnalyticsClient.h"
#include "GMLogging.h"
#include "QMixpanel.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "controllers/models/GMLayersModel.h"
#include "controllers/models/GMSnapshotListModel.h"
#include "controllers/models/GuideListModel.h"
#include "documents/FaceData.h"
#include "documents/FaceFeature.h"
#include "documents/GMFeatureDetectorController.h"
#include "gallery/GMSceneViewImageProvider.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/RequiredImageType.h"

#include "render/RenderTask.h"
#include "render/VellumItem.h"
#include "scene/AABB.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DesignLayer.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/MaskLayer.h"
#include "scene/MouthShadow.h"
#include "scene/Meshing.h"
#include "scene/ProportionGuide.h"
#include "scene/SVGTemplateParser.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "scene/SimulationComponent.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/AbstractTool.h"
#include "tools/ActivateContentLayerCommand.h"
#include "tools/DrawContext.h"
#include "tools/NewElementCommand.h"
#include "tools/RenderPanel.h"
#include "tools/ScaleCalibrationTool.h"
#include "tools/SceneView.h"
#include "tools/SelectTransformTool.h"
#include "tools/SimulationTool.h"
#include "tools/ToolManager.h"
#include "tools/UndoStack.h"

#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QLineF>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace LibVellum;

namespace {

// The view values a page puts back after it changed them for a while, in the order they are
// written back.
constexpr const char *SavedViewProperties[] = {
    "simulationLayerActive", "activePhotoTag",      "activePhotoOpacity", "guidesLayerActive",
    "guidesLayerLocked",     "guideUnlinked",       "measuresLayerActive", "designLayersActive",
    "lipMaskMode",           "mouthContentMasked",
};

// How much further out the view goes while a photo is being placed over the frontal one, so
// that both fit.
constexpr float LayerSetupZoomOut = 1.4f;

// A place in the tool manager's list for activateToolAt, unlike the type codes below, which
// toolsOfType takes.
constexpr int SelectToolIndex = 0;

// The tools' type codes the layer state depends on.
constexpr int MeasureToolTypeCode = 102;
constexpr int SimulationToolTypeCode = 105;
constexpr int LipMaskToolTypeCode = 106;

// Where the mouth is taken to be when neither a face nor a photo tells.
constexpr QRectF FallbackMouthBounds(-400, -200, 800, 300);
// The lip mask leaves the mouth's inside to what lies below the photo.
constexpr Color4ub MouthMaskedColor(255, 255, 255, 0);

// Given to scenes whose stored textures no longer exist; see maybeMigrateSimulationTexture.
const QString DefaultMaterialSet = QStringLiteral(":/SimulationMaterials/GMR-Frenalto");

// The frontal layer while another photo is placed: faded, and raised so that its lower edge
// sits just above the middle of the photo.
constexpr float FrontalReferenceAlpha = 77.0f;
// These alphas run from 0 to 255 and are cut to whole numbers in setFrontalOverlayAlpha; 77 is
// about 30 per cent.
constexpr float OpaqueAlpha = 255.0f;
constexpr float FrontalReferenceGap = 40.0f;

constexpr Color4ub TransparentColor(0, 0, 0, 0);
// Sprites keep the colour they fade from when they are shown or hidden as a photo switches.
constexpr bool KeepRememberedColor = true;

// The proportion guide of a content layer's guides layer; empty when there is none.
std::shared_ptr<ProportionGuide> proportionGuideOf(ContentLayer &layer)
{
    const std::shared_ptr<GuidesLayer> guides = layer.guidesLayer();
    return guides ? std::dynamic_pointer_cast<ProportionGuide>(guides->findChildByKey(GuidesLayer::ProportionGuideKey))
                  : nullptr;
}

// The keyed parts of a content layer are looked up without creating the missing ones.
template <typename Element = SceneElement>
std::shared_ptr<Element> existingPart(const ContentLayer &layer, int key)
{
    return std::dynamic_pointer_cast<Element>(layer.elementByKey(key));
}

// Changes the alpha and keeps the colour. The value is narrowed to 8 bits, so it has to lie
// between 0 and 255.
void setAlphaOf(Sprite &sprite, int alpha)
{
    Color4ub color = sprite.color();
    color.a = quint8(alpha);
    sprite.setColor(color);
}

void setBrushAlphaOf(Stroke &stroke, int alpha)
{
    Color4ub color = stroke.brushColor();
    color.a = quint8(alpha);
    stroke.setBrushColor(color);
}

// Where the view centres on a face: the jawline's centre, else between the eyes at the height
// halfway to the mouth, else the mouth.
QPointF faceFocusPoint(const FaceData &face)
{
    if (face.hasFeature(FaceFeature::Jawline))
        return face.feature(FaceFeature::Jawline).center();
    const QPointF mouth = face.feature(FaceFeature::MouthOuter).center();
    if (face.hasFeature(FaceFeature::LeftEye) && face.hasFeature(FaceFeature::RightEye)) {
        // With the eyes centred at (100, 200) and (300, 200) and the mouth at height 400, the
        // point between the eyes is (200, 200) and the focus (200, 300).
        const QPointF betweenEyes = (face.feature(FaceFeature::RightEye).center()
                                     + face.feature(FaceFeature::LeftEye).center()) / 2.0;
        return {betweenEyes.x(), (betweenEyes.y() + mouth.y()) / 2.0};
    }
    return mouth;
}

// Scene files of older versions name tooth textures in resource folders that no longer exist.
bool isLegacyTexturePath(const QString &path)
{
    // Files outside the resources and paths in the current materials folder do not count as
    // legacy.
    return path.startsWith(QLatin1String(":/")) && !path.startsWith(QLatin1String(":/SimulationMaterials"));
}

} // namespace

GMViewControllerBase::GMViewControllerBase(QObject *parent)
    : QObject(parent)
    , m_guideListModel(std::make_shared<GuideListModel>())
    , m_snapshotListModel(std::make_shared<GMSnapshotListModel>())
    , m_layersModel(std::make_shared<GMLayersModel>(SynchronizingScene{}))
    , m_featureDetectorController(new GMFeatureDetectorController(this))
{
    connect(m_featureDetectorController, &GMFeatureDetectorController::featuresDataReady, this,
            &GMViewControllerBase::onFeatureDataReady);
}

// The feature detector is a child object, and Qt deletes it after this.
GMViewControllerBase::~GMViewControllerBase()
{
    qCDebug(lcGmr) << "GMViewControllerBase destructor called...";
    m_savedSetupStates.clear();
    m_savedViewState.clear();
    m_designLayerConnections.clear();
    m_layersModel.reset();
    m_snapshotListModel.reset();
    m_guideListModel.reset();
}

// Runs the function on the active content layer while the scene is locked; without canvas, scene
// or layer the fallback is the answer. Some functions passed in call methods that lock the same
// scene again, as setLipMaskMode does through setMouthContentMasked, so SceneLock has to allow
// being taken twice by one thread.
template <typename Result, typename Function>
Result GMViewControllerBase::withContentLayer(Result fallback, Function function) const
{
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return fallback;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    return layer ? function(*scene.scene, *layer) : fallback;
}

// The form for setters: without a layer the function is skipped and the caller is not told. The
// dummy result lets both forms share one way to the layer.
template <typename Function>
void GMViewControllerBase::withContentLayer(Function function) const
{
    withContentLayer(false, [&function](Scene &scene, ContentLayer &layer) {
        function(scene, layer);
        return true;
    });
}

QVariant GMViewControllerBase::appController() const
{
    return QVariant::fromValue(static_cast<QObject *>(m_appController));
}

void GMViewControllerBase::setAppController(const QVariant &controller)
{
    // A value that holds no GMApplicationController gives null, and isReady() then turns false.
    m_appController = qobject_cast<GMApplicationController *>(controller.value<QObject *>());
    if (m_appController) {
        const std::shared_ptr<GMCaseFile> caseFile = activeCase();
        // The detector gets the case that is open at this moment, or null when there is none.
        m_featureDetectorController->setActiveCaseFile(caseFile.get());
    }
    Q_EMIT appControllerChanged();
    Q_EMIT isReadyChanged();
}

QVariant GMViewControllerBase::renderItem() const
{
    return QVariant::fromValue(m_renderItem);
}

void GMViewControllerBase::setRenderItem(const QVariant &item)
{
    // Accepts the item under its own type as well as under QObject, the form in which a QML object
    // can arrive.
    m_renderItem = item.metaType() == QMetaType::fromType<VellumItem *>()
        ? item.value<VellumItem *>()
        : qobject_cast<VellumItem *>(item.value<QObject *>());
    if (m_renderItem) {
        // Unique, so that setting the same item again does not run the geometry handler twice per
        // change.
        connect(m_renderItem, &VellumItem::geometryWasChanged, this,
                &GMViewControllerBase::vellumGeometryChanged, Qt::UniqueConnection);
    }
    // The provider is gone once the QML engine that owned it has ended.
    if (GMSceneViewImageProvider *provider = GMSceneViewImageProvider::instance())
        provider->setRenderItem(m_renderItem);
    Q_EMIT renderItemChanged();
}

int GMViewControllerBase::focusPanel() const
{
    if (!m_renderItem || !m_renderItem->drawContext())
        return 0;
    return m_renderItem->drawContext()->activeRenderPanelIndex();
}

QColor GMViewControllerBase::activeColor() const
{
    if (!m_renderItem || !m_renderItem->drawContext())
        return QColor(255, 255, 255, 255);
    const Color4ub color = m_renderItem->drawContext()->activeColor();
    return QColor(color.r, color.g, color.b, color.a);
}

void GMViewControllerBase::setActiveColor(const QColor &col)
{
    if (!m_renderItem || !m_renderItem->drawContext())
        return;
    // The colour's own alpha is not used; the drawing colour is always opaque.
    m_renderItem->drawContext()->setActiveColor(float(col.redF()), float(col.greenF()), float(col.blueF()), 1.0f);
    Q_EMIT activeColorChanged();
}

QVariant GMViewControllerBase::guideListModel() const
{
    return QVariant::fromValue(static_cast<QObject *>(m_guideListModel.get()));
}

QVariant GMViewControllerBase::snapshotListModel() const
{
    return QVariant::fromValue(static_cast<QObject *>(m_snapshotListModel.get()));
}

QVariant GMViewControllerBase::layersModel() const
{
    return QVariant::fromValue(static_cast<QObject *>(m_layersModel.get()));
}

QVariant GMViewControllerBase::featureDetectorControllerVariant() const
{
    return QVariant::fromValue(static_cast<QObject *>(m_featureDetectorController));
}

bool GMViewControllerBase::isReady() const
{
    return m_appController != nullptr;
}

bool GMViewControllerBase::canUndo() const
{
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return false;
    const SceneLock lock(scene.scene);
    return scene.scene->undoStack()->canUndo();
}

bool GMViewControllerBase::canRedo() const
{
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return false;
    const SceneLock lock(scene.scene);
    return scene.scene->undoStack()->canRedo();
}

void GMViewControllerBase::undo()
{
    stepUndoStack(&UndoStack::undo);
}

void GMViewControllerBase::redo()
{
    stepUndoStack(&UndoStack::redo);
}

// Shared by undo and redo, which differ only in the stack method they pass in.
void GMViewControllerBase::stepUndoStack(void (UndoStack::*step)())
{
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    // An edit undone or redone may remove the selected element.
    scene.scene->clearSelection();
    (scene.scene->undoStack()->*step)();
    // One step can change both answers: after an undo there is something to redo, and perhaps
    // nothing left to undo.
    Q_EMIT canRedoChanged();
    Q_EMIT canUndoChanged();
}

void GMViewControllerBase::clearSelection()
{
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    scene.scene->clearSelection();
}

QObject *GMViewControllerBase::selectedElement() const
{
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return nullptr;
    const SceneLock lock(scene.scene);
    const SceneElement::List &selection = scene.scene->selection();
    if (selection.isEmpty())
        return nullptr;
    // Only the first of several selected elements is handed out. It belongs to the scene, so the
    // pointer is good only as long as the scene keeps the element.
    QObject *element = selection.constFirst().get();
    // Without this mark the QML engine may treat an object returned from a call as its own and
    // delete it while the scene still uses it.
    QJSEngine::setObjectOwnership(element, QJSEngine::CppOwnership);
    return element;
}

// Looks for the photo's file in the case and not for a layer in the scene; hasContentLayerOfPhoto
// answers the latter.
bool GMViewControllerBase::isPhotoSet(int tag) const
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    return caseFile && QFile::exists(caseFile->localCasePhotoPath(RequiredImageType(tag)));
}

bool GMViewControllerBase::canZoom() const
{
    return false;
}

bool GMViewControllerBase::allowsContentLayerSetup() const
{
    return false;
}

// -1 means no photo, both when there is no scene to ask and when deactivateContentLayers has
// written it into the scene.
int GMViewControllerBase::activePhotoTag() const
{
    if (!m_appController)
        return -1;
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return -1;
    const SceneLock lock(scene.scene);
    return scene.scene->activePhotoTag();
}

float GMViewControllerBase::activePhotoOpacity() const
{
    return withContentLayer(1.0f, [](Scene &scene, ContentLayer &layer) {
        const std::shared_ptr<Sprite> photo = layer.photoByTag(scene.activePhotoTag());
        // A photo faded to alpha 77 answers about 0.3; without a photo of the active tag the
        // answer is the opaque 1.
        return photo ? float(photo->color().a) / 255.0f : 1.0f;
    });
}

void GMViewControllerBase::setActivePhotoOpacity(float opacity)
{
    withContentLayer([this, opacity](Scene &scene, ContentLayer &layer) {
        const std::shared_ptr<Sprite> primary = layer.primaryPhoto();
        if (!primary) {
            qCWarning(lcGmr) << "No primary photo to fade";
            return;
        }
        // The opacity has to lie between 0 and 1; the product is cut to a whole number, so 0.5
        // gives 127. The same value goes into all four channels, so the photo's colour is scaled
        // down together with its alpha.
        const auto value = quint8(opacity * 255.0f);
        const Color4ub color(value, value, value, value);
        const int tag = scene.activePhotoTag();
        if (const std::shared_ptr<Sprite> photo = layer.photoByTag(tag)) {
            photo->setColor(color);
            // The photo's distortions belong to the simulation and show only on the opaque photo.
            if (const std::shared_ptr<VirizSimulationLayer> simulation = layer.virizSimulationLayer()) {
                const bool shown = simulation->isActive() && value == 255;
                for (const SceneElement::Pointer &child : photo->children())
                    child->setActive(shown, false);
            }
            Q_EMIT activePhotoOpacityChanged();
        }

        // The lip mask redraws the frontal photo: it fades with it and hides over any other photo.
        const bool frontalShown = tag == primary->photoTag();
        const std::shared_ptr<MaskLayer> mask = layer.maskLayer();
        if (const std::shared_ptr<MouthShadow> shadow = mask->mouthShadow())
            shadow->setActive(frontalShown && opacity > 0.0f, true);
        if (const std::shared_ptr<Sprite> maskSprite = mask->maskSprite())
            maskSprite->setColor(frontalShown ? color : Color4ub(), true);
    });
}

bool GMViewControllerBase::hasSimulationLayer() const
{
    return withContentLayer(false, [](Scene &, ContentLayer &layer) { return bool(layer.virizSimulationLayer()); });
}

bool GMViewControllerBase::simulationLayerActive() const
{
    return withContentLayer(false, [](Scene &, ContentLayer &layer) {
        const std::shared_ptr<VirizSimulationLayer> simulation = layer.virizSimulationLayer();
        return simulation && simulation->isActive();
    });
}

void GMViewControllerBase::setSimulationLayerActive(bool active)
{
    withContentLayer([this, active](Scene &, ContentLayer &layer) {
        const std::shared_ptr<VirizSimulationLayer> simulation = layer.virizSimulationLayer();
        if (!simulation)
            return;
        if (active) {
            simulation->activateSimulation();
            // Showing the simulation also has the simulation tool add the components still
            // missing; without such a tool the layer is shown as it is. The render item needs no
            // test here, because a scene could not have been found without it.
            const ToolManager::ToolList tools = m_renderItem->toolManager()->toolsOfType(SimulationToolTypeCode);
            if (!tools.empty()) {
                if (auto *tool = qobject_cast<SimulationTool *>(tools.front().get()))
                    tool->addMissingSimulationComponents();
            }
        } else {
            simulation->deactivateSimulation();
        }
        Q_EMIT simulationLayerActiveChanged();
    });
}

void GMViewControllerBase::setSimulationLayerActive()
{
    setSimulationLayerActive(true);
}

bool GMViewControllerBase::guidesLayerActive() const
{
    return withContentLayer(false, [](Scene &, ContentLayer &layer) {
        const std::shared_ptr<GuidesLayer> guides = layer.guidesLayer();
        return guides && guides->isActive();
    });
}

// Where the guides cannot be unlocked, this goes on to setGuidesLayerLocked, which also frees the
// teeth of the active design layer.
void GMViewControllerBase::setGuidesLayerActive(bool active)
{
    withContentLayer([this, active](Scene &, ContentLayer &layer) {
        const std::shared_ptr<GuidesLayer> guides = layer.guidesLayer();
        if (!guides)
            return;
        guides->setActive(active, false);
        // Guides that cannot be unlocked by the user stay locked.
        if (!m_guideListModel->lockingAvailable())
            setGuidesLayerLocked(true);
        Q_EMIT guidesLayerActiveChanged();
    });
}

void GMViewControllerBase::setGuidesLayerActive()
{
    setGuidesLayerActive(true);
}

bool GMViewControllerBase::guidesLayerLocked() const
{
    return withContentLayer(false, [](Scene &, ContentLayer &layer) {
        const std::shared_ptr<GuidesLayer> guides = layer.guidesLayer();
        return guides && guides->areGuidesLocked();
    });
}

// Answers from the guide's lock and not from its link to the teeth: true when the guide is
// unlocked or the scene has none, false when there is no scene at all.
bool GMViewControllerBase::guideUnlinked() const
{
    if (activeScene().isEmpty())
        return false;
    const std::shared_ptr<ProportionGuide> guide = proportionGuide();
    return !guide || !guide->isLocked();
}

void GMViewControllerBase::setGuideUnlinked(bool unlinked)
{
    const std::shared_ptr<ProportionGuide> guide = proportionGuide();
    if (!guide)
        return;
    // Locking alone unlinks the guide from the teeth: the switch that links an unlinked guide
    // links the teeth to it as well, while writing the state a locked guide already has, as a
    // restored view state does, leaves its link as it was.
    {
        const SceneLock lock(activeScene().scene);
        // Read before setLocked, which alters the link. An unlocked guide being locked gets true;
        // a guide that was locked without a link keeps false.
        const bool linked = guide->isLocked() ? guide->isLinkedToStrokes() : true;
        guide->setLocked(!unlinked);
        if (!unlinked)
            guide->setLinkedToStrokes(linked);
    }
    Q_EMIT guideUnlinkedChanged();
}

bool GMViewControllerBase::hasMeasurements() const
{
    return withContentLayer(false, [](Scene &, ContentLayer &layer) {
        return !layer.measuresLayer()->children().isEmpty();
    });
}

bool GMViewControllerBase::measuresLayerActive() const
{
    return withContentLayer(false, [](Scene &, ContentLayer &layer) { return layer.measuresLayer()->isActive(); });
}

void GMViewControllerBase::setMeasuresLayerActive(bool active)
{
    // The measure tool draws into the layer: it stays visible while that tool is in use.
    if (!active && activeToolType() == MeasureToolTypeCode)
        return;
    withContentLayer([this, active](Scene &, ContentLayer &layer) {
        layer.measuresLayer()->setActive(active, false);
        Q_EMIT measuresLayerActiveChanged();
    });
}

void GMViewControllerBase::setMeasuresLayerActive()
{
    setMeasuresLayerActive(true);
}

// Hidden means transparent strokes here, not an inactive layer. A single transparent design layer
// makes the answer false, while a content layer without design layers answers true, as nothing in
// it is hidden.
bool GMViewControllerBase::designLayersActive() const
{
    return withContentLayer(false, [](Scene &, ContentLayer &layer) {
        const QList<std::shared_ptr<DesignLayer>> designLayers = layer.designLayers();
        return std::none_of(designLayers.cbegin(), designLayers.cend(), [](const std::shared_ptr<DesignLayer> &design) {
            return design->areStrokesTransparent();
        });
    });
}

void GMViewControllerBase::setDesignLayersActive(bool active)
{
    if (!m_renderItem || !m_renderItem->drawContext())
        return;
    // The tooth and shape tools draw into the design layers: they stay visible while in use.
    const int toolIndex = m_renderItem->toolManager()->activeToolIndex();
    if (!active && (toolIndex == ToolManager::ToothRow || toolIndex == ToolManager::ShapeRow))
        return;
    withContentLayer([this, active](Scene &, ContentLayer &layer) {
        const QList<std::shared_ptr<DesignLayer>> designLayers = layer.designLayers();
        for (const std::shared_ptr<DesignLayer> &design : designLayers)
            design->setStrokesTransparent(!active);
        // With the guides shown and free to move, teeth that come into view are locked, the same
        // pairing that setGuidesLayerLocked keeps.
        if (active && guidesLayerActive() && !guidesLayerLocked())
            setTeethLocked(true);
        Q_EMIT designLayersActiveChanged();
    });
}

void GMViewControllerBase::setDesignLayersActive()
{
    setDesignLayersActive(true);
}

// Guides and teeth are locked in turn: true fixes the guides and frees the teeth, false does the
// reverse, so a drag has only one of the two to move. Without a guides layer neither changes.
void GMViewControllerBase::setGuidesLayerLocked(bool locked)
{
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    const std::shared_ptr<GuidesLayer> guides = layer ? layer->guidesLayer() : nullptr;
    if (!guides)
        return;
    guides->setGuidesLocked(locked);
    Q_EMIT guidesLayerLockedChanged();
    setTeethLocked(!locked);
}

void GMViewControllerBase::setGuidesLayerLocked()
{
    setGuidesLayerLocked(true);
}

// Works on the active design layer only; teeth in other design layers keep their lock.
void GMViewControllerBase::setTeethLocked(bool locked)
{
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    if (!layer)
        return;
    const QList<std::shared_ptr<DesignLayer>> designLayers = layer->designLayers();
    const int index = layer->activeDesignLayerIndex();
    if (index < 0 || index >= designLayers.size()) {
        qCWarning(lcGmr) << "No design layer at index" << index << "to lock the teeth of";
        return;
    }
    // The selection goes first, so that no tooth stays selected while it becomes locked.
    if (locked)
        scene.scene->clearSelection();
    for (const SceneElement::Pointer &child : designLayers.at(index)->children()) {
        auto *stroke = qobject_cast<Stroke *>(child.get());
        // Only strokes with a tooth tag are teeth; other shapes in the layer are left as they are.
        if (stroke && !stroke->toothTag().isEmpty())
            stroke->setLocked(locked);
    }
}

void GMViewControllerBase::setInteractionLocked(bool locked)
{
    m_interactionLocked = locked;
    Q_EMIT interactionLockedChanged();
}

// Comes back empty both without a canvas and when the active panel holds no scene, so callers test
// isEmpty() before they lock. It takes no lock itself.
SynchronizingScene GMViewControllerBase::activeScene() const
{
    if (!m_renderItem || !m_renderItem->drawContext())
        return {};
    return {m_renderItem->drawContext()->activeRenderPanel()->scene()};
}

// 0 is a hidden mask, 1 a mask being edited, 2 a shown mask and 3 a shown mask with the mouth's
// inside left out. The mode is not stored but worked out from the mask sprite, the active tool and
// the photo's inner mask colour, so it also changes when the user picks another tool.
int GMViewControllerBase::lipMaskMode() const
{
    std::shared_ptr<ContentLayer> layer;
    {
        const SynchronizingScene scene = activeScene();
        if (scene.isEmpty())
            return 0;
        const SceneLock lock(scene.scene);
        // Only the lookup needs this lock; the shared pointer keeps the layer alive after it is
        // released.
        layer = scene.scene->activeContentLayer();
    }
    const std::shared_ptr<Sprite> maskSprite = layer ? layer->maskLayer()->maskSprite() : nullptr;
    if (!maskSprite || !maskSprite->isActive())
        return 0;
    const ToolManager *tools = m_renderItem->toolManager();
    const std::shared_ptr<AbstractTool> activeTool = tools->activeTool();
    const ToolManager::ToolList lipMaskTools = tools->toolsOfType(LipMaskToolTypeCode);
    // Having no active tool at all counts as editing too.
    if (!activeTool || (!lipMaskTools.empty() && activeTool->toolId() == lipMaskTools.front()->toolId()))
        return 1;
    return mouthContentMasked() ? 3 : 2;
}

// Takes the modes that lipMaskMode reports. The tool is switched first and the layer afterwards,
// and the tool switch is taken back when the layer turns out to have no mask.
void GMViewControllerBase::setLipMaskMode(int mode)
{
    if (!m_renderItem || !m_renderItem->toolManager()) {
        qCWarning(lcGmr) << "No canvas to show the lip mask on";
        return;
    }
    ToolManager *tools = m_renderItem->toolManager();
    const ToolManager::ToolList lipMaskTools = tools->toolsOfType(LipMaskToolTypeCode);
    if (!lipMaskTools.empty()) {
        const int lipMaskToolId = lipMaskTools.front()->toolId();
        const std::shared_ptr<AbstractTool> activeTool = tools->activeTool();
        // Mode 1 picks the lip mask tool. The other modes leave it if it is active, since
        // lipMaskMode would go on answering 1 for a shown mask; any other active tool stays in
        // use.
        if (mode == 1)
            tools->setActiveToolById(lipMaskToolId);
        else if (!activeTool || activeTool->toolId() == lipMaskToolId)
            tools->activateToolAt(SelectToolIndex);
    }

    const bool shown = withContentLayer(false, [this, mode](Scene &, ContentLayer &layer) {
        const std::shared_ptr<MaskLayer> mask = layer.maskLayer();
        const std::shared_ptr<Sprite> maskSprite = mask->maskSprite();
        const std::shared_ptr<MouthShadow> shadow = mask->mouthShadow();
        if (!maskSprite || !shadow)
            return false;
        maskSprite->setActive(mode > 0, false);
        shadow->setActive(mode > 0, false);
        // Modes 1 and 2 bring the layer under ManipLayerKey into view; 0 and 3 leave it as it is.
        if (mode == 1 || mode == 2) {
            if (const SceneElement::Pointer handles = layer.findChildByKey(ManipLayerKey))
                handles->setActive(true, false);
        }
        // Called for each mode, so leaving mode 3 also gives the photo back its full mouth.
        setMouthContentMasked(mode == 3);
        Q_EMIT lipMaskModeChanged();
        Q_EMIT hasLipMaskDefinedChanged();
        layer.ensureStandardLayers();
        return true;
    });
    // Without a mask sprite or a mouth shadow there is nothing to edit, so the tool chosen above
    // is given up again.
    if (!shown)
        tools->activateToolAt(SelectToolIndex);
}

bool GMViewControllerBase::hasLipMaskDefined() const
{
    return withContentLayer(false, [](Scene &, ContentLayer &layer) {
        const std::shared_ptr<Sprite> maskSprite = layer.maskLayer()->maskSprite();
        return maskSprite && maskSprite->maskPathCount() > 0;
    });
}

// Takes the best source at hand, in this order: the mouth found in the face, the face itself, the
// primary photo, and last a fixed box.
QRectF GMViewControllerBase::mouthBounds() const
{
    const FaceData &face = m_featureDetectorController->faceData();
    // The outer lip line is preferred; the inner one is asked for only when the outer is missing.
    const int mouth = face.hasFeature(FaceFeature::MouthOuter) ? FaceFeature::MouthOuter : FaceFeature::MouthInner;
    if (face.hasFeature(mouth)) {
        // The lips take up much of the feature's box: the opening is about its middle.
        const QRectF box = face.feature(mouth).boundingRect();
        // A mouth box of 400 by 120 gives an opening of 100 by 60 around the same centre.
        QRectF opening(0, 0, box.width() / 4.0, box.height() / 2.0);
        opening.moveCenter(box.center());
        return opening;
    }
    if (face.faceRect().isValid() && !face.faceRect().isEmpty())
        return face.faceRect();
    return withContentLayer(FallbackMouthBounds, [](Scene &, ContentLayer &layer) {
        const std::shared_ptr<Sprite> photo = layer.primaryPhoto();
        return photo ? AABB::toRect(photo->localBounds()) : FallbackMouthBounds;
    });
}

// True when the primary photo carries a mask path whose inner colour is anything but white. A path
// with a white inside changes nothing to be seen, and so does not count as masked.
bool GMViewControllerBase::mouthContentMasked() const
{
    return withContentLayer(false, [](Scene &, ContentLayer &layer) {
        const std::shared_ptr<Sprite> photo = layer.primaryPhoto();
        return photo && photo->maskPathCount() > 0 && !(photo->innerMaskColor() == Color4ub::White);
    });
}

void GMViewControllerBase::setMouthContentMasked(bool masked)
{
    withContentLayer([this, masked](Scene &, ContentLayer &layer) {
        const Path &outline = layer.maskLayer()->maskPath();
        // Without a lip outline there is nothing to cut out: the photo stays as it is and no
        // change is announced.
        if (outline.isEmpty())
            return;
        const std::shared_ptr<Sprite> photo = layer.primaryPhoto();
        if (!photo) {
            qCWarning(lcGmr) << "No primary photo to mask the mouth on";
            return;
        }
        // The outline is added only the first time. Later calls just switch the inner colour
        // between white and fully transparent, so paths do not pile up on the photo.
        if (photo->maskPathCount() == 0)
            photo->addMaskPath(outline, nullptr);
        photo->setInnerMaskColor(masked ? MouthMaskedColor : Color4ub::White);
        Q_EMIT mouthContentMaskedChanged();
    });
}

int GMViewControllerBase::activeToolType() const
{
    if (!m_renderItem || !m_renderItem->toolManager())
        return 0;
    const std::shared_ptr<AbstractTool> tool = m_renderItem->toolManager()->activeTool();
    return tool ? tool->toolType() : 0;
}

// The lock is released before the guide is returned, so callers that change it, such as
// setGuideUnlinked, have to lock the scene again.
std::shared_ptr<ProportionGuide> GMViewControllerBase::proportionGuide() const
{
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return {};
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    const std::shared_ptr<GuidesLayer> guides = layer ? layer->guidesLayer() : nullptr;
    if (!guides)
        return {};
    return std::dynamic_pointer_cast<ProportionGuide>(guides->findChildByKey(GuidesLayer::ProportionGuideKey));
}

// Empty before an application controller is set, and while it has no document controller.
std::shared_ptr<GMCaseFile> GMViewControllerBase::activeCase() const
{
    if (!m_appController || !m_appController->documentController())
        return {};
    return m_appController->documentController()->activeCaseFile();
}

void GMViewControllerBase::viewDidAppear()
{
    if (m_renderItem && m_renderItem->drawContext()) {
        // Passes view changes such as panning and zooming on to the item. The page can appear many
        // times over the same canvas, hence the unique connection.
        connect(m_renderItem->drawContext().get(), &DrawContext::viewBoundsChanged, m_renderItem,
                &VellumItem::notifyViewBoundsChanged, Qt::UniqueConnection);
    }
    // Announced without a test for change, so that the page reads the values afresh; these signals
    // go out even when there is no scene.
    Q_EMIT guideListModelChanged();
    Q_EMIT hasSimulationLayerChanged();
    Q_EMIT simulationLayerActiveChanged();
    Q_EMIT lipMaskModeChanged();
    Q_EMIT hasLipMaskDefinedChanged();

    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    if (const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer())
        layer->ensureStandardLayers();
}

void GMViewControllerBase::viewWillAppear()
{
    Meshing::ResetGlobal();
    Meshing::bindSharedBuffers();
    qCDebug(lcGmr) << "Meshing::ResetGlobal() called";
}

void GMViewControllerBase::initSceneContent()
{
}

// Puts a scene into a panel and connects everything the page listens to. The panel gets the scene
// before the rest, because later steps such as onActiveContentLayerChanged find it through the
// active panel. A panel index beyond the count is ignored.
void GMViewControllerBase::initViewWithScene(SynchronizingScene &sceneToUse, uint panelIndex)
{
    if (!m_renderItem || !m_renderItem->drawContext())
        return;
    const std::shared_ptr<DrawContext> drawContext = m_renderItem->drawContext();
    if (panelIndex >= uint(drawContext->renderPanelCount()))
        return;
    const std::shared_ptr<RenderPanel> panel = drawContext->renderPanel(int(panelIndex));
    if (!panel)
        return;

    // The replaced scene lives until the new one is wired, so that nothing it owns goes away
    // while its signals may still be delivered.
    const std::shared_ptr<Scene> previousScene = panel->scene();
    panel->setScene(sceneToUse.scene);
    m_layersModel->setCurrentScene(sceneToUse);
    // An empty scene clears the panel and the layers model, and nothing else is connected or
    // announced.
    if (sceneToUse.isEmpty())
        return;
    Scene &scene = *sceneToUse.scene;

    {
        // Held only for this block: activating the tool and migrating the textures come in
        // between, and the migration takes a lock of its own.
        const SceneLock lock(sceneToUse.scene);
        scene.setDrawContext(drawContext.get());
        UndoStack *undoStack = scene.undoStack();
        connect(undoStack, &UndoStack::indexChanged, this, &GMViewControllerBase::undoStackIndexChanged);
        connect(undoStack, &UndoStack::indexChanged, this, &GMViewControllerBase::canUndoChanged);
        connect(undoStack, &UndoStack::indexChanged, this, &GMViewControllerBase::canRedoChanged);
    }

    m_renderItem->toolManager()->activateToolAt(SelectToolIndex);
    m_renderItem->requestVellumFrame();

    maybeMigrateSimulationTexture(sceneToUse);

    {
        const SceneLock lock(sceneToUse.scene);
        if (const std::shared_ptr<ContentLayer> layer = scene.activeContentLayer()) {
            const std::shared_ptr<Layer> measures = layer->measuresLayer();
            connect(measures.get(), &SceneElement::childAdded, this, &GMViewControllerBase::hasMeasurementsChanged);
            connect(measures.get(), &SceneElement::childRemoved, this, &GMViewControllerBase::hasMeasurementsChanged);
            const std::shared_ptr<GuidesLayer> guides = layer->guidesLayer();
            const auto guide = guides ? std::dynamic_pointer_cast<ProportionGuide>(
                                            guides->findChildByKey(GuidesLayer::ProportionGuideKey))
                                      : nullptr;
            if (guide) {
                // Direct, so that the teeth are refitted within the guide's own signal and not one
                // event later; unique, because the same scene can come back to the page, and a
                // doubled connection would refit the teeth twice.
                const auto unique = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
                connect(guide.get(), &ProportionGuide::sectionsChanged, this,
                        &GMViewControllerBase::updateProportionGuide, unique);
                connect(guide.get(), &ProportionGuide::virizCurveChanged, this,
                        &GMViewControllerBase::updateProportionGuide, unique);
                connect(guide.get(), &ProportionGuide::accepted, this,
                        &GMViewControllerBase::acceptProportionGuide, unique);
            }
            connect(layer->maskLayer().get(), &MaskLayer::maskPathUpdated, this,
                    &GMViewControllerBase::mouthPathChanged,
                    Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
        }
    }

    Q_EMIT activeSceneDidChange();
    Q_EMIT canZoomChanged();
    Q_EMIT canUndoChanged();
    Q_EMIT canRedoChanged();
    // Announced only after the wiring is complete, so that a receiver reading the values meets the
    // finished scene.
    onActiveContentLayerChanged();
    emitLayerStateChanged();

    updateUIRectanglesToVellum();
    itemSizeUpdated();
}

void GMViewControllerBase::initViewWithScene(SynchronizingScene &sceneToUse)
{
    initViewWithScene(sceneToUse, 0);
}

// To be called whenever another content layer becomes active: the getters then answer for a
// different layer, and the design layer's signals have to be taken from the new one.
void GMViewControllerBase::onActiveContentLayerChanged()
{
    Q_EMIT activePhotoTagChanged();
    Q_EMIT activePhotoOpacityChanged();
    Q_EMIT hasSimulationLayerChanged();
    Q_EMIT designLayersActiveChanged();
    Q_EMIT hasMeasurementsChanged();
    Q_EMIT simulationLayerActiveChanged();
    Q_EMIT guidesLayerActiveChanged();
    Q_EMIT lipMaskModeChanged();
    Q_EMIT hasLipMaskDefinedChanged();

    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    if (!layer)
        return;
    // Relies on the active content layer having at least one design layer, as taking the first of
    // an empty list is not allowed. Only this first one is listened to.
    const std::shared_ptr<DesignLayer> designLayer = layer->designLayers().constFirst();
    // The old connections go first. The former layer would otherwise keep reporting, and a second
    // call for the same layer would report each event twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_designLayerConnections))
        disconnect(connection);
    m_designLayerConnections = {
        connect(designLayer.get(), &DesignLayer::toothIdentRequested, this,
                &GMViewControllerBase::toothRequiresIdentification),
        connect(designLayer.get(), &DesignLayer::uncompleteToothAdded, this,
                &GMViewControllerBase::uncompleteToothWasAdded),
        connect(designLayer.get(), &DesignLayer::simulationComponentTextureUpdated, this,
                &GMViewControllerBase::simulationComponentTextureWasUpdated),
    };
}

void GMViewControllerBase::setActivePhotoTag(int targetPhotoTag, uint panelIndex)
{
    // While a photo is being placed the switch is refused, since the frontal layer is in a
    // temporary state until finishContentLayerSetup. A tag that is already active would only leave
    // an empty step on the undo stack.
    if (targetPhotoTag == activePhotoTag() || m_layerSetupActive || !m_appController)
        return;
    if (!m_renderItem || !m_renderItem->drawContext())
        return;
    const std::shared_ptr<Scene> scene = panelScene(int(panelIndex));
    if (!scene) {
        qCWarning(lcGmr) << "No scene in render panel" << panelIndex << "to show photo" << targetPhotoTag << "in";
        return;
    }
    const SceneLock lock(scene);
    // Does not switch the photo itself but pushes a command, so that switching can be undone like
    // an edit.
    scene->undoStack()->push(std::make_shared<ActivateContentLayerCommand>(this, m_renderItem->drawContext(),
                                                                           targetPhotoTag, int(panelIndex)));
}

void GMViewControllerBase::setActivePhotoTag(int targetPhotoTag)
{
    setActivePhotoTag(targetPhotoTag, 0);
}

std::shared_ptr<Scene> GMViewControllerBase::panelScene(int panelIndex) const
{
    if (!m_renderItem || !m_renderItem->drawContext())
        return {};
    const std::shared_ptr<RenderPanel> panel = m_renderItem->drawContext()->renderPanel(panelIndex);
    return panel ? panel->scene() : nullptr;
}

// Builds the layer from the photo file of the open case and makes it the scene's active one.
// Without a case or scene the return value is empty; showLayersForPhotoTag accepts that and only
// logs it.
std::shared_ptr<ContentLayer> GMViewControllerBase::createContentLayerForPhoto(int panelIndex, int photoTag)
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    const std::shared_ptr<Scene> scene = panelScene(panelIndex);
    if (!caseFile || !scene) {
        qCWarning(lcGmr) << "No open case or scene to make the layer of photo" << photoTag << "in";
        return {};
    }
    const QString photoPath = caseFile->localCasePhotoPath(RequiredImageType(photoTag));
    const GMCaseSceneBuilder builder(caseFile->calibrationInfo());
    std::shared_ptr<ContentLayer> layer;
    {
        // Released before the signals below go out, so that their receivers do not run under this
        // lock.
        const SceneLock lock(scene);
        layer = builder.createContentLayer(scene, photoPath, photoTag);
        scene->setActiveContentLayer(layer);
    }
    Q_EMIT hasSimulationLayerChanged();
    Q_EMIT hasLipMaskDefinedChanged();
    return layer;
}

void GMViewControllerBase::deactivateContentLayers(int panelIndex)
{
    const std::shared_ptr<Scene> scene = panelScene(panelIndex);
    if (!scene)
        return;
    const SceneLock lock(scene);
    // The same -1 that activePhotoTag() gives for no photo. Because of it, the next
    // setActivePhotoTag sees any real tag as a change.
    scene->setActivePhotoTag(-1);
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    if (!layer)
        return;
    // The sprites are hidden by their colour and stay active, so showLayersForPhotoTag only has to
    // set a colour to bring them back.
    for (const std::shared_ptr<Sprite> &sprite : {layer->secondaryPhoto(), layer->primaryPhoto(),
                                                  layer->maskLayer()->maskSprite()}) {
        if (sprite)
            sprite->setColor(TransparentColor, KeepRememberedColor);
    }
    if (const std::shared_ptr<MouthShadow> shadow = layer->maskLayer()->mouthShadow())
        shadow->setActive(false, false);
}

void GMViewControllerBase::showLayersForPhotoTag(const std::shared_ptr<ContentLayer> &layer, int photoTag)
{
    if (!layer) {
        qCWarning(lcGmr) << "No content layer to show photo" << photoTag << "of";
        return;
    }
    const bool simulationShown = layer->virizSimulationLayer() && layer->virizSimulationLayer()->isActive();
    // Both photos are set on each call, the one with the tag to white and the other to
    // transparent, so the result does not depend on what was shown before. A missing secondary
    // photo is skipped.
    for (const std::shared_ptr<Sprite> &photo : {layer->primaryPhoto(), layer->secondaryPhoto()}) {
        if (!photo)
            continue;
        const bool shown = photoTag == photo->photoTag();
        photo->setColor(shown ? Color4ub::White : TransparentColor, KeepRememberedColor);
        if (shown)
            photo->setActive(true, false);
        // The photo's distortions belong to the simulation.
        if (layer->virizSimulationLayer()) {
            for (const SceneElement::Pointer &child : photo->children())
                child->setActive(simulationShown && shown, false);
        }
    }

    // The lip mask and the mouth shadow are drawn from the frontal photo only.
    const std::shared_ptr<Sprite> primary = layer->primaryPhoto();
    const bool frontalShown = primary && photoTag == primary->photoTag();
    const std::shared_ptr<MaskLayer> mask = layer->maskLayer();
    if (const std::shared_ptr<Sprite> maskSprite = mask->maskSprite()) {
        maskSprite->setColor(frontalShown ? Color4ub::White : TransparentColor, KeepRememberedColor);
        if (frontalShown)
            maskSprite->setActive(true, false);
    }
    if (const std::shared_ptr<MouthShadow> shadow = mask->mouthShadow())
        shadow->setActive(frontalShown, false);
}

// Fades all that makes up the frontal picture together: the photo with the strokes on it, the lip
// mask, and the teeth with their fills. The setup calls it with 77 at its start and 255 at its
// end. It also turns off the transparency of the tooth strokes, so teeth hidden by
// setDesignLayersActive show again.
void GMViewControllerBase::setFrontalOverlayAlpha(float alpha)
{
    const int value = int(alpha);
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> frontal = scene.scene->findContentLayerByTag(RequiredFrontal);
    if (!frontal)
        return;
    if (const std::shared_ptr<Sprite> photo = frontal->primaryPhoto()) {
        setAlphaOf(*photo, value);
        for (const SceneElement::Pointer &child : photo->children()) {
            if (auto *stroke = qobject_cast<Stroke *>(child.get()))
                setBrushAlphaOf(*stroke, value);
        }
    } else {
        qCWarning(lcGmr) << "Main photo shouldn't be null";
    }
    if (const auto mask = existingPart<MaskLayer>(*frontal, MaskLayerKey)) {
        // White with the given alpha, so an opaque value shows the mask even if it was transparent
        // before.
        if (const std::shared_ptr<Sprite> maskSprite = mask->maskSprite())
            maskSprite->setColor(Color4ub(255, 255, 255, quint8(value)));
    }
    const QList<std::shared_ptr<DesignLayer>> designLayers = frontal->designLayers();
    const int index = frontal->activeDesignLayerIndex();
    if (index < 0 || index >= designLayers.size())
        return;
    for (const SceneElement::Pointer &child : designLayers.at(index)->children()) {
        auto *stroke = qobject_cast<Stroke *>(child.get());
        // Shapes that are not teeth keep their look.
        if (!stroke || child->elementType() != StrokeType || !stroke->isTooth())
            continue;
        stroke->setTransparent(false);
        setBrushAlphaOf(*stroke, value);
        const SceneElement::List &fills = child->children();
        // A tooth's simulation fill is expected as its first child; maybeMigrateSimulationTexture
        // looks in the same place.
        if (!fills.isEmpty() && fills.constFirst()->elementType() == SimulationComponentType) {
            if (auto *fill = qobject_cast<Sprite *>(fills.constFirst().get()))
                setAlphaOf(*fill, value);
        }
    }
}

// Lets the user place the active layer's photo against the faded frontal one. It prepares the
// frontal layer, selects the photo with a transform frame and zooms out; accepting the frame or
// abortContentLayerSetup ends it.
void GMViewControllerBase::startContentLayerSetup()
{
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> active = scene.scene->activeContentLayer();
    if (!active)
        return;
    // Photos with tags from UserPhotoBase on go without the frontal reference.
    // finishContentLayerSetup makes the same test before restoring, so the two must stay alike.
    if (scene.scene->activePhotoTag() < UserPhotoBase)
        prepareFrontalReference(*scene.scene, active);
    // Has to follow the preparation, which sets the frontal photo to opaque white and would undo
    // the fading.
    setFrontalOverlayAlpha(FrontalReferenceAlpha);

    SelectTransformTool *tool = activateSelectTool();
    scene.scene->clearSelection();
    const std::shared_ptr<Sprite> photo = active->primaryPhoto();
    if (photo) {
        // The photo can be selected only while it is being placed; finishContentLayerSetup takes
        // that back.
        photo->setSelectable(true, true);
        scene.scene->select({photo});
    }
    if (tool) {
        // The frame shows its accept button, which ends the setup.
        tool->createTransformManip(true);
        tool->setContentLayerSetupMode(true);
        // The tool outlives the setup, so finishContentLayerSetup disconnects this again;
        // otherwise accepting an ordinary transform would end a setup that is not running.
        connect(tool, &SelectTransformTool::transformAccepted, this, &GMViewControllerBase::acceptContentLayerSetup,
                Qt::UniqueConnection);
    }

    // Set before zoomFitToView, which goes further out while this flag is on. It also blocks
    // setActivePhotoTag until the setup is over.
    m_layerSetupActive = true;
    Q_EMIT contentLayerSetupStarted();
    Q_EMIT isLayerSetupActiveChanged();
    zoomFitToView();

    if (QMixpanel *client = analyticsClient()) {
        client->insertEvent(QStringLiteral("Content Layer Setup"),
                            {{QStringLiteral("PhotoTag"), photo ? photo->photoTag() : -1}});
    }
}

// Strips the frontal layer down to its photo and moves it up as a reference. The parts it hides
// are looked up without creating missing ones, and their states are noted so that
// restoreFrontalLayer can put them back.
void GMViewControllerBase::prepareFrontalReference(Scene &scene, const std::shared_ptr<ContentLayer> &active)
{
    const std::shared_ptr<ContentLayer> frontal = scene.findContentLayerByTag(RequiredFrontal);
    if (!frontal)
        return;
    frontal->setActive(true, false);

    // Has to run before the element is switched off, or the changed state would be the one kept.
    // The states are stored under the element's id.
    const auto remember = [this](const SceneElement::Pointer &element) {
        m_savedSetupStates.insert(element->elementId(), element->isActive());
    };
    if (const std::shared_ptr<VirizSimulationLayer> simulation = frontal->virizSimulationLayer()) {
        remember(simulation);
        simulation->deactivateSimulation();
    }
    if (frontal->designLayerCount() > 0) {
        const std::shared_ptr<DesignLayer> design = frontal->designLayers().constFirst();
        remember(design);
        design->setActive(false, false);
    }
    if (const SceneElement::Pointer measures = existingPart(*frontal, MeasuresLayerKey)) {
        remember(measures);
        measures->setActive(false, false);
    }
    if (const SceneElement::Pointer guides = existingPart(*frontal, GuidesLayerKey)) {
        remember(guides);
        guides->setActive(false, false);
        // The teeth follow their guide while the frontal layer is out of its usual place.
        if (const std::shared_ptr<ProportionGuide> guide = proportionGuideOf(*frontal))
            guide->setLinkedToStrokes(true);
    }
    const auto mask = existingPart<MaskLayer>(*frontal, MaskLayerKey);
    if (const std::shared_ptr<MouthShadow> shadow = mask ? mask->mouthShadow() : nullptr) {
        remember(shadow);
        shadow->setActive(false, false);
    }
    if (mask) {
        remember(mask);
        mask->setActive(false, false);
        if (const std::shared_ptr<Sprite> maskSprite = mask->maskSprite()) {
            // For the sprite, what is kept is whether it was shown, that is white, and not its
            // active flag. restoreFrontalLayer turns true back into white and false into
            // transparent.
            m_savedSetupStates.insert(maskSprite->elementId(), maskSprite->color() == Color4ub::White);
            maskSprite->setColor(TransparentColor);
        }
    }

    const std::shared_ptr<Sprite> photo = frontal->primaryPhoto();
    if (photo) {
        // Distortion strokes are switched off without a note; savedSetupState answers true for
        // them, so they come back active.
        for (const SceneElement::Pointer &child : photo->children()) {
            if (child->elementType() == DistortionStrokeType)
                child->setActive(false, true);
        }
    }
    // The layer's usual place in the order is given back by moveContentLayerToFront in
    // restoreFrontalLayer.
    scene.moveContentLayerToEnd(frontal, active);
    if (photo)
        photo->setColor(Color4ub::White);
    if (const std::shared_ptr<Sprite> retracted = frontal->secondaryPhoto())
        retracted->setColor(TransparentColor);
    // offset is half the photo's extent. With a half height of 300 the layer goes to y = -340, and
    // its lower edge to -40, which is 40 units above the origin.
    const float halfHeight = photo ? photo->localBounds().offset.y : 0.0f;
    frontal->setPosition(Vector2(0.0f, -(halfHeight + FrontalReferenceGap)));

    // The active layer's guide lets go of the teeth while the photo under it is moved;
    // restoreFrontalLayer links it to them again.
    if (const std::shared_ptr<ProportionGuide> guide = proportionGuideOf(*active)) {
        guide->setLinkedToStrokes(false);
        guide->setFollowVirizCurve(false);
    }
}

// Null when there is no canvas, or when the first tool is not a SelectTransformTool; callers then
// leave out the transform frame but go on with the rest.
SelectTransformTool *GMViewControllerBase::activateSelectTool()
{
    if (!m_renderItem || !m_renderItem->toolManager())
        return nullptr;
    ToolManager *tools = m_renderItem->toolManager();
    tools->activateToolAt(SelectToolIndex);
    const std::shared_ptr<AbstractTool> active = tools->activeTool();
    return qobject_cast<SelectTransformTool *>(active.get());
}

void GMViewControllerBase::acceptContentLayerSetup()
{
    finishContentLayerSetup(true);
}

void GMViewControllerBase::abortContentLayerSetup()
{
    finishContentLayerSetup(false);
}

// Undoes in turn what startContentLayerSetup did: first the tool, then the selection and the flag,
// then the frontal layer. Accepting and aborting take the same way and differ in how the frontal
// layer comes back.
void GMViewControllerBase::finishContentLayerSetup(bool accepted)
{
    if (SelectTransformTool *tool = activateSelectTool()) {
        tool->setContentLayerSetupMode(false);
        disconnect(tool, &SelectTransformTool::transformAccepted, this, &GMViewControllerBase::acceptContentLayerSetup);
    }

    // The frame pass must not draw the frontal layer half restored.
    const SynchronizingScene scene = activeScene();
    // Optional, so that a single lock can span the rest of the method but is taken only when there
    // is a scene.
    std::optional<SceneLock> lock;
    std::shared_ptr<ContentLayer> active;
    if (!scene.isEmpty()) {
        lock.emplace(scene.scene);
        active = scene.scene->activeContentLayer();
        scene.scene->clearSelection();
        if (active && active->primaryPhoto())
            active->primaryPhoto()->setSelectable(false, true);
    }
    m_layerSetupActive = false;
    // The frontal layer is made opaque before it is restored: restoring last leaves an accepted
    // layer's photos transparent and its lip mask as it was, which the opaque alpha would undo.
    setFrontalOverlayAlpha(OpaqueAlpha);
    // The same limit as in startContentLayerSetup: a frontal layer that was not prepared must not
    // be restored.
    if (active && scene.scene->activePhotoTag() < UserPhotoBase)
        restoreFrontalLayer(*scene.scene, active, accepted);
    if (!accepted)
        setMouthContentMasked(true);
    // Comes after the restore, once the layers have changed places again.
    if (active)
        active->ensureStandardLayers();
    Q_EMIT contentLayerSetupFinished();
    Q_EMIT isLayerSetupActiveChanged();
}

// An element that was never noted counts as having been active.
bool GMViewControllerBase::savedSetupState(const SceneElement::Pointer &element) const
{
    return m_savedSetupStates.value(element->elementId(), true);
}

void GMViewControllerBase::restoreFrontalLayer(Scene &scene, const std::shared_ptr<ContentLayer> &active, bool accepted)
{
    const std::shared_ptr<ContentLayer> frontal = scene.findContentLayerByTag(RequiredFrontal);
    if (!frontal)
        return;
    // Accepted, the photo that was placed stays shown and the frontal layer goes back to how it
    // was; aborted, the page is leaving and the frontal layer is shown whole.
    const auto restored = [this, accepted](const SceneElement::Pointer &element) {
        return !accepted || savedSetupState(element);
    };
    // An accepted setup leaves the frontal layer inactive, as the placed photo is the one on show;
    // an aborted one brings the frontal layer back.
    frontal->setActive(!accepted, false);
    const std::shared_ptr<Sprite> photo = frontal->primaryPhoto();
    if (photo)
        photo->setColor(accepted ? TransparentColor : Color4ub::White);
    if (const std::shared_ptr<Sprite> retracted = frontal->secondaryPhoto())
        retracted->setColor(TransparentColor);
    frontal->setPosition(Vector2(0.0f, 0.0f));

    if (const std::shared_ptr<VirizSimulationLayer> simulation = frontal->virizSimulationLayer()) {
        // On abort the simulation is switched on whatever its earlier state; after accepting, the
        // noted state decides.
        if (restored(simulation))
            simulation->activateSimulation();
        else
            simulation->deactivateSimulation();
        Q_EMIT simulationLayerActiveChanged();
    }
    if (photo) {
        for (const SceneElement::Pointer &child : photo->children()) {
            if (child->elementType() == DistortionStrokeType)
                child->setActive(restored(child), false);
        }
    }
    if (frontal->designLayerCount() > 0) {
        const std::shared_ptr<DesignLayer> design = frontal->designLayers().constFirst();
        // Design, measures and guides go by their noted state in both cases, unlike the parts that
        // pass through restored and are switched on by an abort.
        design->setActive(savedSetupState(design), true);
        Q_EMIT designLayersActiveChanged();
    }
    const auto mask = existingPart<MaskLayer>(*frontal, MaskLayerKey);
    if (const std::shared_ptr<MouthShadow> shadow = mask ? mask->mouthShadow() : nullptr)
        shadow->setActive(restored(shadow), false);
    if (const std::shared_ptr<Sprite> maskSprite = mask ? mask->maskSprite() : nullptr)
        maskSprite->setColor(restored(maskSprite) ? Color4ub::White : TransparentColor);
    if (mask)
        mask->setActive(restored(mask), false);
    if (const SceneElement::Pointer measures = existingPart(*frontal, MeasuresLayerKey)) {
        measures->setActive(savedSetupState(measures), false);
        Q_EMIT measuresLayerActiveChanged();
    }
    if (const std::shared_ptr<ProportionGuide> guide = proportionGuideOf(*active))
        guide->setLinkedToStrokes(true);
    if (const SceneElement::Pointer guides = existingPart(*frontal, GuidesLayerKey)) {
        guides->setActive(savedSetupState(guides), false);
        Q_EMIT guidesLayerActiveChanged();
    }
    // The counterpart of moveContentLayerToEnd in prepareFrontalReference.
    scene.moveContentLayerToFront(frontal, active);
}

// Looks for the first tooth whose texture lies in a legacy folder and then changes the whole
// simulation to the default material set, so one hit is enough and the search ends there. Scenes
// without a simulation layer or without such a tooth stay as they are.
void GMViewControllerBase::maybeMigrateSimulationTexture(SynchronizingScene &scene)
{
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    const std::shared_ptr<VirizSimulationLayer> simulation = layer ? layer->virizSimulationLayer() : nullptr;
    if (!simulation)
        return;
    const QList<std::shared_ptr<DesignLayer>> designLayers = layer->designLayers();
    const int index = layer->activeDesignLayerIndex();
    if (index < 0 || index >= designLayers.size())
        return;
    const SceneElement::List strokes = designLayers.at(index)->children();
    for (const SceneElement::Pointer &child : strokes) {
        if (child->elementType() != StrokeType || child->children().isEmpty())
            continue;
        const auto *fill = qobject_cast<const Sprite *>(child->children().constFirst().get());
        // Only a fill without a tiled texture is a candidate.
        if (!fill || fill->tiledTexture())
            continue;
        const auto *stroke = qobject_cast<const Stroke *>(child.get());
        const QString path = stroke ? stroke->templateBasePath() : QString();
        if (!isLegacyTexturePath(path))
            continue;
        qCDebug(lcGmr) << "Detected legacy texture path, converting to F1: " << path;
        simulation->applyTexture(DefaultMaterialSet);
        // The new textures have to be fitted to each tooth. That is only queued here, one task per
        // stroke, and done by the render item.
        for (const SceneElement::Pointer &stroke : strokes) {
            if (stroke->elementType() == StrokeType)
                requestTextureRescale(int(stroke->elementId()));
        }
        simulation->setGlobalBrightness(0.5f);
        return;
    }
}

// The order matters: the tools let go of the scene before it is saved, and the save comes before
// unloadScene, after which activeScene() is empty.
void GMViewControllerBase::viewWillDisappear()
{
    if (m_renderItem && m_renderItem->toolManager())
        m_renderItem->toolManager()->deactivateAllTools();
    saveActiveScene();
    unloadScene();
}

void GMViewControllerBase::viewDidDisappear()
{
}

// Empties each panel, not just the active one. The two models were given the scene as well, so
// they get an empty one too and stop showing its content.
void GMViewControllerBase::unloadScene()
{
    if (!m_renderItem || !m_renderItem->drawContext())
        return;
    const std::shared_ptr<DrawContext> drawContext = m_renderItem->drawContext();
    for (int i = 0; i < drawContext->renderPanelCount(); ++i)
        drawContext->renderPanel(i)->setScene(nullptr);
    m_guideListModel->setScene({});
    m_layersModel->setCurrentScene({});
}

void GMViewControllerBase::dbg_printVAOInfo()
{
    qCDebug(lcGmr) << "Meshing::VBO offset: " << Meshing::vertexEnd();
}

void GMViewControllerBase::saveData()
{
}

void GMViewControllerBase::saveActiveScene()
{
    saveData();
}

void GMViewControllerBase::flushSceneToCase()
{
}

void GMViewControllerBase::lightWeigthSave()
{
}

void GMViewControllerBase::setFocusPanel(uint panelId)
{
    if (!m_renderItem || !m_renderItem->drawContext())
        return;
    const std::shared_ptr<DrawContext> drawContext = m_renderItem->drawContext();
    drawContext->setActiveRenderPanelIndex(int(panelId));
    // The models follow the focused panel; without this they would go on listing the layers and
    // guides of the panel that was left.
    const SynchronizingScene scene{drawContext->activeRenderPanel()->scene()};
    m_guideListModel->setScene(scene);
    m_layersModel->setCurrentScene(scene);
    Q_EMIT focusPanelChanged();
    // The layer getters read the active panel, so a change of focus can change each of their
    // answers.
    emitLayerStateChanged();
}

// For moments when the scene behind the getters has been exchanged. It compares nothing, so
// receivers can get a signal for a value that is the same as before.
void GMViewControllerBase::emitLayerStateChanged()
{
    Q_EMIT hasSimulationLayerChanged();
    Q_EMIT guidesLayerActiveChanged();
    Q_EMIT measuresLayerActiveChanged();
    Q_EMIT simulationLayerActiveChanged();
    Q_EMIT hasMeasurementsChanged();
    Q_EMIT scaleCalibrationChanged();
    Q_EMIT mouthContentMaskedChanged();
    Q_EMIT mouthPathChanged();
    Q_EMIT lipMaskModeChanged();
    Q_EMIT hasLipMaskDefinedChanged();
}

void GMViewControllerBase::windowSizeUpdated(QSize newSize)
{
    Q_UNUSED(newSize)
    itemSizeUpdated();
}

void GMViewControllerBase::itemSizeUpdated()
{
    if (!m_renderItem || !m_renderItem->drawContext())
        return;
    const std::shared_ptr<DrawContext> drawContext = m_renderItem->drawContext();
    const std::shared_ptr<RenderPanel> panel = drawContext->activeRenderPanel();
    const int width = int(m_renderItem->width());
    const int height = int(m_renderItem->height());
    // Keeps the panel's corner and takes only the size from the item. Only the active panel is
    // resized.
    panel->setRect(QRect(panel->rect().topLeft(), QSize(width, height)));
    const float scale = drawContext->contentScaleFactor();
    // The panel's rectangle is in the item's units, while the view is given the size times the
    // content scale: an item 800 wide at a scale of 2 gives a view 1600 wide.
    panel->updateView(float(m_renderItem->width()) * scale, float(m_renderItem->height()) * scale, 1.0f);
}

void GMViewControllerBase::updateUIRectanglesToVellum()
{
    if (m_renderItem)
        m_renderItem->requestVellumFrame();
}

// With a mouth found and the frontal photo shown, the view centres on the face and fits the
// photo's width. Otherwise the item's own fit is used, widened while a photo is being placed.
void GMViewControllerBase::zoomFitToView()
{
    if (!m_renderItem || !m_renderItem->drawContext())
        return;
    const std::shared_ptr<DrawContext> drawContext = m_renderItem->drawContext();
    const FaceData &face = m_featureDetectorController->faceData();
    const std::shared_ptr<Scene> scene = drawContext->activeRenderPanel()->scene();
    if (face.hasFeature(FaceFeature::MouthOuter) && scene) {
        // Filled only for the frontal photo, since the face was found in it and its points mean
        // nothing on another one. It is copied under the lock, so that the view can be changed
        // without it.
        std::optional<Vector2> photoExtent;
        {
            const SceneLock lock(scene);
            const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
            const std::shared_ptr<Sprite> photo = layer ? layer->primaryPhoto() : nullptr;
            // Twice the half extent, which is the photo's full size.
            if (photo && scene->activePhotoTag() == RequiredFrontal)
                photoExtent = photo->localBounds().offset * 2.0f;
        }
        if (photoExtent) {
            // The photo's width fills the item's width; its height is not considered.
            const QPointF focus = faceFocusPoint(face);
            // Zoom is scene units per device pixel, so a larger number lies further out. A photo
            // 4000 units wide in an item 1000 wide at a scale of 2 gives 4000 / 1000 / 2 = 2.
            const float zoom = photoExtent->x / float(m_renderItem->width()) / m_renderItem->contentScaleFactor();
            drawContext->changeActiveView([&focus, zoom](SceneView &view) {
                view.setPosition(Vector2(float(focus.x()), float(focus.y())), true);
                view.setZoom(zoom, true);
            });
            return;
        }
    }

    m_renderItem->zoomFitToView();
    // Comes after the item's own fit, which sets the zoom that is multiplied here.
    if (m_layerSetupActive)
        drawContext->changeActiveView([](SceneView &view) { view.scaleZoom(LayerSetupZoomOut, true); });
}

void GMViewControllerBase::saveViewState()
{
    // Each save starts afresh; only the latest state can be restored.
    m_savedViewState.clear();
    // metaObject() is virtual and gives the page's own class, so properties that only the page
    // declares are found as well.
    const QMetaObject *type = metaObject();
    for (const char *name : SavedViewProperties) {
        // A page controller that does not publish one of the values has nothing to restore there.
        const int index = type->indexOfProperty(name);
        if (index < 0)
            continue;
        const QMetaProperty property = type->property(index);
        m_savedViewState.append({property, property.read(this)});
    }
}

void GMViewControllerBase::restoreViewState()
{
    // The order is that of SavedViewProperties and matters: the photo tag is written before the
    // opacity, which goes to whichever photo is active, and the guides are shown before their lock
    // is written, as showing them may lock them.
    for (const auto &[property, value] : std::as_const(m_savedViewState)) {
        // Showing a design never adds to it: a photo it has no layer of is not shown, where
        // switching to it would give the design a new layer and start placing the photo there.
        if (qstrcmp(property.name(), "activePhotoTag") == 0 && !hasContentLayerOfPhoto(value.toInt()))
            continue;
        property.write(this, value);
    }
}

// Asks for a layer that exists in the scene and creates none.
bool GMViewControllerBase::hasContentLayerOfPhoto(int photoTag) const
{
    const SynchronizingScene scene = activeScene();
    if (scene.isEmpty())
        return false;
    const SceneLock lock(scene.scene);
    return bool(scene.scene->findContentLayerByTag(photoTag));
}

// Only queues the work; nothing has been refitted when this returns. Without a canvas the request
// is dropped.
void GMViewControllerBase::requestTextureRescale(int elementId)
{
    if (!m_renderItem)
        return;
    RenderTask task;
    task.setType(RenderTask::RefitSimulationTexture);
    task.setElementId(elementId);
    m_renderItem->enqueueRenderTask(task);
}

void GMViewControllerBase::updateProportionGuide()
{
    onProportionGuideChanged(false);
}

void GMViewControllerBase::acceptProportionGuide()
{
    // Locks the guides and frees the teeth even when the layer has no proportion guide; the link
    // and the refit below need one.
    setGuidesLayerLocked(true);
    const std::shared_ptr<ProportionGuide> guide = proportionGuide();
    if (!guide)
        return;
    // Accepting is what links the teeth to the guide, the lock alone unlinks it; the teeth then
    // take the guide as it was accepted.
    {
        const SceneLock lock(activeScene().scene);
        guide->setLinkedToStrokes(true);
    }
    onProportionGuideChanged(true);
}

void GMViewControllerBase::vellumGeometryChanged()
{
    updateUIRectanglesToVellum();
    itemSizeUpdated();
}

void GMViewControllerBase::onFeatureDataReady()
{
    Q_EMIT featureDataReady();
}

// Template import, scale calibration and the refit of the teeth to the proportion guide.

namespace {

// How long after an import the strokes are shown; see the timer in importTemplateToScene.
constexpr std::chrono::milliseconds ImportedStrokesDelay(600);
// QML names resources by URL, while QFile wants the ":/" form; importTemplateToScene swaps one
// prefix for the other.
const QString ResourceUrlPrefix = QStringLiteral("qrc:///");
const QString ResourcePathPrefix = QStringLiteral(":/");

// A box this narrow or flat cannot be scaled into a section: the division would reach the scene
// as infinities.
constexpr float DegenerateExtent = 1e-5f;
// The lateral incisors and canines take a little more than their section, moved outwards by half
// of it.
constexpr float WidenedSectionShare = 0.07f;
// Each tooth behind the first premolar shrinks by this factor per place.
constexpr float PosteriorShrink = 0.85f;
// The lower teeth sit this many guide lengths below the guide.
constexpr float LowerTeethDrop = 1.05f;

// The two ends of the scale line, 200 units apart, for as long as no case is open or the open one
// has no calibration.
constexpr QPointF DefaultScaleP1(-100, 0);
constexpr QPointF DefaultScaleP2(100, 0);
constexpr double MinimumCalibrationLength = 1e-5;

// The quadrant (first digit) and the place (last digit) of a tooth number; 0 for a non-digit.
int toothQuadrant(const QString &toothTag)
{
    // Tag "13" is quadrant 1, place 3. An empty tag or a letter gives 0, which sectionForToothTag
    // turns down.
    return toothTag.isEmpty() ? 0 : std::max(toothTag.front().digitValue(), 0);
}

int toothPlace(const QString &toothTag)
{
    return toothTag.isEmpty() ? 0 : std::max(toothTag.back().digitValue(), 0);
}

bool isCentralIncisorTag(const QString &toothTag)
{
    return toothTag == QLatin1String("11") || toothTag == QLatin1String("21");
}

// The x of the midline guide's handle in a guides layer; 0 without one.
float templateMidlineX(const std::shared_ptr<GuidesLayer> &guides)
{
    // The cast also gives null when the element under the key is not a guide line; the midline is
    // then taken to be at 0.
    const auto midline = guides ? std::dynamic_pointer_cast<GuideLine>(
                                      guides->findChildByKey(GuidesLayer::MidlineGuideKey))
                                : nullptr;
    return midline && midline->handle() ? midline->handle()->position().x : 0.0f;
}

// The active design layer of a content layer; empty when the index names none.
std::shared_ptr<DesignLayer> activeDesignLayerOf(ContentLayer &layer)
{
    const QList<std::shared_ptr<DesignLayer>> designLayers = layer.designLayers();
    const int index = layer.activeDesignLayerIndex();
    if (index < 0 || index >= designLayers.size())
        return {};
    return designLayers.at(index);
}

// The group and item of a template path ".../group/item/template.svg"; empty for shorter paths.
QString templateName(const QString &path)
{
    // "templates/group/item/template.svg" gives "group/item".
    const QStringList parts = path.split(u'/');
    if (parts.size() < 3)
        return {};
    return parts.at(parts.size() - 3) + u'/' + parts.at(parts.size() - 2);
}

} // namespace

// Finds the box for a tooth in the guide's row, which runs from tooth 18 at index 0 over 11 at 7
// and 21 at 8 to 28 at 15. The lower teeth borrow from the same row. A tag outside quadrants 1 to
// 4 and places 1 to 8, or an index the list does not reach, gives a box that is not valid.
AABB GMViewControllerBase::sectionForToothTag(const QString &toothTag, const QList<AABB> &sections)
{
    const int quadrant = toothQuadrant(toothTag);
    const int place = toothPlace(toothTag);
    if (quadrant < 1 || quadrant > 4 || place < 1 || place > 8)
        return {};

    int index = 0;
    switch (quadrant) {
    case 1:
        index = 8 - place;
        break;
    case 2:
        index = place + 7;
        break;
    case 3:
        // 31 and 32 both take box 8, that of tooth 21; from 33 on each tooth takes the next one,
        // so 33 uses box 9 and 38 box 14.
        index = place == 1 ? 8 : place + 6;
        break;
    default:
        // The mirror image of quadrant 3: 41 and 42 share box 7, 43 takes box 6 and 48 box 1.
        index = place == 1 ? 7 : 9 - place;
        break;
    }
    if (index < 0 || index >= sections.size())
        return {};

    AABB box = sections.at(index);
    if (quadrant <= 2) {
        // The half height may arrive negative, and the outline would be turned upside down by it.
        box.offset.y = std::abs(box.offset.y);
        if (place == 2 || place == 3) {
            const float widening = box.offset.x * WidenedSectionShare;
            box.center.x -= widening * 0.5f;
            box.offset.x += widening;
        }
    } else if (place <= 2) {
        // The four lower incisors share the two boxes of the upper central incisors.
        box.offset.x *= 0.5f;
        // A box centred at 100 with a half width of 40 is split into halves of 20. In quadrant 3
        // tooth 31 goes to 80 and 32 to 120; in quadrant 4 it is the other way round, so that 31
        // and 41 meet at the midline.
        const bool higherHalf = (quadrant == 3) == (place == 2);
        box.center.x += higherHalf ? box.offset.x : -box.offset.x;
    }
    return box;
}

// Moves and scales a tooth's outline into its section by rewriting its points. Open paths, strokes
// whose tag has no valid section, and outlines too narrow or flat to scale are left untouched, so
// callers may pass any stroke of the layer.
void GMViewControllerBase::fitTemplateStroke(Stroke &stroke, const QList<AABB> &sections,
                                             const VirizCurveGuide::Parabola &smileCurve, float midlineX,
                                             float guideLength, float guideY)
{
    if (!stroke.path()->isClosed())
        return;
    const QString tag = stroke.toothTag();
    const AABB section = sectionForToothTag(tag, sections);
    if (!section.valid)
        return;
    const AABB bounds = stroke.path()->boundingBox();
    // These are half extents, which is why the test below and the scaling further down double
    // them.
    const float bw = bounds.offset.x;
    const float bh = bounds.offset.y;
    if (2.0f * bw <= DegenerateExtent || 2.0f * bh <= DegenerateExtent)
        return;

    const int quadrant = toothQuadrant(tag);
    const int place = toothPlace(tag);
    const bool upper = quadrant <= 2;
    const bool central = isCentralIncisorTag(tag);
    Vector2 centre = section.center;
    const Vector2 half = section.offset;
    if (upper) {
        const float side = quadrant == 1 ? -1.0f : 1.0f;
        if (quadrant == 1 && (place == 2 || place == 3)) {
            const float initialHalfWidth = stroke.initialBoundingBox().offset.x;
            if (initialHalfWidth > DegenerateExtent)
                centre.x += 2.0f * half.x / initialHalfWidth;
        } else if (place == 4) {
            // Premolars and molars are pushed outwards by their own size: with a half width of 10
            // in quadrant 1, tooth 14 goes 5 to the left and 15 to 18 go 10. In quadrant 2 the
            // shift is to the right.
            centre.x += side * bw * 0.5f;
        } else if (place > 4) {
            centre.x += side * bw;
        }
    }

    // The central incisors fill their section in width and height. The others take only the width
    // and keep their own proportions: a half width of 30 and an outline 1.5 times as high as wide
    // give 60 by 90.
    Vector2 size = central ? Vector2(2.0f * half.x, 2.0f * half.y) : Vector2(2.0f * half.x, 2.0f * half.x * bh / bw);
    // Place 5 is scaled by 0.85 and place 6 by 0.85 squared, about 0.72.
    if (place > 4)
        size = size * std::pow(PosteriorShrink, float(place - 4));

    // The points below are written as final places, so an offset left on the stroke would be added
    // on top of them.
    stroke.setPosition(Vector2(0.0f, 0.0f));
    // The smile curve is read where the tooth now stands, not where an earlier placement left it.
    stroke.worldTransform();
    // The central incisors keep a lift of 0; their section alone sets their height.
    float lift = 0.0f;
    if (!upper) {
        // With a guide 100 long at y = 20, the lower teeth go down by 105 + 20 = 125.
        lift = guideLength * LowerTeethDrop + guideY;
    } else if (!central) {
        // The distance from the midline, at which the smile curve gives the height for this tooth.
        const float d = stroke.mapToScene(centre).x - midlineX;
        lift = smileCurve.c0 + smileCurve.c1 * d + smileCurve.c2 * d * d;
    }
    // Points and bounds were both taken before the loop, so each point is measured against the old
    // outline while the path is being rewritten.
    const QList<Vector2> points = stroke.path()->points();
    for (int i = 0; i < points.size(); ++i) {
        // Runs from -0.5 to 0.5 across the old box; multiplied by the new size and moved to the
        // new centre it gives the final point.
        const Vector2 normalised((points.at(i).x - bounds.center.x) / (2.0f * bw),
                                 (points.at(i).y - bounds.center.y) / (2.0f * bh));
        stroke.setPathPoint(i, Vector2(normalised.x * size.x + centre.x, normalised.y * size.y + centre.y + lift));
    }

    stroke.markPathChanged();
    // Measured after the path is marked as changed, so that the fill below is fitted to the new
    // outline.
    const AABB fitted = stroke.path()->boundingBox();
    if (const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(stroke)) {
        // The fill grows as the outline did: from a half width of 10 to 15 is a ratio of 1.5.
        // Apart from the central incisors the width's ratio is used both ways, which keeps the
        // texture's proportions.
        Vector2 ratio(fitted.offset.x / bw, fitted.offset.y / bh);
        if (!central)
            ratio.y = ratio.x;
        fill->scaleBy(ratio);
        fill->setPosition(fitted.center);
        fill->setNeedsPathUpdate(true);
    }
}

void GMViewControllerBase::importTemplateToCurrentScene(const QString &path, bool visible)
{
    if (!m_renderItem || !m_renderItem->toolManager())
        return;
    m_renderItem->toolManager()->activateToolAt(SelectToolIndex);
    SynchronizingScene scene = activeScene();
    importTemplateToScene(scene, path, visible);
}

// Reads an SVG template and adds its strokes to the active design layer, fitted to the proportion
// guide or merely shifted to the midline. All strokes together form one step on the undo stack.
void GMViewControllerBase::importTemplateToScene(SynchronizingScene &scene, const QString &path, bool visible)
{
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> content = scene.scene->activeContentLayer();
    const std::shared_ptr<DesignLayer> design = content ? activeDesignLayerOf(*content) : nullptr;
    if (!design) {
        qCWarning(lcGmr) << "No design layer to import the template" << path << "into";
        return;
    }
    const std::shared_ptr<GuidesLayer> guides = content->guidesLayer();
    scene.scene->clearSelection();
    UndoStack *undoStack = scene.scene->undoStack();

    const SVGTemplateParser parser(this);
    QString filePath = path;
    if (filePath.startsWith(ResourceUrlPrefix))
        filePath.replace(0, ResourceUrlPrefix.size(), ResourcePathPrefix);
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcGmr).noquote() << QStringLiteral("Error reading SVG template: %1").arg(filePath);
        return;
    }
    AABB bounds;
    const QList<std::shared_ptr<Stroke>> strokes = parser.parse(QString::fromUtf8(file.readAll()), bounds);
    file.close();
    qCDebug(lcGmr) << "Template path in use: " << QFileInfo(filePath).path();

    // Opened only after the layer and the file have been checked: the early returns above would
    // otherwise leave a macro open.
    undoStack->beginMacro(tr("Import Template"));

    const std::shared_ptr<ProportionGuide> guide = proportionGuideOf(*content);
    QList<AABB> sections;
    VirizCurveGuide::Parabola smileCurve;
    float guideLength = 0.0f;
    float guideY = 0.0f;
    float guideStartY = 0.0f;
    if (guide) {
        // The guide is given this scene and recomputes its lines before the sections are read, so
        // the teeth are not fitted to outdated boxes.
        guide->setScene(scene.scene.get(), false);
        guide->UpdateGuideLines();
        sections = guide->sectionPositions();
        smileCurve = guide->virizCurveCoefficients();
        guideLength = guide->guideLength();
        guideY = guide->position().y;
        if (guide->startHandle())
            guideStartY = guide->startHandle()->position().y;
    }
    const float midlineX = templateMidlineX(guides);
    // Fits the teeth only to a locked guide and only on the frontal photo's layer, the view the
    // guide's sections belong to; otherwise the template keeps its own shape and is shifted as a
    // whole.
    const bool fitToGuide = guide && guide->isLocked() && content->tag() == RequiredFrontal;
    // With the guides in view and not locked, new teeth arrive locked, in line with
    // setGuidesLayerLocked.
    const bool lockTeeth = guides && guides->isActive() && !(guide && guide->isLocked());
    const Vector2 templateShift(midlineX - bounds.offset.x, guideStartY - bounds.offset.y);

    for (const std::shared_ptr<Stroke> &stroke : strokes) {
        addTemplateStroke(*design, stroke);
        if (fitToGuide)
            fitTemplateStroke(*stroke, sections, smileCurve, midlineX, guideLength, guideY);
        else
            stroke->translateBy(templateShift);
        // Lower teeth are fitted to the sections even when the guide is not locked. Without a
        // guide the list is empty, and the stroke stays where the shift put it.
        if (toothQuadrant(stroke->toothTag()) > 2)
            fitTemplateStroke(*stroke, sections, smileCurve, midlineX, guideLength, guideY);
        if (lockTeeth)
            stroke->setLocked(true);
        stroke->setActive(visible, false);
        undoStack->push(std::make_shared<NewElementCommand>(scene.scene.get(), content->tag(),
                                                            design->elementId(), stroke));
    }

    undoStack->endMacro();

    if (QMixpanel *client = analyticsClient())
        client->insertEvent(QStringLiteral("Import Template"), {{QStringLiteral("Template Name"), templateName(path)}});
    design->ensureStackingOrder();
    // Strokes imported as not visible appear after this delay. The slot looks up the active layer
    // anew, so it does not depend on this scene still being shown, and the timer does not fire
    // once the controller is gone.
    QTimer::singleShot(ImportedStrokesDelay, Qt::CoarseTimer, this, &GMViewControllerBase::showImportedStrokes);
}

// Gives the stroke the current drawing colour and line before it joins the layer. Without a canvas
// it keeps the look that the parser gave it.
void GMViewControllerBase::addTemplateStroke(DesignLayer &design, const std::shared_ptr<Stroke> &stroke) const
{
    stroke->invalidate();
    const std::shared_ptr<DrawContext> drawContext = m_renderItem ? m_renderItem->drawContext() : nullptr;
    if (drawContext) {
        stroke->setBrushColor(drawContext->activeColor());
        stroke->setBrushRadius(drawContext->brushRadius());
        stroke->setBrushLineStyle(drawContext->lineStyle());
    }
    {
        // The layer's signals are held back while the stroke is added, so the receivers connected
        // in onActiveContentLayerChanged do not react to each stroke of a template.
        const QSignalBlocker blocker(&design);
        design.addChild(stroke);
    }
    // In size mode 0 the radius is multiplied by the zoom: 4 at a zoom of 2 becomes 8 scene units,
    // which covers about the same width on screen as 4 does at a zoom of 1.
    if (stroke->sizeMode() == 0) {
        const float zoom = drawContext ? drawContext->activeRenderPanel()->view().zoom() : 1.0f;
        stroke->setBrushRadius(stroke->brushRadius() * zoom);
    }
}

void GMViewControllerBase::showImportedStrokes()
{
    withContentLayer([](Scene &, ContentLayer &layer) {
        const std::shared_ptr<DesignLayer> design = activeDesignLayerOf(layer);
        if (!design)
            return;
        // Walks a copy of the list, so that a change to the children while they are switched on
        // does not disturb the loop. All strokes of the layer are shown, not only those just
        // imported.
        for (const SceneElement::Pointer &child : SceneElement::List(design->children())) {
            if (child->elementType() == StrokeType)
                child->setActive(true, false);
        }
    });
    Q_EMIT importedStrokesReady();
}

// Compares with the complete list of quadrants 3 and 4, so a tag such as "39" or "3" is no lower
// tooth. The list is built once, on the first call.
bool GMViewControllerBase::isLowerToothTag(const QString &userTag) const
{
    static const QStringList lowerTeeth{
        QStringLiteral("41"), QStringLiteral("42"), QStringLiteral("43"), QStringLiteral("44"),
        QStringLiteral("45"), QStringLiteral("46"), QStringLiteral("47"), QStringLiteral("48"),
        QStringLiteral("31"), QStringLiteral("32"), QStringLiteral("33"), QStringLiteral("34"),
        QStringLiteral("35"), QStringLiteral("36"), QStringLiteral("37"), QStringLiteral("38"),
    };
    return lowerTeeth.contains(userTag, Qt::CaseSensitive);
}

void GMViewControllerBase::forceUpdateProportionGuide()
{
    onProportionGuideChanged(true);
}

void GMViewControllerBase::onProportionGuideChanged(bool forceUpdate)
{
    // Every change refits the same way; the flag only tells where the request came from.
    Q_UNUSED(forceUpdate)
    const std::shared_ptr<ProportionGuide> guide = proportionGuide();
    if (!guide)
        return;
    // The guide is brought up to date before its sections are read below, and also when it moves
    // no teeth, so that it is drawn in its new form.
    guide->markModified();
    guide->path()->touch();
    guide->updateGeometry();
    // Only an accepted guide that is linked to the teeth moves them: a guide locked to be shown,
    // as the export page shows it, leaves the design as it is.
    if (!guide->isLocked() || !guide->isLinkedToStrokes())
        return;
    const QList<AABB> sections = guide->sectionPositions();
    const VirizCurveGuide::Parabola smileCurve = guide->virizCurveCoefficients();

    withContentLayer([&](Scene &, ContentLayer &layer) {
        // Only layers with tags up to the frontal one are refitted; the teeth on other photos are
        // not tied to this guide.
        if (layer.tag() > RequiredFrontal)
            return;
        const std::shared_ptr<DesignLayer> design = activeDesignLayerOf(layer);
        if (!design)
            return;
        design->markModified();
        const float midlineX = templateMidlineX(layer.guidesLayer());
        // A copy, since refitting touches the strokes while the list is walked. Strokes that are
        // not teeth pass through unchanged, as fitTemplateStroke finds no section for them.
        for (const SceneElement::Pointer &child : SceneElement::List(design->children())) {
            if (auto *stroke = qobject_cast<Stroke *>(child.get())) {
                fitTemplateStroke(*stroke, sections, smileCurve, midlineX, guide->guideLength(),
                                  guide->position().y);
            }
        }
    });
}

ScaleCalibrationTool *GMViewControllerBase::measureTool() const
{
    if (!m_renderItem || !m_renderItem->toolManager())
        return nullptr;
    const ToolManager::ToolList tools = m_renderItem->toolManager()->toolsOfType(MeasureToolTypeCode);
    return tools.empty() ? nullptr : qobject_cast<ScaleCalibrationTool *>(tools.front().get());
}

// Stores the measured line with its true length, derives the scene's scale from it and saves the
// case at once.
void GMViewControllerBase::applyCalibration(QPointF p1, QPointF p2, float distMM)
{
    if (!m_appController || !m_appController->documentController() || !m_renderItem)
        return;
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile) {
        qCWarning(lcGmr) << "No open case to store the scale calibration in";
        return;
    }
    const std::shared_ptr<GMCaseCalibrationInfo> calibration = caseFile->calibrationInfo();
    // The measure is read, changed and written back, so that its other fields are kept. The
    // calibration lives at index 0.
    GMCaseCalibrationInfo::ScaleMeasure measure = calibration->scaleCalibrationMeasure(0);
    measure.line = QLineF(p1, p2);
    measure.distMM = distMM;
    calibration->setScaleCalibrationMeasure(measure, 0);

    const double length = QLineF(p1, p2).length();
    // For a line of almost no length the measure is still stored, but the scale stays as it was,
    // as the division would give a useless factor.
    if (std::abs(length) > MinimumCalibrationLength) {
        // Millimetres per scene unit: 10 mm over a line of 200 units gives 0.05.
        const double factor = double(distMM) / length;
        {
            const LockedScene scene = m_renderItem->lockedScene();
            // The millimetres per unit go to the measurement scale, which the ruler dimensions
            // read; the content scale factor is the device scale the scene was made for.
            if (!scene.isEmpty())
                scene->setMeasurementScale(float(factor));
        }
        if (ScaleCalibrationTool *tool = measureTool())
            tool->setCaliperLength(factor);
    }

    // Marked before the save, so that the save finds the changed calibration.
    caseFile->setCalibrationDirty();
    caseFile->save(false);
    Q_EMIT scaleCalibrationChanged();
}

float GMViewControllerBase::scaleDistanceMM() const
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    return caseFile ? caseFile->calibrationInfo()->scaleCalibrationMeasure(0).distMM : 1.0f;
}

// Changes the distance and marks the case, but unlike applyCalibration neither saves it nor sets
// the scene's measurement scale.
void GMViewControllerBase::setScaleDistanceMM(float distMM)
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile)
        return;
    const std::shared_ptr<GMCaseCalibrationInfo> calibration = caseFile->calibrationInfo();
    GMCaseCalibrationInfo::ScaleMeasure measure = calibration->scaleCalibrationMeasure(0);
    measure.distMM = distMM;
    calibration->setScaleCalibrationMeasure(measure, 0);
    caseFile->setCalibrationDirty();
    Q_EMIT scaleCalibrationChanged();
}

QPointF GMViewControllerBase::scaleP1() const
{
    return scalePoint(true, DefaultScaleP1);
}

QPointF GMViewControllerBase::scaleP2() const
{
    return scalePoint(false, DefaultScaleP2);
}

// While the scale tool is in use its own points win, so the page follows the line as it is
// dragged. After that come the case's stored line and, when none was set, the fallback. Without an
// open case the fallback is given at once, whatever the tool holds.
QPointF GMViewControllerBase::scalePoint(bool first, const QPointF &fallback) const
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile)
        return fallback;
    ScaleCalibrationTool *tool = measureTool();
    if (tool && m_renderItem->toolManager()->activeTool().get() == tool) {
        const Vector2 point = first ? tool->firstScalePoint() : tool->secondScalePoint();
        return {point.x, point.y};
    }
    if (caseFile->isScaleCalibrationSet()) {
        const QLineF line = caseFile->calibrationInfo()->scaleCalibrationMeasure(0).line;
        return first ? line.p1() : line.p2();
    }
    return fallback;
}
