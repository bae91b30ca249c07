#include "PageScreenshotFixture.h"
#include "ViewControllerFixture.h"

#include "controllers/GMExportViewController.h"
#include "controllers/GMRetractedMatchController.h"
#include "controllers/GMRotationCalibrationController.h"
#include "documents/FaceData.h"
#include "documents/GMFeatureDetectorController.h"
#include "gallery/GMSceneViewImageProvider.h"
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

#include <QImage>
#include <QTest>

using pagescreenshottest::FrontalColour;
using pagescreenshottest::PageSize;
using viewcontrollertest::countNear;

namespace {

// The shared header bar is a tool bar in the window's primary colour.
const QColor HeaderColour(0x39, 0x39, 0x39);
// A point of the bar that no control covers, between the page's own controls and its next button.
constexpr QPoint HeaderPoint(700, 20);
const QColor Accent(0x7b, 0xd1, 0xe5);
const QColor OutlineColour(64, 224, 208);
const QColor RetractedColour(40, 60, 160);
// The lower half of the frontal photo, left of the jaw outline.
constexpr QPoint RotationPhotoPoint(250, 650);
// Below the lips on the export page's single panel, beside the midline.
constexpr QPoint ExportPhotoPoint(640, 520);

using PointColours = QList<QPair<QPoint, QColor>>;

QString mismatches(const QImage &image, const PointColours &expected)
{
    QStringList seen;
    for (const auto &[point, colour] : expected) {
        const QColor pixel = image.pixelColor(point);
        if (!nearColour(pixel, colour)) {
            seen << QStringLiteral("(%1, %2): saw %3, expected %4")
                        .arg(point.x())
                        .arg(point.y())
                        .arg(pixel.name(), colour.name());
        }
    }
    return seen.join(QStringLiteral("; "));
}

QLineF lineOf(const LibVellum::CalibrationLine &line)
{
    const Vector2 start = line.startPoint();
    const Vector2 end = line.endPoint();
    return {start.x, start.y, end.x, end.y};
}

bool sameLine(const QLineF &a, const QLineF &b)
{
    return QLineF(a.p1(), b.p1()).length() < 0.5 && QLineF(a.p2(), b.p2()).length() < 0.5;
}

} // namespace

// A clinician's way through face setup, the retracted-photo match and the export on one new
// case, every step taken by mouse and keyboard on the real pages in an OpenGL window; each page
// leaves as the shell lets it go, and what the case and the exported file hold is checked after.
class TestCalibrationExportUse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void faceSetupByWizard();
    void retractedMatchByDragging();
    void splitExportToPng();

private:
    // The page at url in place of the one shown; false when it does not load.
    bool showPage(const QString &url);
    // The shown page goes as the shell lets it go: its controller saves and lets the scene go.
    void leavePage();
    QQuickItem *child(const char *name) const;
    QPoint centreOf(const QQuickItem *item) const;
    void click(const QQuickItem *item);
    void drag(const QPoint &from, const QPoint &to);
    void wheel(const QPoint &at, int angle);
    // A frame once point shows colour, saved under name for a look; null when it never does.
    QImage grabWhen(const QString &name, const QPoint &point, const QColor &colour);
    // Where a scene point of the canvas lies in the window.
    QPoint windowPointOf(const Vector2 &scenePoint) const;
    std::shared_ptr<LibVellum::CalibrationLine> calibrationLine() const;
    QQuickWindow *view() { return m_window.window().view(); }

    pagescreenshottest::PageWindow m_window;
    std::unique_ptr<QQuickItem> m_page;
    QTemporaryDir m_exportFolder;
};

void TestCalibrationExportUse::initTestCase()
{
    // The export page keeps the last export folder in the application's settings.
    QCoreApplication::setOrganizationName(QStringLiteral("GlimoraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_calibrationexportuse"));
    QVERIFY(m_exportFolder.isValid());
    QVERIFY(m_window.open());
    QVERIFY(CaseScenePhotos::registerHandleImages());
    m_window.window().view()->engine()->addImageProvider(QStringLiteral("preview"),
                                                         GMSceneViewImageProvider::instance());
}

void TestCalibrationExportUse::cleanupTestCase()
{
    leavePage();
    QVERIFY(m_window.close());
}

bool TestCalibrationExportUse::showPage(const QString &url)
{
    leavePage();
    m_page = m_window.loadPage(url);
    return m_page != nullptr;
}

void TestCalibrationExportUse::leavePage()
{
    if (!m_page)
        return;
    if (auto *controller = m_page->property("controller").value<GMViewControllerBase *>())
        controller->viewWillDisappear();
    m_page.reset();
}

QQuickItem *TestCalibrationExportUse::child(const char *name) const
{
    return findVisualItem(m_page.get(), QLatin1String(name));
}

QPoint TestCalibrationExportUse::centreOf(const QQuickItem *item) const
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void TestCalibrationExportUse::click(const QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY(item->isVisible() && item->isEnabled());
    QTest::mouseClick(view(), Qt::LeftButton, {}, centreOf(item));
}

void TestCalibrationExportUse::drag(const QPoint &from, const QPoint &to)
{
    constexpr int Steps = 4;
    QTest::mousePress(view(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= Steps; ++step) {
        QTest::mouseMove(view(), from + (to - from) * step / Steps);
        m_window.window().frame();
    }
    QTest::mouseRelease(view(), Qt::LeftButton, {}, to);
    m_window.window().frame();
}

void TestCalibrationExportUse::wheel(const QPoint &at, int angle)
{
    QWheelEvent event(at, view()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view(), &event);
}

QImage TestCalibrationExportUse::grabWhen(const QString &name, const QPoint &point, const QColor &colour)
{
    // Outlines pulse and tiles come in late: the frame is taken once the point has its colour.
    QImage frame;
    const bool shown = QTest::qWaitFor(
        [&] {
            frame = m_window.window().frame().scaled(PageSize);
            return nearColour(frame.pixelColor(point), colour);
        },
        10000);
    if (!shown)
        return {};
    const QString saved = QDir::temp().filePath(name);
    frame.save(saved);
    qInfo() << "page grabbed to" << saved;
    return frame;
}

QPoint TestCalibrationExportUse::windowPointOf(const Vector2 &scenePoint) const
{
    const auto *canvas = m_page->property("renderItem").value<LibVellum::VellumItem *>();
    return canvas->mapToScene(canvas->mapSceneToItem(QPointF(scenePoint.x, scenePoint.y))).toPoint();
}

std::shared_ptr<LibVellum::CalibrationLine> TestCalibrationExportUse::calibrationLine() const
{
    const auto *canvas = m_page->property("renderItem").value<LibVellum::VellumItem *>();
    if (!canvas->drawContext())
        return {};
    const std::shared_ptr<LibVellum::Scene> scene = canvas->drawContext()->activeRenderPanel()->scene();
    if (!scene)
        return {};
    const SceneLock lock(scene);
    const LibVellum::SceneElement::List lines =
        scene->activeContentLayer()->childrenOfType(LibVellum::CalibrationLineType);
    return lines.isEmpty() ? nullptr : std::static_pointer_cast<LibVellum::CalibrationLine>(lines.constFirst());
}

// The new case has no landmarks: the wizard fits the face outlines step by step, then the photo
// is levelled and Next leaves the page with the face stored in the case.
void TestCalibrationExportUse::faceSetupByWizard()
{
    QVERIFY(showPage(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/RotationCalibrationPage.qml")));
    auto *controller = m_page->property("controller").value<GMRotationCalibrationController *>();
    QVERIFY(controller);
    QTRY_VERIFY_WITH_TIMEOUT(controller->wizardActive(), 10000);
    QVERIFY(!child("nextButton")->isEnabled());

    // Each accepted step fits one outline; the wizard has a handful.
    constexpr int MostSteps = 10;
    int steps = 0;
    for (; controller->wizardActive() && steps < MostSteps; ++steps) {
        QCOMPARE(controller->currentWizardStep().value(QStringLiteral("index")).toInt(), steps);
        click(child("acceptStepButton"));
    }
    QVERIFY(!controller->wizardActive());
    QVERIFY(steps > 0);
    QVERIFY(child("rotationPanel")->isVisible());

    const QImage frame = grabWhen(QStringLiteral("glimora-use-facesetup.png"), RotationPhotoPoint, FrontalColour);
    QVERIFY(!frame.isNull());
    const QString wrong = mismatches(frame, {{HeaderPoint, HeaderColour},
                                             {RotationPhotoPoint, FrontalColour},
                                             {QPoint(100, 760), QColor(0xf2, 0xf2, 0xf2)}});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // Every fitted outline is drawn.
    QVERIFY(countNear(frame, QRect(0, 56, PageSize.width(), 640), OutlineColour) > 200);

    // The photo is turned by hand, two steps clockwise, once its levelling has ended.
    const auto *levelling = m_page->findChild<QObject *>(QStringLiteral("levelAnimation"));
    QVERIFY(levelling);
    QTRY_VERIFY(!levelling->property("running").toBool());
    const float levelled = controller->photoRotation();
    click(child("rotateRightButton"));
    click(child("rotateRightButton"));
    QVERIFY(qAbs(controller->photoRotation() - levelled - 0.2f) < 1e-3f);

    const float turned = controller->photoRotation();
    QSignalSpy accepted(m_page.get(), SIGNAL(accepted()));
    click(child("nextButton"));
    QCOMPARE(accepted.size(), 1);
    // The page goes as the shell lets it go; the fitted outlines stay with the page's face.
    controller->viewWillDisappear();
    QCOMPARE(controller->featureDetectorController()->faceData().featureCount(), steps);
    m_page.reset();
    const std::shared_ptr<GMCaseCalibrationInfo> calibration =
        m_window.documents()->activeCaseFile()->calibrationInfo();
    QVERIFY(qAbs(calibration->mainPhotoRotation() - turned) < 1e-3f);
    QVERIFY(calibration->isMidlineSet());
}

// The line is dragged onto the retracted photo's edge points and accepted, then onto the same
// points of the frontal photo, the retracted photo faded in by the slider, and accepted: the case
// keeps both lines as they were left.
void TestCalibrationExportUse::retractedMatchByDragging()
{
    QVERIFY(showPage(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/RetractedPhotoCalibration.qml")));
    auto *controller = m_page->property("controller").value<GMRetractedMatchController *>();
    QVERIFY(controller);
    QTRY_VERIFY_WITH_TIMEOUT(calibrationLine(), 10000);
    const std::shared_ptr<GMCaseCalibrationInfo> calibration =
        m_window.documents()->activeCaseFile()->calibrationInfo();

    QVERIFY(!m_window.window().settledFrame().isNull());
    std::shared_ptr<LibVellum::CalibrationLine> line = calibrationLine();
    const QLineF placed = lineOf(*line);
    // The line spans the fitted face's mouth, wider than the small retracted photo shown at
    // full width: the user zooms out with the wheel until both ends are on the canvas, clear of
    // the zoom buttons at its side.
    const QQuickItem *canvas = child("canvas");
    const QRect canvasArea = QRectF(canvas->mapToScene(QPointF(0, 0)), canvas->size()).toRect().adjusted(120, 40, -120, -40);
    const QPoint canvasCentre = centreOf(canvas);
    constexpr int MostWheelTurns = 400;
    for (int turn = 0; turn < MostWheelTurns
                       && !(canvasArea.contains(windowPointOf(line->startPoint()))
                            && canvasArea.contains(windowPointOf(line->endPoint())));
         ++turn) {
        wheel(canvasCentre, -QWheelEvent::DefaultDeltasPerStep);
        m_window.window().frame();
    }
    const QPoint end = windowPointOf(line->endPoint());
    QVERIFY2(canvasArea.contains(end), "the line's end never came on screen");
    drag(end, end + QPoint(0, 40));
    QTRY_VERIFY(line->endPoint().y > float(placed.y2()) + 10.0f);
    const QLineF retractedLine = lineOf(*line);
    click(child("acceptButton"));
    QCOMPARE(controller->step(), 1);
    QVERIFY(sameLine(calibration->secondaryMatchLine(), retractedLine));

    QTRY_VERIFY_WITH_TIMEOUT(calibrationLine() && calibrationLine() != line, 10000);
    line = calibrationLine();
    // The rebuilt scene is fitted to the canvas before the line's ends are sought on screen.
    QVERIFY(!m_window.window().settledFrame().isNull());
    const QLineF frontalPlaced = lineOf(*line);
    const QPoint start = windowPointOf(line->startPoint());
    drag(start, start + QPoint(-30, 20));
    const QPoint frontalEnd = windowPointOf(line->endPoint());
    drag(frontalEnd, frontalEnd + QPoint(30, 20));
    QTRY_VERIFY(line->startPoint().y > float(frontalPlaced.y1()) + 10.0f);
    QTRY_VERIFY(line->endPoint().y > float(frontalPlaced.y2()) + 10.0f);
    const QLineF frontalLine = lineOf(*line);
    // The retracted photo follows the line: it is turned, not only moved.
    QVERIFY(calibration->secondaryRotation() != 0.0f);

    const QQuickItem *slider = child("alphaSlider");
    QVERIFY(slider && slider->isVisible());
    drag(slider->mapToScene(QPointF(4, slider->height() / 2)).toPoint(),
         slider->mapToScene(QPointF(slider->width() - 1, slider->height() / 2)).toPoint());

    // The retracted photo now lies over the frontal one around the line's centre; its darker
    // lower half starts just below the line.
    const QPoint retractedPoint = windowPointOf(Vector2(float(frontalLine.center().x()),
                                                        float(frontalLine.center().y() + 50)));
    const QImage frame = grabWhen(QStringLiteral("glimora-use-retractedmatch.png"), retractedPoint, RetractedColour);
    QVERIFY2(!frame.isNull(), "the faded-in retracted photo never showed");
    const QString wrong =
        mismatches(frame, {{HeaderPoint, HeaderColour},
                           {canvas->mapToScene(QPointF(100, 500)).toPoint(), FrontalColour},
                           {child("stepBackButton")->mapToScene(QPointF(4, 4)).toPoint(), Accent},
                           {child("acceptButton")->mapToScene(QPointF(4, 4)).toPoint(), Accent}});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    QSignalSpy accepted(m_page.get(), SIGNAL(accepted()));
    click(child("acceptButton"));
    QCOMPARE(accepted.size(), 1);
    leavePage();
    QVERIFY(sameLine(calibration->primaryMatchLine(), frontalLine));
    QVERIFY(sameLine(calibration->secondaryMatchLine(), retractedLine));
}

// Horizontal split, the smallest size and PNG are chosen on the page, and the file is saved by
// typing its name into the save dialog: it decodes at that size, a panel in each half.
void TestCalibrationExportUse::splitExportToPng()
{
    QVERIFY(m_window.addVariation());
    QVERIFY(showPage(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/ExportPage.qml")));
    auto *controller = m_page->property("controller").value<GMExportViewController *>();
    QVERIFY(controller);
    auto *canvas = m_page->findChild<LibVellum::VellumItem *>(QStringLiteral("canvas"));
    QTRY_VERIFY_WITH_TIMEOUT(canvas->drawContext() && canvas->drawContext()->activeRenderPanel()->scene(), 10000);

    // The user waits for the case's photo before choosing the layout.
    const QImage single = grabWhen(QStringLiteral("glimora-use-exportsingle.png"), ExportPhotoPoint, FrontalColour);
    QVERIFY(!single.isNull());
    click(child("layoutButton1"));
    QCOMPARE(canvas->drawContext()->renderPanelCount(), 2);
    // The split starts at 16:9; the last of its sizes is the smallest.
    QTRY_COMPARE(m_page->property("ratioIndex").toInt(), 3);
    const QStringList sizes = child("sizeSelector")->property("model").toStringList();
    QVERIFY(!sizes.isEmpty());
    const QStringList chosen = sizes.constLast().split(u'x');
    const QSize exportSize(chosen.at(0).toInt(), chosen.at(1).toInt());
    for (const auto &[selector, index] : {std::pair("sizeSelector", int(sizes.size()) - 1), std::pair("formatSelector", 1)}) {
        click(child(selector));
        for (int row = child(selector)->property("currentIndex").toInt(); row < index; ++row)
            QTest::keyClick(view(), Qt::Key_Down);
        QTest::keyClick(view(), Qt::Key_Return);
        QTRY_COMPARE(child(selector)->property("currentIndex").toInt(), index);
        const auto *popup = child(selector)->property("popup").value<QObject *>();
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

    const QRect left = canvas->drawContext()->renderPanel(0)->rect();
    const QRect right = canvas->drawContext()->renderPanel(1)->rect();
    QCOMPARE(right.x(), int(canvas->width()) / 2);
    // The panels fit the photo to the face the case keeps, and follow each other there.
    const QPoint leftPhoto = canvas->mapToScene(QPointF(left.center())).toPoint();
    const QPoint rightPhoto = canvas->mapToScene(QPointF(right.center())).toPoint();
    const QImage frame = grabWhen(QStringLiteral("glimora-use-exportsplit.png"), rightPhoto, FrontalColour);
    QVERIFY(!frame.isNull());
    const QString wrong = mismatches(frame, {{child("saveButton")->mapToScene(QPointF(4, 4)).toPoint(), Accent},
                                             {leftPhoto, FrontalColour},
                                             {rightPhoto, FrontalColour}});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    click(child("saveButton"));
    const auto *dialog = m_page->findChild<QObject *>(QStringLiteral("saveDialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    auto *folderField = dialog->findChild<QQuickItem *>(QStringLiteral("folderField"));
    auto *nameField = dialog->findChild<QQuickItem *>(QStringLiteral("fileNameField"));
    QVERIFY(folderField && nameField);
    for (const auto &[field, text] : {std::pair(folderField, m_exportFolder.path()), std::pair(nameField, QStringLiteral("smile"))}) {
        click(field);
        QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view(), Qt::Key_Backspace);
        for (const QChar character : text)
            QTest::keyClick(view(), character.toLatin1());
        QCOMPARE(field->property("text").toString(), text);
    }
    QSignalSpy completed(controller, &GMExportViewController::exportCompleted);
    click(dialog->findChild<QQuickItem *>(QStringLiteral("confirmSaveButton")));
    QVERIFY(QTest::qWaitFor([&] {
        m_window.window().frame();
        return !completed.isEmpty();
    }, 30000));

    const QString path = m_exportFolder.filePath(QStringLiteral("smile.png"));
    QCOMPARE(completed.constFirst().at(0).toString(), path);
    const QImage image(path);
    QCOMPARE(image.size(), exportSize);
    image.save(QDir::temp().filePath(QStringLiteral("glimora-use-export.png")));
    // Each half frames the whole photo alike: its lighter upper band over its lower one.
    const int width = image.width();
    const int height = image.height();
    const QColor upper = FrontalColour.lighter(130);
    const QString wrongExport = mismatches(image, {{QPoint(width / 4, height / 4), upper},
                                                   {QPoint(width / 4, height * 3 / 4), FrontalColour},
                                                   {QPoint(width * 3 / 4, height / 4), upper},
                                                   {QPoint(width * 3 / 4, height * 3 / 4), FrontalColour}});
    QVERIFY2(wrongExport.isEmpty(), qPrintable(wrongExport));
}

QTEST_MAIN(TestCalibrationExportUse)

#include "tst_calibrationexportuse.moc"
