/*
 * Checks how textures are built from raw pixels, image files and tile files, without uploading
 * anything. Most tests write a small file into one shared temporary folder, load it, and compare
 * the texture's size, bytes and source path with what was written. The sharing tests compare
 * pointers instead: while a texture lives, loading its path again must return that same object. Qt
 * Test pairs each test slot with the slot of the same name ending in _data, and the rows reach it
 * through QFETCH by column name.
 */
#include "render/StatePresets.h"
#include "render/Texture2D.h"

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <latch>
#include <memory>
#include <thread>
#include <vector>

using namespace LibVellum;

namespace {

// Neighbouring bytes differ by 13 modulo 256, and values repeat only after 256 bytes, so a shifted
// or wrongly strided copy shows up in a comparison.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 13 + 1);
    return bytes;
}

// A tile file: big-endian width and height, then body.
QByteArray tileBytes(qint32 width, qint32 height, const QByteArray &body)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::BigEndian);
    stream << width << height;
    return bytes + body;
}

// A failed write returns -1 or a short count, so it never equals the size. Empty input still
// creates the file and returns true.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The format is passed explicitly, so real PNG data can be stored under any name, including one
// ending in .raw.
bool saveImage(const QString &path, int width, int height, QRgb fill = qRgba(10, 20, 30, 255))
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(fill);
    return image.save(path, "PNG");
}

} // namespace

class TestTexture2D : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fromPixelsCopiesPaddedRows_data();
    void fromPixelsCopiesPaddedRows();

    void fromFileSharesTextureWhileAlive();
    void fromFileRefuses_data();
    void fromFileRefuses();
    void unreadableFileGivesEmptyTexture();
    void fromFileKeepsStraightAlphaTopRowFirst();
    void hiDpiPathGoesBeforeFirstSuffix_data();
    void hiDpiPathGoesBeforeFirstSuffix();

    void fromTileFileReadsBigEndianHeader();
    void fromTileFileRejects_data();
    void fromTileFileRejects();

    void dyingTextureKeepsNewerEntry();
    void concurrentLoadsShareOneTexture();

private:
    // The folder is shared by all tests, so each one needs its own file names to avoid meeting
    // another's leftovers.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

void TestTexture2D::initTestCase()
{
    // When this check fails in initTestCase, Qt Test skips the test functions, which could not
    // write their files anyway.
    QVERIFY(m_dir.isValid());
}

void TestTexture2D::fromPixelsCopiesPaddedRows_data()
{
    QTest::addColumn<GLenum>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rowSize");

    // Rows are padded to a multiple of 4 bytes: 3 RGB pixels take 9 bytes and become 12, while 4
    // LUMINANCE pixels already fill 4 and gain nothing.
    QTest::newRow("RGB, 3 wide") << GLenum(GL_RGB) << 3 << 12;
    QTest::newRow("RGB, 2 wide") << GLenum(GL_RGB) << 2 << 8;
    QTest::newRow("ALPHA, 5 wide") << GLenum(GL_ALPHA) << 5 << 8;
    QTest::newRow("LUMINANCE, 4 wide") << GLenum(GL_LUMINANCE) << 4 << 4;
    QTest::newRow("LUMINANCE_ALPHA, 3 wide") << GLenum(GL_LUMINANCE_ALPHA) << 3 << 8;
    QTest::newRow("RGBA, 3 wide") << GLenum(GL_RGBA) << 3 << 12;
}

void TestTexture2D::fromPixelsCopiesPaddedRows()
{
    QFETCH(GLenum, format);
    QFETCH(int, width);
    QFETCH(int, rowSize);
    constexpr int height = 3;

    QCOMPARE(Texture2D::rowSize(format, width), rowSize);
    // One byte more than the texture takes: it must not be copied.
    const QByteArray source = pattern(rowSize * height + 1);
    const auto texture = Texture2D::fromPixels(format, source.constData(), width, height,
                                               FilterNearest, WrapRepeat);
    QVERIFY(texture);
    // The padding bytes are compared too: for RGB, 3 wide, the source has 37 bytes and the texture
    // must hold the first 36.
    QCOMPARE(texture->pixels(), source.left(rowSize * height));
    QCOMPARE(texture->format(), format);
    QCOMPARE(texture->width(), width);
    QCOMPARE(texture->height(), height);
    QCOMPARE(texture->filter(), FilterNearest);
    QCOMPARE(texture->wrap(), WrapRepeat);
    QVERIFY(!texture->hasMipmaps());
    QVERIFY(!texture->isUploaded());
    QVERIFY(texture->sourcePath().isEmpty());
}

void TestTexture2D::fromFileSharesTextureWhileAlive()
{
    const QString file = path(QStringLiteral("photo.png"));
    QVERIFY(saveImage(file, 4, 3));

    auto first = Texture2D::fromFile(file, FilterLinear, WrapClampToEdge);
    // The differing filter and wrap do not lead to a second texture, since the path alone decides
    // the match here.
    auto second = Texture2D::fromFile(file, FilterNearest, WrapRepeat);
    QVERIFY(first);
    QCOMPARE(second, first);
    QCOMPARE(first->width(), 4);
    QCOMPARE(first->height(), 3);
    QCOMPARE(first->format(), GLenum(GL_RGBA));
    QCOMPARE(first->sourcePath(), file);
    QCOMPARE(first->pixels().size(), 4 * 3 * 4);

    // A weak pointer watches the texture without keeping it alive. Both strong pointers must go
    // before it can expire, which also proves that the cache holds no owning reference.
    const std::weak_ptr<Texture2D> alive = first;
    first.reset();
    second.reset();
    QVERIFY(alive.expired());

    // Gone from the cache with its texture: the file is read again.
    QVERIFY(saveImage(file, 6, 5));
    const auto reloaded = Texture2D::fromFile(file, FilterLinear, WrapClampToEdge);
    QCOMPARE(reloaded->width(), 6);
    QCOMPARE(reloaded->height(), 5);
}

void TestTexture2D::fromFileRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("logged");

    QTest::newRow("empty path") << QString() << false;
    QTest::newRow("raw") << QStringLiteral("scan.raw") << true;
    QTest::newRow("upper-case raw") << QStringLiteral("SCAN2.RAW") << true;
}

void TestTexture2D::fromFileRefuses()
{
    QFETCH(QString, name);
    QFETCH(bool, logged);

    // A readable image under the name, so that only the name can be the reason.
    const QString file = name.isEmpty() ? QString() : path(name);
    if (!file.isEmpty())
        QVERIFY(saveImage(file, 2, 2));
    // An ignored message that never arrives fails the test, so this also demands the log line. The
    // empty path is refused without one being expected.
    if (logged)
        QTest::ignoreMessage(QtDebugMsg, "Error: Can't load raw buffers here");
    QCOMPARE(Texture2D::fromFile(file, FilterLinear, WrapClampToEdge), nullptr);
}

void TestTexture2D::unreadableFileGivesEmptyTexture()
{
    const QString notAnImage = path(QStringLiteral("notes.png"));
    QVERIFY(writeFile(notAnImage, "not an image"));

    // Missing and undecodable files differ from refused names: the caller gets a non-null texture
    // of size 0 by 0 that still knows its path.
    for (const QString &file : {path(QStringLiteral("missing.png")), notAnImage}) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot read the image"));
        const auto texture = Texture2D::fromFile(file, FilterLinear, WrapClampToEdge);
        QVERIFY(texture);
        QCOMPARE(texture->width(), 0);
        QCOMPARE(texture->height(), 0);
        QVERIFY(texture->pixels().isEmpty());
        QCOMPARE(texture->sourcePath(), file);
    }
}

void TestTexture2D::fromFileKeepsStraightAlphaTopRowFirst()
{
    // Low alphas: premultiplying anywhere on the way would wipe the colours out.
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(200, 100, 50, 128));
    image.setPixel(1, 0, qRgba(1, 2, 3, 255));
    // With alpha 1, premultiplying would turn 40 into 40 * 1 / 255, which rounds to 0, and the
    // colour could not be recovered.
    image.setPixel(0, 1, qRgba(40, 50, 60, 1));
    image.setPixel(1, 1, qRgba(7, 8, 9, 10));
    const QString file = path(QStringLiteral("alpha.png"));
    QVERIFY(image.save(file, "PNG"));

    const auto texture = Texture2D::fromFile(file, FilterLinear, WrapClampToEdge);
    // Bytes run R, G, B, A, top row first: 200, 100, 50, 128 is c8 64 32 80.
    const QByteArray expected("\xc8\x64\x32\x80"
                              "\x01\x02\x03\xff"
                              "\x28\x32\x3c\x01"
                              "\x07\x08\x09\x0a",
                              16);
    QCOMPARE(texture->pixels(), expected);
}

void TestTexture2D::hiDpiPathGoesBeforeFirstSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one suffix") << "icon.png" << "icon@2x.png";
    QTest::newRow("two suffixes") << "a.tar.gz" << "a@2x.tar.gz";
    // Only dots after the last slash count, otherwise the marker would land inside the folder name
    // v1.2.
    QTest::newRow("dotted folder") << "/data/v1.2/handle.png" << "/data/v1.2/handle@2x.png";
    QTest::newRow("resource") << ":/icons/rotate.svg.png" << ":/icons/rotate@2x.svg.png";
    QTest::newRow("no suffix") << "/data/v1.2/handle" << "/data/v1.2/handle@2x";
}

void TestTexture2D::hiDpiPathGoesBeforeFirstSuffix()
{
    // This local hides the path() member. That is fine here, as the function under test only
    // rewrites a string and no file is needed.
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(Texture2D::hiDpiPath(path), expected);
}

void TestTexture2D::fromTileFileReadsBigEndianHeader()
{
    // RGB rows of 3 pixels take 9 bytes, padded to 12.
    const QByteArray rows = pattern(2 * 12);
    const QString file = path(QStringLiteral("tile_0_1_2.bin"));
    QVERIFY(writeFile(file, tileBytes(3, 2, rows)));

    const auto tile = Texture2D::fromTileFile(GL_RGB, file, FilterLinear, WrapClampToEdge);
    QVERIFY(tile);
    QCOMPARE(tile->width(), 3);
    QCOMPARE(tile->height(), 2);
    QCOMPARE(tile->format(), GLenum(GL_RGB));
    QCOMPARE(tile->pixels(), rows);
    QVERIFY(tile->hasMipmaps());
    QCOMPARE(tile->sourcePath(), file);
    // Tiles are shared by path as well: a second load while the first is held gives the same
    // object.
    QCOMPARE(Texture2D::fromTileFile(GL_RGB, file, FilterLinear, WrapClampToEdge), tile);
}

void TestTexture2D::fromTileFileRejects_data()
{
    QTest::addColumn<QByteArray>("content");

    // Zero width with an empty body agrees in size, so only a check on the dimensions themselves
    // can reject it.
    QTest::newRow("zero width") << tileBytes(0, 2, {});
    QTest::newRow("negative height") << tileBytes(3, -1, {});
    // 513 RGB pixels take 1539 bytes, padded to 1540. The body therefore fits the header exactly
    // and only the limit of 512 is left to refuse it.
    QTest::newRow("width over 512") << tileBytes(513, 1, pattern(1540));
    QTest::newRow("height over 512") << tileBytes(1, 513, pattern(513 * 4));
    // Multiplying these dimensions overflows 32 bits, so they must be rejected before a size
    // computed from them is used.
    QTest::newRow("header asks for gigabytes") << tileBytes(0x7fffffff, 0x7fffffff, pattern(64));
    QTest::newRow("file shorter than header says") << tileBytes(512, 512, pattern(100));
    // A 3 by 2 RGB tile needs exactly 2 * 12 = 24 body bytes; 23 and 25 must both fail.
    QTest::newRow("one byte short") << tileBytes(3, 2, pattern(23));
    QTest::newRow("one byte long") << tileBytes(3, 2, pattern(25));
    // The explicit length is needed because the literal starts with a zero byte. Six bytes hold
    // the width and only half of the height.
    QTest::newRow("header cut") << QByteArray("\0\0\0\3\0\0", 6);
    QTest::newRow("empty file") << QByteArray();
}

void TestTexture2D::fromTileFileRejects()
{
    QFETCH(QByteArray, content);
    const QString file = path(QStringLiteral("bad_%1.bin").arg(QTest::currentDataTag()));
    QVERIFY(writeFile(file, content));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The tile .*"));
    QCOMPARE(Texture2D::fromTileFile(GL_RGB, file, FilterLinear, WrapClampToEdge), nullptr);
    // A missing tile gives null, unlike a missing image, for which fromFile returns an empty
    // texture.
    QCOMPARE(Texture2D::fromTileFile(GL_RGB, path(QStringLiteral("absent.bin")), FilterLinear,
                                     WrapClampToEdge),
             nullptr);
}

void TestTexture2D::dyingTextureKeepsNewerEntry()
{
    const QString file = path(QStringLiteral("shared.png"));
    QVERIFY(saveImage(file, 2, 2));
    const auto cached = Texture2D::fromFile(file, FilterLinear, WrapClampToEdge);

    {
        // Another texture named after the same file, outside the cache, dies first.
        const auto stranger = std::make_shared<Texture2D>(
            GL_RGBA, 1, 1, FilterLinear, WrapClampToEdge, false, QByteArray(4, '\0'), file);
    }

    // If the destructor removed the cache entry by path alone, this call would read the file again
    // and return a different pointer.
    QCOMPARE(Texture2D::fromFile(file, FilterLinear, WrapClampToEdge), cached);
}

void TestTexture2D::concurrentLoadsShareOneTexture()
{
    const QString file = path(QStringLiteral("busy.png"));
    QVERIFY(saveImage(file, 64, 64));
    constexpr int threadCount = 8;

    // The results die at the end of each round, so the next one starts with no live texture and
    // the threads race to load it again.
    for (int round = 0; round < 10; ++round) {
        // Sized up front so that each thread writes its own element without a lock. The stored
        // pointers also keep an early result alive until the comparison.
        std::vector<std::shared_ptr<Texture2D>> results(threadCount);
        std::latch start(threadCount);
        std::vector<std::thread> threads;
        for (int i = 0; i < threadCount; ++i) {
            threads.emplace_back([&, i] {
                // Holds every thread until all eight have arrived, so that the loads overlap as
                // much as possible.
                start.arrive_and_wait();
                results[size_t(i)] = Texture2D::fromFile(file, FilterLinear, WrapClampToEdge);
            });
        }
        // All threads are joined before any check, because a failing QVERIFY returns at once and
        // destroying a joinable std::thread terminates the program.
        for (std::thread &thread : threads)
            thread.join();
        QVERIFY(results[0]);
        for (const std::shared_ptr<Texture2D> &result : results)
            QCOMPARE(result, results[0]);
    }
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTexture2D)
#include "tst_texture2d.moc"
