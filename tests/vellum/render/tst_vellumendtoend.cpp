#include "../tools/MeasureFixture.h"
#include "../tools/ToolCanvas.h"
#include "CanvasWindow.h"

#include "GMCpuPool.h"

#include "render/GraphicsDevice.h"
#include "render/LibraryGlobals.h"
#include "render/RenderBuffer.h"
#include "render/RenderTask.h"
#include "render/Texture2D.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/VellumItem.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/LockedScene.h"
#include "scene/ProportionGuide.h"
#include "scene/RulerDimension.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/ToothDefaults.h"
#include "serialization/SceneSerializer.h"
#include "tools/AbstractMouthPathDataProvider.h"
#include "tools/BrushTool.h"
#include "tools/DrawContext.h"
#include "tools/LipMaskTool.h"
#include "tools/ManipButton.h"
#include "tools/RenderPanel.h"
#include "tools/StrokeEditManip.h"
#include "tools/ToolManager.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

using namespace LibVellum;

namespace {

// The window and the canvas in it; the canvas shows scene units as item pixels, origin in the
// middle, y down.
constexpr QSize WindowSize(640, 400);
constexpr float CanvasZoom = 0.5f;
const QString CaseName = QStringLiteral("case");

// The photo: the upper half lighter than the lower, so that a mirrored picture shows.
const QColor UpperSkin(200, 150, 120);
const QColor LowerSkin(120, 80, 60);

struct ToothOutline
{
    QString tag;
    Vector2 centre;
    Vector2 halfSize;
    bool drawnWithTool;
};

// The four front teeth, 11 and 21 either side of the midline at x = 0.
const QList<ToothOutline> Teeth{
    {QStringLiteral("11"), Vector2(-32, 0), Vector2(24, 40), true},
    {QStringLiteral("21"), Vector2(32, 0), Vector2(24, 40), false},
    {QStringLiteral("12"), Vector2(-88, 4), Vector2(18, 32), false},
    {QStringLiteral("22"), Vector2(88, 4), Vector2(18, 32), true},
};

// The guides' colour, half transparent.
QColor guideOver(const QColor &under)
{
    const QColor guide(103, 253, 247);
    return QColor((guide.red() + under.red()) / 2, (guide.green() + under.green()) / 2,
                  (guide.blue() + under.blue()) / 2);
}

// The proportion guide's ends, either side of the midline, and how far above the smile its
// lines end.
constexpr float ProportionHalfWidth = 300.0f;
constexpr float ProportionLength = 200.0f;
// The guide's smile curve, made from its template about the template's middle, rises from the
// midline by about 23 % of the guide's width at its ends: its height there over the midline.
constexpr float SmileCurveEndRise = 0.2322f * 2.0f * ProportionHalfWidth;

float smileCurveY(float x)
{
    return -SmileCurveEndRise * (x / ProportionHalfWidth) * (x / ProportionHalfWidth);
}

// The mouth opening: an oval around the teeth and the ruler below them.
constexpr Vector2 MouthCentre(0, 10);
constexpr Vector2 MouthRadii(150, 75);

// The corners of a tooth outline, from the incisal edge's middle around. Clicked in this order,
// no corner lands on the accept button the outline shows below its newest point.
QList<Vector2> outlinePoints(const ToothOutline &tooth)
{
    const Vector2 c = tooth.centre;
    const Vector2 h = tooth.halfSize;
    return {c + Vector2(0, h.y), c + Vector2(h.x, 0.5f * h.y), c + Vector2(h.x, -h.y),
            c + Vector2(-h.x, -h.y), c + Vector2(-h.x, 0.5f * h.y)};
}

class MouthOval : public AbstractMouthPathDataProvider
{
public:
    QList<Vector2> mouthPath() const override
    {
        QList<Vector2> points;
        for (int i = 0; i < 24; ++i) {
            const float a = 6.2831853f * float(i) / 24.0f;
            points.append(MouthCentre + Vector2(MouthRadii.x * std::cos(a), MouthRadii.y * std::sin(a)));
        }
        return points;
    }
};

bool isNear(const QColor &actual, const QColor &expected, int tolerance = 16)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// What a fill shows inside its tooth: light, nearly neutral enamel, far from the photo's skin
// and from the guides' cyan.
bool isEnamel(const QColor &color)
{
    return std::min({color.red(), color.green(), color.blue()}) >= 160
        && color.red() >= color.blue() && color.red() - color.blue() <= 60;
}

QByteArray describe(const QColor &actual, const QColor &expected, const char *where)
{
    const QByteArray wanted =
        expected.isValid() ? expected.name().toLatin1() : QByteArray("enamel");
    return QByteArray(where) + ": " + actual.name().toLatin1() + " instead of " + wanted;
}

// Tags an outline as the design page does: with the tag goes the tooth's default box, which
// the simulation fits its material to.
void tagTooth(Stroke &outline, const QString &tag)
{
    outline.setUserTag(tag);
    outline.setToothParameters(ToothDefaults::forToothTag(tag));
}

// What the window shows of an image scale times its size over the window pixel at: the mean of
// the image's pixels under that pixel, or the one pixel under its top left for a smaller image.
QColor colorUnder(const QImage &image, const QPoint &at, double scale)
{
    const int side = std::max(1, int(scale));
    const QPoint first(int(at.x() * scale), int(at.y() * scale));
    const int count = side * side;
    int red = count / 2;
    int green = count / 2;
    int blue = count / 2;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const QColor color = image.pixelColor(first + QPoint(x, y));
            red += color.red();
            green += color.green();
            blue += color.blue();
        }
    }
    return QColor(red / count, green / count, blue / count);
}

// The largest difference of any channel between two images; 256 for images of two sizes.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            largest = std::max({largest, std::abs(qRed(p[column]) - qRed(q[column])),
                                std::abs(qGreen(p[column]) - qGreen(q[column])),
                                std::abs(qBlue(p[column]) - qBlue(q[column]))});
        }
    }
    return largest;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One design built the way a page builds it, shown in a canvas under a real window, and taken
// through every way out of the library: frames, image and STL exports, the image set and the
// scene files.
class TestVellumEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void frameShowsPhotoFillsAndGuides();
    void imageExportsMatchTheCanvas_data();
    void imageExportsMatchTheCanvas();
    void stlCountsEveryOutline();
    void savedSceneShowsTheSameAfterReload_data();
    void savedSceneShowsTheSameAfterReload();
    // Last: the set leaves guides, measures and outline colours as its frames need them.
    void imageSetShowsTheMouth();

private:
    // Known scene points and what the canvas shows there.
    struct Expectation
    {
        const char *name;
        Vector2 scenePoint;
        // None where a fill shows its tooth.
        QColor color;
        // A line a pixel or two wide.
        bool thin = false;

        bool isMetBy(const QColor &shown) const
        {
            return color.isValid() ? isNear(shown, color) : isEnamel(shown);
        }
    };
    QList<Expectation> expectations() const;

    QImage grab() { return m_window.frame(); }
    QPoint itemPoint(const Vector2 &scenePoint) const;
    void click(const Vector2 &scenePoint);
    bool drawTooth(const ToothOutline &tooth);
    void buildDesign();
    void simulateTeeth();
    bool waitForPhoto(const std::shared_ptr<Scene> &scene) const;
    // Runs a task in the next frame and answers the copy the canvas reported.
    RenderTask run(const RenderTask &task);
    RenderTask exportTask(const QString &name, const QString &format, const QSize &size = {}) const;
    // The STL of the shown design.
    QByteArray stl();

    QTemporaryDir m_root;
    CanvasWindow m_window;
    QPointer<VellumItem> m_canvas;
    std::shared_ptr<MouthOval> m_mouth = std::make_shared<MouthOval>();
    QImage m_shown;
};

void TestVellumEndToEnd::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The engine makes the application data folder the data root when it starts the library.
    setApplicationDataFolder(m_root.path());
    setCaseFolder(CaseName);
    QVERIFY(QDir(m_root.path()).mkpath(CaseName));

    QVERIFY2(m_window.create(WindowSize), m_window.error());
    m_canvas = m_window.addCanvas(WindowSize);
    QVERIFY2(m_canvas, m_window.error());
    QVERIFY(GraphicsDevice::instance());
    QCOMPARE(dataRootPath(), m_root.path());
    QVERIFY(ToolCanvas::registerHandleImages());
    QVERIFY(registerMeasureTextures());

    buildDesign();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(waitForPhoto(m_canvas->drawContext()->activeRenderPanel()->scene()));
    // The design is on screen before anyone draws on it: a press is routed by what the last
    // frame showed.
    grab();
    for (const ToothOutline &tooth : Teeth) {
        if (tooth.drawnWithTool)
            QVERIFY2(drawTooth(tooth), qPrintable(tooth.tag));
    }
    simulateTeeth();
    if (QTest::currentTestFailed())
        return;
    qobject_cast<LipMaskTool *>(m_canvas->toolManager()->toolAt(ToolManager::LipMaskRow).get())
        ->setMouthPathDataProvider(m_mouth);
    QVERIFY(m_canvas->toolManager()->activateToolAt(ToolManager::LipMaskRow));
    QVERIFY(m_canvas->toolManager()->activateToolAt(ToolManager::SelectRow));
    m_shown = m_window.settledFrame();
    QVERIFY(!m_shown.isNull());
}

void TestVellumEndToEnd::cleanupTestCase()
{
    delete m_canvas;
    QVERIFY(m_window.destroy());
}

void TestVellumEndToEnd::cleanup()
{
    QVERIFY(m_window.makeCurrent());
    QCOMPARE(m_window.glContext()->functions()->glGetError(), GLenum(GL_NO_ERROR));
}

QPoint TestVellumEndToEnd::itemPoint(const Vector2 &scenePoint) const
{
    return m_canvas->mapSceneToItem(QPointF(scenePoint.x, scenePoint.y)).toPoint();
}

void TestVellumEndToEnd::click(const Vector2 &scenePoint)
{
    const QPointF at = m_canvas->mapSceneToItem(QPointF(scenePoint.x, scenePoint.y));
    m_canvas->onPressed(float(at.x()), float(at.y()), Qt::LeftButton);
    m_canvas->onReleased(float(at.x()), float(at.y()), Qt::LeftButton);
    grab();
}

// Clicks the outline's corners with the Tooth tool and accepts it with the outline's button.
bool TestVellumEndToEnd::drawTooth(const ToothOutline &tooth)
{
    ToolManager *tools = m_canvas->toolManager();
    if (!tools->activateToolAt(ToolManager::ToothRow))
        return false;
    const auto toothTool = std::dynamic_pointer_cast<BrushTool>(tools->activeTool());
    QSignalSpy closed(toothTool.get(), &BrushTool::closedStrokeCreated);
    for (const Vector2 &corner : outlinePoints(tooth))
        click(corner);
    const std::shared_ptr<Stroke> stroke = toothTool->currentStroke();
    std::shared_ptr<ManipButton> accept;
    {
        const LockedScene scene = m_canvas->lockedScene();
        const SceneElement::List manipulators =
            scene->activeContentLayer()->childrenOfType(StrokeEditManipType);
        if (const auto manip = manipulators.isEmpty()
                ? nullptr
                : std::dynamic_pointer_cast<StrokeEditManip>(manipulators.constFirst())) {
            accept = manip->acceptButton();
        }
    }
    if (!stroke || !accept)
        return false;
    click(accept->mapToScene(accept->localCenter()));
    if (closed.count() != 1)
        return false;
    const LockedScene scene = m_canvas->lockedScene();
    tagTooth(*stroke, tooth.tag);
    return stroke->path()->isClosed() && stroke->path()->pointCount() == 5;
}

bool TestVellumEndToEnd::waitForPhoto(const std::shared_ptr<Scene> &scene) const
{
    std::shared_ptr<Sprite> photo;
    {
        const SceneLock lock(scene);
        photo = scene->activeContentLayer()->primaryPhoto();
    }
    if (!photo || !photo->tiledTexture())
        return false;
    photo->tiledTexture()->coordinator()->waitForTiles();
    return photo->tiledTexture()->coordinator()->tilesReady();
}

// Everything but the two outlines the Tooth tool draws and the lip mask its tool makes.
void TestVellumEndToEnd::buildDesign()
{
    const QString photoPath = QDir(m_root.filePath(CaseName)).filePath(QStringLiteral("frontal.jpg"));
    QImage photoImage(WindowSize, QImage::Format_RGB32);
    photoImage.fill(LowerSkin);
    for (int y = 0; y < photoImage.height() / 2; ++y) {
        for (int x = 0; x < photoImage.width(); ++x)
            photoImage.setPixelColor(x, y, UpperSkin);
    }
    QVERIFY(photoImage.save(photoPath, "JPEG", 95));

    m_canvas->zoomAbsolute(CanvasZoom, false);

    const LockedScene scene = m_canvas->lockedScene();
    const std::shared_ptr<ContentLayer> content = scene->activeContentLayer();
    content->setTag(0);
    auto photo = std::make_shared<Sprite>();
    photo->setSize(WindowSize.width(), WindowSize.height());
    photo->setPhotoTag(0);
    photo->setPhotoSource(photoPath);
    content->setPrimaryPhoto(photo);
    content->ensureStandardLayers();

    const std::shared_ptr<DesignLayer> design = content->designLayers().constFirst();
    for (const ToothOutline &tooth : Teeth) {
        if (tooth.drawnWithTool)
            continue;
        auto outline = std::make_shared<Stroke>();
        for (const Vector2 &corner : outlinePoints(tooth))
            outline->path()->append(corner);
        outline->path()->setClosed(true);
        tagTooth(*outline, tooth.tag);
        design->addChild(outline);
    }

    const auto handle = Texture2D::fromFileHiDpi(QStringLiteral(":/Manip/moveHandle.png"),
                                                 FilterLinear, WrapClampToEdge);
    const std::shared_ptr<GuidesLayer> guides = content->guidesLayer();
    auto midline = std::make_shared<GuideLine>(GuideLine::Vertical);
    midline->setupHandles(handle);
    midline->setLabel(QStringLiteral("Midline"));
    guides->addGuide(midline, GuidesLayer::MidlineGuideKey);
    auto proportion = std::make_shared<ProportionGuide>(midline->elementId());
    proportion->createParts(
        Texture2D::fromFileHiDpi(QStringLiteral(":/Manip/curve_manip.png"), FilterLinear, WrapClampToEdge),
        Texture2D::fromFileHiDpi(QStringLiteral(":/Manip/scale_cp.png"), FilterLinear, WrapClampToEdge));
    guides->addGuide(proportion, GuidesLayer::ProportionGuideKey);
    proportion->setHalfWidth(ProportionHalfWidth);
    proportion->setGuideLengthValue(ProportionLength);

    auto ruler = std::make_shared<RulerDimension>(Vector2(-100, 60), Vector2(100, 60));
    content->measuresLayer()->addChild(ruler);
    ruler->invalidate();
}

// The simulation tool gives every tagged outline its fill of the default material, cut to the
// outline, and the content layer its simulation layer, which shows and hides the fills.
void TestVellumEndToEnd::simulateTeeth()
{
    QVERIFY(m_canvas->toolManager()->activateToolAt(ToolManager::SimulationRow));
    const LockedScene scene = m_canvas->lockedScene();
    const std::shared_ptr<ContentLayer> content = scene->activeContentLayer();
    QVERIFY(content->virizSimulationLayer());
    for (const SceneElement::Pointer &child : content->designLayers().constFirst()->children())
        QVERIFY(SimulationComponent::ofStroke(*child));
}

QList<TestVellumEndToEnd::Expectation> TestVellumEndToEnd::expectations() const
{
    QList<Expectation> points{
        {"upper photo", Vector2(-60, -170), UpperSkin},
        {"lower photo", Vector2(200, 150), LowerSkin},
        {"midline", Vector2(0, 150), guideOver(LowerSkin), true},
        // The line at the end runs from the smile curve up to the guide's length.
        {"proportion guide's end", Vector2(-ProportionHalfWidth, -0.5f * (ProportionLength + SmileCurveEndRise)),
         guideOver(UpperSkin), true},
    };
    // Halfway between a tooth's top and the smile curve, which crosses the laterals above their
    // middle; clear of the ruler's label, which an export at another size shows larger.
    for (const ToothOutline &tooth : Teeth) {
        const float top = tooth.centre.y - tooth.halfSize.y;
        points.append({"fill", Vector2(tooth.centre.x, 0.5f * (top + smileCurveY(tooth.centre.x))), QColor()});
    }
    return points;
}

RenderTask TestVellumEndToEnd::run(const RenderTask &task)
{
    QSignalSpy done(m_canvas.data(), &VellumItem::renderTaskDone);
    m_canvas->enqueueRenderTask(task);
    grab();
    if (done.count() != 1)
        return {};
    return done.constFirst().constFirst().value<RenderTask>();
}

RenderTask TestVellumEndToEnd::exportTask(const QString &name, const QString &format, const QSize &size) const
{
    RenderTask task;
    task.setType(RenderTask::Export);
    task.setFormat(format);
    task.setOutputPath(m_root.filePath(name));
    if (size.isValid())
        task.setOutputSize(QSizeF(size));
    return task;
}

QByteArray TestVellumEndToEnd::stl()
{
    const RenderTask task = exportTask(QStringLiteral("outlines.stl"), QStringLiteral("stl"));
    return run(task).result() ? fileBytes(task.outputPath()) : QByteArray();
}

void TestVellumEndToEnd::frameShowsPhotoFillsAndGuides()
{
    for (const Expectation &expected : expectations()) {
        const QColor shown = m_shown.pixelColor(itemPoint(expected.scenePoint));
        QVERIFY2(expected.isMetBy(shown), describe(shown, expected.color, expected.name));
    }
    // Between neighbouring teeth the mouth shows, not a fill.
    const auto gap = [](const ToothOutline &left, const ToothOutline &right) {
        const float leftEdge = left.centre.x + left.halfSize.x;
        const float rightEdge = right.centre.x - right.halfSize.x;
        return Vector2(0.5f * (leftEdge + rightEdge), -25.0f);
    };
    // 12 | 11 and 21 | 22.
    for (const Vector2 &point : {gap(Teeth.at(2), Teeth.at(0)), gap(Teeth.at(1), Teeth.at(3))}) {
        const QColor shown = m_shown.pixelColor(itemPoint(point));
        QVERIFY2(!isEnamel(shown), qPrintable(shown.name()));
    }
}

void TestVellumEndToEnd::imageExportsMatchTheCanvas_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("tolerance");
    // No size: the canvas buffer's own.
    QTest::newRow("png at canvas size") << QStringLiteral("png") << QSize() << QString() << 2;
    QTest::newRow("png smaller") << QStringLiteral("png") << QSize(480, 300) << QString() << 24;
    QTest::newRow("jpeg larger") << QStringLiteral("jpg") << QSize(1600, 1000) << QString() << 24;
    QTest::newRow("black and white") << QStringLiteral("png") << QSize(480, 300)
                                     << QStringLiteral("B&W") << 24;
}

void TestVellumEndToEnd::imageExportsMatchTheCanvas()
{
    QFETCH(QString, format);
    QFETCH(QSize, size);
    QFETCH(QString, option);
    QFETCH(int, tolerance);
    const RenderBuffer *canvasBuffer = m_canvas->drawContext()->canvasBuffer();
    const QSize canvasSize(canvasBuffer->width(), canvasBuffer->height());
    const QImage before = grab();
    RenderTask task = exportTask(QStringLiteral("export.") + format, format, size);
    if (!option.isEmpty())
        task.addOption(option);
    QVERIFY(run(task).result());

    const QImage exported(task.outputPath());
    QCOMPARE(exported.size(), size.isValid() ? size : canvasSize);
    const bool grey = !option.isEmpty();
    QCOMPARE(exported.format() == QImage::Format_Grayscale8, grey);
    const double scale = double(exported.width()) / double(WindowSize.width());
    for (const Expectation &expected : expectations()) {
        // A scaled guide line may fall between pixels: only the canvas-sized export keeps it.
        if (size.isValid() && expected.thin)
            continue;
        const QPoint at = itemPoint(expected.scenePoint);
        QColor wanted = before.pixelColor(at);
        if (grey)
            wanted = QColor(qGray(wanted.rgb()), qGray(wanted.rgb()), qGray(wanted.rgb()));
        // A line is compared pixel for pixel; an area as the window shows it, where the export's
        // pixels under one window pixel are averaged, which a fill's gradient tells apart.
        const QColor actual = expected.thin
            ? exported.pixelColor(int(at.x() * scale), int(at.y() * scale))
            : colorUnder(exported, at, scale);
        QVERIFY2(isNear(actual, wanted, tolerance), describe(actual, wanted, expected.name));
    }

    // Nothing of the export stays on the canvas.
    QCOMPARE(m_canvas->drawContext()->canvasBuffer(), canvasBuffer);
    QCOMPARE(largestDifference(grab(), before), 0);
}

void TestVellumEndToEnd::stlCountsEveryOutline()
{
    // A closed outline of n corners is a spline of n spans, 64 triangles a span less two.
    quint32 triangles = 0;
    for (const ToothOutline &tooth : Teeth)
        triangles += quint32(64 * outlinePoints(tooth).size() - 2);
    const QByteArray bytes = stl();
    QCOMPARE(bytes.size(), qsizetype(84 + 50 * triangles));
    QCOMPARE(bytes.left(80), QByteArray("Created with Glimora").leftJustified(80, '\0'));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 80), triangles);
}

void TestVellumEndToEnd::savedSceneShowsTheSameAfterReload_data()
{
    QTest::addColumn<bool>("binary");
    QTest::newRow("json") << false;
    QTest::newRow("binary") << true;
}

void TestVellumEndToEnd::savedSceneShowsTheSameAfterReload()
{
    QFETCH(bool, binary);
    const auto save = [binary](const std::shared_ptr<Scene> &scene) {
        const SceneLock lock(scene);
        std::ostringstream output;
        const bool saved = binary ? SceneSerializer::saveSceneBinary(scene, output)
                                  : SceneSerializer::saveSceneJson(scene, output);
        return saved ? QByteArray::fromStdString(output.str()) : QByteArray();
    };
    // Read where the program reads scene files.
    const auto load = [binary](const QByteArray &file) {
        return QtConcurrent::run(gmCpuPool(), [&file, binary] {
                   std::istringstream input(file.toStdString());
                   return binary ? SceneSerializer::loadSceneBinary(input)
                                 : SceneSerializer::loadSceneJson(input);
               })
            .result();
    };
    const std::shared_ptr<RenderPanel> panel = m_canvas->drawContext()->activeRenderPanel();
    const std::shared_ptr<Scene> original = panel->scene();
    const QByteArray outlines = stl();
    const QByteArray file = save(original);
    QVERIFY(!file.isEmpty());
    QCOMPARE(save(original), file);

    // Shown on the canvas like a case the user opens: frames rebuild the handles and labels
    // that a scene file names only.
    const auto show = [&](const std::shared_ptr<Scene> &scene) {
        panel->setScene(scene);
        return waitForPhoto(scene) ? m_window.settledFrame() : QImage();
    };
    const auto restore = qScopeGuard([&] {
        panel->setScene(original);
        grab();
    });
    const std::shared_ptr<Scene> reloaded = load(file);
    QVERIFY(reloaded);
    const QImage shown = show(reloaded);
    QVERIFY(!shown.isNull());
    QCOMPARE(largestDifference(shown, m_shown), 0);
    QCOMPARE(stl(), outlines);

    // A loaded layer gets the standard stacking order and its images their full resource names,
    // so the first file of a reloaded scene may differ from the editor's; from there on the
    // file stays as it is.
    const QByteArray second = save(reloaded);
    QVERIFY(!second.isEmpty());
    const std::shared_ptr<Scene> again = load(second);
    QVERIFY(again);
    QCOMPARE(largestDifference(show(again), m_shown), 0);
    QCOMPARE(save(again), second);
}

void TestVellumEndToEnd::imageSetShowsTheMouth()
{
    constexpr int Height = 100;
    const QDir folder(m_root.filePath(QStringLiteral("image set")));
    RenderTask task;
    task.setType(RenderTask::MachineLearningPackage);
    task.setFormat(QStringLiteral("JPG"));
    task.setOutputPath(folder.path());
    task.setOutputSize(QSizeF(2000, Height));
    QVERIFY(run(task).result());

    const QSize expected(WindowSize.width() * Height / WindowSize.height(), Height);
    QStringList written = folder.entryList(QDir::Files, QDir::Name);
    QCOMPARE(written, (QStringList{QStringLiteral("before.jpg"), QStringLiteral("lip_mask.png"),
                                   QStringLiteral("sim_teeth.png"), QStringLiteral("simulation.jpg")}));
    for (const QString &name : std::as_const(written))
        QCOMPARE(QImage(folder.filePath(name)).size(), expected);

    const QImage mask(folder.filePath(QStringLiteral("lip_mask.png")));
    const double scale = double(Height) / double(WindowSize.height());
    const auto setPoint = [&](const Vector2 &scenePoint) {
        const QPoint at = itemPoint(scenePoint);
        return QPoint(int(at.x() * scale), int(at.y() * scale));
    };
    const auto maskAt = [&](const Vector2 &scenePoint) {
        return mask.pixelColor(setPoint(scenePoint));
    };
    const QList<QPair<Vector2, QColor>> points{
        {MouthCentre, Qt::white},
        {MouthCentre + Vector2(0.8f * MouthRadii.x, 0), Qt::white},
        {MouthCentre + Vector2(0, -0.8f * MouthRadii.y), Qt::white},
        {Vector2(0, -150), Qt::black},
        {Vector2(-250, 150), Qt::black},
        {MouthCentre + Vector2(1.2f * MouthRadii.x, 0), Qt::black},
    };
    for (const auto &[point, color] : points)
        QVERIFY2(isNear(maskAt(point), color, 8), describe(maskAt(point), color, "lip mask"));

    // Where the canvas shows a fill, the picture before the simulation shows the photo (its
    // upper half: the points lie above the middle) and the simulated one the tooth.
    const QImage before(folder.filePath(QStringLiteral("before.jpg")));
    const QImage simulated(folder.filePath(QStringLiteral("simulation.jpg")));
    for (const Expectation &expected : expectations()) {
        if (expected.color.isValid())
            continue;
        const QColor photo = before.pixelColor(setPoint(expected.scenePoint));
        QVERIFY2(isNear(photo, UpperSkin), describe(photo, UpperSkin, "before"));
        const QColor tooth = simulated.pixelColor(setPoint(expected.scenePoint));
        QVERIFY2(isEnamel(tooth), describe(tooth, QColor(), "simulation"));
    }
}

QTEST_MAIN(TestVellumEndToEnd)
#include "tst_vellumendtoend.moc"

