#pragma once

#include "render/CurveBlockRuns.h"
#include "render/CurveStepIndices.h"

#include <QString>
#include <qopengl.h>

#include <array>
#include <memory>
#include <vector>

class QOpenGLExtraFunctions;
struct Vec3;

namespace LibVellum {

class Effect;
class GpuProgram;
class GraphicsDevice;
class StandardShader;
class StrokeShader;
class Texture2D;
struct PostProcessPassState;
struct StrokeDrawParameters;

// The device's GPU programs and the draw operations built on them. Each draw flushes the
// device state, makes its program current, hands it the device colour (and the device matrix
// when the matrix serial moved since the program last had it), sets the vertex layout of the
// bound array buffer and makes the draw call. Vertex bases and index bases are byte offsets
// into the bound buffers; index buffers hold 16-bit indices.
//
// GUI thread only, with the device's context current.
class GraphicsShaders
{
public:
    // In build order.
    enum Program {
        TexturedProgram,
        TexturedFastProgram,
        FlatProgram,
        StrokeSolidProgram,
        StrokeDashedProgram,
        CurveSolidProgram,
        CurveDashedProgram,
        MouthShadowProgram,
        EdgesProgram,
        MagnifierProgram,
        WhiteningProgram,
        SmudgeProgram,
        HorizontalBlurProgram,
        VerticalBlurProgram,
        EdgeAlphaFadeProgram,
        LensDistortionProgram,
        TextureMixProgram,
        ProgramCount
    };

    // Builds every program from the folder that suits the context's GL flavour.
    explicit GraphicsShaders(GraphicsDevice *device);
    // Builds every program from the GLSL files in folder (ending in '/').
    GraphicsShaders(GraphicsDevice *device, const QString &folder);
    GraphicsShaders(const GraphicsShaders &) = delete;
    GraphicsShaders &operator=(const GraphicsShaders &) = delete;
    virtual ~GraphicsShaders();

    // ":/shaders/gl3/" for desktop OpenGL, ":/shaders/es2/" for OpenGL ES.
    static QString defaultFolder();

    const QString &folder() const { return m_folder; }
    // Null for a value outside the programs.
    GpuProgram *program(int which) const;
    // Null for a value outside the programs or a program of the other uniform set.
    StandardShader *standardShader(int which) const;
    StrokeShader *strokeShader(int which) const;
    // Empty until the first drawStripes().
    const std::shared_ptr<Texture2D> &stripesTexture() const { return m_stripes; }

    // Textured fast while the device colour is opaque white, textured (the texture times the
    // colour) otherwise.
    void drawTextured(GLenum mode, quintptr vertexBase, int count);
    void drawTexturedIndexed(GLenum mode, quintptr vertexBase, quintptr indexBase, int count);
    void drawFlat(GLenum mode, quintptr vertexBase, int count);
    void drawFlatIndexed(GLenum mode, quintptr vertexBase, quintptr indexBase, int count);
    // The selection outline: the edges of the mask on unit 0 through the stripes texture,
    // which it binds to unit 1 for the draw; parameter is (1 / mask width, 1 / mask height,
    // stripe phase).
    void drawStripes(GLenum mode, quintptr vertexBase, int count, const Vec3 &parameter);
    // Background, mask and frame textures on units 0 to 2, set by the caller.
    void drawMagnifier(GLenum mode, quintptr vertexBase, int count);

    // A quad of four vertices at the start of the bound array buffer through the effect's
    // program; effects of a type without a quad program (the post-process passes) draw
    // nothing.
    void drawEffectQuad(const Effect &effect);
    // As drawEffectQuad, for the post-process types only, with the viewport and zoom of pass.
    void drawPostProcessPass(const PostProcessPassState &pass, const Effect &effect);

    // Polyline and rectangle meshes: solid when forced or for a solid line style.
    void drawStroke(const StrokeDrawParameters &stroke, GLenum mode, quintptr vertexBase,
                    quintptr indexBase, int count, bool forceSolid);
    // Catmull-Rom meshes, evaluated on the GPU. count is the stream's vertices; with a longest
    // sample step the strip goes through as few of them as keeps every straight piece within
    // CurveStepIndices::MaxPiecePixels of the current viewport. Segments whose boxes the
    // parameters give and that cannot reach the viewport are left out.
    void drawCurveStroke(const StrokeDrawParameters &stroke, GLenum mode, quintptr vertexBase,
                         int count, bool forceSolid);
    // Fades across the ribbon, at the ends of each segment and vertically over the shadow's
    // bounding box. Segments that cannot reach the viewport are left out, as for curve strokes.
    void drawMouthShadow(const StrokeDrawParameters &stroke, GLenum mode, quintptr vertexBase,
                         int count);
    // The picture on unit 0 smeared along the stroke through the brush mask on unit 1.
    void drawSmudgeStroke(const StrokeDrawParameters &stroke, GLenum mode, quintptr vertexBase,
                          int count);

    // Makes program current and gives it what every stroke draw needs: half width, curve step,
    // viewport size, colour, depth, dash pattern, placement and matrix.
    void setStrokeUniforms(StrokeShader &program, const StrokeDrawParameters &stroke);

private:
    // applyState(), then the program current with the device colour and matrix.
    template<typename Shader>
    Shader &begin(int which);
    template<typename Shader>
    void syncMatrix(Shader &program) const;
    // The stroke uniforms on the chosen program, the mesh's buffers bound.
    StrokeShader &beginStroke(int which, const StrokeDrawParameters &stroke);
    int texturedProgram() const;
    // Through a program of the standard set, with the textured vertex layout.
    void drawArrays(int which, GLenum mode, quintptr vertexBase, int count);
    void drawElements(int which, GLenum mode, quintptr vertexBase, quintptr indexBase,
                      int count);
    void drawQuad();
    // The step between drawn samples for the current matrix and viewport.
    int curveStep(const StrokeDrawParameters &stroke) const;
    // The runs of a curve stroke's blocks that may reach the current viewport.
    std::vector<CurveBlockRuns::Run> curveRuns(const StrokeDrawParameters &stroke,
                                               int blocks) const;
    // A curve stroke's strip of count vertices, the blocks that cannot reach the viewport left
    // out.
    void drawCurveRuns(const StrokeDrawParameters &stroke, GLenum mode, int count);

    GraphicsDevice *m_device = nullptr;
    QOpenGLExtraFunctions *m_gl = nullptr;
    QString m_folder;
    std::shared_ptr<Texture2D> m_stripes;
    std::array<std::unique_ptr<GpuProgram>, ProgramCount> m_programs;
    CurveStepIndices m_curveSteps;
};

} // namespace LibVellum
