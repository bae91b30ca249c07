#include "PageScreenshotFixture.h"

#include "GMManipulatorTextures.h"
#include "controllers/GMDesignController.h"
#include "controllers/GMObjectPropertyController.h"
#include "storage/GMCaseCalibrationInfo.h"

#include "render/VellumItem.h"
#include "scene/BasicTextVersioned.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Path.h"
#include "scene/RulerDimension.h"
#include "scene/Scene.h"
#include "scene/ScaleCaliper.h"
#include "tools/ScaleCalibrationTool.h"
#include "tools/ToolManager.h"

#include <QAbstractItemModel>
#include <QLineF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using pagescreenshottest::FrontalColour;
using pagescreenshottest::PageSize;

// The shared header bar is a tool bar in the window's primary colour.
const QColor HeaderColour(0x39, 0x39, 0x39);
// A point of the bar that no control covers, between the page's own controls and its next button.
constexpr QPoint HeaderPoint(700, 20);
const QColor ThemeBackground(0x39, 0x39, 0x39);
const QColor Accent(0x7b, 0xd1, 0xe5);

QColor blended(const QColor &top, const QColor &under, double opacity)
{
    const auto mix = [opacity](int a, int b) { return qRound(a * opacity + b * (1 - opacity)); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

// The measure tool's pins: cyan while calibrating, yellow on the ruler.
const QColor ScalePinColour(0x67, 0xfd, 0xf7);
const QColor RulerPinColour(0xfa, 0xc8, 0x3c);

// Where a pin's upright stem stands in the frame, in window pixels: over the rows from top to
// bottom, the mean of each row's centre of the pin's colour between left and right, taking only
// rows where that colour is a narrow line over the photo (not the caliper's bar, not a blend
// with other colours). NaN when no row shows a stem.
double stemColumn(const QImage &frame, const QColor &pin, int left, int right, int top, int bottom)
{
    const QColor &ground = FrontalColour;
    const double dr = pin.red() - ground.red();
    const double dg = pin.green() - ground.green();
    const double db = pin.blue() - ground.blue();
    const double span = dr * dr + dg * dg + db * db;
    double sum = 0.0;
    int rows = 0;
    for (int y = top; y <= bottom; ++y) {
        double weight = 0.0;
        double moment = 0.0;
        int width = 0;
        for (int x = left; x <= right; ++x) {
            const QColor seen = frame.pixelColor(x, y);
            const double sr = seen.red() - ground.red();
            const double sg = seen.green() - ground.green();
            const double sb = seen.blue() - ground.blue();
            const double share = std::clamp((sr * dr + sg * dg + sb * db) / span, 0.0, 1.0);
            const double off = std::hypot(sr - share * dr, sg - share * dg, sb - share * db);
            if (share < 0.1 || off > 30.0)
                continue;
            weight += share;
            moment += share * (x + 0.5);
            ++width;
        }
        if (weight >= 0.8 && width <= 6) {
            sum += moment / weight;
            ++rows;
        }
    }
    return rows > 0 ? sum / rows : qQNaN();
}

} // namespace

// The design page as the program shows it: the page document with its own controller and
// canvas in an OpenGL window, on a new case of a signed-in user with generated photos.
class TestDesignPageScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageShowsTheNewCase_data();
    void pageShowsTheNewCase();
    void toolsAndActionsShowTheirPictures_data();
    void toolsAndActionsShowTheirPictures();
    void backspaceRunsTheSelectToolsDelete();
    void barsFollowTheActiveTool();
    void calibrationControlsStayBesideTheCaliper();
    void wheelZoomsByItsAngle_data();
    void wheelZoomsByItsAngle();
    void millimetresMeasureTheCalibratedSpan_data();
    void millimetresMeasureTheCalibratedSpan();

private:
    // Drags the measure tool's pin whose handle stands at handle (a scene point) sideways by the
    // mouse until its stem stands over mark (a window point); false when it cannot.
    bool dragPinOnto(const QPointF &handle, const QColor &pin, const QPointF &mark);
    // The window point where the pin of the handle at a scene point shows its stem.
    QPointF stemOf(const QPointF &handle, const QColor &pin);
    LibVellum::VellumItem *canvas() const;

    pagescreenshottest::PageWindow m_window;
    std::unique_ptr<QQuickItem> m_page;
    QImage m_frame;
};

void TestDesignPageScreenshot::initTestCase()
{
    QVERIFY(m_window.open());
    m_page = m_window.loadPage(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/MainEditorPage.qml"));
    QVERIFY(m_page);

    auto *controller = m_page->property("controller").value<GMDesignController *>();
    QVERIFY(controller);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->currentSceneId().isEmpty(), 10000);
    m_frame = m_window.grab(QStringLiteral("glimora-designpage.png"));
    QVERIFY(!m_frame.isNull());
}

void TestDesignPageScreenshot::cleanupTestCase()
{
    m_page.reset();
    QVERIFY(m_window.close());
}

void TestDesignPageScreenshot::pageShowsTheNewCase_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("header bar") << HeaderPoint << HeaderColour;
    QTest::newRow("tool column") << QPoint(38, 600) << ThemeBackground;
    // The select tool is active once the scene is shown.
    QTest::newRow("select tool checked") << QPoint(20, 100) << blended(Accent, ThemeBackground, 0.9);
    QTest::newRow("bottom panel") << QPoint(640, 700) << ThemeBackground;
    QTest::newRow("current variation") << QPoint(14, 656) << Accent.lighter(110);
    // The lower part of the view, below the lips' guide and beside the midline.
    QTest::newRow("frontal photo") << QPoint(300, 500) << FrontalColour;
}

void TestDesignPageScreenshot::pageShowsTheNewCase()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);
    const QColor seen = m_frame.pixelColor(point);
    QVERIFY2(nearColour(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
}

// The tool tiles show their light pictures, also on the chosen tile's accent, and the actions,
// which stand over the photo, a dark ground of their own. Points are in the tile, whose picture
// lies 4 in from its edges.
void TestDesignPageScreenshot::toolsAndActionsShowTheirPictures_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("light");

    QTest::newRow("arrow of the chosen select tool") << QStringLiteral("toolButton0") << QPoint(26, 32) << true;
    QTest::newRow("tooth of the simulation tool") << QStringLiteral("toolButton4") << QPoint(26, 28) << true;
    QTest::newRow("ground of the first action") << QStringLiteral("action0") << QPoint(5, 5) << false;
}

void TestDesignPageScreenshot::toolsAndActionsShowTheirPictures()
{
    QFETCH(QString, button);
    QFETCH(QPoint, point);
    QFETCH(bool, light);

    const QQuickItem *item = findVisualItem(m_page.get(), button);
    QVERIFY(item);
    const QColor seen = m_frame.pixelColor(item->mapToScene(point).toPoint());
    const int lightest = qMax(seen.red(), qMax(seen.green(), seen.blue()));
    const int darkest = qMin(seen.red(), qMin(seen.green(), seen.blue()));
    QVERIFY2(light ? darkest >= 230 : lightest <= 90, qPrintable(QStringLiteral("saw %1").arg(seen.name())));
}

// Backspace runs the select tool's third action, its delete, which refreshes that row.
void TestDesignPageScreenshot::backspaceRunsTheSelectToolsDelete()
{
    auto *actions = m_page->findChild<QAbstractItemModel *>(QStringLiteral("actionModel"));
    QVERIFY(actions);
    QCOMPARE(actions->property("activeToolIndex").toInt(), 0);
    QSignalSpy refreshed(actions, &QAbstractItemModel::dataChanged);
    m_page->forceActiveFocus();
    QTest::keyClick(m_window.window().view(), Qt::Key_Backspace);
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(refreshed.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(refreshed.at(0).at(1).toModelIndex().row(), 2);
}

// The tool bar checks the canvas's active tool and the action column shows that tool's actions,
// one button each, also after the user chose another tool.
void TestDesignPageScreenshot::barsFollowTheActiveTool()
{
    const auto *toolBar = m_page->findChild<QQuickItem *>(QStringLiteral("toolBar"));
    const auto *actionBar = m_page->findChild<QQuickItem *>(QStringLiteral("contextActions"));
    const auto *actions = m_page->findChild<QAbstractItemModel *>(QStringLiteral("actionModel"));
    QVERIFY(toolBar && actionBar && actions);
    const auto actionButtons = [actionBar] {
        int buttons = 0;
        for (const QQuickItem *child : actionBar->childItems())
            buttons += child->objectName().startsWith(QLatin1String("action")) ? 1 : 0;
        return buttons;
    };

    QCOMPARE(toolBar->property("checkedIndex").toInt(), 0);
    QVERIFY(actions->rowCount() > 0);
    QVERIFY(actionBar->isVisible());
    QCOMPARE(actionButtons(), actions->rowCount());

    QMetaObject::invokeMethod(m_page.get(), "chooseTool", Q_ARG(QVariant, 1));
    QCOMPARE(toolBar->property("checkedIndex").toInt(), 1);
    QCOMPARE(actions->property("activeToolIndex").toInt(), 1);
    QTRY_COMPARE(actionButtons(), actions->rowCount());
}

// Calibrating: the length controls start at the length the case stores, stand below the
// caliper's ruler and not over the appearance bar, stay there when the caliper is dragged and
// when the view zooms, and their accept stores the caliper's span.
void TestDesignPageScreenshot::calibrationControlsStayBesideTheCaliper()
{
    auto *controller = m_page->property("controller").value<GMDesignController *>();
    auto *canvas = m_page->findChild<LibVellum::VellumItem *>(QStringLiteral("canvas"));
    auto *caliper = m_page->findChild<QQuickItem *>(QStringLiteral("caliper"));
    const auto *appearance = m_page->findChild<QQuickItem *>(QStringLiteral("appearanceControls"));
    QVERIFY(controller && canvas && caliper && appearance);
    const auto *row = caliper->findChild<QQuickItem *>(QStringLiteral("row"));
    auto *accept = caliper->findChild<QQuickItem *>(QStringLiteral("acceptButton"));
    QVERIFY(row && accept);
    auto *tool = qobject_cast<LibVellum::ScaleCalibrationTool *>(
        canvas->toolManager()->toolAt(LibVellum::ToolManager::MeasureRow).get());
    QVERIFY(tool);

    QMetaObject::invokeMethod(m_page.get(), "chooseTool", Q_ARG(QVariant, 3));
    QVERIFY(controller->scaleCalibrationMode());
    QVERIFY(caliper->isVisible());
    QVERIFY(tool->caliper());
    QCOMPARE(caliper->property("scaleDistanceMM").toDouble(), 10.0);

    // The row's top centre stands 100 below the middle of the ruler as the canvas shows it.
    const auto rowBesideRuler = [&] {
        const QPointF p1 = canvas->mapSceneToItem(controller->scaleP1());
        const QPointF p2 = canvas->mapSceneToItem(controller->scaleP2());
        const double angle = std::atan2(p2.y() - p1.y(), p2.x() - p1.x());
        const QPointF expected = (p1 + p2) / 2 + QPointF(-std::sin(angle), std::cos(angle)) * 100;
        const QPointF topCentre = row->mapToItem(canvas, QPointF(row->width() / 2, 0));
        return QLineF(topCentre, expected).length() < 0.5;
    };
    QVERIFY(row->width() > 0);
    QVERIFY(rowBesideRuler());
    const QRectF rowArea = row->mapRectToItem(m_page.get(), row->boundingRect());
    const QRectF appearanceArea = appearance->mapRectToItem(m_page.get(), appearance->boundingRect());
    QVERIFY2(!rowArea.intersects(appearanceArea), "the length controls cover the appearance bar");
    QVERIFY(canvas->mapRectToItem(m_page.get(), canvas->boundingRect()).contains(rowArea));
    QVERIFY(!m_window.grab(QStringLiteral("glimora-designpage-calibrating.png")).isNull());

    // A drag of the bar moves the whole caliper; the controls go with it.
    const QPointF startP1 = controller->scaleP1();
    const std::shared_ptr<LibVellum::Path> bar = tool->caliper()->path();
    const Vector2 barMiddle = (bar->pointAt(0) + bar->pointAt(1)) * 0.5f;
    const QPoint grip = canvas->mapToScene(canvas->mapSceneToItem(QPointF(barMiddle.x, barMiddle.y))).toPoint();
    const QPoint offset(60, 40);
    QQuickView *view = m_window.window().view();
    QTest::mousePress(view, Qt::LeftButton, {}, grip);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(view, grip + offset * step / 4);
    QTest::mouseRelease(view, Qt::LeftButton, {}, grip + offset);
    const auto moved = [&] {
        return canvas->mapSceneToItem(controller->scaleP1()) - canvas->mapSceneToItem(startP1);
    };
    QTRY_VERIFY2(QLineF(moved(), QPointF(offset)).length() < 2,
                 qPrintable(QStringLiteral("the caliper moved by %1, %2").arg(moved().x()).arg(moved().y())));
    QVERIFY(rowBesideRuler());

    canvas->zoomRelative(0.8f, false);
    QVERIFY(rowBesideRuler());

    const QLineF span(controller->scaleP1(), controller->scaleP2());
    QTest::mouseClick(view, Qt::LeftButton, {}, accept->mapToScene(accept->boundingRect().center()).toPoint());
    QVERIFY(!controller->scaleCalibrationMode());
    const std::shared_ptr<GMCaseCalibrationInfo> calibration =
        m_window.documents()->activeCaseFile()->calibrationInfo();
    QVERIFY(calibration->isCalibrationSet());
    QCOMPARE(calibration->scaleCalibrationMeasure(0).line, span);
    QCOMPARE(calibration->scaleCalibrationMeasure(0).distMM, 10.0f);

    // Calibrated, the tool is a ruler, and a measure taken with it reads the ruler's span in
    // millimetres.
    const std::shared_ptr<LibVellum::ScaleCaliper> ruler = tool->caliper();
    QVERIFY(ruler && ruler->mode() == LibVellum::ScaleCalibrationTool::RulerMode);
    const double rulerMillimetres =
        (ruler->firstHandlePosition() - ruler->secondHandlePosition()).length() * 10.0 / span.length();
    ruler->addDimension();
    const auto measureText = [canvas] {
        const LibVellum::LockedScene scene = canvas->lockedScene();
        for (const auto &child : scene->activeContentLayer()->measuresLayer()->children()) {
            if (const auto dimension = std::dynamic_pointer_cast<LibVellum::RulerDimension>(child))
                return dimension->label()->textString();
        }
        return QString();
    };
    QTRY_VERIFY2(std::abs(measureText().toDouble() - rulerMillimetres) < 0.1,
                 qPrintable(QStringLiteral("the measure reads \"%1\" over %2 mm").arg(measureText()).arg(rulerMillimetres)));
}

// A turn of the wheel zooms by 1 - (its angle in degrees / 360): about 4 % for a notch of 15
// degrees, in, away from the user, and out, towards the user.
void TestDesignPageScreenshot::wheelZoomsByItsAngle_data()
{
    QTest::addColumn<int>("angleDelta");
    QTest::addColumn<double>("factor");

    QTest::newRow("notch away from the user") << 120 << 1.0 - 15.0 / 360.0;
    QTest::newRow("notch towards the user") << -120 << 1.0 + 15.0 / 360.0;
    QTest::newRow("half a notch of a fine wheel") << 60 << 1.0 - 7.5 / 360.0;
}

void TestDesignPageScreenshot::wheelZoomsByItsAngle()
{
    QFETCH(int, angleDelta);
    QFETCH(double, factor);
    LibVellum::VellumItem *item = canvas();
    QVERIFY(item);
    item->zoomAbsolute(1.0f, false);
    const float before = item->zoomValue();
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QQuickView *view = m_window.window().view();
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, angleDelta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    const double seen = double(item->zoomValue()) / double(before);
    QVERIFY2(std::abs(seen - factor) < 1e-4, qPrintable(QStringLiteral("zoomed by %1").arg(seen, 0, 'f', 5)));
}

LibVellum::VellumItem *TestDesignPageScreenshot::canvas() const
{
    return m_page->findChild<LibVellum::VellumItem *>(QStringLiteral("canvas"));
}

QPointF TestDesignPageScreenshot::stemOf(const QPointF &handle, const QColor &pin)
{
    const QImage frame = m_window.window().settledFrame();
    const QPointF at = canvas()->mapToScene(canvas()->mapSceneToItem(handle));
    const int x = qRound(at.x());
    const int y = qRound(at.y());
    return QPointF(stemColumn(frame, pin, x - 40, x + 40, y + 45, y + 98), at.y());
}

bool TestDesignPageScreenshot::dragPinOnto(const QPointF &handle, const QColor &pin, const QPointF &mark)
{
    QQuickView *view = m_window.window().view();
    // Under the loupe a handle follows the pointer more slowly: each drag learns by how much.
    double follows = 1.0;
    QPointF at = handle;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QPointF stem = stemOf(at, pin);
        if (qIsNaN(stem.x()))
            return false;
        const double error = mark.x() - stem.x();
        if (std::abs(error) < 0.75)
            return true;
        const int move = qRound(error / follows) != 0 ? qRound(error / follows) : (error > 0 ? 1 : -1);
        // Taken by its ring, above the caliper's bar.
        const QPoint grip(qRound(stem.x()), qRound(stem.y()) + 5);
        const QPointF before = canvas()->mapSceneToItem(at);
        QTest::mousePress(view, Qt::LeftButton, {}, grip);
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(view, grip + QPoint(move * step / 4, 0));
            m_window.window().frame();
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, grip + QPoint(move, 0));
        m_window.window().frame();
        const LibVellum::ScaleCalibrationTool *tool = qobject_cast<LibVellum::ScaleCalibrationTool *>(
            canvas()->toolManager()->toolAt(LibVellum::ToolManager::MeasureRow).get());
        const std::shared_ptr<LibVellum::ScaleCaliper> caliper = tool ? tool->caliper() : nullptr;
        if (!caliper)
            return false;
        const Vector2 first = caliper->secondHandlePosition();
        const Vector2 second = caliper->firstHandlePosition();
        const QPointF moved = QLineF(handle, QPointF(first.x, first.y)).length() < QLineF(handle, QPointF(second.x, second.y)).length()
            ? QPointF(first.x, first.y)
            : QPointF(second.x, second.y);
        const double shift = canvas()->mapSceneToItem(moved).x() - before.x();
        if (std::abs(shift) > 0.5)
            follows = std::clamp(shift / move, 0.1, 1.0);
        at = moved;
    }
    return false;
}

// Millimetres that measure: at each zoom, the scale pins are lined up by mouse over two marks
// of the photo and their span accepted as 17 mm; the ruler's pins lined up over the same marks
// then measure 17 mm, and a selected central reads its outline's width at the scale the marks
// give.
void TestDesignPageScreenshot::millimetresMeasureTheCalibratedSpan_data()
{
    QTest::addColumn<float>("zoom");

    QTest::newRow("zoom 1") << 1.0f;
    QTest::newRow("zoomed in") << 0.4f;
    QTest::newRow("zoomed out") << 1.2f;
}

void TestDesignPageScreenshot::millimetresMeasureTheCalibratedSpan()
{
    QFETCH(float, zoom);
    constexpr float Millimetres = 17.0f;
    auto *controller = m_page->property("controller").value<GMDesignController *>();
    LibVellum::VellumItem *item = canvas();
    auto *lengthControls = m_page->findChild<QQuickItem *>(QStringLiteral("caliper"));
    QVERIFY(controller && item && lengthControls);
    auto *accept = lengthControls->findChild<QQuickItem *>(QStringLiteral("acceptButton"));
    auto *tool = qobject_cast<LibVellum::ScaleCalibrationTool *>(
        item->toolManager()->toolAt(LibVellum::ToolManager::MeasureRow).get());
    QVERIFY(accept && tool);
    QQuickView *view = m_window.window().view();
    // The handle images as the program registers them when its window first draws.
    GMManipulatorTextures::registerAll();

    item->zoomAbsolute(zoom, false);
    QVERIFY(!m_window.window().settledFrame().isNull());
    // Two marks on the photo below the mouth, 300 window pixels apart.
    const QPointF middle(item->width() / 2, item->height() / 2 + 100);
    const QPointF leftMark = item->mapToScene(middle - QPointF(150, 0));
    const QPointF rightMark = item->mapToScene(middle + QPointF(150, 0));
    const double markSpan =
        QLineF(item->mapItemToScene(middle - QPointF(150, 0)), item->mapItemToScene(middle + QPointF(150, 0))).length();

    QMetaObject::invokeMethod(m_page.get(), "chooseTool", Q_ARG(QVariant, 3));
    QVERIFY(QMetaObject::invokeMethod(controller, "requestCalibrateScale"));
    QVERIFY(controller->scaleCalibrationMode());
    std::shared_ptr<LibVellum::ScaleCaliper> caliper = tool->caliper();
    QVERIFY(caliper && caliper->mode() != LibVellum::ScaleCalibrationTool::RulerMode);
    lengthControls->setProperty("scaleDistanceMM", double(Millimetres));
    // The pins start 20 window pixels inside the marks; the user drags them out onto them.
    const QPointF leftStart = item->mapItemToScene(middle - QPointF(130, 0));
    const QPointF rightStart = item->mapItemToScene(middle + QPointF(130, 0));
    caliper->moveSecondHandle(Vector2(float(leftStart.x()), float(leftStart.y())), true);
    caliper->moveFirstHandle(Vector2(float(rightStart.x()), float(rightStart.y())), true);
    m_window.window().frame();
    QVERIFY2(dragPinOnto(leftStart, ScalePinColour, leftMark), "the left scale pin was not lined up");
    QVERIFY2(dragPinOnto(rightStart, ScalePinColour, rightMark), "the right scale pin was not lined up");
    QTest::mouseClick(view, Qt::LeftButton, {}, accept->mapToScene(accept->boundingRect().center()).toPoint());
    QVERIFY(!controller->scaleCalibrationMode());

    const GMCaseCalibrationInfo::ScaleMeasure measure =
        m_window.documents()->activeCaseFile()->calibrationInfo()->scaleCalibrationMeasure(0);
    QCOMPARE(measure.distMM, Millimetres);
    QVERIFY2(std::abs(measure.line.length() - markSpan) <= 0.01 * markSpan,
             qPrintable(QStringLiteral("calibrated over %1 units between marks %2 apart").arg(measure.line.length()).arg(markSpan)));

    // The ruler's pins over the same marks.
    const std::shared_ptr<LibVellum::ScaleCaliper> ruler = tool->caliper();
    QVERIFY(ruler && ruler->mode() == LibVellum::ScaleCalibrationTool::RulerMode);
    ruler->moveSecondHandle(Vector2(float(leftStart.x()), float(leftStart.y())), true);
    ruler->moveFirstHandle(Vector2(float(rightStart.x()), float(rightStart.y())), true);
    m_window.window().frame();
    QVERIFY2(dragPinOnto(leftStart, RulerPinColour, leftMark), "the left ruler pin was not lined up");
    QVERIFY2(dragPinOnto(rightStart, RulerPinColour, rightMark), "the right ruler pin was not lined up");
    ruler->addDimension();
    m_window.window().frame();
    double measured = 0.0;
    {
        const LibVellum::LockedScene scene = item->lockedScene();
        for (const auto &child : scene->activeContentLayer()->measuresLayer()->children()) {
            if (const auto dimension = std::dynamic_pointer_cast<LibVellum::RulerDimension>(child))
                measured = dimension->label()->textString().toDouble();
        }
    }
    QVERIFY2(std::abs(measured - Millimetres) <= 0.01 * Millimetres,
             qPrintable(QStringLiteral("the measure across the calibrated span reads %1").arg(measured)));

    // A central's width, at the scale of the marks.
    std::shared_ptr<LibVellum::Stroke> central;
    {
        const LibVellum::LockedScene scene = item->lockedScene();
        const std::shared_ptr<LibVellum::ContentLayer> content = scene->activeContentLayer();
        const std::shared_ptr<LibVellum::DesignLayer> design =
            content->designLayers().value(content->activeDesignLayerIndex());
        for (const auto &child : design ? design->children() : LibVellum::SceneElement::List()) {
            const auto stroke = std::dynamic_pointer_cast<LibVellum::Stroke>(child);
            if (stroke && stroke->toothTag() == QStringLiteral("11"))
                central = stroke;
        }
        QVERIFY2(central, "the design has no upper right central");
        scene->setSelection({central});
    }
    float left = std::numeric_limits<float>::max();
    float right = std::numeric_limits<float>::lowest();
    for (const Vector2 &p : central->path()->points()) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
    }
    auto *sizes = qobject_cast<GMObjectPropertyController *>(controller->objectPropertyController().value<QObject *>());
    QVERIFY(sizes);
    sizes->refreshCalibrationScale();
    const double expected = double(right - left) * double(Millimetres) / markSpan;
    QVERIFY2(std::abs(double(sizes->width()) - expected) <= 0.01 * expected,
             qPrintable(QStringLiteral("the central reads %1 mm wide, its outline spans %2 mm").arg(sizes->width()).arg(expected)));
    {
        const LibVellum::LockedScene scene = item->lockedScene();
        scene->clearSelection();
    }
    QMetaObject::invokeMethod(m_page.get(), "chooseTool", Q_ARG(QVariant, 0));
}

QTEST_MAIN(TestDesignPageScreenshot)

#include "tst_designpagescreenshot.moc"
