/*
 * Shows the case information scene once and compares single pixels of it with expected colours,
 * one data row at a time. initTestCase() publishes the context objects and the image provider the
 * scene is given, and m_view then keeps that scene for all rows. photoCells() turns a row's item
 * path and fraction into a scene point and grabs the view again until the pixel there is near the
 * expected colour or five seconds have passed.
 */
#include "ContextStandIn.h"
#include "EditorPageTypes.h"
#include "ScreenshotView.h"
#include "WindowStyle.h"
#include "gallerydetailspage/DetailsPageFakes.h"
#include "settingspage/ShellFakes.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QStandardPaths>
#include <QTest>

namespace {

const QColor windowBackground(0x3b, 0x3b, 0x3b);
const QColor cellBackground(0xe4, 0xe4, 0xe4);
const QColor trashRed(0xff, 0x00, 0x00);
// The flat colour every thumbnail of this test is drawn in.
const QColor thumbnailColour(0x30, 0x60, 0xa0);

// Answers every thumbnail request with a flat 4:3 picture.
class FlatThumbnails : public QQuickImageProvider
{
public:
    FlatThumbnails()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }

    // The id and the requested size are ignored, so the result is the same for any photo.
    // Asynchronous loading may call this from another thread; it changes no shared state.
    QImage requestImage(const QString &, QSize *size, const QSize &) override
    {
        // This format has no transparency, so the fill colour is not blended with what lies behind
        // the picture.
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(thumbnailColour);
        *size = image.size();
        return image;
    }
};

} // namespace

// The case information page as drawn by OpenGL, with the frontal and retracted photos set.
class TestGalleryDetailsPageScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void photoCells_data();
    void photoCells();

private:
    ScreenshotView m_view;
};

void TestGalleryDetailsPageScreenshots::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("GlimoraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_gallerydetailspagescreenshots"));
    prepareControlsWindow();
    registerEditorPageTypes();
    QVERIFY(m_view.show(QUrl(QStringLiteral("qrc:/screenshots/GalleryDetailsScene.qml")), [](QQmlEngine *engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"),
                                                  new FakeApplicationController(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("PhotoModels"), new PhotoModelFactory(engine));
        engine->addImageProvider(QStringLiteral("thumbnails"), new FlatThumbnails);
        // A failure here returns from the lambda only, though it still marks the test as failed.
        QVERIFY(publishContextStandIn(engine, QUrl(QStringLiteral("qrc:/screenshots/StubDocumentController.qml")),
                                      QStringLiteral("DocumentController")));
    }));
}

void TestGalleryDetailsPageScreenshots::photoCells_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QPointF>("fraction");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("beside the content") << QStringLiteral("page") << QPointF(0.03, 0.6) << windowBackground;
    QTest::newRow("frontal photo") << QStringLiteral("photoCell0") << QPointF(0.5, 0.3) << thumbnailColour;
    QTest::newRow("retracted photo") << QStringLiteral("photoCell1") << QPointF(0.5, 0.3) << thumbnailColour;
    // Unset slots show their placeholder inset on the light tile.
    QTest::newRow("occlusal tile, corner") << QStringLiteral("photoCell2") << QPointF(0.06, 0.05) << cellBackground;
    QTest::newRow("add image tile, corner") << QStringLiteral("addImageCell") << QPointF(0.94, 0.05) << cellBackground;
    QTest::newRow("retracted trash") << QStringLiteral("photoCell1/trashBackground") << QPointF(0.5, 0.12) << trashRed;
}

void TestGalleryDetailsPageScreenshots::photoCells()
{
    QFETCH(QString, item);
    QFETCH(QPointF, fraction);
    QFETCH(QColor, colour);

    // A path names an item inside another: every cell has a trash button, shown or not.
    const QQuickItem *found = m_view.view()->rootObject();
    // "photoCell1/trashBackground" takes two passes: the cell is found under the root, then the
    // background inside that cell. Once a name is not found the result stays null, and the check
    // below reports the whole path.
    for (const QString &name : item.split(u'/')) {
        found = found ? findVisualItem(const_cast<QQuickItem *>(found), name) : nullptr;
    }
    QVERIFY2(found, qPrintable(item));
    // In an item 200 wide and 150 high, the fraction (0.5, 0.3) gives the local point (100, 45),
    // which is then moved by the item's place in the scene. The point is worked out once; only the
    // pixel is read again on each try.
    const QPoint point = found->mapToScene(QPointF(found->width() * fraction.x(), found->height() * fraction.y())).toPoint();
    // Thumbnails load asynchronously.
    QTRY_VERIFY2_WITH_TIMEOUT(nearColour(m_view.grab().pixelColor(point), colour),
                              describeColour(point, m_view.grab().pixelColor(point), colour).constData(), 5000);
}

QTEST_MAIN(TestGalleryDetailsPageScreenshots)

#include "tst_gallerydetailspagescreenshots.moc"
