/*
 * Checks 2D textures against a live OpenGL context: when their pixels reach GL, which formats and
 * sampler settings they get, how the device's texture units track them and how their GL names are
 * freed. One context, one GraphicsDevice and one temporary folder serve the whole run, so init()
 * resets the device before a test and cleanup() fails a test that left a GL error. A typical test
 * makes a texture, hands it to the device, calls applyState() where the binding is still pending,
 * and then asks GL directly what it holds.
 */
#include "GlTestContext.h"

#include "render/DeferredTextureDeletes.h"
#include "render/GraphicsDevice.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace LibVellum;

// The filter column of samplerPresetsApply_data() holds this pointer type, and QTest passes column
// values through Qt's metatype system.
Q_DECLARE_METATYPE(const LibVellum::FilterPreset *)

namespace {

// Consecutive bytes differ by 29 modulo 256: 3, 32, 61, 90 and so on. As 29 is odd, no value
// repeats within 256 bytes, so a shifted or swapped byte shows up in a comparison.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 29 + 3);
    return bytes;
}

} // namespace

class TestTexture2DGl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void uploadsAtFirstBind();
    void pixelFormatsUpload_data();
    void pixelFormatsUpload();
    void samplerPresetsApply_data();
    void samplerPresetsApply();
    void highUnitBindsAtOnce();
    void resetRebindsLiveTextures();
    void deadTextureNameIsDeferred();
    void hiDpiVariantFollowsContentScale_data();
    void hiDpiVariantFollowsContentScale();

private:
    QOpenGLFunctions_4_1_Core *gl() const { return m_gl.core41(); }
    int textureParameter(GLenum name) const;
    int levelParameter(int level, GLenum name) const;
    int boundOnUnit(int unit) const;

    GlTestContext m_gl;
    // A plain pointer without ownership: create() hands the device out and
    // GraphicsDevice::destroy() ends it.
    GraphicsDevice *m_device = nullptr;
    QTemporaryDir m_dir;
};

void TestTexture2DGl::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_gl.create(), m_gl.error());
    m_device = GraphicsDevice::create(false);
    QVERIFY(m_device);
}

void TestTexture2DGl::cleanupTestCase()
{
    // The device goes while the context is still current, because any GL object it frees needs
    // one.
    GraphicsDevice::destroy();
    m_gl.doneCurrent();
}

void TestTexture2DGl::init()
{
    // The units are emptied before resetState(), since the reset binds again whatever live
    // textures the device still records.
    m_device->setTexture0(nullptr);
    m_device->setTexture1(nullptr);
    m_device->resetState();
}

void TestTexture2DGl::cleanup()
{
    // Undoes the scale set by hiDpiVariantFollowsContentScale(), also when one of its checks
    // failed, as cleanup() runs either way.
    m_device->setContentScale(2.0f);
    QCOMPARE(gl()->glGetError(), GLenum(GL_NO_ERROR));
}

// Answers for the texture on the active unit, so the caller must have its texture bound there,
// which in these tests is unit 0.
int TestTexture2DGl::textureParameter(GLenum name) const
{
    GLint value = 0;
    gl()->glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// A level that was never defined reports a width of 0, which is how samplerPresetsApply() tells
// that there are no mipmaps.
int TestTexture2DGl::levelParameter(int level, GLenum name) const
{
    GLint value = 0;
    gl()->glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

// GL answers the binding query for the active unit only, so the unit is made active first. Unit 0
// is made active again afterwards because the parameter helpers read from it.
int TestTexture2DGl::boundOnUnit(int unit) const
{
    gl()->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    const int name = m_gl.integer(GL_TEXTURE_BINDING_2D);
    gl()->glActiveTexture(GL_TEXTURE0);
    return name;
}

void TestTexture2DGl::uploadsAtFirstBind()
{
    const QByteArray pixels = pattern(2 * 2 * 4);
    const auto texture =
        Texture2D::fromPixels(GL_RGBA, pixels.constData(), 2, 2, FilterNearest, WrapRepeat);
    // Creation gives no GL name yet; the upload waits until the device is first handed the
    // texture.
    QVERIFY(!texture->isUploaded());
    QCOMPARE(texture->textureId(), 0u);

    m_device->setTexture1(texture);
    QVERIFY(texture->isUploaded());
    QVERIFY(texture->textureId() != 0);
    QVERIFY(texture->pixels().isEmpty());
    // Pending only: unit 1 binds at the next draw.
    QVERIFY(boundOnUnit(1) != int(texture->textureId()));

    m_device->applyState();
    QCOMPARE(boundOnUnit(1), int(texture->textureId()));
    QCOMPARE(m_device->textureOnUnit(1), texture);
    QCOMPARE(m_gl.integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);

    QByteArray texels(16, '\0');
    // glGetTexImage() reads from the active unit, which is unit 0, while the device bound the
    // texture on unit 1. This binding bypasses the device's record, which init() resets before the
    // next test.
    gl()->glBindTexture(GL_TEXTURE_2D, texture->textureId());
    gl()->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    QCOMPARE(texels, pixels);
}

// The core profile has no alpha or luminance formats, so these are stored in the red or the red
// and green channels, and the swizzle spreads them out again on sampling. A luminance alpha pixel
// of (10, 200) is stored as red 10 and green 200 and sampled as (10, 10, 10, 200).
void TestTexture2DGl::pixelFormatsUpload_data()
{
    QTest::addColumn<GLenum>("format");
    QTest::addColumn<int>("internalFormat");
    QTest::addColumn<GLenum>("readFormat");
    QTest::addColumn<int>("bytesPerPixel");
    QTest::addColumn<QList<int>>("swizzle");

    const QList<int> identity = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    QTest::newRow("alpha") << GLenum(GL_ALPHA) << GL_R8 << GLenum(GL_RED) << 1
                           << QList<int>{GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
    QTest::newRow("luminance") << GLenum(GL_LUMINANCE) << GL_R8 << GLenum(GL_RED) << 1
                               << QList<int>{GL_RED, GL_RED, GL_RED, GL_ONE};
    QTest::newRow("luminance alpha") << GLenum(GL_LUMINANCE_ALPHA) << GL_RG8 << GLenum(GL_RG)
                                     << 2 << QList<int>{GL_RED, GL_RED, GL_RED, GL_GREEN};
    QTest::newRow("rgb") << GLenum(GL_RGB) << GL_RGB << GLenum(GL_RGB) << 3 << identity;
    QTest::newRow("rgba") << GLenum(GL_RGBA) << GL_RGBA << GLenum(GL_RGBA) << 4 << identity;
}

void TestTexture2DGl::pixelFormatsUpload()
{
    QFETCH(GLenum, format);
    QFETCH(int, internalFormat);
    QFETCH(GLenum, readFormat);
    QFETCH(int, bytesPerPixel);
    QFETCH(QList<int>, swizzle);

    // Three pixels a row leave padding in every format but RGBA.
    constexpr int width = 3;
    constexpr int height = 2;
    // With rows aligned to 4 bytes, the used and stored sizes of a row are 3 and 4 bytes for alpha
    // and luminance, 6 and 8 for luminance alpha, 9 and 12 for RGB, and 12 and 12 for RGBA.
    const int rowSize = Texture2D::rowSize(format, width);
    const QByteArray pixels = pattern(rowSize * height);
    const auto texture = Texture2D::fromPixels(format, pixels.constData(), width, height,
                                               FilterNearest, WrapClampToEdge);
    m_device->setTexture0(texture);
    m_device->applyState();
    QCOMPARE(gl()->glGetError(), GLenum(GL_NO_ERROR));

    QCOMPARE(m_gl.integer(GL_TEXTURE_BINDING_2D), int(texture->textureId()));
    QCOMPARE(levelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), internalFormat);
    QCOMPARE(levelParameter(0, GL_TEXTURE_WIDTH), width);
    QCOMPARE(textureParameter(GL_TEXTURE_SWIZZLE_R), swizzle[0]);
    QCOMPARE(textureParameter(GL_TEXTURE_SWIZZLE_G), swizzle[1]);
    QCOMPARE(textureParameter(GL_TEXTURE_SWIZZLE_B), swizzle[2]);
    QCOMPARE(textureParameter(GL_TEXTURE_SWIZZLE_A), swizzle[3]);

    // Read back with the same 4-byte row alignment: every pixel byte where it was.
    QByteArray texels(pixels.size(), '\0');
    gl()->glGetTexImage(GL_TEXTURE_2D, 0, readFormat, GL_UNSIGNED_BYTE, texels.data());
    for (int row = 0; row < height; ++row) {
        const int used = width * bytesPerPixel;
        // Padding is left out of the comparison: GL does not store it, so it cannot come back.
        QCOMPARE(texels.mid(row * rowSize, used), pixels.mid(row * rowSize, used));
    }
}

// The mipmapped column says whether the preset's minifying filter reads smaller levels, and so
// whether the texture must have any. Anisotropy alone does not ask for them, as the last row
// shows.
void TestTexture2DGl::samplerPresetsApply_data()
{
    QTest::addColumn<const FilterPreset *>("filter");
    QTest::addColumn<bool>("mipmapped");

    QTest::newRow("linear") << FilterLinear << false;
    QTest::newRow("trilinear") << FilterTrilinear << true;
    QTest::newRow("nearest, mipmap linear, anisotropic") << FilterNearestMipLinearAniso2
                                                         << true;
    QTest::newRow("linear anisotropic") << FilterLinearAniso2 << false;
}

void TestTexture2DGl::samplerPresetsApply()
{
    QFETCH(const FilterPreset *, filter);
    QFETCH(bool, mipmapped);

    // Tiles are the textures that ask for mipmaps.
    const QString file = m_dir.filePath(QStringLiteral("tile_%1.bin").arg(QTest::currentDataTag()));
    {
        // The inner scope closes the file, and so flushes it, before the tile is read.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QDataStream stream(&out);
        // A tile file starts with its width and height as big-endian 32-bit integers, the
        // QDataStream default. The rows follow: 8 RGB pixels take 24 bytes, which needs no
        // padding, so 4 rows take 96.
        stream << qint32(8) << qint32(4);
        stream.writeRawData(pattern(4 * 24).constData(), 4 * 24);
    }
    const auto tile = Texture2D::fromTileFile(GL_RGB, file, filter, WrapRepeat);
    QVERIFY(tile);
    m_device->setTexture0(tile);
    m_device->applyState();

    QCOMPARE(textureParameter(GL_TEXTURE_MIN_FILTER), int(filter->minFilter));
    QCOMPARE(textureParameter(GL_TEXTURE_MAG_FILTER), int(filter->magFilter));
    QCOMPARE(textureParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    QCOMPARE(textureParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    // The 8 x 4 base halves to 4 x 2, 2 x 1 and 1 x 1, so level 1 is 4 pixels wide and level 3,
    // the last one, is 1 wide.
    QCOMPARE(levelParameter(1, GL_TEXTURE_WIDTH), mipmapped ? 4 : 0);
    QCOMPARE(levelParameter(3, GL_TEXTURE_WIDTH), mipmapped ? 1 : 0);

    GLfloat anisotropy = 0;
    gl()->glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    const float expected = m_device->maxAnisotropy() != 0.0f ? filter->anisotropy : 1.0f;
    QCOMPARE(anisotropy, expected);
}

void TestTexture2DGl::highUnitBindsAtOnce()
{
    const QByteArray pixels = pattern(4);
    const auto texture =
        Texture2D::fromPixels(GL_RGBA, pixels.constData(), 1, 1, FilterNearest, WrapRepeat);

    // Unlike setTexture1(), this binds in GL without waiting for applyState().
    m_device->bindTexture(3, texture);
    QVERIFY(texture->isUploaded());
    QCOMPARE(boundOnUnit(3), int(texture->textureId()));
    QCOMPARE(m_gl.integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    QCOMPARE(m_device->textureOnUnit(3), texture);

    // Bound already as far as the device knows: no GL call.
    gl()->glActiveTexture(GL_TEXTURE3);
    gl()->glBindTexture(GL_TEXTURE_2D, 0);
    gl()->glActiveTexture(GL_TEXTURE0);
    m_device->bindTexture(3, texture);
    // The unit is still empty because the second bindTexture() went by the device's own record,
    // which the direct GL calls above did not change.
    QCOMPARE(boundOnUnit(3), 0);

    // Null does not leave the unit without a texture: the default texture takes its place.
    m_device->bindTexture(3, nullptr);
    QCOMPARE(m_device->textureOnUnit(3), Texture2D::defaultTexture());

    // Units run from 0 to the count minus 1, so the count itself is the first one out of range.
    // Each ignoreMessage() must come before its call, and fails the test if the warning does not
    // appear.
    const int units = m_device->textureUnitCount();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Texture unit .* is outside"));
    m_device->bindTexture(units, texture);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Texture unit -1 is outside"));
    m_device->bindTexture(-1, texture);
}

void TestTexture2DGl::resetRebindsLiveTextures()
{
    const QByteArray pixels = pattern(4);
    const auto kept =
        Texture2D::fromPixels(GL_RGBA, pixels.constData(), 1, 1, FilterNearest, WrapRepeat);
    auto dropped =
        Texture2D::fromPixels(GL_RGBA, pixels.constData(), 1, 1, FilterNearest, WrapRepeat);
    m_device->bindTexture(2, kept);
    m_device->bindTexture(4, dropped);
    const int droppedName = int(dropped->textureId());
    // The device does not keep a texture alive, so this destroys it while unit 4 still records it.
    dropped.reset();

    // Both units are emptied without the device knowing, so what is bound after resetState() was
    // bound by the reset itself.
    gl()->glActiveTexture(GL_TEXTURE2);
    gl()->glBindTexture(GL_TEXTURE_2D, 0);
    gl()->glActiveTexture(GL_TEXTURE4);
    gl()->glBindTexture(GL_TEXTURE_2D, 0);
    gl()->glActiveTexture(GL_TEXTURE0);

    m_device->resetState();
    QCOMPARE(boundOnUnit(2), int(kept->textureId()));
    QCOMPARE(boundOnUnit(4), 0);
    QVERIFY(droppedName != 0);
    // A dead texture leaves null here, not the default texture that bindTexture() puts in for a
    // null argument.
    QCOMPARE(m_device->textureOnUnit(4), nullptr);
    flushDeferredTextureDeletes();
}

void TestTexture2DGl::deadTextureNameIsDeferred()
{
    // Names left behind by earlier tests would otherwise add to the count of 1 expected below.
    flushDeferredTextureDeletes();
    const QByteArray pixels = pattern(4);
    auto texture =
        Texture2D::fromPixels(GL_RGBA, pixels.constData(), 1, 1, FilterNearest, WrapRepeat);
    m_device->setTexture0(texture);
    m_device->applyState();
    const GLuint name = texture->textureId();
    QCOMPARE(m_gl.integer(GL_TEXTURE_BINDING_2D), int(name));

    // Destroying the texture only queues its name. GL still knows the name until the flush deletes
    // it, which needs a current context.
    texture.reset();
    QCOMPARE(deferredTextureDeleteCount(), 1);
    QVERIFY(gl()->glIsTexture(name));
    QCOMPARE(m_device->textureOnUnit(0), nullptr);
    flushDeferredTextureDeletes();
    QVERIFY(!gl()->glIsTexture(name));

    // A unit that held the dead texture takes a new one, though GL may reuse the name.
    auto first =
        Texture2D::fromPixels(GL_RGBA, pixels.constData(), 1, 1, FilterNearest, WrapRepeat);
    m_device->bindTexture(3, first);
    first.reset();
    flushDeferredTextureDeletes();
    const auto second =
        Texture2D::fromPixels(GL_RGBA, pixels.constData(), 1, 1, FilterNearest, WrapRepeat);
    // Deleting a texture makes GL unbind it from the current context's units, so unit 3 is empty
    // now. If the device compared names alone, a reused name would look bound already and the unit
    // would stay empty.
    m_device->bindTexture(3, second);
    QCOMPARE(boundOnUnit(3), int(second->textureId()));
}

// The width tells which image was loaded: the plain one is 4 pixels wide, the variant 8. A scale
// of 1.5 already takes the variant, and a missing variant falls back to the plain file.
void TestTexture2DGl::hiDpiVariantFollowsContentScale_data()
{
    QTest::addColumn<float>("contentScale");
    QTest::addColumn<bool>("variantExists");
    QTest::addColumn<int>("expectedWidth");

    QTest::newRow("scale 2 with variant") << 2.0f << true << 8;
    QTest::newRow("scale 1.5 with variant") << 1.5f << true << 8;
    QTest::newRow("scale 1 with variant") << 1.0f << true << 4;
    QTest::newRow("scale 2 without variant") << 2.0f << false << 4;
}

void TestTexture2DGl::hiDpiVariantFollowsContentScale()
{
    QFETCH(float, contentScale);
    QFETCH(bool, variantExists);
    QFETCH(int, expectedWidth);

    // A dot in the folder name must not be taken for the file's suffix.
    const QString folder = m_dir.filePath(QStringLiteral("v%1 %2")
                                              .arg(contentScale)
                                              .arg(QTest::currentDataTag()));
    // The row's tag is part of the folder name, so the row without a variant does not find the one
    // saved by another row at scale 2.
    QVERIFY(QDir().mkpath(folder));
    const QString plain = folder + QStringLiteral("/handle.tar.gz");
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // The format is named because save() cannot derive an image format from the suffix gz.
    QVERIFY(image.save(plain, "PNG"));
    if (variantExists) {
        QImage large(8, 8, QImage::Format_ARGB32);
        large.fill(Qt::blue);
        QVERIFY(large.save(folder + QStringLiteral("/handle@2x.tar.gz"), "PNG"));
    }

    // The scale must be set before loading, since that is when the file is chosen.
    m_device->setContentScale(contentScale);
    const auto texture = Texture2D::fromFileHiDpi(plain, FilterNearest, WrapClampToEdge);
    QVERIFY(texture);
    QCOMPARE(texture->width(), expectedWidth);
    // The texture goes by the plain path even when its pixels came from the variant, so loading
    // the plain path again returns the same object.
    QCOMPARE(texture->sourcePath(), plain);
    QCOMPARE(Texture2D::fromFile(plain, FilterNearest, WrapClampToEdge), texture);
}

QTEST_MAIN(TestTexture2DGl)
#include "tst_texture2dgl.moc"
