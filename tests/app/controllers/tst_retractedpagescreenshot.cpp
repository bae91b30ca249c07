#include "PageScreenshotFixture.h"

#include "controllers/GMRetractedMatchController.h"
#include "storage/GMCaseCalibrationInfo.h"

#include "render/VellumItem.h"
#include "scene/CalibrationLine.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QTest>

using pagescreenshottest::FrontalColour;
using pagescreenshottest::PageSize;

namespace {

// The generated photos are lighter in their upper half.
const QColor FrontalUpperColour = FrontalColour.lighter(130);
const QColor RetractedColour(40, 60, 160);
// The shared header bar is a tool bar in the window's primary colour.
const QColor HeaderColour(0x39, 0x39, 0x39);
// A point of the bar that no control covers, between the page's own controls and its next button.
constexpr QPoint HeaderPoint(700, 20);
const QColor Accent(0x7b, 0xd1, 0xe5);
// The bottom panel is white at its top and drawn at 0.92 opacity over the photo.
constexpr double PanelOpacity = 0.92;

QColor panelOver(const QColor &under)
{
    const auto mix = [](int below) { return qRound(255 * PanelOpacity + below * (1 - PanelOpacity)); };
    return QColor(mix(under.red()), mix(under.green()), mix(under.blue()));
}

} // namespace


// The retracted-photo page as the program shows it: the page document with its own controller
// and canvas in an OpenGL window, on a new case of a signed-in user with generated photos.
class TestRetractedPageScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageShowsTheRetractedPhoto_data();
    void pageShowsTheRetractedPhoto();
    void matchShowsTheRetractedPhotoOverTheFrontal_data();
    void matchShowsTheRetractedPhotoOverTheFrontal();
    void mouseDragsTheLinesEnd();

private:
    // A point of the page's item of that name, at (dx, dy) from its top left corner.
    QPoint pointOf(const QString &objectName, qreal dx, qreal dy) const;

    pagescreenshottest::PageWindow m_pageWindow;
    std::unique_ptr<QQuickItem> m_page;
    GMRetractedMatchController *m_controller = nullptr;
    LibVellum::VellumItem *m_canvas = nullptr;
    std::shared_ptr<LibVellum::CalibrationLine> m_line;
    QImage m_lineFrame;
    QImage m_matchFrame;
    // Where the bottom panel's parts lie in the first step.
    QPoint m_linePanelTop;
    QPoint m_lineAcceptButton;
};

void TestRetractedPageScreenshot::initTestCase()
{
    QVERIFY(m_pageWindow.open());
    QVERIFY(CaseScenePhotos::registerHandleImages());
    m_page = m_pageWindow.loadPage(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/RetractedPhotoCalibration.qml"));
    QVERIFY(m_page);

    m_controller = m_page->property("controller").value<GMRetractedMatchController *>();
    QVERIFY(m_controller);
    m_canvas = m_page->property("renderItem").value<LibVellum::VellumItem *>();
    LibVellum::VellumItem *canvas = m_canvas;
    QVERIFY(canvas);
    QTRY_VERIFY_WITH_TIMEOUT(canvas->drawContext() && canvas->drawContext()->activeRenderPanel()->scene(), 10000);
    m_lineFrame = m_pageWindow.grab(QStringLiteral("glimora-retractedline.png"));
    QVERIFY(!m_lineFrame.isNull());
    m_linePanelTop = pointOf(QStringLiteral("bottomPanel"), 24, 6);
    m_lineAcceptButton = pointOf(QStringLiteral("acceptButton"), 4, 4);

    // The line is accepted where it lies, and the frontal one is laid a hundred units lower:
    // the retracted photo moves down, neither turned nor scaled, and is shown opaque.
    QVERIFY(QMetaObject::invokeMethod(m_page.get(), "acceptRetractedLine"));
    QCOMPARE(m_controller->step(), 1);
    const QLineF retractedLine = m_pageWindow.documents()->activeCaseFile()->calibrationInfo()->secondaryMatchLine();
    QVERIFY(!retractedLine.isNull());
    const std::shared_ptr<LibVellum::Scene> scene = canvas->drawContext()->activeRenderPanel()->scene();
    std::shared_ptr<LibVellum::CalibrationLine> &line = m_line;
    {
        const SceneLock lock(scene);
        const LibVellum::SceneElement::List lines =
            scene->activeContentLayer()->childrenOfType(LibVellum::CalibrationLineType);
        QVERIFY(!lines.isEmpty());
        line = std::static_pointer_cast<LibVellum::CalibrationLine>(lines.constFirst());
    }
    const QLineF frontalLine = retractedLine.translated(0, 100);
    line->startHandle()->setPosition(Vector2(float(frontalLine.x1()), float(frontalLine.y1())));
    line->endHandle()->setPosition(Vector2(float(frontalLine.x2()), float(frontalLine.y2())));
    m_controller->setSecondaryPhotoAlpha(1.0);
    m_matchFrame = m_pageWindow.grab(QStringLiteral("glimora-retractedmatch.png"));
    QVERIFY(!m_matchFrame.isNull());
}

void TestRetractedPageScreenshot::cleanupTestCase()
{
    m_page.reset();
    QVERIFY(m_pageWindow.close());
}

QPoint TestRetractedPageScreenshot::pointOf(const QString &objectName, qreal dx, qreal dy) const
{
    const auto *item = m_page->findChild<QQuickItem *>(objectName);
    return item ? item->mapToScene(QPointF(dx, dy)).toPoint() : QPoint(-1, -1);
}

void TestRetractedPageScreenshot::pageShowsTheRetractedPhoto_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("header bar") << HeaderPoint << HeaderColour;
    // The retracted photo alone, its width filling the canvas.
    QTest::newRow("retracted photo") << pointOf(QStringLiteral("canvas"), 100, 550) << RetractedColour;
    QTest::newRow("bottom panel") << m_linePanelTop << panelOver(RetractedColour);
    QTest::newRow("accept button") << m_lineAcceptButton << Accent;
}

void TestRetractedPageScreenshot::pageShowsTheRetractedPhoto()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);
    const QColor seen = m_lineFrame.pixelColor(point);
    QVERIFY2(nearColour(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
}

void TestRetractedPageScreenshot::matchShowsTheRetractedPhotoOverTheFrontal_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    // The frontal photo's width fills the canvas around its centre, 0.64 pixels a unit; the
    // retracted photo, 192 × 128 pixels, lies 64 pixels below the canvas's centre.
    QTest::newRow("frontal photo") << pointOf(QStringLiteral("canvas"), 100, 500) << FrontalColour;
    QTest::newRow("frontal photo above the retracted") << pointOf(QStringLiteral("canvas"), 640, 300)
                                                       << FrontalUpperColour;
    QTest::newRow("retracted photo moved down") << pointOf(QStringLiteral("canvas"), 640, 470) << RetractedColour;
    QTest::newRow("bottom panel") << pointOf(QStringLiteral("bottomPanel"), 24, 6) << panelOver(FrontalColour);
    QTest::newRow("back button") << pointOf(QStringLiteral("stepBackButton"), 4, 4) << Accent;
}

void TestRetractedPageScreenshot::matchShowsTheRetractedPhotoOverTheFrontal()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);
    const QColor seen = m_matchFrame.pixelColor(point);
    QVERIFY2(nearColour(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
}

// The user drags an end of the frontal line: the line follows and the retracted photo with it.
void TestRetractedPageScreenshot::mouseDragsTheLinesEnd()
{
    const Vector2 end = m_line->endPoint();
    const QPointF from = m_canvas->mapToScene(m_canvas->mapSceneToItem(QPointF(end.x, end.y)));
    const QPoint start = from.toPoint();
    const QPoint target = start + QPoint(0, 64);
    QQuickWindow *window = m_pageWindow.window().view();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(window, start + QPoint(0, 16 * step));
        m_pageWindow.window().frame();
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, target);
    m_pageWindow.window().frame();

    // 64 pixels are 100 units at the fitted zoom: the line turns about its other end.
    QTRY_VERIFY(std::abs(m_line->endPoint().y - (end.y + 100.0f)) < 3.0f);
    const std::shared_ptr<GMCaseCalibrationInfo> calibration =
        m_pageWindow.documents()->activeCaseFile()->calibrationInfo();
    QVERIFY(calibration->secondaryRotation() > 1.0f);
}

QTEST_MAIN(TestRetractedPageScreenshot)

#include "tst_retractedpagescreenshot.moc"
