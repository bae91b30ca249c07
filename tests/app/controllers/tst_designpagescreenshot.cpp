#include "PageScreenshotFixture.h"

#include "controllers/GMDesignController.h"
#include "storage/GMCaseCalibrationInfo.h"

#include "render/VellumItem.h"
#include "scene/BasicTextVersioned.h"
#include "scene/ContentLayer.h"
#include "scene/Path.h"
#include "scene/RulerDimension.h"
#include "scene/Scene.h"
#include "scene/ScaleCaliper.h"
#include "tools/ScaleCalibrationTool.h"
#include "tools/ToolManager.h"

#include <QAbstractItemModel>
#include <QLineF>
#include <QWheelEvent>

#include <cmath>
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

private:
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

QTEST_MAIN(TestDesignPageScreenshot)

#include "tst_designpagescreenshot.moc"
