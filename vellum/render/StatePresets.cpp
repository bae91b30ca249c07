/*
 * Defines the records behind the named state presets and three stencil tables with one record per
 * reference value. Everything is computed at compile time and never changes, so the pointers
 * handed out stay valid for the whole process. The private records come first, and the exported
 * pointers after them give each its public name. The three stencil lookups share one range check
 * and return the address of a table entry, so asking twice for the same reference yields the same
 * pointer.
 */
#include "render/StatePresets.h"

#include "render/VellumLogging.h"

#include <array>

namespace LibVellum {

namespace {

// As a stencil mask this lets every bit of the reference and of the stored value take part.
constexpr GLuint AllBits = 0xffffffffu;

// constexpr records are constant-initialised, so the preset pointers are valid during the
// dynamic initialisation of any other translation unit.
constexpr BlendPreset blendOpaque{GL_ONE, GL_ZERO};
// Source times its alpha plus destination times the rest: at alpha 0.25, a quarter of the new
// colour over three quarters of the old.
constexpr BlendPreset blendAlpha{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
// For colours already multiplied by their alpha; using blendAlpha on those would apply alpha twice
// and darken the edges.
constexpr BlendPreset blendPremultiplied{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
constexpr BlendPreset blendAdditive{GL_ONE, GL_ONE};
// Adds light like blendAdditive, but scaled by the source alpha, so alpha 0 leaves the destination
// as it was.
constexpr BlendPreset blendAlphaAdditive{GL_SRC_ALPHA, GL_ONE};
// Source times destination: white leaves the destination unchanged and black turns it black.
constexpr BlendPreset blendMultiply{GL_DST_COLOR, GL_ZERO};
// Source times (1 - destination) plus destination: 0.5 over 0.5 gives 0.75, and the result never
// exceeds 1 for inputs within 0..1.
constexpr BlendPreset blendScreen{GL_ONE_MINUS_DST_COLOR, GL_ONE};

constexpr WrapPreset wrapClampToEdge{GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
constexpr WrapPreset wrapRepeat{GL_REPEAT, GL_REPEAT};

// The order is magnification, minification, anisotropy. Magnification has no mipmap variants in
// GL, so only the second value decides usesMipmaps().
constexpr FilterPreset filterLinear{GL_LINEAR, GL_LINEAR, 1.0f};
constexpr FilterPreset filterLinearAniso2{GL_LINEAR, GL_LINEAR, 2.0f};
// A mipmapping minification filter needs the texture's full mip chain; without it GL treats the
// texture as incomplete.
constexpr FilterPreset filterTrilinear{GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, 1.0f};
constexpr FilterPreset filterTrilinearAniso2{GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, 2.0f};
constexpr FilterPreset filterLinearMipNearest{GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, 1.0f};
constexpr FilterPreset filterLinearMipNearestAniso2{GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, 2.0f};
constexpr FilterPreset filterNearest{GL_NEAREST, GL_NEAREST, 1.0f};
constexpr FilterPreset filterNearestAniso2{GL_NEAREST, GL_NEAREST, 2.0f};
constexpr FilterPreset filterNearestMipLinear{GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR, 1.0f};
constexpr FilterPreset filterNearestMipLinearAniso2{GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR, 2.0f};

// Polygon offset is off in all four presets, so their offset factor and units have no effect.
constexpr RasterPreset rasterDefault{0, false, false, 0.0f, 0.0f};
constexpr RasterPreset rasterCullBack{GL_BACK, false, false, 0.0f, 0.0f};
constexpr RasterPreset rasterCullFront{GL_FRONT, false, false, 0.0f, 0.0f};
constexpr RasterPreset rasterScissor{0, true, false, 0.0f, 0.0f};

// Both failure operations are KEEP, so a stencil value can change only where the fragment passes.
constexpr StencilFace stencilFace(GLenum passOp, GLenum function, GLint reference)
{
    return StencilFace{GL_KEEP, GL_KEEP, passOp, function, reference, AllBits, AllBits};
}

// These three are single faces, not whole presets: two that test against 0 without writing and one
// that writes 1.
constexpr StencilFace stencilFaceEqualZero = stencilFace(GL_KEEP, GL_EQUAL, 0);
constexpr StencilFace stencilFaceNotEqualZero = stencilFace(GL_KEEP, GL_NOTEQUAL, 0);
constexpr StencilFace stencilFaceWriteOne = stencilFace(GL_REPLACE, GL_ALWAYS, 1);

// The stencil faces of presets that leave the stencil test off: never applied.
constexpr StencilFace unusedFace = stencilFace(GL_KEEP, GL_ALWAYS, 0);

// With the depth test off GL writes no depth either, whatever the write flag says; the flag still
// matters to a depth clear, which obeys the write mask.
constexpr DepthStencilPreset depthStencilDefault{false, true, GL_LESS, unusedFace, unusedFace,
                                                 false, false};
// Hidden behind nearer geometry but leaves the depth buffer alone, so what is drawn later is not
// hidden by it.
constexpr DepthStencilPreset depthTestNoWrite{true, false, GL_LESS, unusedFace, unusedFace,
                                              false, false};
constexpr DepthStencilPreset depthTestWrite{true, true, GL_LESS, unusedFace, unusedFace, false,
                                            false};

// One entry for each value an 8-bit stencil buffer can hold.
constexpr int StencilRefCount = 256;
using StencilTable = std::array<DepthStencilPreset, StencilRefCount>;

constexpr StencilTable stencilTable(GLenum passOp, GLenum function)
{
    StencilTable table{};
    for (int reference = 0; reference < StencilRefCount; ++reference) {
        const StencilFace face = stencilFace(passOp, function, reference);
        // The index is the reference, so entry 5 compares with or writes 5. The stencil test is
        // on, and twoSided is false because both faces are the same.
        table[reference] = DepthStencilPreset{false, true, GL_LESS, face, face, true, false};
    }
    return table;
}

// ALWAYS with REPLACE stamps the reference wherever a fragment lands. Drawing a mask with
// stencilWriteRef(5) and then content with stencilEqualRef(5) limits the content to the mask;
// stencilNotEqualRef(5) limits it to the outside.
constexpr StencilTable stencilWriteTable = stencilTable(GL_REPLACE, GL_ALWAYS);
constexpr StencilTable stencilEqualTable = stencilTable(GL_KEEP, GL_EQUAL);
constexpr StencilTable stencilNotEqualTable = stencilTable(GL_KEEP, GL_NOTEQUAL);

// The table is taken by reference because the result points into it; a copy would leave the
// pointer dangling. Callers have to be ready for null.
const DepthStencilPreset *stencilEntry(const StencilTable &table, int reference)
{
    if (reference < 0 || reference >= StencilRefCount) {
        qCWarning(lcVellum, "Stencil reference %d is outside 0..255", reference);
        return nullptr;
    }
    return &table[reference];
}

} // namespace

// A const at namespace scope is private to its file by default; the extern declarations in the
// header give these pointers external linkage.
const BlendPreset *const BlendOpaque = &blendOpaque;
const BlendPreset *const BlendAlpha = &blendAlpha;
const BlendPreset *const BlendPremultiplied = &blendPremultiplied;
const BlendPreset *const BlendAdditive = &blendAdditive;
const BlendPreset *const BlendAlphaAdditive = &blendAlphaAdditive;
const BlendPreset *const BlendMultiply = &blendMultiply;
const BlendPreset *const BlendScreen = &blendScreen;

const WrapPreset *const WrapClampToEdge = &wrapClampToEdge;
const WrapPreset *const WrapRepeat = &wrapRepeat;

const FilterPreset *const FilterLinear = &filterLinear;
const FilterPreset *const FilterLinearAniso2 = &filterLinearAniso2;
const FilterPreset *const FilterTrilinear = &filterTrilinear;
const FilterPreset *const FilterTrilinearAniso2 = &filterTrilinearAniso2;
const FilterPreset *const FilterLinearMipNearest = &filterLinearMipNearest;
const FilterPreset *const FilterLinearMipNearestAniso2 = &filterLinearMipNearestAniso2;
const FilterPreset *const FilterNearest = &filterNearest;
const FilterPreset *const FilterNearestAniso2 = &filterNearestAniso2;
const FilterPreset *const FilterNearestMipLinear = &filterNearestMipLinear;
const FilterPreset *const FilterNearestMipLinearAniso2 = &filterNearestMipLinearAniso2;

const RasterPreset *const RasterDefault = &rasterDefault;
const RasterPreset *const RasterCullBack = &rasterCullBack;
const RasterPreset *const RasterCullFront = &rasterCullFront;
const RasterPreset *const RasterScissor = &rasterScissor;

const DepthStencilPreset *const DepthStencilDefault = &depthStencilDefault;
const DepthStencilPreset *const DepthTestNoWrite = &depthTestNoWrite;
const DepthStencilPreset *const DepthTestWrite = &depthTestWrite;

const StencilFace *const StencilFaceEqualZero = &stencilFaceEqualZero;
const StencilFace *const StencilFaceNotEqualZero = &stencilFaceNotEqualZero;
const StencilFace *const StencilFaceWriteOne = &stencilFaceWriteOne;

const DepthStencilPreset *stencilWriteRef(int reference)
{
    return stencilEntry(stencilWriteTable, reference);
}

const DepthStencilPreset *stencilEqualRef(int reference)
{
    return stencilEntry(stencilEqualTable, reference);
}

const DepthStencilPreset *stencilNotEqualRef(int reference)
{
    return stencilEntry(stencilNotEqualTable, reference);
}

} // namespace LibVellum
