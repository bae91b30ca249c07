/*
 * Draws a scene element that shows a magnified, live picture of the scene around one point. Moving
 * the point only marks the picture stale; prepareResources() redraws it into an offscreen buffer
 * through the loupe's own draw context and panel, and render() later puts that buffer on the
 * canvas as one masked quad. The redraw borrows the scene and the device from the main draw
 * context, so it ends by giving back the render target, the pass flags and the main camera's
 * layout.
 */
#include "tools/MagnifierLoupe.h"

#include "render/GpuProgram.h"
#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "render/RenderBuffer.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/TextureRegistry.h"
#include "scene/Matrix4.h"
#include "scene/Meshing.h"
#include "scene/Scene.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QRect>

namespace LibVellum {

namespace {

const Color4ub LoupeBackground(112, 128, 144, 255);

// Sets the magnifier-pass flag of both draw contexts and hides the loupe for the pass.
class MagnifierPass
{
public:
    MagnifierPass(DrawContext *main, DrawContext *loupe, SceneElement &element)
        : m_main(main)
        , m_loupe(loupe)
        , m_element(element)
    {
        setFlags(true);
        m_element.setActive(false, true);
    }
    // Writes fixed values, not remembered ones: the loupe ends up active and both flags cleared. A
    // pass therefore expects an active loupe and must not be nested in another.
    ~MagnifierPass()
    {
        m_element.setActive(true, true);
        setFlags(false);
    }
    MagnifierPass(const MagnifierPass &) = delete;
    MagnifierPass &operator=(const MagnifierPass &) = delete;

private:
    void setFlags(bool on)
    {
        if (m_main)
            m_main->setMagnifierPass(on);
        m_loupe->setMagnifierPass(on);
    }

    // Borrowed pointers that must outlive the pass. The main context may be null, the loupe's may
    // not.
    DrawContext *m_main;
    DrawContext *m_loupe;
    SceneElement &m_element;
};

} // namespace

// Raised once in setUp(), which both constructors call, and lowered in the destructor.
std::atomic<int> MagnifierLoupe::s_loupeCount{0};

MagnifierLoupe::MagnifierLoupe(int width, int height, float contentScale,
                               const TextureRegistry *registry)
{
    // The size must be set before setUp(), which reads width() and height() to size the buffer.
    setSize(width, height);
    setInheritParentTransform(false);
    setUp(contentScale, registry);
}

MagnifierLoupe::MagnifierLoupe()
{
    setSize(DefaultSide, DefaultSide);
    setUp(1.0f, TextureRegistry::instance());
}

// Without a registry the mask and frame textures stay null.
void MagnifierLoupe::setUp(float contentScale, const TextureRegistry *registry)
{
    if (registry) {
        m_maskTexture = registry->texture(MaskTextureKey, 0);
        m_frameTexture = registry->texture(FrameTextureKey, 0);
    }
    setDrawSpace(DeviceSpace);
    m_contentScale = contentScale;
    m_drawContext = std::make_shared<DrawContext>(2);
    m_drawContext->setContentScaleFactor(contentScale);
    m_panel = std::make_shared<RenderPanel>();
    m_drawContext->addRenderPanel(m_panel);
    // The GL objects, and with them the texture the loupe shows, are made at the first draw,
    // when a context is current.
    m_buffer = RenderBuffer::createTextureDepth(width(), height(), FilterLinear);
    // The buffer's rows run bottom-up.
    setScale({1.0f, -1.0f});
    setSelectable(false, true);
    ++s_loupeCount;
}

MagnifierLoupe::~MagnifierLoupe()
{
    --s_loupeCount;
}

bool MagnifierLoupe::anyExists()
{
    return s_loupeCount.load() > 0;
}

int MagnifierLoupe::elementType() const
{
    return MagnifierLoupeType;
}

bool MagnifierLoupe::tracksModifications() const
{
    return false;
}

void MagnifierLoupe::setMagnifiedPoint(const Vector2 &scenePoint)
{
    // Nothing is drawn here, so several moves between two frames cost a single redraw.
    m_magnifiedPoint = scenePoint;
    m_viewOutOfDate = true;
    bumpTransformVersion();
}

// Falls back to 1 when the loupe has no scene, the scene no draw context, or the context no active
// panel.
float MagnifierLoupe::mainZoom() const
{
    DrawContext *context = scene() ? scene()->drawContext() : nullptr;
    const std::shared_ptr<RenderPanel> main = context ? context->activeRenderPanel() : nullptr;
    return main ? main->view().zoom() : 1.0f;
}

void MagnifierLoupe::prepareResources(const std::shared_ptr<RenderPanel> &panel)
{
    Sprite::prepareResources(panel);
    renderMagnifiedView();
}

void MagnifierLoupe::renderMagnifiedView()
{
    if (!m_viewOutOfDate || !scene())
        return;
    // Cleared before any drawing, so a call that gets back here during the passes below returns at
    // once instead of rendering again.
    m_viewOutOfDate = false;
    Scene *owner = scene();
    DrawContext *mainContext = owner->drawContext();
    const std::shared_ptr<RenderPanel> mainPanel =
        mainContext ? mainContext->activeRenderPanel() : nullptr;
    if (!mainPanel)
        return;

    m_panel->setScene(mainPanel->scene());
    // Works on a copy; the main panel keeps its own position and zoom.
    SceneView view = mainPanel->view();
    m_panel->setRect(QRect(0, 0, width(), height()));
    // A smaller zoom means fewer scene units per pixel: at main zoom 3 the loupe uses 0.5 * 3 =
    // 1.5 and shows everything twice as large.
    const float zoom = m_zoomFactor * mainPanel->view().zoom();
    view.setPosition(m_magnifiedPoint, false);
    view.setZoom(zoom, false);
    m_panel->setView(view);
    m_drawContext->setRenderPanel(m_panel, 0);

    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device)
        return;
    {
        // The loupe's draw context runs the scene's frame step for its own panel before it
        // draws the panel into the buffer.
        const MagnifierPass pass(mainContext, m_drawContext.get(), *this);
        RenderBuffer *previous = device->currentRenderTarget();
        // Happens on the first redraw only. render() draws nothing until this has made the buffer
        // and set the texture.
        if (!m_buffer->isCreated()) {
            m_buffer->create();
            setTexture(m_buffer->texture());
        }
        m_drawContext->renderPanelsInto(m_magnifiedPoint, zoom, m_buffer.get(), LoupeBackground,
                                        DrawContext::SceneSpaceBit | DrawContext::ViewSpaceBit);
        // The target is bound again while the pass is still open; the closing brace then clears
        // the flags and reactivates the loupe, so the main draw below runs in the normal state.
        device->bindRenderTarget(previous);
    }
    // Everything the pass laid out for the loupe's camera goes back to the main camera before
    // the main picture is drawn; this also makes the main draw context the scene's again.
    owner->draw(mainContext, mainPanel);
}

void MagnifierLoupe::render(RenderBuffer *)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device || !texture() || !m_buffer->isCreated())
        return;
    // Scales the quad with the main zoom. For a height of 220, main zoom 2 and a position y of
    // 300, s is 1, the translation y is 300 - 220 = 80 and the vertical scale is -220. The
    // negative scale flips the picture because the buffer's rows run bottom-up.
    const float s = scene() ? MagnificationZoomFactor * mainZoom() : MagnificationZoomFactor;
    const Vector2 point = position();
    const Matrix4 model =
        Matrix4::fromTransform(Matrix4::fromTranslation(point.x, point.y - float(height()) * s, 0),
                               Matrix4::fromScale(float(width()) * s, -float(height()) * s, 1));

    // Program, view matrix and colour are saved here and put back at the end. Texture units 1 and
    // 2 are emptied rather than restored, and unit 0 and the pending blend keep the loupe's
    // values, so later drawing has to set its own.
    GpuProgram *formerProgram = GraphicsDevice::currentProgram();
    const Matrix4 formerMatrix = device->viewMatrix();
    const Color4ub formerColor = device->color();
    Meshing::bindSharedBuffers();
    device->setColor(color());
    device->setPendingBlend(BlendAlpha);
    device->setViewMatrix(model);
    device->setTexture0(m_buffer->texture());
    device->setTexture1(m_maskTexture);
    device->bindTexture(2, m_frameTexture);
    // Draws the four vertices of the shared buffers bound above, with the picture on unit 0, the
    // mask on unit 1 and the frame on unit 2.
    device->shaders()->drawMagnifier(GL_TRIANGLE_STRIP, 0, 4);
    device->bindTexture(2, nullptr);
    device->setTexture1(nullptr);
    device->setViewMatrix(formerMatrix);
    device->setColor(formerColor);
    GraphicsDevice::setCurrentProgram(formerProgram);
}

} // namespace LibVellum
