/*
 * Asks the scene view's image provider for pictures from a loader thread while the test thread
 * renders the window's frames, and checks what comes back: a snapshot of the expected size, the
 * placeholder picture or a null image. The provider is one shared instance, so each test hands it
 * a canvas, or none, and cleanup takes the canvas away again. The wait limit is shared state too:
 * init stretches it, one test shrinks it and cleanup restores the default.
 */
#include "../../support/ImageLoaderThread.h"
#include "../../vellum/render/CanvasWindow.h"

#include "GMTimeScale.h"
#include "gallery/GMSceneViewImageProvider.h"
#include "gallery/GMThumbnailPlaceholder.h"
#include "render/LibraryGlobals.h"
#include "render/VellumItem.h"

#include <QTemporaryDir>
#include <QTest>

using LibVellum::VellumItem;

namespace {

constexpr QSize WindowSize(400, 300);
// How long the provider waits for a snapshot in these tests, instead of its few seconds: a
// sanitized build on a loaded machine may take longer to render the frame that serves it.
constexpr int SnapshotLimitMs = 60000;
// The provider answers by the end of its wait; the test waits that much longer.
constexpr int AnswerGraceMs = 10000;

// Nothing stands for a null image, which is a different answer from the placeholder picture.
enum class Answer { Placeholder, Nothing, Snapshot };

} // namespace

Q_DECLARE_METATYPE(Answer)

class TestGMSceneViewImageProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void requests_data();
    void requests();
    void canvasDeletedByItsPageShowsThePlaceholder();
    void windowThatStoppedRenderingEndsTheWait();

private:
    static GMSceneViewImageProvider *provider() { return GMSceneViewImageProvider::instance(); }
    // Asks on the loader thread; this thread renders the frames that complete snapshots, as in
    // the program.
    QFuture<QImage> ask(const QString &id, QSize *size);

    QTemporaryDir m_dataFolder;
    CanvasWindow m_window;
    // Turns null when the canvas is deleted elsewhere, so the delete in cleanup does no harm after
    // a test that deleted the canvas itself or never made one.
    QPointer<VellumItem> m_canvas;
    ImageLoaderThread m_loader;
};

void TestGMSceneViewImageProvider::initTestCase()
{
    QVERIFY(m_dataFolder.isValid());
    LibVellum::setApplicationDataFolder(m_dataFolder.path());
    QVERIFY2(m_window.create(WindowSize), m_window.error());
    m_window.frame();
    QCOMPARE(m_window.view()->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
}

void TestGMSceneViewImageProvider::init()
{
    // The cast keeps the division from dropping its fraction. The provider's own limit times this
    // factor gives SnapshotLimitMs.
    setGmLimitScale(double(SnapshotLimitMs) / GMSceneViewImageProvider::SnapshotTimeout);
}

void TestGMSceneViewImageProvider::cleanup()
{
    // Comes before the delete, so that the shared provider lets go of the canvas while it still
    // exists.
    provider()->setRenderItem(nullptr);
    delete m_canvas;
    setGmLimitScale(std::nullopt);
    // Brings back the window that the last test hides; the frame after it leaves the window
    // rendering for the next test.
    m_window.view()->show();
    m_window.frame();
}

void TestGMSceneViewImageProvider::cleanupTestCase()
{
    QVERIFY(m_window.destroy());
}

QFuture<QImage> TestGMSceneViewImageProvider::ask(const QString &id, QSize *size)
{
    // The 1 x 1 size asked for here has no say in the result: the rows expect snapshots sized by
    // the id.
    return m_loader.request(provider(), id, size, QSize(1, 1));
}

void TestGMSceneViewImageProvider::requests_data()
{
    QTest::addColumn<bool>("withCanvas");
    QTest::addColumn<QString>("id");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QSize>("snapshotSize");

    // The canvas has two pixels a point.
    QTest::newRow("whole view") << true << QStringLiteral("300/200/0/0/1/1/4711") << Answer::Snapshot
                                << QSize(600, 400);
    // 30 x 21 points at two pixels a point make 60 x 42 pixels; the 0.5 in the fifth part does not
    // shrink the picture.
    QTest::newRow("fractional products truncate")
        << true << QStringLiteral("30/21/10.5/-3/0.5/2/1") << Answer::Snapshot << QSize(60, 42);
    QTest::newRow("content layer without that photo")
        << true << QStringLiteral("300/200/0/0/1/1/12/4711") << Answer::Nothing << QSize();
    // Seven and eight parts are accepted above; six and nine are the counts just outside. The
    // canvas is set, so only the id can lead to the placeholder.
    QTest::newRow("six parts") << true << QStringLiteral("300/200/0/0/1/1") << Answer::Placeholder
                               << QSize();
    QTest::newRow("nine parts") << true << QStringLiteral("300/200/0/0/1/1/1/1/1")
                                << Answer::Placeholder << QSize();
    QTest::newRow("no canvas") << false << QStringLiteral("300/200/0/0/1/1/4711")
                               << Answer::Placeholder << QSize();
}

void TestGMSceneViewImageProvider::requests()
{
    QFETCH(bool, withCanvas);
    QFETCH(QString, id);
    QFETCH(Answer, answer);
    QFETCH(QSize, snapshotSize);

    if (withCanvas) {
        m_canvas = m_window.addCanvas(WindowSize);
        QVERIFY2(m_canvas, m_window.error());
        QCOMPARE(m_canvas->contentScaleFactor(), 2.0f);
        provider()->setRenderItem(m_canvas);
    }

    // No answer has a negative size, so the comparison below proves that the provider wrote one,
    // even 0 x 0 for a null image.
    QSize size(-7, -7);
    QFuture<QImage> answered = ask(id, &size);
    // The comma expression renders a frame at each poll before looking at the future; without
    // those frames no snapshot would complete.
    QTRY_VERIFY_WITH_TIMEOUT((m_window.frame(), answered.isFinished()), SnapshotLimitMs + AnswerGraceMs);
    const QImage image = answered.result();
    QCOMPARE(size, image.size());
    switch (answer) {
    case Answer::Placeholder:
        QCOMPARE(image, gmThumbnailPlaceholder());
        break;
    case Answer::Nothing:
        QVERIFY(image.isNull());
        break;
    case Answer::Snapshot:
        QCOMPARE(image.size(), snapshotSize);
        break;
    }
}

void TestGMSceneViewImageProvider::canvasDeletedByItsPageShowsThePlaceholder()
{
    m_canvas = m_window.addCanvas(WindowSize);
    QVERIFY2(m_canvas, m_window.error());
    provider()->setRenderItem(m_canvas);
    // The provider is not told: it still had this canvas set when the canvas went away.
    delete m_canvas;

    QSize size;
    QFuture<QImage> answered = ask(QStringLiteral("300/200/0/0/1/1/4711"), &size);
    QTRY_VERIFY_WITH_TIMEOUT((m_window.frame(), answered.isFinished()), SnapshotLimitMs + AnswerGraceMs);
    QCOMPARE(answered.result(), gmThumbnailPlaceholder());
}

void TestGMSceneViewImageProvider::windowThatStoppedRenderingEndsTheWait()
{
    m_canvas = m_window.addCanvas(WindowSize);
    QVERIFY2(m_canvas, m_window.error());
    provider()->setRenderItem(m_canvas);
    // Cuts the wait to a hundredth, so that it runs out well within the five seconds allowed
    // below.
    setGmLimitScale(0.01);
    m_window.view()->hide();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No image from the GUI thread")));
    QSize size(-7, -7);
    QFuture<QImage> answered = ask(QStringLiteral("30/20/0/0/1/1/1"), &size);
    // No frame comes: only the wait's own limit can end it.
    QTRY_VERIFY_WITH_TIMEOUT(answered.isFinished(), 5000);
    QVERIFY(answered.result().isNull());
    QCOMPARE(size, QSize(0, 0));
}

QTEST_MAIN(TestGMSceneViewImageProvider)
#include "tst_gmsceneviewimageprovider.moc"
