/*
 * Runs the graphics device against a real GL context and checks both what reaches GL and which
 * calls the device leaves out. One device, one 8 x 8 target and one program are made in
 * initTestCase and shared; init puts the device back to its default presets before each test, and
 * cleanup looks for GL errors after it. Many tests write a value into GL behind the device's back:
 * if it survives the next device call, that call was skipped. Most expectations come in pairs, the
 * value GL reports and the device's own record of it, because the two must not drift apart.
 */
#include "GlTestContext.h"

#include "render/BufferObject.h"
#include "render/GpuProgram.h"
#include "render/GraphicsDevice.h"
#include "render/RenderBuffer.h"
#include "render/StatePresets.h"
#include "scene/Scene.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace LibVellum;

// QtTest stores the values of a data column as metatypes, so these pointer types must be declared
// before addColumn and QFETCH use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(const LibVellum::DepthStencilPreset *)
Q_DECLARE_METATYPE(const LibVellum::RasterPreset *)

namespace {

// Filled by captureVellumDebug while the device is created, then copied to m_driverLines.
QStringList s_vellumDebugLines;
// The handler that was active before the capture. It receives what the capture does not keep, and
// is installed again once the device exists.
QtMessageHandler s_previousHandler = nullptr;

// Keeps debug messages of the "vellum" category only. A warning of the same category, or any
// message of another one, goes on to the previous handler, so it still shows in the test log.
void captureVellumDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg && qstrcmp(context.category, "vellum") == 0)
        s_vellumDebugLines << message;
    else
        s_previousHandler(type, context, message);
}

// A full mask, used for both trailing values of each face below, so that no bit of the stencil
// value is left out.
constexpr GLuint AllBits = 0xffffffffu;

// A two-sided preset with different faces: only the separate calls can set it.
const DepthStencilPreset twoSidedStencil{
    false, true, GL_LESS,
    StencilFace{GL_KEEP, GL_KEEP, GL_KEEP, GL_EQUAL, 5, AllBits, AllBits},
    StencilFace{GL_KEEP, GL_KEEP, GL_INCR, GL_NOTEQUAL, 9, AllBits, AllBits},
    true, true};

// Factor and units differ, so handing them to GL in the opposite order would show in
// rasterPresetsReachGl.
const RasterPreset polygonOffset{0, false, true, 1.5f, 2.0f};

// What GL reports for one vertex attribute. With an array buffer bound, the attribute "pointer" is
// a byte offset into that buffer, hence the integer type of offset.
struct Attribute
{
    int size = 0;
    int stride = 0;
    quintptr offset = 0;

    // Compares field by field, which lets one QCOMPARE check a whole attribute.
    bool operator==(const Attribute &other) const = default;
};

} // namespace

namespace QTest {
// Lets a failing QCOMPARE print the three numbers instead of no values at all. QtTest frees the
// returned string with delete[], so it has to be allocated by qstrdup and must not point into the
// temporary byte array.
template<>
char *toString(const Attribute &attribute)
{
    return qstrdup(QString::asprintf("size %d, stride %d, offset %llu", attribute.size,
                                        attribute.stride,
                                        static_cast<unsigned long long>(attribute.offset))
                       .toLatin1()
                       .constData());
}
} // namespace QTest

// QtTest runs the slots in the order they are declared, with init and cleanup around each test and
// each data row. The order matters near the end: deviceNeedsCurrentContext destroys the device and
// makes another one, which the test after it and cleanupTestCase then use.
class TestGraphicsDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void logsDriverStrings();
    void resetStateRestoresGlDefaults();

    void blendFunctionIsIssuedOnce();
    void depthPresetsReachGl_data();
    void depthPresetsReachGl();
    void stencilPresetsReachGl_data();
    void stencilPresetsReachGl();
    void rasterPresetsReachGl_data();
    void rasterPresetsReachGl();
    void combinedMatrixFollowsAtApplyState();

    void depthClearWorksWithoutDepthWrites();
    void stencilRefsWrapAfterClearingStencil();
    void bindingCurrentTargetIssuesNothing();
    void bindingNewTargetCreatesItAndSetsViewport();

    void resetRebindsNullAfterDeletingBoundBuffer_data();
    void resetRebindsNullAfterDeletingBoundBuffer();
    void deletingBufferWithoutContextForgetsName();

    void validateAttributesFollowsProgram_data();
    void validateAttributesFollowsProgram();
    void validateAttributesWithoutProgramChangesNothing();
    void texturedAndStrokeLayoutsShareNoRecord();
    void curveLayoutFollowsStreamsAndSubdivisions();
    void unchangedLayoutIsNotReissued();

    void deviceNeedsCurrentContext();
    void newScenesTakeTheDeviceContentScale();

private:
    QOpenGLFunctions_4_1_Core *gl() const { return m_gl.core41(); }
    Attribute attribute(GLuint index) const;
    bool attributeEnabled(GLuint index) const;
    float depthAt(int x, int y) const;
    int stencilAt(int x, int y) const;

    // Declared first, so the language destroys it after the target and the program below.
    GlTestContext m_gl;
    // Not owned here: GraphicsDevice::create returns the one instance and GraphicsDevice::destroy
    // ends it. It must be set again after a destroy.
    GraphicsDevice *m_device = nullptr;
    QStringList m_driverLines;
    // Kept from initTestCase because glGetError clears the flag it returns; by the time
    // logsDriverStrings runs, the error could no longer be asked for.
    GLenum m_errorAfterCreate = GL_NO_ERROR;
    std::unique_ptr<RenderBuffer> m_target;
    // Reads attributes 1 to 5 (mask 0x3e); with position, which the device keeps enabled, that
    // makes 0 to 5. The layout tests use it so that the attributes they look at are all switched
    // on.
    std::unique_ptr<GpuProgram> m_allAttributes;
};

void TestGraphicsDevice::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());

    // The capture is active only around create, which is when the driver strings are logged. The
    // previous handler is back before the first QVERIFY can leave this function.
    s_previousHandler = qInstallMessageHandler(captureVellumDebug);
    m_device = GraphicsDevice::create(false);
    qInstallMessageHandler(s_previousHandler);
    m_driverLines = s_vellumDebugLines;

    QVERIFY(m_device);
    QCOMPARE(GraphicsDevice::instance(), m_device);
    // Read before the target and the program are made, so that it can only stem from the creation
    // of the context or the device.
    m_errorAfterCreate = gl()->glGetError();
    m_target = RenderBuffer::createColorDepth(8, 8);
    m_allAttributes = std::make_unique<GpuProgram>(0, 0x3e);
}

// Takes things down in reverse: the program and the target go while the device and the context
// still exist, then the device, and the context is released last.
void TestGraphicsDevice::cleanupTestCase()
{
    m_allAttributes.reset();
    m_target.reset();
    GraphicsDevice::destroy();
    QCOMPARE(GraphicsDevice::instance(), nullptr);
    m_gl.doneCurrent();
}

// The pending presets are set first because resetState keeps them: a preset left pending by one
// test would otherwise be applied by the first applyState of the next. The target is bound last
// because resetState goes back to the default render buffer.
void TestGraphicsDevice::init()
{
    m_device->setPendingBlend(BlendOpaque);
    m_device->setPendingDepthStencil(DepthStencilDefault);
    m_device->setPendingRaster(RasterDefault);
    m_device->resetState();
    m_device->bindRenderTarget(m_target.get());
}

// Drops the program a test left current, then fails the test if any of its GL calls left an error
// behind. Without this check an error would be blamed on a later test.
void TestGraphicsDevice::cleanup()
{
    GraphicsDevice::setCurrentProgram(nullptr);
    QCOMPARE(gl()->glGetError(), GLenum(GL_NO_ERROR));
}

// Asks GL, not the device. The answer is that of the vertex array bound at the moment, so a test
// must have the device's own array bound when it calls this.
Attribute TestGraphicsDevice::attribute(GLuint index) const
{
    Attribute result;
    gl()->glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &result.size);
    gl()->glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &result.stride);
    void *pointer = nullptr;
    gl()->glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    result.offset = reinterpret_cast<quintptr>(pointer);
    return result;
}

bool TestGraphicsDevice::attributeEnabled(GLuint index) const
{
    GLint enabled = 0;
    gl()->glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    return enabled != 0;
}

// Reads from the framebuffer that is bound now. The start value -1 lies outside the depth range,
// so a read that fails cannot pass for a depth.
float TestGraphicsDevice::depthAt(int x, int y) const
{
    float depth = -1.0f;
    gl()->glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

// One unsigned byte holds the full range 0 to 255 the stencil references run through.
int TestGraphicsDevice::stencilAt(int x, int y) const
{
    quint8 stencil = 0;
    gl()->glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    return stencil;
}

// Compares the whole list, so an additional line or another order fails too. The last line says
// "Unknown" because a core profile has no single extension string to return.
void TestGraphicsDevice::logsDriverStrings()
{
    const QStringList expected = {
        "Renderer: " + m_device->renderer(),
        "GL Version: " + m_device->version(),
        "GL Shading Language Version: " + m_device->shadingLanguageVersion(),
        "Vendor: " + m_device->vendor(),
        QStringLiteral("Extensions: Unknown"),
    };
    QCOMPARE(m_driverLines, expected);
    QVERIFY(m_device->renderer() != "Unknown");
    QVERIFY(m_device->isCoreProfile());
    // The core profile's refusal of GL_EXTENSIONS is not left behind for others.
    QCOMPARE(m_errorAfterCreate, GLenum(GL_NO_ERROR));
    // Lower bounds instead of exact numbers, which depend on the driver.
    QVERIFY(m_device->textureUnitCount() >= 16);
    QVERIFY(m_device->maxTextureSize() >= 1024);
}

// Moves both GL and the device's records away from their defaults, calls resetState, and checks
// that both came back. Each state is first set to something other than its default, or the check
// after the reset would prove nothing.
void TestGraphicsDevice::resetStateRestoresGlDefaults()
{
    // The scene graph's frame leaves anything behind.
    GLuint foreignArray = 0;
    // Must come before the foreign array is bound: the enable flag then lands in the device's own
    // vertex array, where resetState has to find and clear it.
    gl()->glEnableVertexAttribArray(3);
    gl()->glGenVertexArrays(1, &foreignArray);
    gl()->glBindVertexArray(foreignArray);
    gl()->glEnable(GL_BLEND);
    gl()->glBlendFunc(GL_ONE, GL_ONE);
    gl()->glEnable(GL_DEPTH_TEST);
    gl()->glDepthMask(GL_FALSE);
    gl()->glDepthFunc(GL_GREATER);
    gl()->glEnable(GL_STENCIL_TEST);
    gl()->glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    gl()->glEnable(GL_CULL_FACE);
    gl()->glCullFace(GL_FRONT);
    gl()->glEnable(GL_SCISSOR_TEST);
    gl()->glEnable(GL_POLYGON_OFFSET_FILL);
    gl()->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl()->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl()->glActiveTexture(GL_TEXTURE3);

    // These four calls move the device's own records as well: the current and last blend, the
    // stencil counter and the current program. The checks at the end see whether the reset takes
    // them back.
    m_device->setPendingBlend(BlendAlpha);
    m_device->applyState();
    m_device->nextStencilRef();
    GraphicsDevice::setCurrentProgram(m_allAttributes.get());

    m_device->resetState();

    QCOMPARE(m_gl.integer(GL_VERTEX_ARRAY_BINDING), int(m_device->vertexArray()));
    // Attribute 0, the position, stays enabled after a reset, and attribute 3 does not. The record
    // agrees: enabledAttributes() is 1, which is bit 0 alone.
    QVERIFY(attributeEnabled(0));
    QVERIFY(!attributeEnabled(3));
    QCOMPARE(m_gl.integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    QVERIFY(!gl()->glIsEnabled(GL_BLEND));
    QCOMPARE(m_gl.integer(GL_BLEND_SRC_RGB), GL_ONE);
    QCOMPARE(m_gl.integer(GL_BLEND_DST_RGB), GL_ZERO);
    QVERIFY(!gl()->glIsEnabled(GL_DEPTH_TEST));
    QCOMPARE(m_gl.integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    QCOMPARE(m_gl.integer(GL_DEPTH_FUNC), GL_LESS);
    QVERIFY(!gl()->glIsEnabled(GL_STENCIL_TEST));
    // Starts at 1 so that a query that writes nothing cannot look like the expected 0.
    GLfloat clearColor[4] = {1, 1, 1, 1};
    gl()->glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    for (const GLfloat channel : clearColor)
        QCOMPARE(channel, 0.0f);
    QVERIFY(!gl()->glIsEnabled(GL_CULL_FACE));
    QCOMPARE(m_gl.integer(GL_CULL_FACE_MODE), GL_BACK);
    QVERIFY(!gl()->glIsEnabled(GL_SCISSOR_TEST));
    QVERIFY(!gl()->glIsEnabled(GL_POLYGON_OFFSET_FILL));
    QCOMPARE(m_gl.integer(GL_PACK_ALIGNMENT), 4);
    QCOMPARE(m_gl.integer(GL_UNPACK_ALIGNMENT), 4);

    // The records must match what GL now holds, or the next applyState would skip calls that are
    // needed. The pending blend is no record of GL but a request for the next flush, so it stays
    // at BlendAlpha.
    QCOMPARE(m_device->currentBlend(), BlendOpaque);
    QCOMPARE(m_device->lastBlendFunction(), BlendOpaque);
    QCOMPARE(m_device->pendingBlend(), BlendAlpha);
    QCOMPARE(m_device->currentRenderTarget(), RenderBuffer::defaultRenderBuffer());
    QCOMPARE(m_device->stencilCounter(), 0);
    QCOMPARE(m_device->enabledAttributes(), 1u);
    QCOMPARE(GraphicsDevice::currentProgram(), nullptr);

    // Can go now because resetState has bound the device's own array instead of it.
    gl()->glDeleteVertexArrays(1, &foreignArray);
}

// Shows that the blend function is remembered apart from whether blending is on. Switching
// blending off and on with the same preset costs no glBlendFunc; only a preset with another
// function does.
void TestGraphicsDevice::blendFunctionIsIssuedOnce()
{
    m_device->setPendingBlend(BlendAlpha);
    m_device->applyState();
    QVERIFY(gl()->glIsEnabled(GL_BLEND));
    QCOMPARE(m_gl.integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    QCOMPARE(m_gl.integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    QCOMPARE(m_device->lastBlendFunction(), BlendAlpha);

    // A factor GL did not get from the device shows whether it issues glBlendFunc again.
    gl()->glBlendFunc(GL_ONE, GL_ONE);
    // The opaque preset only switches blending off. It sends no function, so lastBlendFunction
    // stays at BlendAlpha.
    m_device->setPendingBlend(BlendOpaque);
    m_device->applyState();
    QVERIFY(!gl()->glIsEnabled(GL_BLEND));
    QCOMPARE(m_device->lastBlendFunction(), BlendAlpha);

    m_device->setPendingBlend(BlendAlpha);
    m_device->applyState();
    QVERIFY(gl()->glIsEnabled(GL_BLEND));
    // GL_ONE is the planted factor. Had the device sent BlendAlpha's function again, GL_SRC_ALPHA
    // would stand here.
    QCOMPARE(m_gl.integer(GL_BLEND_SRC_RGB), GL_ONE);

    m_device->setPendingBlend(BlendPremultiplied);
    m_device->applyState();
    QCOMPARE(m_gl.integer(GL_BLEND_SRC_RGB), GL_ONE);
    // The source factor GL_ONE equals the planted one, so this destination factor is what proves
    // that the new function was sent.
    QCOMPARE(m_gl.integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    QCOMPARE(m_device->currentBlend(), BlendPremultiplied);
    QCOMPARE(m_device->lastBlendFunction(), BlendPremultiplied);
}

void TestGraphicsDevice::depthPresetsReachGl_data()
{
    QTest::addColumn<const DepthStencilPreset *>("preset");
    QTest::addColumn<bool>("depthTest");
    QTest::addColumn<bool>("depthWrite");

    QTest::newRow("test and write") << DepthTestWrite << true << true;
    QTest::newRow("test without write") << DepthTestNoWrite << true << false;
}

void TestGraphicsDevice::depthPresetsReachGl()
{
    QFETCH(const DepthStencilPreset *, preset);
    QFETCH(bool, depthTest);
    QFETCH(bool, depthWrite);

    m_device->setPendingDepthStencil(preset);
    m_device->applyState();
    QCOMPARE(bool(gl()->glIsEnabled(GL_DEPTH_TEST)), depthTest);
    QCOMPARE(m_gl.integer(GL_DEPTH_WRITEMASK) == GL_TRUE, depthWrite);
    QCOMPARE(m_gl.integer(GL_DEPTH_FUNC), GL_LESS);
    QVERIFY(!gl()->glIsEnabled(GL_STENCIL_TEST));
    // Compares pointers: the device keeps the preset it was given, not an equal one.
    QCOMPARE(m_device->currentDepthStencil(), preset);

    // Back to the default, the depth mask must open again even though the test is off. After the
    // row without writes, a closed mask would make later depth clears do nothing.
    m_device->setPendingDepthStencil(DepthStencilDefault);
    m_device->applyState();
    QVERIFY(!gl()->glIsEnabled(GL_DEPTH_TEST));
    QCOMPARE(m_gl.integer(GL_DEPTH_WRITEMASK), GL_TRUE);
}

// Expected function, reference and pass operation for either face. The first three presets treat
// both faces alike, with references up to 255, the highest an 8-bit stencil holds; the last has
// different values on each side, so a call that set both faces at once would show.
void TestGraphicsDevice::stencilPresetsReachGl_data()
{
    QTest::addColumn<const DepthStencilPreset *>("preset");
    QTest::addColumn<int>("frontFunction");
    QTest::addColumn<int>("frontReference");
    QTest::addColumn<int>("frontPass");
    QTest::addColumn<int>("backFunction");
    QTest::addColumn<int>("backReference");
    QTest::addColumn<int>("backPass");

    QTest::newRow("write 3") << stencilWriteRef(3) << GL_ALWAYS << 3 << GL_REPLACE << GL_ALWAYS
                             << 3 << GL_REPLACE;
    QTest::newRow("equal 200") << stencilEqualRef(200) << GL_EQUAL << 200 << GL_KEEP
                               << GL_EQUAL << 200 << GL_KEEP;
    QTest::newRow("not equal 255") << stencilNotEqualRef(255) << GL_NOTEQUAL << 255 << GL_KEEP
                                   << GL_NOTEQUAL << 255 << GL_KEEP;
    QTest::newRow("two-sided") << &twoSidedStencil << GL_EQUAL << 5 << GL_KEEP << GL_NOTEQUAL
                               << 9 << GL_INCR;
}

void TestGraphicsDevice::stencilPresetsReachGl()
{
    QFETCH(const DepthStencilPreset *, preset);
    QFETCH(int, frontFunction);
    QFETCH(int, frontReference);
    QFETCH(int, frontPass);
    QFETCH(int, backFunction);
    QFETCH(int, backReference);
    QFETCH(int, backPass);

    // From another stencil preset, so that only a change of function and operations shows.
    m_device->setPendingDepthStencil(stencilWriteRef(77));
    m_device->applyState();
    // Changes the back face behind the device's back. In the row "write 3" both presets use
    // GL_REPLACE, so this row passes only if a change of preset sends the operations again for the
    // back face too.
    gl()->glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR);

    m_device->setPendingDepthStencil(preset);
    m_device->applyState();
    QVERIFY(gl()->glIsEnabled(GL_STENCIL_TEST));
    QVERIFY(!gl()->glIsEnabled(GL_DEPTH_TEST));
    QCOMPARE(m_gl.integer(GL_STENCIL_FUNC), frontFunction);
    QCOMPARE(m_gl.integer(GL_STENCIL_REF), frontReference);
    QCOMPARE(m_gl.integer(GL_STENCIL_PASS_DEPTH_PASS), frontPass);
    QCOMPARE(m_gl.integer(GL_STENCIL_BACK_FUNC), backFunction);
    QCOMPARE(m_gl.integer(GL_STENCIL_BACK_REF), backReference);
    QCOMPARE(m_gl.integer(GL_STENCIL_BACK_PASS_DEPTH_PASS), backPass);

    m_device->setPendingDepthStencil(DepthStencilDefault);
    m_device->applyState();
    QVERIFY(!gl()->glIsEnabled(GL_STENCIL_TEST));
}

// Each row goes from one preset to another, because the cull face in GL outlasts the preset that
// set it. After "cull front", a preset without culling leaves GL_FRONT in place, since it only
// switches culling off; in the last row the face is still GL_BACK from resetState.
void TestGraphicsDevice::rasterPresetsReachGl_data()
{
    QTest::addColumn<const RasterPreset *>("previous");
    QTest::addColumn<const RasterPreset *>("preset");
    QTest::addColumn<bool>("culling");
    QTest::addColumn<int>("cullFace");
    QTest::addColumn<bool>("scissor");
    QTest::addColumn<bool>("offset");

    QTest::newRow("cull back") << RasterDefault << RasterCullBack << true << GL_BACK << false
                               << false;
    QTest::newRow("cull front") << RasterDefault << RasterCullFront << true << GL_FRONT << false
                                << false;
    QTest::newRow("back after front") << RasterCullFront << RasterCullBack << true << GL_BACK
                                      << false << false;
    QTest::newRow("scissor after culling") << RasterCullFront << RasterScissor << false
                                           << GL_FRONT << true << false;
    QTest::newRow("polygon offset") << RasterScissor << &polygonOffset << false << GL_BACK
                                    << false << true;
}

void TestGraphicsDevice::rasterPresetsReachGl()
{
    QFETCH(const RasterPreset *, previous);
    QFETCH(const RasterPreset *, preset);
    QFETCH(bool, culling);
    QFETCH(int, cullFace);
    QFETCH(bool, scissor);
    QFETCH(bool, offset);

    m_device->setPendingRaster(previous);
    m_device->applyState();
    m_device->setPendingRaster(preset);
    m_device->applyState();

    QCOMPARE(bool(gl()->glIsEnabled(GL_CULL_FACE)), culling);
    QCOMPARE(m_gl.integer(GL_CULL_FACE_MODE), cullFace);
    QCOMPARE(bool(gl()->glIsEnabled(GL_SCISSOR_TEST)), scissor);
    QCOMPARE(bool(gl()->glIsEnabled(GL_POLYGON_OFFSET_FILL)), offset);
    // Factor and units are compared only where the preset switches the offset on.
    if (offset) {
        GLfloat factor = 0;
        GLfloat units = 0;
        gl()->glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        gl()->glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
        QCOMPARE(factor, preset->offsetFactor);
        QCOMPARE(units, preset->offsetUnits);
    }
    QCOMPARE(m_device->currentRaster(), preset);
}

// Setting a matrix only advances the matrix serial; the product is made in applyState, after which
// both serials agree. Projection times view takes (1, 1) to (1, 8) by the translation and then to
// (2, 24) by the scale. The opposite order would give (2, 10), and adding the earlier view's 5 to
// x would give 12 for x.
void TestGraphicsDevice::combinedMatrixFollowsAtApplyState()
{
    const Matrix4 projection = Matrix4::fromScale(2.0f, 3.0f, 1.0f);
    m_device->setProjectionMatrix(projection);
    m_device->setViewMatrix(Matrix4::fromTranslation(5.0f, 0.0f, 0.0f));
    const Matrix4 view = Matrix4::fromTranslation(0.0f, 7.0f, 0.0f);
    m_device->setViewMatrix(view);
    QVERIFY(m_device->combinedSerial() != m_device->matrixSerial());

    m_device->applyState();
    QCOMPARE(m_device->combinedSerial(), m_device->matrixSerial());
    Vector2 point;
    Matrix4::transformPoint(Vector2(1.0f, 1.0f), m_device->combinedMatrix(), point);
    QCOMPARE(point.x, 2.0f);
    QCOMPARE(point.y, 24.0f);
}

void TestGraphicsDevice::depthClearWorksWithoutDepthWrites()
{
    m_device->setPendingDepthStencil(DepthTestNoWrite);
    m_device->applyState();
    QCOMPARE(m_gl.integer(GL_DEPTH_WRITEMASK), GL_FALSE);

    // glClear obeys the depth mask, so the mask is opened to plant 0.25 and closed again to match
    // what the device has recorded. The clear depth goes back to 1, GL's default.
    gl()->glDepthMask(GL_TRUE);
    gl()->glClearDepth(0.25);
    gl()->glClear(GL_DEPTH_BUFFER_BIT);
    gl()->glDepthMask(GL_FALSE);
    gl()->glClearDepth(1.0);
    QCOMPARE(depthAt(3, 3), 0.25f);

    // Succeeds only if the device opens the depth mask for the clear; the last check sees that it
    // closes it afterwards.
    m_device->clearWithFlags(GL_DEPTH_BUFFER_BIT);
    QCOMPARE(depthAt(3, 3), 1.0f);
    QCOMPARE(m_gl.integer(GL_DEPTH_WRITEMASK), GL_FALSE);
}

// References run from 1 to 255, and 0 is left as the value of a cleared buffer. The 256th call has
// no new value to give, so it clears the stencil and starts again at 1.
void TestGraphicsDevice::stencilRefsWrapAfterClearingStencil()
{
    for (int expected = 1; expected <= 255; ++expected)
        QCOMPARE(m_device->nextStencilRef(), expected);

    // Stencil values the masks left: the next round must not find them.
    gl()->glClearStencil(9);
    gl()->glClear(GL_STENCIL_BUFFER_BIT);
    gl()->glClearStencil(0);
    QCOMPARE(stencilAt(2, 2), 9);

    QCOMPARE(m_device->nextStencilRef(), 1);
    QCOMPARE(stencilAt(2, 2), 0);
    QCOMPARE(m_device->nextStencilRef(), 2);

    // Clearing the stencil, by flag or through clear(), starts the references again, since nothing
    // drawn with the old ones is left.
    m_device->clearWithFlags(GL_STENCIL_BUFFER_BIT);
    QCOMPARE(m_device->nextStencilRef(), 1);
    // Takes the counter to 2, so that the 1 further down can only come from the clear between
    // them.
    m_device->nextStencilRef();
    m_device->clear(); // the target's own flags include the stencil
    QCOMPARE(m_device->nextStencilRef(), 1);
}

// Gives GL another viewport and framebuffer and binds the target the device already has on record.
// Both foreign values must survive; a bind that went through would set the 8 x 8 viewport and the
// target's framebuffer.
void TestGraphicsDevice::bindingCurrentTargetIssuesNothing()
{
    QCOMPARE(m_device->currentRenderTarget(), m_target.get());
    gl()->glViewport(1, 2, 3, 4);
    gl()->glBindFramebuffer(GL_FRAMEBUFFER, 0);

    m_device->bindRenderTarget(m_target.get());

    GLint viewport[4] = {};
    gl()->glGetIntegerv(GL_VIEWPORT, viewport);
    QCOMPARE(viewport[0], 1);
    QCOMPARE(viewport[1], 2);
    QCOMPARE(viewport[2], 3);
    QCOMPARE(viewport[3], 4);
    QCOMPARE(m_gl.integer(GL_FRAMEBUFFER_BINDING), 0);
}

// A render buffer gets its GL objects at its first bind, not when it is constructed. Width and
// height differ, 5 and 3, so that swapping them would show in the viewport.
void TestGraphicsDevice::bindingNewTargetCreatesItAndSetsViewport()
{
    const auto other = RenderBuffer::createColor(5, 3);
    QVERIFY(!other->isCreated());

    m_device->bindRenderTarget(other.get());
    QVERIFY(other->isCreated());
    QVERIFY(other->framebuffer() != 0);
    QCOMPARE(m_gl.integer(GL_FRAMEBUFFER_BINDING), int(other->framebuffer()));
    QCOMPARE(m_device->currentRenderTarget(), other.get());
    GLint viewport[4] = {};
    gl()->glGetIntegerv(GL_VIEWPORT, viewport);
    QCOMPARE(viewport[2], 5);
    QCOMPARE(viewport[3], 3);
    QCOMPARE(m_device->viewportWidth(), 5);
    QCOMPARE(m_device->viewportHeight(), 3);
}

void TestGraphicsDevice::resetRebindsNullAfterDeletingBoundBuffer_data()
{
    QTest::addColumn<bool>("index");
    QTest::newRow("array buffer") << false;
    QTest::newRow("element buffer") << true;
}

void TestGraphicsDevice::resetRebindsNullAfterDeletingBoundBuffer()
{
    QFETCH(bool, index);
    const GLenum target = index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    const GLenum binding = index ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING;
    BufferObject *const nullBuffer =
        index ? BufferObject::nullElementBuffer() : BufferObject::nullArrayBuffer();
    // The device's record for the kind of buffer this row is about.
    const auto recorded = [this, index] {
        return index ? m_device->boundElementBuffer() : m_device->boundArrayBuffer();
    };

    const quint16 data[8] = {};
    auto buffer = index ? BufferObject::createIndexBuffer(data, sizeof data, GL_STATIC_DRAW)
                        : BufferObject::createVertexBuffer(data, sizeof data, GL_STATIC_DRAW);
    // Creating a buffer also binds it. Deleting it must take the device's record to the null
    // buffer, or the record would point at a dead object.
    QCOMPARE(recorded(), buffer.get());
    buffer.reset();
    QCOMPARE(recorded(), nullBuffer);

    // A stray binding in the device's vertex array, then the scene graph's own array bound.
    GLuint stray = 0;
    // GL now has a binding the device knows nothing of, while its record already says "null".
    // resetState must therefore bind 0 without trusting the record. The element binding also
    // belongs to the vertex array, so the device's own array has to be bound before that, or only
    // the foreign array's binding would be cleared.
    gl()->glGenBuffers(1, &stray);
    gl()->glBindBuffer(target, stray);
    GLuint foreignArray = 0;
    gl()->glGenVertexArrays(1, &foreignArray);
    gl()->glBindVertexArray(foreignArray);

    m_device->resetState();
    QCOMPARE(m_gl.integer(GL_VERTEX_ARRAY_BINDING), int(m_device->vertexArray()));
    QCOMPARE(m_gl.integer(binding), 0);
    gl()->glDeleteBuffers(1, &stray);
    gl()->glDeleteVertexArrays(1, &foreignArray);
}

// Without a context no GL call can be made, so deleteBuffer only clears the object's name and the
// device's record. The GL buffer itself lives on, which glIsBuffer shows, and the test deletes it
// by the name it kept.
void TestGraphicsDevice::deletingBufferWithoutContextForgetsName()
{
    const float data[4] = {};
    const auto buffer = BufferObject::createVertexBuffer(data, sizeof data, GL_DYNAMIC_DRAW);
    const GLuint name = buffer->bufferId();
    QVERIFY(name != 0);
    QVERIFY(GraphicsDevice::hasCurrentContext());

    m_gl.doneCurrent();
    QVERIFY(!GraphicsDevice::hasCurrentContext());
    m_device->deleteBuffer(buffer.get());
    QVERIFY(m_gl.makeCurrent());

    QCOMPARE(buffer->bufferId(), 0u);
    QCOMPARE(m_device->boundArrayBuffer(), BufferObject::nullArrayBuffer());
    QVERIFY(gl()->glIsBuffer(name));
    gl()->glDeleteBuffers(1, &name);
}

// The enabled set is the mask cut to bits 0 to 5, plus bit 0 for the position. For 0xc4, bits 6
// and 7 drop out, 0x04 stays, and with the position that is 0x05. The previous mask gives each row
// arrays to switch off or to keep.
void TestGraphicsDevice::validateAttributesFollowsProgram_data()
{
    QTest::addColumn<quint32>("previousMask");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<quint32>("enabled");

    QTest::newRow("position only") << 0x3eu << 0x00u << 0x01u;
    QTest::newRow("texture coordinates") << 0x00u << 0x04u << 0x05u;
    QTest::newRow("all five") << 0x04u << 0x3eu << 0x3fu;
    QTest::newRow("swap") << 0x0cu << 0x30u << 0x31u;
    QTest::newRow("attributes past 5 ignored") << 0x00u << 0xc4u << 0x05u;
}

void TestGraphicsDevice::validateAttributesFollowsProgram()
{
    QFETCH(quint32, previousMask);
    QFETCH(quint32, mask);
    QFETCH(quint32, enabled);

    // The first program puts the device into a known state, so the second call has to disable what
    // is no longer read as well as enable what is new.
    GpuProgram previous(0, previousMask);
    GraphicsDevice::setCurrentProgram(&previous);
    m_device->validateAttributes();
    GpuProgram program(0, mask);
    GraphicsDevice::setCurrentProgram(&program);
    m_device->validateAttributes();

    QCOMPARE(m_device->enabledAttributes(), enabled);
    // Goes on to 7 to see that attributes 6 and 7 stay off in GL too.
    for (GLuint index = 0; index < 8; ++index)
        QCOMPARE(attributeEnabled(index), bool(enabled & (1u << index)));
}

void TestGraphicsDevice::validateAttributesWithoutProgramChangesNothing()
{
    {
        // Mask 0x08 with the position gives 0x09, the value that must still be there after the
        // call without a program.
        GpuProgram program(0, 0x08);
        GraphicsDevice::setCurrentProgram(&program);
        m_device->validateAttributes();
    }
    // A dying program stops being the current one.
    QCOMPARE(GraphicsDevice::currentProgram(), nullptr);

    // Has to be announced before the call. QtTest fails the test if the message does not come.
    QTest::ignoreMessage(QtCriticalMsg, "ERROR: NO CURRENT GPU PROGRAM BOUND");
    m_device->validateAttributes();
    QCOMPARE(m_device->enabledAttributes(), 0x09u);
    QVERIFY(attributeEnabled(3));
}

// The three layouts use the same offset 32 but pack different vertices: 2 + 2 floats (16 bytes), 2
// + 3 (20) and 2 + 4 (24). If they shared one record of the last offset, the second and third call
// would be skipped and the old stride would stay.
void TestGraphicsDevice::texturedAndStrokeLayoutsShareNoRecord()
{
    // The contents do not matter, since only attribute pointers are read back. The buffer has to
    // exist because creating it binds it, and the offsets refer to the bound buffer.
    const QByteArray storage(256, '\0');
    const auto vertices =
        BufferObject::createVertexBuffer(storage.constData(), 256, GL_STATIC_DRAW);
    GraphicsDevice::setCurrentProgram(m_allAttributes.get());

    m_device->setTexturedVertexLayout(32);
    QCOMPARE(attribute(0), (Attribute{2, 16, 32}));
    QCOMPARE(attribute(2), (Attribute{2, 16, 40}));

    m_device->setStrokeVertexLayout(32);
    QCOMPARE(attribute(0), (Attribute{2, 20, 32}));
    QCOMPARE(attribute(2), (Attribute{3, 20, 40}));

    m_device->setCurveVertexLayout(32, 0, 32);
    QCOMPARE(attribute(0), (Attribute{2, 24, 32}));
    QCOMPARE(attribute(2), (Attribute{4, 24, 40}));
}

void TestGraphicsDevice::curveLayoutFollowsStreamsAndSubdivisions()
{
    const QByteArray storage(8192, '\0');
    const auto vertices =
        BufferObject::createVertexBuffer(storage.constData(), 8192, GL_STATIC_DRAW);
    GraphicsDevice::setCurrentProgram(m_allAttributes.get());

    // One stream holds two vertices of 24 bytes per subdivision: 2 x 32 x 24 = 1536 bytes.
    // Attributes 3, 4 and 5 read the second, third and fourth stream, so they start at 1536, 3072
    // and 4608.
    m_device->setCurveVertexLayout(0, 4, 32);
    QCOMPARE(attribute(0), (Attribute{2, 24, 0}));
    QCOMPARE(attribute(2), (Attribute{4, 24, 8}));
    QCOMPARE(attribute(3), (Attribute{2, 24, 1536}));
    QCOMPARE(attribute(4), (Attribute{2, 24, 3072}));
    QCOMPARE(attribute(5), (Attribute{2, 24, 4608}));

    // Only the subdivision count changes, which still moves the streams: 2 x 16 x 24 = 768 bytes
    // each, so the count must be part of the device's record.
    m_device->setCurveVertexLayout(0, 4, 16);
    QCOMPARE(attribute(3), (Attribute{2, 24, 768}));
    QCOMPARE(attribute(5), (Attribute{2, 24, 2304}));

    m_device->setCurveVertexLayout(0, 2, 16);
    QCOMPARE(attribute(3), (Attribute{2, 24, 768}));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No curve layout for 5 streams"));
    // A stream count without a layout is refused with a warning and changes nothing: attribute 0
    // stays at offset 0 instead of going to 64.
    m_device->setCurveVertexLayout(64, 5, 16);
    QCOMPARE(attribute(0), (Attribute{2, 24, 0}));
}

void TestGraphicsDevice::unchangedLayoutIsNotReissued()
{
    const QByteArray storage(256, '\0');
    const auto vertices =
        BufferObject::createVertexBuffer(storage.constData(), 256, GL_STATIC_DRAW);
    GraphicsDevice::setCurrentProgram(m_allAttributes.get());
    // Moves attribute 0 to offset 0 without the device knowing. If a later layout call leaves it
    // there, the device skipped that call.
    const auto pointAttributeZeroAtStart = [this] {
        gl()->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    };

    m_device->setTexturedVertexLayout(64);
    pointAttributeZeroAtStart();
    m_device->setTexturedVertexLayout(64);
    QCOMPARE(attribute(0).offset, quintptr(0));

    // Binding an array buffer forgets the layout: it comes back in full.
    m_device->bindBuffer(vertices.get());
    m_device->setTexturedVertexLayout(64);
    QCOMPARE(attribute(0).offset, quintptr(64));

    pointAttributeZeroAtStart();
    m_device->resetState();
    // resetState cleared the current program, so it is set again before the layout call. The
    // offset 64 then shows that the reset forgot the layout as well.
    GraphicsDevice::setCurrentProgram(m_allAttributes.get());
    m_device->setTexturedVertexLayout(64);
    QCOMPARE(attribute(0).offset, quintptr(64));
}

// While a device exists, create returns it and ignores its argument: asking for reduced memory
// changes nothing. Without a current context, create warns and returns null.
void TestGraphicsDevice::deviceNeedsCurrentContext()
{
    QCOMPARE(GraphicsDevice::create(true), m_device);
    QVERIFY(!m_device->isReducedMemoryMode());
    QCOMPARE(m_device->contentScale(), 2.0f);
    QCOMPARE(m_device->color(), Color4ub::White);

    GraphicsDevice::destroy();
    QCOMPARE(GraphicsDevice::instance(), nullptr);
    m_gl.doneCurrent();
    QTest::ignoreMessage(QtWarningMsg, "The graphics device needs a current GL context");
    QCOMPARE(GraphicsDevice::create(true), nullptr);

    QVERIFY(m_gl.makeCurrent());
    // The shared pointer must take the new device, since the old one is gone. The new one takes
    // the argument this time and starts on the default render buffer.
    m_device = GraphicsDevice::create(true);
    QVERIFY(m_device);
    QVERIFY(m_device->isReducedMemoryMode());
    QCOMPARE(m_device->currentRenderTarget(), RenderBuffer::defaultRenderBuffer());
}

void TestGraphicsDevice::newScenesTakeTheDeviceContentScale()
{
    const float previous = m_device->contentScale();
    m_device->setContentScale(1.5f);
    const auto scene = std::make_shared<LibVellum::Scene>();
    // Put back before the comparison, because a failing QCOMPARE leaves the function at once. It
    // also shows that the scene keeps the scale it was built with instead of asking the device
    // later.
    m_device->setContentScale(previous);

    QCOMPARE(scene->contentScaleFactor(), 1.5f);
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file,
// not in a header.
QTEST_MAIN(TestGraphicsDevice)
#include "tst_graphicsdevice.moc"
