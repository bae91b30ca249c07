#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QTest>

// Proves that the test machine gives the renderer what it needs: a 4.1 core context on an
// offscreen surface that draws into a framebuffer object and reads it back.
class TestGlHarness : public QObject
{
    Q_OBJECT

private slots:
    void coreContextClearsAndReadsBack();
};

void TestGlHarness::coreContextClearsAndReadsBack()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(4, 1);
    format.setProfile(QSurfaceFormat::CoreProfile);

    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QVERIFY2(surface.isValid(), "no offscreen surface: is an X server running?");

    QOpenGLContext context;
    context.setFormat(format);
    QVERIFY2(context.create(), "no OpenGL context could be made");
    QVERIFY(context.makeCurrent(&surface));

    const QSurfaceFormat actual = context.format();
    QVERIFY2(actual.version() >= qMakePair(4, 1),
             qPrintable(QStringLiteral("OpenGL %1.%2 is below 4.1")
                            .arg(actual.majorVersion())
                            .arg(actual.minorVersion())));
    QCOMPARE(actual.profile(), QSurfaceFormat::CoreProfile);

    QOpenGLFramebufferObject fbo(8, 8);
    QVERIFY(fbo.isValid());
    QVERIFY(fbo.bind());

    // Values that survive the trip to 8 bits and back exactly.
    QOpenGLFunctions *gl = context.functions();
    gl->glClearColor(51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);

    quint8 pixel[4] = {};
    gl->glReadPixels(3, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    QCOMPARE(gl->glGetError(), GLenum(GL_NO_ERROR));
    QCOMPARE(pixel[0], quint8(51));
    QCOMPARE(pixel[1], quint8(102));
    QCOMPARE(pixel[2], quint8(204));
    QCOMPARE(pixel[3], quint8(255));

    fbo.release();
    context.doneCurrent();
}

QTEST_MAIN(TestGlHarness)
#include "tst_glharness.moc"
