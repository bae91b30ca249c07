/*
 * Draws the scene's textured, flat, stroke and post-process geometry with a fixed table of GL
 * programs built once in the constructor. A draw first flushes the device's pending state, then
 * makes a program current and hands it colour, matrix and parameters, then sets the vertex layout
 * and issues the GL call. That order matters: the flush refreshes the combined matrix, and the
 * layout is checked against the current program. Colour, matrices, viewport and bound buffers are
 * shared through GraphicsDevice, so callers set them before drawing. Curved strokes can also be
 * thinned to fewer samples and split into runs of blocks.
 */
#include "render/GraphicsShaders.h"

#include "render/BufferObject.h"
#include "render/Effect.h"
#include "render/GraphicsDevice.h"
#include "render/PostProcessPassState.h"
#include "render/StandardShader.h"
#include "render/StatePresets.h"
#include "render/StrokeDrawParameters.h"
#include "render/StrokeShader.h"
#include "render/Texture2D.h"
#include "scene/Vec3.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <algorithm>
#include <cmath>
#include <span>

namespace LibVellum {

namespace {

// Attribute masks: position; position and uv0; position, uv0 and the three neighbour points
// of a Catmull-Rom segment.
constexpr quint32 PositionMask = 1;
// Bit n stands for attribute array n: 5 = 1 + 4 is arrays 0 and 2, and 61 = 1 + 4 + 8 + 16 + 32
// adds arrays 3, 4 and 5. Array 1 is in none of the masks.
constexpr quint32 TexturedMask = 5;
constexpr quint32 CurveMask = 61;

// Which uniform interface a program has, and so which class wraps it: StandardShader or
// StrokeShader.
enum class UniformSet { Standard, Stroke };

// One row of the program table. The uniforms value decides the class the constructor builds, and
// the static casts in the accessors, begin() and beginStroke() rely on it, so a row changed to the
// other set also needs its draw method changed.
struct ProgramSource
{
    UniformSet uniforms;
    const char *vertexFile;
    const char *fragmentFile;
    quint32 attributeMask;
};

// Indexed by GraphicsShaders::Program.
constexpr ProgramSource ProgramSources[GraphicsShaders::ProgramCount] = {
    {UniformSet::Standard, "StdVertexPosTex.vsh", "StdVertexPosTex.fsh", TexturedMask},
    {UniformSet::Standard, "StdVertexPosTex.vsh", "StdVertexPosTexFast.fsh", TexturedMask},
    {UniformSet::Standard, "StdVertexPos.vsh", "StdVertexPos.fsh", PositionMask},
    {UniformSet::Stroke, "StrokeBasic.vsh", "StrokeBasic.fsh", TexturedMask},
    {UniformSet::Stroke, "StrokeBasicDashed.vsh", "StrokeDashed.fsh", TexturedMask},
    {UniformSet::Stroke, "StrokeCMR.vsh", "StrokeBasic.fsh", CurveMask},
    {UniformSet::Stroke, "StrokeCMR.vsh", "StrokeDashed.fsh", CurveMask},
    {UniformSet::Stroke, "StrokeCMR.vsh", "MouthShadow.fsh", CurveMask},
    {UniformSet::Standard, "Edges.vsh", "Edges.fsh", TexturedMask},
    {UniformSet::Standard, "StdVertexPosTex.vsh", "MagnifierLoupe.fsh", TexturedMask},
    {UniformSet::Standard, "StdVertexPosTex.vsh", "Whitening.fsh", TexturedMask},
    {UniformSet::Stroke, "StrokeSmudge.vsh", "SmudgeEffect.fsh", CurveMask},
    {UniformSet::Standard, "HorizontalBlur.vsh", "HorizontalBlur.fsh", TexturedMask},
    {UniformSet::Standard, "VerticalBlur.vsh", "VerticalBlur.fsh", TexturedMask},
    {UniformSet::Standard, "EdgeAlphaFade.vsh", "EdgeAlphaFade.fsh", TexturedMask},
    {UniformSet::Standard, "LensDistortBasic.vsh", "LensDistortBasic.fsh", TexturedMask},
    {UniformSet::Standard, "StdVertexPosTex.vsh", "TextureMix.fsh", TexturedMask},
};

const QString StripesPath = QStringLiteral(":/shaders/stripes.png");

// The dash pattern of the dotted and dashed line styles, in multiples of the ribbon's half
// width: (period, on length).
constexpr float DottedPeriod = 6.0f;
// With a half width of 3 the dotted style repeats every 18 units and is on for 6 of them; the
// dashed style repeats every 48 and is on for 24.
constexpr float DottedOn = 2.0f;
constexpr float DashedPeriod = 16.0f;
constexpr float DashedOn = 8.0f;

// The mouth shadow's vertical offset moves the fade by at most two box heights.
constexpr float MaxShadowOffset = 2.0f;

bool isValidProgram(int which)
{
    return which >= 0 && which < GraphicsShaders::ProgramCount;
}

} // namespace

GraphicsShaders::GraphicsShaders(GraphicsDevice *device) : GraphicsShaders(device, defaultFolder())
{
}

// The device's GL functions are read here once, so the device must already have them. Each slot of
// m_programs is filled, which is why begin() and beginStroke() dereference theirs without a null
// check.
GraphicsShaders::GraphicsShaders(GraphicsDevice *device, const QString &folder)
    : m_device(device), m_gl(device->functions()), m_folder(folder)
{
    for (int which = 0; which < ProgramCount; ++which) {
        const ProgramSource &source = ProgramSources[which];
        const QString vertexPath = m_folder + QLatin1String(source.vertexFile);
        const QString fragmentPath = m_folder + QLatin1String(source.fragmentFile);
        if (source.uniforms == UniformSet::Standard)
            m_programs[size_t(which)] =
                std::make_unique<StandardShader>(vertexPath, fragmentPath, source.attributeMask);
        else
            m_programs[size_t(which)] =
                std::make_unique<StrokeShader>(vertexPath, fragmentPath, source.attributeMask);
    }
}

GraphicsShaders::~GraphicsShaders() = default;

// The choice follows the GL library Qt is using, not the format of the current context. The
// trailing slash is needed because file names are appended directly.
QString GraphicsShaders::defaultFolder()
{
    return QOpenGLContext::openGLModuleType() == QOpenGLContext::LibGL
        ? QStringLiteral(":/shaders/gl3/")
        : QStringLiteral(":/shaders/es2/");
}

// Null for an index outside the table, so callers may probe with any number.
GpuProgram *GraphicsShaders::program(int which) const
{
    return isValidProgram(which) ? m_programs[size_t(which)].get() : nullptr;
}

// Null also for a valid index whose program has the other uniform set; without that test the cast
// would yield a pointer to the wrong class.
StandardShader *GraphicsShaders::standardShader(int which) const
{
    if (!isValidProgram(which) || ProgramSources[which].uniforms != UniformSet::Standard)
        return nullptr;
    return static_cast<StandardShader *>(m_programs[size_t(which)].get());
}

StrokeShader *GraphicsShaders::strokeShader(int which) const
{
    if (!isValidProgram(which) || ProgramSources[which].uniforms != UniformSet::Stroke)
        return nullptr;
    return static_cast<StrokeShader *>(m_programs[size_t(which)].get());
}

// Each program remembers the serial of the matrix it last received, as uniforms belong to the
// program. Two draws with one program at serial 7 upload once; another program drawn at serial 7
// still needs its own upload.
template<typename Shader>
void GraphicsShaders::syncMatrix(Shader &program) const
{
    // The serial the combined matrix was made at: a caller that has not flushed the device
    // since its last matrix change hands over the matrix of that serial, and the next draw
    // hands over the new one.
    const quint32 serial = m_device->combinedSerial();
    if (program.matrixSerial() == qint64(serial))
        return;
    program.uploadMatrix(m_device->combinedMatrix());
    program.setMatrixSerial(serial);
}

// Common start of the non-stroke draws. The index is not checked: it must be in the table and its
// row must match Shader. The returned program is current, so the caller can set further parameters
// on it right away.
template<typename Shader>
Shader &GraphicsShaders::begin(int which)
{
    // Must come before syncMatrix(): the combined matrix and its serial are those of the last
    // applyState(), so syncing first would draw with the previous matrix.
    m_device->applyState();
    Shader &program = static_cast<Shader &>(*m_programs[size_t(which)]);
    program.use();
    program.setColor(m_device->color());
    syncMatrix(program);
    return program;
}

int GraphicsShaders::texturedProgram() const
{
    // Opaque white would multiply every texel by one: the fast program skips the multiply.
    return m_device->color() == Color4ub::White ? TexturedFastProgram : TexturedProgram;
}

// The vertex buffer is not bound here; the caller must have bound it, and vertexBase is a byte
// offset into it. Because the offset goes into the layout, the draw starts at vertex 0.
void GraphicsShaders::drawArrays(int which, GLenum mode, quintptr vertexBase, int count)
{
    begin<StandardShader>(which);
    m_device->setTexturedVertexLayout(vertexBase);
    m_gl->glDrawArrays(mode, 0, count);
}

// Both buffers must be bound by the caller. Indices are 16-bit, and indexBase is a byte offset
// into the bound element buffer, passed as a pointer because that is the form glDrawElements
// takes.
void GraphicsShaders::drawElements(int which, GLenum mode, quintptr vertexBase,
                                   quintptr indexBase, int count)
{
    begin<StandardShader>(which);
    m_device->setTexturedVertexLayout(vertexBase);
    m_gl->glDrawElements(mode, count, GL_UNSIGNED_SHORT,
                         reinterpret_cast<const void *>(indexBase));
}

void GraphicsShaders::drawTextured(GLenum mode, quintptr vertexBase, int count)
{
    drawArrays(texturedProgram(), mode, vertexBase, count);
}

void GraphicsShaders::drawTexturedIndexed(GLenum mode, quintptr vertexBase, quintptr indexBase,
                                          int count)
{
    drawElements(texturedProgram(), mode, vertexBase, indexBase, count);
}

void GraphicsShaders::drawFlat(GLenum mode, quintptr vertexBase, int count)
{
    drawArrays(FlatProgram, mode, vertexBase, count);
}

void GraphicsShaders::drawFlatIndexed(GLenum mode, quintptr vertexBase, quintptr indexBase,
                                      int count)
{
    drawElements(FlatProgram, mode, vertexBase, indexBase, count);
}

// The stripe texture is loaded on the first call and kept for later ones; it repeats, so uv
// coordinates may run past 1.
void GraphicsShaders::drawStripes(GLenum mode, quintptr vertexBase, int count,
                                  const Vec3 &parameter)
{
    if (!m_stripes)
        m_stripes = Texture2D::fromFileHiDpi(StripesPath, FilterLinear, WrapRepeat);
    // Unit 1 binds only at the next applyState(), which begin() calls, so the texture has to be
    // set before it.
    m_device->setTexture1(m_stripes);
    StandardShader &program = begin<StandardShader>(EdgesProgram);
    program.setParam0Vec3(parameter);
    m_device->setTexturedVertexLayout(vertexBase);
    m_gl->glDrawArrays(mode, 0, count);
    // Puts the default texture back as pending, so the stripes do not stay on unit 1 for the draws
    // that follow.
    m_device->setTexture1(nullptr);
}

void GraphicsShaders::drawMagnifier(GLenum mode, quintptr vertexBase, int count)
{
    drawArrays(MagnifierProgram, mode, vertexBase, count);
}

// Draws four strip vertices from the start of whichever array buffer is bound; the callers here
// bind none, so the quad's buffer must be bound beforehand. A program must be current too, since
// setting the layout checks the attribute arrays against it.
void GraphicsShaders::drawQuad()
{
    m_device->setTexturedVertexLayout(0);
    m_gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Picks the program by effect type and draws one quad. A type not listed returns before begin(),
// so nothing is drawn and the pending state stays unflushed.
void GraphicsShaders::drawEffectQuad(const Effect &effect)
{
    switch (effect.type()) {
    case Effect::TexturedType:
        begin<StandardShader>(texturedProgram());
        break;
    case Effect::WhiteningType: {
        // The local keeps the values alive while the span points into them. Only the first two are
        // passed on here, and the first three for the texture mix.
        const Effect::Values values = effect.shaderValues();
        begin<StandardShader>(WhiteningProgram).setParam0Block(std::span(values.data(), 2));
        break;
    }
    case Effect::LensDistortionType:
        begin<StandardShader>(LensDistortionProgram).setParam0(effect.value0());
        break;
    case Effect::TextureMixType: {
        const Effect::Values values = effect.shaderValues();
        begin<StandardShader>(TextureMixProgram).setParam0Block(std::span(values.data(), 3));
        break;
    }
    default:
        return;
    }
    drawQuad();
}

// Handles the effect types that run as passes of their own; the types drawEffectQuad() draws fall
// to the default and draw nothing, and the reverse holds there.
void GraphicsShaders::drawPostProcessPass(const PostProcessPassState &pass, const Effect &effect)
{
    switch (effect.type()) {
    case Effect::HorizontalBlurType:
        begin<StandardShader>(HorizontalBlurProgram);
        break;
    case Effect::VerticalBlurType:
        begin<StandardShader>(VerticalBlurProgram);
        break;
    case Effect::EdgeAlphaFadeType: {
        // One step of the sampling line is a pixel of the pass's viewport.
        const float parameter[] = {1.0f / float(std::max(pass.viewportWidth, 1)),
                                   1.0f / float(std::max(pass.viewportHeight, 1)), pass.zoom};
        begin<StandardShader>(EdgeAlphaFadeProgram).setParam0Block(parameter);
        break;
    }
    default:
        return;
    }
    drawQuad();
}

// Sets the uniforms the stroke programs share. Parameter 0 holds the half width and the curve
// step, 1 the side mapping and 2 the viewport size; drawSmudgeStroke() overwrites 0 and 2
// afterwards. It does not flush the device, so beginStroke() does that first.
void GraphicsShaders::setStrokeUniforms(StrokeShader &program, const StrokeDrawParameters &stroke)
{
    // During the half-size selection pass widths shrink with the mask.
    const float scale = stroke.selectionPassScale > 0.0f ? stroke.selectionPassScale : 1.0f;
    // The dash pattern below is built from this scaled width, so dashes keep their proportions:
    // width 4 at scale 0.5 gives 2, and a dashed period of 32 instead of 64.
    const float width = scale * stroke.width;
    const float curveStep = 1.0f / float(std::max(stroke.subdivisionCount, 1));

    program.use();
    program.setColor(m_device->color());
    program.setDepth(stroke.depth);
    program.setParam(0, width, curveStep);
    program.setParam(2, float(std::max(m_device->viewportWidth(), 1)),
                     float(std::max(m_device->viewportHeight(), 1)));

    switch (stroke.lineStyle) {
    case StrokeDrawParameters::DottedLine:
        program.setDashed(DottedPeriod * width, DottedOn * width);
        break;
    case StrokeDrawParameters::DashedLine:
        program.setDashed(DashedPeriod * width, DashedOn * width);
        break;
    default:
        // The solid programs never read the pattern.
        break;
    }

    // The shaders place a vertex at side = across x param1.x + param1.y, across in 0 .. 1.
    switch (stroke.renderMode) {
    // Across 0 .. 1 becomes side 0 .. 1 here, 0 .. -1 for the other side, and -1 .. 1 in the
    // default case, which covers both sides of the centre line.
    case StrokeDrawParameters::NormalSideRibbon:
        program.setParam(1, 1.0f, 0.0f);
        break;
    case StrokeDrawParameters::OtherSideRibbon:
        program.setParam(1, -1.0f, 0.0f);
        break;
    default:
        program.setParam(1, 2.0f, -1.0f);
        break;
    }

    syncMatrix(program);
}

// The stroke counterpart of begin(). The buffers are bound before the caller sets a vertex layout,
// because the layout describes the bound array buffer. A null buffer leaves the current binding in
// use.
StrokeShader &GraphicsShaders::beginStroke(int which, const StrokeDrawParameters &stroke)
{
    m_device->applyState();
    if (stroke.vertexBuffer)
        m_device->bindBuffer(stroke.vertexBuffer);
    if (stroke.indexBuffer)
        m_device->bindBuffer(stroke.indexBuffer);
    StrokeShader &program = static_cast<StrokeShader &>(*m_programs[size_t(which)]);
    setStrokeUniforms(program, stroke);
    return program;
}

// Draws ready-made ribbon geometry through 16-bit indices, starting at byte indexBase. forceSolid
// overrides the line style and selects the program without dashes.
void GraphicsShaders::drawStroke(const StrokeDrawParameters &stroke, GLenum mode,
                                 quintptr vertexBase, quintptr indexBase, int count,
                                 bool forceSolid)
{
    const bool solid = forceSolid || stroke.lineStyle == StrokeDrawParameters::SolidLine;
    beginStroke(solid ? StrokeSolidProgram : StrokeDashedProgram, stroke);
    m_device->setStrokeVertexLayout(vertexBase);
    m_gl->glDrawElements(mode, count, GL_UNSIGNED_SHORT,
                         reinterpret_cast<const void *>(indexBase));
}

// Draws a strip made of blocks of 2 * subdivisionCount vertices. When samples lie close together
// on screen it draws through an index buffer that skips some; otherwise, or when there is no such
// buffer, it draws all samples through drawCurveRuns().
void GraphicsShaders::drawCurveStroke(const StrokeDrawParameters &stroke, GLenum mode,
                                      quintptr vertexBase, int count, bool forceSolid)
{
    const bool solid = forceSolid || stroke.lineStyle == StrokeDrawParameters::SolidLine;
    beginStroke(solid ? CurveSolidProgram : CurveDashedProgram, stroke);
    m_device->setCurveVertexLayout(vertexBase, stroke.streamCount, stroke.subdivisionCount);
    const int pairs = stroke.subdivisionCount;
    const int step = curveStep(stroke);
    // Thinning needs a strip of whole blocks that stays within CurveStepIndices::MaxVertices. With
    // 16 pairs a block has 32 vertices, so a count of 96 qualifies as 3 blocks and 100 does not.
    if (step > 1 && mode == GL_TRIANGLE_STRIP && count <= CurveStepIndices::MaxVertices
        && count % (2 * pairs) == 0) {
        if (BufferObject *indices = m_curveSteps.buffer(pairs, step)) {
            m_device->bindBuffer(indices);
            // Each block's indices follow the block before's, the same number for every block.
            const int perBlock = CurveStepIndices::indexCount(pairs, step, 1);
            for (const CurveBlockRuns::Run &run : curveRuns(stroke, count / (2 * pairs))) {
                // With 10 indices a block, a run starting at block 2 begins at index 20, byte 40.
                const quintptr offset = quintptr(run.first * perBlock) * sizeof(quint16);
                m_gl->glDrawElements(mode, run.count * perBlock, GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void *>(offset));
            }
            return;
        }
    }
    drawCurveRuns(stroke, mode, count);
}

// The runs of blocks to draw, worked out from the block bounds, the combined matrix and the
// viewport. Call it after applyState(), or the matrix is that of an earlier flush. The half width
// must stay the one setStrokeUniforms() computes, or the runs would be chosen for a ribbon of
// another width.
std::vector<CurveBlockRuns::Run> GraphicsShaders::curveRuns(const StrokeDrawParameters &stroke,
                                                            int blocks) const
{
    // The half width the stroke uniforms give the ribbon.
    const float scale = stroke.selectionPassScale > 0.0f ? stroke.selectionPassScale : 1.0f;
    return CurveBlockRuns::runs(stroke.blockBounds, blocks, m_device->combinedMatrix(),
                                m_device->viewportWidth(), m_device->viewportHeight(),
                                scale * stroke.width);
}

void GraphicsShaders::drawCurveRuns(const StrokeDrawParameters &stroke, GLenum mode, int count)
{
    const int perBlock = 2 * stroke.subdivisionCount;
    // Only a strip of whole blocks has no triangle across a run's ends but those left out on
    // purpose; and every run starts on an even vertex, so each triangle keeps its winding.
    if (mode != GL_TRIANGLE_STRIP || perBlock <= 0 || count % perBlock != 0) {
        m_gl->glDrawArrays(mode, 0, count);
        return;
    }
    // With 8 subdivisions a block has 16 vertices, so a run of 3 blocks from block 2 draws 48
    // vertices starting at vertex 32.
    for (const CurveBlockRuns::Run &run : curveRuns(stroke, count / perBlock))
        m_gl->glDrawArrays(mode, run.first * perBlock, run.count * perBlock);
}

// Turns the stroke's longest sample step into viewport pixels and lets CurveStepIndices choose how
// many samples to advance at a time; 1 keeps them all. Using the largest stretch in any direction
// means the on-screen spacing is not underestimated when the matrix scales unevenly.
int GraphicsShaders::curveStep(const StrokeDrawParameters &stroke) const
{
    if (stroke.longestSampleStep <= 0.0f)
        return 1;
    // How far one unit of the stroke's frame reaches in viewport pixels at most: the larger
    // singular value of the matrix's 2D part, taken to pixels.
    const float *m = m_device->combinedMatrix().m;
    // Clip space runs from -1 to 1, so one clip unit covers half the viewport.
    const float halfWidth = 0.5f * float(std::max(m_device->viewportWidth(), 1));
    const float halfHeight = 0.5f * float(std::max(m_device->viewportHeight(), 1));
    const float a = m[0] * halfWidth;
    const float b = m[4] * halfWidth;
    const float c = m[1] * halfHeight;
    const float d = m[5] * halfHeight;
    // p, r and q are the entries of the 2 x 2 matrix multiplied by its own transpose; the square
    // root of its larger eigenvalue is the stretch. For a = 4, d = 3 and b = c = 0, p is 16 and r
    // is 9, giving sqrt(12.5 + 3.5) = 4.
    const float p = a * a + c * c;
    const float r = b * b + d * d;
    const float q = a * b + c * d;
    const float half = 0.5f * (p - r);
    const float stretch = std::sqrt(0.5f * (p + r) + std::sqrt(half * half + q * q));
    return CurveStepIndices::stepFor(stroke.longestSampleStep * stretch, stroke.subdivisionCount);
}

// Draws the curve ribbon with a vertical fade across the shadow's box. The fade is set after
// beginStroke(), which has made the program current.
void GraphicsShaders::drawMouthShadow(const StrokeDrawParameters &stroke, GLenum mode,
                                      quintptr vertexBase, int count)
{
    StrokeShader &program = beginStroke(MouthShadowProgram, stroke);
    // Full strength at the box's bottom edge (minimum y), none at its top, shifted by the
    // shadow's offset.
    const AABB &box = stroke.shadowBounds;
    // An invalid box counts as having no height, which also keeps the divisions below away from
    // zero.
    const float halfHeight = box.valid ? box.offset.y : 0.0f;
    if (halfHeight != 0.0f) {
        const float offset =
            std::clamp(stroke.shadowVerticalOffset, -MaxShadowOffset, MaxShadowOffset);
        // Slope and intercept of a line in y. A box centred at 10 with half height 5 gives -0.1
        // and 1.5 before the offset: 1 at y = 5 and 0 at y = 15. An offset of 1 shifts that by one
        // full box height.
        program.setFadeParam(-0.5f / halfHeight,
                             (0.5f / halfHeight) * (box.center.y + halfHeight) + offset);
    } else {
        // Without a height there is no gradient: slope 0 and intercept 1 give full strength
        // everywhere.
        program.setFadeParam(0.0f, 1.0f);
    }
    m_device->setCurveVertexLayout(vertexBase, stroke.streamCount, stroke.subdivisionCount);
    drawCurveRuns(stroke, mode, count);
}

// Draws the whole range in one call. curveRuns() works from stroke.width, which this ribbon does
// not use, so its runs would not fit the drawn width.
void GraphicsShaders::drawSmudgeStroke(const StrokeDrawParameters &stroke, GLenum mode,
                                       quintptr vertexBase, int count)
{
    StrokeShader &program = beginStroke(SmudgeProgram, stroke);
    // The smudge ribbon is as wide as the brush in scene units, not a pixel width.
    program.setParam(0, stroke.smudgeRadius,
                     1.0f / float(std::max(stroke.subdivisionCount, 1)));
    // Replaces the viewport size beginStroke() put in parameter 2, so both parameters must be set
    // after that call. The next stroke's setStrokeUniforms() writes them again.
    program.setParam(2, stroke.brushTextureWidth, stroke.meshLength);
    m_device->setCurveVertexLayout(vertexBase, stroke.streamCount, stroke.subdivisionCount);
    m_gl->glDrawArrays(mode, 0, count);
}

} // namespace LibVellum
