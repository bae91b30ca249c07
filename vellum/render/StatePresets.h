#pragma once

#include <qopengl.h>

// Immutable GL state records. Each named preset is one record that lives for the whole process;
// the device and the drawing code hold pointers to them and compare those pointers, never the
// contents, so a preset must never be copied in order to be selected.
namespace LibVellum {

struct BlendPreset
{
    GLenum sourceFactor;
    GLenum destinationFactor;
};

struct WrapPreset
{
    GLenum wrapS;
    GLenum wrapT;
};

struct FilterPreset
{
    GLenum magFilter;
    GLenum minFilter;
    float anisotropy;

    // The mipmap minification filters are the GL enums from GL_NEAREST_MIPMAP_NEAREST upwards.
    constexpr bool usesMipmaps() const { return minFilter >= GL_NEAREST_MIPMAP_NEAREST; }
};

struct RasterPreset
{
    GLenum cullFace; // 0: no culling
    bool scissorTest;
    bool polygonOffsetFill;
    float offsetFactor;
    float offsetUnits;
};

struct StencilFace
{
    GLenum failOp;
    GLenum depthFailOp;
    GLenum passOp;
    GLenum function;
    GLint reference;
    GLuint readMask;
    // Carried for completeness; the device never applies a stencil write mask.
    GLuint writeMask;
};

struct DepthStencilPreset
{
    bool depthTest;
    bool depthWrite;
    GLenum depthFunction;
    StencilFace front;
    StencilFace back;
    bool stencilTest;
    bool twoSided; // false: the front face serves both faces
};

extern const BlendPreset *const BlendOpaque; // selecting it turns blending off
extern const BlendPreset *const BlendAlpha;
extern const BlendPreset *const BlendPremultiplied;
extern const BlendPreset *const BlendAdditive;
extern const BlendPreset *const BlendAlphaAdditive;
extern const BlendPreset *const BlendMultiply;
extern const BlendPreset *const BlendScreen;

extern const WrapPreset *const WrapClampToEdge;
extern const WrapPreset *const WrapRepeat;

extern const FilterPreset *const FilterLinear;
extern const FilterPreset *const FilterLinearAniso2;
extern const FilterPreset *const FilterTrilinear;
extern const FilterPreset *const FilterTrilinearAniso2;
extern const FilterPreset *const FilterLinearMipNearest;
extern const FilterPreset *const FilterLinearMipNearestAniso2;
extern const FilterPreset *const FilterNearest;
extern const FilterPreset *const FilterNearestAniso2;
extern const FilterPreset *const FilterNearestMipLinear;
extern const FilterPreset *const FilterNearestMipLinearAniso2;

extern const RasterPreset *const RasterDefault;
extern const RasterPreset *const RasterCullBack;
extern const RasterPreset *const RasterCullFront;
extern const RasterPreset *const RasterScissor;

extern const DepthStencilPreset *const DepthStencilDefault;
extern const DepthStencilPreset *const DepthTestNoWrite;
extern const DepthStencilPreset *const DepthTestWrite;

extern const StencilFace *const StencilFaceEqualZero;
extern const StencilFace *const StencilFaceNotEqualZero;
extern const StencilFace *const StencilFaceWriteOne;

// Stencil-only presets for masked drawing, one per reference 0..255 (see
// GraphicsDevice::nextStencilRef): depth test off, stencil test on, both faces alike.
// Null, with a warning, for a reference outside 0..255.
const DepthStencilPreset *stencilWriteRef(int reference); // ALWAYS, REPLACE on pass
const DepthStencilPreset *stencilEqualRef(int reference); // EQUAL, keep
const DepthStencilPreset *stencilNotEqualRef(int reference); // NOTEQUAL, keep

} // namespace LibVellum
