/*
 * Builds the renderer's shader programs from both source folders and tests them against two
 * tables, programs and drawCases(). Three tests get one row for each source set and program, the
 * drawing test one for each set and draw case. A row builds its program afresh with
 * buildProgram(), queries it or draws with it, and deletes it again. The context, one vertex array
 * and one vertex buffer are shared by all rows, so a row has to switch off the attribute arrays it
 * enabled. Most checks gather their findings in a list, so that one failure shows them together.
 */
#include "ShaderTestImages.h"

#include "render/VellumResources.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QScopeGuard>
#include <QSet>
#include <QSurfaceFormat>
#include <QTest>

#include <array>
#include <bit>
#include <cstdlib>
#include <iterator>
#include <map>
#include <vector>

// The GLSL programs of the renderer, both source sets: each program compiles and links with the
// attribute bindings the renderer makes, exposes only uniforms the renderer sets (with the types
// its setters upload), and computes what the renderer expects, checked by drawing into a small
// framebuffer and reading pixels back.

namespace {

using namespace ShaderTestImages;

// Selects which uniforms uniformTypes() lists for a program, and whether the program must read
// "depth".
enum class UniformSet { Standard, Stroke };

struct ProgramInfo
{
    // Doubles as the key for findProgram() and as part of the row name, so it has to be unique in
    // the table.
    const char *name;
    UniformSet uniforms;
    const char *vertexFile;
    const char *fragmentFile;
    // Bit i stands for attributeNames[i]. A mask of 5 is bits 0 and 2, vertex_pos and vertex_uv0;
    // 61 is 1 + 4 + 8 + 16 + 32, which adds vertex_pos2 to vertex_pos4 and leaves out
    // vertex_color.
    int mask;
    // The type the draw operations upload to "param0"; 0 when no draw of this program sets it.
    GLenum param0Type;
    // Floats per vertex the renderer's layout gives "vertex_uv0" for this program.
    int uv0Components;
};

// The renderer's program table, in build order.
const ProgramInfo programs[] = {
    {"textured", UniformSet::Standard, "StdVertexPosTex.vsh", "StdVertexPosTex.fsh", 5, 0, 2},
    {"textured fast", UniformSet::Standard, "StdVertexPosTex.vsh", "StdVertexPosTexFast.fsh", 5, 0, 2},
    {"flat", UniformSet::Standard, "StdVertexPos.vsh", "StdVertexPos.fsh", 1, 0, 0},
    {"stroke solid", UniformSet::Stroke, "StrokeBasic.vsh", "StrokeBasic.fsh", 5, GL_FLOAT_VEC2, 2},
    {"stroke dashed", UniformSet::Stroke, "StrokeBasicDashed.vsh", "StrokeDashed.fsh", 5, GL_FLOAT_VEC2, 3},
    {"curve solid", UniformSet::Stroke, "StrokeCMR.vsh", "StrokeBasic.fsh", 61, GL_FLOAT_VEC2, 4},
    {"curve dashed", UniformSet::Stroke, "StrokeCMR.vsh", "StrokeDashed.fsh", 61, GL_FLOAT_VEC2, 4},
    {"mouth shadow", UniformSet::Stroke, "StrokeCMR.vsh", "MouthShadow.fsh", 61, GL_FLOAT_VEC2, 4},
    {"edges", UniformSet::Standard, "Edges.vsh", "Edges.fsh", 5, GL_FLOAT_VEC3, 2},
    {"magnifier", UniformSet::Standard, "StdVertexPosTex.vsh", "MagnifierLoupe.fsh", 5, 0, 2},
    {"whitening", UniformSet::Standard, "StdVertexPosTex.vsh", "Whitening.fsh", 5, GL_FLOAT_VEC2, 2},
    {"smudge", UniformSet::Stroke, "StrokeSmudge.vsh", "SmudgeEffect.fsh", 61, GL_FLOAT_VEC2, 4},
    {"horizontal blur", UniformSet::Standard, "HorizontalBlur.vsh", "HorizontalBlur.fsh", 5, 0, 2},
    {"vertical blur", UniformSet::Standard, "VerticalBlur.vsh", "VerticalBlur.fsh", 5, 0, 2},
    {"edge alpha fade", UniformSet::Standard, "EdgeAlphaFade.vsh", "EdgeAlphaFade.fsh", 5, GL_FLOAT_VEC3, 2},
    {"lens distortion", UniformSet::Standard, "LensDistortBasic.vsh", "LensDistortBasic.fsh", 5, GL_FLOAT, 2},
    {"texture mix", UniformSet::Standard, "StdVertexPosTex.vsh", "TextureMix.fsh", 5, GL_FLOAT_VEC3, 2},
};

// Test rows carry a program's name and look the entry up here. An unknown name gives null, which
// callers check before going on.
const ProgramInfo *findProgram(const QString &name)
{
    for (const ProgramInfo &program : programs) {
        if (name == QLatin1String(program.name))
            return &program;
    }
    return nullptr;
}

// Attribute mask bits: bit i binds attributeNames[i] to location i.
const char *const attributeNames[] = {"vertex_pos", "vertex_color", "vertex_uv0",
                                      "vertex_pos2", "vertex_pos3", "vertex_pos4"};
// Taken from the array, so a new attribute name is bound and checked without touching the loops.
constexpr int attributeCount = int(std::size(attributeNames));

// Each uniform a program class looks up, with the type its setter uploads.
std::map<QByteArray, GLenum> uniformTypes(const ProgramInfo &program)
{
    // A param0 type of 0 stays in the map on purpose: the uniform test can then tell a name the
    // renderer does not know from one that no draw of this program sets.
    if (program.uniforms == UniformSet::Standard) {
        return {{"globalColor", GL_FLOAT_VEC4}, {"pvwMat", GL_FLOAT_MAT4},
                {"tex0", GL_SAMPLER_2D},        {"tex1", GL_SAMPLER_2D},
                {"tex2", GL_SAMPLER_2D},        {"tex3", GL_SAMPLER_2D},
                {"param0", program.param0Type}};
    }
    // Here param0 is fixed to two floats, which is also what the table gives for each stroke
    // program.
    return {{"globalColor", GL_FLOAT_VEC4}, {"pvwMat", GL_FLOAT_MAT4}, {"depth", GL_FLOAT},
            {"tex0", GL_SAMPLER_2D},        {"tex1", GL_SAMPLER_2D},   {"param0", GL_FLOAT_VEC2},
            {"param1", GL_FLOAT_VEC2},      {"param2", GL_FLOAT_VEC2}, {"fadeParam", GL_FLOAT_VEC2},
            {"dashed", GL_FLOAT_VEC2}};
}

// Folder names below ":/shaders/", also used as the first word of the row names.
const char *const shaderSets[] = {"gl3", "es2"};

// buildProgram() insists on this as the first line of each source, so a file that ended up in the
// wrong set is caught even if it would compile.
QByteArray versionLine(const QString &set)
{
    return set == QLatin1String("gl3") ? QByteArrayLiteral("#version 330 core") : QByteArrayLiteral("#version 100");
}

// ---- Drawing ----------------------------------------------------------------------------------

// The vertex data a draw case feeds its program.
enum class Geometry {
    // A quad over the whole target, uv 0..1, identity matrix.
    FullQuad,
    // Polyline ribbon from pixel (2, 8) to (14, 8), offsets (0, ±1) world units, distance along it
    // in world units.
    StrokeRibbon,
    // The same ribbon with zero offsets at its start.
    StrokeCollapsedStart,
    // One Catmull-Rom segment on pixel row y = 8 from x = 2 to x = 14, four vertices at t = 0, 1.
    CurveRibbon,
};

// Only the first "components" entries of values are uploaded, through the glUniform call for that
// count. The rest are zero.
struct UniformValue
{
    const char *name;
    int components;
    std::array<float, 4> values;
};

// The position is in framebuffer pixels with y counted from the bottom, as glReadPixels takes it.
// Each channel may be off by the tolerance, limit included.
struct PixelCheck
{
    int x;
    int y;
    std::array<int, 4> rgba;
    int tolerance;
};

// One draw with one program. Uniforms the program does not read are skipped, so a case can pass a
// common list.
struct DrawCase
{
    const char *name;
    const char *program;
    Geometry geometry;
    std::vector<UniformValue> uniforms;
    std::vector<QImage> textures; // unit i; image row y is texture row y (t grows with y)
    // Expected colours are worked by hand. Halving the saturation 0.5 of (200, 150, 100) gives
    // 0.25 at the same value 200: the lowest channel becomes 200 × 0.75 = 150 and the middle one
    // 175.
    std::vector<PixelCheck> checks;
    // Repeats the textures instead of clamping them at the edge, which the sliding stripes need.
    bool repeatTextures = false;
    // Pixels per world unit of the ribbon geometries; their world coordinates shrink by it, so
    // screen-space ribbons must come out the same.
    float zoom = 1.0f;
};

// Drawn as the programs take it, so it survives the trip through 8 bits exactly.
constexpr std::array<float, 4> drawColor{0.2f, 0.4f, 0.6f, 1.0f};

// Half width 3 pixels, curve parameter step 0.01, centred ribbon, 16 × 16 pixel viewport.
std::vector<UniformValue> strokeUniforms(std::array<float, 2> placement = {2.0f, -1.0f})
{
    // The colour times 255 is (51, 102, 153, 255), all whole numbers. The expected pixels fit an
    // offset of placement[0] × across + placement[1] half widths: the default (2, -1) runs from -1
    // to 1, (1, 0) from 0 to 1 on one side, and (-1, 0) from 0 to -1 on the other.
    return {{"globalColor", 4, drawColor},
            {"depth", 1, {0.0f}},
            {"param0", 2, {3.0f, 0.01f}},
            {"param1", 2, {placement[0], placement[1]}},
            {"param2", 2, {float(TargetSize), float(TargetSize)}}};
}

// Works on its own copy of the list and returns it, so calls can be nested. A uniform of the same
// name is replaced, not added again, so the list holds a name once; names are compared by their
// text, not by pointer.
std::vector<UniformValue> withUniform(std::vector<UniformValue> list, UniformValue value)
{
    for (UniformValue &existing : list) {
        if (qstrcmp(existing.name, value.name) == 0) {
            existing = value;
            return list;
        }
    }
    list.push_back(value);
    return list;
}

// Built on the first call and kept, so an index stored in a data row and a reference taken by the
// test stay valid. A ribbon of half width 3 around y = 8 covers 5 to 11: rows 5 to 10 have their
// centres inside it, rows 3 and 12 do not.
const std::vector<DrawCase> &drawCases()
{
    // With "dashed" at (4, 2), the first 2 of every 4 pixels along the path are drawn. The path
    // starts at x = 2, so the centre of pixel 3 is 1.5 along and drawn, pixels 4 and 5 are 2.5 and
    // 3.5 along and blank, and pixel 7 is at 5.5, which is 1.5 into the next period.
    static const std::vector<DrawCase> cases = {
        // Plain programs.
        {"textured multiplies by the colour", "textured", Geometry::FullQuad,
         {{"globalColor", 4, {1.0f, 0.4f, 0.2f, 0.6f}}},
         {texel({200, 100, 50, 250})},
         {{8, 8, {200, 40, 10, 150}, 1}}},
        {"textured fast ignores the colour", "textured fast", Geometry::FullQuad,
         {{"globalColor", 4, {0.2f, 0.2f, 0.2f, 0.2f}}},
         {texel({200, 100, 50, 250})},
         {{8, 8, {200, 100, 50, 250}, 0}}},
        {"flat draws the colour exactly", "flat", Geometry::FullQuad,
         {{"globalColor", 4, drawColor}},
         {},
         {{0, 0, Drawn, 0}, {15, 15, Drawn, 0}}},
        {"magnifier shows the background through the frame", "magnifier", Geometry::FullQuad,
         {{"globalColor", 4, {1.0f, 1.0f, 1.0f, 1.0f}}},
         {texel({255, 0, 0, 255}), texel({0, 0, 0, 0}), texel({0, 0, 255, 128})},
         {{8, 8, {127, 0, 128, 128}, 1}}},

        // Screen-space ribbons.
        {"stroke keeps its half width in pixels", "stroke solid", Geometry::StrokeRibbon,
         strokeUniforms(), {},
         {{8, 8, Drawn, 0}, {8, 5, Drawn, 0}, {8, 10, Drawn, 0}, {8, 12, Blank, 0}, {8, 3, Blank, 0}}},
        {"zoomed stroke keeps its half width in pixels", "stroke solid", Geometry::StrokeRibbon,
         strokeUniforms(), {},
         {{8, 5, Drawn, 0}, {8, 10, Drawn, 0}, {8, 12, Blank, 0}, {8, 3, Blank, 0}},
         false, 4.0f},
        {"zero offsets collapse onto the path", "stroke solid", Geometry::StrokeCollapsedStart,
         strokeUniforms(), {},
         {{12, 9, Drawn, 0}, {12, 6, Drawn, 0}, {3, 9, Blank, 0}, {3, 6, Blank, 0}}},
        {"dashes are measured in pixels along the path", "stroke dashed", Geometry::StrokeRibbon,
         withUniform(strokeUniforms(), {"dashed", 2, {4.0f, 2.0f}}), {},
         {{3, 8, Drawn, 0}, {4, 8, Blank, 0}, {5, 8, Blank, 0}, {7, 8, Drawn, 0}, {11, 8, Drawn, 0}}},
        {"a zero dash period acts as a tiny one", "stroke dashed", Geometry::StrokeRibbon,
         withUniform(strokeUniforms(), {"dashed", 2, {0.0f, 1.0f}}), {},
         {{3, 8, Drawn, 0}, {8, 8, Drawn, 0}, {13, 9, Drawn, 0}}},
        {"a negative on length draws nothing", "stroke dashed", Geometry::StrokeRibbon,
         withUniform(strokeUniforms(), {"dashed", 2, {0.0f, -1.0f}}), {},
         {{3, 8, Blank, 0}, {8, 8, Blank, 0}}},
        {"zoomed stroke keeps its width and dashes in pixels", "stroke dashed", Geometry::StrokeRibbon,
         withUniform(strokeUniforms(), {"dashed", 2, {4.0f, 2.0f}}), {},
         {{3, 8, Drawn, 0}, {3, 5, Drawn, 0}, {3, 10, Drawn, 0}, {3, 12, Blank, 0}, {5, 8, Blank, 0}, {7, 8, Drawn, 0}},
         false, 2.0f},

        // Curve ribbons.
        {"curve centred on the path", "curve solid", Geometry::CurveRibbon,
         strokeUniforms({2.0f, -1.0f}), {},
         {{8, 5, Drawn, 0}, {8, 10, Drawn, 0}, {8, 3, Blank, 0}, {8, 12, Blank, 0}}},
        {"curve on the normal side", "curve solid", Geometry::CurveRibbon,
         strokeUniforms({1.0f, 0.0f}), {},
         {{8, 8, Drawn, 0}, {8, 10, Drawn, 0}, {8, 6, Blank, 0}}},
        {"curve on the other side", "curve solid", Geometry::CurveRibbon,
         strokeUniforms({-1.0f, 0.0f}), {},
         {{8, 5, Drawn, 0}, {8, 7, Drawn, 0}, {8, 9, Blank, 0}}},
        {"curve dashes", "curve dashed", Geometry::CurveRibbon,
         withUniform(strokeUniforms(), {"dashed", 2, {4.0f, 2.0f}}), {},
         {{3, 8, Drawn, 0}, {5, 8, Blank, 0}, {7, 8, Drawn, 0}}},
        {"zoomed curve keeps its width and dashes in pixels", "curve dashed", Geometry::CurveRibbon,
         withUniform(strokeUniforms(), {"dashed", 2, {4.0f, 2.0f}}), {},
         {{3, 8, Drawn, 0}, {3, 5, Drawn, 0}, {3, 10, Drawn, 0}, {3, 12, Blank, 0}, {5, 8, Blank, 0}, {7, 8, Drawn, 0}},
         false, 0.5f},
        // One-sided: across at row 8 is 1/6, so strength 5/6; at x = 2 along is 1/24, so the end
        // fade is 5/24.
        {"mouth shadow fades across and at the ends", "mouth shadow", Geometry::CurveRibbon,
         withUniform(withUniform(strokeUniforms({1.0f, 0.0f}), {"globalColor", 4, {1.0f, 1.0f, 1.0f, 1.0f}}),
                     {"fadeParam", 2, {0.0f, 1.0f}}),
         {},
         {{8, 8, {213, 213, 213, 213}, 2}, {2, 8, {44, 44, 44, 44}, 2}}},
        {"mouth shadow fades vertically", "mouth shadow", Geometry::CurveRibbon,
         withUniform(withUniform(strokeUniforms({1.0f, 0.0f}), {"globalColor", 4, {1.0f, 1.0f, 1.0f, 1.0f}}),
                     {"fadeParam", 2, {-0.125f, 2.0f}}),
         {},
         // World y 8.5 gives 2 - 8.5 / 8 = 0.9375 of the strength 5/6.
         {{8, 8, {199, 199, 199, 199}, 2}}},

        // Smudge: world-space ribbon of radius 3, total length 12.
        {"smudge reads the picture swapped and the mask by length", "smudge", Geometry::CurveRibbon,
         withUniform(withUniform(strokeUniforms(), {"globalColor", 4, {1.0f, 1.0f, 1.0f, 1.0f}}),
                     {"param2", 2, {64.0f, 12.0f}}),
         {smudgePicture(), smudgeMask()},
         {{13, 6, {10, 200, 10, 40}, 0},
          {8, 6, {10, 200, 10, 160}, 0},
          {13, 9, {10, 10, 200, 40}, 0},
          {3, 6, {90, 90, 90, 0}, 0}}},

        // Selection outline over a square mask, stripes at their lit phase and at their dark one.
        {"edges outline the mask", "edges", Geometry::FullQuad,
         {{"globalColor", 4, drawColor}, {"param0", 3, {1.0f / 16, 1.0f / 16, 0.0f}}},
         {selectionMask(), stripesImage()},
         {{3, 8, Drawn, 0}, {8, 12, Drawn, 0}, {8, 8, Blank, 0}, {4, 8, Blank, 0}, {1, 8, Blank, 0}},
         true},
        {"edges follow the stripe phase", "edges", Geometry::FullQuad,
         {{"globalColor", 4, drawColor}, {"param0", 3, {1.0f / 16, 1.0f / 16, 0.125f}}},
         {selectionMask(), stripesImage()},
         {{3, 8, Blank, 0}, {8, 12, Blank, 0}},
         true},

        // Whitening of (200, 150, 100): value 200, saturation 0.5.
        {"whitening 0 at brightness 0.25 keeps the colour", "whitening", Geometry::FullQuad,
         {{"param0", 2, {0.0f, 0.25f}}},
         {texel({200, 150, 100, 77})},
         {{8, 8, {200, 150, 100, 77}, 1}}},
        {"whitening halves the saturation", "whitening", Geometry::FullQuad,
         {{"param0", 2, {0.5f, 0.25f}}},
         {texel({200, 150, 100, 255})},
         {{8, 8, {200, 175, 150, 255}, 1}}},
        {"full whitening leaves grey at the value", "whitening", Geometry::FullQuad,
         {{"param0", 2, {1.0f, 0.25f}}},
         {texel({200, 150, 100, 255})},
         {{8, 8, {200, 200, 200, 255}, 1}}},
        {"brightness 0 scales by 2^-0.5", "whitening", Geometry::FullQuad,
         {{"param0", 2, {0.0f, 0.0f}}},
         {texel({200, 150, 100, 255})},
         {{8, 8, {141, 106, 71, 255}, 1}}},
        {"black stays black", "whitening", Geometry::FullQuad,
         {{"param0", 2, {0.5f, 0.25f}}},
         {texel({0, 0, 0, 255})},
         {{8, 8, {0, 0, 0, 255}, 0}}},

        // Texture mix over red, green, blue and white shades.
        {"texture mix 0, 0 at brightness 0.25 gives the normal shade", "texture mix", Geometry::FullQuad,
         {{"globalColor", 4, {1.0f, 1.0f, 1.0f, 1.0f}}, {"param0", 3, {0.0f, 0.0f, 0.25f}}},
         {texel({255, 0, 0, 255}), texel({0, 255, 0, 255}), texel({0, 0, 255, 255}), texel({255, 255, 255, 255})},
         {{8, 8, {255, 0, 0, 255}, 0}}},
        {"texture mix whitened", "texture mix", Geometry::FullQuad,
         {{"globalColor", 4, {1.0f, 1.0f, 1.0f, 1.0f}}, {"param0", 3, {1.0f, 0.0f, 0.25f}}},
         {texel({255, 0, 0, 255}), texel({0, 255, 0, 255}), texel({0, 0, 255, 255}), texel({255, 255, 255, 255})},
         {{8, 8, {0, 255, 0, 255}, 0}}},
        {"texture mix with highlights", "texture mix", Geometry::FullQuad,
         {{"globalColor", 4, {1.0f, 1.0f, 1.0f, 1.0f}}, {"param0", 3, {0.0f, 1.0f, 0.25f}}},
         {texel({255, 0, 0, 255}), texel({0, 255, 0, 255}), texel({0, 0, 255, 255}), texel({255, 255, 255, 255})},
         {{8, 8, {0, 0, 255, 255}, 0}}},
        {"texture mix halfway, darker, tinted", "texture mix", Geometry::FullQuad,
         {{"globalColor", 4, {1.0f, 1.0f, 1.0f, 0.6f}}, {"param0", 3, {0.5f, 0.5f, 0.0f}}},
         {texel({255, 0, 0, 255}), texel({0, 255, 0, 255}), texel({0, 0, 255, 255}), texel({255, 255, 255, 255})},
         // 127.5 × 2^-0.5 = 90.2; alpha 255 × 0.6.
         {{8, 8, {90, 90, 90, 153}, 1}}},

        // Blurs of a uniform picture keep 98 % of it.
        {"horizontal blur weights", "horizontal blur", Geometry::FullQuad,
         {},
         {texel({200, 100, 50, 250})},
         {{8, 8, {196, 98, 49, 245}, 1}}},
        {"vertical blur weights", "vertical blur", Geometry::FullQuad,
         {},
         {texel({200, 100, 50, 250})},
         {{8, 8, {196, 98, 49, 245}, 1}}},

        // Edge alpha fade at one-pixel steps: the inner taps of the neighbours on the sampling
        // diagonal land on the hole, which loses them 0.233308 of their alpha.
        {"edge fade blurs coverage only and keeps holes", "edge alpha fade", Geometry::FullQuad,
         {{"param0", 3, {1.0f / 16, 1.0f / 16, 1.0f}}},
         {edgeFadeSource()},
         {{8, 8, Blank, 0},
          {9, 7, {60, 120, 180, 196}, 1},
          {7, 9, {60, 120, 180, 196}, 1},
          {2, 2, {60, 120, 180, 255}, 0}}},

        // Lens with k = 2: pixel (11, 8) reads texel (9, 8); outside the unit circle nothing moves,
        // though at (14, 14) (radius 1.15) r^k would move it to texel (15, 15).
        {"lens pulls the middle in", "lens distortion", Geometry::FullQuad,
         {{"param0", 1, {2.0f}}},
         {coordinateTexture()},
         {{11, 8, {144, 128, 0, 255}, 0}, {14, 14, {224, 224, 0, 255}, 0}, {15, 0, {240, 0, 0, 255}, 0}}},
        {"lens with k = 1 changes nothing", "lens distortion", Geometry::FullQuad,
         {{"param0", 1, {1.0f}}},
         {coordinateTexture()},
         {{11, 8, {176, 128, 0, 255}, 0}, {5, 3, {80, 48, 0, 255}, 0}}},
    };
    return cases;
}

} // namespace

// The tests with data rows are independent of each other: none relies on a program or texture left
// by an earlier row.
class TestShaderSources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void bothSetsHoldTheSameFiles();
    void stripesTextureRepeats();

    void compilesAndLinks_data();
    void compilesAndLinks();
    void activeUniformsAreOnesTheRendererSets_data();
    void activeUniformsAreOnesTheRendererSets();
    void activeAttributesMatchTheMask_data();
    void activeAttributesMatchTheMask();

    void drawsExpectedPixels_data();
    void drawsExpectedPixels();

private:
    void programTable();
    GLuint buildProgram(const QString &set, const ProgramInfo &program, QString *log);

    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    // Owned by the context and null until initTestCase() has made it current, which
    // cleanupTestCase() uses as its sign that there is something to delete.
    QOpenGLExtraFunctions *m_gl = nullptr;
    // A core profile draws only with a vertex array bound. This one is bound once and stays bound,
    // so enabled attributes carry over from one draw to the next unless switched off.
    GLuint m_vao = 0;
    GLuint m_buffer = 0;
};

void TestShaderSources::initTestCase()
{
    // The shader sources are read from Qt resource paths, so this comes before any test opens one.
    LibVellum::initResources();

    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // OpenGL 4.1 is the first desktop version that must accept "#version 100" sources. That lets a
    // single context compile both sets.
    format.setVersion(4, 1);
    format.setProfile(QSurfaceFormat::CoreProfile);

    m_surface.setFormat(format);
    // The surface has to exist before the context can be made current on it. It is created with
    // the same format as the context, so the two are compatible.
    m_surface.create();
    QVERIFY2(m_surface.isValid(), "no offscreen surface: is an X server running?");
    m_context.setFormat(format);
    QVERIFY2(m_context.create(), "no OpenGL context could be made");
    QVERIFY(m_context.makeCurrent(&m_surface));
    // create() may succeed with another version or profile than was asked for, so the format
    // actually obtained is checked.
    QVERIFY2(m_context.format().version() >= qMakePair(4, 1), "the context is older than OpenGL 4.1");
    QCOMPARE(m_context.format().profile(), QSurfaceFormat::CoreProfile);

    m_gl = m_context.extraFunctions();
    m_gl->glGenVertexArrays(1, &m_vao);
    m_gl->glBindVertexArray(m_vao);
    m_gl->glGenBuffers(1, &m_buffer);
}

// Runs after a failed initTestCase() as well, when m_gl may still be null. Deleting GL names needs
// their context to be current.
void TestShaderSources::cleanupTestCase()
{
    if (m_gl && m_context.makeCurrent(&m_surface)) {
        m_gl->glDeleteBuffers(1, &m_buffer);
        m_gl->glDeleteVertexArrays(1, &m_vao);
        m_context.doneCurrent();
    }
}

// Shared rows of three tests: 2 sets of 17 programs make 34. A row holds plain strings and
// numbers, and the test finds the full entry again by the program's name.
void TestShaderSources::programTable()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("vertexFile");
    QTest::addColumn<QString>("fragmentFile");
    QTest::addColumn<int>("mask");

    for (const char *set : shaderSets) {
        for (const ProgramInfo &program : programs) {
            QTest::addRow("%s %s", set, program.name)
                    << QString::fromLatin1(set) << QString::fromLatin1(program.name)
                    << QString::fromLatin1(program.vertexFile) << QString::fromLatin1(program.fragmentFile)
                    << program.mask;
        }
    }
}

// Builds the program the way the renderer does (compile both files, bind the mask's attribute
// names, link), but also reads back compile and link status. Returns 0 with the reason in log.
GLuint TestShaderSources::buildProgram(const QString &set, const ProgramInfo &program, QString *log)
{
    // Gives 0 in three cases, each with its reason in the log: the file cannot be opened, its
    // first line is wrong, or it does not compile. The caller owns a shader that is returned.
    const auto compile = [&](GLenum type, const char *file) -> GLuint {
        const QString path = QStringLiteral(":/shaders/%1/%2").arg(set, QLatin1String(file));
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) {
            *log = QStringLiteral("cannot open %1").arg(path);
            return 0;
        }
        const QByteArray text = source.readAll();
        // The line break is part of the check, so extra text after the version, or a carriage
        // return, fails too.
        if (!text.startsWith(versionLine(set) + '\n')) {
            *log = QStringLiteral("%1 does not start with \"%2\"").arg(path, QLatin1String(versionLine(set)));
            return 0;
        }
        const GLuint shader = m_gl->glCreateShader(type);
        const char *data = text.constData();
        // The length is passed along, so the source is not read up to a terminating zero.
        const GLint length = GLint(text.size());
        m_gl->glShaderSource(shader, 1, &data, &length);
        m_gl->glCompileShader(shader);
        GLint status = GL_FALSE;
        m_gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        if (status != GL_TRUE) {
            GLint logLength = 0;
            m_gl->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
            // The reported length counts the terminating zero and is 0 when there is no log. One
            // byte at least keeps the text below a valid, empty string in that case.
            QByteArray info(qMax(logLength, 1), '\0');
            m_gl->glGetShaderInfoLog(shader, info.size(), nullptr, info.data());
            *log = QStringLiteral("%1 does not compile:\n%2").arg(path, QString::fromUtf8(info.constData()));
            m_gl->glDeleteShader(shader);
            return 0;
        }
        return shader;
    };

    const GLuint vertex = compile(GL_VERTEX_SHADER, program.vertexFile);
    if (!vertex)
        return 0;
    // The vertex shader already exists here, so a failure of the fragment shader has to release
    // it.
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, program.fragmentFile);
    if (!fragment) {
        m_gl->glDeleteShader(vertex);
        return 0;
    }

    const GLuint name = m_gl->glCreateProgram();
    m_gl->glAttachShader(name, vertex);
    m_gl->glAttachShader(name, fragment);
    // Deleting an attached shader only marks it. It goes away together with the program, so from
    // here on the program is the one name to clean up.
    m_gl->glDeleteShader(vertex);
    m_gl->glDeleteShader(fragment);
    // Bindings take effect when the program is linked, so they come before it. Mask 5 puts
    // vertex_pos at 0 and vertex_uv0 at 2, leaving location 1 free. A name the shader lacks is no
    // error here; the attribute test finds it.
    for (int bit = 0; bit < attributeCount; ++bit) {
        if (program.mask & (1 << bit))
            m_gl->glBindAttribLocation(name, GLuint(bit), attributeNames[bit]);
    }
    m_gl->glLinkProgram(name);

    GLint status = GL_FALSE;
    m_gl->glGetProgramiv(name, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        GLint logLength = 0;
        m_gl->glGetProgramiv(name, GL_INFO_LOG_LENGTH, &logLength);
        QByteArray info(qMax(logLength, 1), '\0');
        m_gl->glGetProgramInfoLog(name, info.size(), nullptr, info.data());
        *log = QStringLiteral("%1 + %2 (%3) does not link:\n%4")
                       .arg(QLatin1String(program.vertexFile), QLatin1String(program.fragmentFile), set,
                            QString::fromUtf8(info.constData()));
        m_gl->glDeleteProgram(name);
        return 0;
    }
    return name;
}

// A stray or missing twin would make one platform load something the other never tests.
void TestShaderSources::bothSetsHoldTheSameFiles()
{
    // The 17 programs name 34 files. StdVertexPosTex.vsh is used five times, StrokeCMR.vsh three
    // times, and StrokeBasic.fsh and StrokeDashed.fsh twice each, so 8 repeats drop out and 26
    // remain.
    QStringList expected;
    for (const ProgramInfo &program : programs)
        expected << QLatin1String(program.vertexFile) << QLatin1String(program.fragmentFile);
    // Sorted to match the folder listing, which comes ordered by name; the lists are compared
    // element by element.
    expected.sort();
    expected.removeDuplicates();
    QCOMPARE(expected.size(), 26);

    for (const char *set : shaderSets) {
        const QStringList files = QDir(QStringLiteral(":/shaders/") + QLatin1String(set))
                                          .entryList(QDir::Files, QDir::Name);
        QCOMPARE(files, expected);
    }
}

// The outline animates by sliding its coordinate through the stripes with wrapping, so the
// picture must tile without seams: constant along one diagonal, across the wrap included.
void TestShaderSources::stripesTextureRepeats()
{
    const QImage stripes = stripesImage();
    QVERIFY(!stripes.isNull());
    const int w = stripes.width();
    const int h = stripes.height();
    // A picture of one colour would tile as well, so both values have to turn up.
    bool sawOn = false;
    bool sawOff = false;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QColor here = stripes.pixelColor(x, y);
            QCOMPARE(here.alpha(), 255);
            // Red is either 0 or 255, so a stripe is fully on or off with no shades between.
            QVERIFY(here.red() == 0 || here.red() == 255);
            sawOn = sawOn || here.red() == 255;
            sawOff = sawOff || here.red() == 0;
            // One step right and one row up, wrapped at the edges. Adding h keeps the row from
            // going negative: in a picture of 8 x 8, (7, 0) is compared with (0, 7). As each pixel
            // equals its neighbour, whole diagonals are constant.
            const QColor along = stripes.pixelColor((x + 1) % w, (y + h - 1) % h);
            QCOMPARE(along.red(), here.red());
        }
    }
    QVERIFY(sawOn);
    QVERIFY(sawOff);
}

void TestShaderSources::compilesAndLinks_data()
{
    programTable();
}

// Covers building alone, so a broken source is reported with its compile or link log. The last
// check also catches a GL error raised on the way, even if the program linked.
void TestShaderSources::compilesAndLinks()
{
    QFETCH(QString, set);
    QFETCH(QString, program);
    const ProgramInfo *info = findProgram(program);
    QVERIFY(info);

    QString log;
    const GLuint name = buildProgram(set, *info, &log);
    QVERIFY2(name != 0, qPrintable(log));
    m_gl->glDeleteProgram(name);
    QCOMPARE(m_gl->glGetError(), GLenum(GL_NO_ERROR));
}

void TestShaderSources::activeUniformsAreOnesTheRendererSets_data()
{
    programTable();
}

// A misspelt uniform is silent at run time (optional lookups skip it), and a type that differs
// from the setter's upload makes the upload fail: both show up here.
void TestShaderSources::activeUniformsAreOnesTheRendererSets()
{
    QFETCH(QString, set);
    QFETCH(QString, program);
    const ProgramInfo *info = findProgram(program);
    QVERIFY(info);
    QString log;
    const GLuint name = buildProgram(set, *info, &log);
    QVERIFY2(name != 0, qPrintable(log));

    // The expected side of the comparison. The active side comes from the linked program, which
    // lists a declared uniform only if the code really uses it.
    const std::map<QByteArray, GLenum> known = uniformTypes(*info);
    GLint count = 0;
    m_gl->glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &count);
    QStringList problems;
    QSet<QByteArray> active;
    for (GLint i = 0; i < count; ++i) {
        char buffer[128] = {};
        GLint size = 0;
        GLenum type = 0;
        m_gl->glGetActiveUniform(name, GLuint(i), sizeof buffer, nullptr, &size, &type, buffer);
        const QByteArray uniform(buffer);
        active.insert(uniform);
        const auto found = known.find(uniform);
        // Three separate faults: a name the renderer does not know, one that no draw of this
        // program sets, and one whose type differs from the upload or that is an array, with a
        // size other than 1.
        if (found == known.end())
            problems << QStringLiteral("\"%1\" is not a uniform the renderer sets").arg(QLatin1String(uniform));
        else if (found->second == 0)
            problems << QStringLiteral("\"%1\" is read but no draw of this program sets it").arg(QLatin1String(uniform));
        else if (found->second != type || size != 1)
            problems << QStringLiteral("\"%1\" has type 0x%2 (size %3), the renderer uploads 0x%4")
                                .arg(QLatin1String(uniform))
                                .arg(type, 0, 16)
                                .arg(size)
                                .arg(found->second, 0, 16);
    }
    // Every draw uploads the matrix, and every stroke draw the depth.
    if (!active.contains("pvwMat"))
        problems << QStringLiteral("\"pvwMat\" is not used");
    // The matrix is required of each program, the depth only of the stroke ones.
    if (info->uniforms == UniformSet::Stroke && !active.contains("depth"))
        problems << QStringLiteral("\"depth\" is not used");
    // Deleted before the check, because a failing QVERIFY2 leaves the function at once.
    m_gl->glDeleteProgram(name);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestShaderSources::activeAttributesMatchTheMask_data()
{
    programTable();
}

// The device enables exactly the mask's arrays: an attribute outside the mask reads a disabled
// array, and one the linker dropped leaves an enabled array unread. Every program reads all the
// attributes its mask names, so each must be active at its bound location.
void TestShaderSources::activeAttributesMatchTheMask()
{
    QFETCH(QString, set);
    QFETCH(QString, program);
    QFETCH(int, mask);
    const ProgramInfo *info = findProgram(program);
    QVERIFY(info);
    QString log;
    const GLuint name = buildProgram(set, *info, &log);
    QVERIFY2(name != 0, qPrintable(log));

    QStringList problems;
    // Looks from the mask to the program: each attribute named by the mask must sit at the
    // location equal to its bit. A missing one is reported with location -1.
    for (int bit = 0; bit < attributeCount; ++bit) {
        if (!(mask & (1 << bit)))
            continue;
        const GLint location = m_gl->glGetAttribLocation(name, attributeNames[bit]);
        if (location != bit)
            problems << QStringLiteral("\"%1\" is at location %2, expected %3")
                                .arg(QLatin1String(attributeNames[bit]))
                                .arg(location)
                                .arg(bit);
    }

    GLint count = 0;
    m_gl->glGetProgramiv(name, GL_ACTIVE_ATTRIBUTES, &count);
    // Looks the other way: as the mask's attributes were all checked above, an equal count leaves
    // no room for one outside the mask. For 61 the count is 5.
    if (count != std::popcount(unsigned(mask)))
        problems << QStringLiteral("%1 active attributes for a mask of %2 bits").arg(count).arg(std::popcount(unsigned(mask)));
    for (GLint i = 0; i < count; ++i) {
        char buffer[128] = {};
        GLint size = 0;
        GLenum type = 0;
        m_gl->glGetActiveAttrib(name, GLuint(i), sizeof buffer, nullptr, &size, &type, buffer);
        const QByteArray attribute(buffer);
        // Positions are two floats; uv0 has as many components as its layout supplies.
        const GLenum expected = attribute == "vertex_uv0"
                ? (info->uv0Components == 2 ? GL_FLOAT_VEC2 : info->uv0Components == 3 ? GL_FLOAT_VEC3 : GL_FLOAT_VEC4)
                : GLenum(GL_FLOAT_VEC2);
        // A type narrower or wider than the layout would still draw, with components dropped or
        // filled in, so only a query like this shows the difference.
        if (type != expected)
            problems << QStringLiteral("\"%1\" has type 0x%2, expected 0x%3")
                                .arg(QLatin1String(attribute))
                                .arg(type, 0, 16)
                                .arg(expected, 0, 16);
    }
    m_gl->glDeleteProgram(name);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// Rows hold an index into drawCases(), which stays the same through the run. The case's name goes
// into the row name, so a failure tells both the set and the case.
void TestShaderSources::drawsExpectedPixels_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<int>("caseIndex");
    const std::vector<DrawCase> &cases = drawCases();
    for (const char *set : shaderSets) {
        for (int i = 0; i < int(cases.size()); ++i)
            QTest::addRow("%s %s", set, cases[size_t(i)].name) << QString::fromLatin1(set) << i;
    }
}

// Both sets must compute the same thing; each case draws once and reads pixels whose expected
// values follow from the arithmetic by hand.
void TestShaderSources::drawsExpectedPixels()
{
    QFETCH(QString, set);
    QFETCH(int, caseIndex);
    const DrawCase &draw = drawCases()[size_t(caseIndex)];
    const ProgramInfo *info = findProgram(QLatin1String(draw.program));
    QVERIFY(info);
    QString log;
    const GLuint program = buildProgram(set, *info, &log);
    QVERIFY2(program != 0, qPrintable(log));
    // The checks below return from the function when they fail, so the program and textures are
    // released by scope guards on each way out.
    const auto deleteProgram = qScopeGuard([&] { m_gl->glDeleteProgram(program); });

    QOpenGLFramebufferObject target(TargetSize, TargetSize);
    QVERIFY(target.isValid());
    QVERIFY(target.bind());
    m_gl->glViewport(0, 0, TargetSize, TargetSize);
    // Without blending or depth test, a pixel read back is what the shader wrote, and the clear
    // leaves pixels the geometry misses at (0, 0, 0, 0).
    m_gl->glDisable(GL_BLEND);
    m_gl->glDisable(GL_DEPTH_TEST);
    m_gl->glClearColor(0, 0, 0, 0);
    m_gl->glClear(GL_COLOR_BUFFER_BIT);

    // Textures: nearest sampling keeps the expected values exact.
    std::vector<GLuint> textures(draw.textures.size());
    m_gl->glGenTextures(GLsizei(textures.size()), textures.data());
    const auto deleteTextures = qScopeGuard([&] {
        m_gl->glDeleteTextures(GLsizei(textures.size()), textures.data());
        m_gl->glActiveTexture(GL_TEXTURE0);
    });
    // QImage rows start at multiples of four bytes, which this setting matches.
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (size_t unit = 0; unit < textures.size(); ++unit) {
        // This format stores red, green, blue and alpha in byte order, as the upload below
        // declares. The first image row becomes the texture row at t = 0.
        const QImage picture = draw.textures[unit].convertToFormat(QImage::Format_RGBA8888);
        m_gl->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        m_gl->glBindTexture(GL_TEXTURE_2D, textures[unit]);
        m_gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width(), picture.height(), 0, GL_RGBA,
                           GL_UNSIGNED_BYTE, picture.constBits());
        const GLint wrap = draw.repeatTextures ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }

    // glUniform calls act on the program in use, so this precedes the uploads.
    m_gl->glUseProgram(program);
    // Sampler "texN" reads unit N, where the case's picture N was bound. Four units cover each
    // sampler the renderer sets; those absent from the program are passed over.
    for (int unit = 0; unit < 4; ++unit) {
        const GLint location = m_gl->glGetUniformLocation(program, qPrintable(QStringLiteral("tex%1").arg(unit)));
        if (location >= 0)
            m_gl->glUniform1i(location, unit);
    }
    for (const UniformValue &value : draw.uniforms) {
        // Like the renderer's setters, skip what this program does not read.
        const GLint location = m_gl->glGetUniformLocation(program, value.name);
        if (location < 0)
            continue;
        switch (value.components) {
        case 1: m_gl->glUniform1fv(location, 1, value.values.data()); break;
        case 2: m_gl->glUniform2fv(location, 1, value.values.data()); break;
        case 3: m_gl->glUniform3fv(location, 1, value.values.data()); break;
        default: m_gl->glUniform4fv(location, 1, value.values.data()); break;
        }
        // An upload that does not fit the uniform's type raises a GL error. Checking after each
        // one stops the row at the uniform at fault.
        QCOMPARE(m_gl->glGetError(), GLenum(GL_NO_ERROR));
    }

    // Full-screen cases draw in clip space; the ribbons in a world of zoom pixels per unit.
    const float z = draw.zoom;
    const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Column by column: a scale of 2z / TargetSize, then a shift of -1 in the last column. At zoom
    // 4 the path starts at world x = 2 / 4 = 0.5, which maps to 0.5 × 8 / 16 - 1 = -0.75, and that
    // is pixel 2 of 16 again.
    const GLfloat worldToClip[16] = {2.0f * z / TargetSize, 0, 0, 0, 0, 2.0f * z / TargetSize, 0, 0,
                                     0, 0, 1, 0, -1, -1, 0, 1};
    const GLint matrix = m_gl->glGetUniformLocation(program, "pvwMat");
    QVERIFY(matrix >= 0);
    m_gl->glUniformMatrix4fv(matrix, 1, GL_FALSE, draw.geometry == Geometry::FullQuad ? identity : worldToClip);

    // Vertex data and its layout as (location, components) in order.
    std::vector<float> vertices;
    // The order matters: stride and offsets are summed from it below, so it has to follow the
    // order of the floats in a vertex.
    std::vector<std::pair<GLuint, int>> layout;
    switch (draw.geometry) {
    case Geometry::FullQuad:
        // Four vertices of x, y, u, v in strip order: bottom left, bottom right, top left, top
        // right.
        vertices = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
        layout = {{0, 2}, {2, 2}};
        break;
    case Geometry::StrokeRibbon:
    case Geometry::StrokeCollapsedStart: {
        // Scales the offsets of the first two vertices. At 0 they meet on the path and the ribbon
        // becomes a wedge: at x = 12.5 its half width is 3 × 10.5 / 12, about 2.6, and covers a
        // centre 1.5 away from the path, while at x = 3.5 it is about 0.4 and does not.
        const float start = draw.geometry == Geometry::StrokeRibbon ? 1.0f : 0.0f;
        // Five floats a vertex: position, offset and distance along the path. Positions and
        // distance are divided by the zoom, the offsets are not, because the half width is given
        // in pixels.
        vertices = {2 / z, 8 / z, 0, start, 0, 2 / z, 8 / z, 0, -start, 0,
                    14 / z, 8 / z, 0, 1, 12 / z, 14 / z, 8 / z, 0, -1, 12 / z};
        layout = {{0, 2}, {2, 3}};
        break;
    }
    case Geometry::CurveRibbon:
        // In pixels P0 = (-2, 8), P1 = (2, 8), P2 = (14, 8), P3 = (18, 8);
        // uv0 = (along, across, t, distance in world units).
        for (const float t : {0.0f, 1.0f}) {
            // Both sides at t = 0, then both at t = 1, which is the order a triangle strip needs.
            // Each vertex carries all four control points.
            for (const float across : {0.0f, 1.0f}) {
                const float vertex[] = {-2 / z, 8 / z, t, across, t, 12 * t / z, 2 / z, 8 / z,
                                        14 / z, 8 / z, 18 / z, 8 / z};
                vertices.insert(vertices.end(), std::begin(vertex), std::end(vertex));
            }
        }
        // The floats add up to 2 + 4 + 2 + 2 + 2 = 12 a vertex. Location 1 is skipped, since the
        // curve programs' mask has no colour.
        layout = {{0, 2}, {2, 4}, {3, 2}, {4, 2}, {5, 2}};
        break;
    }
    int stride = 0;
    for (const auto &[location, components] : layout)
        stride += components;
    // glBufferData replaces the contents, so the one buffer serves rows with vertices of different
    // sizes.
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    m_gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STREAM_DRAW);
    int offset = 0;
    // With a buffer bound, the pointer argument is a byte offset into it. For the curve the
    // attributes start at bytes 0, 8, 24, 32 and 40 of a 48-byte vertex.
    for (const auto &[location, components] : layout) {
        m_gl->glEnableVertexAttribArray(location);
        m_gl->glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, GLsizei(stride * sizeof(float)),
                                    reinterpret_cast<const void *>(qintptr(offset * sizeof(float))));
        offset += components;
    }
    // Floats divided by floats per vertex: 16 / 4, 20 / 5 or 48 / 12, so each geometry is a strip
    // of four vertices.
    m_gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(vertices.size()) / stride);
    for (const auto &[location, components] : layout)
        m_gl->glDisableVertexAttribArray(location);
    QCOMPARE(m_gl->glGetError(), GLenum(GL_NO_ERROR));

    QStringList problems;
    // Read while the target is still bound. All pixels of the case are checked before the verdict,
    // so a failure shows the pattern and not just its first pixel.
    for (const PixelCheck &check : draw.checks) {
        quint8 pixel[4] = {};
        m_gl->glReadPixels(check.x, check.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        for (int c = 0; c < 4; ++c) {
            // One message per pixel is enough, as it prints all four channels; the loop over
            // channels ends with the first that is off.
            if (std::abs(int(pixel[c]) - check.rgba[size_t(c)]) > check.tolerance) {
                problems << QStringLiteral("pixel (%1, %2) is (%3, %4, %5, %6), expected (%7, %8, %9, %10) ± %11")
                                    .arg(check.x)
                                    .arg(check.y)
                                    .arg(int(pixel[0]))
                                    .arg(int(pixel[1]))
                                    .arg(int(pixel[2]))
                                    .arg(int(pixel[3]))
                                    .arg(check.rgba[0])
                                    .arg(check.rgba[1])
                                    .arg(check.rgba[2])
                                    .arg(check.rgba[3])
                                    .arg(check.tolerance);
                break;
            }
        }
    }
    target.release();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// The moc output is included below because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(TestShaderSources)
#include "tst_shadersources.moc"
