#include "tools/SmudgeTool.h"

#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/StrokeEditManip.h"
#include "tools/ToolManager.h"

namespace LibVellum {

SmudgeTool::SmudgeTool(const QString &name, ToolManager *toolManager)
    : AbstractTool(name, toolManager->drawContext())
    , m_toolManager(toolManager)
{
}

SmudgeTool::~SmudgeTool() = default;

int SmudgeTool::toolType() const
{
    return 101;
}

bool SmudgeTool::wantsRawMouse(const MouseInputEvent &) const
{
    return true;
}

bool SmudgeTool::wantsRawTouches(const TouchPointList &) const
{
    return true;
}

void SmudgeTool::activate()
{
    m_macroOpen = false;
    m_moved = false;
    m_activeTouchId = 0;
    m_currentStrokeId = NoStroke;
    m_startPointId = MousePointer;
}

void SmudgeTool::deactivate()
{
    const std::shared_ptr<DrawContext> context = drawContext().lock();
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    const std::shared_ptr<Scene> scene = panel ? panel->scene() : nullptr;
    if (!scene)
        return;
    {
        const SceneLock lock(scene);
        const std::shared_ptr<ContentLayer> content = scene->activeContentLayer();
        const SceneElement::List manipulators =
            content ? content->childrenOfType(StrokeEditManipType) : SceneElement::List();
        if (!manipulators.isEmpty()
            && std::dynamic_pointer_cast<StrokeEditManip>(manipulators.constFirst())) {
            scene->removeElement(manipulators.constFirst());
        }
    }
    m_toolManager->deactivateMagnifier();
}

void SmudgeTool::contextActionTriggered(int)
{
}

void SmudgeTool::touchesBegan(const TouchPointList &)
{
}

void SmudgeTool::touchesMoved(const TouchPointList &)
{
}

void SmudgeTool::touchesEnded(const TouchPointList &)
{
}

void SmudgeTool::touchesCancelled(const TouchPointList &)
{
}

} // namespace LibVellum
