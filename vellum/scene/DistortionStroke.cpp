#include "scene/DistortionStroke.h"

#include "render/GraphicsDevice.h"
#include "render/OffscreenRender.h"
#include "render/RenderBuffer.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/VellumLogging.h"
#include "scene/BrushDefinitionV2.h"
#include "scene/ContentLayer.h"
#include "scene/Meshing.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Sprite.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <utility>
#include <vector>

namespace LibVellum {

namespace {

// No capture yet: any clock reading lies far enough after it.
constexpr qint64 NoCapture = std::numeric_limits<qint64>::min();
std::atomic<qint64> s_lastCaptureTime{NoCapture};
// Read and set on the GUI thread, like the captures.
std::function<qint64()> s_clock;

// The background of a picture wherever the photo does not cover it.
constexpr Color4ub CaptureClearColor{112, 128, 144, 255};

// Shared by every capture, made at the first one. Captures run on the GUI thread inside a frame;
// while one runs, the updates it causes must not start another.
std::unique_ptr<DrawContext> s_captureContext;
bool s_capturing = false;

} // namespace

DistortionStroke::DistortionStroke(int meshingType)
    : Stroke(meshingType)
    , m_captureScene(std::make_shared<Scene>())
{
    m_captureScene->newContentLayer();
    setDepth(Meshing::nextDistortionDepth());
}

DistortionStroke::~DistortionStroke() = default;

int DistortionStroke::elementType() const
{
    return DistortionStrokeType;
}

bool DistortionStroke::hasPicture() const
{
    return brush() && brush()->texture && brush()->texture != Texture2D::defaultTexture();
}

void DistortionStroke::render(RenderBuffer *buffer)
{
    if (hasPicture())
        Stroke::render(buffer);
}

void DistortionStroke::Update(const std::shared_ptr<const RenderPanel> &panel,
                              const DrawContext *context)
{
    // An offscreen render of the photo's own scene waits: the picture comes with an on-screen
    // frame.
    if (!s_capturing && !(context && context->isOffscreen()) && isCaptureDue())
        capture(parentPhoto(), panel, context);
    Stroke::Update(panel, context);
}

void DistortionStroke::capture(const std::shared_ptr<Sprite> &photo,
                               const std::shared_ptr<const RenderPanel> &panel,
                               const DrawContext *context)
{
    GraphicsDevice *device = GraphicsDevice::instance();
    const BrushDefinitionV2 &placement = *brush();
    const int width = placement.textureWidth;
    const int height = placement.textureHeight;

    s_capturing = true;
    const float angle = photo->angle();
    const Vector2 position = photo->position();
    const Vector2 anchor = photo->anchor();
    const Vector2 scale = photo->scale();

    if (!s_captureContext) {
        s_captureContext = std::make_unique<DrawContext>();
        s_captureContext->setContentScaleFactor(1.0f);
        s_captureContext->addRenderPanel(std::make_shared<RenderPanel>());
    }

    // Registering the photo with the capture scene takes it out of its own tree; it goes back to
    // the same parent at the same index, so the drawing order of the design stays as it was.
    Scene *ownScene = photo->scene();
    const std::shared_ptr<ContentLayer> ownLayer =
        ownScene ? ownScene->activeContentLayer() : nullptr;
    const SceneElement::Pointer owner = photo->parent();
    const int ownerIndex = owner ? int(owner->children().indexOf(photo)) : -1;
    const bool layerWasModified = ownLayer && ownLayer->isModified();
    const bool ownerWasModified = owner && owner->isModified();
    {
        const SceneLock lock(m_captureScene);
        m_captureScene->addElement(photo);
    }
    s_captureContext->renderPanel(0)->setScene(m_captureScene);
    const bool photoWasModified = photo->isModified();
    const Color4ub color = photo->color();
    // Setting the photo's colour shows or hides all its strokes; the ones hidden before (the
    // smudges of a simulation that is off) stay hidden.
    struct ChildState
    {
        SceneElement::Pointer child;
        bool active;
        bool modified;
    };
    std::vector<ChildState> childStates;
    for (const SceneElement::Pointer &child : photo->children())
        childStates.push_back({child, child->isActive(), child->isModified()});

    photo->setAnchor(placement.textureCenter);
    photo->setPosition(Vector2(0.0f, 0.0f));
    photo->rotateBy(-placement.textureRotation);
    photo->scaleBy(Vector2(placement.textureZoom, placement.textureZoom));
    photo->setColor(Color4ub::White, false);

    const std::unique_ptr<RenderBuffer> target =
        RenderBuffer::createTextureDepth(width, height, FilterLinear);
    setOffscreenRender(true);
    const QByteArray pixels =
        s_captureContext->renderPanelToImage(Vector2(0.0f, 0.0f), 1.0f, target.get(), photo,
                                             CaptureClearColor, DrawContext::SceneSpaceBit);
    recordCapture(clockMilliseconds());
    if (pixels.size() == qsizetype(width) * height * 4) {
        brush()->texture = Texture2D::fromPixels(GL_RGBA, pixels.constData(), width, height,
                                                 FilterNearest, WrapClampToEdge);
    } else {
        qCWarning(lcVellum) << "A distortion stroke could not capture its photo";
    }

    photo->setColor(color, false);
    for (const ChildState &state : childStates) {
        state.child->setActive(state.active, false);
        if (!state.modified)
            state.child->clearModified();
    }
    photo->setScale(scale);
    photo->setAngle(angle);
    photo->setAnchor(anchor);
    photo->setPosition(position);

    {
        const SceneLock lock(m_captureScene);
        // The capture updated the photo and its strokes for the capture camera: this frame
        // draws them for the panel again.
        m_captureScene->draw(const_cast<DrawContext *>(context),
                             std::const_pointer_cast<RenderPanel>(panel));
        m_captureScene->unregisterElement(photo);
        // That walk gave the capture layer the panel's scene, which may not outlive this stroke.
        m_captureScene->activeContentLayer()->setScene(m_captureScene.get(), false);
    }
    if (owner)
        owner->insertChild(photo, ownerIndex);
    else
        photo->setScene(ownScene, false);
    if (ownLayer)
        ownLayer->ensureStandardLayers();

    // The capture is no change of the document.
    if (ownLayer && !layerWasModified)
        ownLayer->clearModified();
    if (owner && !ownerWasModified)
        owner->clearModified();
    if (!photoWasModified)
        photo->clearModified();

    if (panel && context) {
        const QRect rect = panel->rect();
        const float contentScale = context->contentScaleFactor();
        device->setViewport(int(float(rect.x()) * contentScale),
                            int(float(rect.y()) * contentScale),
                            int(float(rect.width()) * contentScale),
                            int(float(rect.height()) * contentScale));
    }
    setOffscreenRender(false);
    s_capturing = false;
}

void DistortionStroke::releaseCaptureContext()
{
    s_captureContext.reset();
}

std::shared_ptr<Sprite> DistortionStroke::parentPhoto() const
{
    return std::dynamic_pointer_cast<Sprite>(parent());
}

qint64 DistortionStroke::clockMilliseconds()
{
    if (s_clock)
        return s_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DistortionStroke::setClock(std::function<qint64()> clock)
{
    s_clock = std::move(clock);
}

void DistortionStroke::recordCapture(qint64 milliseconds)
{
    s_lastCaptureTime.store(milliseconds);
}

bool DistortionStroke::isCaptureDue() const
{
    const GraphicsDevice *device = GraphicsDevice::instance();
    if (!device || !brush() || hasPicture() || isOffscreenRender())
        return false;
    // A picture size from a scene file that the device cannot make never becomes a picture.
    const int limit = device->maxTextureSize();
    if (brush()->textureWidth <= 0 || brush()->textureHeight <= 0
        || brush()->textureWidth > limit || brush()->textureHeight > limit) {
        return false;
    }
    const std::shared_ptr<Sprite> photo = parentPhoto();
    if (!photo || !photo->tiledTexture() || !photo->tiledTexture()->coordinator()->tilesReady()
        || !(photo->color() == Color4ub::White)) {
        return false;
    }
    const qint64 last = s_lastCaptureTime.load();
    if (last == NoCapture)
        return true;
    const qint64 interval =
        device->isReducedMemoryMode() ? ReducedMemoryCaptureIntervalMs : 0;
    return clockMilliseconds() - last > interval;
}

} // namespace LibVellum
