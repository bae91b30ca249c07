/*
 * Exercises render targets on a real GL context: making them, clearing and reading them back,
 * resolving multisampled ones and destroying them. A buffer gets its GL objects when it is first
 * bound or by create(), and the tests read pixels through the device from whatever target is
 * bound. Much of the checking compares the device's record of its bindings with what GL itself
 * reports, since the two must not drift apart. The GL context and device are shared by the whole
 * run, so init() resets the device and cleanup() looks for GL errors after each row.
 */
#include "GlTestContext.h"

#include "render/DeferredTextureDeletes.h"
#include "render/GraphicsDevice.h"
#include "render/RenderBuffer.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace LibVellum;

using Factory = std::function<std::unique_ptr<RenderBuffer>(int width, int height)>;
// Lets the test tables carry factories and filter presets as columns.
Q_DECLARE_METATYPE(Factory)
Q_DECLARE_METATYPE(const LibVellum::FilterPreset *)

namespace {

// Survive the trip through 8-bit channels exactly.
const Color4ub clearColor(51, 102, 204, 255);
// The channels are multiples of 51, which are fifths of 255: 102 is 0.4 as a float and comes back
// as 102. The alpha below 255 shows that alpha is stored as well.
const Color4ub otherColor(255, 0, 51, 102);

constexpr GLbitfield AllBits = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;

using RenderBufferTable = ManagedArray<RenderBuffer, 256>;

} // namespace

class TestRenderBuffer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void factoriesClearAndReadBack_data();
    void factoriesClearAndReadBack();
    void multisampledResolvesIntoSingleSample();
    void creatingKeepsPreviousTargetBound_data();
    void creatingKeepsPreviousTargetBound();
    void destroyingReleasesGlObjects();
    void bufferWithoutSlotStillRenders();

private:
    QOpenGLFunctions_4_1_Core *gl() const { return m_gl.core41(); }
    // Every pixel of the current target, as the device reads them.
    std::vector<Color4ub> readTarget() const;
    bool allPixelsAre(Color4ub color) const;

    GlTestContext m_gl;
    GraphicsDevice *m_device = nullptr;
};

void TestRenderBuffer::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
    // Needs the context made current by the line above.
    m_device = GraphicsDevice::create(false);
    QVERIFY(m_device);
}

void TestRenderBuffer::cleanupTestCase()
{
    GraphicsDevice::destroy();
    m_gl.doneCurrent();
}

void TestRenderBuffer::init()
{
    m_device->resetState();
}

void TestRenderBuffer::cleanup()
{
    // GL keeps an error until it is asked for, so one raised anywhere in the row fails that row
    // here.
    QCOMPARE(gl()->glGetError(), GLenum(GL_NO_ERROR));
}

std::vector<Color4ub> TestRenderBuffer::readTarget() const
{
    // Sizes the result by the bound target, so the caller has to bind the buffer it wants to read.
    const RenderBuffer *target = m_device->currentRenderTarget();
    std::vector<Color4ub> pixels(size_t(target->width() * target->height()));
    m_device->readPixels(GL_RGBA, pixels.data());
    return pixels;
}

bool TestRenderBuffer::allPixelsAre(Color4ub color) const
{
    const std::vector<Color4ub> pixels = readTarget();
    // all_of() is true for an empty range, so a read without pixels has to be ruled out
    // separately.
    return !pixels.empty()
        && std::all_of(pixels.cbegin(), pixels.cend(),
                       [color](Color4ub pixel) { return pixel == color; });
}

void TestRenderBuffer::factoriesClearAndReadBack_data()
{
    QTest::addColumn<Factory>("factory");
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("clearFlags");
    // Texture kinds report 0 samples and plain renderbuffers 1, so a value above 1 marks a
    // multisampled buffer.
    QTest::addColumn<int>("samples");
    QTest::addColumn<const FilterPreset *>("filter");

    QTest::newRow("colour") << Factory(&RenderBuffer::createColor) << 0
                            << uint(GL_COLOR_BUFFER_BIT) << 1 << FilterLinear;
    QTest::newRow("colour and depth") << Factory(&RenderBuffer::createColorDepth) << 3
                                      << uint(AllBits) << 1 << FilterLinear;
    // A lambda supplies the sample count, as a factory in the table takes just width and height.
    QTest::newRow("multisampled") << Factory([](int width, int height) {
        return RenderBuffer::createMultisampled(width, height, 4);
    }) << 9 << uint(AllBits) << 4 << FilterLinear;
    QTest::newRow("texture") << Factory([](int width, int height) {
        return RenderBuffer::createTexture(width, height, FilterNearest);
    }) << 4 << uint(GL_COLOR_BUFFER_BIT) << 0 << FilterNearest;
    QTest::newRow("texture and depth") << Factory([](int width, int height) {
        return RenderBuffer::createTextureDepth(width, height, FilterTrilinear);
    }) << 7 << uint(AllBits) << 0 << FilterTrilinear;
}

void TestRenderBuffer::factoriesClearAndReadBack()
{
    QFETCH(Factory, factory);
    QFETCH(int, kind);
    QFETCH(uint, clearFlags);
    QFETCH(int, samples);
    QFETCH(const FilterPreset *, filter);

    const std::unique_ptr<RenderBuffer> buffer = factory(6, 4);
    QCOMPARE(int(buffer->kind()), kind);
    QCOMPARE(uint(buffer->clearFlags()), clearFlags);
    QCOMPARE(buffer->samples(), samples);
    QCOMPARE(buffer->filter(), filter);
    QCOMPARE(buffer->width(), 6);
    QCOMPARE(buffer->height(), 4);
    // Making the object allocates nothing in GL yet; the first bind does.
    QVERIFY(!buffer->isCreated());

    m_device->bindRenderTarget(buffer.get());
    QVERIFY(buffer->isCreated());
    QCOMPARE(gl()->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    m_device->setClearColor(clearColor);
    m_device->clear();

    // Multisampled pixels cannot be read: they resolve into a plain buffer first.
    std::unique_ptr<RenderBuffer> resolved;
    // blitFromCurrent() reads the bound target, so the multisampled buffer must stay bound until
    // the blit is done. The copy is bound afterwards, as that is where the pixels are read. It is
    // declared outside the block to stay alive for that read.
    if (samples > 1) {
        resolved = RenderBuffer::createColor(6, 4);
        resolved->blitFromCurrent();
        m_device->bindRenderTarget(resolved.get());
    }
    QVERIFY(allPixelsAre(clearColor));

    // Kinds 4 to 7 draw into a texture; the others have none to offer.
    const bool textureKind = kind >= 4 && kind <= 7;
    QCOMPARE(bool(buffer->texture()), textureKind);
    if (textureKind) {
        QCOMPARE(buffer->texture()->width(), 6);
        QCOMPARE(buffer->texture()->filter(), filter);
        QVERIFY(gl()->glIsTexture(buffer->texture()->textureId()));
        // What the framebuffer drew is in the texture.
        std::vector<Color4ub> texels(24);
        // glGetTexImage() writes the whole level without checking the space, so texels holds 6 x 4
        // = 24 pixels.
        gl()->glBindTexture(GL_TEXTURE_2D, buffer->texture()->textureId());
        gl()->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        QVERIFY(texels.front() == clearColor && texels.back() == clearColor);
    }
}

void TestRenderBuffer::multisampledResolvesIntoSingleSample()
{
    const auto canvas = RenderBuffer::createMultisampled(8, 8, 4);
    // Has depth and stencil too, so that these can be resolved along with the colour.
    const auto resolved = RenderBuffer::createColorDepth(8, 8);
    m_device->bindRenderTarget(canvas.get());
    m_device->setClearColor(otherColor);
    // The depth of 0.5 and the stencil of 42 differ from the usual clear values 1 and 0, so
    // finding them in the copy proves that they were transferred.
    gl()->glClearDepth(0.5);
    m_device->setClearStencil(42);
    m_device->clear();
    // Clear values are GL state that outlives the test, so they are put back for the ones that
    // follow.
    gl()->glClearDepth(1.0);
    m_device->setClearStencil(0);

    resolved->blitFromCurrent();

    // The device's record and GL still agree on the canvas.
    QCOMPARE(m_device->currentRenderTarget(), canvas.get());
    // The blit needs a draw framebuffer of its own for a moment and has to put back the canvas
    // afterwards.
    QCOMPARE(m_gl.integer(GL_DRAW_FRAMEBUFFER_BINDING), int(canvas->framebuffer()));

    m_device->bindRenderTarget(resolved.get());
    QVERIFY(allPixelsAre(otherColor));
    float depth = 0;
    gl()->glReadPixels(7, 7, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // QCOMPARE compares floats with a tolerance, which absorbs the rounding of 0.5 in the depth
    // format.
    QCOMPARE(depth, 0.5f);
    quint8 stencil = 0;
    gl()->glReadPixels(0, 7, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    QCOMPARE(stencil, quint8(42));
}

void TestRenderBuffer::creatingKeepsPreviousTargetBound_data()
{
    QTest::addColumn<Factory>("factory");

    QTest::newRow("texture") << Factory([](int width, int height) {
        return RenderBuffer::createTexture(width, height, FilterLinear);
    });
    QTest::newRow("texture and depth") << Factory([](int width, int height) {
        return RenderBuffer::createTextureDepth(width, height, FilterLinear);
    });
    QTest::newRow("multisampled") << Factory([](int width, int height) {
        return RenderBuffer::createMultisampled(width, height, 4);
    });
    QTest::newRow("colour") << Factory(&RenderBuffer::createColor);
}

void TestRenderBuffer::creatingKeepsPreviousTargetBound()
{
    QFETCH(Factory, factory);

    // Smaller than the 16 x 16 buffer made below, so a viewport taken over from that one would
    // show.
    const auto previous = RenderBuffer::createColor(4, 4);
    m_device->bindRenderTarget(previous.get());
    m_device->setClearColor(clearColor);
    m_device->clear();

    const std::unique_ptr<RenderBuffer> created = factory(16, 16);
    // Creates without binding it as the target, unlike a first bindRenderTarget().
    created->create();
    QVERIFY(created->isCreated());

    QCOMPARE(m_device->currentRenderTarget(), previous.get());
    QCOMPARE(m_gl.integer(GL_FRAMEBUFFER_BINDING), int(previous->framebuffer()));
    QCOMPARE(m_device->viewportWidth(), 4);

    // Creating a colour texture bound it on unit 0, and the device knows.
    if (created->texture()) {
        QCOMPARE(m_device->textureOnUnit(0), created->texture());
        QCOMPARE(m_gl.integer(GL_TEXTURE_BINDING_2D), int(created->texture()->textureId()));
    }

    // Clears still reach the previous target.
    m_device->setClearColor(otherColor);
    // The target still holds clearColor from above, so a clear that had no effect would be
    // noticed.
    m_device->clear();
    QVERIFY(allPixelsAre(otherColor));

    // The same from the default target, which binding a new target must not be taken for.
    m_device->resetState();
    const std::unique_ptr<RenderBuffer> fromDefault = factory(16, 16);
    fromDefault->create();
    QCOMPARE(m_device->currentRenderTarget(), RenderBuffer::defaultRenderBuffer());
    // The default framebuffer need not be number 0 in Qt, so the context is asked for it.
    QCOMPARE(m_gl.integer(GL_FRAMEBUFFER_BINDING),
             int(m_gl.context()->defaultFramebufferObject()));
}

void TestRenderBuffer::destroyingReleasesGlObjects()
{
    // Empties the queue first, so the counts below come from this test alone.
    flushDeferredTextureDeletes();
    auto buffer = RenderBuffer::createTextureDepth(4, 4, FilterLinear);
    m_device->bindRenderTarget(buffer.get());
    // The GL names are noted now, as the buffer cannot be asked once it is gone.
    const GLuint framebuffer = buffer->framebuffer();
    const GLuint depth = buffer->depthRenderbuffer();
    // A second owner of the texture, standing for a sampler that outlives the buffer.
    std::shared_ptr<Texture2D> sampled = buffer->texture();
    const GLuint textureName = sampled->textureId();

    buffer.reset();
    QVERIFY(!gl()->glIsFramebuffer(framebuffer));
    QVERIFY(!gl()->glIsRenderbuffer(depth));
    // The buffer was bound when it was destroyed, so the device must fall back to the default
    // target and not keep a dangling pointer.
    QCOMPARE(m_device->currentRenderTarget(), RenderBuffer::defaultRenderBuffer());

    // A sampler of its texture keeps the texture after the buffer is gone.
    QVERIFY(gl()->glIsTexture(textureName));
    QCOMPARE(deferredTextureDeleteCount(), 0);
    // Shows that sampled was the last owner, so its release really destroys the texture object.
    const std::weak_ptr<Texture2D> watch = sampled;
    sampled.reset();
    QVERIFY(watch.expired());
    // The destructor merely queues the GL name; the flush below deletes it.
    QCOMPARE(deferredTextureDeleteCount(), 1);
    flushDeferredTextureDeletes();
    QVERIFY(!gl()->glIsTexture(textureName));
}

void TestRenderBuffer::bufferWithoutSlotStillRenders()
{
    // Has to live to the end of the test, as destroying a filler would free its slot. The fillers
    // are not bound, so they take up slots but no GL objects.
    std::vector<std::unique_ptr<RenderBuffer>> fillers;
    // Counts up from whatever is registered already, so the loop fills the table exactly.
    while (RenderBufferTable::registeredCount() < RenderBufferTable::Capacity)
        fillers.push_back(RenderBuffer::createColor(1, 1));
    std::vector<const RenderBufferTable *> full;
    for (quint32 slot = 0; slot < RenderBufferTable::Capacity; ++slot)
        full.push_back(RenderBufferTable::registeredAt(slot));

    {
        const auto extra = RenderBuffer::createColor(3, 3);
        // Without a slot the buffer must still bind, clear and read like the others.
        QCOMPARE(extra->registrySlot(), RenderBufferTable::NoSlot);
        m_device->bindRenderTarget(extra.get());
        m_device->setClearColor(clearColor);
        m_device->clear();
        QVERIFY(allPixelsAre(clearColor));
    }

    // By now extra is destroyed. It held no slot, so its end must not remove or move an entry of
    // another buffer.
    for (quint32 slot = 0; slot < RenderBufferTable::Capacity; ++slot)
        QCOMPARE(RenderBufferTable::registeredAt(slot), full[slot]);
    QCOMPARE(RenderBufferTable::registeredCount(), RenderBufferTable::Capacity);
}

QTEST_MAIN(TestRenderBuffer)
#include "tst_renderbuffer.moc"
