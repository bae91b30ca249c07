/*
 * Checks which picture address a gallery row carries and what lies behind it, for local cases,
 * cloud cases and regenerated thumbnails. The localcloud backend and the App live for the whole
 * run, while init() gives a test its own gallery root and clears the cloud files left by the one
 * before. A test first puts files or documents in place, then builds the model, then waits on
 * dataChanged or the row count, because cloud answers and thumbnail work finish asynchronously.
 * The cloud test also follows the address into GMGalleryImageProvider to look at the pixels.
 */
#include "../../platform/cloud/CloudTestSupport.h"
#include "../../support/SolidJpeg.h"
#include "GalleryFixture.h"
#include "cloud/FirebaseCaseGallery.h"
#include "gallery/CaseGalleryModel.h"
#include "gallery/GMGalleryImageProvider.h"
#include "storage/GMCaseMetadata.h"

#include "firebase/app.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/FileStore.h"

#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;
using galleryfixture::caseA;
using galleryfixture::caseB;

namespace {

const QString userId = QStringLiteral("ada-uid");

// The gallery with a way to queue bundles for new photo thumbnails.
class QueueingGallery : public CaseGalleryModel
{
public:
    using CaseGalleryModel::queueThumbnailGeneration;
};

QUrl previewOf(const CaseGalleryModel &model, int row)
{
    return model.data(model.index(row), CaseGalleryModel::PreviewSourceRole).toUrl();
}

bool isGalleryAddress(const QUrl &url, const QString &caseId)
{
    static const QRegularExpression address(QStringLiteral("^image://gallery/(\\{[-0-9a-f]+\\})/[0-9]+$"));
    // toEncoded() can write the braces as %7B and %7D, so they are decoded before the pattern
    // looks for literal ones.
    const QRegularExpressionMatch match = address.match(QUrl::fromPercentEncoding(url.toEncoded()));
    return match.hasMatch() && match.captured(1) == caseId;
}

// The row of each role-262 change, and whether every one came on the GUI thread.
struct ThumbnailChanges
{
    QList<int> rows;
    // Starts true and is ANDed with each recorded change, so one change from another thread turns
    // it false for good. With no changes it stays true, so check the row count first.
    bool onGuiThread = true;
};

} // namespace

class TestCaseGalleryThumbnails : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void loadedLocalCasesCarryGalleryAddresses();
    void cloudCaseShowsItsCloudPicture_data();
    void cloudCaseShowsItsCloudPicture();
    void regenerationWritesThePhotoThumbnails();

private:
    localcloud::Backend *backend() const { return localcloud::Backend::current(); }

    QTemporaryDir m_folder;
    // Declared after the folder, so it is destroyed before the folder is removed.
    std::unique_ptr<firebase::App> m_app;
    // Optional so that init() can build a fresh root and cleanup() can drop it between tests.
    std::optional<galleryfixture::GalleryRoot> m_root;
};

void TestCaseGalleryThumbnails::initTestCase()
{
    QVERIFY(m_folder.isValid());
    localcloud::Backend::open(m_folder.filePath(QStringLiteral("backend")));
    m_app.reset(firebase::App::Create());
}

// The sign-in, the cloud document of case B and the cloud files are shared by the whole run.
// Without this reset the second data row would still find the document seeded by the first.
void TestCaseGalleryThumbnails::init()
{
    cloudtest::signInAs(userId);
    backend()->documents().removeTree(QStringLiteral("gmr_cases/") + caseB);
    backend()->files().removeTree(QStringLiteral("gmr_cases"));
    m_root.emplace();
}

void TestCaseGalleryThumbnails::cleanup()
{
    m_root.reset();
    // Work still running in the backend would otherwise reach into the next test.
    QVERIFY(localcloud::Backend::waitIdle(10000));
}

void TestCaseGalleryThumbnails::cleanupTestCase()
{
    m_app.reset();
    localcloud::Backend::close();
}

void TestCaseGalleryThumbnails::loadedLocalCasesCarryGalleryAddresses()
{
    // A with its frontal thumbnail, B without: both are local, so both get the gallery's address.
    QVERIFY(QDir().mkpath(m_root->path(caseA + QStringLiteral("/thumbnails"))));
    QVERIFY(galleryfixture::writeAll(m_root->path(caseA + QStringLiteral("/thumbnails/RequiredFrontal.jpg")),
                                     solidJpeg(QSize(8, 6), Qt::red)));
    const auto loaded = galleryfixture::loadedModel({galleryfixture::entry(caseA), galleryfixture::entry(caseB)});
    QVERIFY(loaded);
    CaseGalleryModel &model = *loaded;
    // Lands behind the two loaded cases, at row 2.
    const QUuid created = model.newCase();

    QCOMPARE(model.roleNames().value(CaseGalleryModel::PreviewSourceRole), QByteArrayLiteral("previewSource"));
    QVERIFY2(isGalleryAddress(previewOf(model, 0), caseA), qPrintable(previewOf(model, 0).toString()));
    QVERIFY2(isGalleryAddress(previewOf(model, 1), caseB), qPrintable(previewOf(model, 1).toString()));
    // A new case has no picture yet.
    QCOMPARE(model.caseAt(2)->id(), created);
    QCOMPARE(previewOf(model, 2), QUrl(QStringLiteral("qrc:/Gallery/galleryThumbnailPlaceholder.png")));
}

void TestCaseGalleryThumbnails::cloudCaseShowsItsCloudPicture_data()
{
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QUrl>("firstAddress");

    // Here a cloud document makes the row appear, and the row starts with the placeholder.
    QTest::newRow("listed by the cloud") << false
                                         << QUrl(QStringLiteral("qrc:/Gallery/galleryThumbnailPlaceholder.png"));
    // Here no document is seeded and the row comes from addImportedCase(), with an empty first
    // address.
    QTest::newRow("imported before its files") << true << QUrl();
}

void TestCaseGalleryThumbnails::cloudCaseShowsItsCloudPicture()
{
    QFETCH(bool, imported);
    QFETCH(QUrl, firstAddress);

    // The picture is in the cloud before the model exists, so both data rows can find it. Its path
    // holds the owner's uid as well as the case id.
    QVERIFY(backend()->files().write(QStringLiteral("gmr_cases/%1/%2/thumbnails/RequiredFrontal.jpg").arg(userId, caseB),
                                     solidJpeg(QSize(8, 6), Qt::blue), QStringLiteral("image/jpeg")));
    if (!imported) {
        backend()->documents().seed(QStringLiteral("gmr_cases/") + caseB,
                                    MapFieldValue{{"id", FieldValue::String(caseB.toStdString())},
                                                  {"owner_uid", FieldValue::String(userId.toStdString())}});
    }
    CaseGalleryModel model;
    const QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The test keeps ownership and hands the model a plain pointer.
    std::unique_ptr<GMCaseMetadata> entry;
    if (imported) {
        // Metadata with nothing but an id, marked as cloud storage, so it names no local picture.
        entry = std::make_unique<GMCaseMetadata>(QVariantMap{{QStringLiteral("id"), caseB}});
        entry->setStorageType(GMCaseMetadata::CloudStorage);
        model.addImportedCase(entry.get());
    }
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 1, 10000);

    // The gallery shows the first address while it asks the cloud for the picture.
    QCOMPARE(previewOf(model, 0), firstAddress);
    // The third signal argument is the role list. It must be exactly {269}, so a change that also
    // covers other roles does not end the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty() && changed.last().at(2).value<QList<int>>() == QList<int>{269}, 10000);
    QCOMPARE(changed.last().at(0).value<QModelIndex>(), model.index(0));
    const QUrl arrived = previewOf(model, 0);
    QVERIFY2(isGalleryAddress(arrived, caseB), qPrintable(arrived.toString()));

    // The address leads to the cloud's picture.
    QSize size;
    // Without scheme and authority the address is "/case/number", and mid(1) drops the slash. What
    // remains is the id an image provider expects.
    const QImage shown = GMGalleryImageProvider::instance()->requestImage(
        arrived.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1), &size, QSize());
    QCOMPARE(size, QSize(8, 6));
    // JPEG is lossy, so the blue channel may be off by up to 15.
    QVERIFY(qAbs(shown.pixelColor(4, 3).blue() - 255) < 16);
}

void TestCaseGalleryThumbnails::regenerationWritesThePhotoThumbnails()
{
    // Signed out, so the thumbnails have to come from the photos on disk.
    cloudtest::signInAs(QString());
    // A has its frontal and occlusal photos, B only its frontal one.
    const QList<std::pair<QString, QSize>> photos{
        {caseA + QStringLiteral("/requiredImages/RequiredFrontal.jpg"), QSize(512, 256)},
        {caseA + QStringLiteral("/requiredImages/RequiredOcclusal.jpg"), QSize(256, 512)},
        {caseB + QStringLiteral("/requiredImages/RequiredFrontal.jpg"), QSize(100, 80)},
    };
    for (const auto &[path, size] : photos) {
        QVERIFY(QDir().mkpath(QFileInfo(m_root->path(path)).absolutePath()));
        QVERIFY(galleryfixture::writeAll(m_root->path(path), solidJpeg(size, Qt::green)));
    }
    for (const QString &caseId : {caseA, caseB})
        QVERIFY(galleryfixture::makeSyncedBundle(caseId));
    // Written before the model is built, with A as row 0 and B as row 1.
    QVERIFY(galleryfixture::writeAll(
        CaseGalleryModel::galleryFilePath(),
        galleryfixture::galleryJson({galleryfixture::entry(caseA), galleryfixture::entry(caseB)})));
    QueueingGallery model;
    ThumbnailChanges changes;
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&changes](const QModelIndex &topLeft, const QModelIndex &, const QList<int> &roles) {
                // Changes of other roles, or of several roles at once, are not thumbnail results.
                if (roles != QList<int>{CaseGalleryModel::ThumbnailRole})
                    return;
                changes.rows.append(topLeft.row());
                changes.onGuiThread = changes.onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            },
            Qt::DirectConnection);

    model.queueThumbnailGeneration(caseA);
    model.queueThumbnailGeneration(caseB);
    model.processThumbnailGenerationAsync();

    QTRY_COMPARE_WITH_TIMEOUT(changes.rows.size(), 2, 10000);
    QVERIFY(changes.onGuiThread);
    // Taken from the end of the queue.
    QCOMPARE(changes.rows, (QList<int>{1, 0}));
    // Photos are scaled to fit 256 by 256 with their proportions kept: 512x256 becomes 256x128 and
    // 256x512 becomes 128x256. The 100x80 photo already fits and is not enlarged. An invalid size
    // means that no thumbnail can be read, since A has no such photo.
    const QList<std::pair<QString, QSize>> thumbnails{
        {caseA + QStringLiteral("/thumbnails/RequiredFrontal.jpg"), QSize(256, 128)},
        {caseA + QStringLiteral("/thumbnails/RequiredOcclusal.jpg"), QSize(128, 256)},
        {caseA + QStringLiteral("/thumbnails/RequiredRetracted.jpg"), QSize()},
        {caseA + QStringLiteral("/thumbnails/Required12OClock.jpg"), QSize()},
        {caseB + QStringLiteral("/thumbnails/RequiredFrontal.jpg"), QSize(100, 80)},
    };
    for (const auto &[path, size] : thumbnails)
        QCOMPARE(QImageReader(m_root->path(path)).size(), size);
    for (const int row : {0, 1}) {
        const QString caseId = row == 0 ? caseA : caseB;
        // cleanPath() evens out redundant separators, so the comparison is about the file and not
        // the spelling of its path.
        QCOMPARE(QDir::cleanPath(model.data(model.index(row), CaseGalleryModel::ThumbnailRole).toString()),
                 m_root->path(caseId + QStringLiteral("/thumbnails/RequiredFrontal.jpg")));
    }
}

QTEST_GUILESS_MAIN(TestCaseGalleryThumbnails)
#include "tst_casegallerythumbnails.moc"
