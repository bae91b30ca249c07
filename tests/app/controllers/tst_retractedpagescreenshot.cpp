#include "../../qml/WindowStyle.h"
#include "../../vellum/render/CanvasWindow.h"
#include "CaseScenePhotos.h"
#include "DocumentControllerFixture.h"

#include "GMQmlTypes.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMRetractedMatchController.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"

#include "render/VellumItem.h"
#include "scene/CalibrationLine.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPointVersioned.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "scene/SceneLock.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr QSize PageSize(1280, 800);
const QColor FrontalColour(150, 100, 80);
// The generated photos are lighter in their upper half.
const QColor FrontalUpperColour = FrontalColour.lighter(130);
const QColor RetractedColour(40, 60, 160);
const QColor HeaderColour(0x2b, 0x2b, 0x2b);
const QColor Accent(0x7b, 0xd1, 0xe5);
// The bottom panel is white at its top and drawn at 0.92 opacity over the photo.
constexpr double PanelOpacity = 0.92;

QColor panelOver(const QColor &under)
{
    const auto mix = [](int below) { return qRound(255 * PanelOpacity + below * (1 - PanelOpacity)); };
    return QColor(mix(under.red()), mix(under.green()), mix(under.blue()));
}

bool near(const QColor &seen, const QColor &expected)
{
    return qAbs(seen.red() - expected.red()) <= 12 && qAbs(seen.green() - expected.green()) <= 12
           && qAbs(seen.blue() - expected.blue()) <= 12;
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

private:
    bool startCase();
    // A point of the page's item of that name, at (dx, dy) from its top left corner.
    QPoint pointOf(const QString &objectName, qreal dx, qreal dy) const;
    QImage grab(const QString &name);

    QTemporaryDir m_folder;
    CaseScenePhotos m_photos;
    documentcontrollertest::SignedInCloud m_cloud;
    CanvasWindow m_window;
    QString m_frontal;
    QString m_retracted;
    std::unique_ptr<QQuickItem> m_page;
    GMRetractedMatchController *m_controller = nullptr;
    QImage m_lineFrame;
    QImage m_matchFrame;
    // Where the bottom panel's parts lie in the first step.
    QPoint m_linePanelTop;
    QPoint m_lineAcceptButton;
};

void TestRetractedPageScreenshot::initTestCase()
{
    prepareControlsWindow();
    gmRegisterQmlTypes();
    QVERIFY(m_folder.isValid());
    QVERIFY(m_photos.create());
    QVERIFY(m_cloud.open(m_folder.path()));
    QVERIFY(QDir().mkpath(CaseGalleryModel::rootPath()));
    m_frontal = m_photos.addPhoto(QStringLiteral("RequiredFrontal.jpg"), QSize(2000, 1300), FrontalColour);
    m_retracted = m_photos.addPhoto(QStringLiteral("RequiredRetracted.jpg"), QSize(300, 200), RetractedColour);
    QVERIFY(!m_frontal.isEmpty() && !m_retracted.isEmpty());
    QVERIFY(CaseScenePhotos::registerHandleImages());
    GMCaseDocumentController *documents = m_cloud.application()->documentController();
    documents->setSessionActive(true);
    QVERIFY2(m_window.create(PageSize), m_window.error());
    QVERIFY(startCase());

    QQmlEngine *engine = m_window.view()->engine();
    engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), m_cloud.application());
    engine->rootContext()->setContextProperty(QStringLiteral("DocumentController"), documents);
    engine->rootContext()->setContextProperty(QStringLiteral("VellumEngine"), m_window.engine());
    QQmlComponent component(engine,
                            QUrl(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/RetractedPhotoCalibration.qml")));
    m_page.reset(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(m_page, qPrintable(component.errorString()));
    m_window.rootItem()->setSize(QSizeF(PageSize));
    m_page->setParentItem(m_window.rootItem());
    m_page->setSize(QSizeF(PageSize));

    m_controller = m_page->property("controller").value<GMRetractedMatchController *>();
    QVERIFY(m_controller);
    auto *canvas = m_page->property("renderItem").value<LibVellum::VellumItem *>();
    QVERIFY(canvas);
    QTRY_VERIFY_WITH_TIMEOUT(canvas->drawContext() && canvas->drawContext()->activeRenderPanel()->scene(), 10000);
    m_lineFrame = grab(QStringLiteral("retractedline"));
    QVERIFY(!m_lineFrame.isNull());
    m_linePanelTop = pointOf(QStringLiteral("bottomPanel"), 24, 6);
    m_lineAcceptButton = pointOf(QStringLiteral("acceptButton"), 4, 4);

    // The line is accepted where it lies, and the frontal one is laid a hundred units lower:
    // the retracted photo moves down, neither turned nor scaled, and is shown opaque.
    QVERIFY(QMetaObject::invokeMethod(m_page.get(), "acceptRetractedLine"));
    QCOMPARE(m_controller->step(), 1);
    const QLineF retractedLine = documents->activeCaseFile()->calibrationInfo()->secondaryMatchLine();
    QVERIFY(!retractedLine.isNull());
    const std::shared_ptr<LibVellum::Scene> scene = canvas->drawContext()->activeRenderPanel()->scene();
    std::shared_ptr<LibVellum::CalibrationLine> line;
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
    m_matchFrame = grab(QStringLiteral("retractedmatch"));
    QVERIFY(!m_matchFrame.isNull());
}

void TestRetractedPageScreenshot::cleanupTestCase()
{
    m_page.reset();
    QVERIFY(m_window.destroy());
    m_cloud.close();
}

QImage TestRetractedPageScreenshot::grab(const QString &name)
{
    QImage frame = m_window.settledFrame();
    if (frame.isNull())
        return frame;
    frame = frame.scaled(PageSize);
    const QString saved = QDir::temp().filePath(QStringLiteral("glimora-%1.png").arg(name));
    frame.save(saved);
    qInfo() << "page grabbed to" << saved;
    return frame;
}

// A new case with only its photos in its folder, as the page expects it.
bool TestRetractedPageScreenshot::startCase()
{
    GMCaseDocumentController *documents = m_cloud.application()->documentController();
    documents->newCase();
    const std::shared_ptr<GMCaseFile> caseFile = documents->activeCaseFile();
    if (!caseFile)
        return false;
    QSignalSpy saved(caseFile.get(), &GMCaseFile::caseSavedSuccessfully);
    if (!QTest::qWaitFor([&saved] { return saved.size() == 1; }, 10000))
        return false;
    const QString photos = CaseGalleryModel::rootPath() + u'/' + caseFile->idText() + QStringLiteral("/requiredImages/");
    return QDir().mkpath(photos) && QFile::copy(m_frontal, photos + QFileInfo(m_frontal).fileName())
           && QFile::copy(m_retracted, photos + QFileInfo(m_retracted).fileName());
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

    QTest::newRow("header bar") << QPoint(300, 28) << HeaderColour;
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
    QVERIFY2(near(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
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
    QVERIFY2(near(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
}

QTEST_MAIN(TestRetractedPageScreenshot)

#include "tst_retractedpagescreenshot.moc"
