#pragma once

#include "render/StatePresets.h"
#include "scene/Color4ub.h"
#include "scene/Vector2.h"

#include <memory>

namespace LibVellum {

class GpuProgram;
class Texture2D;

// A textured brush: the textures a stroke binds while it draws (the picture on unit 0, the
// brush mask on unit 1), and the colour, line style, repeat, radius bounds and sampled-texture
// placement the brush was made with. This is the form older scene files store; they convert it
// into a BrushDefinitionV2 on load.
//
// Brushes are made on the loader threads: construction touches no GL. The brush texture comes
// from the texture cache and uploads at its first bind; the program reference is that of the
// graphics device's textured program, and stays empty while there is no device.
class BrushDefinition
{
public:
    static constexpr const char *GlowTexturePath = ":/brushtextures/glow.png";

    BrushDefinition();
    BrushDefinition(const BrushDefinition &other);
    BrushDefinition &operator=(const BrushDefinition &other);
    virtual ~BrushDefinition();

    int lineStyle = 1;
    int meshingType = 0;
    std::shared_ptr<Texture2D> texture;
    std::shared_ptr<Texture2D> brushTexture;
    Vector2 textureRepeat{1.0f, 1.0f};
    Vector2 radiusBounds{1.0f, 1.0f};
    Color4ub color = Color4ub::White;
    // Copied by value, never shared.
    BlendPreset blendState;
    GpuProgram *program = nullptr;
    bool isSampledTextureBrush = false;
    Vector2 textureCenter;
    float textureRotation = 0.0f;
    float textureZoom = 1.0f;
    int textureWidth = 250;
    int textureHeight = 250;
};

} // namespace LibVellum
