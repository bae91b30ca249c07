#include "../../qml/WindowStyle.h"
#include "DesignPageFixture.h"
#include "ViewControllerFixture.h"

#include "GMQmlTypes.h"
#include "controllers/GMRotationCalibrationController.h"

#include "render/VellumItem.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Stroke.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"
#include "tools/TransformManip.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QWheelEvent>

#include <memory>

using namespace LibVellum;
using designpagetest::DesignPage;
using viewcontrollertest::near;
using viewcontrollertest::countNear;

namespace {

constexpr QSize PageSize(1280, 800);
// The shared header bar is a tool bar in the window's primary colour.
const QColor HeaderColour(0x39, 0x39, 0x39);
// A point of the bar that no control covers, between the page's own controls and its next button.
constexpr QPoint HeaderPoint(700, 20);
const QColor FrontalColour(150, 100, 80);
const QColor OutlineColour(64, 224, 208);
// The lower half of the photo, left of the jaw outline, which starts at the photo's centre.
constexpr QPoint PhotoPoint(250, 650);

} // namespace

// The face setup page as the program shows it: the page document with its own controller and
// canvas in an OpenGL window, on a new case without landmarks, so that the wizard runs; then
// the wizard walked to its end by mouse.
class TestRotationPageScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wizardShowsTheJawOutline_data();
    void wizardShowsTheJawOutline();
    void jawOutlineFittedByMouse();
    void acceptingEveryStepBringsBackTheRotationPanel();

private:
    QQuickItem *child(const char *name) const;
    void grab(const QString &name);
    VellumItem *canvas() const;
    std::shared_ptr<Scene> pageScene() const;
    const SceneView &view() const;
    // Ends the view's easing where it is going, as the frames of the next moment would.
    void settleView();
    // Where the move handle of the selected outline's frame stands in the scene.
    Vector2 moveHandle() const;
    // A point of the scene in the window's coordinates, as the canvas shows it now.
    QPoint windowPoint(const Vector2 &scenePoint) const;

    DesignPage m_page;
    std::unique_ptr<QQuickItem> m_pageItem;
    GMRotationCalibrationController *m_controller = nullptr;
    QImage m_frame;
};

void TestRotationPageScreenshot::initTestCase()
{
    prepareControlsWindow();
    gmRegisterQmlTypes();
    QVERIFY(m_page.open());
    QVERIFY(m_page.startCase());
    m_page.activeCase()->setFrontalFaceData(FaceData());
    // The fixture's own canvas stays behind the page; the page brings its own.
    m_page.canvas()->setVisible(false);

    CanvasWindow &window = m_page.window();
    QQmlEngine *engine = window.view()->engine();
    engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), m_page.application());
    engine->rootContext()->setContextProperty(QStringLiteral("DocumentController"), m_page.documents());
    engine->rootContext()->setContextProperty(QStringLiteral("VellumEngine"), window.engine());
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/RotationCalibrationPage.qml")));
    m_pageItem.reset(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(m_pageItem, qPrintable(component.errorString()));
    window.view()->resize(PageSize);
    window.rootItem()->setSize(QSizeF(PageSize));
    m_pageItem->setParentItem(window.rootItem());
    m_pageItem->setSize(QSizeF(PageSize));

    m_controller = m_pageItem->property("controller").value<GMRotationCalibrationController *>();
    QVERIFY(m_controller);
    // The page takes its scene a moment after the canvas is ready.
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->wizardActive(), 10000);
    grab(QStringLiteral("glimora-rotationpage-wizard.png"));
}

void TestRotationPageScreenshot::cleanupTestCase()
{
    m_pageItem.reset();
    QVERIFY(m_page.endCase());
    m_page.close();
}

QQuickItem *TestRotationPageScreenshot::child(const char *name) const
{
    return m_pageItem->findChild<QQuickItem *>(QLatin1String(name));
}

void TestRotationPageScreenshot::grab(const QString &name)
{
    // The selected outline's highlight moves every frame, so the frames never settle: the frame
    // is taken once the photo's tiles have come in.
    const CanvasWindow &window = m_page.window();
    QVERIFY(QTest::qWaitFor(
        [this, &window] {
            m_frame = window.frame().scaled(PageSize);
            return near(m_frame.pixelColor(PhotoPoint), FrontalColour);
        },
        10000));
    const QString saved = QDir::temp().filePath(name);
    m_frame.save(saved);
    qInfo() << "face setup page grabbed to" << saved;
}

VellumItem *TestRotationPageScreenshot::canvas() const
{
    return m_pageItem->property("renderItem").value<VellumItem *>();
}

std::shared_ptr<Scene> TestRotationPageScreenshot::pageScene() const
{
    return canvas()->drawContext()->activeRenderPanel()->scene();
}

const SceneView &TestRotationPageScreenshot::view() const
{
    return canvas()->drawContext()->activeRenderPanel()->view();
}

void TestRotationPageScreenshot::settleView()
{
    canvas()->drawContext()->changeActiveView([](SceneView &eased) {
        eased.setZoom(eased.targetZoom(), false);
        eased.setPosition(eased.targetPosition(), false);
    });
    m_page.window().frame();
}

Vector2 TestRotationPageScreenshot::moveHandle() const
{
    const SceneLock lock(pageScene());
    const SceneElement::List frames = pageScene()->activeContentLayer()->manipLayer()->children();
    for (const SceneElement::Pointer &part : frames.isEmpty() ? SceneElement::List() : frames.constFirst()->children()) {
        const auto handle = std::dynamic_pointer_cast<ControlPointVersioned>(part);
        if (handle && handle->userData() == TransformManip::MoveHandle)
            return handle->position();
    }
    return {};
}

QPoint TestRotationPageScreenshot::windowPoint(const Vector2 &scenePoint) const
{
    return canvas()->mapToScene(canvas()->mapSceneToItem(QPointF(scenePoint.x, scenePoint.y))).toPoint();
}

void TestRotationPageScreenshot::wizardShowsTheJawOutline_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("header bar") << HeaderPoint << HeaderColour;
    QTest::newRow("frontal photo") << PhotoPoint << FrontalColour;
    QTest::newRow("bottom panel") << QPoint(100, 760) << QColor(0xf2, 0xf2, 0xf2);
}

void TestRotationPageScreenshot::wizardShowsTheJawOutline()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);
    const QColor seen = m_frame.pixelColor(point);
    QVERIFY2(near(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
    // The jaw template is drawn in the outline colour on the canvas.
    QVERIFY(countNear(m_frame, QRect(0, 56, PageSize.width(), 640), OutlineColour) > 100);
    QVERIFY(child("wizardPanel")->isVisible());
    QVERIFY(!child("rotationPanel")->isVisible());
    QVERIFY(!child("nextButton")->isEnabled());
}

// As a user fits the jaw: the wheel zooms out until the frame's move handle, which starts below
// the canvas, shows; the handle drags the outline onto the jaw; the fit button brings the photo
// back as it was.
void TestRotationPageScreenshot::jawOutlineFittedByMouse()
{
    QVERIFY(m_controller->canZoom());
    settleView();
    const float fitted = view().targetZoom();
    const Vector2 fittedPosition = view().targetPosition();
    const std::shared_ptr<Stroke> jaw = m_controller->featureStrokes().value(FaceFeature::Jawline);
    QVERIFY(jaw);
    QQuickWindow *window = m_page.window().view();
    const QRectF shown = canvas()->mapRectToScene(canvas()->boundingRect()).adjusted(20, 20, -20, -20);
    const QPointF centre = shown.center();
    for (int notch = 0; notch < 200 && !shown.contains(windowPoint(moveHandle())); ++notch) {
        QWheelEvent wheel(centre, window->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
        settleView();
    }
    // Zoom counts the scene's units a pixel spans: the photo went further away.
    QVERIFY2(view().targetZoom() > fitted * 1.05f, qPrintable(QString::number(view().targetZoom())));
    const QPoint from = windowPoint(moveHandle());
    QVERIFY(shown.contains(from));

    Vector2 before;
    {
        const SceneLock lock(pageScene());
        jaw->worldTransform();
        before = jaw->mapToScene(jaw->path()->boundingBox().center);
    }
    const QPoint to = from + QPoint(100, -120);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    m_page.window().frame();
    for (int step = 1; step <= 6; ++step) {
        QTest::mouseMove(window, from + (to - from) * step / 6);
        m_page.window().frame();
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    m_page.window().frame();
    const QPointF dragged = canvas()->mapItemToScene(canvas()->mapFromScene(to))
                            - canvas()->mapItemToScene(canvas()->mapFromScene(from));
    {
        const SceneLock lock(pageScene());
        jaw->worldTransform();
        const Vector2 moved = jaw->mapToScene(jaw->path()->boundingBox().center) - before;
        QVERIFY2(qAbs(moved.x - dragged.x()) < 2.0 && qAbs(moved.y - dragged.y()) < 2.0,
                 qPrintable(QStringLiteral("moved by (%1, %2), dragged by (%3, %4)")
                                .arg(moved.x).arg(moved.y).arg(dragged.x()).arg(dragged.y())));
        QCOMPARE(pageScene()->selection(), SceneElement::List{jaw});
    }

    QQuickItem *fit = child("fitButton");
    QVERIFY(fit);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      fit->mapToScene(QPointF(fit->width() / 2, fit->height() / 2)).toPoint());
    QCOMPARE(view().targetZoom(), fitted);
    QCOMPARE(view().targetPosition(), fittedPosition);
    settleView();
}

void TestRotationPageScreenshot::acceptingEveryStepBringsBackTheRotationPanel()
{
    QQuickItem *accept = child("acceptStepButton");
    QVERIFY(accept);
    for (int step = 0; step < 4; ++step) {
        QCOMPARE(m_controller->currentWizardStep().value(QStringLiteral("index")).toInt(), step);
        const QPointF centre = accept->mapToScene(QPointF(accept->width() / 2, accept->height() / 2));
        QTest::mouseClick(m_page.window().view(), Qt::LeftButton, {}, centre.toPoint());
    }
    QVERIFY(!m_controller->wizardActive());
    QVERIFY(child("rotationPanel")->isVisible());
    QVERIFY(child("nextButton")->isEnabled());
    grab(QStringLiteral("glimora-rotationpage-levelled.png"));
    // All four fitted outlines stay drawn.
    QVERIFY(countNear(m_frame, QRect(0, 56, PageSize.width(), 640), OutlineColour) > 200);
}

QTEST_MAIN(TestRotationPageScreenshot)
#include "tst_rotationpagescreenshot.moc"
