#include "render/VellumLibrary.h"

#include "render/DeferredTextureDeletes.h"
#include "render/GraphicsDevice.h"
#include "render/LibraryGlobals.h"
#include "render/QuadIndexBuffer.h"
#include "render/VellumLogging.h"
#include "scene/DistortionStroke.h"
#include "scene/Meshing.h"
#include "scene/Sprite.h"

#include <QOpenGLContext>

namespace LibVellum {

void initialize(bool reducedMemoryMode)
{
    qCDebug(lcVellum, "****** Initializing Vellum ******");
    setQmlEngine(nullptr);

    // Logs why when there is no usable context; every step below would need one.
    if (!GraphicsDevice::create(reducedMemoryMode))
        return;
    Meshing::createSharedBuffers(reducedMemoryMode);
    fillQuadIndexBuffer();
    Sprite::loadLoadingTexture();

    qCDebug(lcVellum, "****** Vellum Initialization finished ******");
}

void shutdown()
{
    // Buffers and other GL objects delete their names through the device: they go while it
    // still exists.
    DistortionStroke::releaseCaptureContext();
    Meshing::destroySharedBuffers();
    releaseQuadIndexBuffer();

    GraphicsDevice::destroy();
    Sprite::releaseLoadingTexture();

    // Texture names wait for the next frame to be deleted, and no frame of this context comes
    // any more: flushed under a later context they would delete that context's textures.
    if (QOpenGLContext::currentContext())
        flushDeferredTextureDeletes();
}

} // namespace LibVellum
