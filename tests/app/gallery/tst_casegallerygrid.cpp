/*
 * Renders the gallery's QML grid in a real window and checks the pixels of its four cells. Three
 * cases get a thumbnail written to a bundle on disk; the fourth arrives through the cloud
 * gallery's signal and has no bundle. A proxy sorted by last opened feeds the view, and the
 * grabbed picture is sampled at fixed points, so the list of cases must stand in the order the
 * grid shows. The test needs a platform that can expose a window and draw it with OpenGL.
 */
#include "cloud/FirebaseCaseGallery.h"
#include "gallery/CaseGalleryModel.h"
#include "gallery/CaseGalleryProxyModel.h"
#include "gallery/GMGalleryImageProvider.h"
#include "storage/GMCaseMetadata.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct GalleryCase
{
    QString name;
    qint64 lastOpened;
    // Invalid for a case that lives only in the cloud.
    QColor thumbnail;
};

// Each channel may be off by at most 15: against 40, a seen 55 passes and 56 fails.
bool near(const QColor &seen, const QColor &expected)
{
    return qAbs(seen.red() - expected.red()) < 16 && qAbs(seen.green() - expected.green()) < 16
           && qAbs(seen.blue() - expected.blue()) < 16;
}

} // namespace

class TestCaseGalleryGrid : public QObject
{
    Q_OBJECT

private slots:
    void gridShowsEachCaseThumbnail();
};

void TestCaseGalleryGrid::gridShowsEachCaseThumbnail()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    CaseGalleryModel::setRootPath(folder.filePath(QStringLiteral("gallery")));

    // In gallery order, newest opened first, whatever order the gallery lists them in.
    const QList<GalleryCase> cases{
        {QStringLiteral("Ann"), 4000, QColor(210, 40, 40)},
        {QStringLiteral("Bea"), 3000, QColor(40, 170, 60)},
        {QStringLiteral("Cid"), 2000, QColor(40, 60, 210)},
        {QStringLiteral("Dee"), 1000, QColor()},
    };
    // Declared before the gallery and so destroyed after it, which keeps the imported entries
    // alive as long as the model may use them.
    QObject owner;
    CaseGalleryModel gallery;
    // Runs backwards, Dee first and Ann last, so the expected order can only come from the proxy's
    // sorting.
    for (int i = cases.size() - 1; i >= 0; --i) {
        const GalleryCase &c = cases.at(i);
        const QUuid id = QUuid::createUuid();
        const QVariantMap entry{{QStringLiteral("id"), id.toString()},
                                {QStringLiteral("firstName"), c.name},
                                {QStringLiteral("lastOpened"), c.lastOpened}};
        if (!c.thumbnail.isValid()) {
            // Listed by the cloud only.
            auto *gallerysCloud = gallery.findChild<FirebaseCaseGallery *>();
            QVERIFY(gallerysCloud);
            auto *cloudCase = new GMCaseMetadata(entry, gallerysCloud);
            cloudCase->setStorageType(GMCaseMetadata::CloudStorage);
            emit gallerysCloud->casesFetched({cloudCase}, {id}, true);
            continue;
        }
        // A bundle, as the case writes it.
        const QString bundle = CaseGalleryModel::rootPath() + u'/' + id.toString(QUuid::WithBraces) + u'/';
        QImage thumbnail(64, 48, QImage::Format_RGB32);
        thumbnail.fill(c.thumbnail);
        QFuture<void> written = std::make_shared<GMLocalFileCaseDataProvider>(bundle)
                                    ->setThumbnailForCasePhoto(thumbnail, RequiredFrontal);
        // The write is asynchronous; waiting here puts the file on disk before the row that refers
        // to it is listed.
        written.waitForFinished();
        gallery.addImportedCase(new GMCaseMetadata(entry, &owner));
    }
    CaseGalleryProxyModel proxy(&gallery);
    proxy.setSorting(CaseGalleryProxyModel::GallerySortingLastOpened);

    // Qt takes the graphics API only before the first Quick window is created.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QQuickView view;
    // The image provider and galleryProxy must be in place before setSource, since the QML may use
    // both while it loads.
    view.engine()->addImageProvider(QStringLiteral("gallery"), GMGalleryImageProvider::instance());
    view.rootContext()->setContextProperty(QStringLiteral("galleryProxy"), &proxy);
    view.setSource(QUrl(QStringLiteral("qrc:/qml/GalleryGrid.qml")));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);

    const QString shot = folder.filePath(QStringLiteral("gallery.png"));
    QVERIFY(view.grabWindow().save(shot));
    const QImage grabbed(shot);
    QCOMPARE(grabbed.size() / grabbed.devicePixelRatio(), QSize(400, 100));

    const qreal ratio = grabbed.devicePixelRatio();
    // Turns logical window coordinates into picture pixels: at ratio 2, (50, 50) reads pixel (100,
    // 100).
    const auto colourAt = [&](int x, int y) { return grabbed.pixelColor(QPoint(x, y) * ratio); };
    for (int cell = 0; cell < 3; ++cell) {
        const QColor seen = colourAt(cell * 100 + 50, 50);
        QVERIFY2(near(seen, cases.at(cell).thumbnail), qPrintable(QStringLiteral("cell %1: %2").arg(cell).arg(seen.name())));
    }
    // The cloud-only case shows the placeholder: a darker frame on a light field.
    QVERIFY2(near(colourAt(310, 10), QColor(0xC9, 0xCE, 0xD4)), qPrintable(colourAt(310, 10).name()));
    QVERIFY2(near(colourAt(330, 50), QColor(0x8F, 0x98, 0xA3)), qPrintable(colourAt(330, 50).name()));
    QVERIFY2(near(colourAt(350, 50), QColor(0xC9, 0xCE, 0xD4)), qPrintable(colourAt(350, 50).name()));
}

QTEST_MAIN(TestCaseGalleryGrid)
#include "tst_casegallerygrid.moc"
