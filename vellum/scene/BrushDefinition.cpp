/*
 * Gives a new brush its defaults: the shared default picture, the glow image as mask, read with
 * nearest filtering, and a private copy of the opaque blend preset.
 */
#include "scene/BrushDefinition.h"

#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "render/Texture2D.h"

#include <QString>

namespace LibVellum {

BrushDefinition::BrushDefinition()
    : texture(Texture2D::defaultTexture())
    , brushTexture(Texture2D::fromFile(QString::fromLatin1(GlowTexturePath), FilterNearest,
                                       WrapClampToEdge))
    , blendState(*BlendOpaque)
{
    // The program is looked up only during construction. A brush made before the device or its
    // shaders exist keeps a null program, and copies inherit it.
    if (const GraphicsDevice *device = GraphicsDevice::instance()) {
        if (const GraphicsShaders *shaders = device->shaders())
            program = shaders->program(GraphicsShaders::TexturedProgram);
    }
}

BrushDefinition::BrushDefinition(const BrushDefinition &other) = default;
BrushDefinition &BrushDefinition::operator=(const BrushDefinition &other) = default;
BrushDefinition::~BrushDefinition() = default;

} // namespace LibVellum
