#include "PageScreenshotFixture.h"

#include "GMTimeScale.h"
#include "controllers/GMExportViewController.h"
#include "gallery/GMSceneViewImageProvider.h"

#include "render/VellumItem.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QScopeGuard>

#include <algorithm>
#include <memory>

namespace {

using pagescreenshottest::FrontalColour;
using pagescreenshottest::PageSize;

// The shared header bar is a tool bar in the window's primary colour.
const QColor HeaderColour(0x39, 0x39, 0x39);
// A point of the bar that no control covers, between the page's own controls and its next button.
constexpr QPoint HeaderPoint(700, 20);
const QColor CanvasAreaColour(0x1e, 0x1e, 0x1e);
const QColor Accent(0x7b, 0xd1, 0xe5);
const QColor RingTrack(0x3a, 0x3a, 0x3a);
// Below the lips on the frontal photo, beside the midline.
constexpr QPoint PhotoPoint(640, 520);
// The main window's minimum width.
constexpr qreal NarrowestWindowWidth = 740;
// How long the preview provider waits for a snapshot here, instead of its few seconds: a
// sanitized build on a loaded machine may take longer to render the frame that serves one, and
// a snapshot given up on leaves the preview without its picture.
constexpr int SnapshotLimitMs = 60000;
// Image.Ready
constexpr int ImageReady = 1;

// Whether the preview shows a picture: of its two images, the one shown has loaded.
bool previewShown(const QQuickItem *preview)
{
    const QList<QQuickItem *> pictures = preview->childItems();
    return std::any_of(pictures.cbegin(), pictures.cend(), [](const QQuickItem *picture) {
        return picture->isVisible() && picture->property("status").toInt() == ImageReady;
    });
}

// The named, visible controls of the bottom panel.
QList<QQuickItem *> panelControls(QQuickItem *panel)
{
    QList<QQuickItem *> controls;
    QList<QQuickItem *> pending{panel};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        for (QQuickItem *child : item->childItems()) {
            if (!child->isVisible())
                continue;
            if (!child->objectName().isEmpty())
                controls.append(child);
            else
                pending.append(child);
        }
    }
    return controls;
}

} // namespace

// The export page as the program shows it: the page document with its own controller and
// canvas in an OpenGL window, on a new case of a signed-in user with generated photos; and the
// progress ring of the export dialogs.
class TestExportPageScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageShowsTheCase_data();
    void pageShowsTheCase();
    void splitShowsTwoPanels();
    void narrowWindowKeepsTheControlsInside_data();
    void narrowWindowKeepsTheControlsInside();
    void previewFollowsTheView();
    void blackAndWhitePreviewIsGrey();
    void progressRing_data();
    void progressRing();

private:
    GMExportViewController *controller() const;

    pagescreenshottest::PageWindow m_window;
    std::unique_ptr<QQuickItem> m_page;
    QImage m_frame;
    QImage m_ringFrame;
};

void TestExportPageScreenshot::initTestCase()
{
    // The page keeps the last export folder in the application's settings.
    QCoreApplication::setOrganizationName(QStringLiteral("GlimoraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_exportpagescreenshot"));
    setGmLimitScale(double(SnapshotLimitMs) / GMSceneViewImageProvider::SnapshotTimeout);
    QVERIFY(m_window.open());
    // Two variations, so that the page offers its variation pickers.
    QVERIFY(m_window.addVariation());
    QVERIFY(m_window.addVariation());
    m_window.window().view()->engine()->addImageProvider(QStringLiteral("preview"),
                                                         GMSceneViewImageProvider::instance());
    m_page = m_window.loadPage(QStringLiteral("qrc:/qml/GlimoraDesktop/EditorPages/ExportPage.qml"));
    QVERIFY(m_page);

    QVERIFY(controller());
    auto *canvas = m_page->findChild<LibVellum::VellumItem *>(QStringLiteral("canvas"));
    QVERIFY(canvas);
    QTRY_VERIFY_WITH_TIMEOUT(canvas->drawContext() && canvas->drawContext()->activeRenderPanel()->scene(), 10000);
    // The stored variation's photo tiles load after its scene.
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(m_window.window().frame().scaled(PageSize).pixelColor(PhotoPoint), FrontalColour),
                             10000);
    // The preview's first snapshot comes with a frame of the scene.
    auto *preview = m_page->findChild<QQuickItem *>(QStringLiteral("preview"));
    QVERIFY(preview);
    QTRY_VERIFY_WITH_TIMEOUT((m_window.window().frame(), previewShown(preview)), SnapshotLimitMs);
    m_frame = m_window.grab(QStringLiteral("glimora-exportpage.png"));
    QVERIFY(!m_frame.isNull());
}

void TestExportPageScreenshot::cleanupTestCase()
{
    m_page.reset();
    QVERIFY(m_window.close());
    setGmLimitScale(std::nullopt);
}

GMExportViewController *TestExportPageScreenshot::controller() const
{
    return m_page->property("controller").value<GMExportViewController *>();
}

void TestExportPageScreenshot::pageShowsTheCase_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("header bar") << HeaderPoint << HeaderColour;
    // The canvas keeps the 3:2 of the export, centred in a darker area.
    QTest::newRow("beside the canvas") << QPoint(120, 300) << CanvasAreaColour;
    QTest::newRow("frontal photo") << PhotoPoint << FrontalColour;
    QTest::newRow("bottom panel") << QPoint(640, 770) << QColor(0xee, 0xee, 0xee);
    QTest::newRow("save button") << QPoint(1160, 741) << Accent;
    // The preview of the export shows the same photo.
    QTest::newRow("preview") << QPoint(1090, 700) << FrontalColour;
}

void TestExportPageScreenshot::pageShowsTheCase()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);
    const QColor seen = m_frame.pixelColor(point);
    QVERIFY2(nearColour(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
}

// The page's own "Horizontal" button splits the canvas into two panels side by side.
void TestExportPageScreenshot::splitShowsTwoPanels()
{
    auto *canvas = m_page->findChild<LibVellum::VellumItem *>(QStringLiteral("canvas"));
    QQuickItem *button = findVisualItem(m_page.get(), QStringLiteral("layoutButton1"));
    QVERIFY(canvas && button);
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
    QCOMPARE(canvas->drawContext()->renderPanelCount(), 2);
    QTRY_COMPARE(m_page->property("ratioIndex").toInt(), 3);
    const QRect right = canvas->drawContext()->renderPanel(1)->rect();
    QCOMPARE(right.x(), int(canvas->width()) / 2);
    QVERIFY(!m_window.grab(QStringLiteral("glimora-exportpage-split.png")).isNull());
    QVERIFY(QMetaObject::invokeMethod(findVisualItem(m_page.get(), QStringLiteral("layoutButton0")), "clicked"));
    QCOMPARE(canvas->drawContext()->renderPanelCount(), 1);
}

void TestExportPageScreenshot::narrowWindowKeepsTheControlsInside_data()
{
    QTest::addColumn<QString>("name");

    for (const char *name : {"layoutButton2", "formatSelector", "variationPicker0", "preview", "bwSwitch", "saveButton"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// At the main window's narrowest width, with two variations to choose from, every control of
// the bottom panel lies inside the panel and clear of the others.
void TestExportPageScreenshot::narrowWindowKeepsTheControlsInside()
{
    QFETCH(QString, name);
    const qreal wide = m_page->width();
    m_page->setWidth(NarrowestWindowWidth);
    const auto restore = qScopeGuard([&] { m_page->setWidth(wide); });
    QQuickItem *panel = findVisualItem(m_page.get(), QStringLiteral("bottomPanel"));
    QQuickItem *control = findVisualItem(m_page.get(), name);
    QVERIFY(panel && control);
    QTRY_VERIFY2(control->isVisible(), qPrintable(QStringLiteral("%1 hidden; the page counts %2 variations, the case has %3")
                                                      .arg(name)
                                                      .arg(m_page->property("variationCount").toInt())
                                                      .arg(m_window.documents()->activeCaseFile()->sceneNames().size())));
    const auto placeInPanel = [&] { return control->mapRectToItem(panel, control->boundingRect()); };
    // The panel lays itself out again when the window draws its next frame.
    QTRY_VERIFY2(QRectF(QPointF(), panel->size()).contains(placeInPanel()),
                 qPrintable(QStringLiteral("%1 at %2, %3 %4 x %5 in a panel of %6 x %7")
                                .arg(name)
                                .arg(placeInPanel().x())
                                .arg(placeInPanel().y())
                                .arg(placeInPanel().width())
                                .arg(placeInPanel().height())
                                .arg(panel->width())
                                .arg(panel->height())));
    const QRectF inPanel = placeInPanel();
    // The picker numbers the variation its panel shows.
    if (name == QLatin1String("variationPicker0"))
        QCOMPARE(control->property("displayText").toString(), QStringLiteral("1"));
    for (QQuickItem *other : panelControls(panel)) {
        if (other == control || other->isAncestorOf(control) || control->isAncestorOf(other))
            continue;
        const QRectF otherRect = other->mapRectToItem(panel, other->boundingRect());
        QVERIFY2(!otherRect.intersects(inPanel), qPrintable(QStringLiteral("%1 overlaps %2").arg(name, other->objectName())));
    }
}

// The preview is taken of the panel as it stands once its view has come to rest: after the
// first scene's fit, which runs after the page's first preview, and after a zoom.
void TestExportPageScreenshot::previewFollowsTheView()
{
    auto *canvas = m_page->findChild<LibVellum::VellumItem *>(QStringLiteral("canvas"));
    auto *preview = m_page->findChild<QQuickItem *>(QStringLiteral("preview"));
    QVERIFY(canvas && preview);
    // The address ends in the view's centre, zoom, projection scale and a stamp.
    const auto previewZoom = [preview] {
        const QStringList parts = preview->property("source").toUrl().toString().split(u'/');
        return parts.value(parts.size() - 3).toFloat();
    };
    const auto panelZoom = [canvas] { return canvas->drawContext()->activeRenderPanel()->view().zoom(); };
    const auto previewShowsThePanel = [&] { return qAbs(previewZoom() - panelZoom()) <= 1e-4f * panelZoom(); };
    // The fit eases in over many frames, which a loaded machine draws slowly.
    QTRY_VERIFY_WITH_TIMEOUT(!canvas->drawContext()->activeRenderPanel()->view().isMoving()
                                 && !canvas->drawContext()->activeRenderPanel()->view().isZooming(),
                             60000);
    QTRY_VERIFY_WITH_TIMEOUT(previewShowsThePanel(), 5000);

    const float fitted = panelZoom();
    const auto restoreFit = qScopeGuard([this] { controller()->zoomFitToView(); });
    canvas->zoomRelative(0.5f, false);
    QVERIFY(qAbs(panelZoom() - fitted * 0.5f) < 1e-4f * fitted);
    QTRY_VERIFY_WITH_TIMEOUT(previewShowsThePanel(), 5000);
}

// The black-and-white switch shows the preview without colour.
void TestExportPageScreenshot::blackAndWhitePreviewIsGrey()
{
    const QPoint previewPoint(1090, 700);
    const auto previewColour = [this, previewPoint] {
        return m_window.window().frame().scaled(PageSize).pixelColor(previewPoint);
    };
    const auto restoreColour = qScopeGuard([this] { m_page->setProperty("blackAndWhite", false); });
    QVERIFY(m_page->setProperty("blackAndWhite", true));
    QTRY_VERIFY_WITH_TIMEOUT(previewColour().hsvSaturation() < 16 && previewColour().value() < 0xd0, 5000);
}

void TestExportPageScreenshot::progressRing_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    // Half done: the ring is filled from the top clockwise down to the bottom.
    QTest::newRow("filled right") << QPoint(100 + 156, 100 + 80) << Accent;
    QTest::newRow("track left") << QPoint(100 + 4, 100 + 80) << RingTrack;
    QTest::newRow("thumbnail") << QPoint(100 + 80, 100 + 80) << QColor(Qt::red);
}

void TestExportPageScreenshot::progressRing()
{
    if (m_ringFrame.isNull()) {
        m_page->setVisible(false);
        QQmlEngine *engine = m_window.window().view()->engine();
        QQmlComponent component(engine);
        component.setData("import QtQuick\n"
                          "import \"qrc:/qml/GlimoraDesktop/Export\"\n"
                          "Rectangle { color: 'black'; width: 1280; height: 800\n"
                          "  ProgressRing { x: 100; y: 100; width: 160; progress: 0.5; totalBytes: 2500000\n"
                          "    thumbnailItem: Rectangle { color: 'red' } } }",
                          QUrl(QStringLiteral("qrc:/ringscene.qml")));
        auto *scene = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(scene, qPrintable(component.errorString()));
        scene->setParent(m_window.window().rootItem());
        scene->setParentItem(m_window.window().rootItem());
        auto *label = scene->findChild<QObject *>(QStringLiteral("progTextInfoLabel"));
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), QStringLiteral("50% of 2.5 MB"));
        m_ringFrame = m_window.grab(QStringLiteral("glimora-progressring.png"));
        QVERIFY(!m_ringFrame.isNull());
    }
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);
    const QColor seen = m_ringFrame.pixelColor(point);
    QVERIFY2(nearColour(seen, colour), qPrintable(QStringLiteral("saw %1, expected %2").arg(seen.name(), colour.name())));
}

QTEST_MAIN(TestExportPageScreenshot)
#include "tst_exportpagescreenshot.moc"
