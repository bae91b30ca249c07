/*
 * Checks GL buffer objects, the shared quad index buffer and the deferred deletion of textures
 * against a real GL context. The context and the graphics device are made once and serve all
 * tests; init() resets the device state before each test, and cleanup() requires that no GL error
 * is left. Results are read back through direct GL calls, so the tests compare what GL holds with
 * what the objects and the device report.
 */
#include "GlTestContext.h"

#include "render/BufferObject.h"
#include "render/DeferredTextureDeletes.h"
#include "render/GraphicsDevice.h"
#include "render/QuadIndexBuffer.h"

#include <QRegularExpression>
#include <QTest>

#include <cstring>
#include <memory>

using namespace LibVellum;

class TestGpuBuffers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void createdBufferHoldsDataAndIsBound_data();
    void createdBufferHoldsDataAndIsBound();
    void mappedRangeWritesIntoBuffer();
    void mapOutsideBufferIsRefused();
    void quadIndexBufferHoldsQuads();
    void nameDeferredTwiceIsDeletedOnce();

private:
    QOpenGLFunctions_4_1_Core *gl() const { return m_gl.core41(); }
    QByteArray contents(const BufferObject &buffer) const;

    GlTestContext m_gl;
    // Comes from GraphicsDevice::create() and ends with GraphicsDevice::destroy(), so it is not
    // deleted through this pointer.
    GraphicsDevice *m_device = nullptr;
};

void TestGpuBuffers::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
    m_device = GraphicsDevice::create(false);
    QVERIFY(m_device);
}

void TestGpuBuffers::cleanupTestCase()
{
    // The order matters: the buffer goes before the device, and both go while the context is still
    // current, since GL objects can only be deleted then.
    releaseQuadIndexBuffer();
    GraphicsDevice::destroy();
    m_gl.doneCurrent();
}

void TestGpuBuffers::init()
{
    // contents() and some tests bind buffers directly, past the device, so its record of bindings
    // cannot be carried into the next test.
    m_device->resetState();
}

void TestGpuBuffers::cleanup()
{
    // GL keeps an error until it is asked for; asking here pins it on the test that caused it.
    QCOMPARE(gl()->glGetError(), GLenum(GL_NO_ERROR));
}

// Rebinds the buffer's target behind the device's back, so checks of the current binding have to
// come before this call.
QByteArray TestGpuBuffers::contents(const BufferObject &buffer) const
{
    QByteArray bytes(qsizetype(buffer.size()), '\0');
    gl()->glBindBuffer(buffer.target(), buffer.bufferId());
    gl()->glGetBufferSubData(buffer.target(), 0, buffer.size(), bytes.data());
    return bytes;
}

void TestGpuBuffers::createdBufferHoldsDataAndIsBound_data()
{
    QTest::addColumn<bool>("index");
    QTest::newRow("vertex buffer") << false;
    QTest::newRow("index buffer") << true;
}

void TestGpuBuffers::createdBufferHoldsDataAndIsBound()
{
    QFETCH(bool, index);
    const QByteArray data("0123456789abcdef");

    const auto buffer = index
        ? BufferObject::createIndexBuffer(data.constData(), 16, GL_DYNAMIC_DRAW)
        : BufferObject::createVertexBuffer(data.constData(), 16, GL_DYNAMIC_DRAW);
    QVERIFY(buffer->bufferId() != 0);
    QCOMPARE(buffer->target(), GLenum(index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER));
    // Compares addresses, not bytes: the buffer reports the very pointer it was given.
    QCOMPARE(buffer->data(), static_cast<const void *>(data.constData()));
    QCOMPARE(buffer->size(), 16u);
    QCOMPARE(buffer->usage(), GLenum(GL_DYNAMIC_DRAW));

    // The device's record and GL's own binding are checked separately, as either could be wrong
    // alone.
    QCOMPARE(index ? m_device->boundElementBuffer() : m_device->boundArrayBuffer(),
             buffer.get());
    QCOMPARE(m_gl.integer(index ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING),
             int(buffer->bufferId()));
    QCOMPARE(contents(*buffer), data);
}

void TestGpuBuffers::mappedRangeWritesIntoBuffer()
{
    const QByteArray data(32, 'a');
    const auto buffer = BufferObject::createVertexBuffer(data.constData(), 32, GL_DYNAMIC_DRAW);

    void *range = buffer->mapRange(8, 4);
    QVERIFY(range);
    std::memcpy(range, "WXYZ", 4);
    // The mapping must end before the next one starts, because GL refuses to map a buffer that is
    // already mapped.
    buffer->unmap(8, 4, "WXYZ");

    void *whole = buffer->map();
    QVERIFY(whole);
    static_cast<char *>(whole)[31] = '!';
    // Here no written bytes are passed along, unlike above, and the change must still arrive.
    buffer->unmap(0, 32, nullptr);

    QByteArray expected = data;
    expected.replace(8, 4, "WXYZ");
    expected[31] = '!';
    QCOMPARE(contents(*buffer), expected);
}

void TestGpuBuffers::mapOutsideBufferIsRefused()
{
    const QByteArray data(16, 'a');
    const auto buffer = BufferObject::createVertexBuffer(data.constData(), 16, GL_DYNAMIC_DRAW);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("outside a GL buffer of 16 bytes"));
    // Starts inside the buffer but ends at 12 + 8 = 20, past its 16 bytes.
    QCOMPARE(buffer->mapRange(12, 8), nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("outside a GL buffer of 16 bytes"));
    // In 32 bits this offset plus length wraps round to 16, exactly the buffer's size, so a plain
    // check of the sum would let it through.
    QCOMPARE(buffer->mapRange(0xfffffff0u, 0x20u), nullptr);
    QCOMPARE(contents(*buffer), data);
}

void TestGpuBuffers::quadIndexBufferHoldsQuads()
{
    // Nothing exists until the first fill, so no earlier test here may fill it.
    QCOMPARE(quadIndexBuffer(), nullptr);
    fillQuadIndexBuffer();
    const BufferObject *buffer = quadIndexBuffer();
    QVERIFY(buffer);
    // 16384 quads * 6 indices * 2 bytes.
    QCOMPARE(buffer->size(), 196608u);
    QCOMPARE(buffer->target(), GLenum(GL_ELEMENT_ARRAY_BUFFER));
    QCOMPARE(buffer->usage(), GLenum(GL_STATIC_DRAW));
    QCOMPARE(m_device->boundElementBuffer(), buffer);

    gl()->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->bufferId());
    const auto *indices = static_cast<const quint16 *>(
        gl()->glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, buffer->size(), GL_MAP_READ_BIT));
    QVERIFY(indices);
    // Two triangles that share the edge 1-2. Each quad moves on by four vertices, so quad 1 reads
    // 4, 5, 6, 5, 6, 7.
    const int pattern[6] = {0, 1, 2, 1, 2, 3};
    int wrong = 0;
    for (int quad = 0; quad < QuadIndexBufferQuads; ++quad) {
        for (int corner = 0; corner < 6; ++corner)
            wrong += indices[quad * 6 + corner] != quint16(4 * quad + pattern[corner]);
    }
    // The last quad ends at 4 * 16383 + 3 = 65535, the largest 16-bit index; another quad would
    // wrap round to 0.
    QCOMPARE(indices[98303], quint16(65535));
    gl()->glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    QCOMPARE(wrong, 0);
}

void TestGpuBuffers::nameDeferredTwiceIsDeletedOnce()
{
    // Empties the queue of earlier leftovers so that the counts below start from 0.
    flushDeferredTextureDeletes();
    GLuint name = 0;
    gl()->glGenTextures(1, &name);
    // glGenTextures() only reserves a name; glIsTexture() reports a texture once it has been
    // bound.
    gl()->glBindTexture(GL_TEXTURE_2D, name);
    gl()->glBindTexture(GL_TEXTURE_2D, 0);

    deferTextureDelete(name);
    deferTextureDelete(name);
    QCOMPARE(deferredTextureDeleteCount(), 1);
    QVERIFY(gl()->glIsTexture(name));
    flushDeferredTextureDeletes();
    QVERIFY(!gl()->glIsTexture(name));
    QCOMPARE(deferredTextureDeleteCount(), 0);

    // GL hands the freed name out again: a second flush must leave the new texture alone.
    GLuint reused = 0;
    gl()->glGenTextures(1, &reused);
    gl()->glBindTexture(GL_TEXTURE_2D, reused);
    gl()->glBindTexture(GL_TEXTURE_2D, 0);
    flushDeferredTextureDeletes();
    QVERIFY(gl()->glIsTexture(reused));
    gl()->glDeleteTextures(1, &reused);

    // Without a context, nothing waiting is nothing to do or say, and names waiting keep waiting.
    m_gl.doneCurrent();
    // From here on any warning with text fails the test, except one announced by ignoreMessage().
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    flushDeferredTextureDeletes();
    // No texture was made under this name here; glDeleteTextures() ignores unused names, so the
    // last flush can take it.
    deferTextureDelete(1234);
    QTest::ignoreMessage(QtWarningMsg,
                         "Texture names can only be deleted with a current GL context");
    flushDeferredTextureDeletes();
    // Needed for the last flush and for the GL error check in cleanup().
    QVERIFY(m_gl.makeCurrent());
    QCOMPARE(deferredTextureDeleteCount(), 1);
    flushDeferredTextureDeletes();
    QCOMPARE(deferredTextureDeleteCount(), 0);
}

QTEST_MAIN(TestGpuBuffers)
#include "tst_gpubuffers.moc"
