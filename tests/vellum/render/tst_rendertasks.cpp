/*
 * Drives the node's render task queue on a live GL context: a test fills a scene, queues a task,
 * lets the node run it, then checks the written files, the reported result and often the canvas as
 * well. The context, node, scene and temporary folder are rebuilt by init() for every data row,
 * while the GL fixture lives for the whole run. run() is the usual path: it queues one task, calls
 * preprocess() and takes the report back from RecordingProcessor. shownCanvas() uses the same
 * preprocess() to draw a frame and read it back. Elements are added to a scene under a SceneLock
 * on that scene.
 */
#include "../scene/SceneGlFixture.h"
#include "../scene/VectorCompare.h"

#include "render/DeviceWriteBuffer.h"
#include "render/EventProcessor.h"
#include "render/MemBuffer.h"
#include "render/RenderTask.h"
#include "render/Texture2D.h"
#include "render/VellumNode.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <memory>

#include <sys/resource.h>

using namespace LibVellum;

namespace {

// 64 x 48 item pixels at content scale 2: a canvas of 128 x 96 that shows scene x from -64 to
// 64 and y from -48 to 48, y down.
const QSize ItemSize(64, 48);
// shownCanvas() lays the raw canvas bytes out with this size, so it has to stay at twice ItemSize.
const QSize CanvasSize(128, 96);
// Expected wherever no sprite covers the canvas. The tests do not set it anywhere; they rely on
// the panel showing it by default.
const QColor Background(26, 26, 26);

// Collects the node's reports in the order they arrive. It is a member of the test class and
// outlives each node, so init() and run() empty the list before they count on it.
class RecordingProcessor : public EventProcessor
{
public:
    void processInputEvents() override {}
    void renderTaskFinished(const RenderTask &task) override { finished.append(task); }

    QList<RenderTask> finished;
};

// Adds a rectangle of one flat colour: a single texel stretched to the given size. It goes into
// the scene's active content layer, so the scene needs one beforehand. Tests that overlap sprites
// add the one to be seen on top last.
std::shared_ptr<Sprite> addSprite(const std::shared_ptr<Scene> &scene, Color4ub color,
                                  const QSize &size, const Vector2 &position)
{
    const SceneLock lock(scene);
    const quint8 pixel[] = {color.r, color.g, color.b, color.a};
    auto sprite = std::make_shared<Sprite>();
    sprite->setTexture(Texture2D::fromPixels(GL_RGBA, pixel, 1, 1, FilterNearest, WrapClampToEdge));
    sprite->setSize(size.width(), size.height());
    sprite->setPosition(position);
    scene->activeContentLayer()->addElement(sprite);
    return sprite;
}

// Leaves the output size unset for an invalid size, which a default QSize() is. An image export
// then takes the size of the canvas, as the "no size" row expects.
RenderTask exportTask(const QString &path, const QString &format, const QSize &size = QSize())
{
    RenderTask task;
    task.setType(RenderTask::Export);
    task.setFormat(format);
    task.setOutputPath(path);
    if (size.isValid())
        task.setOutputSize(QSizeF(size));
    return task;
}

// Compares red, green and blue one by one and ignores alpha. With the default tolerance, 38 still
// passes for a background channel of 26 and 39 does not.
bool isNear(const QColor &actual, const QColor &expected, int tolerance = 12)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// The colour at a fraction of the image's width and height.
QColor colorAt(const QImage &image, double fx, double fy)
{
    // The product is cut to a whole pixel: 0.25 of a width of 256 is column 64. Fractions must
    // stay below 1, since 1.0 would name the column or row just past the image.
    return image.pixelColor(int(fx * image.width()), int(fy * image.height()));
}

// While it lives, no file of this process grows beyond the given size, as on a full disk: a
// write past it fails with EFBIG (the signal it would raise is ignored meanwhile).
class FileSizeLimit
{
public:
    // The signal is ignored before the limit is lowered, because its default action ends the
    // process.
    explicit FileSizeLimit(rlim_t bytes) : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        m_set = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        rlimit limit = m_previous;
        // Only the soft limit drops. The hard limit stays as it was, so that the destructor can
        // raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        m_set = m_set && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Undoes the constructor in reverse: the limit goes first, so no write can meet it with the
    // signal's former handler already back. A limit that was never set is not restored.
    ~FileSizeLimit()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the limit and the handler a second time, possibly while the original is
    // still meant to hold them.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // Tells whether the limit took effect. Without that check, a test of a failing write could not
    // tell a refused limit from an export that coped.
    bool isSet() const { return m_set; }

private:
    void (*m_previousHandler)(int);
    rlimit m_previous{};
    bool m_set = false;
};

} // namespace

// Qt Test calls init() and cleanup() around every data row. A slot ending in _data fills the rows
// for the slot it is named after.
class TestRenderTasks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void imageExportIsUprightAtAnySize_data();
    void imageExportIsUprightAtAnySize();
    void repeatedExportsShowTheirOwnFrame();
    void maskedPhotoKeepsItsMaskAfterAnExport();
    void panelsShowWhereTheyAreLaidOut_data();
    void panelsShowWhereTheyAreLaidOut();
    void everyTaskReportsItsResult_data();
    void everyTaskReportsItsResult();
    void stlOfALayerWithoutOutlinesIsItsHeader();
    void stlExportIsTheLayerStreamByteForByte();
    void failedStlExportKeepsTheFormerFile();
    void imageSetWritesOnlyItsFourFiles_data();
    void imageSetWritesOnlyItsFourFiles();
    void refitCentresAndScalesTheFill_data();
    void refitCentresAndScalesTheFill();

private:
    // The canvas as shown: read back after a frame, top row first.
    QImage shownCanvas();
    RenderTask run(const RenderTask &task);

    SceneGlFixture m_gl;
    RecordingProcessor m_processor;
    // The node works on this context, and m_scene is the scene of its active panel. cleanup()
    // therefore releases the node first.
    std::shared_ptr<DrawContext> m_context;
    std::unique_ptr<VellumNode> m_node;
    std::shared_ptr<Scene> m_scene;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRenderTasks::initTestCase()
{
    // When this fails, Qt Test runs none of the tests, so they can take a working context for
    // granted.
    QVERIFY2(m_gl.create(), m_gl.error());
}

void TestRenderTasks::cleanupTestCase()
{
    m_gl.destroy();
}

// Starts every row from an empty state. The processor is attached before initialize(), and the
// scene is fetched after it, from the panel that is active then, so that what a test adds is what
// the node shows.
void TestRenderTasks::init()
{
    m_gl.begin();
    m_processor.finished.clear();
    m_dir = std::make_unique<QTemporaryDir>();
    m_context = std::make_shared<DrawContext>();
    m_node = std::make_unique<VellumNode>();
    m_node->setEventProcessor(&m_processor);
    m_node->initialize(m_context, ItemSize);
    m_scene = m_context->activeRenderPanel()->scene();
}

// Releases everything before asking for GL errors, so an error raised while node, context or scene
// go away fails the test too. Dropping the QTemporaryDir deletes the exported files.
void TestRenderTasks::cleanup()
{
    m_node.reset();
    m_context.reset();
    m_scene.reset();
    m_dir.reset();
    QCOMPARE(m_gl.glError(), GLenum(GL_NO_ERROR));
}

// preprocess() also runs queued tasks, so callers use this with an empty queue if they want only a
// frame.
QImage TestRenderTasks::shownCanvas()
{
    m_node->preprocess();
    m_gl.device()->bindRenderTarget(m_context->canvasBuffer());
    const QByteArray pixels = m_context->readPixels();
    // The QImage only wraps the bytes of the local array. mirrored() turns GL's bottom-up rows
    // over and returns an image with pixels of its own, which may outlive that array.
    return QImage(reinterpret_cast<const uchar *>(pixels.constData()), CanvasSize.width(),
                  CanvasSize.height(), QImage::Format_RGBA8888)
        .mirrored();
}

// Runs one task to its end and returns the node's report of it. Anything other than exactly one
// report gives a default task, so a lost or doubled report does not pass on the data of the task
// that was queued.
RenderTask TestRenderTasks::run(const RenderTask &task)
{
    m_processor.finished.clear();
    m_node->enqueueRenderTask(task);
    m_node->preprocess();
    if (m_processor.finished.size() != 1)
        return {};
    return m_processor.finished.first();
}

// Besides larger, equal and smaller sizes, the rows pin two rules: without a size the export has
// the canvas's, and the black and white option is matched by case, so its lower-case spelling
// leaves the image in colour.
void TestRenderTasks::imageExportIsUprightAtAnySize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("grey");
    QTest::newRow("canvas size") << CanvasSize << QString() << false;
    QTest::newRow("twice the canvas") << QSize(256, 192) << QString() << false;
    QTest::newRow("half the canvas") << QSize(64, 48) << QString() << false;
    QTest::newRow("no size") << QSize() << QString() << false;
    QTest::newRow("black and white") << QSize(256, 192) << QStringLiteral("B&W") << true;
    QTest::newRow("lower-case letters") << CanvasSize << QStringLiteral("b&w") << false;
}

void TestRenderTasks::imageExportIsUprightAtAnySize()
{
    QFETCH(QSize, size);
    QFETCH(QString, option);
    QFETCH(bool, grey);
    // A white photo with a red mark in its top-left quarter and a blue outline below it.
    addSprite(m_scene, Color4ub::White, QSize(96, 64), Vector2(0, 0));
    // The centre (-32, -24) lies at (-32 + 64) / 128 = 0.25 across and (-24 + 48) / 96 = 0.25
    // down, where the checks look for red. The outline's y of 24 lies at 0.75 down in the same
    // way. An image turned over would swap the two.
    addSprite(m_scene, Color4ub(255, 0, 0, 255), QSize(16, 8), Vector2(-32, -24));
    const auto outline = std::make_shared<Stroke>();
    outline->path()->append(Vector2(-40, 24));
    outline->path()->append(Vector2(40, 24));
    outline->setBrushColor(Color4ub(0, 0, 255, 255));
    outline->setBrushRadius(4.0f);
    {
        const SceneLock lock(m_scene);
        m_scene->activeContentLayer()->designLayers().first()->addChild(outline);
    }
    // This frame proves the scene is drawn as intended before any export, and is the reference for
    // the one drawn afterwards.
    const QImage before = shownCanvas();
    QVERIFY(isNear(colorAt(before, 0.25, 0.25), Qt::red));
    QVERIFY(isNear(colorAt(before, 0.5, 0.75), Qt::blue));

    // Rect and view are copied, so the later comparison is with the state before the export. The
    // canvas is kept as a pointer, because the node must come back to the same buffer object.
    const std::shared_ptr<RenderPanel> panel = m_context->activeRenderPanel();
    const QRect rect = panel->rect();
    const SceneView view = panel->view();
    const RenderBuffer *canvas = m_context->canvasBuffer();

    const QString path = m_dir->filePath(QStringLiteral("export.png"));
    RenderTask task = exportTask(path, QStringLiteral("png"), size);
    if (!option.isEmpty())
        task.addOption(option);
    QVERIFY(run(task).result());

    const QImage image(path);
    QCOMPARE(image.size(), size.isValid() ? size : CanvasSize);
    QCOMPARE(image.format() == QImage::Format_Grayscale8, grey);
    const QImage colour = image.convertToFormat(QImage::Format_RGB32);
    // Turns an expected colour into its grey for the black and white row. qGray weighs red, green
    // and blue 11 : 16 : 5 out of 32, so pure red becomes 87 and pure blue 39, still far enough
    // apart for a tolerance of 20.
    const auto shown = [grey](const QColor &color) {
        return grey ? QColor(qGray(color.rgb()), qGray(color.rgb()), qGray(color.rgb())) : color;
    };
    QVERIFY(isNear(colorAt(colour, 0.25, 0.25), shown(Qt::red), 20));
    QVERIFY(isNear(colorAt(colour, 0.75, 0.25), Qt::white));
    QVERIFY(isNear(colorAt(colour, 0.5, 0.75), shown(Qt::blue), 20));
    // In an image of 256 x 192 this is pixel (5, 3), about scene x = -61. The photo begins at -48,
    // so only the background can show there.
    QVERIFY(isNear(colorAt(colour, 0.02, 0.02), shown(Background)));

    // The canvas, its panel and what it shows are as before.
    QCOMPARE(m_context->canvasBuffer(), canvas);
    QCOMPARE(panel->rect(), rect);
    QCOMPARE(panel->view().zoom(), view.zoom());
    QCOMPARE(panel->view().targetZoom(), view.targetZoom());
    QCOMPARE(panel->view().position(), view.position());
    QVERIFY(!m_context->isExporting());
    // A whole-image comparison without tolerance: the export may not change a single canvas pixel.
    QCOMPARE(shownCanvas(), before);
}

void TestRenderTasks::repeatedExportsShowTheirOwnFrame()
{
    // A red mark in the top-left quarter of a photo that changes its colour between exports,
    // which reuse their target and pixels while the size stays.
    const auto photo = addSprite(m_scene, Color4ub::White, QSize(96, 64), Vector2(0, 0));
    addSprite(m_scene, Color4ub(255, 0, 0, 255), QSize(16, 8), Vector2(-32, -24));
    // Covers a repeated size, a change to a smaller one, the way back and the canvas's own size
    // twice.
    const QList<QSize> sizes{QSize(256, 192), QSize(256, 192), QSize(64, 48),
                             QSize(256, 192), CanvasSize,      CanvasSize};
    const QList<QColor> colours{Qt::green, Qt::blue};
    for (int i = 0; i < sizes.size(); ++i) {
        // Even exports are green and odd ones blue, so each differs from the one before. A frame
        // left over from the previous export shows up as the wrong colour.
        const QColor colour = colours.at(i % 2);
        {
            const SceneLock lock(m_scene);
            photo->setColor(Color4ub(quint8(colour.red()), quint8(colour.green()),
                                     quint8(colour.blue()), 255));
        }
        const QString path = m_dir->filePath(QStringLiteral("export%1.png").arg(i));
        QVERIFY(run(exportTask(path, QStringLiteral("png"), sizes.at(i))).result());
        const QImage image(path);
        QCOMPARE(image.size(), sizes.at(i));
        // Red in the top-left quarter also rules out an export that is upside down. The index in
        // the message tells which export of the sequence failed.
        QVERIFY2(isNear(colorAt(image, 0.25, 0.25), Qt::red), qPrintable(QString::number(i)));
        QVERIFY2(isNear(colorAt(image, 0.75, 0.75), colour), qPrintable(QString::number(i)));
    }
}

// Checks that a mask survives exports, both in the exported picture and on the canvas drawn after
// it. An export at another size and one at the canvas's size are tried in turn.
void TestRenderTasks::maskedPhotoKeepsItsMaskAfterAnExport()
{
    // The mouth of a lip mask: white inside the square, black around it.
    const auto photo = addSprite(m_scene, Color4ub::White, QSize(96, 64), Vector2(0, 0));
    Path mouth;
    for (const Vector2 &corner : {Vector2(-16, -16), Vector2(16, -16), Vector2(16, 16), Vector2(-16, 16)})
        mouth.append(corner);
    mouth.setClosed(true);
    {
        const SceneLock lock(m_scene);
        photo->addMaskPath(mouth, nullptr);
        photo->setInnerMaskColor(Color4ub::NoColor);
        photo->setMaskOnlyRendering(true);
    }
    const QImage before = shownCanvas();
    QVERIFY(isNear(colorAt(before, 0.5, 0.5), Qt::white));
    // A fraction of 0.3 is about scene (-26, -20): outside the square, which ends at -16, but
    // still on the photo, which reaches to -48 and -32.
    QVERIFY(isNear(colorAt(before, 0.3, 0.3), Qt::black));

    // Both kinds of export draw in a mesh pool generation of their own.
    const QString path = m_dir->filePath(QStringLiteral("mask.png"));
    QVERIFY(run(exportTask(path, QStringLiteral("png"), QSize(256, 192))).result());
    QVERIFY(isNear(colorAt(QImage(path), 0.5, 0.5), Qt::white));
    QCOMPARE(shownCanvas(), before);
    QVERIFY(run(exportTask(path, QStringLiteral("png"), CanvasSize)).result());
    QVERIFY(isNear(colorAt(QImage(path), 0.5, 0.5), Qt::white));
    QCOMPARE(shownCanvas(), before);
}

// The rectangles are in item pixels and split the 64 x 48 item in halves. The points are fractions
// of the canvas at the middle of each half: the upper one spans y 0 to 24 of 48, so its middle is
// at 0.25.
void TestRenderTasks::panelsShowWhereTheyAreLaidOut_data()
{
    QTest::addColumn<QRect>("first");
    QTest::addColumn<QRect>("second");
    QTest::addColumn<QPointF>("firstAt");
    QTest::addColumn<QPointF>("secondAt");
    QTest::newRow("stacked") << QRect(0, 0, 64, 24) << QRect(0, 24, 64, 24) << QPointF(0.5, 0.25)
                             << QPointF(0.5, 0.75);
    QTest::newRow("side by side") << QRect(0, 0, 32, 48) << QRect(32, 0, 32, 48)
                                  << QPointF(0.25, 0.5) << QPointF(0.75, 0.5);
}

void TestRenderTasks::panelsShowWhereTheyAreLaidOut()
{
    QFETCH(QRect, first);
    QFETCH(QRect, second);
    QFETCH(QPointF, firstAt);
    QFETCH(QPointF, secondAt);
    // At 400 x 400 the sprite fills its panel whatever the panel's shape, so the colour at a point
    // depends only on which panel is laid out there.
    addSprite(m_scene, Color4ub(255, 0, 0, 255), QSize(400, 400), Vector2(0, 0));
    m_context->activeRenderPanel()->setRect(first);
    const auto other = std::make_shared<RenderPanel>();
    other->setScene(std::make_shared<Scene>());
    // addSprite() needs an active content layer, so the new scene gets one first.
    other->scene()->newContentLayer();
    addSprite(other->scene(), Color4ub(0, 0, 255, 255), QSize(400, 400), Vector2(0, 0));
    other->setRect(second);
    m_context->addRenderPanel(other);

    const QImage shown = shownCanvas();
    QVERIFY(isNear(colorAt(shown, firstAt.x(), firstAt.y()), Qt::red));
    QVERIFY(isNear(colorAt(shown, secondAt.x(), secondAt.y()), Qt::blue));

    // The export is twice the canvas, so the panels have to keep their proportions in a larger
    // target. The last check makes sure the second panel has its own rectangle back afterwards.
    const QString path = m_dir->filePath(QStringLiteral("panels.png"));
    QVERIFY(run(exportTask(path, QStringLiteral("png"), QSize(256, 192))).result());
    const QImage exported(path);
    QVERIFY(isNear(colorAt(exported, firstAt.x(), firstAt.y()), Qt::red));
    QVERIFY(isNear(colorAt(exported, secondAt.x(), secondAt.y()), Qt::blue));
    QCOMPARE(other->rect(), second);
}

// The type is a plain int so that a row can hold a number outside the known types. Such a task
// still has to be reported, and as a success.
void TestRenderTasks::everyTaskReportsItsResult_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("result");
    QTest::newRow("unknown type") << 42 << QString() << QStringLiteral("x") << true;
    QTest::newRow("image") << 5 << QStringLiteral("jpg") << QStringLiteral("a.jpg") << true;
    QTest::newRow("image into a missing folder")
        << 5 << QStringLiteral("png") << QStringLiteral("missing/a.png") << false;
    QTest::newRow("unknown image format")
        << 5 << QStringLiteral("nothing") << QStringLiteral("a.nothing") << false;
    QTest::newRow("stl") << 5 << QStringLiteral("stl") << QStringLiteral("a.stl") << true;
    QTest::newRow("stl into a missing folder")
        << 5 << QStringLiteral("stl") << QStringLiteral("missing/a.stl") << false;
    // Only the lower-case spelling selects the outline export. In capitals the format is tried as
    // an image format and fails.
    QTest::newRow("upper-case stl is an image format")
        << 5 << QStringLiteral("STL") << QStringLiteral("b.stl") << false;
    QTest::newRow("image set") << 4 << QStringLiteral("JPG") << QStringLiteral("set") << true;
    QTest::newRow("image set under a file")
        << 4 << QStringLiteral("JPG") << QStringLiteral("file/set") << false;
    QTest::newRow("re-fit of no stroke") << 3 << QString() << QString() << true;
}

void TestRenderTasks::everyTaskReportsItsResult()
{
    QFETCH(int, type);
    QFETCH(QString, format);
    QFETCH(QString, path);
    QFETCH(bool, result);
    addSprite(m_scene, Color4ub::White, QSize(96, 64), Vector2(0, 0));
    // A regular file named "file" stands where one row asks for a folder, so that row's output
    // folder cannot be created.
    QFile file(m_dir->filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    RenderTask task = exportTask(m_dir->filePath(path), format, QSize(40, 30));
    task.setType(type);
    task.setElementId(12345);
    // The same task is queued twice and one preprocess() must report both. The second run also
    // meets the output of the first and has to come to the same result.
    m_node->enqueueRenderTask(task);
    m_node->enqueueRenderTask(task);
    m_node->preprocess();
    QCOMPARE(m_processor.finished.size(), 2);
    for (const RenderTask &finished : std::as_const(m_processor.finished)) {
        QCOMPARE(finished.type(), type);
        QCOMPARE(finished.outputPath(), task.outputPath());
        QCOMPARE(finished.result(), result);
    }
    // Only exports that should succeed are looked up as files; the other types need not leave one
    // at the path.
    if (type == RenderTask::Export && result)
        QVERIFY(QFileInfo(task.outputPath()).size() > 0);
}

void TestRenderTasks::stlOfALayerWithoutOutlinesIsItsHeader()
{
    addSprite(m_scene, Color4ub::White, QSize(96, 64), Vector2(0, 0));
    const QString path = m_dir->filePath(QStringLiteral("outlines.stl"));
    // The old file is longer than the new content, so bytes left behind from it would break the
    // exact comparison below.
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(500, 'x'));
    stale.close();

    QVERIFY(run(exportTask(path, QStringLiteral("stl"))).result());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A binary STL file has an 80-byte header and a 4-byte triangle count. Without outlines the
    // count is zero, so the title padded with zero bytes to 84 is the whole file.
    QCOMPARE(bytes, QByteArray("Created with Glimora").leftJustified(84, '\0'));
}

void TestRenderTasks::stlExportIsTheLayerStreamByteForByte()
{
    // Outlines enough for the file to span several write blocks.
    {
        const SceneLock lock(m_scene);
        const std::shared_ptr<DesignLayer> design =
            m_scene->activeContentLayer()->designLayers().first();
        // Three zigzag outlines of 20 points each. In row 0, x runs from -40 to 36 in steps of 4
        // while y alternates between -20 and -10.
        for (int row = 0; row < 3; ++row) {
            const auto outline = std::make_shared<Stroke>();
            for (int i = 0; i < 20; ++i) {
                outline->path()->append(
                    Vector2(-40.0f + 4.0f * float(i), -20.0f + 10.0f * float(row + i % 2)));
            }
            design->addChild(outline);
        }
    }
    // The expected bytes come from the same scene and title, streamed into memory instead of
    // through the export's file writing.
    const auto expected = MemBuffer::createWritable();
    QVERIFY(m_scene->forActiveContentLayer(*expected, "Created with Glimora"));
    // Guards the test itself: with two blocks or less, the comparison would say little about how
    // blocks are joined.
    QVERIFY(expected->position() > 2 * DeviceWriteBuffer::BlockSize);

    const QString path = m_dir->filePath(QStringLiteral("outlines.stl"));
    QVERIFY(run(exportTask(path, QStringLiteral("stl"))).result());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected->writtenBytes());
}

// An export that fails midway must leave the earlier file whole and no extra file beside it.
void TestRenderTasks::failedStlExportKeepsTheFormerFile()
{
    const QString path = m_dir->filePath(QStringLiteral("outlines.stl"));
    const QByteArray former(500, 'x');
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(former), former.size());
    }

    // The export's 84 bytes do not fit.
    m_node->enqueueRenderTask(exportTask(path, QStringLiteral("stl")));
    {
        // The limit holds for the whole process, so it covers just the one task, run directly
        // instead of through a frame. It is lifted before the checks, whose own output may go to a
        // file.
        const FileSizeLimit limit(40);
        QVERIFY(limit.isSet());
        m_node->runNextRenderTask();
    }
    QCOMPARE(m_processor.finished.size(), 1);
    QVERIFY(!m_processor.finished.first().result());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), former);
    // A partly written helper file left in the folder would appear in this list.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("outlines.stl")});
}

// "existing" decides whether the folder is filled beforehand. The last row needs two folder levels
// created by the task.
void TestRenderTasks::imageSetWritesOnlyItsFourFiles_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<bool>("existing");
    QTest::newRow("folder named like a case")
        << QUuid::createUuid().toString(QUuid::WithBraces) << true;
    QTest::newRow("plain folder") << QStringLiteral("images") << true;
    QTest::newRow("new folder") << QStringLiteral("new/images") << false;
}

void TestRenderTasks::imageSetWritesOnlyItsFourFiles()
{
    QFETCH(QString, folderName);
    QFETCH(bool, existing);
    addSprite(m_scene, Color4ub::White, QSize(96, 64), Vector2(0, 0));
    const QDir folder(m_dir->filePath(folderName));
    const QStringList images{QStringLiteral("before.jpg"), QStringLiteral("simulation.jpg"),
                             QStringLiteral("sim_teeth.png"), QStringLiteral("lip_mask.png")};
    if (existing) {
        QVERIFY(folder.mkpath(QStringLiteral("inner")));
        // One file is foreign to the image set and must survive. The other has the name of an
        // image, so its text must be replaced by a readable picture.
        for (const QString &name : {QStringLiteral("notes.txt"), images.first()}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept?");
        }
    }

    RenderTask task;
    task.setType(RenderTask::MachineLearningPackage);
    task.setFormat(QStringLiteral("JPG"));
    task.setOutputPath(folder.path());
    // The width of 2000 has no effect: a height of 30 at 128 : 96 gives 40 x 30.
    task.setOutputSize(QSizeF(2000, 30));
    QVERIFY(run(task).result());

    for (const QString &name : images) {
        const QImage image(folder.filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name));
        // The canvas's 4:3 at the task's height.
        QCOMPARE(image.size(), QSize(40, 30));
    }
    if (existing) {
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("inner"))).isDir());
        QFile notes(folder.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("kept?"));
    }
}

// The flat outline has no height, so its y scale stays 1 instead of falling to 0. A fill of 12 x
// 10 has half extents 6 and 5, which the margin of 6 uses up, so its scale stays 1 as well. In the
// last row the id is the fill's own, which names no stroke, and nothing moves.
void TestRenderTasks::refitCentresAndScalesTheFill_data()
{
    QTest::addColumn<QList<Vector2>>("outline");
    QTest::addColumn<QSize>("fillSize");
    QTest::addColumn<bool>("byFillId");
    QTest::addColumn<Vector2>("position");
    QTest::addColumn<Vector2>("scale");
    // Bounds (0, 0) to (40, 20), centre (20, 10), half extents 20 and 10; the fill's half
    // extents less its margin of 6 are 12 and 7.
    const QList<Vector2> tooth{Vector2(0, 0), Vector2(40, 0), Vector2(40, 20), Vector2(0, 20)};
    QTest::newRow("tooth") << tooth << QSize(36, 26) << false << Vector2(20, 10)
                           << Vector2(20.0f / 12.0f, 10.0f / 7.0f);
    QTest::newRow("flat outline")
        << QList<Vector2>{Vector2(0, 5), Vector2(40, 5)} << QSize(36, 26) << false
        << Vector2(20, 5) << Vector2(20.0f / 12.0f, 1.0f);
    QTest::newRow("fill within its margin")
        << tooth << QSize(12, 10) << false << Vector2(20, 10) << Vector2(1.0f, 1.0f);
    QTest::newRow("id of no stroke") << tooth << QSize(36, 26) << true << Vector2(-3, -3)
                                     << Vector2(1.0f, 1.0f);
}

void TestRenderTasks::refitCentresAndScalesTheFill()
{
    QFETCH(QList<Vector2>, outline);
    QFETCH(QSize, fillSize);
    QFETCH(bool, byFillId);
    QFETCH(Vector2, position);
    QFETCH(Vector2, scale);
    const auto stroke = std::make_shared<Stroke>();
    for (const Vector2 &point : outline)
        stroke->path()->append(point);
    stroke->path()->setClosed(true);
    // The fill belongs to the stroke twice over: by the stroke's id given here and as its child in
    // the scene.
    const auto fill = std::make_shared<SimulationComponent>(stroke->elementId(), SimulationtexTextureInfo());
    fill->setInheritParentTransform(false);
    fill->setSize(fillSize.width(), fillSize.height());
    // A start that no refit row expects, so an unchanged position cannot pass for a refit one.
    fill->setPosition(Vector2(-3, -3));
    {
        const SceneLock lock(m_scene);
        m_scene->activeContentLayer()->designLayers().first()->addChild(stroke);
        stroke->addChild(fill);
    }

    RenderTask task;
    task.setType(RenderTask::RefitSimulationTexture);
    task.setElementId(int(byFillId ? fill->elementId() : stroke->elementId()));
    QVERIFY(run(task).result());

    QCOMPARE(fill->position(), position);
    // qFuzzyCompare is relative and unsuited to zero. The expected scales are all 1 or more.
    QVERIFY(qFuzzyCompare(fill->scale().x, scale.x));
    QVERIFY(qFuzzyCompare(fill->scale().y, scale.y));
    // Without a shown smile simulation the fill stays hidden.
    if (!byFillId)
        QVERIFY(!fill->isActive());
}

QTEST_MAIN(TestRenderTasks)
#include "tst_rendertasks.moc"
