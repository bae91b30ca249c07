/*
 * Checks a sprite without drawing it: hit testing, colour fades, mask paths, image loading, and
 * the static helpers that turn stored names and paths into image sources. Colour tests set a
 * target and then call prepareResources once per frame, each call moving the displayed colour
 * closer. Image tests give the sprite a texture that is only a path and let Update read the file
 * and set the size. The path tests change the global data root and case folders and put them back
 * before comparing. Expected warnings are announced before the call that causes them.
 */
#include "ColorCompare.h"
#include "OrientedJpeg.h"
#include "VectorCompare.h"

#include "render/LibraryGlobals.h"
#include "render/Effect.h"
#include "render/Texture2D.h"
#include "scene/Sprite.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <libexif/exif-data.h>


using namespace LibVellum;

namespace {

// A small sprite that is not part of any scene, its matrices current.
std::shared_ptr<Sprite> spriteOfSize(int width, int height)
{
    auto sprite = std::make_shared<Sprite>();
    sprite->setSize(width, height);
    // Brings the matrices up to date without a scene to do it, so that hitTest does not work with
    // stale ones.
    sprite->worldTransform();
    return sprite;
}

// A small grey JPEG with the orientation tag in the given IFD and byte order; ifd -1 writes no
// EXIF block.
QByteArray jpegWithOrientation(int ifd, ExifByteOrder order, quint16 orientation)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return orientedJpeg(image, ifd, order, orientation);
}

} // namespace

// No GL surface is made here: Update and prepareResources are called with null arguments, and
// results are read from the sprite's own state. Each slot ending in _data supplies the rows for
// the slot of the same name.
class TestSprite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWhiteSelectableAndWithoutImage();
    void hitTestUsesAtLeast32UnitsEitherSide_data();
    void hitTestUsesAtLeast32UnitsEitherSide();
    void setColorActivatesChildrenOnlyWhenOpaque_data();
    void setColorActivatesChildrenOnlyWhenOpaque();
    void animatedColourRisesByAFifteenthAndFallsAtOnce();
    void lerpColor4ub_data();
    void lerpColor4ub();
    void pendingVisualChangeFollowsTheFade();
    void setMaskPathReplacesPointsAndKeepsTheTexture();
    void setMaskPathOutsideTheListIsIgnored();
    void unreadableImageLeavesA500SquareWithoutTexture();
    void readableImageTakesItsSize();
    void setTextureIgnoresEmptyAndMarksModified();

    void loadLegacyManipImage_data();
    void loadLegacyManipImage();
    void requiredImageTypeForPath_data();
    void requiredImageTypeForPath();
    void readExifOrientation_data();
    void readExifOrientation();
    void photoSourceForStoredPath_data();
    void photoSourceForStoredPath();
};

void TestSprite::startsWhiteSelectableAndWithoutImage()
{
    Sprite sprite;
    QCOMPARE(sprite.elementType(), 3);
    QCOMPARE(sprite.color(), Color4ub::White);
    QCOMPARE(sprite.displayedColor(), Color4ub::White);
    QCOMPARE(sprite.innerMaskColor(), Color4ub::White);
    QCOMPARE(sprite.outerMaskColor(), Color4ub::White);
    QVERIFY(sprite.isSelectable());
    QVERIFY(sprite.isPickable());
    QVERIFY(sprite.effect());
    QCOMPARE(sprite.effect()->type(), 0);
    QCOMPARE(sprite.photoTag(), -1);
    // The EXIF tag leaves -1 when a texture is first set, as
    // setTextureIgnoresEmptyAndMarksModified shows.
    QCOMPARE(sprite.exifTag(), -1);
    QVERIFY(!sprite.texture());
    QVERIFY(!sprite.tiledTexture());
    QVERIFY(!sprite.hasPendingVisualChange());
}

void TestSprite::hitTestUsesAtLeast32UnitsEitherSide_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<Vector2>("point");
    QTest::addColumn<bool>("hit");

    // The sprite is centred on the origin, and a point hits when each coordinate is strictly below
    // max(half the side, 32). For 10 x 10 the half side of 5 is raised to 32, so 31 hits and 32
    // misses.
    QTest::newRow("small inside the minimum") << 10 << 10 << Vector2(31.0f, 0.0f) << true;
    QTest::newRow("small at the minimum edge") << 10 << 10 << Vector2(32.0f, 0.0f) << false;
    QTest::newRow("small vertical edge") << 10 << 10 << Vector2(0.0f, -32.0f) << false;
    // Here the half sides, 100 and 50, exceed the minimum and are used as they are.
    QTest::newRow("large inside") << 200 << 100 << Vector2(99.0f, 49.0f) << true;
    QTest::newRow("large at its own edge") << 200 << 100 << Vector2(100.0f, 0.0f) << false;
    // The minimum applies to each side by itself: the half height of 2 is raised to 32 while the
    // half width stays 100.
    QTest::newRow("wide but flat keeps 32 vertically") << 200 << 4 << Vector2(0.0f, 31.5f) << true;
}

void TestSprite::hitTestUsesAtLeast32UnitsEitherSide()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(Vector2, point);
    QFETCH(bool, hit);
    const auto sprite = spriteOfSize(width, height);
    QCOMPARE(sprite->hitTest(point, 0.0f), hit);
}

void TestSprite::setColorActivatesChildrenOnlyWhenOpaque_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<bool>("active");
    // One step below full opacity already counts as not opaque.
    QTest::newRow("254") << 254 << false;
    QTest::newRow("255") << 255 << true;
    QTest::newRow("0") << 0 << false;
}

void TestSprite::setColorActivatesChildrenOnlyWhenOpaque()
{
    QFETCH(int, alpha);
    QFETCH(bool, active);
    auto sprite = std::make_shared<Sprite>();
    auto first = std::make_shared<Sprite>();
    auto second = std::make_shared<Sprite>();
    sprite->addChild(first);
    sprite->addChild(second);
    // The children start in the opposite state, so a setColor that left them alone would fail in
    // each row.
    first->setActive(!active, false);
    second->setActive(!active, false);

    const Color4ub colour(10, 20, 30, quint8(alpha));
    sprite->setColor(colour);
    QCOMPARE(first->isActive(), active);
    QCOMPARE(second->isActive(), active);
    QCOMPARE(sprite->color(), colour);
    // Without the animated flag the displayed colour takes the new value at once.
    QCOMPARE(sprite->displayedColor(), colour);
}

void TestSprite::animatedColourRisesByAFifteenthAndFallsAtOnce()
{
    Sprite sprite;
    sprite.setColor(Color4ub::Black);
    // The animated form only sets the target; the displayed colour waits for the next
    // prepareResources.
    sprite.setColor(Color4ub::White, true);
    QCOMPARE(sprite.displayedColor(), Color4ub::Black);

    // 255 / 15 = 17 per frame at first, then smaller steps as the gap closes.
    sprite.prepareResources(nullptr);
    QCOMPARE(sprite.displayedColor(), Color4ub(17, 17, 17, 255));
    sprite.prepareResources(nullptr);
    // The step is a fifteenth of the gap still open, rounded down: (255 - 17) / 15 gives 15, and
    // 17 + 15 = 32. The next would be 223 / 15 = 14.
    QCOMPARE(sprite.displayedColor(), Color4ub(32, 32, 32, 255));
    int frames = 2;
    // The limit ends the loop if the fade stalls, and the check below then reports it.
    while (!(sprite.displayedColor() == Color4ub::White) && frames < 200) {
        sprite.prepareResources(nullptr);
        ++frames;
    }
    // Fifteen steps of 17 would reach 255 exactly, but the steps shrink, so a correct fade takes
    // more than 15 frames.
    QVERIFY2(frames > 15 && frames < 200, qPrintable(QString::number(frames)));

    // Going down there is no fade, so one frame is enough to arrive at black.
    sprite.setColor(Color4ub::Black, true);
    sprite.prepareResources(nullptr);
    QCOMPARE(sprite.displayedColor(), Color4ub::Black);
}

void TestSprite::lerpColor4ub_data()
{
    QTest::addColumn<Color4ub>("current");
    QTest::addColumn<Color4ub>("target");
    QTest::addColumn<Color4ub>("expected");

    // Each channel moves by its own gap divided by 15: 150 gives 10, 30 gives 2 and 255 gives 17.
    QTest::newRow("rising") << Color4ub(0, 0, 0, 0) << Color4ub(150, 30, 255, 255)
                            << Color4ub(10, 2, 17, 17);
    // A falling channel takes its target in one step, even for a drop of 1 as from 200 to 199, and
    // a channel with no change stays.
    QTest::newRow("falling jumps") << Color4ub(200, 200, 200, 200) << Color4ub(0, 100, 199, 0)
                                   << Color4ub(0, 100, 199, 0);
    // The gaps are 5, 14 and 14. Divided by 15 they round down to 0, and without the snap to the
    // target the fade would never finish.
    QTest::newRow("gap under 15 snaps") << Color4ub(250, 241, 0, 0) << Color4ub(255, 255, 14, 0)
                                        << Color4ub(255, 255, 14, 0);
}

void TestSprite::lerpColor4ub()
{
    QFETCH(Color4ub, current);
    QFETCH(Color4ub, target);
    QFETCH(Color4ub, expected);
    QCOMPARE(Sprite::lerpColor4ub(current, target, Sprite::ColorFadeStep), expected);
}

void TestSprite::pendingVisualChangeFollowsTheFade()
{
    Sprite sprite;
    sprite.setColor(Color4ub::Black);
    // A colour set without animation leaves no gap between the displayed colour and the target, so
    // no further frame is asked for.
    QVERIFY(!sprite.hasPendingVisualChange());
    sprite.setColor(Color4ub::White, true);
    QVERIFY(sprite.hasPendingVisualChange());
    // Ends as soon as the displayed colour reaches the target; the limit of 200 turns an endless
    // fade into a failed check instead of a hang.
    for (int frame = 0; frame < 200 && sprite.hasPendingVisualChange(); ++frame)
        sprite.prepareResources(nullptr);
    QVERIFY(!sprite.hasPendingVisualChange());
}

void TestSprite::setMaskPathReplacesPointsAndKeepsTheTexture()
{
    Sprite sprite;
    Path first;
    first.append(Vector2(0.0f, 0.0f));
    first.append(Vector2(10.0f, 0.0f));
    first.append(Vector2(10.0f, 10.0f));
    first.setClosed(true);
    // Only the pointer is compared at the end, so the file behind this path is not needed.
    const auto texture = std::make_shared<Texture2D>(QStringLiteral(":/x.png"));
    sprite.addMaskPath(first, texture);
    QCOMPARE(sprite.maskPathCount(), 1);
    QVERIFY(sprite.maskPathAt(0).meshDirty);
    // Taken as a number before the change, since the record itself is about to be altered.
    const quint32 revision = sprite.maskPathAt(0).path.revision();

    // Differs from the first path in both its point count and its closed flag, so a replacement
    // that carried over only the points would be noticed.
    Path second;
    second.append(Vector2(1.0f, 1.0f));
    second.append(Vector2(2.0f, 2.0f));
    sprite.setMaskPath(0, second);
    const Sprite::MaskPath &record = sprite.maskPathAt(0);
    QCOMPARE(record.path.pointCount(), 2);
    QVERIFY(!record.path.isClosed());
    QCOMPARE(record.path.pointAt(1), Vector2(2.0f, 2.0f));
    // Whoever remembers the old revision must be able to tell that the points have changed.
    QVERIFY(record.path.revision() != revision);
    QVERIFY(record.meshDirty);
    QCOMPARE(record.texture, texture);
}

void TestSprite::setMaskPathOutsideTheListIsIgnored()
{
    Sprite sprite;
    Path path;
    path.append(Vector2(1.0f, 1.0f));
    // With no mask path in the list even index 0 is out of range. setMaskPath replaces and does
    // not append; addMaskPath is the call that lengthens the list.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No mask path 0")));
    sprite.setMaskPath(0, path);
    QCOMPARE(sprite.maskPathCount(), 0);
}

void TestSprite::unreadableImageLeavesA500SquareWithoutTexture()
{
    Sprite sprite;
    sprite.setTexture(std::make_shared<Texture2D>(QStringLiteral("/nonexistent/missing.png")));
    // Update is the call that tries the file, so the warning belongs to it and not to setTexture.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("missing.png")));
    sprite.Update(nullptr, nullptr);
    QCOMPARE(sprite.width(), 500);
    QCOMPARE(sprite.height(), 500);
    // The sprite lets go of a texture it could not read and keeps the size of 500 x 500.
    QVERIFY(!sprite.texture());
}

void TestSprite::readableImageTakesItsSize()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("icon.png"));
    // The sides differ, so swapping width and height would show.
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path));

    Sprite sprite;
    sprite.setTexture(std::make_shared<Texture2D>(path));
    // Setting the texture does not open the file; the size stays 0 until Update reads it.
    QCOMPARE(sprite.width(), 0);
    sprite.Update(nullptr, nullptr);
    QVERIFY(sprite.texture());
    QCOMPARE(sprite.texture()->sourcePath(), path);
    QCOMPARE(sprite.width(), 6);
    QCOMPARE(sprite.height(), 4);
}

void TestSprite::setTextureIgnoresEmptyAndMarksModified()
{
    Sprite sprite;
    // An empty pointer changes nothing: the sprite is not marked modified and the EXIF tag keeps
    // its starting value.
    sprite.setTexture({});
    QVERIFY(!sprite.isModified());
    QCOMPARE(sprite.exifTag(), -1);
    sprite.setTexture(std::make_shared<Texture2D>(QStringLiteral("/nonexistent/a.jpg")));
    QVERIFY(sprite.isModified());
    // The tag becomes 0 even though the file does not exist, the same value readExifOrientation
    // gives for a missing file.
    QCOMPARE(sprite.exifTag(), 0);
}

void TestSprite::loadLegacyManipImage_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    // A known bare name gets its resource folder from a table; the measure name below lands in a
    // different folder by the same route.
    QTest::newRow("table name") << "moveHandle" << ":/Manip/moveHandle@2x.png";
    QTest::newRow("measure name") << "arrow_circle"
                                  << ":/MeasureTool/add_dimension/arrow_circle@2x.png";
    QTest::newRow("folder and suffix") << "Manip/moveHandle.png" << ":/Manip/moveHandle@2x.png";
    // A name that already carries @2x must not get a second one, so a full resource path comes
    // back unchanged.
    QTest::newRow("full @2x resource") << ":/Manip/moveHandle@2x.png"
                                       << ":/Manip/moveHandle@2x.png";
    // A bare name missing from the table is still accepted and is placed directly under the
    // resource root.
    QTest::newRow("unknown bare name") << "somethingElse" << ":/somethingElse@2x.png";
    QTest::newRow("table is case-sensitive") << "MoveHandle" << ":/MoveHandle@2x.png";
    // The qrc: form of a resource address is rewritten to the :/ form that QFile and QImage
    // understand.
    QTest::newRow("qrc url") << "qrc:/Manip/rotateHandle.png" << ":/Manip/rotateHandle@2x.png";
    // Stored names may lead only into the resources. A drive path or a URL of another scheme gives
    // no texture, which the empty expected string stands for.
    QTest::newRow("drive path refused") << "C:/Users/x/evil.png" << "";
    QTest::newRow("url elsewhere refused") << "file:/etc/passwd" << "";
}

void TestSprite::loadLegacyManipImage()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    if (expected.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("outside the resources")));
    const auto texture = Sprite::loadLegacyManipImage(stored);
    if (expected.isEmpty()) {
        QVERIFY(!texture);
        return;
    }
    QVERIFY(texture);
    QCOMPARE(texture->sourcePath(), expected);
    // The width of 0 shows that only the path has been set and no image read, so the names in the
    // table need not exist as resources.
    QCOMPARE(texture->width(), 0);
}

void TestSprite::requiredImageTypeForPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("type");
    // What counts is the end of the path, the requiredImages folder followed by a known file name;
    // whatever stands before it, or nothing at all, makes no difference.
    QTest::newRow("frontal") << "/d/case/requiredImages/RequiredFrontal.jpg" << 0;
    QTest::newRow("retracted") << "x/requiredImages/RequiredRetracted.jpg" << 1;
    QTest::newRow("occlusal") << "requiredImages/RequiredOcclusal.jpg" << 2;
    QTest::newRow("twelve") << "//requiredImages/Required12OClock.jpg" << 3;
    // The comparison is case-sensitive, so a folder spelt in lower case gives -1, like any other
    // photo.
    QTest::newRow("case differs") << "requiredimages/RequiredFrontal.jpg" << -1;
    QTest::newRow("other photo") << "photos/smile.jpg" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestSprite::requiredImageTypeForPath()
{
    QFETCH(QString, path);
    QFETCH(int, type);
    QCOMPARE(Sprite::requiredImageTypeForPath(path), type);
}

void TestSprite::readExifOrientation_data()
{
    QTest::addColumn<int>("ifd");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("expected");

    // The tag is a 16-bit number, so the byte order matters: 6 is stored as 06 00 for Intel, and
    // read the other way round it would be 1536.
    QTest::newRow("IFD 0, Intel") << int(EXIF_IFD_0) << int(EXIF_BYTE_ORDER_INTEL) << 6 << 6;
    QTest::newRow("IFD 0, Motorola") << int(EXIF_IFD_0) << int(EXIF_BYTE_ORDER_MOTOROLA) << 8 << 8;
    // The orientation is also found when IFD 0 lacks it and only the EXIF IFD has it.
    QTest::newRow("EXIF IFD only") << int(EXIF_IFD_EXIF) << int(EXIF_BYTE_ORDER_MOTOROLA) << 3 << 3;
    // With -1 no block is written and the 6 is unused, so the result is 0 for no orientation.
    QTest::newRow("no EXIF") << -1 << int(EXIF_BYTE_ORDER_INTEL) << 6 << 0;
}

void TestSprite::readExifOrientation()
{
    QFETCH(int, ifd);
    QFETCH(int, order);
    QFETCH(int, orientation);
    QFETCH(int, expected);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(jpegWithOrientation(ifd, ExifByteOrder(order), quint16(orientation)));
    // Closing flushes the data, so that the readers below, which open the file by its path, see
    // all of it.
    file.close();

    // The photo must still decode as a JPEG with the block in place.
    QVERIFY(!QImage(path).isNull());
    QCOMPARE(Sprite::readExifOrientation(path), expected);
    // A missing file gives the same 0 as a photo without EXIF data; the caller cannot tell them
    // apart.
    QCOMPARE(Sprite::readExifOrientation(folder.filePath(QStringLiteral("missing.jpg"))), 0);
}

void TestSprite::photoSourceForStoredPath_data()
{
    QTest::addColumn<QString>("caseFolder");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("relative") << "caseA" << "" << "photos/p.jpg" << "/root/caseA/photos/p.jpg";
    // A stored path may already begin with the case folder, which must not then appear twice.
    QTest::newRow("folder prefix dropped")
        << "caseA" << "" << "caseA/photos/p.jpg" << "/root/caseA/photos/p.jpg";
    // Old file names in requiredImages are mapped to the current ones: mask.jpg to
    // RequiredRetracted.jpg and, below, profile.jpg to RequiredFrontal.jpg. Anything before
    // requiredImages is dropped. The double slash is part of the result, as the strings are
    // compared exactly.
    QTest::newRow("old retracted name") << "caseA" << "" << "requiredImages/mask.jpg"
                                        << "/root/caseA//requiredImages/RequiredRetracted.jpg";
    QTest::newRow("old frontal name") << "caseA" << "" << "x/requiredImages/profile.jpg"
                                      << "/root/caseA//requiredImages/RequiredFrontal.jpg";
    // Everything up to and including the case folder's name is cut off, so a case that once lay in
    // another folder still finds its photos.
    QTest::newRow("current name under an old folder")
        << "caseA" << "" << "old/caseA/requiredImages/RequiredOcclusal.jpg"
        << "/root/caseA/requiredImages/RequiredOcclusal.jpg";
    // The fallback folder serves when no case folder is set.
    QTest::newRow("fallback folder") << "" << "caseB" << "p.jpg" << "/root/caseB/p.jpg";
    // The target /root/caseB/p.jpg is still under the data root, but it belongs to another case
    // and is refused with an empty result.
    QTest::newRow("leaving the folder") << "caseA" << "" << "../caseB/p.jpg" << "";
    // From /root/caseA/x the three steps up lead to /, so the path would end at /etc/passwd,
    // outside the data root altogether.
    QTest::newRow("leaving the data root") << "caseA" << "" << "x/../../../etc/passwd" << "";
}

void TestSprite::photoSourceForStoredPath()
{
    QFETCH(QString, caseFolder);
    QFETCH(QString, fallback);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    // These settings are global and decide the result; /root is used only as text here.
    setDataRootPath(QStringLiteral("/root"));
    setCaseFolder(caseFolder);
    setFallbackCaseFolder(fallback);
    if (expected.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("outside the case folder")));
    const QString source = Sprite::photoSourceForStoredPath(stored);
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the folders set for later tests.
    setDataRootPath(QString());
    setCaseFolder(QString());
    setFallbackCaseFolder(QString());
    QCOMPARE(source, expected);
}

// A core application without a GUI is enough, since QImage reads and writes files without a window
// system.
QTEST_GUILESS_MAIN(TestSprite)
#include "tst_sprite.moc"
