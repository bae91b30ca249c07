#include "GlTestContext.h"

#include "../scene/RecordingElement.h"

#include "render/BufferObject.h"
#include "render/DeferredTextureDeletes.h"
#include "render/GraphicsDevice.h"
#include "render/LibraryGlobals.h"
#include "render/QuadIndexBuffer.h"
#include "render/Texture2D.h"
#include "render/VellumLibrary.h"
#include "scene/Meshing.h"
#include "scene/Sprite.h"

#include <QLoggingCategory>
#include <QQmlEngine>
#include <QTest>

using namespace LibVellum;
using SceneTest::MessageCatcher;

namespace {

const QString StartText = QStringLiteral("****** Initializing Vellum ******");
const QString FinishedText = QStringLiteral("****** Vellum Initialization finished ******");

// The debug lines of the "vellum" category, in the order they were logged.
QStringList vellumDebugLines(const MessageCatcher &catcher)
{
    QStringList lines;
    for (const MessageCatcher::Message &message : catcher.messages) {
        if (message.type == QtDebugMsg && message.category == QLatin1String("vellum"))
            lines << message.text;
    }
    return lines;
}

} // namespace

class TestVellumLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void initializeMakesDrawingState_data();
    void initializeMakesDrawingState();
    void shutdownFreesDrawingState();
    void shutdownWithoutStartIsHarmless();
    void initializeWithoutContextMakesNothing();

private:
    GLint bufferSize(GLuint name) const;

    GlTestContext m_gl;
};

void TestVellumLibrary::initTestCase()
{
    QVERIFY2(m_gl.create(), m_gl.error());
    QLoggingCategory::setFilterRules(QStringLiteral("vellum.debug=true"));
}

void TestVellumLibrary::cleanup()
{
    QVERIFY(m_gl.makeCurrent());
    shutdown();
    QVERIFY(!GraphicsDevice::instance());
}

GLint TestVellumLibrary::bufferSize(GLuint name) const
{
    QOpenGLFunctions_4_1_Core *gl = m_gl.core41();
    GLint size = 0;
    gl->glBindBuffer(GL_ARRAY_BUFFER, name);
    gl->glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    return size;
}

void TestVellumLibrary::initializeMakesDrawingState_data()
{
    QTest::addColumn<bool>("reducedMemoryMode");
    QTest::addColumn<int>("vertexBytes");
    QTest::newRow("full memory") << false << 43554432;
    QTest::newRow("reduced memory") << true << 21777216;
}

void TestVellumLibrary::initializeMakesDrawingState()
{
    QFETCH(bool, reducedMemoryMode);
    QFETCH(int, vertexBytes);

    // A QML engine of an earlier run must not survive a start.
    QQmlEngine staleEngine;
    setQmlEngine(&staleEngine);

    MessageCatcher catcher;
    initialize(reducedMemoryMode);

    const QStringList lines = vellumDebugLines(catcher);
    QCOMPARE(lines.count(StartText), 1);
    QCOMPARE(lines.count(FinishedText), 1);
    QVERIFY(lines.indexOf(StartText) < lines.indexOf(FinishedText));
    QCOMPARE(catcher.vellumWarnings(), 0);
    QCOMPARE(qmlEngine(), nullptr);

    const GraphicsDevice *device = GraphicsDevice::instance();
    QVERIFY(device);
    QCOMPARE(device->isReducedMemoryMode(), reducedMemoryMode);

    // The sizes GL itself reports, not only what the buffer objects remember.
    const BufferObject *vertices = Meshing::sharedVertexBuffer();
    QVERIFY(vertices);
    QCOMPARE(vertices->size(), quint32(vertexBytes));
    QCOMPARE(bufferSize(vertices->bufferId()), vertexBytes);
    QVERIFY(Meshing::sharedIndexBuffer());
    const BufferObject *quads = quadIndexBuffer();
    QVERIFY(quads);
    QCOMPARE(bufferSize(quads->bufferId()), GLint(QuadIndexBufferIndices * sizeof(quint16)));

    const std::shared_ptr<Texture2D> loading = Sprite::loadingTexture();
    QVERIFY(loading);
    QCOMPARE(loading->sourcePath(), QStringLiteral(":/shaders/loading.png"));
    QVERIFY(loading->width() > 0);
    QVERIFY(loading->height() > 0);
    QCOMPARE(m_gl.core41()->glGetError(), GLenum(GL_NO_ERROR));
}

void TestVellumLibrary::shutdownFreesDrawingState()
{
    initialize(false);
    QVERIFY(GraphicsDevice::instance());
    const GLuint vertexName = Meshing::sharedVertexBuffer()->bufferId();
    const GLuint indexName = Meshing::sharedIndexBuffer()->bufferId();
    const GLuint quadName = quadIndexBuffer()->bufferId();
    std::weak_ptr<Texture2D> loading = Sprite::loadingTexture();
    QVERIFY(!loading.expired());
    // Sprites upload the indicator at their first frame; do it here so it owns a GL name.
    loading.lock()->upload();
    const GLuint textureName = loading.lock()->textureId();
    QVERIFY(textureName != 0);

    shutdown();

    QCOMPARE(GraphicsDevice::instance(), nullptr);
    QCOMPARE(Meshing::sharedVertexBuffer(), nullptr);
    QCOMPARE(Meshing::sharedIndexBuffer(), nullptr);
    QCOMPARE(quadIndexBuffer(), nullptr);
    QCOMPARE(Sprite::loadingTexture(), nullptr);
    QVERIFY(loading.expired());

    // The GL names are gone from the context, not merely forgotten: a later context must not
    // find a texture name waiting to be deleted either.
    QOpenGLFunctions_4_1_Core *gl = m_gl.core41();
    for (const GLuint name : {vertexName, indexName, quadName})
        QVERIFY2(!gl->glIsBuffer(name), qPrintable(QStringLiteral("buffer %1").arg(name)));
    QVERIFY(!gl->glIsTexture(textureName));
    QCOMPARE(deferredTextureDeleteCount(), 0);
    QCOMPARE(gl->glGetError(), GLenum(GL_NO_ERROR));
}

void TestVellumLibrary::shutdownWithoutStartIsHarmless()
{
    // The application shuts down also when the first frame, and with it the start, never came;
    // and a second shutdown must not touch what the first freed.
    MessageCatcher catcher;
    shutdown();
    initialize(false);
    shutdown();
    shutdown();

    QCOMPARE(GraphicsDevice::instance(), nullptr);
    QCOMPARE(Meshing::sharedVertexBuffer(), nullptr);
    QCOMPARE(quadIndexBuffer(), nullptr);
    QCOMPARE(catcher.vellumWarnings(), 0);
    QCOMPARE(m_gl.core41()->glGetError(), GLenum(GL_NO_ERROR));
}

void TestVellumLibrary::initializeWithoutContextMakesNothing()
{
    m_gl.doneCurrent();
    MessageCatcher catcher;
    initialize(false);

    QCOMPARE(GraphicsDevice::instance(), nullptr);
    QCOMPARE(Meshing::sharedVertexBuffer(), nullptr);
    QCOMPARE(quadIndexBuffer(), nullptr);
    QCOMPARE(Sprite::loadingTexture(), nullptr);
    QCOMPARE(catcher.vellumWarnings(QRegularExpression(QStringLiteral("context"))), 1);
    // A start that made nothing must not claim to have finished.
    const QStringList lines = vellumDebugLines(catcher);
    QCOMPARE(lines.count(StartText), 1);
    QCOMPARE(lines.count(FinishedText), 0);
}

QTEST_MAIN(TestVellumLibrary)
#include "tst_vellumlibrary.moc"
