#include "scene/DistortionStroke.h"

#include "render/GraphicsDevice.h"
#include "render/OffscreenRender.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/BrushDefinitionV2.h"
#include "scene/Meshing.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

#include <atomic>
#include <chrono>
#include <limits>

namespace LibVellum {

namespace {

// No capture yet: any clock reading lies far enough after it.
constexpr qint64 NoCapture = std::numeric_limits<qint64>::min();
std::atomic<qint64> s_lastCaptureTime{NoCapture};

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

std::shared_ptr<Sprite> DistortionStroke::parentPhoto() const
{
    return std::dynamic_pointer_cast<Sprite>(parent());
}

qint64 DistortionStroke::clockMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DistortionStroke::recordCapture(qint64 milliseconds)
{
    s_lastCaptureTime.store(milliseconds);
}

bool DistortionStroke::isCaptureDue() const
{
    if (!brush() || hasPicture() || isOffscreenRender())
        return false;
    const std::shared_ptr<Sprite> photo = parentPhoto();
    if (!photo || !photo->tiledTexture() || !photo->tiledTexture()->coordinator()->tilesReady()
        || !(photo->color() == Color4ub::White)) {
        return false;
    }
    const qint64 last = s_lastCaptureTime.load();
    if (last == NoCapture)
        return true;
    const GraphicsDevice *device = GraphicsDevice::instance();
    const qint64 interval =
        device && device->isReducedMemoryMode() ? ReducedMemoryCaptureIntervalMs : 0;
    return clockMilliseconds() - last > interval;
}

} // namespace LibVellum
