/*
 * Links the shader programs of two folders and draws with them, then reads programs, uniforms and
 * pixels back from GL. initTestCase makes the device, whose own shader set comes from the desktop
 * folder, and a second set from the other folder; both live for the whole run. Before each test,
 * init clears the small target, sets identity matrices and white, and leaves a full-screen quad
 * bound. A Canvas makes and owns the meshes and textures a test draws with, until cleanup releases
 * them. Where skipped uploads matter, a foreign value is written into a uniform and looked for
 * after the next call.
 */
#include "GlTestContext.h"
#include "ShaderTestImages.h"

#include "render/BufferObject.h"
#include "render/Effect.h"
#include "render/EffectEdgeAlphaFade.h"
#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "render/GpuProgram.h"
#include "render/GraphicsDevice.h"
#include "render/GraphicsShaders.h"
#include "render/PostProcessPassState.h"
#include "render/RenderBuffer.h"
#include "render/StandardShader.h"
#include "render/StatePresets.h"
#include "render/StrokeDrawParameters.h"
#include "render/StrokeShader.h"
#include "render/Texture2D.h"
#include "scene/Matrix4.h"
#include "scene/Vec3.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <vector>

using namespace LibVellum;

// The device's programs and the draw operations on them: the program table as built, the
// choices each draw makes, the uniform caches, and pixels drawn through the operations into a
// small render buffer, with expectations computed by hand from the programs' arithmetic.

namespace {

using namespace ShaderTestImages;

// What one program is expected to be built from. The tests look rows up by program index, so the
// rows must keep the order of the enum.
struct ProgramRow
{
    const char *name;
    const char *vertexFile;
    const char *fragmentFile;
    // Bit n stands for attribute location n, named in AttributeNames. 5 is position and uv0; 61
    // (binary 111101) is everything but vertex_color.
    quint32 mask;
    // True where the set must return the program as a StrokeShader, false where it must be a
    // StandardShader.
    bool stroke;
};

// The program table, indexed by GraphicsShaders::Program.
const ProgramRow ProgramRows[] = {
    {"textured", "StdVertexPosTex.vsh", "StdVertexPosTex.fsh", 5, false},
    {"textured fast", "StdVertexPosTex.vsh", "StdVertexPosTexFast.fsh", 5, false},
    {"flat", "StdVertexPos.vsh", "StdVertexPos.fsh", 1, false},
    {"stroke solid", "StrokeBasic.vsh", "StrokeBasic.fsh", 5, true},
    {"stroke dashed", "StrokeBasicDashed.vsh", "StrokeDashed.fsh", 5, true},
    {"curve solid", "StrokeCMR.vsh", "StrokeBasic.fsh", 61, true},
    {"curve dashed", "StrokeCMR.vsh", "StrokeDashed.fsh", 61, true},
    {"mouth shadow", "StrokeCMR.vsh", "MouthShadow.fsh", 61, true},
    {"edges", "Edges.vsh", "Edges.fsh", 5, false},
    {"magnifier", "StdVertexPosTex.vsh", "MagnifierLoupe.fsh", 5, false},
    {"whitening", "StdVertexPosTex.vsh", "Whitening.fsh", 5, false},
    {"smudge", "StrokeSmudge.vsh", "SmudgeEffect.fsh", 61, true},
    {"horizontal blur", "HorizontalBlur.vsh", "HorizontalBlur.fsh", 5, false},
    {"vertical blur", "VerticalBlur.vsh", "VerticalBlur.fsh", 5, false},
    {"edge alpha fade", "EdgeAlphaFade.vsh", "EdgeAlphaFade.fsh", 5, false},
    {"lens distortion", "LensDistortBasic.vsh", "LensDistortBasic.fsh", 5, false},
    {"texture mix", "StdVertexPosTex.vsh", "TextureMix.fsh", 5, false},
};
// A program added without a row here stops the build. Only the number is compared, so the order is
// still up to whoever adds it.
static_assert(std::size(ProgramRows) == GraphicsShaders::ProgramCount);

// The position in this array is both the attribute's location and its bit in the mask.
const char *const AttributeNames[] = {"vertex_pos",  "vertex_color", "vertex_uv0",
                                      "vertex_pos2", "vertex_pos3",  "vertex_pos4"};

// An effect of a type no class of its own stands for (the blurs and the lens).
class TypedEffect : public Effect
{
public:
    explicit TypedEffect(int type) : Effect(type) {}
};

// Collects the "Errors in shader" lines in the order they come; the other messages of a build
// from a folder without files (its link failures) are dropped.
QStringList s_shaderErrors;
// Set while collectShaderErrors is installed. Messages outside the "vellum" category are passed to
// it unchanged.
QtMessageHandler s_previousHandler = nullptr;

void collectShaderErrors(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "vellum") != 0) {
        s_previousHandler(type, context, message);
        return;
    }
    if (type == QtCriticalMsg && message.startsWith(QLatin1String("Errors in shader >> ")))
        s_shaderErrors << message;
}

// ---- Pixels -----------------------------------------------------------------------------

struct PixelCheck
{
    // Column and row of the pixel; rows count from the bottom, as GL stores them.
    int x;
    int y;
    Rgba rgba;
    // The largest difference allowed in each channel, in steps of 1/255. It is 0 where the result
    // needs no rounding.
    int tolerance;
};

// Drawn as the device's colour type takes it.
constexpr Color4ub DrawColor{51, 102, 153, 255};

// The selection outline at pixel (3, 8), next to the mask's left edge, where the Laplacian is
// 1: the draw colour times the stripes texture, sampled linearly with wrapping at the outline's
// stripe coordinate uv x 16 + phase. At pixel (3, 8) that lands on the corner between texels
// 7 and 8 (plus 16 x phase) in both directions, so the sample is the mean of those four.
Rgba outlineAt3And8(float phase)
{
    const QImage stripes = stripesImage();
    // The phase as whole texels: 0.125 x 16 = 2, which moves the sample from texels 7 and 8 to
    // texels 9 and 10.
    const int shift = int(std::lround(phase * stripes.width()));
    float sum = 0.0f;
    // The centre of pixel (3, 8) has the stripe coordinate (3.5, 8.5). Wrapping leaves 0.5 in both
    // directions, which is 8.0 of 16 texels and so the border between texels 7 and 8. Linear
    // filtering weighs the four around it equally.
    for (const int y : {7, 8}) {
        for (const int x : {7, 8})
            sum += stripes.pixelColor((x + shift) % stripes.width(), (y + shift) % stripes.height())
                       .redF();
    }
    const float stripe = sum / 4.0f;
    // One stripe value scales all four channels, alpha included.
    return {int(std::lround(51 * stripe)), int(std::lround(102 * stripe)),
            int(std::lround(153 * stripe)), int(std::lround(255 * stripe))};
}

} // namespace

Q_DECLARE_METATYPE(LibVellum::Color4ub)

// What the pixel cases draw with: the device, fresh textures and meshes, kept alive until
// the case ends.
class Canvas
{
public:
    explicit Canvas(GraphicsDevice *device) : m_device(device) {}

    GraphicsDevice *device() const { return m_device; }
    // The device's own set, not the second one the test class holds.
    GraphicsShaders *shaders() const { return m_device->shaders(); }

    // The device only watches its textures: the canvas keeps them alive.
    std::shared_ptr<Texture2D> texture(const QImage &picture)
    {
        // Gives bytes in the order R, G, B, A, as the GL_RGBA upload reads them, and four bytes
        // per pixel, so the rows have no padding between them.
        const QImage pixels = picture.convertToFormat(QImage::Format_RGBA8888);
        // Nearest filtering and clamping bring texel values out unmixed, so that the expected
        // pixels can be exact.
        m_textures.push_back(Texture2D::fromPixels(GL_RGBA, pixels.constBits(), pixels.width(),
                                                   pixels.height(), FilterNearest,
                                                   WrapClampToEdge));
        return m_textures.back();
    }

    // A world of zoom pixels per unit over the target, its origin at the bottom left.
    void worldView(float zoom) const
    {
        // Maps world x to 2 x zoom x / TargetSize - 1. The scale is applied to a point before the
        // translation. At zoom 1 on the 16-pixel target, world 8 lands on 0, the middle; at zoom
        // 4, world 2 does. The projection is left at the identity that init sets.
        Matrix4 worldToClip = Matrix4::fromTranslation(-1.0f, -1.0f, 0.0f);
        worldToClip.scale(2.0f * zoom / TargetSize, 2.0f * zoom / TargetSize, 1.0f);
        m_device->setViewMatrix(worldToClip);
    }

    // A polyline ribbon from pixel (2, 8) to (14, 8), offsets (0, ±1), the distance along it in
    // world units: half width 3 pixels, centred, solid.
    StrokeDrawParameters ribbon(float zoom)
    {
        // Sets the view itself, so a caller that needs another view matrix must set it after this
        // call.
        worldView(zoom);
        // Positions are divided by the zoom, so the ribbon covers the same pixels at any zoom. At
        // zoom 4 it runs from world 0.5 to 3.5.
        const float z = zoom;
        // Five floats per vertex: position, sideways offset, distance. Both vertices of a pair
        // share the position and differ only in the sign of the offset, so the width comes from
        // the shader and not from the mesh.
        BufferObject *vertices = vertexBuffer({2 / z, 8 / z, 0, 1, 0, 2 / z, 8 / z, 0, -1, 0,
                                               14 / z, 8 / z, 0, 1, 12 / z, 14 / z, 8 / z, 0, -1,
                                               12 / z});
        StrokeDrawParameters stroke;
        // Half the ribbon's width: it reaches 3 pixels to either side of the line.
        stroke.width = 3.0f;
        stroke.vertexBuffer = vertices;
        stroke.indexBuffer = indexBuffer({0, 1, 2, 3});
        return stroke;
    }

    // One Catmull-Rom segment on row y = 8 from pixel x = 2 (P1) to 14 (P2), between P0 at -2
    // and P3 at 18, in the layout of a Catmull-Rom mesh: four streams of 2 x 32 vertices, of
    // which the draw reads the first four.
    StrokeDrawParameters curve(float zoom)
    {
        // Like ribbon(), this replaces the view matrix.
        worldView(zoom);
        constexpr int Subdivisions = 32;
        constexpr int Streams = 4;
        constexpr int FloatsPerVertex = 6;
        // 2 x 32 x 6 = 384 floats, or 1536 bytes, for each stream. The draw derives where streams
        // start from the subdivision count, so streams must have the full length even though only
        // four vertices are filled in.
        constexpr int StreamFloats = 2 * Subdivisions * FloatsPerVertex;
        const float z = zoom;
        // The x of P0 to P3. Stream n holds control point n for every vertex, and the shader
        // evaluates the curve from the four of them.
        const float points[Streams] = {-2 / z, 2 / z, 14 / z, 18 / z};
        std::vector<float> data(size_t(Streams * StreamFloats), 0.0f);
        int vertex = 0;
        // Gives the vertices in strip order: both sides at the start of the segment, then both
        // sides at its end. With only t = 0 and t = 1 the ribbon is a straight piece between P1
        // and P2.
        for (const float t : {0.0f, 1.0f}) {
            for (const float across : {0.0f, 1.0f}) {
                for (int stream = 0; stream < Streams; ++stream) {
                    // The same vertex in each stream lies one stream length further on: vertex 1
                    // of stream 2 starts at float 2 x 384 + 6 = 774.
                    float *at = &data[size_t(stream * StreamFloats + vertex * FloatsPerVertex)];
                    at[0] = points[stream];
                    at[1] = 8 / z;
                }
                // uv0 = (along, across, t, distance in world units).
                float *uv = &data[size_t(vertex * FloatsPerVertex + 2)];
                // The texture coordinates exist in the first stream alone. In the other streams
                // these four floats stay 0.
                uv[0] = t;
                uv[1] = across;
                uv[2] = t;
                // 12 pixels from P1 to P2, turned into world units by the zoom.
                uv[3] = 12 * t / z;
                ++vertex;
            }
        }
        StrokeDrawParameters stroke;
        stroke.width = 3.0f;
        // The draw needs both counts to find the streams in the buffer, so they must match the
        // loop above.
        stroke.subdivisionCount = Subdivisions;
        stroke.streamCount = Streams;
        stroke.vertexBuffer = vertexBuffer(std::move(data));
        return stroke;
    }

    // Keeps the floats as well as the buffer, so the pointer handed to createVertexBuffer stays
    // good until release(). Growing the outer vector moves the inner ones, but their storage stays
    // where it is. The canvas owns the returned buffer.
    BufferObject *vertexBuffer(std::vector<float> data)
    {
        m_vertexData.push_back(std::move(data));
        const std::vector<float> &kept = m_vertexData.back();
        m_buffers.push_back(BufferObject::createVertexBuffer(
            kept.data(), quint32(kept.size() * sizeof(float)), GL_STATIC_DRAW));
        return m_buffers.back().get();
    }

    // Same as vertexBuffer, for 16-bit indices. Creating a buffer binds it, so the last index
    // buffer made is the one an indexed draw finds, unless the draw binds its own.
    BufferObject *indexBuffer(std::vector<quint16> data)
    {
        m_indexData.push_back(std::move(data));
        const std::vector<quint16> &kept = m_indexData.back();
        m_buffers.push_back(BufferObject::createIndexBuffer(
            kept.data(), quint32(kept.size() * sizeof(quint16)), GL_STATIC_DRAW));
        return m_buffers.back().get();
    }

    // Ends everything a test made. The buffers go before the arrays they were created from, and
    // pointers returned earlier are invalid afterwards.
    void release()
    {
        m_textures.clear();
        m_buffers.clear();
        m_vertexData.clear();
        m_indexData.clear();
    }

private:
    GraphicsDevice *m_device = nullptr;
    std::vector<std::vector<float>> m_vertexData;
    std::vector<std::vector<quint16>> m_indexData;
    // Declared after the data arrays, so the language destroys the buffers before them as well.
    std::vector<std::unique_ptr<BufferObject>> m_buffers;
    std::vector<std::shared_ptr<Texture2D>> m_textures;
};

namespace {

// Each case binds the full-screen quad buffer first; the quad covers the target under the
// identity matrix with uv 0 .. 1. Index buffer of the quad: a strip at byte 0, two triangles
// at byte 8.
struct PixelCase
{
    const char *name;
    // Runs with the state init leaves. Whatever it draws with has to come from the canvas, so that
    // it is still alive when the pixels are read.
    std::function<void(Canvas &)> draw;
    std::vector<PixelCheck> checks;
};

// The strip comes first with four indices of two bytes each, so the triangles start at byte 8.
constexpr quintptr QuadTrianglesOffset = 8;

// A curve shaded on one side, drawn in white so that the pixel shows the shadow's strength
// directly. The box spans x 2 to 14, the full curve, and centreY ± halfHeight in y.
StrokeDrawParameters mouthShadow(Canvas &canvas, float centreY, float halfHeight, float offset)
{
    StrokeDrawParameters stroke = canvas.curve(1.0f);
    stroke.renderMode = StrokeDrawParameters::NormalSideRibbon;
    stroke.shadowBounds.valid = true;
    stroke.shadowBounds.center = Vector2(8.0f, centreY);
    stroke.shadowBounds.offset = Vector2(6.0f, halfHeight);
    stroke.shadowVerticalOffset = offset;
    canvas.device()->setColor(Color4ub::White);
    return stroke;
}

void drawTextureMix(Canvas &canvas, float whitening, float highlights)
{
    // Units 0 to 2 hold pure red, green and blue, so the colour of the result tells which texture
    // the mix picked.
    canvas.device()->setTexture0(canvas.texture(texel({255, 0, 0, 255})));
    canvas.device()->setTexture1(canvas.texture(texel({0, 255, 0, 255})));
    canvas.device()->bindTexture(2, canvas.texture(texel({0, 0, 255, 255})));
    canvas.device()->bindTexture(3, canvas.texture(texel({255, 255, 255, 255})));
    // These values are static and shared by every effect of the class. They outlast the case until
    // cleanup resets them.
    EffectTextureMix::setSharedWhitening(whitening);
    EffectTextureMix::setSharedHighlights(highlights);
    // Value 2 (0.5) x 0.5: brightness 0.25, the neutral point.
    EffectTextureMix::setSharedBrightness(0.5f);
    canvas.shaders()->drawEffectQuad(EffectTextureMix());
}

void drawPass(Canvas &canvas, const QImage &source, const Effect &effect)
{
    canvas.device()->setTexture0(canvas.texture(source));
    PostProcessPassState pass;
    // Sets the length of a blur step. At zoom 1 the edge fade expects coverage 255 x (1 -
    // 0.233308) = 196 next to the hole and 255 x (1 - 0.135928) = 220 one pixel further.
    pass.zoom = 1.0f;
    pass.viewportWidth = TargetSize;
    pass.viewportHeight = TargetSize;
    canvas.shaders()->drawPostProcessPass(pass, effect);
}

void drawLens(Canvas &canvas, float exponent)
{
    // In this picture a texel holds 16 times its own column in red and 16 times its row in green,
    // so a pixel tells which texel was sampled. With exponent 2, pixel (11, 8) expects (144, 128):
    // texel (9, 8), nearer the middle than the pixel itself.
    canvas.device()->setTexture0(canvas.texture(coordinateTexture()));
    TypedEffect lens(Effect::LensDistortionType);
    lens.setValue0(exponent);
    canvas.shaders()->drawEffectQuad(lens);
}

// The table of pixel cases. The data function stores only an index into it, because a row holds a
// function and a list and would need a metatype of its own.
const std::vector<PixelCase> &pixelCases()
{
    // Built once, at the first call, so that an index stored by the data function still means the
    // same case when the test runs.
    static const std::vector<PixelCase> cases = {
        // Plain programs.
        {"textured multiplies by the colour",
         [](Canvas &canvas) {
             // Each channel is texel x colour / 255: 200 x 255, 100 x 102, 50 x 51 and 250 x 153
             // give 200, 40, 10 and 150.
             canvas.device()->setColor(Color4ub(255, 102, 51, 153));
             canvas.device()->setTexture0(canvas.texture(texel({200, 100, 50, 250})));
             canvas.shaders()->drawTextured(GL_TRIANGLE_STRIP, 0, 4);
         },
         {{8, 8, {200, 40, 10, 150}, 1}}},
        {"textured fast through indices keeps the texel",
         [](Canvas &canvas) {
             // The colour is still the opaque white set by init, which selects the fast program
             // and leaves the texel as it is. The two pixels lie in different triangles, so both
             // must have been drawn.
             canvas.device()->setTexture0(canvas.texture(texel({200, 100, 50, 250})));
             canvas.shaders()->drawTexturedIndexed(GL_TRIANGLES, 0, QuadTrianglesOffset, 6);
         },
         {{1, 1, {200, 100, 50, 250}, 0}, {14, 14, {200, 100, 50, 250}, 0}}},
        {"flat draws the colour",
         [](Canvas &canvas) {
             // The corners (0, 0) and (15, 15) show that the strip reaches the edges of the
             // target.
             canvas.device()->setColor(DrawColor);
             canvas.shaders()->drawFlat(GL_TRIANGLE_STRIP, 0, 4);
         },
         {{0, 0, Drawn, 0}, {15, 15, Drawn, 0}}},
        {"flat through indices",
         [](Canvas &canvas) {
             canvas.device()->setColor(DrawColor);
             canvas.shaders()->drawFlatIndexed(GL_TRIANGLES, 0, QuadTrianglesOffset, 3);
         },
         // One triangle: the lower left half.
         {{1, 1, Drawn, 0}, {14, 14, Blank, 0}}},
        {"magnifier shows the background through the frame",
         [](Canvas &canvas) {
             // The overlay on unit 2 has alpha 128, so red keeps 255 x 127 / 255 = 127 and blue
             // gets 128. The expected alpha is the overlay's 128.
             canvas.device()->setTexture0(canvas.texture(texel({255, 0, 0, 255})));
             canvas.device()->setTexture1(canvas.texture(texel({0, 0, 0, 0})));
             canvas.device()->bindTexture(2, canvas.texture(texel({0, 0, 255, 128})));
             canvas.shaders()->drawMagnifier(GL_TRIANGLE_STRIP, 0, 4);
         },
         {{8, 8, {127, 0, 128, 128}, 1}}},
        {"outline at the lit phase of the stripes",
         [](Canvas &canvas) {
             // The vector holds the distance to a neighbouring texel in x and y, 1/16 each, and
             // the stripe phase. Pixel (8, 8) inside the mask and (1, 8) outside it stay blank,
             // since the mask does not change around them and the Laplacian is 0.
             canvas.device()->setColor(DrawColor);
             canvas.device()->setTexture0(canvas.texture(selectionMask()));
             canvas.shaders()->drawStripes(GL_TRIANGLE_STRIP, 0, 4,
                                           Vec3(1.0f / 16, 1.0f / 16, 0.0f));
         },
         {{3, 8, outlineAt3And8(0.0f), 2}, {8, 8, Blank, 0}, {1, 8, Blank, 0}}},
        {"outline follows the stripe phase",
         [](Canvas &canvas) {
             // Phase 0.125 shifts the stripes by two texels. The middle of the mask must stay
             // blank whatever the phase.
             canvas.device()->setColor(DrawColor);
             canvas.device()->setTexture0(canvas.texture(selectionMask()));
             canvas.shaders()->drawStripes(GL_TRIANGLE_STRIP, 0, 4,
                                           Vec3(1.0f / 16, 1.0f / 16, 0.125f));
         },
         {{3, 8, outlineAt3And8(0.125f), 2}, {8, 8, Blank, 0}}},

        // Sprite effects.
        {"whitening 0 at brightness 0.25 keeps the colour",
         [](Canvas &canvas) {
             // The alpha 77 is there to show that the effect passes alpha on instead of making it
             // opaque.
             canvas.device()->setTexture0(canvas.texture(texel({200, 150, 100, 77})));
             canvas.shaders()->drawEffectQuad(EffectWhitening());
         },
         {{8, 8, {200, 150, 100, 77}, 1}}},
        {"full whitening leaves grey at the value",
         [](Canvas &canvas) {
             canvas.device()->setTexture0(canvas.texture(texel({200, 150, 100, 255})));
             // Full whitening takes all colour out but keeps the value, the largest channel: 200
             // for this texel.
             EffectWhitening::setSharedWhitening(1.0f);
             canvas.shaders()->drawEffectQuad(EffectWhitening());
         },
         {{8, 8, {200, 200, 200, 255}, 1}}},
        {"lightness 0 darkens by 2^-0.5",
         [](Canvas &canvas) {
             canvas.device()->setTexture0(canvas.texture(texel({200, 150, 100, 255})));
             // 2^-0.5 is about 0.7071: 200, 150 and 100 become 141, 106 and 71, while alpha stays
             // at 255.
             EffectWhitening::setSharedLightness(0.0f);
             canvas.shaders()->drawEffectQuad(EffectWhitening());
         },
         {{8, 8, {141, 106, 71, 255}, 1}}},
        {"texture mix 0, 0 at brightness 0.25 gives the normal shade",
         [](Canvas &canvas) { drawTextureMix(canvas, 0.0f, 0.0f); },
         {{8, 8, {255, 0, 0, 255}, 0}}},
        {"texture mix whitened", [](Canvas &canvas) { drawTextureMix(canvas, 1.0f, 0.0f); },
         {{8, 8, {0, 255, 0, 255}, 0}}},
        {"texture mix with highlights", [](Canvas &canvas) { drawTextureMix(canvas, 0.0f, 1.0f); },
         {{8, 8, {0, 0, 255, 255}, 0}}},
        {"lens exponent 1 changes nothing", [](Canvas &canvas) { drawLens(canvas, 1.0f); },
         {{11, 8, {176, 128, 0, 255}, 0}, {5, 3, {80, 48, 0, 255}, 0}}},
        {"lens exponent 2 pulls the middle in", [](Canvas &canvas) { drawLens(canvas, 2.0f); },
         {{11, 8, {144, 128, 0, 255}, 0}, {15, 0, {240, 0, 0, 255}, 0}}},
        {"plain effect draws the textured quad",
         [](Canvas &canvas) {
             // Same colour and texel as the first case, so an effect without a shader of its own
             // must give the same pixel.
             canvas.device()->setColor(Color4ub(255, 102, 51, 153));
             canvas.device()->setTexture0(canvas.texture(texel({200, 100, 50, 250})));
             canvas.shaders()->drawEffectQuad(Effect());
         },
         {{8, 8, {200, 40, 10, 150}, 1}}},

        // Post-process passes: blurs of a uniform picture keep 98 % of it.
        {"horizontal blur weights",
         [](Canvas &canvas) {
             // In a uniform picture the taps all read the same texel, so only the sum of the
             // weights counts: 200 x 0.98 = 196, 100 x 0.98 = 98, and so on, for alpha as well.
             drawPass(canvas, texel({200, 100, 50, 250}),
                      TypedEffect(Effect::HorizontalBlurType));
         },
         {{8, 8, {196, 98, 49, 245}, 1}}},
        {"vertical blur weights",
         [](Canvas &canvas) {
             drawPass(canvas, texel({200, 100, 50, 250}), TypedEffect(Effect::VerticalBlurType));
         },
         {{8, 8, {196, 98, 49, 245}, 1}}},
        // At zoom 1 a step is half a pixel: the taps at ±1.458430 steps of the diagonal
        // neighbours land on the hole, which costs them 0.233308 of their alpha, and the taps
        // at ±3.403985 steps of the next ones, which costs those 0.135928.
        {"edge fade blurs coverage only and keeps holes",
         [](Canvas &canvas) { drawPass(canvas, edgeFadeSource(), EffectEdgeAlphaFade()); },
         {{8, 8, Blank, 0},
          {9, 7, {60, 120, 180, 196}, 1},
          {7, 9, {60, 120, 180, 196}, 1},
          {10, 6, {60, 120, 180, 220}, 1},
          {6, 10, {60, 120, 180, 220}, 1},
          {2, 2, {60, 120, 180, 255}, 0}}},

        // Screen-space ribbons: half width 3 pixels at any zoom.
        {"ribbon keeps its pixel width",
         [](Canvas &canvas) {
             // Half width 3 around y = 8 covers y 5 to 11, so rows 5 to 10 are drawn, and rows 3
             // and 12 lie clearly outside.
             canvas.device()->setColor(DrawColor);
             canvas.shaders()->drawStroke(canvas.ribbon(1.0f), GL_TRIANGLE_STRIP, 0, 0, 4, false);
         },
         {{8, 8, Drawn, 0}, {8, 5, Drawn, 0}, {8, 10, Drawn, 0}, {8, 12, Blank, 0},
          {8, 3, Blank, 0}}},
        {"zoomed ribbon keeps its pixel width",
         [](Canvas &canvas) {
             // At zoom 4 a width taken in world units would be 12 pixels to either side and would
             // fill rows 3 and 12.
             canvas.device()->setColor(DrawColor);
             canvas.shaders()->drawStroke(canvas.ribbon(4.0f), GL_TRIANGLE_STRIP, 0, 0, 4, false);
         },
         {{8, 5, Drawn, 0}, {8, 10, Drawn, 0}, {8, 12, Blank, 0}, {8, 3, Blank, 0}}},
        // Dotted at half width 3: period 18 pixels, the first 6 drawn.
        {"dotted ribbon measures its dots in pixels",
         [](Canvas &canvas) {
             canvas.device()->setColor(DrawColor);
             StrokeDrawParameters stroke = canvas.ribbon(2.0f);
             // Pixel 7 lies 5.5 pixels along the line and is drawn; pixel 9 lies at 7.5, past the
             // first 6. Zoom 2 makes the check count: measured in world units, pixel 9 would be at
             // 3.75 and still inside the dot.
             stroke.lineStyle = StrokeDrawParameters::DottedLine;
             canvas.shaders()->drawStroke(stroke, GL_TRIANGLE_STRIP, 0, 0, 4, false);
         },
         {{3, 8, Drawn, 0}, {7, 8, Drawn, 0}, {9, 8, Blank, 0}, {12, 8, Blank, 0}}},
        {"forced solid ignores the dots",
         [](Canvas &canvas) {
             canvas.device()->setColor(DrawColor);
             StrokeDrawParameters stroke = canvas.ribbon(1.0f);
             // The style still asks for dots. Only the last argument of the draw overrides it, so
             // pixel 12, which would fall in the gap, is drawn.
             stroke.lineStyle = StrokeDrawParameters::DottedLine;
             canvas.shaders()->drawStroke(stroke, GL_TRIANGLE_STRIP, 0, 0, 4, true);
         },
         {{3, 8, Drawn, 0}, {12, 8, Drawn, 0}}},

        // Curve ribbons evaluated on the GPU.
        {"curve runs from P1 to P2",
         [](Canvas &canvas) {
             // The curve covers x 2 to 14, so the columns 2 to 13 are drawn. The columns 1 and 14
             // are blank, which shows that P0 and P3 shape the curve but are not part of it.
             canvas.device()->setColor(DrawColor);
             canvas.shaders()->drawCurveStroke(canvas.curve(1.0f), GL_TRIANGLE_STRIP, 0, 4,
                                               false);
         },
         {{2, 8, Drawn, 0}, {13, 8, Drawn, 0}, {1, 8, Blank, 0}, {14, 8, Blank, 0},
          {8, 5, Drawn, 0}, {8, 10, Drawn, 0}, {8, 3, Blank, 0}, {8, 12, Blank, 0}}},
        {"zoomed curve on the normal side",
         [](Canvas &canvas) {
             canvas.device()->setColor(DrawColor);
             // On the normal side the ribbon covers y 8 to 11 only: row 6, which a centred one
             // would reach, stays blank. At zoom 0.5 a width in world units would come out half as
             // wide and miss row 10.
             StrokeDrawParameters stroke = canvas.curve(0.5f);
             stroke.renderMode = StrokeDrawParameters::NormalSideRibbon;
             canvas.shaders()->drawCurveStroke(stroke, GL_TRIANGLE_STRIP, 0, 4, false);
         },
         {{8, 8, Drawn, 0}, {8, 10, Drawn, 0}, {8, 6, Blank, 0}}},
        {"dotted curve",
         [](Canvas &canvas) {
             canvas.device()->setColor(DrawColor);
             // The same dots as on the polyline ribbon: drawn up to 6 pixels from P1, so pixel 7
             // is in and pixel 9 is out.
             StrokeDrawParameters stroke = canvas.curve(1.0f);
             stroke.lineStyle = StrokeDrawParameters::DottedLine;
             canvas.shaders()->drawCurveStroke(stroke, GL_TRIANGLE_STRIP, 0, 4, false);
         },
         {{3, 8, Drawn, 0}, {7, 8, Drawn, 0}, {9, 8, Blank, 0}}},
        // One-sided: across at row 8 is 1/6, so strength 5/6; at x = 2 along is 1/24, so the
        // end fade is 5/24. A box of zero height fades nothing vertically.
        {"mouth shadow fades across and at the ends",
         [](Canvas &canvas) {
             // 5/6 of 255 is 213 in the middle; at x = 2 the end fade leaves 5/6 x 5/24 x 255 =
             // 44. White with alpha scales all four channels alike.
             canvas.shaders()->drawMouthShadow(mouthShadow(canvas, 8.0f, 0.0f, 0.0f),
                                               GL_TRIANGLE_STRIP, 0, 4);
         },
         {{8, 8, {213, 213, 213, 213}, 2}, {2, 8, {44, 44, 44, 44}, 2}}},
        // Box over y 8 .. 16: world y 8.5 keeps 15/16 of the strength 5/6.
        {"mouth shadow fades over its box",
         [](Canvas &canvas) {
             // The box adds a vertical fade: 255 x 5/6 x 15/16 = 199.
             canvas.shaders()->drawMouthShadow(mouthShadow(canvas, 12.0f, 4.0f, 0.0f),
                                               GL_TRIANGLE_STRIP, 0, 4);
         },
         {{8, 8, {199, 199, 199, 199}, 2}}},
        // Box over y 20.5 .. 28.5: y 8.5 would fade at 2.5 without the offset, 0 with -2.5;
        // the offset stops at -2, which leaves 0.5.
        {"mouth shadow offset stops at two boxes",
         [](Canvas &canvas) {
             // 255 x 5/6 x 0.5 = 106. Without the stop at -2 the pixel would be empty.
             canvas.shaders()->drawMouthShadow(mouthShadow(canvas, 24.5f, 4.0f, -2.5f),
                                               GL_TRIANGLE_STRIP, 0, 4);
         },
         {{8, 8, {106, 106, 106, 106}, 2}}},
        // World-space ribbon of radius 3 over a stroke of length 12.
        {"smudge reads the picture swapped and the mask by length",
         [](Canvas &canvas) {
             canvas.device()->setColor(Color4ub::White);
             canvas.device()->setTexture0(canvas.texture(smudgePicture()));
             canvas.device()->setTexture1(canvas.texture(smudgeMask()));
             StrokeDrawParameters stroke = canvas.curve(1.0f);
             // In this view of zoom 1, radius 3 covers three pixels to either side of y = 8, so
             // rows 6 and 9 lie on opposite sides of the line.
             stroke.smudgeRadius = 3.0f;
             stroke.brushTextureWidth = 64.0f;
             // Matches the distance 12 that curve() writes at t = 1.
             stroke.meshLength = 12.0f;
             canvas.shaders()->drawSmudgeStroke(stroke, GL_TRIANGLE_STRIP, 0, 4);
         },
         {{13, 6, {10, 200, 10, 40}, 0},
          {8, 6, {10, 200, 10, 160}, 0},
          {13, 9, {10, 10, 200, 40}, 0},
          {3, 6, {90, 90, 90, 0}, 0}}},
    };
    return cases;
}

} // namespace

// The device, both shader sets and the target are shared by all tests, so uniforms and their
// caches carry over from one test to the next. Tests that need untouched programs build a
// GraphicsShaders of their own. The canvas is emptied after every test.
class TestGraphicsShaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void programsLinkWithTheirAttributes_data();
    void programsLinkWithTheirAttributes();
    void deviceReadsTheFolderOfItsGlFlavour();
    void uniformLookupWarnsOnlyWhenNotOptional();
    void folderWithoutFilesLogsEachFileInBuildOrder();
    void missingFileIsLoggedAndItsProgramsStillMade_data();
    void missingFileIsLoggedAndItsProgramsStillMade();
    void destroyingTheSetDeletesItsPrograms();

    void uniformsStartAtTheirCachedValues();
    void unchangedUniformsAreNotUploadedAgain_data();
    void unchangedUniformsAreNotUploadedAgain();
    void matrixFollowsEveryMatrixChange_data();
    void matrixFollowsEveryMatrixChange();

    void texturedDrawsPickTheFastProgramForOpaqueWhite_data();
    void texturedDrawsPickTheFastProgramForOpaqueWhite();
    void effectsWithoutAProgramDrawNothing_data();
    void effectsWithoutAProgramDrawNothing();
    void strokeDrawsPickSolidOrDashed_data();
    void strokeDrawsPickSolidOrDashed();
    void strokeUniforms_data();
    void strokeUniforms();
    void stripesLoadOnFirstUseAndLeaveUnitOne();

    void drawsExpectedPixels_data();
    void drawsExpectedPixels();

private:
    QOpenGLFunctions_4_1_Core *gl() const { return m_gl.core41(); }
    GraphicsShaders *shaders() const { return m_device->shaders(); }
    bool isLinked(GLuint program) const;
    // The first count floats of a uniform of program.
    std::vector<float> uniform(const GpuProgram *program, const char *name, int count) const;
    int integerUniform(const GpuProgram *program, const char *name) const;
    Rgba pixel(int x, int y) const;

    GlTestContext m_gl;
    GraphicsDevice *m_device = nullptr;
    // Built from the ES folder on the same context, so that those sources are linked and checked
    // here as well.
    std::unique_ptr<GraphicsShaders> m_es2;
    std::unique_ptr<RenderBuffer> m_target;
    std::unique_ptr<Canvas> m_canvas;
    // Owned by the canvas and made anew by init. It is valid from there until cleanup releases the
    // canvas.
    BufferObject *m_quad = nullptr;
};

void TestGraphicsShaders::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
    m_device = GraphicsDevice::create(false);
    QVERIFY(m_device);
    QVERIFY(shaders());
    // Needs the device and its current context, because the constructor builds the programs.
    m_es2 = std::make_unique<GraphicsShaders>(m_device, QStringLiteral(":/shaders/es2/"));
    m_target = RenderBuffer::createColor(TargetSize, TargetSize);
    m_canvas = std::make_unique<Canvas>(m_device);
}

// Textures, buffers, target and the second set go before the device, since releasing them needs
// the context and the device. The context is released last.
void TestGraphicsShaders::cleanupTestCase()
{
    m_canvas.reset();
    m_target.reset();
    m_es2.reset();
    GraphicsDevice::destroy();
    m_gl.doneCurrent();
}

// Brings the shared device to the state the pixel cases assume. The target is bound after
// resetState, which goes back to the default one, and the clear comes after the bind so that it
// empties this target.
void TestGraphicsShaders::init()
{
    m_device->setPendingBlend(BlendOpaque);
    m_device->setPendingDepthStencil(DepthStencilDefault);
    m_device->setPendingRaster(RasterDefault);
    m_device->resetState();
    m_device->bindRenderTarget(m_target.get());
    // With both matrices at identity, the quad's corners at ±1 are the corners of the target.
    m_device->setProjectionMatrix(Matrix4());
    m_device->setViewMatrix(Matrix4());
    m_device->setColor(Color4ub::White);
    // Transparent, so that a pixel nothing was drawn to reads back as Blank.
    m_device->setClearColor(Color4ub::NoColor);
    m_device->clear();
    // Four floats per vertex, x, y, u and v, in strip order from the bottom left. It is the last
    // vertex buffer made here, so it is still bound when a case draws without a mesh of its own.
    m_quad = m_canvas->vertexBuffer({-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1});
    // Stays bound as the element buffer unless a case binds another.
    m_canvas->indexBuffer({0, 1, 2, 3, 0, 1, 2, 1, 2, 3});
}

// The shared effect values are static and would leak into the next case. The error check comes
// last so that it covers the deletions too, and a failure there cannot prevent the release.
void TestGraphicsShaders::cleanup()
{
    EffectWhitening::resetSharedValues();
    EffectTextureMix::resetSharedValues();
    m_canvas->release();
    QCOMPARE(gl()->glGetError(), GLenum(GL_NO_ERROR));
}

bool TestGraphicsShaders::isLinked(GLuint program) const
{
    GLint status = GL_FALSE;
    gl()->glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

// Reads from the program object, which does not have to be current. The result is empty if the
// program has no active uniform of that name, so a comparison with expected numbers then fails
// instead of matching zeros.
std::vector<float> TestGraphicsShaders::uniform(const GpuProgram *program, const char *name,
                                                int count) const
{
    const GLint location = gl()->glGetUniformLocation(program->programId(), name);
    if (location < 0)
        return {};
    // Room for a 4 x 4 matrix. GL writes as many floats as the uniform has, whatever count says,
    // so count must not exceed 16.
    float values[16] = {};
    gl()->glGetUniformfv(program->programId(), location, values);
    return std::vector<float>(values, values + count);
}

int TestGraphicsShaders::integerUniform(const GpuProgram *program, const char *name) const
{
    const GLint location = gl()->glGetUniformLocation(program->programId(), name);
    // Stays -1 for a uniform the program lacks. Texture units start at 0, so the two cannot be
    // confused.
    GLint value = -1;
    if (location >= 0)
        gl()->glGetUniformiv(program->programId(), location, &value);
    return value;
}

// Reads the whole current target and picks one pixel, so the bound target must be the one of
// TargetSize. Pixel (8, 8) starts at byte (8 x 16 + 8) x 4 = 544.
Rgba TestGraphicsShaders::pixel(int x, int y) const
{
    std::vector<quint8> pixels(size_t(TargetSize * TargetSize * 4));
    m_device->readPixels(GL_RGBA, pixels.data());
    const quint8 *at = &pixels[size_t((y * TargetSize + x) * 4)];
    return {at[0], at[1], at[2], at[3]};
}

// One row for each folder and program: 2 x 17 = 34.
void TestGraphicsShaders::programsLinkWithTheirAttributes_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("index");
    for (const char *folder : {":/shaders/gl3/", ":/shaders/es2/"}) {
        for (int index = 0; index < GraphicsShaders::ProgramCount; ++index)
            QTest::addRow("%s %s", folder, ProgramRows[index].name)
                << QString::fromLatin1(folder) << index;
    }
}

// Each program reads its table files, carries the table's mask, binds every attribute of the
// mask to its location before linking (locations bound later would not count), and links.
void TestGraphicsShaders::programsLinkWithTheirAttributes()
{
    QFETCH(QString, folder);
    QFETCH(int, index);
    const ProgramRow &row = ProgramRows[index];
    // The folder decides which of the two shared sets the row looks at. The comparison after it
    // catches a folder that belongs to neither.
    const GraphicsShaders *set = folder == shaders()->folder() ? shaders() : m_es2.get();
    QCOMPARE(set->folder(), folder);

    const GpuProgram *program = set->program(index);
    QVERIFY(program);
    QCOMPARE(program->vertexPath(), folder + QLatin1String(row.vertexFile));
    QCOMPARE(program->fragmentPath(), folder + QLatin1String(row.fragmentFile));
    QCOMPARE(program->attributeMask(), row.mask);
    // Each index must be available as exactly one of the two shader types and come back as null
    // from the other lookup.
    QCOMPARE(set->strokeShader(index) != nullptr, row.stroke);
    QCOMPARE(set->standardShader(index) != nullptr, !row.stroke);
    QVERIFY(isLinked(program->programId()));
    for (int bit = 0; bit < int(std::size(AttributeNames)); ++bit) {
        // For mask 61 this checks the locations 0, 2, 3, 4 and 5. Attributes outside the mask are
        // left alone, because GL may report -1 for them.
        if (row.mask & (1u << bit))
            QCOMPARE(gl()->glGetAttribLocation(program->programId(), AttributeNames[bit]), bit);
    }
}

// The flat program has no texture and so no tex0. The same lookup must warn when the uniform is
// required and stay silent when the caller calls it optional; both return -1.
void TestGraphicsShaders::uniformLookupWarnsOnlyWhenNotOptional()
{
    const GpuProgram *program = shaders()->program(GraphicsShaders::FlatProgram);
    QCOMPARE(program->uniformLocation("globalColor", false),
             gl()->glGetUniformLocation(program->programId(), "globalColor"));

    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("WARNING: Cannot find uniform tex0 in shader %1")
                                        .arg(program->programId())));
    QCOMPARE(program->uniformLocation("tex0", false), -1);

    // From here on a matching warning fails the test, which is how the silence is checked. It has
    // to come after the lookup that is meant to warn.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Cannot find uniform")));
    QCOMPARE(program->uniformLocation("tex0", true), -1);
}

void TestGraphicsShaders::deviceReadsTheFolderOfItsGlFlavour()
{
    QCOMPARE(QOpenGLContext::openGLModuleType(), QOpenGLContext::LibGL);
    QCOMPARE(GraphicsShaders::defaultFolder(), QStringLiteral(":/shaders/gl3/"));
    QCOMPARE(shaders()->folder(), QStringLiteral(":/shaders/gl3/"));
    // The indices just past either end of the table return null, and so does a standard program
    // asked for as a stroke shader. Callers can test the pointer instead of the range.
    QCOMPARE(shaders()->program(GraphicsShaders::ProgramCount), nullptr);
    QCOMPARE(shaders()->program(-1), nullptr);
    QCOMPARE(shaders()->strokeShader(GraphicsShaders::FlatProgram), nullptr);
}

// Every file read shows in the log, vertex before fragment, program by program in table order;
// a file two programs share is read (and reported) for each.
void TestGraphicsShaders::folderWithoutFilesLogsEachFileInBuildOrder()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QString folder = empty.path() + QLatin1Char('/');

    // Emptied first, since the list is a global, and the handler is active only while the set is
    // built. It is taken out again before a comparison can leave the function.
    s_shaderErrors.clear();
    s_previousHandler = qInstallMessageHandler(collectShaderErrors);
    GraphicsShaders set(m_device, folder);
    qInstallMessageHandler(s_previousHandler);

    QStringList expected;
    // Two lines per program, 34 in all. StrokeCMR.vsh shows up once for each of the three programs
    // that use it.
    for (const ProgramRow &row : ProgramRows) {
        expected << QStringLiteral("Errors in shader >> ") + folder + QLatin1String(row.vertexFile)
                 << QStringLiteral("Errors in shader >> ") + folder
                        + QLatin1String(row.fragmentFile);
    }
    QCOMPARE(s_shaderErrors, expected);
    // A program whose sources could not be read still exists as an object with a GL name, so later
    // code finds no null pointer in the table.
    for (int index = 0; index < GraphicsShaders::ProgramCount; ++index) {
        QVERIFY(set.program(index));
        QVERIFY(gl()->glIsProgram(set.program(index)->programId()));
    }
}

void TestGraphicsShaders::missingFileIsLoggedAndItsProgramsStillMade_data()
{
    QTest::addColumn<QString>("missing");
    // The programs that read the file left out, by index.
    QTest::addColumn<QList<int>>("affected");

    QTest::newRow("fragment file of one program")
        << QStringLiteral("TextureMix.fsh") << QList<int>{GraphicsShaders::TextureMixProgram};
    QTest::newRow("vertex file of three programs")
        << QStringLiteral("StrokeCMR.vsh")
        << QList<int>{GraphicsShaders::CurveSolidProgram, GraphicsShaders::CurveDashedProgram,
                      GraphicsShaders::MouthShadowProgram};
}

void TestGraphicsShaders::missingFileIsLoggedAndItsProgramsStillMade()
{
    QFETCH(QString, missing);
    QFETCH(QList<int>, affected);

    QTemporaryDir copy;
    QVERIFY(copy.isValid());
    const QString folder = copy.path() + QLatin1Char('/');
    const QDir resources(QStringLiteral(":/shaders/gl3"));
    // Copies the desktop shaders out of the resources, all but one, since a resource folder cannot
    // be changed.
    for (const QString &file : resources.entryList(QDir::Files)) {
        if (file != missing)
            QVERIFY(QFile::copy(resources.filePath(file), folder + file));
    }

    // One announcement per program, because the file is read and reported for each of them and
    // every ignoreMessage takes up a single message.
    for (int i = 0; i < affected.size(); ++i)
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("Errors in shader >> ")
                                                       + folder + missing));
    GraphicsShaders set(m_device, folder);

    for (int index = 0; index < GraphicsShaders::ProgramCount; ++index) {
        const GpuProgram *program = set.program(index);
        QVERIFY(program);
        QVERIFY(gl()->glIsProgram(program->programId()));
        // Whether a program of one stage links is the driver's choice (this one's does).
        if (!affected.contains(index))
            QVERIFY(isLinked(program->programId()));
    }
}

void TestGraphicsShaders::destroyingTheSetDeletesItsPrograms()
{
    auto set = std::make_unique<GraphicsShaders>(m_device);
    // Collected before the set goes, since the program objects cannot be asked afterwards.
    std::vector<GLuint> names;
    for (int index = 0; index < GraphicsShaders::ProgramCount; ++index)
        names.push_back(set->program(index)->programId());
    // GL keeps a current program alive past its deletion.
    shaders()->program(GraphicsShaders::FlatProgram)->use();

    set.reset();
    for (const GLuint name : names)
        QVERIFY(!gl()->glIsProgram(name));
    // Destroying one set must not clear the current program when it belongs to another.
    QCOMPARE(GraphicsDevice::currentProgram(), shaders()->program(GraphicsShaders::FlatProgram));
}

// A cache that claims a value GL does not hold would skip the first upload of that value: a
// centred ribbon would never get its placement, a shadow never its fade.
void TestGraphicsShaders::uniformsStartAtTheirCachedValues()
{
    // A set of its own, because earlier tests have changed the uniforms of the shared one.
    const GraphicsShaders set(m_device);
    QStringList problems;
    for (int index = 0; index < GraphicsShaders::ProgramCount; ++index) {
        const GpuProgram *program = set.program(index);
        const QLatin1String name(ProgramRows[index].name);
        // Uniforms a program lacks read back empty and are skipped.
        const auto check = [&](const char *uniformName, const std::vector<float> &expected) {
            const std::vector<float> actual =
                uniform(program, uniformName, int(expected.size()));
            // Compares the floats exactly, which is right here: all the start values are small
            // whole numbers.
            if (!actual.empty() && actual != expected)
                problems << QStringLiteral("%1: %2 starts wrong")
                                .arg(name, QLatin1String(uniformName));
        };
        check("globalColor", {1, 1, 1, 1});
        // Samplers tex0 and tex1 are looked up in stroke programs, tex0 to tex3 in the others.
        // After linking GL has every sampler on unit 0, so tex1 and up are right only if the set
        // has assigned them.
        const int textureUnits = ProgramRows[index].stroke ? 2 : 4;
        for (int unit = 0; unit < textureUnits; ++unit) {
            const QByteArray sampler = "tex" + QByteArray::number(unit);
            const int value = integerUniform(program, sampler.constData());
            if (value != -1 && value != unit)
                problems << QStringLiteral("%1: %2 is on unit %3")
                                .arg(name, QLatin1String(sampler))
                                .arg(value);
        }
        if (ProgramRows[index].stroke) {
            check("dashed", {0, 0});
            check("param0", {0, 0});
            // GL starts uniforms at 0, so values such as this placement, (2, -1) for a centred
            // ribbon, must be uploaded when the program is built. The same goes for the white
            // colour and the 1 in fadeParam.
            check("param1", {2, -1});
            check("param2", {0, 0});
            check("fadeParam", {0, 1});
        }
    }
    // Reports every deviation at once instead of stopping at the first program.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // The ribbon programs all read the placement and the viewport.
    QCOMPARE(uniform(set.program(GraphicsShaders::CurveSolidProgram), "param1", 2).size(),
             size_t(2));
    QCOMPARE(uniform(set.program(GraphicsShaders::MouthShadowProgram), "fadeParam", 2).size(),
             size_t(2));
}

namespace {

// One entry for each uniform setter under test. A data row can carry it, where a pointer to a
// member function would need a type per signature.
enum class Setter {
    StandardColor,
    Param0Float,
    Param0Pair,
    Param0Triple,
    Param0Vec3,
    StrokeColor,
    StrokeDepth,
    StrokeParam0,
    StrokeParam1,
    StrokeParam2,
    FadeParam,
    Dashed,
};

// Two values of each uniform that survive the trip through 8 bits exactly.
using Values = std::array<float, 4>;
// Multiples of 51/255. The two sets differ in every component, so a setter that takes only the
// first one or two still sees a change.
constexpr Values FirstValues{0.2f, 0.4f, 0.6f, 0.8f};
constexpr Values SecondValues{0.8f, 0.6f, 0.4f, 0.2f};

// Rounds to the nearest byte: 0.2 x 255 becomes 51, which the shader side reads back as 0.2.
Color4ub toColor(const Values &values)
{
    return Color4ub(quint8(std::lround(values[0] * 255)), quint8(std::lround(values[1] * 255)),
                    quint8(std::lround(values[2] * 255)), quint8(std::lround(values[3] * 255)));
}

// The program is one of the two shader types; the row's setter says which. Each cast is made
// for the program it names, so a row naming the wrong program fails instead of calling through
// an object of another type.
void callSetter(Setter setter, GpuProgram *program, const Values &v)
{
    // qFatal ends the whole run, so a mistake in a data row cannot pass for a failing shader.
    const auto standardProgram = [program] {
        auto *standard = dynamic_cast<StandardShader *>(program);
        if (!standard)
            qFatal("The row's program is no standard shader");
        return standard;
    };
    const auto strokeProgram = [program] {
        auto *stroke = dynamic_cast<StrokeShader *>(program);
        if (!stroke)
            qFatal("The row's program is no stroke shader");
        return stroke;
    };
    switch (setter) {
    case Setter::StandardColor:
        standardProgram()->setColor(toColor(v));
        break;
    case Setter::Param0Float:
        standardProgram()->setParam0(v[0]);
        break;
    case Setter::Param0Pair:
        // The size of the span must match the uniform in the shader: two floats here, three in the
        // next case.
        standardProgram()->setParam0Block(std::span(v.data(), 2));
        break;
    case Setter::Param0Triple:
        standardProgram()->setParam0Block(std::span(v.data(), 3));
        break;
    case Setter::Param0Vec3:
        standardProgram()->setParam0Vec3(Vec3(v[0], v[1], v[2]));
        break;
    case Setter::StrokeColor:
        strokeProgram()->setColor(toColor(v));
        break;
    case Setter::StrokeDepth:
        // Takes one float, the first; the other components are not used.
        strokeProgram()->setDepth(v[0]);
        break;
    case Setter::StrokeParam0:
        strokeProgram()->setParam(0, v[0], v[1]);
        break;
    case Setter::StrokeParam1:
        strokeProgram()->setParam(1, v[0], v[1]);
        break;
    case Setter::StrokeParam2:
        strokeProgram()->setParam(2, v[0], v[1]);
        break;
    case Setter::FadeParam:
        strokeProgram()->setFadeParam(v[0], v[1]);
        break;
    case Setter::Dashed:
        strokeProgram()->setDashed(v[0], v[1]);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Setter)

void TestGraphicsShaders::unchangedUniformsAreNotUploadedAgain_data()
{
    // The program in each row must have the uniform active, with exactly the given number of
    // components, since the test writes to it directly. param0 appears several times because its
    // size depends on the program: 1 for the lens, 2 for whitening, 3 for the texture mix and the
    // edges.
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<int>("program");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("components");
    QTest::addColumn<bool>("cached");

    QTest::newRow("standard colour") << Setter::StandardColor << int(GraphicsShaders::FlatProgram)
                                     << QByteArray("globalColor") << 4 << true;
    QTest::newRow("param0 float") << Setter::Param0Float
                                  << int(GraphicsShaders::LensDistortionProgram)
                                  << QByteArray("param0") << 1 << true;
    QTest::newRow("param0 pair") << Setter::Param0Pair << int(GraphicsShaders::WhiteningProgram)
                                 << QByteArray("param0") << 2 << true;
    QTest::newRow("param0 block of 3") << Setter::Param0Triple
                                       << int(GraphicsShaders::TextureMixProgram)
                                       << QByteArray("param0") << 3 << true;
    QTest::newRow("param0 vec3") << Setter::Param0Vec3 << int(GraphicsShaders::EdgesProgram)
                                 << QByteArray("param0") << 3 << true;
    QTest::newRow("stroke colour") << Setter::StrokeColor
                                   << int(GraphicsShaders::CurveDashedProgram)
                                   << QByteArray("globalColor") << 4 << true;
    // The one setter without a cache. It is listed so that the test also shows what an upload on
    // every call looks like.
    QTest::newRow("depth is always uploaded")
        << Setter::StrokeDepth << int(GraphicsShaders::CurveDashedProgram) << QByteArray("depth")
        << 1 << false;
    QTest::newRow("param0 of a stroke") << Setter::StrokeParam0
                                        << int(GraphicsShaders::CurveDashedProgram)
                                        << QByteArray("param0") << 2 << true;
    QTest::newRow("param1") << Setter::StrokeParam1 << int(GraphicsShaders::CurveDashedProgram)
                            << QByteArray("param1") << 2 << true;
    QTest::newRow("param2") << Setter::StrokeParam2 << int(GraphicsShaders::CurveDashedProgram)
                            << QByteArray("param2") << 2 << true;
    QTest::newRow("fadeParam") << Setter::FadeParam << int(GraphicsShaders::MouthShadowProgram)
                               << QByteArray("fadeParam") << 2 << true;
    QTest::newRow("dashed") << Setter::Dashed << int(GraphicsShaders::CurveDashedProgram)
                            << QByteArray("dashed") << 2 << true;
}

// A value written behind the cache's back stays as long as the setter is handed what the
// cache holds, and goes once the setter is handed something else.
void TestGraphicsShaders::unchangedUniformsAreNotUploadedAgain()
{
    QFETCH(Setter, setter);
    QFETCH(int, program);
    QFETCH(QByteArray, name);
    QFETCH(int, components);
    QFETCH(bool, cached);

    GpuProgram *target = shaders()->program(program);
    const GLint location = gl()->glGetUniformLocation(target->programId(), name.constData());
    // Without a location, the writes below would be ignored by GL and the test would say nothing
    // about the cache.
    QVERIFY(location >= 0);
    // glUniform writes to the program in use, so this has to come before the foreign value is
    // planted.
    target->use();
    // Two different values in a row make sure the second one is really uploaded, whatever an
    // earlier test left in the cache.
    callSetter(setter, target, SecondValues);
    callSetter(setter, target, FirstValues);
    const std::vector<float> first(FirstValues.begin(), FirstValues.begin() + components);
    QCOMPARE(uniform(target, name.constData(), components), first);

    // A value neither of the two sets contains, so it can only have come from here.
    const float foreign[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
    // GL refuses a write whose size does not match the uniform, so the call is chosen by the
    // number of components.
    switch (components) {
    case 1:
        gl()->glUniform1fv(location, 1, foreign);
        break;
    case 2:
        gl()->glUniform2fv(location, 1, foreign);
        break;
    case 3:
        gl()->glUniform3fv(location, 1, foreign);
        break;
    default:
        gl()->glUniform4fv(location, 1, foreign);
        break;
    }
    callSetter(setter, target, FirstValues);
    const std::vector<float> stale(foreign, foreign + components);
    // A cached setter sees the value it already holds and leaves -7 in place. The depth setter
    // uploads again and so brings the first value back.
    QCOMPARE(uniform(target, name.constData(), components), cached ? stale : first);

    // A new value must get through, and it also leaves the cache and GL in agreement for the tests
    // that follow on the same shared program.
    callSetter(setter, target, SecondValues);
    const std::vector<float> second(SecondValues.begin(), SecondValues.begin() + components);
    QCOMPARE(uniform(target, name.constData(), components), second);
}

// Setting an equal matrix again counts as a change and uploads it again. The programs go by
// whether a matrix was set, not by comparing its numbers.
void TestGraphicsShaders::matrixFollowsEveryMatrixChange_data()
{
    QTest::addColumn<bool>("stroke");
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("uploaded");

    // change: 0 none, 1 the same view matrix again, 2 the same projection again.
    for (const bool stroke : {false, true}) {
        const char *family = stroke ? "stroke" : "flat";
        QTest::addRow("%s, no change", family) << stroke << 0 << false;
        QTest::addRow("%s, same view matrix", family) << stroke << 1 << true;
        QTest::addRow("%s, same projection", family) << stroke << 2 << true;
    }
}

void TestGraphicsShaders::matrixFollowsEveryMatrixChange()
{
    QFETCH(bool, stroke);
    QFETCH(int, change);
    QFETCH(bool, uploaded);

    // Made before the view is set, since ribbon() sets a view matrix of its own.
    const StrokeDrawParameters parameters = m_canvas->ribbon(1.0f);
    // The projection is the identity from init, so the combined matrix the program receives equals
    // this view.
    const Matrix4 view = Matrix4::fromScale(0.5f, 0.25f, 1.0f);
    m_device->setViewMatrix(view);
    const auto draw = [&] {
        if (stroke) {
            shaders()->drawStroke(parameters, GL_TRIANGLE_STRIP, 0, 0, 4, true);
        } else {
            // Building the ribbon left its own vertices bound, so the quad has to be bound again
            // for the flat draw.
            m_device->bindBuffer(m_quad);
            shaders()->drawFlat(GL_TRIANGLE_STRIP, 0, 4);
        }
    };
    draw();
    // The draw leaves its program current. That gives the right one for either family, and lets
    // the glUniform call below reach it.
    const GpuProgram *program = GraphicsDevice::currentProgram();
    QVERIFY(program);
    const std::vector<float> expected(view.m, view.m + 16);
    QCOMPARE(uniform(program, "pvwMat", 16), expected);

    const GLint location = gl()->glGetUniformLocation(program->programId(), "pvwMat");
    const Matrix4 foreign = Matrix4::fromTranslation(3.0f, 4.0f, 5.0f);
    gl()->glUniformMatrix4fv(location, 1, GL_FALSE, foreign.m);
    // Both calls set what is already set. Only the act of setting differs from the row without a
    // change.
    if (change == 1)
        m_device->setViewMatrix(view);
    else if (change == 2)
        m_device->setProjectionMatrix(Matrix4());
    draw();

    const std::vector<float> stale(foreign.m, foreign.m + 16);
    // In the row without a change the foreign matrix stays in the program. It does no harm later,
    // because init sets both matrices again and so forces an upload.
    QCOMPARE(uniform(program, "pvwMat", 16), uploaded ? expected : stale);
}

// The fast program leaves out the colour, so it may be used only where multiplying changes
// nothing. Alpha 254 and opaque black are the near misses: one shows that alpha is looked at, the
// other that the colour is looked at too.
void TestGraphicsShaders::texturedDrawsPickTheFastProgramForOpaqueWhite_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<Color4ub>("color");
    QTest::addColumn<int>("program");

    // operation: 0 drawTextured, 1 drawTexturedIndexed, 2 drawEffectQuad of a plain effect.
    const char *const operations[] = {"textured", "textured indexed", "plain effect"};
    for (int operation = 0; operation < 3; ++operation) {
        QTest::addRow("%s, opaque white", operations[operation])
            << operation << Color4ub(255, 255, 255, 255)
            << int(GraphicsShaders::TexturedFastProgram);
        QTest::addRow("%s, alpha 254", operations[operation])
            << operation << Color4ub(255, 255, 255, 254) << int(GraphicsShaders::TexturedProgram);
        QTest::addRow("%s, opaque black", operations[operation])
            << operation << Color4ub(0, 0, 0, 255) << int(GraphicsShaders::TexturedProgram);
    }
}

void TestGraphicsShaders::texturedDrawsPickTheFastProgramForOpaqueWhite()
{
    QFETCH(int, operation);
    QFETCH(Color4ub, color);
    QFETCH(int, program);

    // No texture is set and no pixel is read, since only the choice of program counts. The draw
    // leaves that program current.
    m_device->setColor(color);
    if (operation == 0)
        shaders()->drawTextured(GL_TRIANGLE_STRIP, 0, 4);
    else if (operation == 1)
        shaders()->drawTexturedIndexed(GL_TRIANGLE_STRIP, 0, 0, 4);
    else
        shaders()->drawEffectQuad(Effect());
    QCOMPARE(GraphicsDevice::currentProgram(), shaders()->program(program));
}

// The two entry points accept different effect types. These rows give each of them types it has no
// program for, including values outside the range such as -1.
void TestGraphicsShaders::effectsWithoutAProgramDrawNothing_data()
{
    QTest::addColumn<bool>("pass");
    QTest::addColumn<int>("type");

    for (const int type : {2, 3, 4, 7, -1})
        QTest::addRow("quad of type %d", type) << false << type;
    for (const int type : {0, 1, 5, 6})
        QTest::addRow("pass of type %d", type) << true << type;
}

void TestGraphicsShaders::effectsWithoutAProgramDrawNothing()
{
    QFETCH(bool, pass);
    QFETCH(int, type);

    // A red texture, so that a quad drawn in spite of the type would show in the pixel.
    m_device->setTexture0(m_canvas->texture(texel({255, 0, 0, 255})));
    m_device->applyState();
    const TypedEffect effect(type);
    PostProcessPassState state;
    state.viewportWidth = TargetSize;
    state.viewportHeight = TargetSize;
    state.zoom = 1.0f;
    if (pass)
        shaders()->drawPostProcessPass(state, effect);
    else
        shaders()->drawEffectQuad(effect);

    // resetState in init cleared the current program, so null here means that the call chose none
    // at all.
    QCOMPARE(GraphicsDevice::currentProgram(), nullptr);
    QCOMPARE(pixel(8, 8), Blank);
}

// The line styles as numbers: 0 dotted, 1 solid, 2 dashed. Dotted and dashed share one program and
// differ only in uniforms.
void TestGraphicsShaders::strokeDrawsPickSolidOrDashed_data()
{
    QTest::addColumn<bool>("curve");
    QTest::addColumn<int>("lineStyle");
    QTest::addColumn<bool>("forceSolid");
    QTest::addColumn<int>("program");

    QTest::newRow("polyline solid")
        << false << 1 << false << int(GraphicsShaders::StrokeSolidProgram);
    QTest::newRow("polyline dotted")
        << false << 0 << false << int(GraphicsShaders::StrokeDashedProgram);
    QTest::newRow("polyline dashed")
        << false << 2 << false << int(GraphicsShaders::StrokeDashedProgram);
    QTest::newRow("polyline dashed forced solid")
        << false << 2 << true << int(GraphicsShaders::StrokeSolidProgram);
    QTest::newRow("curve solid") << true << 1 << false << int(GraphicsShaders::CurveSolidProgram);
    QTest::newRow("curve dashed") << true << 2 << false << int(GraphicsShaders::CurveDashedProgram);
    QTest::newRow("curve dotted forced solid")
        << true << 0 << true << int(GraphicsShaders::CurveSolidProgram);
}

void TestGraphicsShaders::strokeDrawsPickSolidOrDashed()
{
    QFETCH(bool, curve);
    QFETCH(int, lineStyle);
    QFETCH(bool, forceSolid);
    QFETCH(int, program);

    // Each kind of mesh goes with its own draw call, since the two read different vertex layouts.
    StrokeDrawParameters stroke = curve ? m_canvas->curve(1.0f) : m_canvas->ribbon(1.0f);
    stroke.lineStyle = lineStyle;
    if (curve)
        shaders()->drawCurveStroke(stroke, GL_TRIANGLE_STRIP, 0, 4, forceSolid);
    else
        shaders()->drawStroke(stroke, GL_TRIANGLE_STRIP, 0, 0, 4, forceSolid);
    QCOMPARE(GraphicsDevice::currentProgram(), shaders()->program(program));
    // The device enabled exactly the attribute arrays the program reads.
    QCOMPARE(m_device->enabledAttributes(), ProgramRows[program].mask);
}

// Expected pairs by hand: a dashed stroke has period 16 and dash 8 times its half width, a dotted
// one 6 and 2. Width 3 gives (48, 24) and (18, 6). The selection scale multiplies the width first:
// 3 x 0.5 = 1.5 gives (24, 12), and a scale of 0 or less counts as 1.
void TestGraphicsShaders::strokeUniforms_data()
{
    QTest::addColumn<int>("lineStyle");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("selectionScale");
    QTest::addColumn<int>("renderMode");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<QPointF>("dashed");
    QTest::addColumn<QPointF>("param0");
    QTest::addColumn<QPointF>("param1");
    QTest::addColumn<QPointF>("param2");

    const QSize target(TargetSize, TargetSize);
    // The second component of param0: one over the 32 subdivisions the test sets.
    const double step = 1.0 / 32;
    // Each row starts from the dashes of a dashed stroke of half width 1: (16, 8).
    QTest::newRow("dashed, width 3") << 2 << 3.0f << 1.0f << 0 << target << QPointF(48, 24)
                                     << QPointF(3, step) << QPointF(2, -1) << QPointF(16, 16);
    QTest::newRow("dotted, width 3") << 0 << 3.0f << 1.0f << 0 << target << QPointF(18, 6)
                                     << QPointF(3, step) << QPointF(2, -1) << QPointF(16, 16);
    QTest::newRow("solid keeps the dashes") << 1 << 3.0f << 1.0f << 0 << target << QPointF(16, 8)
                                            << QPointF(3, step) << QPointF(2, -1)
                                            << QPointF(16, 16);
    QTest::newRow("selection pass halves the width")
        << 2 << 3.0f << 0.5f << 0 << target << QPointF(24, 12) << QPointF(1.5, step)
        << QPointF(2, -1) << QPointF(16, 16);
    QTest::newRow("no draw context counts as scale 1")
        << 2 << 3.0f << 0.0f << 0 << target << QPointF(48, 24) << QPointF(3, step)
        << QPointF(2, -1) << QPointF(16, 16);
    QTest::newRow("negative scale counts as 1")
        << 2 << 3.0f << -0.5f << 0 << target << QPointF(48, 24) << QPointF(3, step)
        << QPointF(2, -1) << QPointF(16, 16);
    // The placement pair depends on the side: (2, -1) centred, (1, 0) on the normal side and (-1,
    // 0) on the other.
    QTest::newRow("normal side") << 1 << 1.0f << 1.0f << 1 << target << QPointF(16, 8)
                                 << QPointF(1, step) << QPointF(1, 0) << QPointF(16, 16);
    QTest::newRow("other side") << 1 << 1.0f << 1.0f << 2 << target << QPointF(16, 8)
                                << QPointF(1, step) << QPointF(-1, 0) << QPointF(16, 16);
    // A width of 0 is raised to 1 while the height 5 stays, so the shader never gets a zero
    // viewport size.
    QTest::newRow("empty viewport counts as one pixel")
        << 1 << 1.0f << 1.0f << 0 << QSize(0, 5) << QPointF(16, 8) << QPointF(1, step)
        << QPointF(2, -1) << QPointF(1, 5);
}

void TestGraphicsShaders::strokeUniforms()
{
    QFETCH(int, lineStyle);
    QFETCH(float, width);
    QFETCH(float, selectionScale);
    QFETCH(int, renderMode);
    QFETCH(QSize, viewport);
    QFETCH(QPointF, dashed);
    QFETCH(QPointF, param0);
    QFETCH(QPointF, param1);
    QFETCH(QPointF, param2);

    // Calls setStrokeUniforms directly, without a mesh or a draw, so only the arithmetic of the
    // uniforms is tested.
    StrokeShader *program = shaders()->strokeShader(GraphicsShaders::CurveDashedProgram);
    QVERIFY(program);
    StrokeDrawParameters stroke;
    stroke.subdivisionCount = 32;
    // A first call with other parameters fills the caches with known values. A solid stroke must
    // leave the dashes at (16, 8), and the other placements must replace that of the other side.
    stroke.lineStyle = StrokeDrawParameters::DashedLine;
    stroke.renderMode = StrokeDrawParameters::OtherSideRibbon;
    shaders()->setStrokeUniforms(*program, stroke);

    stroke.lineStyle = lineStyle;
    stroke.width = width;
    stroke.selectionPassScale = selectionScale;
    stroke.renderMode = renderMode;
    stroke.depth = 0.25f;
    m_device->setColor(DrawColor);
    // Set after the first call, so the new viewport has to be picked up by the second one.
    m_device->setViewport(0, 0, viewport.width(), viewport.height());
    shaders()->setStrokeUniforms(*program, stroke);

    const auto pair = [](const QPointF &point) {
        return std::vector<float>{float(point.x()), float(point.y())};
    };
    QCOMPARE(GraphicsDevice::currentProgram(), program);
    QCOMPARE(uniform(program, "dashed", 2), pair(dashed));
    QCOMPARE(uniform(program, "param0", 2), pair(param0));
    QCOMPARE(uniform(program, "param1", 2), pair(param1));
    QCOMPARE(uniform(program, "param2", 2), pair(param2));
    QCOMPARE(uniform(program, "depth", 1), std::vector<float>{0.25f});
    // 51, 102, 153 and 255 divided by 255.
    QCOMPARE(uniform(program, "globalColor", 4), (std::vector<float>{0.2f, 0.4f, 0.6f, 1.0f}));
}

void TestGraphicsShaders::stripesLoadOnFirstUseAndLeaveUnitOne()
{
    // A set of its own, since the shared one may have loaded its stripes in an earlier case.
    GraphicsShaders set(m_device);
    QVERIFY(!set.stripesTexture());

    set.drawStripes(GL_TRIANGLE_STRIP, 0, 4, Vec3(0.0f, 0.0f, 0.0f));
    const std::shared_ptr<Texture2D> stripes = set.stripesTexture();
    QVERIFY(stripes);
    QCOMPARE(stripes->sourcePath(), QStringLiteral(":/shaders/stripes.png"));
    QCOMPARE(stripes->width(), 16);
    // The outline repeats the stripes many times over the picture, so the texture has to wrap.
    // Linear filtering is what outlineAt3And8 counts on.
    QCOMPARE(stripes->wrap(), WrapRepeat);
    QCOMPARE(stripes->filter(), FilterLinear);
    // Bound for the draw; the default texture goes back at the next flush.
    QCOMPARE(m_device->textureOnUnit(1), stripes);
    m_device->applyState();
    QCOMPARE(m_device->textureOnUnit(1), Texture2D::defaultTexture());

    // The second draw must use the texture loaded by the first instead of reading the file again.
    set.drawStripes(GL_TRIANGLE_STRIP, 0, 4, Vec3(0.0f, 0.0f, 0.0f));
    QCOMPARE(set.stripesTexture(), stripes);
}

void TestGraphicsShaders::drawsExpectedPixels_data()
{
    // Only the index travels through the data table; drawsExpectedPixels looks the case up again.
    QTest::addColumn<int>("caseIndex");
    const std::vector<PixelCase> &cases = pixelCases();
    for (int i = 0; i < int(cases.size()); ++i)
        QTest::newRow(cases[size_t(i)].name) << i;
}

// Each case draws once through the operations and reads pixels whose values follow from the
// programs' arithmetic by hand.
void TestGraphicsShaders::drawsExpectedPixels()
{
    QFETCH(int, caseIndex);
    const PixelCase &drawCase = pixelCases()[size_t(caseIndex)];

    drawCase.draw(*m_canvas);
    // Checked before the pixels are read, so that an error of the draw is reported as such and not
    // as a difference in colour.
    QCOMPARE(gl()->glGetError(), GLenum(GL_NO_ERROR));

    QStringList problems;
    for (const PixelCheck &check : drawCase.checks) {
        const Rgba actual = pixel(check.x, check.y);
        // One channel out of tolerance reports the whole pixel with all four values, and the break
        // keeps it from being listed again for the next channel.
        for (size_t c = 0; c < 4; ++c) {
            if (std::abs(actual[c] - check.rgba[c]) > check.tolerance) {
                problems << QStringLiteral("pixel (%1, %2) is (%3, %4, %5, %6), expected "
                                           "(%7, %8, %9, %10) ± %11")
                                .arg(check.x)
                                .arg(check.y)
                                .arg(actual[0])
                                .arg(actual[1])
                                .arg(actual[2])
                                .arg(actual[3])
                                .arg(check.rgba[0])
                                .arg(check.rgba[1])
                                .arg(check.rgba[2])
                                .arg(check.rgba[3])
                                .arg(check.tolerance);
                break;
            }
        }
    }
    // Lists all the pixels that differ, which shows the shape of a shifted or narrowed drawing
    // better than the first one alone.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestGraphicsShaders)
#include "tst_graphicsshaders.moc"
