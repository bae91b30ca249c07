/*
 * Fills the closed tooth outlines of a design with a material or a photo texture, lets the user
 * pick and transform one fill, and changes whitening, brightness and highlights through undo
 * commands. Activation readies the simulation layer and the outlines and adds fills to tagged
 * strokes that have none; the context actions then switch m_mode, which decides whether input goes
 * to fill selection or to the owned smudge tool. The scene is looked up through the draw context
 * at each use and worked on under a SceneLock. m_selectedFill steers value changes: they go to
 * that fill if there is one, otherwise to the whole layer.
 */
#include "tools/SimulationTool.h"

#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "render/GraphicsDevice.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/VellumLogging.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/MaskLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/SimulationComponent.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/ActiveLayerElement.h"
#include "tools/DrawContext.h"
#include "tools/EffectTextureMixCommand.h"
#include "tools/RenderPanel.h"
#include "tools/SimulationTransformManip.h"
#include "tools/SmudgeTool.h"
#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "tools/ToolContextAction.h"
#include "tools/ToolManager.h"
#include "tools/UndoStack.h"
#include "tools/WhiteningLightnessCommand.h"

#include <QRegularExpression>

#include <array>

namespace LibVellum {

namespace {

constexpr int SimulationToolType = 105;
// The reason a refused activation gives: the design has no tooth outline.
constexpr int NoToothReason = 1;

// The indices of the context actions.
constexpr int SelectMaterialAction = 0;
// The index of this action and of the smudge action is also passed to setToolMode as the mode, so
// WhiteningMode and SmudgeMode have to keep the values 1 and 2.
constexpr int WhiteningAction = 1;
constexpr int SmudgeAction = 2;
// Leaves whitening or smudge for the fills.
constexpr int ClearModeAction = 3;
// A group of zero or more marks an action as exclusive: contextActionTriggered flips it and
// switches off the others with the same number.
constexpr qint16 ModeActionGroup = 1;

// The material fill's scale per unit of content scale.
constexpr float MaterialFillScale = 0.25f;
constexpr float PhotoFillScale = 1.2f;
// resetWhitening writes this both as the brightness of material fills and as the lightness of
// photo fills.
constexpr float NeutralBrightness = 0.5f;
constexpr float NeutralHighlights = 0.5f;
constexpr float NeutralWhitening = 0.0f;

// Shade sub-folders of a material folder and the fill slot each one fills.
using ShadeSetter = void (SimulationComponent::*)(const std::shared_ptr<Texture2D> &);
// One row per texture that makeMaterialFill loads. A null setter marks the base shade, which the
// loop hands to setTexture instead.
struct Shade
{
    const char *folder;
    ShadeSetter assign;
};
const std::array<Shade, 4> Shades = {{
    {"NormalShade/NoHighlights", nullptr},
    {"Whitened/NoHighlights", &SimulationComponent::setWhitenedTexture},
    {"NormalShade/Highlights", &SimulationComponent::setHighlightsTexture},
    {"Whitened/Highlights", &SimulationComponent::setWhitenedHighlightsTexture},
}};

// The prefix ":/" is how Qt names files compiled into the program, so a path that passes cannot
// point into the file system.
bool isResourcePath(const QString &path)
{
    return path.startsWith(QLatin1String(":/"));
}

// Tooth tags come from scene files; only a plain name may become part of a file path.
bool isPlainTag(const QString &tag)
{
    // The pattern has to cover the whole tag: "11" and "upper_3" pass, while an empty tag, "../x"
    // and "a/b" fail. \z is used rather than $, because $ would also match before a trailing
    // newline and let "11\n" through.
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"));
    return plain.match(tag).hasMatch();
}

QString tiledSourcePath(const Sprite &sprite)
{
    const Texture2DSplit *tiles = sprite.tiledTexture();
    // A sprite without tiles gives a null string, so callers that compare paths have to check for
    // the tiles first, or two sprites without a photo would count as equal.
    return tiles ? tiles->coordinator()->sourcePath() : QString();
}

// The copy of the active design layer's children that the walks run over.
SceneElement::List designChildren(const Scene *scene)
{
    const std::shared_ptr<DesignLayer> design = activeDesignLayer(scene);
    // Without a scene or an active design layer the list is empty, so the walks simply do nothing.
    // The lock has to be held by the caller, since none is taken here.
    return design ? design->children() : SceneElement::List();
}

std::shared_ptr<Stroke> asStroke(const SceneElement::Pointer &element)
{
    // The type check is what makes the static cast valid; the element itself must not be null.
    return element->elementType() == StrokeType ? std::static_pointer_cast<Stroke>(element) : nullptr;
}

} // namespace

// The smudge tool lives as long as this tool and never gets input on its own: the handlers below
// forward events to it while m_mode is SmudgeMode. Its opacity signal is passed on, so listeners
// need to connect to this tool only.
SimulationTool::SimulationTool(const QString &name, ToolManager *toolManager)
    : AbstractTool(name, toolManager->drawContext())
    , m_smudgeTool(std::make_shared<SmudgeTool>(tr("Smudge"), toolManager))
{
    m_smudgeTool->setIconName(QStringLiteral("Simulate_Smudge"));
    connect(m_smudgeTool.get(), &SmudgeTool::activePhotoOpacityChanged, this,
            &SimulationTool::activePhotoOpacityChanged);
}

SimulationTool::~SimulationTool() = default;

void SimulationTool::setDrawContext(const std::weak_ptr<DrawContext> &drawContext)
{
    AbstractTool::setDrawContext(drawContext);
    // The inner tool keeps its own draw context, so it has to follow each change or it would go on
    // working with the previous one.
    m_smudgeTool->setDrawContext(drawContext);
}

int SimulationTool::toolType() const
{
    return SimulationToolType;
}

bool SimulationTool::isSimulationTool() const
{
    return true;
}

// Fills and whitening work with taps and clicks, so they leave raw input alone; smudge needs the
// full stroke of the pointer. The same rule holds for touches.
bool SimulationTool::wantsRawMouse(const MouseInputEvent &) const
{
    return m_mode == InactiveMode || m_mode == SmudgeMode;
}

bool SimulationTool::wantsRawTouches(const TouchPointList &) const
{
    return m_mode == InactiveMode || m_mode == SmudgeMode;
}

void SimulationTool::createContextActions()
{
    addContextAction(std::make_shared<ToolContextAction>(tr("Select Material"), true,
                                                         QStringLiteral("Simulation_import")));
    // These two must follow the material action in this order, since WhiteningAction and
    // SmudgeAction are used as positions in the action list.
    const std::array<std::pair<QString, QString>, 2> toggles = {{
        {tr("Whitening"), QStringLiteral("Simulate_whitening")},
        {tr("Smudge"), QStringLiteral("Simulate_Smudge")},
    }};
    for (const auto &[name, icon] : toggles) {
        auto action = std::make_shared<ToolContextAction>(name, true, icon);
        action->setToggleable(true);
        action->setToggled(false);
        action->setExclusiveGroup(ModeActionGroup);
        addContextAction(action);
    }
}

void SimulationTool::untoggleAllActions()
{
    for (const std::shared_ptr<ToolContextAction> &action : contextActions()) {
        if (action->isToggleable())
            action->setToggled(false);
    }
}

// Turns an action index into a mode change. Pressing the action of the current mode again goes
// back to the fills: with smudge on, a second press flips its toggle off and sets FillsMode. An
// index that matches no branch, or a mode action whose entry is not in the list, switches between
// inactive and fills.
void SimulationTool::contextActionTriggered(int index)
{
    const ContextActionList &actions = contextActions();
    if (index == SelectMaterialAction) {
        untoggleAllActions();
        Q_EMIT requestMaterialPicker();
        setToolMode(FillsMode);
    } else if ((index == WhiteningAction || index == SmudgeAction) && size_t(index) < actions.size()) {
        const std::shared_ptr<ToolContextAction> &action = actions[size_t(index)];
        // The toggle is flipped before the mode changes. For smudge, setToolMode then writes the
        // same state again, so both agree whether the press turned the mode on or off.
        if (action->exclusiveGroup() >= 0)
            action->setToggled(!action->isToggled());
        setToolMode(m_mode == index ? int(FillsMode) : index);
        // Switching from whitening to smudge leaves the whitening toggle on until this loop clears
        // it, since setToolMode touches only the smudge toggle.
        for (const std::shared_ptr<ToolContextAction> &other : actions) {
            if (other != action && other->exclusiveGroup() == action->exclusiveGroup())
                other->setToggled(false);
        }
    } else if (index == ClearModeAction) {
        untoggleAllActions();
        setToolMode(FillsMode);
    } else {
        setToolMode(m_mode == InactiveMode ? int(FillsMode) : int(InactiveMode));
    }
}

void SimulationTool::touchesBegan(const TouchPointList &touches)
{
    if (m_mode == SmudgeMode)
        m_smudgeTool->touchesBegan(touches);
}

void SimulationTool::touchesMoved(const TouchPointList &touches)
{
    if (m_mode == SmudgeMode)
        m_smudgeTool->touchesMoved(touches);
}

void SimulationTool::touchesEnded(const TouchPointList &touches)
{
    if (m_mode == SmudgeMode)
        m_smudgeTool->touchesEnded(touches);
}

void SimulationTool::touchesCancelled(const TouchPointList &touches)
{
    if (m_mode == SmudgeMode)
        m_smudgeTool->touchesCancelled(touches);
}

void SimulationTool::mousePressed(const MouseInputEvent &event)
{
    if (event.button == Qt::LeftButton && m_mode == SmudgeMode)
        m_smudgeTool->mousePressed(event);
}

void SimulationTool::mouseMoved(const MouseInputEvent &event)
{
    if (event.button == Qt::LeftButton && m_mode == SmudgeMode)
        m_smudgeTool->mouseMoved(event);
}

void SimulationTool::mouseReleased(const MouseInputEvent &event)
{
    if (m_mode == SmudgeMode) {
        m_smudgeTool->mouseReleased(event);
        // A release that ends a smudge must not fall through to the selection below.
        return;
    }
    if (event.button != Qt::LeftButton)
        return;
    const Vector2 point = viewToScene(event.position);
    if (m_mode == WhiteningMode || m_mode == FillsMode)
        selectFillAt(point);
}

bool SimulationTool::handleGestureEvent(const GestureEvent &event)
{
    // Smudge takes over gesture handling completely, so the gesture methods below see events only
    // in the other modes.
    if (m_mode == SmudgeMode)
        return m_smudgeTool->handleGestureEvent(event);
    return AbstractTool::handleGestureEvent(event);
}

bool SimulationTool::gestureStarted(const GestureEvent &)
{
    return false;
}

bool SimulationTool::gestureUpdated(const GestureEvent &)
{
    return false;
}

bool SimulationTool::gestureCanceled(const GestureEvent &)
{
    return false;
}

bool SimulationTool::gestureFinished(const GestureEvent &event)
{
    if (event.gestureType() != Qt::TapGesture)
        return false;
    if (m_mode == FillsMode)
        selectFillAt(viewToScene(event.position()));
    // A tap counts as handled even in a mode where it selects nothing.
    return true;
}

void SimulationTool::setSmudgeSize(int size)
{
    m_smudgeTool->setSmudgeSize(size);
}

// Without an active render panel there is no view to convert with, and the point comes back
// unchanged.
Vector2 SimulationTool::viewToScene(const Vector2 &viewPoint) const
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    return panel ? panel->view().viewToScene(viewPoint) : viewPoint;
}

// Follows the active panel at the moment of the call and gives null when the context or the panel
// is gone. Methods that call it twice may therefore see different scenes if the active panel
// changes in between.
std::shared_ptr<Scene> SimulationTool::scene() const
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    return panel ? panel->scene() : nullptr;
}

// The returned pointer keeps the layer alive after the lock is released, but changes to the layer
// need a lock of their own.
std::shared_ptr<VirizSimulationLayer> SimulationTool::simulationLayer() const
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const std::shared_ptr<ContentLayer> content = scene ? scene->activeContentLayer() : nullptr;
    return content ? content->virizSimulationLayer() : nullptr;
}

// At least one closed stroke in the active design layer is enough; tags and existing fills play no
// part here. The reason is written only on refusal, so a caller has to set its own starting value.
bool SimulationTool::canActivateTool(int *reason)
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const SceneElement::List children = designChildren(scene.get());
    const bool hasOutline = std::any_of(children.cbegin(), children.cend(),
                                        [](const SceneElement::Pointer &child) {
                                            const std::shared_ptr<Stroke> stroke = asStroke(child);
                                            return stroke && stroke->path()->isClosed();
                                        });
    if (!hasOutline && reason)
        *reason = NoToothReason;
    return hasOutline;
}

// Prepares the scene in a fixed order: the layer first, then the outlines, then the mode, and last
// the missing fills. With no scene only the actions are enabled, and the mode stays as it was.
void SimulationTool::activate()
{
    const std::shared_ptr<Scene> scene = this->scene();
    {
        const SceneLock lock(scene);
        for (const std::shared_ptr<ToolContextAction> &action : contextActions())
            action->setEnabled(true);
    }
    if (!scene)
        return;
    {
        const SceneLock lock(scene);
        // Fills created further down map their outlines to scene coordinates, so the transforms
        // are brought up to date first.
        scene->updateTransforms();
        if (const std::shared_ptr<ContentLayer> content = scene->activeContentLayer()) {
            if (const std::shared_ptr<VirizSimulationLayer> layer = content->virizSimulationLayer()) {
                layer->activateSimulation();
            } else {
                // The layer is made on the first activation only. Registering it under the key as
                // well as adding it as a child is what lets a later activation find it and take
                // the branch above.
                const auto created = std::make_shared<VirizSimulationLayer>();
                connect(created.get(), &VirizSimulationLayer::effectValuesChanged, this,
                        &SimulationTool::effectValuesChanged);
                content->registerKey(created, SimulationLayerKey);
                content->addChild(created);
            }
        }
        // The outlines stay in the scene, but neither show in colour nor take the selection.
        const SceneElement::List children = designChildren(scene.get());
        for (const SceneElement::Pointer &child : children) {
            if (const auto fill = SimulationComponent::ofStroke(*child)) {
                fill->setActive(true, true);
                fill->setSelectable(true, true);
            }
            if (const std::shared_ptr<Stroke> stroke = asStroke(child)) {
                // Clicks should reach the fill rather than the outline around it. selectFillAt
                // still accepts a stroke hit and goes on to the fill of that stroke.
                stroke->setSelectable(false, true);
                if (!stroke->hasNoColor())
                    stroke->setTransparent(true);
            }
        }
    }
    // setToolMode returns early if the tool is already in FillsMode and would then leave an old
    // manipulator in the scene, so it is removed here in either case.
    removeTransformManip();
    setToolMode(FillsMode);
    addMissingSimulationComponents();
    Q_EMIT effectValuesChanged();
}

void SimulationTool::deactivate()
{
    for (const std::shared_ptr<ToolContextAction> &action : contextActions()) {
        action->setEnabled(false);
        action->setToggled(false);
    }
    // Going through setToolMode lets the mode being left clean up: the fills drop their selection
    // and manipulator, and smudge deactivates its inner tool.
    if (m_mode != InactiveMode)
        setToolMode(InactiveMode);
}

// Leaves the old mode, then enters the new one. Setting the current mode again does nothing and
// sends no signal. m_mode changes before the clean-up, so a slot that runs on selectionChanged
// already sees the new mode. Going from whitening to fills clears the selection on both sides and
// sends selectionChanged twice.
void SimulationTool::setToolMode(int mode)
{
    if (mode == m_mode)
        return;
    const int previous = m_mode;
    m_mode = mode;

    if (previous == WhiteningMode || previous == FillsMode) {
        // The fills lose their selection here so that the next mode does not start with a
        // manipulator on screen or send value changes to a fill picked earlier.
        clearFillSelection();
    } else if (previous == SmudgeMode && contextActions().size() > size_t(SmudgeAction)) {
        contextActions()[size_t(SmudgeAction)]->setToggled(false);
        m_smudgeTool->deactivate();
    }

    if (mode == WhiteningMode || mode == FillsMode) {
        const std::shared_ptr<Scene> scene = this->scene();
        {
            // The lock covers only the walk. clearFillSelection below takes its own and emits its
            // signal after releasing it.
            const SceneLock lock(scene);
            const SceneElement::List children = designChildren(scene.get());
            for (const SceneElement::Pointer &child : children) {
                if (const auto fill = SimulationComponent::ofStroke(*child))
                    fill->setSelectable(true, true);
            }
        }
        clearFillSelection();
    } else if (mode == SmudgeMode && contextActions().size() > size_t(SmudgeAction)) {
        contextActions()[size_t(SmudgeAction)]->setToggled(true);
        m_smudgeTool->activate();
    }
    Q_EMIT toolModeChanged();
}

// Fills

void SimulationTool::addMissingSimulationComponents()
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const std::shared_ptr<ContentLayer> content = scene ? scene->activeContentLayer() : nullptr;
    if (!content)
        return;
    const SceneElement::List children = designChildren(scene.get());
    for (const SceneElement::Pointer &child : children) {
        const std::shared_ptr<Stroke> stroke = asStroke(child);
        // Only a closed, tagged stroke without children gets a fill. Since a fill is added as a
        // child of its stroke, a repeated activation skips the strokes that were filled before.
        if (stroke && stroke->path()->isClosed() && stroke->children().isEmpty()
            && !stroke->toothTag().isEmpty()) {
            addSimulationComponentForStroke(content->tag(), stroke);
        }
    }
}

// Builds the texture path from the photo tag and the tooth tag, then finds or creates the fill.
// With photo tag 3 and tooth tag "11" the path ends in "/3/11.png". A tag that is not a plain name
// leaves the path empty, but the stroke still gets its fill.
void SimulationTool::addSimulationComponentForStroke(int photoTag, const std::shared_ptr<Stroke> &stroke)
{
    if (!stroke)
        return;
    SimulationtexTextureInfo info;
    const QString tag = stroke->toothTag();
    if (isPlainTag(tag)) {
        info.texturePath = QStringLiteral("%1/%2/%3.png")
                               .arg(m_teethTextureLocalPath, QString::number(photoTag), tag);
    } else {
        qCWarning(lcVellum) << "No tooth texture path from the tooth tag" << tag << "of stroke"
                            << stroke->elementId();
    }
    qCDebug(lcVellum).noquote() << "Add sim component with texture:" << info.texturePath;
    fillForStroke(stroke, info)->setActive(true, true);
}

// Returns the one fill of a stroke, looking in three places in turn: the children of the stroke,
// the fills directly in the content layer that name this stroke by id, and last a new one. The
// info is used only for a new fill, so an existing one keeps its texture.
std::shared_ptr<SimulationComponent> SimulationTool::fillForStroke(const std::shared_ptr<Stroke> &stroke,
                                                                   const SimulationtexTextureInfo &info)
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    // createFill reads the path and makeMaterialFill the bounds of the stroke, so its geometry is
    // refreshed before either runs.
    stroke->updateGeometry();

    // A fill is a child of its stroke; a tooth that got its tag after its fill keeps that fill.
    std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*stroke);
    if (!fill) {
        const std::shared_ptr<ContentLayer> content = scene ? scene->activeContentLayer() : nullptr;
        const SceneElement::List fills = content ? content->childrenOfType(SimulationComponentType)
                                                 : SceneElement::List();
        for (const SceneElement::Pointer &candidate : fills) {
            const auto other = std::static_pointer_cast<SimulationComponent>(candidate);
            if (other->associatedStrokeId() == stroke->elementId()) {
                fill = other;
                break;
            }
        }
    }
    if (!fill) {
        // The new fill joins the stroke only after createFill returns. While createFill asks
        // whether the design uses a photo, it therefore sees just the other fills.
        fill = createFill(stroke.get(), info);
        stroke->addChild(fill);
    }
    fill->setActive(true, true);
    return fill;
}

// Builds a fill whose mask is the outline in scene coordinates, wires its signals and gives it a
// photo or a material. The kind follows the fills already in the design, so the first fill of an
// empty design takes a material. The caller adds the fill to the stroke.
std::shared_ptr<SimulationComponent> SimulationTool::createFill(Stroke *stroke,
                                                                const SimulationtexTextureInfo &info)
{
    const auto fill = std::make_shared<SimulationComponent>(stroke->elementId(), info);
    fill->setOuterMaskColor(Color4ub(0, 0, 0, 0));

    Path mask;
    mask.assign(*stroke->path());
    // The mapping runs on the local copy, so the stroke keeps its points in its own coordinates.
    mask.forEachPoint([stroke](Vector2 &point) { point = stroke->mapToScene(point); });
    mask.setClosed(true);
    // Gives the mask the fixed number of points set by SimulationComponent, however many the drawn
    // outline has. Closing comes first, so that the stretch from the last point back to the first
    // is part of the path being resampled.
    mask.resample(SimulationComponent::MaskPathPoints);
    fill->addMaskPath(mask, {});

    fill->createTextureMixEffect();
    // The mask and the position are already in scene coordinates. Taking on the transform of the
    // parent stroke as well would apply it a second time.
    fill->setInheritParentTransform(false);
    fill->setNeedsPathUpdate(true);

    connect(fill.get(), &SimulationComponent::effectValuesChanged, this,
            &SimulationTool::effectValuesChanged);
    // connectStrokeSignals may have made this same connection before; the unique flag keeps
    // strokeWasModified from running twice for one change. The fill above is new, so its
    // connection needs no such flag.
    connect(stroke, &Stroke::strokeBoundsChanged, this, &SimulationTool::strokeWasModified,
            Qt::UniqueConnection);

    const Vector2 maskCenter = mask.boundingBox().center;
    if (isUsingUserPhoto())
        makePhotoFill(*fill, maskCenter);
    else
        makeMaterialFill(*fill, *stroke, maskCenter);
    return fill;
}

// The fill shows the photo the other fills show, laid over the photo sprite that shows it, with
// its anchor moved to the tooth.
void SimulationTool::makePhotoFill(SimulationComponent &fill, const Vector2 &maskCenter) const
{
    // These stay at zero if no photo sprite matches, because userPhotoPlacement then leaves its
    // arguments untouched.
    Vector2 scale(0.0f, 0.0f);
    Vector2 anchor(0.0f, 0.0f);
    Vector2 position(0.0f, 0.0f);
    float angle = 0.0f;
    userPhotoPlacement(scale, anchor, position, angle);

    fill.setWhitenedTexture({});
    fill.setHighlightsTexture({});
    fill.setWhitenedHighlightsTexture({});
    // createFill has already asked for a texture mix effect. This later call gives the fill the
    // whitening effect that whiteningValue, brightnessValue and resetWhitening look for on photo
    // fills.
    fill.createWhiteningEffect();
    const QString photo = userPhotoTexturePath();
    fill.setTiledTexture(new Texture2DSplit(TextureCacheCoordinator::CacheCoordinator(photo)));

    fill.setScale(Vector2(PhotoFillScale, PhotoFillScale));
    fill.setAnchor(anchor);
    fill.setPosition(position);
    fill.setAngle(angle);
    Vector2 center;
    Vector2 photoPosition;
    // The anchor is measured along the axes of the photo, so both points are turned back by its
    // angle before their difference is added. At angle 0, with the photo at (100, 50), the tooth
    // at (130, 70) and anchor (0, 0), the new anchor is (30, 20).
    maskCenter.rotated(-angle, center);
    position.rotated(-angle, photoPosition);
    fill.setAnchor(anchor - photoPosition + center);
}

// Places the fill on the tooth and loads the four shades of its material. It also writes the
// default folder back to the stroke if the stored one is refused, so the stroke then names the
// folder that is really in use.
void SimulationTool::makeMaterialFill(SimulationComponent &fill, Stroke &stroke,
                                      const Vector2 &maskCenter) const
{
    fill.setPosition(maskCenter);
    const GraphicsDevice *device = GraphicsDevice::instance();
    // With a content scale of 2 the fill gets 2 * 0.25 = 0.5; without a graphics device it gets
    // 0.25.
    fill.setUniformScale((device ? device->contentScale() : 1.0f) * MaterialFillScale);

    // The folder comes from the scene file: only a resource path is taken as one.
    QString folder = stroke.templateBasePath();
    if (!isResourcePath(folder)) {
        if (!folder.isEmpty()) {
            qCWarning(lcVellum) << "Replacing the material folder" << folder << "of stroke"
                                << stroke.elementId() << ": not a resource path";
        }
        folder = DefaultMaterialFolder;
        stroke.setTemplateBasePath(folder);
    }

    const QString tooth = QString::number(VirizSimulationLayer::materialToothNumber(stroke.toothTag()));
    for (const Shade &shade : Shades) {
        const QString path = QStringLiteral("%1/%2/%3%4.png")
                                 .arg(folder, QLatin1String(shade.folder), tooth, QStringLiteral("@2x"));
        const std::shared_ptr<Texture2D> texture =
            Texture2D::fromFile(path, FilterLinear, WrapClampToEdge);
        if (shade.assign)
            (fill.*shade.assign)(texture);
        else
            fill.setTexture(texture);
    }

    // A tooth drawn larger than its template shows a larger material; the default box of a
    // stroke that never had one is empty and leaves that axis alone.
    const Vector2 initial = stroke.initialBoundingBox().offset;
    const Vector2 current = stroke.localBounds().offset;
    // Each axis is handled alone: an outline that went from 40 to 60 in x and stayed at 50 in y
    // scales the material by 1.5 and 1. The factor multiplies the uniform scale set above.
    fill.scaleBy(Vector2(initial.x != 0.0f ? current.x / initial.x : 1.0f,
                         initial.y != 0.0f ? current.y / initial.y : 1.0f));
}

// Tiles mark a photo fill, and one such fill is enough. A design may hold both kinds, so this and
// isUsingMaterialTexture can be true together.
bool SimulationTool::isUsingUserPhoto() const
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const SceneElement::List children = designChildren(scene.get());
    return std::any_of(children.cbegin(), children.cend(), [](const SceneElement::Pointer &child) {
        const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*child);
        return fill && fill->tiledTexture();
    });
}

bool SimulationTool::isUsingMaterialTexture() const
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const SceneElement::List children = designChildren(scene.get());
    return std::any_of(children.cbegin(), children.cend(), [](const SceneElement::Pointer &child) {
        const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*child);
        // Material folders have to start with ":/", so the path of a material texture contains a
        // colon. setFillOrLayerValue applies the same test to a selected fill.
        return fill && fill->texture() && fill->texture()->sourcePath().contains(QLatin1Char(':'));
    });
}

// The first photo fill in child order decides; without one the path is null.
QString SimulationTool::userPhotoTexturePath() const
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const SceneElement::List children = designChildren(scene.get());
    for (const SceneElement::Pointer &child : children) {
        const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*child);
        if (fill && fill->tiledTexture())
            return tiledSourcePath(*fill);
    }
    return {};
}

// Finds the content photo that a fill shows by comparing source paths, and copies the placement of
// that sprite. The arguments change only on a match, so the caller has to initialise them. When
// several fills match, the last one in child order counts.
void SimulationTool::userPhotoPlacement(Vector2 &scale, Vector2 &anchor, Vector2 &position,
                                        float &angle) const
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const std::shared_ptr<ContentLayer> content = scene ? scene->activeContentLayer() : nullptr;
    if (!content)
        return;
    const std::shared_ptr<Sprite> primary = content->primaryPhoto();
    const std::shared_ptr<Sprite> secondary = content->secondaryPhoto();
    const auto shows = [](const std::shared_ptr<Sprite> &photo, const QString &source) {
        // The tile check keeps a photo without tiles from matching on an empty path.
        return photo && photo->tiledTexture() && tiledSourcePath(*photo) == source;
    };
    const SceneElement::List children = designChildren(scene.get());
    for (const SceneElement::Pointer &child : children) {
        const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*child);
        if (!fill || !fill->tiledTexture())
            continue;
        const QString source = tiledSourcePath(*fill);
        const std::shared_ptr<Sprite> photo =
            shows(primary, source) ? primary : (shows(secondary, source) ? secondary : nullptr);
        if (!photo)
            continue;
        scale = photo->scale();
        anchor = photo->anchor();
        position = photo->position();
        angle = photo->angle();
    }
}

// Signal wiring

void SimulationTool::connectSimulationComponents()
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const SceneElement::List children = designChildren(scene.get());
    for (const SceneElement::Pointer &child : children) {
        const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*child);
        if (!fill)
            continue;
        // The unique flag lets this method run again over the same fills, for instance after new
        // ones were added, without doubling their signals.
        connect(fill.get(), &SimulationComponent::effectValuesChanged, this,
                &SimulationTool::effectValuesChanged, Qt::UniqueConnection);
        connect(fill.get(), &SimulationComponent::simulationComponentCloned, this,
                &SimulationTool::simulationComponentCloned, Qt::UniqueConnection);
    }
}

// Builds a relay for texture updates: from the fill to its stroke, and from the stroke to the
// design layer. The fill link is made only if the stroke already has a fill at this point, so a
// fill added later needs another call.
void SimulationTool::connectStrokeSignals()
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const std::shared_ptr<DesignLayer> design = activeDesignLayer(scene.get());
    if (!design)
        return;
    const SceneElement::List children = design->children();
    for (const SceneElement::Pointer &child : children) {
        const std::shared_ptr<Stroke> stroke = asStroke(child);
        if (!stroke)
            continue;
        connect(stroke.get(), &Stroke::strokeBoundsChanged, this, &SimulationTool::strokeWasModified,
                Qt::UniqueConnection);
        connect(stroke.get(), &Stroke::simulationComponentTextureUpdated, design.get(),
                &DesignLayer::simulationComponentTextureUpdated, Qt::UniqueConnection);
        if (const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*stroke)) {
            connect(fill.get(), &SimulationComponent::simulationComponentTextureUpdated, stroke.get(),
                    &Stroke::simulationComponentTextureUpdated, Qt::UniqueConnection);
        }
    }
}

// Wires up the copy of a fill, found by its id among the design strokes. The copy has to be a
// child of its stroke by the time this runs, or nothing is connected. Connecting its own clone
// signal makes copies of copies arrive here too.
void SimulationTool::simulationComponentCloned(uint clonedSimComponentId)
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    const SceneElement::List children = designChildren(scene.get());
    for (const SceneElement::Pointer &child : children) {
        const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*child);
        if (!fill || fill->elementId() != clonedSimComponentId)
            continue;
        connect(fill.get(), &SimulationComponent::effectValuesChanged, this,
                &SimulationTool::effectValuesChanged, Qt::UniqueConnection);
        connect(fill.get(), &SimulationComponent::simulationComponentCloned, this,
                &SimulationTool::simulationComponentCloned, Qt::UniqueConnection);
        connect(fill.get(), &SimulationComponent::simulationComponentTextureUpdated, this,
                &SimulationTool::simulationComponentTextureWasUpdated, Qt::UniqueConnection);
    }
}

// Selection

void SimulationTool::selectFillAt(const Vector2 &point)
{
    // The old selection goes first, so a click that hits no fill leaves nothing selected.
    clearFillSelection();
    const std::shared_ptr<Scene> scene = this->scene();
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    if (!scene || !context)
        return;
    // The simulation layer stays alive while the selection runs, whatever the pick reaches.
    std::shared_ptr<VirizSimulationLayer> layer;
    std::shared_ptr<MaskLayer> mask;
    bool maskWasActive = false;
    {
        const SceneLock lock(scene);
        const std::shared_ptr<ContentLayer> content = scene->activeContentLayer();
        if (!content)
            return;
        layer = content->virizSimulationLayer();
        mask = content->maskLayer();
        if (mask) {
            // The earlier state is kept because the layer is switched back on only if it was on.
            // No return may be added between here and the end of the method, or the mask layer
            // would stay inactive.
            maskWasActive = mask->isActive();
            mask->setActive(false, false);
        }
    }
    DrawContext::ElementList hits;
    context->pickAtOfTypes(point, DrawContext::PickAll, hits,
                           {SimulationComponentType, StrokeType});
    // Each hit that leads to a fill replaces the selection before it, so the last one in the list
    // stays selected. A hit on an outline counts as a hit on its fill.
    for (const SceneElement::Pointer &hit : hits) {
        if (hit->elementType() == SimulationComponentType) {
            selectFill(std::static_pointer_cast<SimulationComponent>(hit));
        } else if (hit->elementType() == StrokeType) {
            if (const auto fill = SimulationComponent::ofStroke(*hit))
                selectFill(fill);
        }
    }
    if (mask && maskWasActive) {
        const SceneLock lock(scene);
        mask->setActive(true, false);
    }
}

// Makes the fill the selection of both the scene and the tool and puts a new manipulator on it.
// The signal is sent after the lock is released, so a slot that reads the scene does not run
// inside it.
void SimulationTool::selectFill(const std::shared_ptr<SimulationComponent> &fill)
{
    const std::shared_ptr<Scene> scene = this->scene();
    {
        const SceneLock lock(scene);
        if (scene)
            scene->setSelection({fill});
        m_selectedFill = fill;
        // The old manipulator must be taken out before the pointer is overwritten; otherwise it
        // would stay in the scene with nothing left here to remove it.
        removeTransformManip();
        if (scene && fill) {
            m_transformManip = std::make_shared<SimulationTransformManip>(fill);
            scene->addElement(m_transformManip);
            m_transformManip->invalidate();
            connect(m_transformManip.get(),
                    &SimulationTransformManip::transformManipInteractionStarted, this,
                    &SimulationTool::transformManipInteractionStarted);
            connect(m_transformManip.get(),
                    &SimulationTransformManip::transformManipInteractionFinished, this,
                    &SimulationTool::transformManipInteractionFinished);
        }
    }
    Q_EMIT selectionChanged();
}

// Only the selection of the scene is cleared during a drag. m_selectedFill is kept, because
// transformManipInteractionFinished uses it to select the fill again.
void SimulationTool::transformManipInteractionStarted()
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    if (scene)
        scene->clearSelection();
}

void SimulationTool::transformManipInteractionFinished()
{
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    if (scene && m_selectedFill)
        scene->select({m_selectedFill});
}

void SimulationTool::clearFillSelection()
{
    const std::shared_ptr<Scene> scene = this->scene();
    {
        const SceneLock lock(scene);
        // The scene selection is cleared only if this tool had a fill selected, so a selection
        // made elsewhere survives. The manipulator is removed and selectionChanged is sent in
        // either case.
        if (m_selectedFill) {
            m_selectedFill.reset();
            if (scene)
                scene->clearSelection();
        }
    }
    removeTransformManip();
    Q_EMIT selectionChanged();
}

void SimulationTool::removeTransformManip()
{
    if (!m_transformManip)
        return;
    const std::shared_ptr<Scene> scene = this->scene();
    const SceneLock lock(scene);
    if (scene)
        scene->removeElement(m_transformManip);
    // The pointer is dropped even when there is no scene to remove the element from.
    m_transformManip.reset();
}

// Whitening, lightness, brightness and highlights

float SimulationTool::whiteningValue() const
{
    // The shared value of the kind in use is the starting point, with photos ahead of materials. A
    // selected photo fill then replaces it with the value of its own effect.
    float value = isUsingUserPhoto() ? EffectWhitening::sharedWhitening()
                                     : EffectTextureMix::sharedWhitening();
    if (m_selectedFill) {
        if (const auto *effect = dynamic_cast<const EffectWhitening *>(m_selectedFill->effect().get()))
            value = effect->value2();
    }
    return value;
}

float SimulationTool::brightnessValue() const
{
    float value = isUsingUserPhoto() ? EffectWhitening::sharedLightness()
                                     : EffectTextureMix::sharedBrightness();
    if (m_selectedFill) {
        // The two effects keep brightness in different places: the texture mix in its second
        // value, the whitening effect in its third, since its second holds the whitening.
        const Effect *effect = m_selectedFill->effect().get();
        if (dynamic_cast<const EffectTextureMix *>(effect))
            value = effect->value2();
        else if (dynamic_cast<const EffectWhitening *>(effect))
            value = effect->value3();
    }
    return value;
}

float SimulationTool::highlightsValue() const
{
    return EffectTextureMix::sharedHighlights();
}

void SimulationTool::setWhiteningValue(float value)
{
    setFillOrLayerValue(value, &WhiteningLightnessCommand::setNewWhitening,
                        &EffectTextureMixCommand::setNewWhitening);
}

void SimulationTool::setBrightnessValue(float value)
{
    setFillOrLayerValue(value, &WhiteningLightnessCommand::setNewLightness,
                        &EffectTextureMixCommand::setNewBrightness);
}

// A selected fill takes the value itself, through the command of its kind. Otherwise the value
// goes to the simulation layer once for each kind of fill the design shows, both in one step.
void SimulationTool::setFillOrLayerValue(float value, WhiteningLightnessSetter photoSetter,
                                         TextureMixSetter materialSetter)
{
    const std::shared_ptr<VirizSimulationLayer> layer = simulationLayer();
    if (const std::shared_ptr<SimulationComponent> fill = m_selectedFill) {
        if (const std::shared_ptr<Texture2D> &texture = fill->texture()) {
            // A texture from another kind of path gets no command, and the tiles are not looked at
            // in that case.
            if (texture->sourcePath().contains(QLatin1Char(':'))) {
                const auto command = std::make_shared<EffectTextureMixCommand>(fill);
                ((*command).*materialSetter)(value);
                push(command);
            }
        } else if (fill->tiledTexture()) {
            const auto command = std::make_shared<WhiteningLightnessCommand>(fill);
            ((*command).*photoSetter)(value);
            push(command);
        }
        // A selection ends the call even if no command was pushed, so the other fills never change
        // while one is selected.
        return;
    }
    if (!layer)
        return;

    const bool photo = isUsingUserPhoto();
    const bool material = isUsingMaterialTexture();
    const std::shared_ptr<Scene> scene = this->scene();
    // Both kinds need a command each, so they are wrapped in a macro and one undo takes both back.
    // With a single kind, the one command is a step by itself. The conditions here and at the end
    // must stay the same, or the macro would be left open.
    if (photo && material) {
        const SceneLock lock(scene);
        scene->undoStack()->beginMacro(QStringLiteral("Whitening/Lightness && TextureMix"));
    }
    if (photo) {
        const auto command = std::make_shared<WhiteningLightnessCommand>(layer);
        ((*command).*photoSetter)(value);
        push(command);
    }
    if (material) {
        const auto command = std::make_shared<EffectTextureMixCommand>(layer);
        ((*command).*materialSetter)(value);
        push(command);
    }
    if (photo && material) {
        const SceneLock lock(scene);
        scene->undoStack()->endMacro();
    }
}

void SimulationTool::setHighlightsValue(float value)
{
    // Highlights exist only in the texture mix command, so unlike setFillOrLayerValue there is no
    // photo branch. Without a selection or a layer nothing is pushed.
    std::shared_ptr<EffectTextureMixCommand> command;
    if (m_selectedFill) {
        command = std::make_shared<EffectTextureMixCommand>(m_selectedFill);
    } else if (const std::shared_ptr<VirizSimulationLayer> layer = simulationLayer()) {
        command = std::make_shared<EffectTextureMixCommand>(layer);
    } else {
        return;
    }
    command->setNewHighlights(value);
    push(command);
}

void SimulationTool::beginWhiteningInteraction()
{
    // Starting needs a scene, while endWhiteningInteraction ends the drag without checking for
    // one.
    const std::shared_ptr<Scene> scene = this->scene();
    if (scene)
        m_whiteningDrag.begin(scene, QStringLiteral("Whitening/Lightness"));
}

void SimulationTool::endWhiteningInteraction()
{
    m_whiteningDrag.end();
}

// Puts the layer and the fills with a known effect back to neutral values as one undo step,
// whatever is selected. The layer command sets only the brightness; each fill gets its own
// command, which also covers whitening and, for materials, highlights.
void SimulationTool::resetWhitening()
{
    const std::shared_ptr<Scene> scene = this->scene();
    if (!scene)
        return;
    std::shared_ptr<EffectTextureMixCommand> layerCommand;
    if (const std::shared_ptr<VirizSimulationLayer> layer = simulationLayer()) {
        layerCommand = std::make_shared<EffectTextureMixCommand>(layer);
        layerCommand->setNewBrightness(NeutralBrightness);
    }

    // The lock is held until the macro is closed, and push locks the same scene again meanwhile,
    // so SceneLock has to allow nesting on one thread.
    const SceneLock lock(scene);
    UndoStack *stack = scene->undoStack();
    stack->beginMacro(QStringLiteral("Reset Whitening"));
    if (layerCommand)
        push(layerCommand);
    const SceneElement::List children = designChildren(scene.get());
    for (const SceneElement::Pointer &child : children) {
        const std::shared_ptr<SimulationComponent> fill = SimulationComponent::ofStroke(*child);
        // A stroke without a fill gives a null effect. Both casts then fail and the stroke is
        // skipped without a check of its own.
        const Effect *effect = fill ? fill->effect().get() : nullptr;
        if (dynamic_cast<const EffectTextureMix *>(effect)) {
            const auto command = std::make_shared<EffectTextureMixCommand>(fill);
            command->setNewBrightness(NeutralBrightness)
                .setNewHighlights(NeutralHighlights)
                .setNewWhitening(NeutralWhitening);
            push(command);
        } else if (dynamic_cast<const EffectWhitening *>(effect)) {
            const auto command = std::make_shared<WhiteningLightnessCommand>(fill);
            command->setNewLightness(NeutralBrightness).setNewWhitening(NeutralWhitening);
            push(command);
        }
    }
    stack->endMacro();
}

// The common way onto the undo stack for the value setters. Without a scene the command is
// dropped, and the stack is reached only under the lock.
void SimulationTool::push(const std::shared_ptr<UndoCommand> &command) const
{
    const std::shared_ptr<Scene> scene = this->scene();
    if (!scene)
        return;
    const SceneLock lock(scene);
    scene->undoStack()->push(command);
}

} // namespace LibVellum
