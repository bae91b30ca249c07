/*
 * Exercises the photo side of GMCaseFile against a RecordingCaseDataProvider, which logs calls by
 * method name and can hold, complete or fail them. Thumbnail requests go from the case to the
 * provider and are cached by file name; a rebuild reads the photo from disk, scales and turns it,
 * stores it through the provider, then updates the model row and signals. The tests judge this by
 * the call log, the rows, the dirty flags and the signal counts. init gives each test a new
 * folder, provider and case, and asynchronous results must be awaited before they are checked.
 */
#include "storage/GMCaseFile.h"

#include "../../support/RecordingCaseDataProvider.h"
#include "../../support/TemporaryBundle.h"
#include "documents/CasePhotosModel.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCasePhoto.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

const QUuid caseId(QStringLiteral("{5b1e2c4d-0a9f-4e3b-8c7d-112233445566}"));

// A photo whose top-left quarter is red and the rest blue, so that a turn shows where that
// corner went.
bool writePhoto(const QString &path, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The temporary painter is destroyed at the end of this statement, so painting has ended
    // before the image is saved.
    QPainter(&image).fillRect(QRect(QPoint(0, 0), size / 2), Qt::red);
    // The folder may not exist yet, and saving does not create it. The high JPG quality keeps the
    // colours within the limits isRed accepts.
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "JPG", 95);
}

// Uses limits because JPG compression and scaling shift the pure colours; red 255 and blue 0 need
// not survive exactly.
bool isRed(const QImage &image, const QPoint &point)
{
    const QColor colour = image.pixelColor(point);
    return colour.red() > 200 && colour.blue() < 80;
}

// Waits by running the event loop, so that steps delivered through this thread can still happen; a
// blocking wait would hold them up. Returns false on timeout.
template<typename T>
bool finished(const QFuture<T> &future)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); });
}

} // namespace

class TestGMCaseFilePhotos : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void thumbnailsAreSharedPerFileName();
    void updateThumbnail_data();
    void updateThumbnail();
    void updateThumbnailOfAMissingPhoto();
    void updateThumbnailOutlivesTheCase();
    void removeCasePhoto_data();
    void removeCasePhoto();
    void rowsHiddenByTheFilterAreReached();
    void exportPhotosKeepsExistingFiles();
    void faceDataAndCalibrationMarkTheCase();
    void teethTextureFolder();

private:
    // Each member builds on the one before: the provider works in the bundle's folder and the case
    // calls the provider.
    std::unique_ptr<TemporaryBundle> m_bundle;
    std::shared_ptr<RecordingCaseDataProvider> m_provider;
    std::unique_ptr<GMCaseFile> m_file;
};

void TestGMCaseFilePhotos::init()
{
    m_bundle = std::make_unique<TemporaryBundle>();
    QVERIFY(m_bundle->isValid());
    m_provider = std::make_shared<RecordingCaseDataProvider>(m_bundle->path());
    m_file = std::make_unique<GMCaseFile>(caseId);
    m_file->setDataProvider(m_provider);
    // Creates the four required slots, all unset. Later row counts and indices build on them: 1 is
    // RequiredRetracted, 2 is RequiredOcclusal.
    m_file->createDefaultPhotos();
}

// Tears down in reverse order of creation, so the case goes before its provider and the folder
// last. A test may already have reset the case.
void TestGMCaseFilePhotos::cleanup()
{
    m_file.reset();
    m_provider.reset();
    m_bundle.reset();
}

void TestGMCaseFilePhotos::thumbnailsAreSharedPerFileName()
{
    const QString frontal = QStringLiteral("RequiredFrontal.jpg");
    // Holding the answers keeps the first request pending, so the later ones must join a request
    // in flight and not a finished image.
    m_provider->holdCalls(QStringLiteral("thumbnailForCasePhoto"));
    const QFuture<QImage> first = m_file->thumbnailForPhoto(frontal, QSize(64, 64));
    const QFuture<QImage> second = m_file->thumbnailForPhoto(frontal, QSize(512, 512));
    // Any size asked for a required slot is the shared one.
    const QFuture<QImage> third = m_file->thumbnailForRequiredImage(RequiredFrontal, QSize(32, 32));
    m_file->thumbnailForRequiredImage(RequiredRetracted, QSize(32, 32));

    const QList<RecordingCaseDataProvider::Call> asked = m_provider->callsOf(QStringLiteral("thumbnailForCasePhoto"));
    QCOMPARE(asked.size(), 2);
    // Four requests made two calls. The first frontal request fixed the size at 64x64 and the
    // 512x512 one joined it; for the retracted slot the 32x32 was replaced by QSize(-1, -1).
    QCOMPARE(asked.at(0).arguments,
             (QVariantList{frontal, QVariant::fromValue<QObject *>(m_file->calibrationInfo().get()), QSize(64, 64)}));
    QCOMPARE(asked.at(1).arguments.value(0), QVariant(QStringLiteral("RequiredRetracted.jpg")));
    QCOMPARE(asked.at(1).arguments.value(2), QVariant(QSize(-1, -1)));

    // Each view chains its own step to the thumbnail; none replaces another's.
    QList<QSize> seen;
    QList<QFuture<void>> chained;
    // Takes each future by value because then() is not const. The steps write to the local list by
    // reference, so all of them are awaited below.
    for (QFuture<QImage> future : {first, second, third})
        chained.append(future.then([&seen](const QImage &shown) { seen.append(shown.size()); }));

    // One request answers every view.
    const QImage image(8, 8, QImage::Format_RGB32);
    // Answers only the first held call, the frontal one; the retracted request stays open.
    QVERIFY(m_provider->complete(m_provider->heldCalls().value(0, -1), image));
    for (const QFuture<QImage> &future : {first, second, third}) {
        QVERIFY(finished(future));
        QCOMPARE(future.result(), image);
    }
    for (const QFuture<void> &step : std::as_const(chained))
        QVERIFY(finished(step));
    QCOMPARE(seen, QList<QSize>(3, image.size()));

    // A new photo drops the cached thumbnail, so the next request asks again.
    m_file->setCasePhoto(image, QByteArray("exif"), RequiredFrontal);
    // Handing a photo to the provider does not mark the case by itself, unlike removeCasePhoto.
    QCOMPARE(m_file->dirtyFlags(), 0u);
    m_file->thumbnailForPhoto(frontal);
    QCOMPARE(m_provider->callsOf(QStringLiteral("thumbnailForCasePhoto")).size(), 3);
    QCOMPARE(m_provider->callsOf(QStringLiteral("setCasePhoto")).value(0).arguments,
             (QVariantList{image, QByteArray("exif"), int(RequiredFrontal)}));
}

void TestGMCaseFilePhotos::updateThumbnail_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<int>("quarterTurns");
    QTest::addColumn<QSize>("expectedSize");
    // Where the photo's top-left corner ends up.
    QTest::addColumn<QPoint>("redCorner");

    // The default box limits the width to 256: 4000x3000 is scaled by 0.064 to 256x192.
    QTest::newRow("large photo, default box") << QSize(4000, 3000) << QSize(-1, -1) << 0 << QSize(256, 192) << QPoint(5, 5);
    QTest::newRow("small photo not enlarged") << QSize(200, 100) << QSize(-1, -1) << 0 << QSize(200, 100) << QPoint(5, 5);
    QTest::newRow("box asked") << QSize(400, 200) << QSize(100, 100) << 0 << QSize(100, 50) << QPoint(5, 5);
    // Turns are clockwise. The sides swap to 100x200 and the red corner moves to the top right,
    // where 5 pixels from the edge is x = 99 - 5 = 94.
    QTest::newRow("one quarter turn") << QSize(200, 100) << QSize(-1, -1) << 1 << QSize(100, 200) << QPoint(94, 5);
    QTest::newRow("half turn") << QSize(200, 100) << QSize(-1, -1) << 2 << QSize(200, 100) << QPoint(194, 94);
}

void TestGMCaseFilePhotos::updateThumbnail()
{
    QFETCH(QSize, photoSize);
    QFETCH(QSize, box);
    QFETCH(int, quarterTurns);
    QFETCH(QSize, expectedSize);
    QFETCH(QPoint, redCorner);

    const QString path = m_provider->casePhotoPath(RequiredRetracted);
    QVERIFY(writePhoto(path, photoSize));
    m_file->calibrationInfo()->setBaseOrientation(quarterTurns, path);
    // Fills the cache beforehand, so that the check at the end shows the rebuilt image replacing
    // an existing entry.
    m_file->thumbnailForPhoto(QStringLiteral("RequiredRetracted.jpg"));
    QSignalSpy thumbnailChanged(m_file.get(), &GMCaseFile::thumbnailChanged);
    QSignalSpy rowChanged(m_file->photosModel().get(), &QAbstractItemModel::dataChanged);
    // The slot is still unset, so the filter would hide its row and the view would get no
    // dataChanged for it.
    m_file->photosModel()->setSkipUnsetPhotos(false);

    const QFuture<QImage> rebuilt = m_file->updateThumbnailForRequiredImage(RequiredRetracted, box);
    // The turns were taken when the rebuild was asked for.
    m_file->calibrationInfo()->setBaseOrientation(3, path);
    QVERIFY(finished(rebuilt));
    // The signal may arrive after the future has finished, hence a retrying comparison.
    QTRY_COMPARE(thumbnailChanged.size(), 1);

    const QImage image = rebuilt.result();
    // Had the later value of 3 turns been used, the unturned rows would come out with their sides
    // swapped.
    QCOMPARE(image.size(), expectedSize);
    QVERIFY(isRed(image, redCorner));
    QCOMPARE(thumbnailChanged.value(0).value(0), QVariant(int(RequiredRetracted)));
    QCOMPARE(rowChanged.size(), 1);
    QCOMPARE(m_file->dirtyFlags(), quint32(GMCaseFile::CaseMetaDirty));
    QCOMPARE(m_provider->callsOf(QStringLiteral("setThumbnailForCasePhoto")).value(0).arguments,
             (QVariantList{image, int(RequiredRetracted)}));

    // The rebuilt image now is the cached thumbnail; the provider is not asked again.
    const qsizetype asked = m_provider->callsOf(QStringLiteral("thumbnailForCasePhoto")).size();
    const QFuture<QImage> cached = m_file->thumbnailForPhoto(QStringLiteral("RequiredRetracted.jpg"));
    // Finished at once, without running the event loop, because the image comes from the cache.
    QVERIFY(cached.isFinished());
    QCOMPARE(cached.result(), image);
    QCOMPARE(m_provider->callsOf(QStringLiteral("thumbnailForCasePhoto")).size(), asked);
}

void TestGMCaseFilePhotos::updateThumbnailOfAMissingPhoto()
{
    m_file->photosModel()->setSkipUnsetPhotos(false);
    // Puts an entry in the cache and accounts for the first of the two provider calls counted at
    // the end; the failed rebuild must drop this entry for the second to happen.
    m_file->thumbnailForPhoto(QStringLiteral("RequiredFrontal.jpg"));
    QSignalSpy thumbnailChanged(m_file.get(), &GMCaseFile::thumbnailChanged);
    QSignalSpy rowChanged(m_file->photosModel().get(), &QAbstractItemModel::dataChanged);

    // Has to be registered before the rebuild logs it; the test also fails if the message never
    // comes.
    QTest::ignoreMessage(QtDebugMsg, "Thumbnail image data is null");
    const QFuture<QImage> rebuilt = m_file->updateThumbnailForRequiredImage(RequiredFrontal, QSize(-1, -1));
    QVERIFY(finished(rebuilt));
    QVERIFY(rebuilt.result().isNull());
    // Views are told even though there is no image, through both the signal and the row, but
    // nothing is stored.
    QTRY_COMPARE(thumbnailChanged.size(), 1);
    QCOMPARE(rowChanged.size(), 1);
    QVERIFY(m_provider->callsOf(QStringLiteral("setThumbnailForCasePhoto")).isEmpty());

    // The null image is not cached: the next view asks the provider.
    m_file->thumbnailForPhoto(QStringLiteral("RequiredFrontal.jpg"));
    QCOMPARE(m_provider->callsOf(QStringLiteral("thumbnailForCasePhoto")).size(), 2);
}

void TestGMCaseFilePhotos::updateThumbnailOutlivesTheCase()
{
    QVERIFY(writePhoto(m_provider->casePhotoPath(RequiredFrontal), QSize(40, 20)));
    m_provider->holdCalls(QStringLiteral("setThumbnailForCasePhoto"));
    const QFuture<QImage> rebuilt = m_file->updateThumbnailForRequiredImage(RequiredFrontal, QSize(-1, -1));
    // A held store call means the image is already made, while the returned future still waits for
    // the store.
    QTRY_COMPARE(m_provider->heldCalls().size(), 1);

    // The store finishes after the case is gone: the caller still gets the image.
    m_file.reset();
    QVERIFY(m_provider->complete(m_provider->heldCalls().value(0, -1)));
    QVERIFY(finished(rebuilt));
    QCOMPARE(rebuilt.result().size(), QSize(40, 20));
}

void TestGMCaseFilePhotos::removeCasePhoto_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<qsizetype>("rowsLeft");

    QTest::newRow("user photo loses its row") << 100 << qsizetype(4);
    QTest::newRow("required slot keeps its row") << int(RequiredRetracted) << qsizetype(5);
}

void TestGMCaseFilePhotos::removeCasePhoto()
{
    QFETCH(int, tag);
    QFETCH(qsizetype, rowsLeft);
    // The first user photo gets tag 100, the one the data row removes. With it there are five
    // rows: removing it leaves four, removing a required slot leaves five.
    QCOMPARE(m_file->photosModel()->addPhoto(), 100);
    const QString fileName = GMAbstractCaseDataProvider::photoFileName(RequiredImageType(tag));
    // Caches a thumbnail first; the second provider call at the end shows that the removal dropped
    // it.
    m_file->thumbnailForPhoto(fileName);
    QSignalSpy lastModifiedChanged(m_file.get(), &GMCaseFile::lastModifiedChanged);

    m_file->removeCasePhoto(RequiredImageType(tag));
    QCOMPARE(m_file->photosModel()->photos().size(), rowsLeft);
    QVERIFY(m_file->dirtyFlags() & GMCaseFile::CaseMetaDirty);
    // Removal may report more than one change, so only a lower bound is checked.
    QVERIFY(lastModifiedChanged.size() >= 1);
    QCOMPARE(m_provider->callsOf(QStringLiteral("removeCasePhoto")).value(0).arguments, QVariantList{tag});
    m_file->thumbnailForPhoto(fileName);
    QCOMPARE(m_provider->callsOf(QStringLiteral("thumbnailForCasePhoto")).size(), 2);
}

void TestGMCaseFilePhotos::rowsHiddenByTheFilterAreReached()
{
    CasePhotosModel &model = *m_file->photosModel();
    QVERIFY(model.skipUnsetPhotos());
    // rowCount counts the rows the filter shows, photos() holds all of them; with no slot set the
    // view is empty.
    QCOMPARE(model.rowCount(), 0);
    const QString retracted = m_provider->casePhotoPath(RequiredRetracted);
    QVERIFY(writePhoto(retracted, QSize(8, 8)));

    // The photo arrives: its hidden row is set and shows.
    QSignalSpy lastModifiedChanged(m_file.get(), &GMCaseFile::lastModifiedChanged);
    // Presence follows the file on disk, so the photo has to be written, or later deleted, before
    // this call.
    m_file->updatePhotoPresence(RequiredRetracted);
    QVERIFY(model.photos().at(1)->isSet());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(m_file->dirtyFlags(), quint32(GMCaseFile::CaseMetaDirty));
    QCOMPARE(lastModifiedChanged.size(), 1);

    // A description of a slot the view does not show.
    m_file->setPhotoDescription(RequiredOcclusal, QStringLiteral("Upper arch"));
    QCOMPARE(model.photos().at(2)->description(), QStringLiteral("Upper arch"));
    QCOMPARE(lastModifiedChanged.size(), 2);

    // A shown row reports its own change: the case is marked once.
    m_file->setPhotoDescription(RequiredRetracted, QStringLiteral("Smile"));
    // Counts on from 2 to 3. If the row's change and the setter both marked the case, this would
    // be 4.
    QCOMPARE(lastModifiedChanged.size(), 3);

    // The photo is gone: the row is unset and hidden again.
    QVERIFY(QFile::remove(retracted));
    m_file->updatePhotoPresence(RequiredRetracted);
    QVERIFY(!model.photos().at(1)->isSet());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(lastModifiedChanged.size(), 4);

    // A tag without a row changes nothing.
    m_file->updatePhotoPresence(OptionalLeftProfile);
    m_file->setPhotoDescription(OptionalLeftProfile, QStringLiteral("x"));
    QCOMPARE(lastModifiedChanged.size(), 4);
}

void TestGMCaseFilePhotos::exportPhotosKeepsExistingFiles()
{
    QVERIFY(writePhoto(m_provider->casePhotoPath(RequiredFrontal), QSize(8, 8)));
    QVERIFY(writePhoto(m_provider->casePhotoPath(RequiredRetracted), QSize(8, 8)));
    const QTemporaryDir target;
    QVERIFY(target.isValid());
    const QString kept = target.filePath(QStringLiteral("RequiredFrontal.jpg"));
    QVERIFY(writeBytes(kept, "earlier export"));

    // The writePhoto calls above already asked for paths, so the log is measured from here. The
    // export then adds one per slot, including the two without a file.
    const qsizetype pathsBefore = m_provider->callsOf(QStringLiteral("casePhotoPath")).size();
    QFuture<void> exported = m_file->exportPhotos(target.path());
    // Every path was taken before the task started.
    QCOMPARE(m_provider->callsOf(QStringLiteral("casePhotoPath")).size(), pathsBefore + 4);
    // Blocks without running the event loop, so the task must finish without help from this
    // thread. It also has to end before the target folder is deleted.
    exported.waitForFinished();

    QCOMPARE(readBytes(kept), QByteArray("earlier export"));
    QCOMPARE(readBytes(target.filePath(QStringLiteral("RequiredRetracted.jpg"))),
             readBytes(m_provider->casePhotoPath(RequiredRetracted)));
    // Slots without a photo leave no file behind: the kept file and one copy are all there is.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), 2);
}

void TestGMCaseFilePhotos::faceDataAndCalibrationMarkTheCase()
{
    // One list for both signals, because separate spies would count them but not show which came
    // first.
    QStringList order;
    connect(m_file.get(), &GMCaseFile::lastModifiedChanged, this,
            [&order] { order.append(QStringLiteral("lastModifiedChanged")); });
    connect(m_file.get(), &GMCaseFile::scaleCalibrationChanged, this,
            [&order] { order.append(QStringLiteral("scaleCalibrationChanged")); });
    const std::shared_ptr<GMCaseCalibrationInfo> record = m_file->calibrationInfo();
    record->setMidlineX(7);
    // Changing the record adds no signal of its own to the list; this call marks the case and
    // announces the change, first the modification and then the calibration.
    m_file->setCalibrationDirty();
    QCOMPARE(order, (QStringList{"lastModifiedChanged", "scaleCalibrationChanged"}));
    QCOMPARE(m_file->dirtyFlags(), quint32(GMCaseFile::CaseMetaDirty));

    // The handed-out record stays usable after the case is gone.
    FaceData face;
    face.setFaceRect(QRectF(1, 2, 3, 4));
    m_file->setFrontalFaceData(face);
    QCOMPARE(m_file->frontalFaceData().faceRect(), QRectF(1, 2, 3, 4));
    // Setting the face data adds exactly one entry, again lastModifiedChanged.
    QCOMPARE(order.size(), 3);
    m_file.reset();
    QCOMPARE(record->midlineX(), 7.f);
}

void TestGMCaseFilePhotos::teethTextureFolder()
{
    const QString sceneId = QStringLiteral("{00000000-0000-0000-0000-000000000007}");
    m_provider->completeCalls(QStringLiteral("teethTextureLocalPath"), QStringLiteral("/cases/a/teeth/7/"));
    QCOMPARE(m_file->teethTextureLocalPath(sceneId), QStringLiteral("/cases/a/teeth/7/"));
    // The case takes the scene id as text and passes it to the provider as a QUuid.
    QCOMPARE(m_provider->callsOf(QStringLiteral("teethTextureLocalPath")).value(0).arguments,
             QVariantList{QUuid(sceneId)});

    m_provider->failCalls(QStringLiteral("teethTextureLocalPath"), QStringLiteral("no folder"));
    // The pattern is anchored at the end, so the warning has to close with the provider's own
    // error text. The caller sees the failure only as an empty path.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not found: no folder$"));
    QCOMPARE(m_file->teethTextureLocalPath(sceneId), QString());
}

QTEST_MAIN(TestGMCaseFilePhotos)
#include "tst_gmcasefilephotos.moc"
