/*
 * Runs the image side of a case data provider against a throwaway bundle on disk: photos,
 * thumbnails, processing images and tooth texture paths. A fresh bundle is set up before each
 * test, which then builds its own provider on it, calls it and compares the returned image or path
 * with what lies on disk. Test pictures carry four coloured quadrants, so one four-letter string
 * shows turning and mirroring while the size shows scaling. Stores, removals and most loads return
 * futures, and a test has to wait for a store before it looks at the files.
 */
#include "storage/GMAppConstants.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMImageLoading.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include "../../support/FutureFailure.h"
#include "../../support/TemporaryBundle.h"
#include "../../vellum/scene/OrientedJpeg.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include <sys/stat.h>

namespace {

// Its text form, braces included, becomes a thumbnail file name and a texture folder name in the
// tests below.
const QUuid sceneId = QUuid::fromString(u"{0e6b7c2a-1f3d-4a5b-8c9d-0a1b2c3d4e5f}");

// The order also settles ties in nearestQuadrantColor(): black is 255 away from red, green and
// blue alike and reads as R, the first entry.
const QList<QPair<QChar, QColor>> quadrantColors{
    {u'R', Qt::red}, {u'G', Qt::green}, {u'B', Qt::blue}, {u'W', Qt::white}};

// Red, green, blue and white quadrants, left to right and top to bottom: any turn or mirroring
// shows in the letters quadrants() reads back.
QImage quadrantImage(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // Halves are cut to whole pixels, and the right and bottom rectangles take the rest, so an odd
    // size leaves no unpainted strip.
    const int halfWidth = size.width() / 2;
    const int halfHeight = size.height() / 2;
    painter.fillRect(0, 0, halfWidth, halfHeight, Qt::red);
    painter.fillRect(halfWidth, 0, size.width() - halfWidth, halfHeight, Qt::green);
    painter.fillRect(0, halfHeight, halfWidth, size.height() - halfHeight, Qt::blue);
    painter.fillRect(halfWidth, halfHeight, size.width() - halfWidth, size.height() - halfHeight,
                     Qt::white);
    return image;
}

QChar nearestQuadrantColor(const QColor &color)
{
    QChar nearest;
    // Starting at the largest int lets the first candidate win at once. JPEG compression shifts
    // colours a little, so the closest one is taken instead of an exact match.
    int best = std::numeric_limits<int>::max();
    for (const auto &[letter, candidate] : quadrantColors) {
        const int distance = qAbs(color.red() - candidate.red())
                             + qAbs(color.green() - candidate.green())
                             + qAbs(color.blue() - candidate.blue());
        if (distance < best) {
            best = distance;
            nearest = letter;
        }
    }
    return nearest;
}

// The colours at the centres of the quadrants: top left, top right, bottom left, bottom right.
QString quadrants(const QImage &image)
{
    QString letters;
    for (const QPoint quadrant : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
        // The factor 2 * x + 1 is 1 or 3, which gives a quarter and three quarters of the side: a
        // 400 pixel width is sampled at 100 and 300, far from the blurred edges between quadrants.
        const QPoint centre(image.width() * (2 * quadrant.x() + 1) / 4,
                            image.height() * (2 * quadrant.y() + 1) / 4);
        letters += nearestQuadrantColor(image.pixelColor(centre));
    }
    return letters;
}

// The permission bits, as the file system keeps them.
int fileMode(const QString &path)
{
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    // A failed stat gives -1, which equals no real mode, so a missing file fails the comparison
    // with 0600.
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                     : -1;
}

QSize storedSize(const QString &path)
{
    // The reader takes the size from the file itself without decoding the picture into a QImage,
    // and gives an invalid size if it cannot read the file.
    return QImageReader(path).size();
}

// One turn is a quarter turn clockwise: the tests expect RGBW to become BRWG. The turn is filed
// under the photo's file name, so the name has to match the image asked for.
std::shared_ptr<GMCaseCalibrationInfo> turnedCalibration(const QString &photoName, int turns)
{
    auto calibration = std::make_shared<GMCaseCalibrationInfo>();
    calibration->setBaseOrientation(turns, photoName);
    return calibration;
}

} // namespace

// Qt Test runs the private slots as tests, calls init() before each of them and again for each
// data row, and pairs a slot with the _data() slot of the same name.
class TestGMLocalFileCaseDataProviderImages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void loadScaledImage_data();
    void loadScaledImage();
    void loadOrientedImage_data();
    void loadOrientedImage();
    void photoFromImage();
    void photoFromFile();
    void removeCasePhoto();
    void thumbnailNamesStayInTheirFolder_data();
    void thumbnailNamesStayInTheirFolder();
    void photoThumbnails();
    void sceneThumbnails();
    void generateProcessingImage_data();
    void generateProcessingImage();
    void missingPhotoGivesOnlyThePath();
    void storedProcessingImageIsKept();
    void processingImageWithOnePoolThread();
    void setCVProcessingImage();
    void teethTextureFolders();
    void teethTextureNames_data();
    void teethTextureNames();

private:
    std::shared_ptr<GMLocalFileCaseDataProvider> makeProvider() const;
    // Nothing is put between the two parts, so m_bundle has to end in a slash; rootFile() adds its
    // own.
    QString path(const QString &fileName) const { return m_bundle + fileName; }
    // A file beside the bundle, in the gallery root.
    QString rootFile(const QString &fileName) const { return m_fixture->root() + u'/' + fileName; }
    void writePhoto(const QSize &size) const;

    // Owns the folder on disk that m_bundle points into, so it has to live as long as the test
    // uses any path.
    std::unique_ptr<TemporaryBundle> m_fixture;
    QString m_bundle;
};

void TestGMLocalFileCaseDataProviderImages::init()
{
    // Assigning the new fixture destroys the one from the previous test or row, so no stored file
    // carries over.
    m_fixture = std::make_unique<TemporaryBundle>();
    QVERIFY(m_fixture->isValid());
    m_bundle = m_fixture->path();
}

std::shared_ptr<GMLocalFileCaseDataProvider>
TestGMLocalFileCaseDataProviderImages::makeProvider() const
{
    return std::make_shared<GMLocalFileCaseDataProvider>(m_bundle);
}

void TestGMLocalFileCaseDataProviderImages::writePhoto(const QSize &size) const
{
    // Puts the photo straight into the bundle without setCasePhoto(), so tests of processing
    // images do not depend on storing. A failed check leaves only this helper, not the test that
    // called it.
    QVERIFY(QDir().mkpath(path(u"requiredImages"_qs)));
    QVERIFY(quadrantImage(size).save(path(u"requiredImages/RequiredFrontal.jpg"_qs)));
}

void TestGMLocalFileCaseDataProviderImages::loadScaledImage_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("expected");

    // A box of (-1, -1) asks for the default one: 1024 x 768 shrinks by four to 256 x 192.
    QTest::newRow("default box") << QSize(1024, 768) << QSize(-1, -1) << QSize(256, 192);
    QTest::newRow("smaller than the default box") << QSize(200, 100) << QSize(-1, -1)
                                                  << QSize(200, 100);
    // Height is the limit here: 300 * 200 / 900 is 66.67, cut to 66.
    QTest::newRow("tall") << QSize(300, 900) << QSize(200, 200) << QSize(66, 200);
    // The box would hold 400 x 300, but an image that already fits keeps its size.
    QTest::newRow("never enlarged") << QSize(40, 30) << QSize(400, 400) << QSize(40, 30);
}

void TestGMLocalFileCaseDataProviderImages::loadScaledImage()
{
    QFETCH(QSize, imageSize);
    QFETCH(QSize, box);
    QFETCH(QSize, expected);

    const QString file = rootFile(u"photo.jpg"_qs);
    QVERIFY(quadrantImage(imageSize).save(file));
    // The leading :: is needed, since the test slot of the same name hides the free function
    // inside this class.
    const QImage image = ::loadScaledImage(file, box);
    QCOMPARE(image.size(), expected);
    QCOMPARE(quadrants(image), u"RGBW"_qs);

    // An expected message has to be announced before the call that logs it, and the test fails if
    // it does not come. The text is matched exactly, down to the two spaces and the quotes around
    // the empty path.
    QTest::ignoreMessage(QtDebugMsg, "Cannot read image data from  \"\"");
    QVERIFY(::loadScaledImage(QString(), box).isNull());
    QVERIFY(writeBytes(rootFile(u"text.jpg"_qs), "not an image"));
    // A pattern is used here because the message goes on with a path that differs from run to run.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Cannot read image data from "_qs));
    QVERIFY(::loadScaledImage(rootFile(u"text.jpg"_qs), box).isNull());
}

void TestGMLocalFileCaseDataProviderImages::loadOrientedImage_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("expectedSize");
    QTest::addColumn<QString>("expectedQuadrants");

    const QSize wide(400, 300);
    const QSize tall(300, 400);
    // An orientation of -1 stands for a file without the tag. The letters read top left, top
    // right, bottom left, bottom right after the turn.
    QTest::newRow("no tag") << u"photo.jpg"_qs << -1 << wide << u"RGBW"_qs;
    QTest::newRow("1 upright") << u"photo.jpg"_qs << 1 << wide << u"RGBW"_qs;
    QTest::newRow("2 mirrored") << u"photo.jpg"_qs << 2 << wide << u"GRWB"_qs;
    QTest::newRow("3 half turn") << u"photo.jpg"_qs << 3 << wide << u"WBGR"_qs;
    QTest::newRow("4 half turn, mirrored") << u"photo.jpg"_qs << 4 << wide << u"BWRG"_qs;
    QTest::newRow("5 clockwise, mirrored") << u"photo.jpg"_qs << 5 << tall << u"RBGW"_qs;
    // Turning RG over BW clockwise brings the left column to the top, read from the bottom: BR
    // over WG. Tags 5 to 8 swap the sides, so 400 x 300 becomes 300 x 400.
    QTest::newRow("6 clockwise") << u"photo.jpg"_qs << 6 << tall << u"BRWG"_qs;
    QTest::newRow("7 anticlockwise, mirrored") << u"photo.jpg"_qs << 7 << tall << u"WGBR"_qs;
    QTest::newRow("8 anticlockwise") << u"photo.jpg"_qs << 8 << tall << u"GWRB"_qs;
    // A value beyond the eight defined ones is treated as upright.
    QTest::newRow("9 unknown") << u"photo.jpg"_qs << 9 << wide << u"RGBW"_qs;
    QTest::newRow("PNG") << u"photo.png"_qs << -1 << wide << u"RGBW"_qs;
}

void TestGMLocalFileCaseDataProviderImages::loadOrientedImage()
{
    QFETCH(QString, fileName);
    QFETCH(int, orientation);
    QFETCH(QSize, expectedSize);
    QFETCH(QString, expectedQuadrants);

    const QString file = rootFile(fileName);
    const QImage image = quadrantImage(QSize(400, 300));
    // The PNG is saved plainly, while a JPEG is built with the wanted tag; for the row without
    // one, -1 takes the place of the EXIF directory.
    if (fileName.endsWith(u".png"))
        QVERIFY(image.save(file));
    else
        QVERIFY(writeBytes(file, orientedJpeg(image, orientation < 0 ? -1 : EXIF_IFD_0,
                                               EXIF_BYTE_ORDER_INTEL, quint16(orientation))));

    // The box holds the picture both lying and standing, so a changed size can only come from the
    // turn and not from scaling.
    const QImage oriented = GMLocalFileCaseDataProvider::loadOrientedImage(file, QSize(400, 400));
    QCOMPARE(oriented.size(), expectedSize);
    QCOMPARE(quadrants(oriented), expectedQuadrants);
}

void TestGMLocalFileCaseDataProviderImages::photoFromImage()
{
    const auto provider = makeProvider();
    const QString photo = provider->casePhotoPath(RequiredFrontal);
    const QString sidecar = path(u"requiredImages/RequiredFrontal.exf"_qs);
    QCOMPARE(photo, path(u"requiredImages/RequiredFrontal.jpg"_qs));

    // Storing runs behind a future, so the photo and its sidecar are looked at only after the
    // wait.
    provider->setCasePhoto(quadrantImage(QSize(64, 48)), "first exif", RequiredFrontal)
        .waitForFinished();
    const QImage stored = provider->casePhoto(RequiredFrontal).result();
    QCOMPARE(stored.size(), QSize(64, 48));
    QCOMPARE(quadrants(stored), u"RGBW"_qs);
    QCOMPARE(readBytes(sidecar), QByteArray("first exif"));
    // Both files must be readable and writable by their owner alone.
    QCOMPARE(fileMode(photo), 0600);
    QCOMPARE(fileMode(sidecar), 0600);

    // Empty EXIF bytes keep the older sidecar; new bytes replace it.
    provider->setCasePhoto(quadrantImage(QSize(32, 24)), QByteArray(), RequiredFrontal)
        .waitForFinished();
    QCOMPARE(provider->casePhoto(RequiredFrontal).result().size(), QSize(32, 24));
    QCOMPARE(readBytes(sidecar), QByteArray("first exif"));
    provider->setCasePhoto(quadrantImage(QSize(32, 24)), "second", RequiredFrontal)
        .waitForFinished();
    QCOMPARE(readBytes(sidecar), QByteArray("second"));

    // Hidden files are listed too, so a temporary file left behind by one of the three stores
    // would show up here.
    QCOMPARE(QDir(path(u"requiredImages"_qs)).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u"RequiredFrontal.exf"_qs, u"RequiredFrontal.jpg"_qs}));
    // A photo that was not stored loads as a null image, not as a failed future.
    QVERIFY(provider->casePhoto(RequiredRetracted).result().isNull());
}

void TestGMLocalFileCaseDataProviderImages::photoFromFile()
{
    const auto provider = makeProvider();
    const QString source = rootFile(u"camera.jpg"_qs);
    QVERIFY(quadrantImage(QSize(50, 40)).save(source));

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Copying non-local file "_qs));
    provider->setCasePhoto(source, OptionalLeftProfile).waitForFinished();
    const QString photo = provider->casePhotoPath(OptionalLeftProfile);
    // Comparing bytes instead of pixels shows that the file is copied as it is; decoding and
    // saving it again would change the JPEG data.
    QCOMPARE(readBytes(photo), readBytes(source));
    QCOMPARE(fileMode(photo), 0600);

    // A source that cannot be read is a failed store that leaves the stored photo as it was.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Copying non-local file "_qs));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Cannot copy from "_qs));
    QCOMPARE(futureFailure(provider->setCasePhoto(rootFile(u"missing.jpg"_qs), OptionalLeftProfile)),
             QString::fromLatin1(GMLocalFileCaseDataProvider::sourceUnreadableMessage));
    QCOMPARE(readBytes(photo), readBytes(source));
}

void TestGMLocalFileCaseDataProviderImages::removeCasePhoto()
{
    const auto provider = makeProvider();
    QFuture<void> removal = provider->removeCasePhoto(RequiredFrontal);
    // With no photo to remove, the future comes back already finished and cancelled, which tells
    // this case from a real removal. The photo folder is not created on the way either.
    QVERIFY(removal.isFinished());
    QVERIFY(removal.isCanceled());
    QVERIFY(!QFileInfo::exists(path(u"requiredImages"_qs)));

    provider->setCasePhoto(quadrantImage(QSize(20, 20)), "exif", RequiredFrontal)
        .waitForFinished();
    provider->setThumbnailForCasePhoto(quadrantImage(QSize(20, 20)), RequiredFrontal)
        .waitForFinished();
    removal = provider->removeCasePhoto(RequiredFrontal);
    removal.waitForFinished();
    QVERIFY(!removal.isCanceled());
    QVERIFY(!QFile::exists(provider->casePhotoPath(RequiredFrontal)));
    // Only the photo goes: the EXIF sidecar and the thumbnail outlive it.
    QVERIFY(QFile::exists(path(u"requiredImages/RequiredFrontal.exf"_qs)));
    QVERIFY(QFile::exists(path(u"thumbnails/RequiredFrontal.jpg"_qs)));
}

void TestGMLocalFileCaseDataProviderImages::thumbnailNamesStayInTheirFolder_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("parent") << u"../secret.jpg"_qs;
    QTest::newRow("sub-folder") << u"sub/secret.jpg"_qs;
    QTest::newRow("backslash") << u"..\\secret.jpg"_qs;
    // This name and the next mean folders, not files, so they are refused although they hold no
    // separator.
    QTest::newRow("dot") << u"."_qs;
    QTest::newRow("dot dot") << u".."_qs;
    QTest::newRow("absolute") << u"/secret.jpg"_qs;
}

void TestGMLocalFileCaseDataProviderImages::thumbnailNamesStayInTheirFolder()
{
    QFETCH(QString, fileName);

    const auto provider = makeProvider();
    QVERIFY(QDir().mkpath(path(u"thumbnails/sub"_qs)));
    // Real images lie where the first two names would lead: ../secret.jpg to the bundle itself,
    // sub/secret.jpg below the thumbnails. Without them a null image could just mean that no file
    // was found.
    for (const QString &decoy : {u"secret.jpg"_qs, u"thumbnails/sub/secret.jpg"_qs})
        QVERIFY(quadrantImage(QSize(20, 20)).save(path(decoy)));

    // Each announcement covers a single message, so it is repeated before each call below.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Refusing a thumbnail name"_qs));
    QCOMPARE(provider->thumbnailPath(fileName), QString());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Refusing a thumbnail name"_qs));
    // A refused name turns into an empty path, which the image loader then reports as unreadable.
    // That is why two messages are expected.
    QTest::ignoreMessage(QtDebugMsg, "Cannot read image data from  \"\"");
    QVERIFY(provider->thumbnailForCasePhoto(fileName, QSize(-1, -1)).result().isNull());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Refusing a thumbnail name"_qs));
    QTest::ignoreMessage(QtDebugMsg, "Cannot read image data from  \"\"");
    // The overload with a calibration takes the name as well and has to refuse it in the same way.
    QVERIFY(provider
                ->thumbnailForCasePhoto(fileName, turnedCalibration(fileName, 1), QSize(-1, -1))
                .result()
                .isNull());
}

void TestGMLocalFileCaseDataProviderImages::photoThumbnails()
{
    const auto provider = makeProvider();
    // An empty name answers an empty path, not the path of the thumbnail folder.
    QCOMPARE(provider->thumbnailPath(QString()), QString());
    QCOMPARE(provider->thumbnailPath(u"RequiredFrontal.jpg"_qs),
             path(u"thumbnails/RequiredFrontal.jpg"_qs));

    QTest::ignoreMessage(QtDebugMsg, "Cannot read image data from  \"\"");
    QVERIFY(provider->thumbnailForCasePhoto(QString(), QSize(-1, -1)).result().isNull());

    provider->setThumbnailForCasePhoto(quadrantImage(QSize(400, 300)), RequiredFrontal)
        .waitForFinished();
    const QImage thumbnail = provider->thumbnailForCasePhoto(RequiredFrontal, QSize(200, 200))
                                 .result();
    QCOMPARE(thumbnail.size(), QSize(200, 150));

    // The calibration is filed under the same file name that the next call asks for. One turn
    // makes the 200 x 150 result 150 x 200.
    const auto calibration = turnedCalibration(u"RequiredFrontal.jpg"_qs, 1);
    const QImage turned =
        provider->thumbnailForCasePhoto(u"RequiredFrontal.jpg"_qs, calibration, QSize(200, 200))
            .result();
    QCOMPARE(turned.size(), QSize(150, 200));
    QCOMPARE(quadrants(turned), u"BRWG"_qs);

    // A null image removes the thumbnail and writes nothing.
    provider->setThumbnailForCasePhoto(QImage(), RequiredFrontal).waitForFinished();
    QVERIFY(!QFile::exists(path(u"thumbnails/RequiredFrontal.jpg"_qs)));
}

void TestGMLocalFileCaseDataProviderImages::sceneThumbnails()
{
    const auto provider = makeProvider();
    // QUuid::toString() keeps the braces, so they are part of the file name.
    const QString thumbnail = path(u"thumbnails/"_qs + sceneId.toString() + u".jpg"_qs);

    provider->setThumbnailForScene(quadrantImage(QSize(300, 200)), sceneId).waitForFinished();
    QVERIFY(QFile::exists(thumbnail));
    // The default box limits the width: 200 * 256 / 300 is 170.67, cut to 170.
    QCOMPARE(provider->thumbnailForScene(sceneId, QSize(-1, -1)).result().size(),
             QSize(256, 170));

    provider->setThumbnailForScene(QImage(), sceneId).waitForFinished();
    QVERIFY(!QFile::exists(thumbnail));

    // The null image above has already removed the thumbnail, so another is stored to give the
    // deletion something to remove.
    provider->setThumbnailForScene(quadrantImage(QSize(30, 20)), sceneId).waitForFinished();
    provider->deleteThumbnailForScene(sceneId).waitForFinished();
    QVERIFY(!QFile::exists(thumbnail));
}

void TestGMLocalFileCaseDataProviderImages::generateProcessingImage_data()
{
    QTest::addColumn<QSize>("photoSize");
    QTest::addColumn<int>("turns");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("expectedQuadrants");

    // The longer side is brought to 1200 in both directions: 600 x 400 doubles to 1200 x 800, and
    // 4000 x 3000 shrinks to 1200 x 900. A turn count of -1 means no calibration at all, while 0
    // is a calibration without a turn.
    QTest::newRow("small photo grows") << QSize(600, 400) << -1 << QSize(1200, 800) << u"RGBW"_qs;
    QTest::newRow("large photo shrinks") << QSize(4000, 3000) << 0 << QSize(1200, 900)
                                         << u"RGBW"_qs;
    QTest::newRow("one turn") << QSize(4000, 3000) << 1 << QSize(900, 1200) << u"BRWG"_qs;
    // Three clockwise turns equal one anticlockwise, which gives GWRB and swaps 1200 x 800 to 800
    // x 1200.
    QTest::newRow("three turns") << QSize(600, 400) << 3 << QSize(800, 1200) << u"GWRB"_qs;
}

void TestGMLocalFileCaseDataProviderImages::generateProcessingImage()
{
    QFETCH(QSize, photoSize);
    QFETCH(int, turns);
    QFETCH(QSize, expected);
    QFETCH(QString, expectedQuadrants);

    const auto provider = makeProvider();
    writePhoto(photoSize);
    const auto calibration =
        turns < 0 ? nullptr : turnedCalibration(u"RequiredFrontal.jpg"_qs, turns);

    const QImage image = provider->generateCVProcessingImage(RequiredFrontal, calibration).result();
    QCOMPARE(image.size(), expected);
    QCOMPARE(quadrants(image), expectedQuadrants);
    // The image is both returned and stored, and the stored copy is already turned and scaled.
    QCOMPARE(storedSize(path(u"photoIntermediates/RequiredFrontal.jpg"_qs)), expected);
}

void TestGMLocalFileCaseDataProviderImages::missingPhotoGivesOnlyThePath()
{
    const auto provider = makeProvider();
    const QString target = path(u"photoIntermediates/RequiredOcclusal.jpg"_qs);

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Error reading image file .*\\.  "_qs));
    // The path is answered even though there is no photo to generate from, so a caller cannot take
    // a path as proof that the file exists.
    QCOMPARE(provider->getCVProcessingImagePath(RequiredOcclusal, nullptr).result(), target);
    QVERIFY(!QFile::exists(target));

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Error reading image file "_qs));
    QVERIFY(provider->getCVProcessingImage(RequiredOcclusal, nullptr).result().isNull());
}

void TestGMLocalFileCaseDataProviderImages::storedProcessingImageIsKept()
{
    const auto provider = makeProvider();
    writePhoto(QSize(600, 400));
    const QString target = path(u"photoIntermediates/RequiredFrontal.jpg"_qs);

    // Asking for the path is enough to generate and store the image when there is none yet.
    QCOMPARE(provider->getCVProcessingImagePath(RequiredFrontal, nullptr).result(), target);
    QCOMPARE(storedSize(target), QSize(1200, 800));
    const QByteArray stored = readBytes(target);

    // A changed calibration does not regenerate the stored image.
    const auto turned = turnedCalibration(u"RequiredFrontal.jpg"_qs, 1);
    QCOMPARE(provider->getCVProcessingImage(RequiredFrontal, turned).result().size(),
             QSize(1200, 800));
    QCOMPARE(readBytes(target), stored);

    // Deleting the stored image is what lets the new calibration take effect: the next request
    // generates it again, now turned to 800 x 1200.
    provider->deleteCVProcessingImage(RequiredFrontal).waitForFinished();
    QVERIFY(!QFile::exists(target));
    QCOMPARE(provider->getCVProcessingImage(RequiredFrontal, turned).result().size(),
             QSize(800, 1200));
}

void TestGMLocalFileCaseDataProviderImages::processingImageWithOnePoolThread()
{
    const auto provider = makeProvider();
    writePhoto(QSize(600, 400));
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // Work left over from earlier tests is finished first, so that it cannot hold the single
    // thread.
    pool->waitForDone();
    pool->setMaxThreadCount(1);
    // Restored on failure too, which also frees a dead-locked wait.
    const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });

    // The generation queues behind the task that waits for it on the only pool thread. Waiting
    // here by polling keeps this thread from running either task itself.
    QFuture<QImage> image = provider->getCVProcessingImage(RequiredFrontal, nullptr);
    // There is no RequiredRetracted photo in the bundle, so this request covers the path without
    // an image while the pool is just as narrow.
    QFuture<QString> imagePath = provider->getCVProcessingImagePath(RequiredRetracted, nullptr);
    // The time limit, 30 seconds, turns a deadlock into a failed test instead of a hang.
    QTRY_VERIFY_WITH_TIMEOUT(image.isFinished() && imagePath.isFinished(), 30000);

    QCOMPARE(image.result().size(), QSize(1200, 800));
    QCOMPARE(imagePath.result(), path(u"photoIntermediates/RequiredRetracted.jpg"_qs));
}

void TestGMLocalFileCaseDataProviderImages::setCVProcessingImage()
{
    const auto provider = makeProvider();
    const QImage image = provider->setCVProcessingImage(quadrantImage(QSize(300, 200)),
                                                        RequiredFrontal)
                             .result();
    // The future carries the scaled image, not the one passed in: 300 x 200 grows four times to
    // 1200 x 800.
    QCOMPARE(image.size(), QSize(1200, 800));
    QCOMPARE(quadrants(image), u"RGBW"_qs);
    QCOMPARE(storedSize(path(u"photoIntermediates/RequiredFrontal.jpg"_qs)), QSize(1200, 800));
}

void TestGMLocalFileCaseDataProviderImages::teethTextureFolders()
{
    const auto provider = makeProvider();
    const QString folder =
        QDir(path(u"teethTextures/"_qs + sceneId.toString())).absolutePath();

    // The first call creates the folder; the second, below, finds it there and has to give the
    // same answer.
    QCOMPARE(provider->teethTextureLocalPath(sceneId).result(), folder);
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(provider->teethTextureLocalPath(sceneId).result(), folder);

    // The number becomes a sub-folder, created on demand, and the name gets .jpg appended.
    // Letters, digits, underscore and hyphen are all accepted in it.
    QCOMPARE(provider->teethTextureLocalPath(sceneId, 12, u"incisor_A-2"_qs).result(),
             folder + u"/12/incisor_A-2.jpg"_qs);
    QVERIFY(QFileInfo(folder + u"/12"_qs).isDir());

    // A file where a folder belongs answers no path.
    QVERIFY(writeBytes(folder + u"/7"_qs, "x"));
    QCOMPARE(provider->teethTextureLocalPath(sceneId, 7, u"canine"_qs).result(), QString());
}

void TestGMLocalFileCaseDataProviderImages::teethTextureNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    // From teethTextures, scene and number folder, three steps up would end in the bundle itself.
    QTest::newRow("parent") << u"../../../escape"_qs;
    QTest::newRow("separator") << u"a/b"_qs;
    QTest::newRow("backslash") << u"a\\b"_qs;
    // A dot is refused even in a harmless looking name, as the provider adds the extension itself.
    QTest::newRow("dot") << u"incisor.png"_qs;
    QTest::newRow("space") << u"upper incisor"_qs;
    // Being a letter is not enough; the name has to stay within ASCII.
    QTest::newRow("non-ASCII letter") << u"z\u00e4hne"_qs;
}

void TestGMLocalFileCaseDataProviderImages::teethTextureNames()
{
    QFETCH(QString, name);

    const auto provider = makeProvider();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Refusing a tooth texture name"_qs));
    QCOMPARE(provider->teethTextureLocalPath(sceneId, 1, name).result(), QString());
    // The name is checked before any folder is made, so a refusal leaves no trace in the bundle.
    QVERIFY(!QFileInfo::exists(path(u"teethTextures"_qs)));
}

// Filling rectangles in a QImage needs no window system, so an application object without a GUI is
// enough.
QTEST_GUILESS_MAIN(TestGMLocalFileCaseDataProviderImages)
#include "tst_gmlocalfilecasedataproviderimages.moc"
