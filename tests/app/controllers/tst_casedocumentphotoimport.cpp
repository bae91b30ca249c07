/*
 * Drives GMCaseDocumentController through importing, rotating and deleting the photos of an open
 * case, and checks the signals, the stored files, the tile folders and the face data that result.
 * A single local cloud session serves the whole run, while every data row gets a new case, a new
 * controller and a journal of the controller's signals. A typical test writes a photo to a
 * temporary folder, imports it, waits until the journal holds the complete expected sequence and
 * then inspects the slot. Landmark requests fail by default, so a test that needs a face has to
 * call serveFaces() before it imports.
 */
#include "../../vellum/scene/OrientedJpeg.h"
#include "DocumentControllerFixture.h"
#include "PhotoImportSupport.h"
#include "cloud/FirebaseCaseDataProvider.h"
#include "controllers/GMCaseDocumentController.h"
#include "documents/CasePhotosModel.h"
#include "documents/FaceData.h"
#include "gallery/CaseGalleryModel.h"
#include "render/LibraryGlobals.h"
#include "render/TextureCacheCoordinator.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCasePhoto.h"

#include "localcloud/Backend.h"
#include "localcloud/FunctionRegistry.h"
#include "localcloud/HoldGates.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using documentcontrollertest::SignedInCloud;
using photoimport::ExifFacts;
using photoimport::ImportJournal;
using photoimport::exifFacts;
using photoimport::jpegOf;
using photoimport::markerCorner;
using photoimport::near;
using photoimport::uprightPhoto;
using photoimport::wholeImport;

namespace {

// serveFaces() and serveFailures() register under this same name, so the handler registered last
// is the one a test gets.
const QString landmarkFunction = QStringLiteral("gmr-detectFaceLandmarks");
// Compared in full after the journal's "readFailed " prefix, so a change of wording in the
// controller has to be repeated here.
const QString readErrorText =
    QStringLiteral("Error reading image file.  The file may be corrupt or has an unsupported format.");
// A folder in the photo's place, as the system says it.
const QString storeFailedText = QStringLiteral(
    "The photo could not be saved: Filename refers to a directory.  Check that the disk has free space and try again.");
// A refusal arrives as the same "readFailed" entry as a broken file; this text is what tells the
// two apart.
const QString sampleCaseText = QStringLiteral(
    "Cannot change sample case photos.  Please start a new case to import your new patient images.");
// The colours expected in the padding and in the photo. JPEG is lossy, so stored pixels are
// compared with them through near() and not for equality.
const QColor bandColour(0x1A, 0x1A, 0x1A);
const QColor photoColour(0xC0, 0x80, 0x40);

// The callers use the result at once, so a backend must be running, which holds between
// initTestCase() and cleanupTestCase().
localcloud::Backend *backend()
{
    return localcloud::Backend::current();
}

// The backend's landmark function finds one face in every photo.
void serveFaces()
{
    backend()->functions().registerFunction(landmarkFunction, [](const localcloud::CallableCall &) {
        // The box is the same for every photo, 100 wide and 200 high. The tests ask whether a face
        // was kept, not where it is.
        const QJsonObject box{{QStringLiteral("left"), 10}, {QStringLiteral("top"), 20},
                              {QStringLiteral("right"), 110}, {QStringLiteral("bottom"), 220}};
        return localcloud::CallableReply{0, {}, QJsonObject{{QStringLiteral("success"), true},
                                                            {QStringLiteral("hasFace"), true},
                                                            {QStringLiteral("boundingBox"), box}}};
    });
}

// The default that init() sets for each data row. It also replaces a face handler left by the row
// before, because the backend outlives the rows.
void serveFailures()
{
    backend()->functions().registerFunction(landmarkFunction, [](const localcloud::CallableCall &) {
        return localcloud::CallableReply::failure(12, QStringLiteral("no landmark model"));
    });
}

// The serialized EXIF block the case keeps beside a slot's photo.
QString exifBlockPath(const QString &photoPath)
{
    // Takes off the three letters of the extension and keeps the dot: "a.jpg" becomes "a.exf". It
    // relies on an extension of exactly three letters; "a.jpeg" would become "a.jexf".
    return photoPath.chopped(3) + QStringLiteral("exf");
}

// A file that can't be opened gives an empty array, just as an empty file does. A test that needs
// real content must check for that, while a test of "nothing changed" can compare two empty
// results, as happens when a folder stands at the photo's path.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder of the slot's tiles, named as the tile cache names it.
QString tileFolder(const QString &photoPath)
{
    // The seed is passed as 0 so that the key does not depend on Qt's per-process hash seed. If
    // this naming and the cache's drift apart, the tile tests look at folders the import never
    // touches.
    const quint32 key = quint32(qHash(LibVellum::TextureCacheCoordinator::relativePath(photoPath), 0));
    return LibVellum::cachePath() + u'/' + QString::number(key);
}

} // namespace

// Qt Test runs the private slots in the order declared, with init() and cleanup() around every
// data row and not just around every test function. State that must not leak from row to row
// therefore belongs in those two, and what is costly to set up in initTestCase().
class TestCaseDocumentPhotoImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void progressRunsThroughEverySlotStep_data();
    void progressRunsThroughEverySlotStep();
    void portraitPhotosArePaddedToASquare_data();
    void portraitPhotosArePaddedToASquare();
    void exifOrientationIsAppliedAndReset_data();
    void exifOrientationIsAppliedAndReset();
    void importDropsTheSlotsTiles();
    void unreadableFileChangesNothing_data();
    void unreadableFileChangesNothing();
    void photoThatCannotBeSavedLeavesTheOldOne_data();
    void photoThatCannotBeSavedLeavesTheOldOne();
    void sampleCasePhotosAreRefused_data();
    void sampleCasePhotosAreRefused();
    void rotationTurnsByQuarters_data();
    void rotationTurnsByQuarters();
    void deleteClearsTheSlot();
    void landmarkResults_data();
    void landmarkResults();
    void lateFrontalLandmarksAreSaved();

private:
    // Returns the path of the written file, or an empty string if it could not be opened or
    // written in full.
    QString writePhoto(const QString &name, const QByteArray &bytes) const;
    // Imports the file into the slot of the active case and waits for the import's last signal.
    void importAndWait(int tag, const QString &path);
    // Asks the controller anew each time. A test that follows one case through several steps keeps
    // its own shared pointer instead.
    std::shared_ptr<GMCaseFile> activeCase() const { return m_controller->activeCaseFile(); }
    // Needs an open case, which init() has verified. The path exists as a name even when the slot
    // holds no photo, so tests can ask for it before an import.
    QString photoPath(int tag) const { return activeCase()->localCasePhotoPath(RequiredImageType(tag)); }

    // Members are destroyed in reverse order: the journal before the controller it was built on,
    // the controller before the cloud, and the temporary folder last, after everything that keeps
    // files in it.
    QTemporaryDir m_root;
    SignedInCloud m_cloud;
    std::unique_ptr<GMCaseDocumentController> m_controller;
    std::unique_ptr<ImportJournal> m_journal;
};

// The tile cache is placed under the gallery folder. tileFolder() reads the cache path back, so
// this has to run before any test asks for a slot's tiles.
void TestCaseDocumentPhotoImport::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(m_cloud.open(m_root.path()));
    const QString gallery = CaseGalleryModel::rootPath();
    LibVellum::setDataRootPath(gallery);
    LibVellum::setCachePath(gallery + QStringLiteral("/cache"));
}

void TestCaseDocumentPhotoImport::init()
{
    // Cases of the row before are removed first, so that the new case starts with empty slots.
    QVERIFY(SignedInCloud::clearCases());
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("photos"))));
    serveFailures();

    m_controller = std::make_unique<GMCaseDocumentController>(nullptr, m_cloud.application());
    m_controller->setSessionActive(true);
    // The spy exists before newCase() is called, so the signal is counted whether it comes during
    // the call or later.
    QSignalSpy opened(m_controller.get(), &GMCaseDocumentController::caseOpenedSuccessfully);
    m_controller->newCase();
    QTRY_COMPARE(opened.count(), 1);
    QVERIFY(activeCase());
    // Created after the case has opened, so the journal does not see the signals of the opening
    // itself.
    m_journal = std::make_unique<ImportJournal>(m_controller.get());
}

void TestCaseDocumentPhotoImport::cleanup()
{
    // An import can be over while its landmark request is still out. Waiting here lets that
    // request end with the controller still there to receive it.
    if (m_controller)
        QTRY_VERIFY(!m_controller->isFeatureDetecting());
    m_journal.reset();
    m_controller.reset();
    backend()->gates().releaseAll();
    QVERIFY(SignedInCloud::settle());
    QVERIFY(QDir(m_root.filePath(QStringLiteral("photos"))).removeRecursively());
}

void TestCaseDocumentPhotoImport::cleanupTestCase()
{
    m_cloud.close();
}

QString TestCaseDocumentPhotoImport::writePhoto(const QString &name, const QByteArray &bytes) const
{
    const QString path = m_root.filePath(QStringLiteral("photos/") + name);
    // The file object goes out of scope on return, which closes and flushes it, so the caller gets
    // a path whose bytes are on disk.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestCaseDocumentPhotoImport::importAndWait(int tag, const QString &path)
{
    // Without this a second import in the same test would be compared together with the entries of
    // the first. The comparison is for the whole list, so a missing, extra or misplaced entry
    // fails it. The landmark request may still be running when this returns; tests that depend on
    // its result wait for isFeatureDetecting() themselves.
    m_journal->clear();
    m_controller->importPhotoForActiveCase(tag, path);
    QTRY_COMPARE_WITH_TIMEOUT(m_journal->entries(), wholeImport(tag), 10000);
}

void TestCaseDocumentPhotoImport::progressRunsThroughEverySlotStep_data()
{
    QTest::addColumn<int>("tag");
    // Whether the photo is named by a "file:" URL in a string or by a plain path. The controller
    // has to accept both and report the same thing.
    QTest::addColumn<bool>("asUrl");

    QTest::newRow("frontal, a local path") << 0 << false;
    QTest::newRow("retracted, a file URL") << 1 << true;
    QTest::newRow("occlusal, a local path") << 2 << false;
    QTest::newRow("user photo, a file URL") << 100 << true;
}

void TestCaseDocumentPhotoImport::progressRunsThroughEverySlotStep()
{
    QFETCH(int, tag);
    QFETCH(bool, asUrl);

    const QString path = writePhoto(QStringLiteral("photo.jpg"), jpegOf(uprightPhoto(QSize(160, 120))));
    QVERIFY(!path.isEmpty());
    QSignalSpy started(m_controller.get(), &GMCaseDocumentController::photoImportStarted);
    QSignalSpy mainPhoto(m_controller.get(), &GMCaseDocumentController::activeCaseHasMainPhotoChanged);
    QSignalSpy retracted(m_controller.get(), &GMCaseDocumentController::activeCaseHasRetractedPhotoChanged);

    importAndWait(tag, asUrl ? QUrl::fromLocalFile(path).toString() : path);
    QCOMPARE(started.count(), 1);
    // The signal carries a URL in both cases, also when a plain path was passed in.
    QCOMPARE(started.at(0).at(0).toUrl(), QUrl::fromLocalFile(path));
    // The two flags belong to tags 0 and 1 alone: an import into slot 2 or 100 must raise neither
    // signal.
    QCOMPARE(mainPhoto.count(), tag == 0 ? 1 : 0);
    QCOMPARE(retracted.count(), tag == 1 ? 1 : 0);
    QVERIFY(m_controller->isStandardPhotoSet(tag));
    QCOMPARE(QImageReader(photoPath(tag)).size(), QSize(160, 120));
}

void TestCaseDocumentPhotoImport::portraitPhotosArePaddedToASquare_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("storedSize");
    // The width of the bar on either side of the photo. A 300 x 400 portrait lacks 100 columns to
    // be square, so it gets (400 - 300) / 2 = 50 on the left and 50 on the right. Landscape and
    // square photos are stored at their own size.
    QTest::addColumn<int>("band");

    // The proportions of a 3000 x 4000 camera photo, and of a 4000 x 3000 one.
    QTest::newRow("portrait") << QSize(300, 400) << QSize(400, 400) << 50;
    QTest::newRow("landscape") << QSize(400, 300) << QSize(400, 300) << 0;
    QTest::newRow("square") << QSize(320, 320) << QSize(320, 320) << 0;
}

void TestCaseDocumentPhotoImport::portraitPhotosArePaddedToASquare()
{
    QFETCH(QSize, size);
    QFETCH(QSize, storedSize);
    QFETCH(int, band);

    QImage photo(size, QImage::Format_RGB32);
    photo.fill(photoColour);
    const QString path = writePhoto(QStringLiteral("plain.jpg"), jpegOf(photo));
    importAndWait(2, path);

    const QImage stored(photoPath(2));
    QCOMPARE(stored.size(), storedSize);
    // Every column of the middle row is band or photo; a few columns at each seam may blend.
    const int seam = 3;
    const int y = stored.height() / 2;
    for (int x = 0; x < stored.width(); ++x) {
        const bool inBand = x < band || x >= stored.width() - band;
        // For the portrait row the bars are columns 0 to 49 and 350 to 399, and the skipped
        // columns are 48 to 52 and 348 to 352. The check for band > 0 matters: with a band of 0
        // the outermost columns of an unpadded photo would count as seams and go untested.
        const bool nearSeam = band > 0 && (qAbs(x - band) < seam || qAbs(x - (stored.width() - band)) < seam);
        if (nearSeam)
            continue;
        const QColor expected = inBand ? bandColour : photoColour;
        QVERIFY2(near(stored.pixelColor(x, y), expected),
                 qPrintable(QStringLiteral("column %1 is %2").arg(x).arg(stored.pixelColor(x, y).name())));
    }
    // A file without EXIF data keeps no EXIF block.
    QVERIFY(!QFile::exists(exifBlockPath(photoPath(2))));
}

void TestCaseDocumentPhotoImport::exifOrientationIsAppliedAndReset_data()
{
    // Both rows put the tag into IFD 0 and differ in byte order alone, since an EXIF block may be
    // written either way.
    QTest::addColumn<int>("ifd");
    QTest::addColumn<int>("order");

    QTest::newRow("big-endian") << int(EXIF_IFD_0) << int(EXIF_BYTE_ORDER_MOTOROLA);
    QTest::newRow("little-endian") << int(EXIF_IFD_0) << int(EXIF_BYTE_ORDER_INTEL);
}

void TestCaseDocumentPhotoImport::exifOrientationIsAppliedAndReset()
{
    QFETCH(int, ifd);
    QFETCH(int, order);

    // Orientation 6: the camera was turned, and the picture is shown a quarter turn clockwise.
    // Shown upright, the red corner of the sensor's top-left is at the top right.
    const QByteArray jpeg = orientedJpeg(uprightPhoto(QSize(120, 240)), ifd, ExifByteOrder(order), 6);
    importAndWait(0, writePhoto(QStringLiteral("turned.jpg"), jpeg));

    const QImage stored(photoPath(0));
    // The size also proves the order of the steps. The sensor picture is 120 x 240; padded before
    // the turn it would have become 240 x 240, but turned first it is 240 x 120, a landscape that
    // needs no bars.
    QCOMPARE(stored.size(), QSize(240, 120));
    QCOMPARE(markerCorner(stored), QStringLiteral("top-right"));

    const QByteArray block = readAll(exifBlockPath(photoPath(0)));
    QVERIFY(!block.isEmpty());
    const ExifFacts facts = exifFacts(block);
    QVERIFY(facts.parsed);
    // The block is written back little-endian, whichever order the source file used.
    QCOMPARE(int(facts.order), int(EXIF_BYTE_ORDER_INTEL));
    // The turn is already in the pixels. An orientation of 6 left in the block would make a reader
    // that honours it turn the photo a second time.
    QCOMPARE(facts.orientation, 1);
}

void TestCaseDocumentPhotoImport::importDropsTheSlotsTiles()
{
    // Slot 1 has no photo here, but its folder serves as the control: an import into slot 0 must
    // remove that slot's tiles without clearing the whole cache.
    const QString tiles = tileFolder(photoPath(0));
    const QString otherTiles = tileFolder(photoPath(1));
    for (const QString &folder : {tiles, otherTiles}) {
        QVERIFY(QDir().mkpath(folder));
        QFile tile(folder + QStringLiteral("/0_0_0.tile"));
        QVERIFY(tile.open(QIODevice::WriteOnly));
    }

    importAndWait(0, writePhoto(QStringLiteral("new.jpg"), jpegOf(uprightPhoto(QSize(160, 120)))));
    QVERIFY(!QFileInfo::exists(tiles));
    QVERIFY(QFileInfo::exists(otherTiles + QStringLiteral("/0_0_0.tile")));
}

void TestCaseDocumentPhotoImport::unreadableFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("not an image") << QByteArray("these bytes are no photo");
    // Two bytes are just the marker that opens a JPEG: the file begins like a photo but has no
    // header to read a size from.
    QTest::newRow("cut-off JPEG") << jpegOf(uprightPhoto(QSize(160, 120))).left(2);
    // Empty bytes tell the test to write no file and pass the path of one that does not exist.
    QTest::newRow("missing file") << QByteArray();
}

void TestCaseDocumentPhotoImport::unreadableFileChangesNothing()
{
    QFETCH(QByteArray, bytes);

    const QString path = bytes.isEmpty() ? m_root.filePath(QStringLiteral("photos/absent.jpg"))
                                         : writePhoto(QStringLiteral("broken.jpg"), bytes);
    const QString tiles = tileFolder(photoPath(0));
    QVERIFY(QDir().mkpath(tiles));

    // The journal is compared right after the call, without waiting, so the read has to fail
    // within the call itself. No progress entry may appear and no landmark request may start.
    m_controller->importPhotoForActiveCase(0, path);
    QCOMPARE(m_journal->entries(), (QStringList{QStringLiteral("started"), QStringLiteral("readFailed ") + readErrorText}));
    QVERIFY(!m_controller->isFeatureDetecting());
    QVERIFY(QFileInfo::exists(tiles));
    QVERIFY(!m_controller->isStandardPhotoSet(0));

    // A later import of a readable file runs whole.
    importAndWait(0, writePhoto(QStringLiteral("good.jpg"), jpegOf(uprightPhoto(QSize(160, 120)))));
}

void TestCaseDocumentPhotoImport::photoThatCannotBeSavedLeavesTheOldOne_data()
{
    // A folder standing where a file should go makes the write fail without needing a full disk.
    // The two rows block one of the two files an import writes.
    QTest::addColumn<bool>("photoBlocked");

    QTest::newRow("a folder at the photo's path") << true;
    QTest::newRow("a folder at its EXIF block's path") << false;
}

// A full disk, or something in the way, keeps the new photo out of the case: the import reports
// it, and the slot keeps its old photo, the old photo's tiles and its face.
void TestCaseDocumentPhotoImport::photoThatCannotBeSavedLeavesTheOldOne()
{
    QFETCH(bool, photoBlocked);

    serveFaces();
    // With the EXIF path blocked, the photo's own path is free, so an old photo can be imported
    // first and there is something to lose. That photo carries no EXIF data and leaves the block's
    // path unused for the folder. With the photo's path blocked, the slot simply starts empty.
    if (!photoBlocked) {
        importAndWait(0, writePhoto(QStringLiteral("old.jpg"), jpegOf(uprightPhoto(QSize(160, 120)))));
        // Detection and saving of the first import must be over before the state is recorded, or
        // their late effects would be taken for those of the failing import.
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isFeatureDetecting(), 10000);
        QTRY_VERIFY(!activeCase()->isSavingInProgress());
    }
    const QString blocked = photoBlocked ? photoPath(0) : exifBlockPath(photoPath(0));
    QVERIFY(QDir().mkpath(blocked));
    const QByteArray oldPhoto = readAll(photoPath(0));
    const std::shared_ptr<GMCasePhoto> slot =
        activeCase()->photosModel()->photos().at(activeCase()->photosModel()->rowOfTag(0));
    const bool wasSet = slot->isSet();
    const QString oldDescription = slot->description();
    const FaceData oldFace = activeCase()->frontalFaceData();
    const QString tiles = tileFolder(photoPath(0));
    QVERIFY(QDir().mkpath(tiles));
    QFile tile(tiles + QStringLiteral("/0_0_0.raw"));
    QVERIFY(tile.open(QIODevice::WriteOnly));
    tile.close();
    // Created after the first import's detection has ended, so a count of 0 later shows that the
    // failed import never asked for landmarks.
    QSignalSpy detecting(m_controller.get(), &GMCaseDocumentController::featureDetectingChanged);

    // A photo with an EXIF block, so that both files are written.
    const QByteArray turned = orientedJpeg(uprightPhoto(QSize(120, 240)), EXIF_IFD_0, EXIF_BYTE_ORDER_INTEL, 6);
    m_journal->clear();
    m_controller->importPhotoForActiveCase(0, writePhoto(QStringLiteral("new.jpg"), turned));
    // The import stops after the third of five steps: reading has succeeded, and the failure comes
    // when the result is to be stored.
    const QStringList failed{QStringLiteral("started"), QStringLiteral("progress 1/5"), QStringLiteral("progress 2/5"),
                             QStringLiteral("progress 3/5"), QStringLiteral("importFailed ") + storeFailedText};
    QTRY_COMPARE_WITH_TIMEOUT(m_journal->entries(), failed, 10000);
    // The list is compared again once the backend is quiet and queued events are delivered, so
    // that a late progress or completion signal is caught too.
    QVERIFY(SignedInCloud::settle());
    QCoreApplication::processEvents();
    QCOMPARE(m_journal->entries(), failed);
    // In the EXIF row nothing stands in the way of the photo file, yet it must still hold the old
    // bytes: photo and block are replaced together or not at all.
    QCOMPARE(readAll(photoPath(0)), oldPhoto);
    QCOMPARE(slot->isSet(), wasSet);
    QCOMPARE(slot->description(), oldDescription);
    QVERIFY(QFileInfo::exists(tiles + QStringLiteral("/0_0_0.raw")));
    QCOMPARE(detecting.count(), 0);
    QCOMPARE(activeCase()->frontalFaceData().hasFace(), oldFace.hasFace());

    // Once the way is clear, the same import runs whole.
    QVERIFY(QDir(blocked).removeRecursively());
    // The source file from the failed attempt is used again. Its size of 240 x 120 and the missing
    // tile folder show that the steps skipped before now take place.
    importAndWait(0, m_root.filePath(QStringLiteral("photos/new.jpg")));
    QCOMPARE(QImage(photoPath(0)).size(), QSize(240, 120));
    QVERIFY(!QFileInfo::exists(tiles));
}

void TestCaseDocumentPhotoImport::sampleCasePhotosAreRefused_data()
{
    QTest::addColumn<QString>("edit");
    // A case counts as a sample either by its flag or by having a sample id; false selects the id
    // and leaves the flag unset.
    QTest::addColumn<bool>("byFlag");

    QTest::newRow("import, sample flag") << "import" << true;
    QTest::newRow("rotate, sample flag") << "rotate" << true;
    QTest::newRow("delete, sample flag") << "delete" << true;
    QTest::newRow("import, sample id only") << "import" << false;
    QTest::newRow("delete, sample id only") << "delete" << false;
}

void TestCaseDocumentPhotoImport::sampleCasePhotosAreRefused()
{
    QFETCH(QString, edit);
    QFETCH(bool, byFlag);

    // The slot is filled before the case becomes a sample, as the import would be refused
    // afterwards.
    importAndWait(0, writePhoto(QStringLiteral("first.jpg"), jpegOf(uprightPhoto(QSize(160, 120)))));
    const QByteArray photoBefore = readAll(photoPath(0));
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    // A turn other than 0 gives the refused edit something to spoil: a rotation to the right that
    // got through would make it 2.
    caseFile->calibrationInfo()->setBaseOrientation(1, photoPath(0));
    if (byFlag)
        caseFile->setIsSampleCase(true);
    else
        caseFile->setSampleId(QStringLiteral("sample-7"));
    m_journal->clear();

    const QString other = writePhoto(QStringLiteral("second.jpg"), jpegOf(uprightPhoto(QSize(120, 160))));
    if (edit == u"import")
        m_controller->importPhotoForActiveCase(0, other);
    else if (edit == u"rotate")
        m_controller->rotatePhotoForActiveCase(0, 1);
    else
        m_controller->deletePhotoForActiveCase(0);

    // Refused at once, before any work starts.
    QCOMPARE(m_journal->entries(), QStringList{QStringLiteral("readFailed ") + sampleCaseText});
    // The refusal has been reported by now. Waiting for the backend and the queued events gives
    // work started in spite of it the time to show before the photo, the turn and the journal are
    // checked.
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCoreApplication::processEvents();
    QCOMPARE(readAll(photoPath(0)), photoBefore);
    QCOMPARE(caseFile->calibrationInfo()->baseOrientation(photoPath(0)), 1);
    QCOMPARE(m_journal->entries().size(), 1);
}

void TestCaseDocumentPhotoImport::rotationTurnsByQuarters_data()
{
    // Turns are counted in quarters from 0 to 3 and wrap at both ends: left from 0 gives 3, right
    // from 3 gives 0. The size of the direction does not count, so -5 from 2 takes one step to 1,
    // and 0 is treated as a step to the right, from 1 to 2.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("after");

    QTest::newRow("left from upright wraps to 3") << 0 << -1 << 3;
    QTest::newRow("right from 3 wraps to upright") << 3 << 1 << 0;
    QTest::newRow("any negative direction turns left") << 2 << -5 << 1;
    QTest::newRow("direction 0 turns right") << 1 << 0 << 2;
}

void TestCaseDocumentPhotoImport::rotationTurnsByQuarters()
{
    QFETCH(int, before);
    QFETCH(int, direction);
    QFETCH(int, after);

    importAndWait(2, writePhoto(QStringLiteral("occlusal.jpg"), jpegOf(uprightPhoto(QSize(160, 120)))));
    const QByteArray photoBefore = readAll(photoPath(2));
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    // Set after the import, and under the photo's path, which is the key the rotation is read back
    // by.
    caseFile->calibrationInfo()->setBaseOrientation(before, photoPath(2));

    m_controller->rotatePhotoForActiveCase(2, direction);
    QCOMPARE(caseFile->calibrationInfo()->baseOrientation(photoPath(2)), after);
    // The turn lives in the calibration record; the photo file stays as it was.
    QVERIFY(localcloud::Backend::waitIdle(10000));
    QCOMPARE(readAll(photoPath(2)), photoBefore);
}

void TestCaseDocumentPhotoImport::deleteClearsTheSlot()
{
    // Two slots are filled so that the test can show the deletion leaves the other one alone.
    importAndWait(0, writePhoto(QStringLiteral("frontal.jpg"), jpegOf(uprightPhoto(QSize(160, 120)))));
    importAndWait(2, writePhoto(QStringLiteral("occlusal.jpg"), jpegOf(uprightPhoto(QSize(160, 120)))));
    const QString frontal = photoPath(0);
    QVERIFY(QFile::exists(frontal));

    m_controller->deletePhotoForActiveCase(0);
    // The file may go after the call has returned, hence the wait; the slot's flags are checked
    // after that.
    QTRY_VERIFY(!QFile::exists(frontal));
    QVERIFY(!m_controller->isStandardPhotoSet(0));
    QVERIFY(!m_controller->activeCaseHasMainPhoto());
    QVERIFY(m_controller->isStandardPhotoSet(2));

    // The controller, and with it the case, may go while the cloud removal is still out.
    m_journal.reset();
    m_controller.reset();
    QVERIFY(localcloud::Backend::waitIdle(10000));
}

void TestCaseDocumentPhotoImport::landmarkResults_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("faceFound");
    // Whether the case ends up with frontal face data. A face found in the retracted photo must
    // not land there, and the last row relies on the failing handler that init() registered.
    QTest::addColumn<bool>("stored");

    QTest::newRow("frontal face") << 0 << true << true;
    QTest::newRow("retracted face is not kept") << 1 << true << false;
    QTest::newRow("frontal request fails") << 0 << false << false;
}

void TestCaseDocumentPhotoImport::landmarkResults()
{
    QFETCH(int, tag);
    QFETCH(bool, faceFound);
    QFETCH(bool, stored);

    if (faceFound)
        serveFaces();
    QList<bool> busy;
    // Connected before the import so that the start of the detection is not missed. The list must
    // become exactly true, then false: a repeated signal or a second detection would add entries
    // and fail the comparison, and a failed request must also end in false.
    connect(m_controller.get(), &GMCaseDocumentController::featureDetectingChanged, this,
            [this, &busy] { busy.append(m_controller->isFeatureDetecting()); });

    importAndWait(tag, writePhoto(QStringLiteral("face.jpg"), jpegOf(uprightPhoto(QSize(240, 160)))));
    QTRY_COMPARE_WITH_TIMEOUT(busy, (QList<bool>{true, false}), 10000);
    QCOMPARE(activeCase()->frontalFaceData().hasFace(), stored);
    QCOMPARE(activeCase()->frontalFaceData().isEmpty(), !stored);
}

void TestCaseDocumentPhotoImport::lateFrontalLandmarksAreSaved()
{
    serveFaces();
    // The hold is set before the import, so the landmark request is stopped at the gate and its
    // answer comes when the test chooses.
    backend()->gates().hold(localcloud::FunctionRegistry::service, localcloud::FunctionRegistry::operation);
    const std::shared_ptr<GMCaseFile> caseFile = activeCase();
    QSignalSpy saved(caseFile.get(), &GMCaseFile::caseSavedSuccessfully);

    // The import ends, and saves, while the landmark request is still out.
    importAndWait(0, writePhoto(QStringLiteral("face.jpg"), jpegOf(uprightPhoto(QSize(240, 160)))));
    // The complete journal has been seen while the request is held, which proves that an import
    // does not wait for its landmarks.
    QVERIFY(m_controller->isFeatureDetecting());
    QTRY_VERIFY(!caseFile->isSavingInProgress());
    // Counted once the import's own saving has ended, so that a higher count later must come from
    // the landmarks.
    const qsizetype savesOfTheImport = saved.count();

    backend()->gates().release(localcloud::FunctionRegistry::service, localcloud::FunctionRegistry::operation);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isFeatureDetecting(), 10000);
    QVERIFY(caseFile->frontalFaceData().hasFace());
    QTRY_VERIFY_WITH_TIMEOUT(saved.count() > savesOfTheImport, 10000);
    QTRY_VERIFY(!caseFile->isSavingInProgress());

    // What was saved brings the face back.
    GMCaseFile reread(caseFile->id());
    auto loaded = reread.loadCase(std::make_shared<FirebaseCaseDataProvider>(caseFile->idText()));
    QTRY_VERIFY(loaded.isFinished());
    QVERIFY(loaded.result());
    QVERIFY(reread.frontalFaceData().hasFace());
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included below for its slots to be found.
QTEST_MAIN(TestCaseDocumentPhotoImport)
#include "tst_casedocumentphotoimport.moc"
