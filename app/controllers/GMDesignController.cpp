/*
 * Connects the canvas, its tools and the active case for work on smile designs: a variation's
 * scene is loaded, shown, edited through the tools and handed back to the case for saving. Loads
 * and saves finish later, so their continuations look the controller and the case up again, and
 * remote changes wait until no load, reload or photo placement is under way. A loaded or new scene
 * becomes the current one in showScene, which sets the id it is saved under and wires its layers.
 * Tooth numbering, simulation controls, calibration, the face set-up and template changes then
 * work on that shown scene under its lock.
 */
#include "controllers/GMDesignController.h"

#include "GMAnalyticsClient.h"
#include "GMLogging.h"
#include "GMShuttingDown.h"
#include "QMixpanel.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "controllers/GMObjectPropertyController.h"
#include "controllers/MouthPathDataProvider.h"
#include "controllers/models/GMSnapshotListModel.h"
#include "controllers/models/GuideListModel.h"
#include "documents/FaceData.h"
#include "documents/FaceFeature.h"
#include "documents/GMFeatureDetectorController.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/RequiredImageType.h"

#include "render/Texture2D.h"
#include "render/VellumItem.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DesignLayer.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/MaskLayer.h"
#include "scene/Meshing.h"
#include "scene/MouthShadow.h"
#include "scene/ProportionGuide.h"
#include "scene/SVGTemplateParser.h"
#include "scene/ScaleCaliper.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/ToothDefaults.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/AbstractTool.h"
#include "tools/BrushTool.h"
#include "tools/ClearSmudgesCommand.h"
#include "tools/CloneElementCommand.h"
#include "tools/DeleteElementCommand.h"
#include "tools/DrawContext.h"
#include "tools/LipMaskTool.h"
#include "tools/NewElementCommand.h"
#include "tools/RenderPanel.h"
#include "tools/ScaleCalibrationTool.h"
#include "tools/SelectTransformTool.h"
#include "tools/SetTeethTextureCommand.h"
#include "tools/SimulationTool.h"
#include "tools/StrokeEditManip.h"
#include "tools/ToolManager.h"
#include "tools/TransformManip.h"
#include "tools/UndoStack.h"
#include "tools/UpdateStrokePathCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QLineF>
#include <QVariantAnimation>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace LibVellum;

namespace {

// The select tool is reached by its place in the tool manager, through toolAt and activateToolAt.
// The types below go to toolsOfType instead, and the two numberings must not be mixed.
constexpr int DesignSelectToolIndex = 0;
constexpr int DesignBrushToolType = 101;
constexpr int DesignScaleToolType = 102;
constexpr int DesignSimulationToolType = 105;
constexpr int DesignLipMaskToolType = 106;
// The key of the caliper the scale tool places.
constexpr qint32 DesignCaliperKey = 9;
// A measure line this short gives no usable scale.
constexpr double DesignShortestScaleMeasure = 1e-5;
// The points of the lip outline carried from one variation to the next.
constexpr int CarriedLipMaskPoints = 200;
// Selected strokes whose radii differ by no more than this show one width.
constexpr float DesignSameRadiusTolerance = 0.05f;
// The calibration framing's margins around the mouth, in scene units.
constexpr float CalibrationFrameMarginX = 50.0f;
constexpr float CalibrationFrameMarginY = 100.0f;
// How far above and below the proportion guide the framing reaches without a face.
constexpr float CalibrationGuideReach = 200.0f;
// The face set-up runs its moves one after another. With a midline, lips and a proportion guide
// there are three moves of 750 ms and one length change of 300 ms, 2550 ms in all.
constexpr int FaceSetupMoveMs = 750;
constexpr int FaceSetupLengthMs = 300;

// Given to each scene that createDefaultScene adds, so several variations of a case can carry the
// same name. Code must tell variations apart by their scene id.
const QString DefaultVariationName = QStringLiteral("unnamed design");
const QString DefaultSmileTemplatePath = QStringLiteral("qrc:///VirizTemplates/Frenalto/F01/template.svg");

// Looks at the first tool of the type and no further: the result is null without a manager,
// without such a tool, or when that first tool is of another class. The pointer is borrowed from
// the manager, which keeps the tool alive, so callers must not delete it.
template <typename Tool>
Tool *firstToolOfType(const ToolManager *tools, int type)
{
    if (!tools)
        return nullptr;
    const ToolManager::ToolList found = tools->toolsOfType(type);
    return found.empty() ? nullptr : qobject_cast<Tool *>(found.front().get());
}

// A scene point in the canvas item's coordinates: the camera gives device pixels, which the
// content scale turns into the item's logical pixels.
QPointF designSceneToItem(const SceneView &view, float contentScale, const Vector2 &scenePoint)
{
    // With a content scale of 2, a scene point that the camera puts at device pixel (300, 120)
    // lies at (150, 60) on the item. The scale is a divisor and must not be zero.
    const Vector2 device = view.sceneToView(scenePoint);
    return QPointF(device.x / contentScale, device.y / contentScale);
}

// The active design layer of the scene's active content layer; the scene is locked.
std::shared_ptr<DesignLayer> designActiveDesignLayer(Scene &scene)
{
    // value() gives a null pointer for an index outside the list where at() would assert, so a
    // content layer without design layers yields null, just as a scene without a content layer
    // does.
    const std::shared_ptr<ContentLayer> layer = scene.activeContentLayer();
    return layer ? layer->designLayers().value(layer->activeDesignLayerIndex()) : nullptr;
}

// Teeth of the upper jaw: quadrants 1 and 2 of their two-digit tag. A first character that is no
// digit counts as 0.
bool isUpperTooth(const QString &toothTag)
{
    // Tag "11" gives 1 and "23" gives 2, both upper, while "36" gives 3 and is not. digitValue()
    // is -1 for a character that is no digit, which max lifts to 0, so such a tag passes as upper.
    // The empty test comes first because front() needs a character.
    return !toothTag.isEmpty() && std::max(0, toothTag.front().digitValue()) <= 2;
}

// Moves a property of one of the scene's elements. Each step writes the element under its scene's
// lock: a save's worker may be serializing the scene at the same time.
QVariantAnimation *faceSetupAnimation(const std::shared_ptr<Scene> &scene, QObject *target,
                                      const char *property, const QVariant &from, const QVariant &to,
                                      int durationMs)
{
    // Created without a parent: the animation group that the caller adds it to becomes its owner
    // and deletes it.
    auto *animation = new QVariantAnimation;
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(durationMs);
    // The target is also the connection's context object, so the connection ends with the element
    // and the raw pointer in the lambda is not used after that. The scene is held weakly, so that
    // a running animation does not keep a replaced scene alive.
    QObject::connect(animation, &QVariantAnimation::valueChanged, target,
                     [weakScene = std::weak_ptr<Scene>(scene), target, property](const QVariant &value) {
                         const SceneLock lock(weakScene.lock());
                         target->setProperty(property, value);
                     });
    return animation;
}

// Continuations of case work run on the application object, which outlives every page; they
// check the controller themselves.
QObject *designContinuationContext()
{
    // QFuture::then runs a continuation in the thread of its context object. Here that is the
    // application object's thread, so the lambdas may touch the controller and the page.
    return QCoreApplication::instance();
}

} // namespace

// Relays inherited and own signals to the ones the page listens to. The appearance preview is
// computed anew at each read, so whatever can alter its colour, width or style, an undo step
// included, has to end in appearancePreviewChanged.
GMDesignController::GMDesignController(QObject *parent)
    : GMViewControllerBase(parent)
    , m_objectPropertyController(std::make_shared<GMObjectPropertyController>())
{
    connect(this, &GMViewControllerBase::activeColorChanged, this, &GMDesignController::appearancePreviewChanged);
    connect(this, &GMDesignController::lineWeightChanged, this, &GMDesignController::appearancePreviewChanged);
    connect(this, &GMDesignController::lineStyleChanged, this, &GMDesignController::appearancePreviewChanged);
    connect(this, &GMViewControllerBase::undoStackIndexChanged, this,
            &GMDesignController::appearancePreviewChanged);
    // An undo or redo may set the simulation's values back without a word from the simulation
    // layer: the page reads them again.
    connect(this, &GMViewControllerBase::undoStackIndexChanged, this, &GMDesignController::effectValuesChanged);
    // The end of a photo placement is one of the moments at which a held-back remote change can
    // run. The slot tests the pending flag and the set-up state itself, so it does no harm that
    // the signal also comes when a placement begins.
    connect(this, &GMViewControllerBase::isLayerSetupActiveChanged, this,
            &GMDesignController::processDeferredRemoteVariations);
    connect(this, &GMViewControllerBase::toothRequiresIdentification, this,
            &GMDesignController::handleIdentification);
    connect(this, &GMViewControllerBase::uncompleteToothWasAdded, this, &GMDesignController::handleToothCompletion);
}

GMDesignController::~GMDesignController() = default;

QVariant GMDesignController::objectPropertyController() const
{
    // The variant carries a plain QObject pointer. Ownership stays with the shared pointer in this
    // controller, so the page must not use the object after the controller is gone.
    return QVariant::fromValue(static_cast<QObject *>(m_objectPropertyController.get()));
}

// The flag is set before the tools are switched, so slots that run from the switch already see the
// new state. Without a canvas just the flag and the signal change. The saving and variation
// methods that depend on the flag test it themselves.
void GMDesignController::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    if (ToolManager *tools = toolManager()) {
        if (readOnly)
            tools->deactivateAllTools();
        else
            tools->activateToolAt(DesignSelectToolIndex);
    }
    Q_EMIT isReadOnlyChanged();
}

QString GMDesignController::activeCaseId() const
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    return caseFile ? caseFile->id().toString(QUuid::WithBraces) : QString();
}

bool GMDesignController::allowsContentLayerSetup() const
{
    return true;
}

bool GMDesignController::canZoom() const
{
    // showScene sets the id and deleteVariation clears it until the next variation is shown, so
    // zooming is possible while a scene with an id of its own is on the canvas.
    return !m_currentSceneId.isEmpty();
}

VellumItem *GMDesignController::canvas() const
{
    return renderItem().value<VellumItem *>();
}

ToolManager *GMDesignController::toolManager() const
{
    VellumItem *item = canvas();
    return item ? item->toolManager() : nullptr;
}

// The scene of the active render panel. It is empty without a canvas or a draw context, and also
// while the panel has no scene, which is why callers test isEmpty() before they lock or
// dereference it. The answer can differ between two calls when a load has finished in between.
SynchronizingScene GMDesignController::shownScene() const
{
    VellumItem *item = canvas();
    if (!item || !item->drawContext())
        return {};
    return {item->drawContext()->activeRenderPanel()->scene()};
}

GMApplicationController *GMDesignController::applicationController() const
{
    return qobject_cast<GMApplicationController *>(appController().value<QObject *>());
}

GMCaseDocumentController *GMDesignController::documentController() const
{
    GMApplicationController *application = applicationController();
    return application ? application->documentController() : nullptr;
}

GMSnapshotListModel *GMDesignController::snapshots() const
{
    return qobject_cast<GMSnapshotListModel *>(snapshotListModel().value<QObject *>());
}

void GMDesignController::resetSnapshots()
{
    snapshots()->setScenes(activeCase());
}

// Called from viewDidAppear as well as from showScene, since either may be the first to meet a
// newly opened case file. The unique connections keep a remote change from being handled twice.
void GMDesignController::watchRemoteChanges(GMCaseFile *caseFile)
{
    connect(caseFile, &GMCaseFile::remoteSceneUpdated, this, &GMDesignController::onRemoteSceneUpdated,
            Qt::UniqueConnection);
    connect(caseFile, &GMCaseFile::remoteVariationsChanged, this, &GMDesignController::onRemoteVariationsChanged,
            Qt::UniqueConnection);
}

// Millimetres per scene unit: the known distance of the first measure divided by the length of its
// line. A line from (0, 0) to (30, 40) is 50 units long, so a distance of 10 mm gives 0.2. A line
// of 1e-5 units or less, a null line among them, gives no value, and the division cannot meet a
// zero.
std::optional<float> GMDesignController::measurementScale() const
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile)
        return std::nullopt;
    const GMCaseCalibrationInfo::ScaleMeasure measure = caseFile->calibrationInfo()->scaleCalibrationMeasure(0);
    const double length = std::hypot(measure.line.dx(), measure.line.dy());
    if (length <= DesignShortestScaleMeasure)
        return std::nullopt;
    return float(double(measure.distMM) / length);
}

void GMDesignController::sendAnalyticsEvent(const QString &eventName) const
{
    if (QMixpanel *client = analyticsClient())
        client->insertEvent(eventName, QVariantMap());
}

// The first load of a page. Passing true asks loadCurrentVariation to fit the view once the scene
// has arrived, which updateSceneContent does not ask for. Face detection is started before the
// load.
void GMDesignController::initSceneContent()
{
    Meshing::ResetGlobal();
    featureDetectorController()->processActiveCase(true);
    loadCurrentVariation(true);
}

void GMDesignController::updateSceneContent()
{
    loadCurrentVariation(false);
}

// Joins the page to the canvas's tools, its draw context and the case. Without a canvas it returns
// before m_pageAppeared is set, so onRemoteVariationsChanged goes on ignoring remote changes.
void GMDesignController::viewDidAppear()
{
    VellumItem *item = canvas();
    if (!item)
        return;
    ToolManager *tools = item->toolManager();
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    resetSnapshots();

    // Every page visit runs this again: each connection is made once.
    connect(tools, &ToolManager::activeToolChanged, this, &GMDesignController::handleActiveToolChangedInternal,
            Qt::UniqueConnection);

    if (caseFile) {
        if (auto *scaleTool = firstToolOfType<ScaleCalibrationTool>(tools, DesignScaleToolType)) {
            // The tool's caliper is set up just when the case has a usable measure. What is passed
            // as the caliper length is the ratio from measurementScale, in millimetres per scene
            // unit, and not the measured distance itself. showScene and applyCalibrationScale pass
            // the same kind of value.
            if (const std::optional<float> scale = measurementScale()) {
                scaleTool->setCaliperLength(*scale);
                scaleTool->setCaliperMode(caseFile->calibrationInfo()->isCalibrationSet());
                scaleTool->setCaliperKey(DesignCaliperKey);
            }
        }
    }

    if (auto *select = qobject_cast<SelectTransformTool *>(tools->toolAt(DesignSelectToolIndex).get())) {
        connect(select, &SelectTransformTool::selectionBoundsChanged, this,
                &GMDesignController::sceneSelectionBoundsDidChange, Qt::UniqueConnection);
        connect(select, &SelectTransformTool::addRemoveModeChanged, this,
                &GMDesignController::isCustomizeStrokeActiveChanged, Qt::UniqueConnection);
    }

    if (auto *simulation = firstToolOfType<SimulationTool>(tools, DesignSimulationToolType)) {
        connect(simulation, &SimulationTool::effectValuesChanged, this, &GMDesignController::effectValuesChanged,
                Qt::UniqueConnection);
        connect(simulation, &SimulationTool::activePhotoOpacityChanged, this,
                &GMViewControllerBase::activePhotoOpacityChanged, Qt::UniqueConnection);
        connect(simulation, &SimulationTool::toolModeChanged, this, &GMDesignController::simulationModeChanged,
                Qt::UniqueConnection);
        connect(simulation, &SimulationTool::strokeWasModified, this,
                &GMDesignController::sceneSelectionBoundsDidChange, Qt::UniqueConnection);
        connect(simulation, &SimulationTool::requestMaterialPicker, this,
                &GMDesignController::requestSimulationMaterialPicker, Qt::UniqueConnection);
    }
    if (auto *lipMask = firstToolOfType<LipMaskTool>(tools, DesignLipMaskToolType)) {
        connect(lipMask, &LipMaskTool::lipMaskEditAccepted, this, &GMDesignController::endLipMaskEditing,
                Qt::UniqueConnection);
    }

    if (const std::shared_ptr<DrawContext> drawContext = item->drawContext()) {
        connect(drawContext.get(), &DrawContext::brushRadiusChanged, this, &GMDesignController::lineWeightChanged,
                Qt::UniqueConnection);
        connect(drawContext.get(), &DrawContext::lineStyleChanged, this, &GMDesignController::lineStyleChanged,
                Qt::UniqueConnection);
        // Sent by hand once, because the draw context may have got its width and style before
        // these connections existed, and the page would otherwise show old values until the next
        // change.
        Q_EMIT lineWeightChanged();
        Q_EMIT lineStyleChanged();
    }

    if (auto *select = qobject_cast<SelectTransformTool *>(tools->toolAt(DesignSelectToolIndex).get())) {
        connect(select, &SelectTransformTool::strokeClosedChanged, this, &GMDesignController::strokeClosedDidChange,
                Qt::UniqueConnection);
        connect(select, &SelectTransformTool::strokeDuplicated, this, &GMDesignController::strokeDuplicated,
                Qt::UniqueConnection);
    }
    // Brushes that draw closed strokes draw teeth.
    for (const std::shared_ptr<AbstractTool> &tool : tools->toolsOfType(DesignBrushToolType)) {
        auto *brush = qobject_cast<BrushTool *>(tool.get());
        if (brush && brush->closedStrokeMode()) {
            connect(brush, &BrushTool::closedStrokeCreated, this, &GMDesignController::closedStrokeWasCreated,
                    Qt::UniqueConnection);
        }
    }

    if (caseFile)
        watchRemoteChanges(caseFile.get());

    // From here on remote variation changes are acted upon. The case's signals and the snapshot
    // list, which the handler needs, have been set up above.
    m_pageAppeared = true;
    GMViewControllerBase::viewDidAppear();

    // The provider gives the lip mask tool the detected mouth outline. calibrationFramePoints uses
    // it too, and turns to the proportion guide when there is no provider or no valid face.
    if (featureDetectorController()->faceData().featureCount() > 0) {
        m_mouthPathProvider = std::make_shared<MouthPathDataProvider>(featureDetectorController());
        if (auto *lipMask = firstToolOfType<LipMaskTool>(tools, DesignLipMaskToolType))
            lipMask->setMouthPathDataProvider(m_mouthPathProvider);
    }

    if (GMApplicationController *application = applicationController()) {
        connect(application, &GMApplicationController::applicationEnteringBackground, this,
                &GMDesignController::saveData, Qt::UniqueConnection);
    }

    Q_EMIT guideListModelChanged();
}

void GMDesignController::viewWillDisappear()
{
    // Ending the setup runs the deferred remote changes: they are forgotten first, since they
    // must not switch a page that is going away.
    m_pageAppeared = false;
    m_remoteVariationsChangePending = false;
    if (isLayerSetupActive())
        abortContentLayerSetup();
    // The counterpart of startWatchingScene in showScene: a page that is going away should no
    // longer be told of changes to its scene.
    if (const std::shared_ptr<GMCaseFile> caseFile = documentController() ? activeCase() : nullptr)
        caseFile->stopWatchingScene();
    snapshots()->setScenes(nullptr);
    GMViewControllerBase::viewWillDisappear();
}

// Loads the case's active scene, or its first one when the active id is not in the list, and shows
// it when the future finishes. A case without scenes gets a default one at once, which is no
// counted load. A true initial asks for the view to be fitted afterwards.
void GMDesignController::loadCurrentVariation(bool initial)
{
    VellumItem *item = canvas();
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!item || !item->drawContext() || !caseFile)
        return;
    const QStringList sceneIds = caseFile->sceneIds();
    if (sceneIds.isEmpty()) {
        createDefaultScene();
        return;
    }
    const QString sceneId = sceneIds.contains(caseFile->activeSceneId()) ? caseFile->activeSceneId()
                                                                          : sceneIds.constFirst();
    // Counted up before the load starts and down again in finishSceneLoad, which the finished
    // handler reaches on each of its paths. While the count is above zero, remote variation
    // changes are put off. A new early return in the handler would leave the count too high and
    // hold them back for good.
    ++m_pendingSceneLoads;

    // The controller is both parent of the watcher and context of the connection, so a load that
    // outlives the controller does not run the handler. The connection is made before setFuture,
    // because a future that has already finished could otherwise report before anyone listens.
    auto *watcher = new QFutureWatcher<SynchronizingScene>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, sceneId, initial] {
        watcher->deleteLater();
        // A cancelled future finishes without a result, and result() must not be called then. It
        // is treated as an empty scene.
        const SynchronizingScene scene =
            watcher->future().resultCount() > 0 ? watcher->result() : SynchronizingScene();
        // The case is looked up again because it may have been closed during the load. Without
        // one, the scene is not shown and nothing is replaced.
        const std::shared_ptr<GMCaseFile> current = activeCase();
        bool aborted = false;
        if (!scene.isEmpty()) {
            {
                const SceneLock lock(scene.scene);
                if (const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer()) {
                    for (const std::shared_ptr<Sprite> &photo : {layer->primaryPhoto(), layer->secondaryPhoto()}) {
                        if (photo)
                            photo->setShowLoadingIndicator(true);
                    }
                }
            }
            if (current)
                showScene(scene, sceneId);
        } else if (current) {
            aborted = !replaceUnreadableVariation(
                current, sceneId, "TEMP: scene deserialize failed, not creating a replacement scene");
        }
        // After an abort the opening of the case is being given up, so the view is not fitted and
        // the page is not told of a simulation layer. The load still counts as finished below.
        if (!aborted) {
            if (initial)
                zoomFitToView();
            Q_EMIT hasSimulationLayerChanged();
        }
        finishSceneLoad();
    });
    watcher->setFuture(caseFile->getScene(sceneId));
}

// Handles a variation whose scene came back empty. A reported load error gives up the opening of
// the case and returns false with the variation left as it is. Otherwise the variation leaves the
// case, a default scene is created and shown in its place, the snapshot list is read anew and the
// result is true. The error has to be tested first, since the other two ways change the case.
bool GMDesignController::replaceUnreadableVariation(const std::shared_ptr<GMCaseFile> &caseFile,
                                                    const QString &sceneId, const char *abortMessage)
{
    const QString error = caseFile->lastSceneLoadError();
    if (!error.isEmpty()) {
        qCCritical(lcGmr) << abortMessage;
        if (GMCaseDocumentController *documents = documentController())
            documents->abortOpenDueToSceneDeserializeFailure(error);
        return false;
    }
    if (caseFile->lastSceneLoadFoundData()) {
        // Bytes this program cannot read may still be a user's design: they stay for recovery.
        const QString file = QDir(caseFile->dataProvider()->bundlePath())
                                 .filePath(QUuid::fromString(sceneId).toString() + QStringLiteral(".scene"));
        qCWarning(lcGmr).noquote() << "Variation" << sceneId << "could not be read and is replaced; its scene file"
                                   << "is kept at" << file;
        caseFile->forgetScene(sceneId);
    } else {
        caseFile->deleteScene(sceneId);
    }
    createDefaultScene();
    resetSnapshots();
    return true;
}

// Ends one counted load and lets a put-off remote change run if it was the last. That change may
// start a further load, which counts itself, so the count is lowered before the call. The lower
// bound keeps an extra call from making it negative.
void GMDesignController::finishSceneLoad()
{
    m_pendingSceneLoads = std::max(0, m_pendingSceneLoads - 1);
    processDeferredRemoteVariations();
}

void GMDesignController::showScene(SynchronizingScene scene, const QString &sceneId)
{
    VellumItem *item = canvas();
    if (!item || !item->drawContext())
        return;

    // Must come before the new scene reaches the panel: finishing the face set-up moves the guide
    // and fits the teeth of whatever scene is shown, which here is still the former one. The
    // current id changes after that for the same reason.
    endSceneSetups();
    m_currentSceneId = sceneId;
    if (const std::shared_ptr<GMCaseFile> caseFile = activeCase()) {
        watchRemoteChanges(caseFile.get());
        // A remote reload shows the id that is already current, so the watch started at its first
        // showing goes on and the active id is left alone. A variation shown because of a remote
        // change is watched, but the case's active id is not written, so following a change does
        // not itself become one.
        if (!m_remoteSceneReloadInProgress)
            caseFile->startWatchingScene(sceneId);
        if (!m_remoteSceneReloadInProgress && !m_showingRemoteVariation)
            caseFile->setActiveSceneId(sceneId);
        // indexOf gives -1 for an id the case does not list, and the current index then stays as
        // it is. The comparison avoids setting an index that is already right.
        const int index = int(caseFile->sceneIds().indexOf(sceneId));
        if (index >= 0 && index != caseFile->currentVariationIndex())
            caseFile->setCurrentVariationIndex(index);
    }

    Meshing::ResetGlobal();
    initViewWithScene(scene);
    if (auto *guides = qobject_cast<GuideListModel *>(guideListModel().value<QObject *>()))
        guides->setScene(scene);
    // An empty scene is passed on to the view and the guide list above, but it has no layers to
    // wire, and the reference taken below needs a real scene.
    if (scene.isEmpty())
        return;

    {
        const SceneLock lock(scene.scene);
        Scene &shown = *scene.scene;
        // The scale comes from the case's calibration, so a scene saved under an earlier
        // calibration takes on the present one when shown. Without a usable measure the scene
        // keeps the scale it came with.
        const std::optional<float> scale = measurementScale();
        if (scale)
            shown.setMeasurementScale(*scale);
        if (auto *scaleTool = firstToolOfType<ScaleCalibrationTool>(toolManager(), DesignScaleToolType)) {
            if (scale) {
                const QLineF line = activeCase()->calibrationInfo()->scaleCalibrationMeasure(0).line;
                scaleTool->setDefaultHandlePositions(Vector2(float(line.x1()), float(line.y1())),
                                                     Vector2(float(line.x2()), float(line.y2())));
                scaleTool->setCaliperLength(*scale);
            }
        }
        // Combining the two flags yields an integer, hence the conversion back to a connection
        // type. The same scene object may be shown more than once, and without the unique flag its
        // signals would then arrive twice.
        const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
        connect(&shown, &Scene::dimensionLongTapped, this, &GMDesignController::dimensionLongTapped, unique);
        connect(&shown, &Scene::selectionChanged, m_objectPropertyController.get(),
                &GMObjectPropertyController::updateFromSelection, unique);
        connect(&shown, &Scene::selectionChanged, this, &GMDesignController::selectionDidChange, unique);

        wireSimulation(shown);
        wireGuides(shown);
        applyCarriedLipMaskPath(shown);
    }

    // Done after the wiring and after the lock is released, when the new scene is complete. The
    // closing selectionDidChange makes the page drop the selection it showed for the former scene.
    restartActiveTool();
    Q_EMIT hasSimulationLayerChanged();
    selectionDidChange();
}

// Joins the simulation layer to the first design layer and the simulation tool to the strokes. A
// scene without a simulation layer or without a design layer skips the first part, while the
// stroke signals and the teeth texture are set up in either case.
void GMDesignController::wireSimulation(Scene &scene)
{
    auto *tool = firstToolOfType<SimulationTool>(toolManager(), DesignSimulationToolType);
    if (!tool)
        return;
    const std::shared_ptr<ContentLayer> layer = scene.activeContentLayer();
    const std::shared_ptr<VirizSimulationLayer> simulation = layer ? layer->virizSimulationLayer() : nullptr;
    const QList<std::shared_ptr<DesignLayer>> designLayers = layer ? layer->designLayers()
                                                                   : QList<std::shared_ptr<DesignLayer>>();
    if (simulation && !designLayers.isEmpty()) {
        simulation->connectDesignLayer(designLayers.constFirst().get());
        tool->connectSimulationComponents();
        connect(simulation.get(), &VirizSimulationLayer::effectValuesChanged, this,
                &GMDesignController::effectValuesChanged, Qt::UniqueConnection);
        connect(simulation.get(), &VirizSimulationLayer::autoScaleRequested, this,
                &GMDesignController::queueAutoScaleRenderTasks, Qt::UniqueConnection);
    }
    tool->connectStrokeSignals();
    connect(tool, &SimulationTool::selectionChanged, this, &GMDesignController::selectionDidChange,
            Qt::UniqueConnection);
    // The texture path is stored per scene id, so showScene has to set m_currentSceneId before
    // this runs.
    if (const std::shared_ptr<GMCaseFile> caseFile = activeCase())
        tool->setTeethTextureLocalPath(caseFile->teethTextureLocalPath(m_currentSceneId));
}

// Connects the proportion guide's lock to the upper teeth and completes the standard layers.
// showScene calls this before applyCarriedLipMaskPath, which takes the mask layer for granted, so
// the two must not change places.
void GMDesignController::wireGuides(Scene &scene)
{
    const std::shared_ptr<ContentLayer> layer = scene.activeContentLayer();
    if (!layer)
        return;
    if (const std::shared_ptr<GuidesLayer> guides = layer->guidesLayer()) {
        if (const auto guide = std::dynamic_pointer_cast<ProportionGuide>(
                guides->findChildByKey(GuidesLayer::ProportionGuideKey))) {
            connect(guide.get(), &ProportionGuide::lockedChanged, this,
                    &GMDesignController::handleProportionGuideLockedChange, Qt::UniqueConnection);
        }
    }
    layer->ensureStandardLayers();
}

// Lays the lip outline that switchToVariation took from the former variation onto the new scene.
// The mask sprite and the primary photo get a copy resampled to 200 points, the mask layer gets
// the outline as it was. It is cleared at the end even when there is no content layer, so that it
// reaches one scene at most.
void GMDesignController::applyCarriedLipMaskPath(Scene &scene)
{
    if (m_carriedLipMaskPath.isEmpty())
        return;
    const std::shared_ptr<ContentLayer> layer = scene.activeContentLayer();
    if (layer) {
        Path resampled;
        resampled.assign(m_carriedLipMaskPath);
        resampled.resample(CarriedLipMaskPoints);
        // Replaces the sprite's first mask path or adds one where there is none. Further mask
        // paths stay as they are.
        const auto setFirstMaskPath = [&resampled](Sprite &sprite) {
            if (sprite.maskPathCount() > 0)
                sprite.setMaskPath(0, resampled);
            else
                sprite.addMaskPath(resampled, nullptr);
            sprite.markModified();
        };
        const std::shared_ptr<MaskLayer> mask = layer->maskLayer();
        if (const std::shared_ptr<Sprite> maskSprite = mask->maskSprite())
            setFirstMaskPath(*maskSprite);
        mask->setMaskPath(m_carriedLipMaskPath);
        if (const std::shared_ptr<Sprite> photo = layer->primaryPhoto())
            setFirstMaskPath(*photo);
        // Comes last because the mask layer must hold the new outline before the shadow is made
        // again.
        if (const std::shared_ptr<MouthShadow> shadow = mask->mouthShadow())
            shadow->rebuild();
    }
    m_carriedLipMaskPath.clear();
}

void GMDesignController::restartActiveTool()
{
    ToolManager *tools = toolManager();
    if (!tools)
        return;
    // The tool stayed active while the scene under it was exchanged. Switching it off and on lets
    // it set itself up on the new scene, and the choice of tool remains the same.
    if (const std::shared_ptr<AbstractTool> tool = tools->activeTool()) {
        tool->deactivate();
        tool->activate();
    }
}

// Brings the shown scene into a state that can be saved or replaced. A photo placement is aborted,
// while the face set-up is carried to its end, so that guides are not stored halfway along their
// move.
void GMDesignController::endSceneSetups()
{
    endContentLayerSetup();
    finishFaceSetup();
}

void GMDesignController::endContentLayerSetup()
{
    if (isLayerSetupActive())
        abortContentLayerSetup();
}

// Whatever is not stopped counts as moving, a paused group included. A group that has been deleted
// leaves a null pointer behind and counts as done.
bool GMDesignController::isFaceSetupMoving() const
{
    return std::any_of(m_faceSetupAnimations.cbegin(), m_faceSetupAnimations.cend(),
                       [](const QPointer<QSequentialAnimationGroup> &group) {
                           return group && group->state() != QAbstractAnimation::Stopped;
                       });
}

// Jumping to the total duration gives the animated properties their end values and stops the
// group. The stop emits finished within this call, so placeSmileOnFaceGuide has normally run
// before the loop goes on.
void GMDesignController::finishFaceSetup()
{
    for (const QPointer<QSequentialAnimationGroup> &group : std::as_const(m_faceSetupAnimations)) {
        if (group && group->state() != QAbstractAnimation::Stopped)
            group->setCurrentTime(group->totalDuration());
    }
    // Still set when the finished handler did not get as far as fitting the teeth. The flag is
    // cleared before the call, so a second call of finishFaceSetup does not fit them again.
    if (std::exchange(m_smileAwaitsGuide, false))
        fitTeethToShownGuide();
}

// Hands the shown scene to the case under the current id; writing the case is left to the caller.
// During a remote reload nothing is handed over, because the shown scene is then older than the
// one on its way and would replace it.
void GMDesignController::flushSceneToCase()
{
    if (m_remoteSceneReloadInProgress || m_readOnly)
        return;
    endSceneSetups();
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    const SynchronizingScene scene = shownScene();
    if (!caseFile || scene.isEmpty())
        return;
    qCDebug(lcGmr) << "flushSceneToCase: scheduling scene" << m_currentSceneId;
    if (!caseFile->setScene(scene, m_currentSceneId))
        qCWarning(lcGmr) << "flushSceneToCase: setScene failed for" << m_currentSceneId;
}

void GMDesignController::saveActiveScene()
{
    if (m_remoteSceneReloadInProgress || gmShuttingDown())
        return;
    flushSceneToCase();
    if (const std::shared_ptr<GMCaseFile> caseFile = activeCase())
        caseFile->save(false);
}

void GMDesignController::saveData()
{
    saveCurrentScene({});
}

// Hands over the shown scene, saves, and then calls done. With nothing to save, or a save that has
// already finished, done runs before this method returns; otherwise it runs later, and just if the
// controller still exists. The outcome of the save is not passed on, so done also runs after a
// failed one. Callers must look the case and the scene up again inside done.
void GMDesignController::saveCurrentScene(const std::function<void()> &done)
{
    const auto finish = [&done] {
        if (done)
            done();
    };
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (m_remoteSceneReloadInProgress || !caseFile || !canvas()) {
        finish();
        return;
    }
    endSceneSetups();
    const SynchronizingScene scene = shownScene();
    if (!scene.isEmpty())
        caseFile->setScene(scene, m_currentSceneId);
    QFuture<bool> saved = caseFile->save(false);
    if (saved.isFinished()) {
        finish();
        return;
    }
    // The lambda holds its own copy of done, since the parameter is a reference that may end with
    // this call. The guarded pointer is tested because the application object, not the controller,
    // is the context.
    saved.then(designContinuationContext(), [guard = QPointer(this), done](bool) {
        if (guard && done)
            done();
    });
}

void GMDesignController::lightWeigthSave()
{
    // The periodic save waits for a photo placement or the face set-up to end rather than end
    // it.
    if (m_remoteSceneReloadInProgress || m_readOnly || isLayerSetupActive() || isFaceSetupMoving())
        return;
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    const SynchronizingScene scene = shownScene();
    if (!caseFile || !canvas() || scene.isEmpty() || caseFile->isSavingInProgress())
        return;
    int handedIndex = 0;
    {
        // A clean undo stack means no edit since the last completed save, so there is nothing to
        // write. The scene is locked just for the test, not while the case takes the scene.
        const SceneLock lock(scene.scene);
        if (scene.scene->undoStack()->isClean())
            return;
    }
    if (!caseFile->setScene(scene, m_currentSceneId))
        return;
    {
        const SceneLock lock(scene.scene);
        handedIndex = scene.scene->undoStack()->index();
    }
    // Only the scene handed in is marked clean, and only when no edit came after the bytes the
    // case took: the panel may show another variation by now.
    caseFile->save(false).then(designContinuationContext(),
                               [guard = QPointer(this), saved = scene.scene, handedIndex](bool written) {
                                   if (!guard || !written)
                                       return;
                                   qCDebug(lcGmr) << "Lightweight Save: active scene saved";
                                   const SceneLock lock(saved);
                                   // Suppose the scene was handed over at index 7. If the user
                                   // adds a stroke while the file is written, the index is 8 here,
                                   // the stack stays unclean and the next periodic save writes
                                   // again. Marking it clean regardless would leave that stroke
                                   // unsaved until a later edit.
                                   if (saved->undoStack()->index() == handedIndex)
                                       saved->undoStack()->setClean();
                               });
}

// An index of -1 stands for no tool and changes nothing. The layer signals follow each activation,
// whether or not the active tool is a different one, so the page reads the layer states again.
void GMDesignController::setActiveToolByIndex(int index)
{
    if (!applicationController() || index == -1 || !toolManager())
        return;
    toolManager()->activateToolAt(index);
    Q_EMIT hasSimulationLayerChanged();
    Q_EMIT simulationLayerActiveChanged();
    Q_EMIT designLayersActiveChanged();
}

void GMDesignController::handleActiveToolChangedInternal()
{
    Q_EMIT simulationActiveChanged();
    // Calibrating is the measure tool's: a variation switch, a read-only page or another tool
    // takes the tool away, and the page's length controls with it.
    const ToolManager *tools = toolManager();
    // Another tool is active by now, so setScaleCalibrationMode leaves by its early way out: it
    // resets the flag and tells the page, and does not touch the caliper.
    if (m_scaleCalibrationMode && tools && tools->activeTool().get() != scaleCalibrationTool())
        setScaleCalibrationMode(false);
}

// Reloads the shown scene after it was changed elsewhere. Changes to other variations need nothing
// here, since those are read from the case when they are shown. A further update that arrives
// during a reload is not queued.
void GMDesignController::onRemoteSceneUpdated(const QString &sceneId)
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (sceneId != m_currentSceneId || m_remoteSceneReloadInProgress || !caseFile)
        return;
    qCDebug(lcGmr) << "Remote scene changed, reloading" << sceneId;
    // Set from the request until the scene has been shown. Meanwhile the saving methods leave the
    // shown scene alone, so that its older content does not overwrite the remote one, and
    // variation changes are put off.
    m_remoteSceneReloadInProgress = true;
    saveViewState();
    caseFile->getSceneWithCallback(sceneId, [guard = QPointer(this), sceneId](SynchronizingScene scene) {
        if (!guard)
            return;
        // The user may have switched to another variation while the scene was loading. The loaded
        // scene is then dropped, but the flag has to be cleared on this path too, or nothing would
        // be saved any more.
        if (sceneId == guard->m_currentSceneId && !scene.isEmpty()) {
            guard->showScene(scene, sceneId);
            guard->restoreViewState();
            // Cleared after showScene, which reads the flag to leave the watch and the active id
            // as they are.
            guard->m_remoteSceneReloadInProgress = false;
        } else {
            guard->m_remoteSceneReloadInProgress = false;
            if (scene.isEmpty())
                qCCritical(lcGmr) << "Remote scene reload failed for" << sceneId;
        }
        guard->processDeferredRemoteVariations();
    });
}

// Brings the page in line with the case's list of variations. It aims at the case's active scene;
// if that is not listed, at the shown one; if that is gone as well, at the current index moved
// into the list. With three scenes left and a current index of 5, the one at index 2 is taken.
void GMDesignController::onRemoteVariationsChanged()
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!m_pageAppeared || !canvas() || !caseFile)
        return;
    // One flag is enough for several changes in a row, because this method reads the case's list
    // as it stands when it finally runs.
    if (m_pendingSceneLoads > 0 || m_remoteSceneReloadInProgress || isLayerSetupActive()) {
        m_remoteVariationsChangePending = true;
        return;
    }
    resetSnapshots();
    const QStringList sceneIds = caseFile->sceneIds();
    if (sceneIds.isEmpty())
        return;
    QString target = caseFile->activeSceneId();
    if (!sceneIds.contains(target)) {
        target = sceneIds.contains(m_currentSceneId)
            ? m_currentSceneId
            : sceneIds.at(std::clamp(caseFile->currentVariationIndex(), 0, int(sceneIds.size()) - 1));
    }
    // The shown variation stays. Other variations may have come or gone before it in the list, so
    // its index is set again, without a reload and without touching the selection.
    if (target == m_currentSceneId) {
        caseFile->setCurrentVariationIndex(int(sceneIds.indexOf(target)));
        return;
    }
    qCDebug(lcGmr) << "Remote variation change, switching to" << target;
    clearSelection();
    setActiveToolByIndex(DesignSelectToolIndex);
    switchToVariation(target, true);
}

void GMDesignController::processDeferredRemoteVariations()
{
    if (!m_remoteVariationsChangePending || m_pendingSceneLoads > 0 || m_remoteSceneReloadInProgress
        || isLayerSetupActive())
        return;
    // Cleared before the call, because onRemoteVariationsChanged sets the flag again when it has
    // to put the change off once more.
    m_remoteVariationsChangePending = false;
    onRemoteVariationsChanged();
}

void GMDesignController::refreshThumbnailForPhoto(int photoTag)
{
    qCDebug(lcGmr) << "Done generating tiles for image: " << photoTag;
    if (const std::shared_ptr<GMCaseFile> caseFile = activeCase())
        caseFile->updateThumbnailForRequiredImage(RequiredImageType(photoTag), QSize(-1, -1));
    // Makes the refresh happen once for each photo that reports its tiles. sender() is null when
    // the method is called directly, and there is then no connection to cut.
    if (QObject *photo = sender())
        disconnect(photo, SIGNAL(loadingFinished(int)), this, SLOT(refreshThumbnailForPhoto(int)));
}

// Keeps the property panel's bounds in step while one single stroke is selected. The answer is
// noted under the lock and acted on after it, so the property controller is called without the
// lock held here.
void GMDesignController::sceneSelectionBoundsDidChange()
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    bool oneStroke = false;
    {
        const SceneLock lock(scene.scene);
        const SceneElement::List &selection = scene.scene->selection();
        oneStroke = selection.size() == 1 && selection.front()->elementType() == StrokeType;
    }
    if (oneStroke)
        m_objectPropertyController->updateBoundsFromScene();
}

void GMDesignController::selectionDidChange()
{
    const QRectF bounds = selectionScreenBounds();
    Q_EMIT selectionChanged(bounds, selectedCount());
    Q_EMIT appearancePreviewChanged();
}

void GMDesignController::dimensionLongTapped(RulerDimension *dimension)
{
    const std::shared_ptr<DrawContext> drawContext = canvasDrawContext();
    if (!dimension || !drawContext)
        return;
    const std::shared_ptr<ControlPointVersioned> label = dimension->labelHandle();
    if (!label) {
        qCWarning(lcGmr) << "A ruler measure without a label was long tapped:" << dimension->elementId();
        return;
    }
    const QPointF onItem = designSceneToItem(drawContext->activeRenderPanel()->view(),
                                             drawContext->contentScaleFactor(),
                                             dimension->mapToScene(label->position()));
    // Whole pixels towards zero.
    const QPoint screenPoint(int(onItem.x()), int(onItem.y()));
    // Nothing is deleted yet: the signal gives the page a place for its question and the id of the
    // measure, in the form deleteElement takes.
    Q_EMIT deleteRulerMeasureRequested(screenPoint, uint(dimension->elementId()));
}

// Gives the teeth their missing fills and asks for the fill textures to be fitted to the closed
// strokes. The fills come first, since a tooth without one has no texture to fit. Missing fills
// are also added when the user's own photo is in use, where the fitting is left out.
void GMDesignController::queueAutoScaleRenderTasks()
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<DesignLayer> designLayer = designActiveDesignLayer(*scene.scene);
    if (!designLayer)
        return;
    auto *simulation = firstToolOfType<SimulationTool>(toolManager(), DesignSimulationToolType);
    if (simulation)
        simulation->addMissingSimulationComponents();
    // A texture the user photographed is already in place; only the stock ones are fitted.
    if (simulation && simulation->isUsingUserPhoto())
        return;
    // The loop goes over a copy of the child list, so a change to the layer's children during the
    // loop does not disturb it. Open strokes are passed over, as they are not teeth.
    for (const SceneElement::Pointer &child : SceneElement::List(designLayer->children())) {
        const auto stroke = std::dynamic_pointer_cast<Stroke>(child);
        if (stroke && stroke->path()->isClosed())
            requestTextureRescale(int(stroke->elementId()));
    }
}

// Locks the upper teeth together with the proportion guide, so that the smile does not move apart
// from the guide it is tied to. Closed strokes tagged "11" or "25" follow the lock; one tagged
// "31" and open lines keep their own state.
void GMDesignController::handleProportionGuideLockedChange(bool locked)
{
    const SynchronizingScene scene = shownScene();
    if (!scene.isEmpty()) {
        const SceneLock lock(scene.scene);
        if (const std::shared_ptr<DesignLayer> designLayer = designActiveDesignLayer(*scene.scene)) {
            for (const SceneElement::Pointer &child : SceneElement::List(designLayer->children())) {
                if (child->elementType() != StrokeType)
                    continue;
                const auto stroke = std::static_pointer_cast<Stroke>(child);
                if (stroke->path()->isClosed() && isUpperTooth(stroke->toothTag()))
                    stroke->setLocked(locked);
            }
        }
    }
    // With the guide unlocked the teeth can be edited one by one, which needs their outlines on
    // the screen.
    if (!locked)
        setDesignLayersActive(true);
    Q_EMIT guideUnlinkedChanged();
}

// Variations.

void GMDesignController::switchToVariation(const QString &sceneId, bool fromRemote)
{
    if (sceneId.isEmpty())
        return;
    // Counted before the save starts, not when the load does, so a remote change cannot switch the
    // page between the two. Each way out below ends in finishSceneLoad as long as the controller
    // exists.
    ++m_pendingSceneLoads;
    // The lambda uses the controller without a guard of its own: saveCurrentScene calls it either
    // within this call or after checking that the controller is still there. The load callback
    // further down comes from the case and needs its own guard.
    saveCurrentScene([this, sceneId, fromRemote] {
        const std::shared_ptr<GMCaseFile> caseFile = activeCase();
        if (!caseFile) {
            finishSceneLoad();
            return;
        }
        // The outline is read while the lip mask tool still works on the former scene.
        // applyCarriedLipMaskPath puts it onto the next scene shown. Without an outline nothing
        // new is carried.
        if (auto *lipMask = firstToolOfType<LipMaskTool>(toolManager(), DesignLipMaskToolType)) {
            if (const std::shared_ptr<Path> path = lipMask->lipMaskPath()) {
                m_carriedLipMaskPath.assign(*path);
                m_carriedLipMaskPath.touch();
            }
        }
        saveViewState();
        caseFile->getSceneWithCallback(sceneId, [guard = QPointer(this), sceneId, fromRemote](SynchronizingScene scene) {
            if (!guard)
                return;
            if (!scene.isEmpty()) {
                // Set around showScene alone, which runs to its end before it returns, so no other
                // showing can see the flag.
                guard->m_showingRemoteVariation = fromRemote;
                guard->showScene(scene, sceneId);
                guard->m_showingRemoteVariation = false;
                guard->restoreViewState();
                // The outlines hidden where the design shown before had its simulation on would
                // leave a design without a simulation showing none of its teeth.
                if (!guard->hasSimulationLayer() && !guard->designLayersActive())
                    guard->setDesignLayersActive(true);
            } else if (fromRemote) {
                qCWarning(lcGmr) << "Remote variation load failed, staying on" << guard->m_currentSceneId;
            } else if (const std::shared_ptr<GMCaseFile> current = guard->activeCase()) {
                // Just a switch made on this page replaces an unreadable variation. After a failed
                // load caused by a remote change, the page stays where it is and the variation is
                // left untouched.
                guard->replaceUnreadableVariation(current, sceneId,
                                                  "TEMP: snapshot deserialize failed, not replacing scene");
            }
            guard->finishSceneLoad();
        });
    });
}

void GMDesignController::snapshotSelected(int index)
{
    // An index without a row gives an empty id, which switchToVariation ignores.
    switchToVariation(snapshots()->sceneIdAtIndex(index), false);
}

// The list is read anew first, because the index counts its present rows. Clearing the selection
// and going back to the select tool ends work on the scene that is about to be saved and replaced.
void GMDesignController::setCurrentVariation(int index)
{
    resetSnapshots();
    clearSelection();
    setActiveToolByIndex(DesignSelectToolIndex);
    snapshotSelected(index);
}

void GMDesignController::createNewSnapshot()
{
    if (m_readOnly)
        return;
    saveCurrentScene([this] {
        const std::shared_ptr<GMCaseFile> caseFile = activeCase();
        if (!caseFile)
            return;
        createDefaultScene();
        resetSnapshots();
        // Relies on addScene putting a new scene at the end of the case's list, hence the size
        // less one.
        caseFile->setCurrentVariationIndex(int(caseFile->sceneIds().size()) - 1);
        saveAfterVariationChange();
        sendAnalyticsEvent(QStringLiteral("Create New Design"));
    });
}

void GMDesignController::duplicateSnapshot(int index)
{
    if (m_readOnly)
        return;
    clearSelection();
    setActiveToolByIndex(DesignSelectToolIndex);
    // The save comes first so that a copy of the shown variation includes its latest edits. The
    // snapshot model is asked for the source id after the save, and an index without a row ends
    // the work there.
    saveCurrentScene([this, index] {
        const std::shared_ptr<GMCaseFile> caseFile = activeCase();
        const QString source = snapshots()->sceneIdAtIndex(index);
        if (!caseFile || source.isEmpty())
            return;
        // With two rows in the list the text is a space followed by 3.
        const QString name = QStringLiteral(" %1").arg(snapshots()->rowCount() + 1);
        caseFile->duplicateScene(source, name).then(designContinuationContext(), [guard = QPointer(this)](const QString &) {
            if (!guard)
                return;
            guard->resetSnapshots();
            guard->saveAfterVariationChange();
            guard->sendAnalyticsEvent(QStringLiteral("Duplicate Design"));
        });
    });
}

// Deletes the variation of a row without switching to another one, except that a default scene is
// created once the case has none left. deleteVariation is the method that also decides what is
// shown next.
void GMDesignController::deleteSnapshot(int index)
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (m_readOnly || !caseFile)
        return;
    const QString sceneId = snapshots()->sceneIdAtIndex(index);
    if (sceneId.isEmpty())
        return;
    removeVariation(*caseFile, index, sceneId);
    if (caseFile->sceneIds().isEmpty())
        createDefaultScene();
    resetSnapshots();
    sendAnalyticsEvent(QStringLiteral("Delete Variation"));
}

void GMDesignController::removeVariation(GMCaseFile &caseFile, int index, const QString &sceneId)
{
    // The current variation's place goes to the one before it.
    if (index == caseFile.currentVariationIndex() && index > 0)
        caseFile.setCurrentVariationIndex(index - 1);
    caseFile.deleteScene(sceneId);
}

void GMDesignController::deleteVariation(int index)
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (m_readOnly || !caseFile)
        return;
    // Ends whatever the active tool is doing on the scene before its variation is deleted.
    setActiveToolByIndex(DesignSelectToolIndex);
    const QString sceneId = snapshots()->sceneIdAtIndex(index);
    // An index of no row deletes nothing, and the shown variation keeps its id so that it is
    // still saved before the switch.
    if (!sceneId.isEmpty()) {
        // A later save of the shown scene must not write under the deleted id.
        m_currentSceneId.clear();
        removeVariation(*caseFile, index, sceneId);
    }
    resetSnapshots();
    if (caseFile->sceneIds().isEmpty()) {
        caseFile->setCurrentVariationIndex(0);
        createDefaultScene();
    }
    const int count = int(caseFile->sceneIds().size());
    // Shows the variation that moved into the freed place, or the last one if the end of the list
    // was deleted. Of three variations, deleting index 1 shows the former third, now at 1;
    // deleting index 2 shows index 1 as well. The list is not empty here, as a default scene was
    // added above if need be.
    setCurrentVariation(index < count ? index : count - 1);
}

void GMDesignController::renameSnapshot(int index, const QVariant &newName)
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (m_readOnly || !caseFile)
        return;
    const QString sceneId = snapshots()->sceneIdAtIndex(index);
    if (sceneId.isEmpty())
        return;
    caseFile->renameScene(sceneId, newName.toString());
    caseFile->save(false);
}

// Builds a scene, adds it to the case and shows it. It has to be added first, because showScene
// needs the id and looks it up in the case's list to set the current index. The template follows
// once the scene is shown, and the view is fitted last.
void GMDesignController::createDefaultScene()
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (!caseFile)
        return;
    SynchronizingScene scene = buildDefaultDesignScene();
    const QString sceneId = caseFile->addScene(scene, DefaultVariationName);
    showScene(scene, sceneId);
    // A new design starts from the default smile, shown shortly after the scene itself.
    importTemplateToScene(scene, DefaultSmileTemplatePath, false);
    zoomFitToView();
    Q_EMIT newSceneCreated();
}

// Needs an open case, which createDefaultScene checks before the call. The scene is not on the
// canvas yet and belongs to the caller, so it is changed here without a lock.
SynchronizingScene GMDesignController::buildDefaultDesignScene() const
{
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    const GMCaseSceneBuilder builder(caseFile->calibrationInfo());
    const std::shared_ptr<Scene> scene = builder.buildDesignScene(
        caseFile->localCasePhotoPath(RequiredFrontal), caseFile->localCasePhotoPath(RequiredRetracted), true);
    if (const std::optional<float> scale = measurementScale())
        scene->setMeasurementScale(*scale);
    if (const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer()) {
        if (layer->designLayers().isEmpty())
            layer->addDesignLayer();
        const std::shared_ptr<GuidesLayer> guides = layer->guidesLayer();
        if (const auto guide = guides ? std::dynamic_pointer_cast<ProportionGuide>(
                                            guides->findChildByKey(GuidesLayer::ProportionGuideKey))
                                      : nullptr) {
            // The accept button stays hidden on a new design until showProportionGuideAccept
            // brings it up.
            guide->setAcceptButtonShown(false);
            guide->updateGeometry();
        }
    }
    return {scene};
}

void GMDesignController::saveAfterVariationChange()
{
    if (m_readOnly)
        return;
    flushSceneToCase();
    if (const std::shared_ptr<GMCaseFile> caseFile = activeCase())
        caseFile->save(true);
}

// Selection, stroke appearance and measures.

QRectF GMDesignController::selectionScreenBounds() const
{
    // The selection's box in the canvas item's coordinates. The draw context's state is locked
    // first and the scene inside it; code that needs both locks should keep this order, or two
    // threads could wait for each other.
    const std::shared_ptr<DrawContext> drawContext = canvasDrawContext();
    if (!drawContext)
        return {};
    QRectF bounds;
    // The camera and the content scale are read in one piece with the selection, so that no
    // frame moves the view in between.
    drawContext->withStateLocked([&drawContext, &bounds] {
        const std::shared_ptr<RenderPanel> panel = drawContext->activeRenderPanel();
        const std::shared_ptr<Scene> scene = panel->scene();
        // Stays a null rectangle without a scene. Both corners then map to the place of the
        // scene's origin, so the result is an empty box there and not necessarily at (0, 0).
        QRectF sceneBounds;
        if (scene) {
            const SceneLock lock(scene);
            sceneBounds = scene->selectionBounds();
        }
        const SceneView &view = panel->view();
        const float scale = drawContext->contentScaleFactor();
        const auto toItem = [&view, scale](const QPointF &point) {
            return designSceneToItem(view, scale, Vector2(float(point.x()), float(point.y())));
        };
        bounds = QRectF(toItem(sceneBounds.topLeft()), toItem(sceneBounds.bottomRight()));
    });
    return bounds;
}

int GMDesignController::selectedCount() const
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return 0;
    const SceneLock lock(scene.scene);
    return int(scene.scene->selection().size());
}

// While strokes are moved or the view changes, the page gets the new box without a selection
// change being reported. With nothing selected no signal is sent.
void GMDesignController::updateUIOnScreen()
{
    const QRectF bounds = selectionScreenBounds();
    const int count = selectedCount();
    if (count > 0)
        Q_EMIT sceneSelectedBoundsUpdated(bounds, count);
}

// Begins with the draw context's colour, width and style, which are what a new stroke would get.
// Once a stroke is selected, the first one's values take their place and the others are compared
// with it. Selected elements that are not strokes are passed over.
GMDesignController::AppearancePreview GMDesignController::appearancePreview() const
{
    AppearancePreview preview;
    const std::shared_ptr<DrawContext> drawContext = canvasDrawContext();
    if (!drawContext)
        return preview;
    const auto toQColor = [](Color4ub color) { return QColor(color.r, color.g, color.b, color.a); };
    preview.color = toQColor(drawContext->activeColor());
    preview.lineWeight = drawContext->brushRadius();
    preview.lineStyle = drawContext->lineStyle();

    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return preview;
    const SceneLock lock(scene.scene);
    const Stroke *first = nullptr;
    Color4ub firstColor;
    for (const SceneElement::Pointer &element : scene.scene->selection()) {
        if (element->elementType() != StrokeType)
            continue;
        const auto *stroke = static_cast<const Stroke *>(element.get());
        // A transparent stroke shows the colour it will get back.
        const Color4ub color = stroke->hasNoColor() ? stroke->stashedBrushColor() : stroke->brushColor();
        if (!first) {
            first = stroke;
            firstColor = color;
            preview.color = toQColor(color);
            preview.lineWeight = stroke->brushRadius();
            preview.lineStyle = stroke->brushLineStyle();
            continue;
        }
        if (!(color == firstColor))
            preview.colorMixed = true;
        // One flag serves for both width and style. Radii of 2.00 and 2.04 pass as the same width,
        // while 2.00 and 2.10 set the flag. The comparison is with the first stroke, so small
        // steps from stroke to stroke do not add up unnoticed.
        if (std::abs(stroke->brushRadius() - first->brushRadius()) > DesignSameRadiusTolerance
            || stroke->brushLineStyle() != first->brushLineStyle())
            preview.lineStyleMixed = true;
    }
    return preview;
}

std::shared_ptr<DrawContext> GMDesignController::canvasDrawContext() const
{
    VellumItem *item = canvas();
    return item ? item->drawContext() : nullptr;
}

double GMDesignController::lineWeight() const
{
    const std::shared_ptr<DrawContext> drawContext = canvasDrawContext();
    // A width of 1 stands in while there is no canvas, so that the page's control has a value to
    // show.
    return drawContext ? double(drawContext->brushRadius()) : 1.0;
}

int GMDesignController::lineStyle() const
{
    const std::shared_ptr<DrawContext> drawContext = canvasDrawContext();
    return drawContext ? drawContext->lineStyle() : 1;
}

QVariant GMDesignController::currentLineWeight() const
{
    return QVariant(lineWeight());
}

QVariant GMDesignController::currentLineStyle() const
{
    return QVariant(uint(lineStyle()));
}

// The change is reported here and also through the draw context's own signal once viewDidAppear
// has connected it. Listeners may therefore hear of one change twice and should just read the
// value again.
void GMDesignController::setLineWeight(double width)
{
    const std::shared_ptr<DrawContext> drawContext = canvasDrawContext();
    if (!applicationController() || !drawContext)
        return;
    drawContext->setBrushRadius(float(width));
    Q_EMIT lineWeightChanged();
}

void GMDesignController::setLineStyle(uint lineStyle)
{
    const std::shared_ptr<DrawContext> drawContext = canvasDrawContext();
    if (!applicationController() || !drawContext)
        return;
    drawContext->setLineStyle(int(lineStyle));
    Q_EMIT lineStyleChanged();
}

// The page may ask for this while another tool is active. The active tool's type is tested first,
// so the point mode cannot change behind such a tool.
void GMDesignController::toggleEditStrokePoints()
{
    ToolManager *tools = toolManager();
    const std::shared_ptr<AbstractTool> active = tools ? tools->activeTool() : nullptr;
    if (!active || active->toolType() != SelectTransformTool::ToolType)
        return;
    if (auto *select = qobject_cast<SelectTransformTool *>(tools->toolAt(DesignSelectToolIndex).get()))
        select->toggleAddRemMode();
}

void GMDesignController::setManipLayerActive(bool active)
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    if (const std::shared_ptr<Layer> manipulators = layer ? layer->manipLayer() : nullptr)
        manipulators->setActive(active, false);
}

void GMDesignController::deleteElement(uint elementId)
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    const SceneElement::Pointer element = layer ? layer->elementById(ElementId(elementId)) : nullptr;
    // Goes through the undo stack, so the user can bring the element back. An id that the active
    // content layer does not know is ignored.
    if (element)
        scene.scene->undoStack()->push(std::make_shared<DeleteElementCommand>(element));
}

// Scale calibration and the face set-up.

ScaleCalibrationTool *GMDesignController::scaleCalibrationTool() const
{
    return firstToolOfType<ScaleCalibrationTool>(toolManager(), DesignScaleToolType);
}

// Starts or ends calibrating with the measure tool, which has to be the active tool already. If it
// is not, the mode becomes false and the page is told, even when true was asked for, so a control
// on the page falls back. Other methods should go through here and not set the flag directly.
void GMDesignController::setScaleCalibrationMode(bool mode)
{
    if (!canvas())
        return;
    ScaleCalibrationTool *tool = scaleCalibrationTool();
    if (!tool || toolManager()->activeTool().get() != tool) {
        m_scaleCalibrationMode = false;
        Q_EMIT scaleCalibrationModeChanged();
        return;
    }
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (mode && caseFile) {
        if (caseFile->calibrationInfo()->isCalibrationSet()) {
            const QLineF line = caseFile->calibrationInfo()->scaleCalibrationMeasure(0).line;
            tool->setDefaultHandlePositions(Vector2(float(line.x1()), float(line.y1())),
                                            Vector2(float(line.x2()), float(line.y2())));
        } else {
            // Without a stored calibration the handles start on the middle half of the mouth at
            // half its height. For a mouth from x = 100 with a width of 80, they stand at x = 120
            // and x = 160.
            const QRectF mouth = mouthBounds();
            const float midY = float(mouth.y() + 0.5 * mouth.height());
            tool->setDefaultHandlePositions(Vector2(float(mouth.x() + 0.25 * mouth.width()), midY),
                                            Vector2(float(mouth.x() + 0.75 * mouth.width()), midY));
        }
    }
    m_scaleCalibrationMode = mode;
    if (mode && tool->caliper() && tool->caliperMode() == ScaleCalibrationTool::ScaleMode) {
        // A caliper that already calibrates would keep its former handles.
        tool->removeCaliper();
        tool->createCaliper();
    } else {
        tool->setCaliperMode(mode ? ScaleCalibrationTool::ScaleMode : ScaleCalibrationTool::RulerMode);
    }

    if (const SynchronizingScene scene = shownScene(); !scene.isEmpty()) {
        const SceneLock lock(scene.scene);
        const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
        // Looked up after the tool has done its part, because removing and creating the caliper
        // above replaces the element under this key.
        const auto caliper = layer ? std::dynamic_pointer_cast<ScaleCaliper>(
                                         layer->measuresLayer()->findChildByKey(DesignCaliperKey))
                                   : nullptr;
        if (caliper) {
            caliper->setAddButtonShown(!m_scaleCalibrationMode);
            // Taken off first and put back just for calibrating. Entering the mode several times
            // therefore leaves one connection, and moving the handles of a plain ruler does not
            // reach caliperMoved.
            disconnect(caliper.get(), &ScaleCaliper::handlesMoved, this, &GMDesignController::caliperMoved);
            if (m_scaleCalibrationMode)
                connect(caliper.get(), &ScaleCaliper::handlesMoved, this, &GMDesignController::caliperMoved);
        }
    }
    setMeasuresLayerActive(true);
    Q_EMIT scaleCalibrationModeChanged();
}

// The points the calibration view has to contain: the mouth outline when a valid face was found,
// otherwise four points taken from the proportion guide. The list is empty when neither is there,
// and requestCalibrateScale then leaves the view alone.
QList<QPointF> GMDesignController::calibrationFramePoints() const
{
    QList<QPointF> points;
    if (m_mouthPathProvider && featureDetectorController()->hasValidFaceData()) {
        for (const Vector2 &point : m_mouthPathProvider->mouthPath())
            points.append(QPointF(point.x, point.y));
        return points;
    }
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return points;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    const std::shared_ptr<GuidesLayer> guides = layer ? layer->guidesLayer() : nullptr;
    const auto guide = guides ? std::dynamic_pointer_cast<ProportionGuide>(
                                    guides->findChildByKey(GuidesLayer::ProportionGuideKey))
                              : nullptr;
    if (!guide)
        return points;
    const Vector2 start = guide->startHandle() ? guide->startHandle()->position() : Vector2();
    const Vector2 right = guide->rightEndPosition();
    const Vector2 left = guide->leftEndPosition();
    const Vector2 base = guide->midlineBasePosition();
    // The start handle's point and the midline's base are moved 200 units in opposite vertical
    // directions, so the frame takes in the surroundings of a guide that is itself low. A missing
    // start handle counts as the scene's origin.
    points = {QPointF(start.x, start.y + CalibrationGuideReach), QPointF(right.x, right.y),
              QPointF(left.x, left.y), QPointF(base.x, base.y - CalibrationGuideReach)};
    return points;
}

// Asks the page to frame the mouth, then starts the calibration. The mode is requested even
// without points to frame.
void GMDesignController::requestCalibrateScale()
{
    const QList<QPointF> points = calibrationFramePoints();
    if (!points.isEmpty()) {
        float minX = float(points.constFirst().x());
        float minY = float(points.constFirst().y());
        float maxX = minX;
        float maxY = minY;
        for (const QPointF &point : points) {
            minX = std::min(minX, float(point.x()));
            minY = std::min(minY, float(point.y()));
            maxX = std::max(maxX, float(point.x()));
            maxY = std::max(maxY, float(point.y()));
        }
        const float left = minX - CalibrationFrameMarginX;
        const float top = minY - CalibrationFrameMarginY;
        // The signal carries half the frame's size, in whole units, and the frame's centre. Points
        // from x 100 to 200 and y 50 to 90 give a frame from (50, -50) to (250, 190), so half
        // sizes of 100 and 120 and a centre at (150, 70).
        const int halfWidth = int(maxX + CalibrationFrameMarginX - left) / 2;
        const int halfHeight = int(maxY + CalibrationFrameMarginY - top) / 2;
        Q_EMIT requestScaleCalibration(QSize(halfWidth, halfHeight),
                                       QPointF(left + float(halfWidth), top + float(halfHeight)), 1.0f);
    }
    setScaleCalibrationMode(true);
}

// Takes a changed measure of the case over into the shown scene. The tool's handles follow the
// stored line even if it is too short to give a scale; the scene and its calipers keep their
// former scale in that case.
void GMDesignController::applyCalibrationScale()
{
    const SynchronizingScene scene = shownScene();
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    if (scene.isEmpty() || !caseFile)
        return;
    const SceneLock lock(scene.scene);
    const QLineF line = caseFile->calibrationInfo()->scaleCalibrationMeasure(0).line;
    if (ScaleCalibrationTool *tool = scaleCalibrationTool()) {
        tool->setDefaultHandlePositions(Vector2(float(line.x1()), float(line.y1())),
                                        Vector2(float(line.x2()), float(line.y2())));
    }
    const std::optional<float> scale = measurementScale();
    if (!scale) {
        qCDebug(lcGmr) << "Distance computed is too small, not setting scene scale";
        return;
    }
    scene.scene->setMeasurementScale(*scale);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    if (!layer)
        return;
    // Calipers keep the ratio themselves, so they have to be given the new one along with the
    // scene, or their readings would differ from it.
    for (const SceneElement::Pointer &child : SceneElement::List(layer->measuresLayer()->children())) {
        if (child->elementType() == ScaleCaliperType)
            std::static_pointer_cast<ScaleCaliper>(child)->setLength(*scale);
    }
}

void GMDesignController::showProportionGuideAccept()
{
    if (const std::shared_ptr<ProportionGuide> guide = proportionGuide())
        guide->setAcceptButtonShown(true);
}

void GMDesignController::proportionGuideFirstAccepted()
{
    // Works once for each set-up: later acceptances of the same guide no longer come here, until
    // applyFaceFeaturesSetup connects it again. sender() is the guide that was accepted, which
    // need not be the one now shown.
    if (auto *guide = qobject_cast<ProportionGuide *>(sender()))
        disconnect(guide, &ProportionGuide::accepted, this, &GMDesignController::proportionGuideFirstAccepted);
    queueAutoScaleRenderTasks();
}

// Moves the midline and the proportion guide onto the detected face with a chain of animations.
// The midline goes to the x stored in the case, or to 0 without a case. Without lip landmarks the
// proportion guide is left where it is, and just the midline moves.
void GMDesignController::applyFaceFeaturesSetup()
{
    GMFeatureDetectorController *detector = featureDetectorController();
    if (!detector) {
        qCWarning(lcGmr) << "Feature controller not found";
        return;
    }
    // Groups of an earlier set-up are discarded before the new one is built, so that two do not
    // move the same guides. Deletion is put off to the event loop, as this method may have been
    // reached from one of their signals.
    for (const QPointer<QSequentialAnimationGroup> &group : std::as_const(m_faceSetupAnimations)) {
        if (group)
            group->deleteLater();
    }
    m_faceSetupAnimations.clear();

    const FaceData &face = detector->faceData();
    std::optional<FaceFeature> lips;
    // The inner lip contour is preferred and the outer one is the substitute. The same point
    // numbers are read from either one below.
    if (face.hasFeature(FaceFeature::MouthInner))
        lips = face.feature(FaceFeature::MouthInner);
    else if (face.hasFeature(FaceFeature::MouthOuter))
        lips = face.feature(FaceFeature::MouthOuter);
    else
        qCDebug(lcGmr) << "No lip landmarks; skipping proportion-guide setup (non-full-face primary photo)";
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    const float midlineX = caseFile ? caseFile->calibrationInfo()->midlineX() : 0.0f;

    // The set-up ends with the controller: left running, it would go on moving the guides of a
    // scene the page no longer shows, and of a case being closed and saved.
    auto *group = new QSequentialAnimationGroup(this);
    const SynchronizingScene scene = shownScene();
    if (!scene.isEmpty()) {
        const SceneLock lock(scene.scene);
        const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
        if (const std::shared_ptr<GuidesLayer> guides = layer ? layer->guidesLayer() : nullptr) {
            if (const auto midline = std::dynamic_pointer_cast<GuideLine>(
                    guides->findChildByKey(GuidesLayer::MidlineGuideKey))) {
                group->addAnimation(faceSetupAnimation(scene.scene, midline.get(), "position", midline->linePosition(),
                                                       midlineX, FaceSetupMoveMs));
            }
            const auto guide = std::dynamic_pointer_cast<ProportionGuide>(
                guides->findChildByKey(GuidesLayer::ProportionGuideKey));
            if (lips && guide) {
                connect(guide.get(), &ProportionGuide::accepted, this,
                        &GMDesignController::proportionGuideFirstAccepted, Qt::UniqueConnection);
                // The guide's base sits on the lower lip; the central incisors are a quarter wider
                // than the midline's distance to the nose base, or a share of the lips without it.
                const QList<QPoint> lipPoints = lips->points();
                const QRectF lipBox = lips->boundingRect();
                // The mean height of contour points 2 and 6 plus half the height of the lips.
                // Heights of 300 and 320 with a box 40 high give 310 + 20 = 330. value() gives a
                // point at the origin for a contour with too few points.
                const double lipsY =
                    (lipPoints.value(2).y() + lipPoints.value(6).y()) * 0.5 + lipBox.height() * 0.5;
                const double reference = face.hasFeature(FaceFeature::NoseBase)
                    ? double(face.feature(FaceFeature::NoseBase).points().value(3).x())
                    : midlineX + lipBox.width() * double(0.6f) * 0.5 * double(0.3f);
                // With the midline at 500 and the nose point at 540 the width is 40 × 1.25 = 50.
                // Without a nose base the distance is 0.09 of the lip width: lips 400 wide give
                // 36, and so a width of 45. The absolute value makes it irrelevant on which side
                // of the midline the nose point lies.
                const float centralWidth = float(std::abs(midlineX - reference) * 1.25);
                group->addAnimation(faceSetupAnimation(scene.scene, guide.get(), "midlineBasePos", guide->midlineBasePos(),
                                                       float(lipsY), FaceSetupMoveMs));
                group->addAnimation(faceSetupAnimation(scene.scene, guide.get(), "centralWidth", guide->centralWidth(),
                                                       centralWidth, FaceSetupMoveMs));
                // The length ends at the central width divided by 0.8, so 62.5 for a width of 50.
                // It starts at twice the guide's present length. The start values are read while
                // the chain is built, before the earlier animations in it have run.
                group->addAnimation(faceSetupAnimation(scene.scene, guide.get(), "guideLength", guide->guideLength() * 2.0f,
                                                       centralWidth / 0.8f, FaceSetupLengthMs));
                // A new design's default smile was laid out where the guide started, far from the
                // mouth: once the guide stands on the lips, the teeth take their places in it.
                m_smileAwaitsGuide = true;
                // The guide is held weakly, so the handler does not keep it alive after its scene
                // has been replaced. If it is gone, nothing is placed.
                connect(group, &QAbstractAnimation::finished, this, [this, placed = std::weak_ptr(guide)] {
                    if (const std::shared_ptr<ProportionGuide> onLips = placed.lock())
                        placeSmileOnFaceGuide(onLips.get());
                });
            }
        }
    }
    m_faceSetupAnimations.append(group);
    // The group is kept after it ends, so its state can still be asked for. It goes with the next
    // set-up or with the controller, its parent.
    group->start(QAbstractAnimation::KeepWhenStopped);
}

void GMDesignController::placeSmileOnFaceGuide(ProportionGuide *guide)
{
    // The set-up may have been left for another variation.
    if (guide != proportionGuide().get())
        return;
    {
        // The smile curve was made at the width the guide had before the face gave it one: made
        // again at the fitted width, it rises by the same share of the smile's width on a photo
        // of any size.
        const SceneLock lock(shownScene().scene);
        guide->remakeVirizCurve();
    }
    fitTeethToShownGuide();
}

// Lays the teeth of the active design layer into the sections of the proportion guide. This is for
// the frontal photo alone; without a guide or a design layer nothing changes either.
void GMDesignController::fitTeethToShownGuide()
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    if (!layer || layer->tag() != RequiredFrontal)
        return;
    const std::shared_ptr<GuidesLayer> guides = layer->guidesLayer();
    const auto guide = guides ? std::dynamic_pointer_cast<ProportionGuide>(
                                    guides->findChildByKey(GuidesLayer::ProportionGuideKey))
                              : nullptr;
    const std::shared_ptr<DesignLayer> design = designActiveDesignLayer(*scene.scene);
    if (!guide || !design)
        return;
    // Cleared once the conditions above hold and not earlier. A call that returned before this
    // point leaves the flag set, and finishFaceSetup then makes one more attempt.
    m_smileAwaitsGuide = false;
    // No frame may have laid the guide out where the set-up left it.
    guide->setScene(scene.scene.get(), false);
    guide->UpdateGuideLines();
    const QList<AABB> sections = guide->sectionPositions();
    const VirizCurveGuide::Parabola smileCurve = guide->virizCurveCoefficients();
    const auto midline = std::dynamic_pointer_cast<GuideLine>(guides->findChildByKey(GuidesLayer::MidlineGuideKey));
    // Read from the midline's handle; a missing midline or handle counts as x = 0, the scene's
    // vertical axis.
    const float midlineX = midline && midline->handle() ? midline->handle()->position().x : 0.0f;
    for (const SceneElement::Pointer &child : SceneElement::List(design->children())) {
        auto *stroke = qobject_cast<Stroke *>(child.get());
        if (!stroke)
            continue;
        // A tooth behind the canines is moved out by its own width, which is still the width it
        // had in the guide where it was laid out first. Fitted once more, it is moved by its
        // width in this guide: the smile is then the same, in proportion, on a photo of any size.
        for (int pass = 0; pass < 2; ++pass)
            fitTemplateStroke(*stroke, sections, smileCurve, midlineX, guide->guideLength(), guide->position().y);
    }
    design->markModified();
}

// Tooth identification

namespace {

// The tooth picker's preview shows this many points across at zoom 1 and content scale 1.
constexpr double ToothPreviewSpan = 120.0;
// How much room the preview leaves around a tooth the user has just drawn, and around one that
// was closed again or is listed among the teeth without a number.
constexpr double DrawnToothPreviewMargin = 1.2;
constexpr double ListedToothPreviewMargin = 1.5;

// The box of a tooth's path points in scene coordinates; null for an empty path.
QRectF toothSceneBox(Stroke &stroke)
{
    // The box is gathered from mapped points and not by mapping the path's own box, so for a
    // rotated tooth it lies close around the points.
    const Path::Points &points = stroke.path()->points();
    if (points.isEmpty())
        return {};
    // A stroke just added or closed may not have been through a frame yet.
    stroke.worldTransform();
    const Vector2 first = stroke.mapToScene(points.constFirst());
    double left = first.x;
    double right = first.x;
    double top = first.y;
    double bottom = first.y;
    for (const Vector2 &point : points) {
        const Vector2 inScene = stroke.mapToScene(point);
        left = std::min(left, double(inScene.x));
        right = std::max(right, double(inScene.x));
        top = std::min(top, double(inScene.y));
        bottom = std::max(bottom, double(inScene.y));
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Scene units for each point of the preview, taken from the longer side so that the whole tooth
// fits. A tooth 60 wide and 100 high with a margin of 1.2 at content scale 2 gives 120 / 240 =
// 0.5. A null box gives 0.
float toothPreviewZoom(const QRectF &sceneBox, double margin, float contentScale)
{
    return float(std::max(margin * sceneBox.width(), margin * sceneBox.height()) / (ToothPreviewSpan * contentScale));
}

bool isUnnumberedTooth(const SceneElement::Pointer &element)
{
    if (element->elementType() != StrokeType)
        return false;
    const auto stroke = std::static_pointer_cast<Stroke>(element);
    return stroke->isTooth() && stroke->toothTag().isEmpty();
}

} // namespace

std::shared_ptr<Stroke> GMDesignController::toothStroke(const Scene &scene, ElementId identifier)
{
    const std::shared_ptr<ContentLayer> layer = scene.activeContentLayer();
    const SceneElement::Pointer element = layer ? layer->elementById(identifier) : nullptr;
    // Guides, calipers and smudges are strokes too, but never teeth.
    if (!element || element->elementType() != StrokeType)
        return nullptr;
    return std::static_pointer_cast<Stroke>(element);
}

// Asks the page for the number of one tooth. The box is measured under the lock and the signal is
// sent after it is released, so the page's slots do not run inside it. The centre is in scene
// coordinates. An id that is no stroke of the active content layer is ignored.
void GMDesignController::requestToothIdentifier(ElementId identifier, double previewMargin)
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    QRectF box;
    {
        const SceneLock lock(scene.scene);
        const std::shared_ptr<Stroke> stroke = toothStroke(*scene.scene, identifier);
        if (!stroke)
            return;
        box = toothSceneBox(*stroke);
    }
    Q_EMIT toothIdentifierRequested(uint(identifier), box.center(),
                                    toothPreviewZoom(box, previewMargin, canvasDrawContext()->contentScaleFactor()));
}

// Gives id and number when exactly one closed stroke is selected, and an empty map otherwise. The
// number is an empty string for a tooth that has not been identified yet, so callers should test
// the map itself for a selected tooth.
QVariantMap GMDesignController::selectedTooth() const
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return {};
    const SceneLock lock(scene.scene);
    const SceneElement::List &selection = scene.scene->selection();
    if (selection.size() != 1 || selection.front()->elementType() != StrokeType)
        return {};
    const auto stroke = std::static_pointer_cast<Stroke>(selection.front());
    if (!stroke->path()->isClosed())
        return {};
    return {{QStringLiteral("id"), uint(stroke->elementId())}, {QStringLiteral("number"), stroke->toothTag()}};
}

void GMDesignController::handleIdentification(ElementId identifier)
{
    requestToothIdentifier(identifier, DrawnToothPreviewMargin);
}

void GMDesignController::closedStrokeWasCreated(uint identifier)
{
    requestToothIdentifier(identifier, DrawnToothPreviewMargin);
}

void GMDesignController::strokeClosedDidChange(uint identifier, bool closed)
{
    if (closed) {
        requestToothIdentifier(identifier, ListedToothPreviewMargin);
        return;
    }
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    // A stroke that has been opened no longer counts as a tooth, so it gives up its number.
    // Closing it again goes through the picker above.
    if (const std::shared_ptr<Stroke> stroke = toothStroke(*scene.scene, identifier))
        stroke->setUserTag(QString());
}

void GMDesignController::strokeDuplicated(uint)
{
}

// Null without an active design layer as well as without the tool. completeTooth depends on this:
// it uses the active content layer and design layer without further tests.
SimulationTool *GMDesignController::toothFillTool(Scene &scene) const
{
    return designActiveDesignLayer(scene) ? firstToolOfType<SimulationTool>(toolManager(), DesignSimulationToolType)
                                          : nullptr;
}

// Gives a closed stroke its fill and passes the fill's texture updates on to the design layer. The
// fill has to be there before the texture is fitted. Call it with the scene locked and with the
// tool from toothFillTool.
void GMDesignController::completeTooth(Scene &scene, const std::shared_ptr<Stroke> &stroke,
                                       SimulationTool &simulation)
{
    simulation.addSimulationComponentForStroke(scene.activeContentLayer()->tag(), stroke);
    connect(stroke.get(), &Stroke::simulationComponentTextureUpdated, designActiveDesignLayer(scene).get(),
            &DesignLayer::simulationComponentTextureUpdated, Qt::UniqueConnection);
    // A texture the user photographed is already in place; only the stock ones are fitted.
    if (!simulation.isUsingUserPhoto())
        requestTextureRescale(int(stroke->elementId()));
}

void GMDesignController::setToothTagForStroke(uint strokeId, uint toothId)
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<Stroke> stroke = toothStroke(*scene.scene, strokeId);
    SimulationTool *simulation = toothFillTool(*scene.scene);
    if (!stroke || !simulation)
        return;
    const QString tag = QString::number(toothId);
    // The number and the tooth's default parameters are set before the fill is made, so that the
    // fill is created for a stroke that already knows which tooth it is.
    stroke->setUserTag(tag);
    stroke->setToothParameters(ToothDefaults::forToothTag(tag));
    completeTooth(*scene.scene, stroke, *simulation);
    // The new fill is the stroke's first child. It is switched off while the simulation is hidden,
    // or the tooth just numbered would stand out as the one filled tooth among outlines.
    if (!simulationLayerActive() && !stroke->children().isEmpty())
        stroke->children().constFirst()->setActive(false, true);
}

void GMDesignController::handleToothCompletion(ElementId identifier)
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<Stroke> stroke = toothStroke(*scene.scene, identifier);
    SimulationTool *simulation = toothFillTool(*scene.scene);
    if (!stroke || !simulation)
        return;
    completeTooth(*scene.scene, stroke, *simulation);
    // The fill takes on the state of the simulation layer in both directions: it is switched on as
    // well as off.
    if (!stroke->children().isEmpty())
        stroke->children().constFirst()->setActive(simulationLayerActive(), true);
}

bool GMDesignController::hasUnidentifiedLegacyTeeth() const
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return false;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<DesignLayer> designLayer = designActiveDesignLayer(*scene.scene);
    return designLayer && std::any_of(designLayer->children().cbegin(), designLayer->children().cend(),
                                      isUnnumberedTooth);
}

// Lists the teeth without a number as id, centre and zoom, from left to right, so the page can ask
// for them one after another. Despite being const it changes the scene: the listed strokes are
// made visible, since the user has to see the tooth being asked about.
QVariant GMDesignController::getUnidentifierTeethTasks() const
{
    struct Task
    {
        uint strokeId;
        QPoint center;
        float zoom;
    };
    QList<Task> tasks;
    const SynchronizingScene scene = shownScene();
    if (!scene.isEmpty()) {
        const float contentScale = canvasDrawContext()->contentScaleFactor();
        const SceneLock lock(scene.scene);
        const std::shared_ptr<DesignLayer> designLayer = designActiveDesignLayer(*scene.scene);
        for (const SceneElement::Pointer &child : SceneElement::List(designLayer ? designLayer->children()
                                                                                 : SceneElement::List())) {
            if (!isUnnumberedTooth(child))
                continue;
            const auto stroke = std::static_pointer_cast<Stroke>(child);
            const QRectF box = toothSceneBox(*stroke);
            // Whole scene units towards zero.
            tasks.append({uint(stroke->elementId()), QPoint(int(box.center().x()), int(box.center().y())),
                          toothPreviewZoom(box, ListedToothPreviewMargin, contentScale)});
            stroke->setTransparent(false);
        }
    }
    // A stable sort keeps teeth whose centres share the same whole x in the order of the layer, so
    // repeated calls give the same sequence.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const Task &a, const Task &b) { return a.center.x() < b.center.x(); });
    QVariantList list;
    for (const Task &task : std::as_const(tasks))
        list.append(QVariant(QVariantList{task.strokeId, task.center, task.zoom}));
    return list;
}

void GMDesignController::ensureToothOrdering()
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    if (const std::shared_ptr<DesignLayer> designLayer = designActiveDesignLayer(*scene.scene))
        designLayer->ensureStackingOrder();
}

// Simulation controls: the simulation and lip-mask tools behind the page's sliders and pickers.

namespace {

// The tools keep 0 to 1 where the page shows 0 to 100, and the mouth shadow's own ranges.
constexpr float SimulationPercent = 100.0f;
constexpr float LipShadowMaxOpacity = 0.75f;
// The page's 0 to 100 covers sizes from 0.01 to 0.40: the range is added to the smallest size and
// is not itself the upper limit. A slider value of 50 gives 0.205.
constexpr float LipShadowMinSize = 0.01f;
constexpr float LipShadowSizeRange = 0.39f;
// The size is set in double precision, as the stored sizes were.
constexpr double LipShadowMinSizeExact = 0.01;
constexpr double LipShadowSizeRangeExact = 0.39;
// The simulation tool's context actions.
constexpr int SimulationSmudgeAction = 2;
constexpr int SimulationFillsAction = 3;
constexpr int DesignSelectToolType = 100;

bool isToothStroke(const SceneElement &element)
{
    return element.elementType() == StrokeType && static_cast<const Stroke &>(element).path()->isClosed();
}

// A texture of the resources, such as a material's shade, rather than a file of the case.
bool isTemplateTexture(const std::shared_ptr<Texture2D> &texture)
{
    // Judged by the colon, which resource paths have in both of their forms, ":/" and "qrc:/".
    return texture && texture->sourcePath().contains(QLatin1Char(':'));
}

bool firstChildHasTemplateTexture(const SceneElement &element)
{
    const SceneElement::List children = element.children();
    if (children.isEmpty())
        return false;
    const auto sprite = std::dynamic_pointer_cast<Sprite>(children.constFirst());
    return sprite && isTemplateTexture(sprite->texture());
}

// The centre of the box around the outline's points in scene coordinates.
Vector2 toothCentreInScene(const Stroke &stroke)
{
    // The middle of the box and not the mean of the points, so a stretch of closely set points
    // does not pull it aside. Points spanning (10, 20) to (30, 60) give (20, 40). An empty path
    // gives the default vector.
    const Path &path = *stroke.path();
    if (path.isEmpty())
        return {};
    Vector2 low = stroke.mapToScene(path.pointAt(0));
    Vector2 high = low;
    for (int i = 1; i < path.pointCount(); ++i) {
        const Vector2 point = stroke.mapToScene(path.pointAt(i));
        Vector2::min(low, point, low);
        Vector2::max(high, point, high);
    }
    return (low + high) * 0.5f;
}

} // namespace

SimulationTool *GMDesignController::simulationTool() const
{
    return firstToolOfType<SimulationTool>(toolManager(), DesignSimulationToolType);
}

LipMaskTool *GMDesignController::lipMaskTool() const
{
    return firstToolOfType<LipMaskTool>(toolManager(), DesignLipMaskToolType);
}

bool GMDesignController::simulationActive() const
{
    const VellumItem *item = canvas();
    if (!item || !item->drawContext() || !toolManager())
        return false;
    SimulationTool *tool = simulationTool();
    return tool && toolManager()->activeTool().get() == tool;
}

// Activates the simulation tool when the content layer carries tag 0 and the tool accepts the
// design. A refusal is explained to the page, and the state signals are sent as well, so that a
// switch the user has already flipped returns to the true state.
void GMDesignController::setSimulationActive(bool active)
{
    const VellumItem *item = canvas();
    SimulationTool *tool = simulationTool();
    const SynchronizingScene scene = shownScene();
    if (!item || !item->drawContext() || !tool || scene.isEmpty())
        return;

    // simulationActive follows the active tool and so turns false when another tool is activated.
    // No tool is changed here; the page is just made to read the states again.
    if (!active) {
        Q_EMIT simulationActiveChanged();
        Q_EMIT simulationLayerActiveChanged();
        Q_EMIT hasSimulationLayerChanged();
        Q_EMIT designLayersActiveChanged();
        return;
    }

    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    if (!layer)
        return;
    if (layer->tag() != 0) {
        Q_EMIT simulationDoesNotMeetReqs(tr("Simulation is not available on non-frontal views.  "
                                            "Select frontal smile or retracted view and try again."));
        Q_EMIT hasSimulationLayerChanged();
        Q_EMIT simulationLayerActiveChanged();
        Q_EMIT designLayersActiveChanged();
        return;
    }
    int reason = 0;
    if (!tool->canActivateTool(&reason)) {
        Q_EMIT simulationDoesNotMeetReqs(tr("No teeth found in the design.  "
                                            "Please create some teeth before activating the Simulation tool."));
        Q_EMIT simulationActiveChanged();
        Q_EMIT simulationLayerActiveChanged();
        Q_EMIT designLayersActiveChanged();
        return;
    }
    toolManager()->setActiveTool(tool);
    Q_EMIT simulationActiveChanged();
    Q_EMIT simulationLayerActiveChanged();
    Q_EMIT hasSimulationLayerChanged();
    Q_EMIT designLayersActiveChanged();
}

int GMDesignController::getActiveSimulationMode() const
{
    // -1 says that the simulation tool is not active, so it is no mode that may be passed on to
    // setSimulationMode.
    return simulationActive() ? simulationTool()->toolMode() : -1;
}

void GMDesignController::setSimulationMode(int mode)
{
    if (simulationActive())
        simulationTool()->setToolMode(mode);
}

bool GMDesignController::isCustomizeStrokeActive() const
{
    const ToolManager *tools = toolManager();
    const std::shared_ptr<AbstractTool> active = tools ? tools->activeTool() : nullptr;
    if (!active || active->toolType() != DesignSelectToolType)
        return false;
    const auto *select = qobject_cast<SelectTransformTool *>(tools->toolAt(DesignSelectToolIndex).get());
    return select && select->addRemoveMode();
}

void GMDesignController::beginWhiteningInteraction()
{
    if (SimulationTool *tool = simulationTool())
        tool->beginWhiteningInteraction();
}

void GMDesignController::endWhiteningInteraction()
{
    if (SimulationTool *tool = simulationTool())
        tool->endWhiteningInteraction();
}

void GMDesignController::setWhiteningValue(float value)
{
    if (SimulationTool *tool = simulationTool())
        tool->setWhiteningValue(value / SimulationPercent);
}

void GMDesignController::setHighlightsValue(float value)
{
    if (SimulationTool *tool = simulationTool())
        tool->setHighlightsValue(value / SimulationPercent);
}

// The page's range is -100 to 100 and the tool's is 0 to 1: 0 becomes 0.5 and -50 becomes 0.25.
// getBrightnessValue is the inverse, 0.25 × 200 - 100 = -50, and the two must be changed together.
void GMDesignController::setBrightnessValue(float value)
{
    if (SimulationTool *tool = simulationTool())
        tool->setBrightnessValue((value + SimulationPercent) / (2.0f * SimulationPercent));
}

float GMDesignController::getWhiteningValue() const
{
    const SimulationTool *tool = simulationTool();
    return tool ? tool->whiteningValue() * SimulationPercent : 0.0f;
}

float GMDesignController::getHighlightsValue() const
{
    const SimulationTool *tool = simulationTool();
    return tool ? tool->highlightsValue() * SimulationPercent : 0.0f;
}

float GMDesignController::getBrightnessValue() const
{
    const SimulationTool *tool = simulationTool();
    return tool ? tool->brightnessValue() * (2.0f * SimulationPercent) - SimulationPercent : 0.0f;
}

// On the page's sliders the values set here read as 100 for the highlights and 0 for the
// whitening.
void GMDesignController::resetWhitening()
{
    SimulationTool *tool = simulationTool();
    if (!tool)
        return;
    tool->setHighlightsValue(1.0f);
    tool->setWhiteningValue(0.0f);
    tool->resetWhitening();
}

// Returns the simulation tool to its fills action. endSmudge uses the same way back.
void GMDesignController::endWhitening()
{
    if (SimulationTool *tool = simulationTool())
        tool->contextActionTriggered(SimulationFillsAction);
}

void GMDesignController::endSmudge()
{
    endWhitening();
}

void GMDesignController::beginSmudge()
{
    if (SimulationTool *tool = simulationTool())
        tool->contextActionTriggered(SimulationSmudgeAction);
}

void GMDesignController::setSmudgeSize(float value)
{
    if (SimulationTool *tool = simulationTool())
        tool->setSmudgeSize(int(value));
}

void GMDesignController::resetSmudges()
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    if (!layer)
        return;
    for (const std::shared_ptr<Sprite> &photo : {layer->primaryPhoto(), layer->secondaryPhoto()}) {
        // A photo whose colour value is zero in all channels, alpha included, is fully transparent
        // and is passed over. The first photo that is not gets its smudges cleared through the
        // undo stack, and the other is left alone, so one call clears one photo.
        if (photo && photo->color().toUInt32() != 0) {
            scene.scene->undoStack()->push(std::make_shared<ClearSmudgesCommand>(scene.scene.get(), photo->elementId()));
            return;
        }
    }
}

void GMDesignController::endLipMaskEditing()
{
    setLipMaskMode(2);
}

void GMDesignController::setLipMaskEditorActive(bool active)
{
    const LipMaskTool *tool = lipMaskTool();
    const SynchronizingScene scene = shownScene();
    if (!tool || scene.isEmpty() || !tool->editManip() || !tool->lipStroke())
        return;
    // The outline and its handles are switched together, as one without the other could not be
    // edited sensibly.
    const SceneLock lock(scene.scene);
    tool->editManip()->setActive(active, true);
    tool->lipStroke()->setActive(active, true);
}

// The outline and handles are off while an effect slider is being moved, so that they do not cover
// the result. endMaskEffectInteraction has to follow, or the editor stays hidden.
void GMDesignController::beginMaskEffectInteraction()
{
    setLipMaskEditorActive(false);
}

void GMDesignController::endMaskEffectInteraction()
{
    setLipMaskEditorActive(true);
}

void GMDesignController::setLipShadowOpacity(float value)
{
    // Full strength on the page is an opacity of 0.75, and 40 gives 0.30. getLipShadowOpacity
    // divides by the same constants.
    if (LipMaskTool *tool = lipMaskTool())
        tool->setLipShadowOpacity(value / SimulationPercent * LipShadowMaxOpacity);
}

void GMDesignController::setLipShadowSize(float value)
{
    if (LipMaskTool *tool = lipMaskTool())
        tool->setLipShadowSize(float(double(value / SimulationPercent) * LipShadowSizeRangeExact
                                     + LipShadowMinSizeExact));
}

float GMDesignController::getLipShadowOpacity() const
{
    const LipMaskTool *tool = lipMaskTool();
    const float opacity = tool ? tool->lipShadowOpacity() : 0.0f;
    // Rounding hides the small errors of the conversion: a stored 0.30 comes back as exactly 40
    // and the slider does not creep.
    return std::round(opacity / LipShadowMaxOpacity * SimulationPercent);
}

float GMDesignController::getLipShadowSize() const
{
    const LipMaskTool *tool = lipMaskTool();
    const float size = tool ? tool->lipShadowSize() : 0.0f;
    return std::round((size - LipShadowMinSize) / LipShadowSizeRange * SimulationPercent);
}

void GMDesignController::resetLipMask()
{
    if (LipMaskTool *tool = lipMaskTool())
        tool->resetLipMask();
}

// Puts a texture on the teeth of the active design layer as one undoable step. A stock texture
// needs no placement; for a photo, the command gets the photo sprite's placement and one offset
// for each tooth, so that a tooth shows the part of the photo that lies under it.
void GMDesignController::textureSelected(const QString &path)
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    const std::shared_ptr<DesignLayer> design = designActiveDesignLayer(*scene.scene);
    if (!layer || !design)
        return;

    QList<std::shared_ptr<Stroke>> teeth;
    for (const SceneElement::Pointer &child : design->children()) {
        if (isToothStroke(*child))
            teeth.append(std::static_pointer_cast<Stroke>(child));
    }
    QList<ElementId> toothIds;
    for (const std::shared_ptr<Stroke> &tooth : teeth)
        toothIds.append(tooth->elementId());

    Vector2 anchor;
    Vector2 position;
    Vector2 scale;
    float angle = 0.0f;
    SetTeethTextureCommand::StrokeAnchors offsets;
    // Resource paths name the stock textures, and the placement then keeps its defaults with no
    // offsets. Other paths count as photos: the case's retracted photo belongs to the secondary
    // sprite, and any other path is placed like the primary one.
    if (!path.startsWith(QLatin1String(":/"))) {
        const std::shared_ptr<GMCaseFile> caseFile = activeCase();
        const bool retracted = caseFile && path == caseFile->localCasePhotoPath(RequiredRetracted);
        const std::shared_ptr<Sprite> photo = retracted ? layer->secondaryPhoto() : layer->primaryPhoto();
        if (!photo) {
            qCWarning(lcGmr) << "No photo sprite to place the teeth on for" << path;
            return;
        }
        anchor = photo->anchor();
        position = photo->position();
        scale = photo->scale();
        angle = photo->angle();
        // Position and tooth centre are both turned back by the photo's angle, and their
        // difference is added to the anchor. With angle 0, anchor (500, 400), position (10, 5) and
        // a centre at (20, -30), the offset is (510, 365). The scale is not applied here but
        // handed to the command separately.
        Vector2 unrotatedPosition;
        position.rotated(-angle, unrotatedPosition);
        const Vector2 origin = anchor - unrotatedPosition;
        for (const std::shared_ptr<Stroke> &tooth : teeth) {
            Vector2 centre;
            toothCentreInScene(*tooth).rotated(-angle, centre);
            offsets[tooth->elementId()] = origin + centre;
        }
    }
    scene.scene->undoStack()->push(std::make_shared<SetTeethTextureCommand>(
        std::weak_ptr<DesignLayer>(design), toothIds, path, anchor, position, angle, scale, offsets));
}

// Counts strokes that have a child, which is their fill, and fills that are selected themselves. A
// stroke selected together with its own fill therefore counts as two.
int GMDesignController::getNumberOfSimulationComponentsSelected() const
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return 0;
    const SceneLock lock(scene.scene);
    const SceneElement::List selection = scene.scene->selection();
    return int(std::count_if(selection.cbegin(), selection.cend(), [](const SceneElement::Pointer &element) {
        return (element->elementType() == StrokeType && !element->children().isEmpty())
            || element->elementType() == SimulationComponentType;
    }));
}

bool GMDesignController::isUsingUserPhoto() const
{
    const SimulationTool *tool = simulationTool();
    return tool && tool->isUsingUserPhoto();
}

bool GMDesignController::hasAnyTemplateSimulationComponent() const
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return false;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<DesignLayer> design = designActiveDesignLayer(*scene.scene);
    if (!design)
        return false;
    const SceneElement::List children = design->children();
    return std::any_of(children.cbegin(), children.cend(), [](const SceneElement::Pointer &child) {
        return isToothStroke(*child) && firstChildHasTemplateTexture(*child);
    });
}

bool GMDesignController::selectedComponentHasTemplateTexture() const
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return false;
    const SceneLock lock(scene.scene);
    const SceneElement::List selection = scene.scene->selection();
    // A fill can be selected through its tooth or on its own, so both are looked at. Other kinds
    // of elements do not count.
    return std::any_of(selection.cbegin(), selection.cend(), [](const SceneElement::Pointer &element) {
        if (element->elementType() == StrokeType)
            return firstChildHasTemplateTexture(*element);
        if (element->elementType() == SimulationComponentType)
            return isTemplateTexture(static_cast<const Sprite &>(*element).texture());
        return false;
    });
}

bool GMDesignController::hasSimulationMaskDefined() const
{
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return false;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> layer = scene.scene->activeContentLayer();
    const std::shared_ptr<MaskLayer> mask = layer ? layer->maskLayer() : nullptr;
    return mask && mask->maskSprite();
}

// Template import and update.

namespace {

// Teeth added by an update get their fill textures fitted once they have settled.
constexpr std::chrono::milliseconds AddedTeethAutoScaleDelay(1000);
const QString TemplateUrlPrefix = QStringLiteral("qrc:///");
const QString LowerTemplateName = QStringLiteral("Classic/Lower");

// A template path of the browser as a resource path a file can be opened with.
QString templateResourcePath(const QString &path)
{
    QString converted = path;
    return converted.replace(TemplateUrlPrefix, QStringLiteral(":/"));
}

// The collection and template folders of a template path: "Classic/Oval"; empty for a path too
// short to have them.
QString designTemplateName(const QString &resourcePath)
{
    // Takes the two folders directly above the file: ":/VirizTemplates/Frenalto/F01/template.svg"
    // gives "Frenalto/F01". The size test keeps both indices inside the list.
    const QStringList parts = resourcePath.split(u'/');
    if (parts.size() < 3)
        return {};
    return parts.at(parts.size() - 3) + u'/' + parts.at(parts.size() - 2);
}

// The template's tooth strokes; none, with a warning, when the file cannot be read.
std::optional<QList<std::shared_ptr<Stroke>>> readTemplateStrokes(QObject *parent, const QString &resourcePath)
{
    // No value means that the file could not be opened, whereas an empty list means that it was
    // read but held no strokes. Callers tell the two apart or fold them together on purpose. The
    // parser also reports the drawing's bounds, which are not needed here.
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcGmr).noquote() << QStringLiteral("Error reading SVG template: %1").arg(resourcePath);
        return {};
    }
    const SVGTemplateParser parser(parent);
    AABB bounds;
    return parser.parse(QString::fromUtf8(file.readAll()), bounds);
}

// A single-tooth shape's source as the shape menu passes it ("qrc:/..." or "file::/...") as a
// resource path.
QString toothShapeResourcePath(const QString &source)
{
    // "qrc:/shapes/a.svg" and "file::/shapes/a.svg" both become ":/shapes/a.svg". Going through
    // QUrl decodes percent escapes in the first form; a source with neither beginning is returned
    // unchanged.
    if (source.startsWith(QLatin1String("qrc:")))
        return u':' + QUrl(source, QUrl::TolerantMode).path(QUrl::FullyDecoded);
    if (source.startsWith(QLatin1String("file::/"))) {
        QString converted = source;
        return converted.replace(QStringLiteral("file::/"), QStringLiteral(":/"));
    }
    return source;
}

// The first stroke among the design layer's children whose tooth tag is that of the template's.
std::shared_ptr<Stroke> matchingStroke(const DesignLayer &design, const Stroke &templateStroke)
{
    for (const SceneElement::Pointer &child : SceneElement::List(design.children())) {
        auto stroke = std::dynamic_pointer_cast<Stroke>(child);
        if (stroke && stroke->toothTag() == templateStroke.toothTag())
            return stroke;
    }
    return {};
}

// The fills are shown: the design layer's first child carries an active fill as its first child.
bool designFillsShown(const DesignLayer &design)
{
    const SceneElement::List children = design.children();
    if (children.isEmpty())
        return false;
    const SceneElement::List grandChildren = children.constFirst()->children();
    if (grandChildren.isEmpty())
        return false;
    const auto fill = std::dynamic_pointer_cast<SimulationComponent>(grandChildren.constFirst());
    return fill && fill->isActive();
}

} // namespace

// Switches to the select tool before the scene is taken, so that no other tool is still working on
// strokes that a template is about to change. The result is empty without a canvas.
SynchronizingScene GMDesignController::sceneForTemplateChange()
{
    ToolManager *tools = toolManager();
    if (!canvas() || !tools)
        return {};
    tools->activateToolAt(DesignSelectToolIndex);
    return shownScene();
}

void GMDesignController::importTemplateToCurrentSceneRequested(const QString &path)
{
    const SynchronizingScene scene = sceneForTemplateChange();
    if (scene.isEmpty())
        return;
    // The lock is still held when the methods called below take it again, so SceneLock has to go
    // on allowing nested locks in one thread.
    const SceneLock lock(scene.scene);
    scene.scene->clearSelection();

    const QString resourcePath = templateResourcePath(path);
    const std::optional<QList<std::shared_ptr<Stroke>>> strokes = readTemplateStrokes(this, resourcePath);
    if (!strokes)
        return;
    const std::shared_ptr<DesignLayer> design = designActiveDesignLayer(*scene.scene);
    // One tooth number that the template shares with the design is enough to update the design
    // instead of adding a second set of teeth. The strokes read here serve for this test;
    // updateExistingStrokesSelected reads the file again for itself.
    const bool matches = design && std::any_of(strokes->cbegin(), strokes->cend(), [&design](const auto &stroke) {
        return matchingStroke(*design, *stroke) != nullptr;
    });
    if (matches)
        updateExistingStrokesSelected(path);
    else
        importTemplateToCurrentScene(path, true);

    // After this template the outlines are brought up and the simulation, if there is one, is
    // switched off, whichever of the two ways was taken above.
    if (designTemplateName(resourcePath) == LowerTemplateName) {
        if (hasSimulationLayer())
            setSimulationLayerActive(false);
        setDesignLayersActive(true);
    }
}

// Extends the inherited import: the new strokes need their signals joined to the simulation tool,
// and their fills added and fitted, both of which can be done once the strokes are in the scene.
void GMDesignController::importTemplateToCurrentScene(const QString &path, bool visible)
{
    GMViewControllerBase::importTemplateToCurrentScene(path, visible);
    if (SimulationTool *simulation = simulationTool())
        simulation->connectStrokeSignals();
    queueAutoScaleRenderTasks();
}

void GMDesignController::addAdditionalStrokesSelected(const QString &path)
{
    importTemplateToCurrentScene(path, true);
}

// Gives teeth already in the design the outlines of the template's teeth with the same number, and
// adds the ones that are not there. The strokes are sorted into the two groups before anything is
// changed, so a refusal leaves the design as it was. An unreadable or empty template changes
// nothing beyond the selection and the tool.
void GMDesignController::updateExistingStrokesSelected(const QString &path)
{
    const SynchronizingScene scene = sceneForTemplateChange();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    scene.scene->clearSelection();

    const QString resourcePath = templateResourcePath(path);
    const QString name = designTemplateName(resourcePath);
    const QList<std::shared_ptr<Stroke>> strokes = readTemplateStrokes(this, resourcePath).value_or(QList<std::shared_ptr<Stroke>>());
    const std::shared_ptr<ContentLayer> content = scene.scene->activeContentLayer();
    const std::shared_ptr<DesignLayer> design = designActiveDesignLayer(*scene.scene);
    if (strokes.isEmpty() || !design)
        return;

    // The design's stroke comes first in each pair and the template's second. The first keeps its
    // id and place in the layer and takes over the second one's path.
    QList<std::pair<std::shared_ptr<Stroke>, std::shared_ptr<Stroke>>> updates;
    QList<std::shared_ptr<Stroke>> missing;
    for (const std::shared_ptr<Stroke> &stroke : strokes) {
        if (const std::shared_ptr<Stroke> existing = matchingStroke(*design, *stroke))
            updates.append({existing, stroke});
        else
            missing.append(stroke);
    }

    const std::shared_ptr<GuidesLayer> guides = content->guidesLayer();
    const auto guide = guides ? std::dynamic_pointer_cast<ProportionGuide>(
                                    guides->findChildByKey(GuidesLayer::ProportionGuideKey))
                              : nullptr;
    // The added teeth are placed by the proportion guide; without one they would land anywhere,
    // so the update is refused as a whole rather than half done.
    if (!missing.isEmpty() && !guide) {
        qCWarning(lcGmr) << "No proportion guide to fit the template's missing teeth to; template"
                         << name << "not applied";
        return;
    }

    UndoStack *undoStack = scene.scene->undoStack();
    // Makes the whole update one undo step. No return may be added between here and endMacro, or
    // later edits would fall into the same step.
    undoStack->beginMacro(tr("Update Template"));
    for (const auto &[existing, templateStroke] : std::as_const(updates))
        undoStack->push(std::make_shared<UpdateStrokePathCommand>(scene, existing->elementId(), *templateStroke->path()));

    // Read before the missing teeth are added: the answer depends on the design layer's first
    // child, and an added tooth without a fill must not influence it.
    const bool fillsShown = designFillsShown(*design);
    auto *simulation = simulationTool();
    if (!missing.isEmpty()) {
        const auto midline = std::dynamic_pointer_cast<GuideLine>(guides->findChildByKey(GuidesLayer::MidlineGuideKey));
        const float midlineX = midline ? midline->linePosition() : 0.0f;
        const VirizCurveGuide::Parabola smileCurve = guide->virizCurveCoefficients();
        guide->UpdateGuideLines();
        const QList<AABB> sections = guide->sectionPositions();
        for (const std::shared_ptr<Stroke> &stroke : std::as_const(missing)) {
            // The order is add, fit, then push, so the stroke has its final place in the guide by
            // the time the command for it enters the undo stack.
            addTemplateStroke(*design, stroke);
            fitTemplateStroke(*stroke, sections, smileCurve, midlineX, guide->guideLength(), guide->position().y);
            undoStack->push(std::make_shared<NewElementCommand>(scene.scene.get(), content->tag(),
                                                                design->elementId(), stroke));
        }
        // The state of the fills is the one from before the teeth were added, but the use of a
        // photo is asked again when the timer fires, as it may have changed. With the controller
        // as context, the timer does nothing once the controller is gone.
        QTimer::singleShot(AddedTeethAutoScaleDelay, Qt::CoarseTimer, this, [this, fillsShown] {
            const SimulationTool *tool = simulationTool();
            if (fillsShown && !(tool && tool->isUsingUserPhoto()))
                queueAutoScaleRenderTasks();
        });
    } else if (fillsShown && !(simulation && simulation->isUsingUserPhoto())) {
        // Without added teeth there is nothing to wait for, so the textures are fitted to the new
        // outlines straight away.
        queueAutoScaleRenderTasks();
    }
    undoStack->endMacro();

    if (QMixpanel *client = analyticsClient())
        client->insertEvent(QStringLiteral("Replace Contours"), {{QStringLiteral("Template Name"), name}});
    design->ensureStackingOrder();
    content->ensureStandardLayers();
}

// Gives one tooth the outline of the first stroke in a shape's file, and with applySymmetric its
// counterpart across the midline too. The file is read before the scene is locked, so the lock is
// not held during the reading.
void GMDesignController::updateTemplatePathForStroke(uint strokeId, const QString &svgSource, bool applySymmetric)
{
    const QString resourcePath = toothShapeResourcePath(svgSource);
    const std::optional<QList<std::shared_ptr<Stroke>>> strokes = readTemplateStrokes(this, resourcePath);
    if (!strokes)
        return;
    if (strokes->isEmpty()) {
        qCWarning(lcGmr) << "Error: No template loaded for specified tooth source.";
        return;
    }
    const SynchronizingScene scene = shownScene();
    if (scene.isEmpty())
        return;
    const SceneLock lock(scene.scene);
    const std::shared_ptr<ContentLayer> content = scene.scene->activeContentLayer();
    const auto stroke = content ? std::dynamic_pointer_cast<Stroke>(content->elementById(strokeId)) : nullptr;
    if (!stroke)
        return;
    UndoStack *undoStack = scene.scene->undoStack();
    // A reference into the strokes read above. They stay alive until the end of the method, which
    // covers its uses below.
    const Path &shape = *strokes->constFirst()->path();
    if (!applySymmetric) {
        undoStack->push(std::make_shared<UpdateStrokePathCommand>(scene, strokeId, shape));
    } else {
        // The outline and the counterpart form one undo step, so the two sides cannot be undone
        // separately. The new path is set first, since the clone is made from the stroke as it
        // then stands.
        undoStack->beginMacro(tr("Update Shape"));
        undoStack->push(std::make_shared<UpdateStrokePathCommand>(scene, strokeId, shape));
        const auto midline = std::dynamic_pointer_cast<GuideLine>(content->elementByKey(GuidesLayer::MidlineGuideKey));
        const float midlineX = midline ? midline->linePosition() : 0.0f;
        // The two points lie on the vertical line through the midline's x, with 0 taken when there
        // is no midline. The zero vector adds no shift to the clone.
        undoStack->push(std::make_shared<CloneElementCommand>(scene.scene, stroke, Vector2(0, 0),
                                                              Vector2(midlineX, 100), Vector2(midlineX, -100)));
        undoStack->endMacro();
    }

    // The selection's transform box follows the new outline.
    const std::shared_ptr<Layer> manips = content->manipLayer();
    const SceneElement::List manipChildren = manips ? manips->children() : SceneElement::List();
    // Just a transform box that is already shown as the first manipulator is made again; other
    // manipulators stay. The stroke's geometry is updated first, so that the box is built around
    // the new outline and not the old one.
    if (!manipChildren.isEmpty() && std::dynamic_pointer_cast<TransformManip>(manipChildren.constFirst())) {
        stroke->updateGeometry();
        if (auto *select = firstToolOfType<SelectTransformTool>(toolManager(), DesignSelectToolType))
            select->createTransformManip(false);
    }
}
