/*
 * Checks where the gallery provider finds a picture and what it does with odd ids, telling the
 * sources apart by colour. A case's own thumbnail comes first, then the gallery's copy under
 * caseThumbnails, then the placeholder. initTestCase() sets the static root path and writes the
 * files that the later tests read. Images put in by cacheThumbnail() win over the files until
 * newer entries push them out. The engine test has to stay last, since it destroys the shared
 * providers.
 */
#include "gallery/CaseGalleryModel.h"
#include "gallery/GMCaseThumbnailImageProvider.h"
#include "gallery/GMGalleryImageProvider.h"
#include "gallery/GMSceneViewImageProvider.h"
#include "gallery/GMThumbnailPlaceholder.h"

#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One case per source: the first has a thumbnail in its bundle, the second one in the gallery's
// folder, and the third has no files.
const QString bundled = QStringLiteral("{1e0d3b6a-2c4f-4a8e-9b17-6f5d2c8a0e31}");
const QString cloudOnly = QStringLiteral("{7a2f9c41-5e3b-4d60-8c12-0b4e7f6a9d55}");
const QString bare = QStringLiteral("{c3e81f07-94ad-4b2e-a6f0-58d1b7c2e4a9}");

const QColor bundleColour(200, 30, 30);
const QColor cloudColour(30, 180, 30);
const QColor outsideColour(30, 30, 200);
// Differs from the bundle's colour, so a cached image can be told from the file of the same case.
const QColor cachedColour(220, 200, 20);

bool writeJpeg(const QString &path, const QColor &colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "JPG", 100);
}

// Stays in memory and never passes through JPEG, so its colour can be compared exactly.
QImage filled(const QColor &colour)
{
    QImage image(12, 12, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Leaves 11 steps per channel for JPEG loss.
bool near(const QColor &seen, const QColor &expected)
{
    return qAbs(seen.red() - expected.red()) < 12 && qAbs(seen.green() - expected.green()) < 12
           && qAbs(seen.blue() - expected.blue()) < 12;
}

QColor centreOf(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QString encoded(const QString &caseId)
{
    return QString::fromLatin1(caseId.toUtf8().toPercentEncoding());
}

} // namespace

class TestGMGalleryImageProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requests_data();
    void requests();
    void cacheKeepsTheThirtyLatest_data();
    void cacheKeepsTheThirtyLatest();
    void providersAreGoneWithTheEngine();

private:
    static GMGalleryImageProvider *provider() { return GMGalleryImageProvider::instance(); }

    QTemporaryDir m_folder;
};

void TestGMGalleryImageProvider::initTestCase()
{
    QVERIFY(m_folder.isValid());
    const QString root = m_folder.filePath(QStringLiteral("gallery"));
    CaseGalleryModel::setRootPath(root);
    QVERIFY(writeJpeg(root + u'/' + bundled + QStringLiteral("/thumbnails/RequiredFrontal.jpg"), bundleColour));
    // A bundle without a thumbnail of its own falls back to the gallery's.
    QVERIFY(QDir().mkpath(root + u'/' + cloudOnly + QStringLiteral("/thumbnails")));
    QVERIFY(writeJpeg(root + QStringLiteral("/caseThumbnails/") + cloudOnly + QStringLiteral(".jpg"), cloudColour));
    // What a crafted address would reach beside the gallery root.
    QVERIFY(writeJpeg(m_folder.filePath(QStringLiteral("outside/thumbnails/RequiredFrontal.jpg")), outsideColour));
    QVERIFY(writeJpeg(m_folder.filePath(QStringLiteral("outside.jpg")), outsideColour));
}

void TestGMGalleryImageProvider::requests_data()
{
    QTest::addColumn<QString>("id");
    // Invalid for no image at all, else the colour at the centre.
    QTest::addColumn<QColor>("colour");

    // Taken from the placeholder itself, so the rows hold even if that picture is changed.
    const QColor placeholder = centreOf(gmThumbnailPlaceholder());
    QTest::newRow("bundle thumbnail") << bundled + QStringLiteral("/1700000000000") << bundleColour;
    QTest::newRow("encoded braces") << encoded(bundled) + QStringLiteral("/1") << bundleColour;
    QTest::newRow("gallery thumbnail") << cloudOnly + QStringLiteral("/1") << cloudColour;
    QTest::newRow("no thumbnail at all") << bare + QStringLiteral("/1") << placeholder;
    // An id needs exactly two parts, case and stamp. One or three give no image at all, not the
    // placeholder.
    QTest::newRow("no stamp") << bundled << QColor();
    QTest::newRow("three parts") << bundled + QStringLiteral("/1/2") << QColor();
    // Once decoded, "../outside" below the root would lead to
    // outside/thumbnails/RequiredFrontal.jpg next to it. The placeholder shows that this file was
    // not used.
    QTest::newRow("folder beside the root")
        << QStringLiteral("..%2Foutside/1") << placeholder;
    // Two steps up from caseThumbnails leave the root as well and would reach outside.jpg.
    QTest::newRow("file beside the gallery thumbnails")
        << QStringLiteral("..%2F..%2Foutside/1") << placeholder;
    // The same case as in the first row, but without its braces the id is not accepted.
    QTest::newRow("id without braces") << QString(bundled).remove(u'{').remove(u'}') + QStringLiteral("/1")
                                       << placeholder;
}

void TestGMGalleryImageProvider::requests()
{
    QFETCH(QString, id);
    QFETCH(QColor, colour);

    // A size no image can have, so an untouched value can be recognised below.
    QSize size(-7, -7);
    const QImage image = provider()->requestImage(id, &size, QSize(10, 10));

    if (!colour.isValid()) {
        QVERIFY(image.isNull());
        QCOMPARE(size, QSize(-7, -7));
        return;
    }
    // The size is that of the returned image and not the 10x10 asked for.
    QCOMPARE(size, image.size());
    QVERIFY2(near(centreOf(image), colour), qPrintable(centreOf(image).name()));
}

void TestGMGalleryImageProvider::cacheKeepsTheThirtyLatest_data()
{
    QTest::addColumn<bool>("lookUpFirst");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("31st evicts the first") << false << bundleColour;
    QTest::newRow("a lookup keeps it") << true << cachedColour;
}

void TestGMGalleryImageProvider::cacheKeepsTheThirtyLatest()
{
    QFETCH(bool, lookUpFirst);
    QFETCH(QColor, colour);

    QSize size;
    // The first of the thirty entries. In the second data row it replaces what the first row left
    // behind for this case.
    provider()->cacheThumbnail(bundled, filled(cachedColour));
    QCOMPARE(centreOf(provider()->requestImage(bundled + QStringLiteral("/1"), &size, QSize())),
             cachedColour);
    // 29 more ids make 30 with the case above, which is now the one unused for longest.
    for (int i = 0; i < 29; ++i)
        provider()->cacheThumbnail(QUuid::createUuid().toString(), filled(Qt::black));
    if (lookUpFirst)
        provider()->requestImage(bundled + QStringLiteral("/2"), &size, QSize());
    // The 31st entry, one more than the cache keeps.
    provider()->cacheThumbnail(QUuid::createUuid().toString(), filled(Qt::black));

    // Shows the bundle's red when the entry was evicted and the file is read again, and the cached
    // yellow when it survived.
    const QImage image = provider()->requestImage(bundled + QStringLiteral("/3"), &size, QSize());
    QVERIFY2(near(centreOf(image), colour), qPrintable(centreOf(image).name()));
}

void TestGMGalleryImageProvider::providersAreGoneWithTheEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    // The engine takes ownership of a provider added to it, so resetting the engine deletes all
    // three.
    engine->addImageProvider(QStringLiteral("thumbnails"), GMCaseThumbnailImageProvider::instance());
    engine->addImageProvider(QStringLiteral("gallery"), provider());
    engine->addImageProvider(QStringLiteral("preview"), GMSceneViewImageProvider::instance());
    engine.reset();

    // instance() must give null afterwards and not a dangling pointer. A test that runs later
    // could no longer use provider().
    QVERIFY(!GMCaseThumbnailImageProvider::instance());
    QVERIFY(!GMGalleryImageProvider::instance());
    QVERIFY(!GMSceneViewImageProvider::instance());
}

QTEST_MAIN(TestGMGalleryImageProvider)
#include "tst_gmgalleryimageprovider.moc"
