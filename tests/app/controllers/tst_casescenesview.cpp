#include "../../vellum/render/CanvasWindow.h"
#include "CaseScenePhotos.h"

#include "controllers/GMCaseSceneBuilder.h"
#include "storage/GMCaseCalibrationInfo.h"

#include "render/LibraryGlobals.h"
#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "render/VellumItem.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QDir>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace LibVellum;

namespace {

constexpr QSize WindowSize(600, 900);

// The photos: the upper half lighter than the lower (see CaseScenePhotos).
const QColor FrontalSkin(150, 100, 80);
const QColor RetractedColor(40, 60, 160);
const QColor RotationSkin(110, 130, 90);

QColor upperHalf(const QColor &color)
{
    return color.lighter(130);
}

// The guides' colour, half transparent over what lies under them.
QColor guideOver(const QColor &under)
{
    const QColor guide(103, 253, 247);
    return QColor((guide.red() + under.red()) / 2, (guide.green() + under.green()) / 2,
                  (guide.blue() + under.blue()) / 2);
}

bool isNear(const QColor &actual, const QColor &expected, int tolerance = 12)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

struct Probe
{
    const char *name;
    QPointF scenePoint;
    QColor color;
    // A line a pixel or two wide, along x (false) or y (true): found within two pixels across.
    bool thin = false;
    bool horizontalLine = false;
};

} // namespace

// What a user sees of the scenes the builder makes: the design scene of a case's frontal and
// retracted photo, and the photo rotation scene with its facial guides, in a canvas in a real
// window. The frames are saved for a person to look at.
class TestCaseScenesView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void designSceneShowsFrontalPhotoAndGuides();
    void rotationSceneShowsFacialGuides();

private:
    // Shows the scene, its photo fitted to the canvas and then zoomed out by the factor, once
    // the photos' tiles are in.
    QImage show(const std::shared_ptr<Scene> &scene, const char *name, float zoomOut = 1.0f);
    QPoint itemPoint(const QPointF &scenePoint) const;
    void verifyProbes(const QImage &frame, const QList<Probe> &probes) const;

    CaseScenePhotos m_case;
    QTemporaryDir m_frames{QDir::temp().filePath(QStringLiteral("tst_casescenesview-XXXXXX"))};
    CanvasWindow m_window;
    QPointer<VellumItem> m_canvas;
    QString m_frontal;
    QString m_retracted;
    QString m_rotation;
};

void TestCaseScenesView::initTestCase()
{
    QVERIFY(m_case.create());
    QVERIFY(m_frames.isValid());
    m_frames.setAutoRemove(false);
    qInfo().noquote() << "The frames are saved in" << m_frames.path();
    // The engine makes the application data folder the data root when it starts the library.
    setApplicationDataFolder(m_case.root());
    m_frontal = m_case.addPhoto(QStringLiteral("RequiredFrontal.jpg"), QSize(600, 400), FrontalSkin);
    m_retracted = m_case.addPhoto(QStringLiteral("RequiredRetracted.jpg"), QSize(300, 200), RetractedColor);
    m_rotation = m_case.addPhoto(QStringLiteral("profile.jpg"), QSize(600, 1800), RotationSkin);
    QVERIFY(!m_frontal.isEmpty() && !m_retracted.isEmpty() && !m_rotation.isEmpty());

    QVERIFY2(m_window.create(WindowSize), m_window.error());
    m_canvas = m_window.addCanvas(WindowSize);
    QVERIFY2(m_canvas, m_window.error());
    QCOMPARE(dataRootPath(), m_case.root());
    QVERIFY(CaseScenePhotos::registerHandleImages());
}

void TestCaseScenesView::cleanupTestCase()
{
    delete m_canvas;
    QVERIFY(m_window.destroy());
}

void TestCaseScenesView::cleanup()
{
    QVERIFY(m_window.makeCurrent());
    QCOMPARE(m_window.glContext()->functions()->glGetError(), GLenum(GL_NO_ERROR));
}

QImage TestCaseScenesView::show(const std::shared_ptr<Scene> &scene, const char *name, float zoomOut)
{
    for (const std::shared_ptr<Sprite> &photo : {scene->activeContentLayer()->primaryPhoto(),
                                                 scene->activeContentLayer()->secondaryPhoto()}) {
        if (photo)
            photo->tiledTexture()->coordinator()->waitForTiles();
    }
    m_canvas->drawContext()->activeRenderPanel()->setScene(scene);
    m_canvas->zoomFitToView();
    if (zoomOut != 1.0f)
        m_canvas->zoomAbsolute(m_canvas->zoomValue() * zoomOut, false);
    const QImage frame = m_window.settledFrame();
    if (!frame.isNull())
        frame.save(QDir(m_frames.path()).filePath(QLatin1String(name) + QLatin1String(".png")));
    return frame;
}

QPoint TestCaseScenesView::itemPoint(const QPointF &scenePoint) const
{
    return m_canvas->mapSceneToItem(scenePoint).toPoint();
}

void TestCaseScenesView::verifyProbes(const QImage &frame, const QList<Probe> &probes) const
{
    for (const Probe &probe : probes) {
        const QPoint at = itemPoint(probe.scenePoint);
        QColor shown = frame.pixelColor(at);
        const int reach = probe.thin ? 2 : 0;
        for (int d = -reach; d <= reach && !isNear(shown, probe.color); ++d) {
            const QPoint beside = probe.horizontalLine ? at + QPoint(0, d) : at + QPoint(d, 0);
            shown = frame.pixelColor(beside);
        }
        QVERIFY2(isNear(shown, probe.color),
                 qPrintable(QStringLiteral("%1 at (%2, %3): %4 instead of %5")
                                .arg(QLatin1String(probe.name))
                                .arg(at.x())
                                .arg(at.y())
                                .arg(shown.name(), probe.color.name())));
    }
}

void TestCaseScenesView::designSceneShowsFrontalPhotoAndGuides()
{
    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    const QImage frame = show(builder.buildDesignScene(m_frontal, m_retracted, true), "design");
    QVERIFY(!frame.isNull());

    // The retracted photo lies over the middle of the frontal one, transparent.
    verifyProbes(frame, {
        {"upper frontal photo", QPointF(-60, -120), upperHalf(FrontalSkin)},
        {"lower frontal photo under the retracted one", QPointF(-60, 50), FrontalSkin},
        {"lower frontal photo", QPointF(250, 150), FrontalSkin},
        {"midline", QPointF(0, 150), guideOver(FrontalSkin), true},
        // The lines between the central and the lateral incisors, above the smile curve.
        {"proportion guide, right", QPointF(-137, -150), guideOver(upperHalf(FrontalSkin)), true},
        {"proportion guide, left", QPointF(137, -150), guideOver(upperHalf(FrontalSkin)), true},
    });
}

void TestCaseScenesView::rotationSceneShowsFacialGuides()
{
    const auto calibration = std::make_shared<GMCaseCalibrationInfo>();
    calibration->setMidlineX(40);
    const GMCaseSceneBuilder builder(calibration);
    const QImage frame = show(builder.buildRotationCalibrationScene(m_rotation, true), "rotation", 2.2f);
    QVERIFY(!frame.isNull());

    verifyProbes(frame, {
        {"upper photo", QPointF(-100, -500), upperHalf(RotationSkin)},
        {"lower photo", QPointF(-100, 500), RotationSkin},
        {"midline", QPointF(40, -400), guideOver(upperHalf(RotationSkin)), true},
        {"right eye", QPointF(-160, -400), guideOver(upperHalf(RotationSkin)), true},
        {"left eye", QPointF(240, 400), guideOver(RotationSkin), true},
        {"lip commissure", QPointF(-250, 800), guideOver(RotationSkin), true, true},
        {"pupils", QPointF(-250, 200), guideOver(RotationSkin), true, true},
    });
}

QTEST_MAIN(TestCaseScenesView)
#include "tst_casescenesview.moc"
