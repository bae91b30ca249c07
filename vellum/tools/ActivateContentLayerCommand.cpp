/*
 * Redo and undo run the same routine, which moves the render panel to a photo tag; only the tag
 * differs. The active tool is deactivated first, then the scene is changed under its lock, and the
 * tool is activated again once that lock is released. Two tags are in play on the way: a mapped
 * one that picks the content layer and the raw one that picks what is shown of it.
 */
#include "tools/ActivateContentLayerCommand.h"

#include "render/VellumItem.h"
#include "scene/ContentLayer.h"
#include "scene/GuidesLayer.h"
#include "scene/ProportionGuide.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "tools/AbstractTool.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/ToolManager.h"
#include "tools/ViewControllerInterface.h"

#include <QLoggingCategory>

namespace LibVellum {

namespace {

// A photo switch is the user's action on a page, so it is logged with the application's.
Q_LOGGING_CATEGORY(lcPhotoSwitch, "gmr", QtDebugMsg)

constexpr int FrontalTag = 0;
constexpr int RetractedTag = 1;
constexpr int OcclusalTag = 2;
constexpr int TwelveOClockTag = 3;
constexpr int NoTag = -1;

bool isSmilePhoto(int tag)
{
    return tag == FrontalTag || tag == RetractedTag;
}

// Null when the controller's render item is no VellumItem or has no tool manager, so callers test
// the result.
std::shared_ptr<AbstractTool> activeToolOf(const ViewControllerInterface &controller)
{
    const auto *item = qobject_cast<VellumItem *>(controller.renderItem().value<QObject *>());
    const ToolManager *manager = item ? item->toolManager() : nullptr;
    return manager ? manager->activeTool() : nullptr;
}

void makePhotoUnselectable(const std::shared_ptr<Sprite> &photo)
{
    if (photo)
        photo->setSelectable(false, true);
}

} // namespace

ActivateContentLayerCommand::ActivateContentLayerCommand(QObject *viewController,
                                                         const std::weak_ptr<DrawContext> &drawContext,
                                                         int newTag, int panelIndex)
    : m_drawContext(drawContext)
    , m_viewController(viewController)
    , m_newTag(newTag)
    , m_panelIndex(panelIndex)
{
    // Read here, before any redo has changed the photo. Without a controller the tag stays -1.
    if (const ViewControllerInterface *controller = this->controller())
        m_oldTag = controller->activePhotoTag();
}

ActivateContentLayerCommand::~ActivateContentLayerCommand() = default;

void ActivateContentLayerCommand::redo()
{
    switchTo(m_newTag);
}

void ActivateContentLayerCommand::undo()
{
    switchTo(m_oldTag);
}

ViewControllerInterface *ActivateContentLayerCommand::controller() const
{
    return qobject_cast<ViewControllerInterface *>(m_viewController.data());
}

void ActivateContentLayerCommand::switchTo(int tag)
{
    ViewControllerInterface *controller = this->controller();
    if (!controller)
        return;
    // Tag 1 becomes 0, while 2, 3 and -1 pass unchanged. Layer lookups use this value; the scene's
    // active photo tag keeps the raw one, which is what tells retracted from frontal.
    const int effectiveTag = isSmilePhoto(tag) ? FrontalTag : tag;
    qCDebug(lcPhotoSwitch).nospace() << "Set active layer tag: " << effectiveTag;

    // The tool lets go of the old content layer first and binds to the new one afterwards.
    if (const std::shared_ptr<AbstractTool> tool = activeToolOf(*controller))
        tool->deactivate();

    bool startSetup = false;
    const std::shared_ptr<DrawContext> drawContext = m_drawContext.lock();
    // A panel index outside the panels answers no panel (logged), so nothing of a scene runs.
    const std::shared_ptr<RenderPanel> panel = drawContext ? drawContext->renderPanel(m_panelIndex) : nullptr;
    if (const std::shared_ptr<Scene> scene = panel ? panel->scene() : nullptr) {
        const SceneLock lock(scene);
        std::shared_ptr<ContentLayer> layer = scene->findContentLayerByTag(effectiveTag);
        // Only tags from 2 up get a missing layer built; for tags 0 and 1 the layer may stay null.
        // Setup is wanted only for a layer just built for tag 2 or 3: a later switch to tag 2
        // finds the layer and skips it.
        if (!layer && tag >= OcclusalTag) {
            layer = controller->createContentLayerForPhoto(m_panelIndex, effectiveTag);
            startSetup = controller->supportsContentLayerSetup()
                         && (tag == OcclusalTag || tag == TwelveOClockTag);
        }
        if (layer) {
            if (const std::shared_ptr<GuidesLayer> guides = layer->guidesLayer()) {
                if (const auto proportion = std::dynamic_pointer_cast<ProportionGuide>(
                        guides->findChildByKey(GuidesLayer::ProportionGuideKey)))
                    proportion->setFollowVirizCurve(isSmilePhoto(tag));
            }
        }
        if (tag != NoTag) {
            scene->setActiveContentLayerByTag(effectiveTag);
            controller->showLayersForPhotoTag(layer, tag);
            scene->setActivePhotoTag(tag);
            if (layer) {
                makePhotoUnselectable(layer->primaryPhoto());
                makePhotoUnselectable(layer->secondaryPhoto());
            }
        } else {
            // Undo comes here when no photo was active at construction.
            controller->deactivateContentLayers(m_panelIndex);
            scene->setActivePhotoTag(NoTag);
        }
    }

    // The scene lock ended with the block above, so the tool, the setup and the change notice all
    // run without this command holding it.
    if (const std::shared_ptr<AbstractTool> tool = activeToolOf(*controller))
        tool->activate();
    if (startSetup)
        controller->startContentLayerSetup();
    controller->onActiveContentLayerChanged();
}

} // namespace LibVellum
