/*
 * Creates, places and removes the caliper of the measure tool. Activation or a mode change builds
 * a caliper with the look of the current mode and puts it into the measures layer of the active
 * content layer. While it exists, its handlesMoved signal feeds the remembered ruler positions,
 * which the next ruler caliper starts from. The positions outlive the caliper because the tool
 * holds them.
 */
#include "tools/ScaleCalibrationTool.h"

#include "render/TextureRegistry.h"
#include "scene/ContentLayer.h"
#include "scene/Layer.h"
#include "scene/ScaleCaliper.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/ToolManager.h"

namespace LibVellum {

namespace {

constexpr int MeasureToolType = 102;
constexpr float ShortestSpan = 1.0f;

// The handle images and their anchors of one mode.
struct CaliperLook
{
    int leftTextureKey;
    int rightTextureKey;
    Vector2 anchorA;
    Vector2 anchorB;
};

constexpr CaliperLook ScaleLook{103, 104, Vector2(24.0f, -47.0f), Vector2(-24.0f, -47.0f)};
constexpr CaliperLook RulerLook{105, 106, Vector2(21.5f, -45.0f), Vector2(-21.5f, -45.0f)};

// Null as soon as the context, its active panel or the panel's scene is absent.
std::shared_ptr<Scene> activeScene(const std::weak_ptr<DrawContext> &drawContext)
{
    const std::shared_ptr<DrawContext> context = drawContext.lock();
    const std::shared_ptr<RenderPanel> panel = context ? context->activeRenderPanel() : nullptr;
    return panel ? panel->scene() : nullptr;
}

} // namespace

ScaleCalibrationTool::ScaleCalibrationTool(const QString &name, ToolManager *manager)
    : AbstractTool(name, manager ? manager->drawContext() : std::weak_ptr<DrawContext>())
{
}

ScaleCalibrationTool::~ScaleCalibrationTool() = default;

int ScaleCalibrationTool::toolType() const
{
    return MeasureToolType;
}

bool ScaleCalibrationTool::isMeasureTool() const
{
    return true;
}

void ScaleCalibrationTool::activate()
{
    createCaliper();
    if (m_caliper)
        m_caliper->setLength(m_caliperLength);
}

void ScaleCalibrationTool::deactivate()
{
    removeCaliper();
    // The next activation makes a ruler unless setCaliperMode() is called first, although a new
    // tool starts in scale mode.
    m_mode = RulerMode;
}

void ScaleCalibrationTool::setCaliperMode(int mode)
{
    if (mode == m_mode)
        return;
    // With no caliper to replace, the mode is only noted for the next createCaliper().
    if (!m_caliper) {
        m_mode = mode;
        return;
    }
    removeCaliper();
    m_mode = mode;
    createCaliper();
}

void ScaleCalibrationTool::setDefaultHandlePositions(const Vector2 &point1, const Vector2 &point2)
{
    m_defaultPoint1 = point1;
    m_defaultPoint2 = point2;
}

// An existing caliper must be removed first, as setCaliperMode() does, because m_caliper is
// overwritten here without taking the old one out of its layer.
void ScaleCalibrationTool::createCaliper()
{
    // Any mode other than RulerMode gets the scale look.
    const CaliperLook &look = m_mode == RulerMode ? RulerLook : ScaleLook;
    const TextureRegistry *registry = TextureRegistry::instance();
    const std::shared_ptr<Scene> scene = activeScene(drawContext());

    m_caliper = std::make_shared<ScaleCaliper>(m_mode == RulerMode ? 1 : 0, ShortestSpan);
    m_caliper->buildParts(registry->texture(look.leftTextureKey, 0),
                          registry->texture(look.rightTextureKey, 0),
                          registry->texture(TextureRegistry::MoveHandleTextureKey, 0), look.anchorA, look.anchorB);
    m_caliper->setLength(m_caliperLength);
    connect(m_caliper.get(), &ScaleCaliper::handlesMoved, this,
            &ScaleCalibrationTool::rememberHandlePositions);
    m_caliper->setKey(m_caliperKey);

    const SceneLock lock(scene);
    if (const std::shared_ptr<ContentLayer> content = scene ? scene->activeContentLayer() : nullptr)
        content->measuresLayer()->addChild(m_caliper);

    // A remembered point 1 of (0, 0) means that nothing is remembered yet, and then both handles
    // take the default positions. Scale mode uses the defaults every time.
    const bool remembered = m_mode == RulerMode && !Vector2::fuzzyEquals(m_rememberedPoint1, Vector2());
    // Point 1 goes to the second handle and point 2 to the first; firstScalePoint() and
    // secondScalePoint() read them back the same way round.
    m_caliper->moveSecondHandle(remembered ? m_rememberedPoint1 : m_defaultPoint1, false);
    m_caliper->moveFirstHandle(remembered ? m_rememberedPoint2 : m_defaultPoint2, false);
}

void ScaleCalibrationTool::removeCaliper()
{
    if (!m_caliper)
        return;
    const SceneLock lock(activeScene(drawContext()));
    // Asks the caliper for its parent, since the active content layer may have changed after the
    // caliper was added.
    if (const SceneElement::Pointer layer = m_caliper->parent())
        layer->removeChild(m_caliper);
    // caliper() lets others share ownership, so the object may outlive the reset below;
    // disconnected, it can no longer change the remembered positions.
    disconnect(m_caliper.get(), nullptr, this, nullptr);
    m_caliper.reset();
}

void ScaleCalibrationTool::rememberHandlePositions(QPointF p1, QPointF p2)
{
    // Moves of the scale handles must not replace the positions kept for the ruler.
    if (m_mode != RulerMode)
        return;
    m_rememberedPoint1 = Vector2(float(p1.x()), float(p1.y()));
    m_rememberedPoint2 = Vector2(float(p2.x()), float(p2.y()));
}

Vector2 ScaleCalibrationTool::firstScalePoint() const
{
    return m_caliper ? m_caliper->secondHandlePosition() : m_defaultPoint1;
}

Vector2 ScaleCalibrationTool::secondScalePoint() const
{
    return m_caliper ? m_caliper->firstHandlePosition() : m_defaultPoint2;
}

void ScaleCalibrationTool::contextActionTriggered(int)
{
}

void ScaleCalibrationTool::touchesBegan(const TouchPointList &)
{
}

void ScaleCalibrationTool::touchesMoved(const TouchPointList &)
{
}

void ScaleCalibrationTool::touchesEnded(const TouchPointList &)
{
}

void ScaleCalibrationTool::touchesCancelled(const TouchPointList &)
{
}

} // namespace LibVellum
