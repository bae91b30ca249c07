#include "render/Texture2D.h"

#include "render/DeferredTextureDeletes.h"
#include "render/GraphicsDevice.h"
#include "render/StatePresets.h"
#include "render/VellumLogging.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QOpenGLExtraFunctions>
#include <QSet>

#include <algorithm>

namespace LibVellum {

namespace {

constexpr int MaxTileSide = 512;
constexpr qint64 TileHeaderSize = 8;

// Scene loads on worker threads look textures up while the GUI thread lets others die.
struct TextureCache
{
    QMutex mutex;
    QHash<QString, std::weak_ptr<Texture2D>> entries;
};

// Never destroyed: textures held by other process-wide objects may die after it at exit.
TextureCache &textureCache()
{
    static TextureCache *const instance = new TextureCache;
    return *instance;
}

std::shared_ptr<Texture2D> cachedTexture(const QString &path)
{
    TextureCache &cache = textureCache();
    const QMutexLocker locker(&cache.mutex);
    const auto entry = cache.entries.constFind(path);
    return entry == cache.entries.cend() ? nullptr : entry->lock();
}

// Two threads may load the same file at once: the first one entered wins and the other
// thread's copy is dropped, so every caller shares one texture.
std::shared_ptr<Texture2D> enterInCache(const std::shared_ptr<Texture2D> &texture)
{
    // A file that did not read is not remembered: the next request reads it again.
    if (texture->width() == 0 && texture->height() == 0)
        return texture;
    TextureCache &cache = textureCache();
    const QMutexLocker locker(&cache.mutex);
    std::weak_ptr<Texture2D> &entry = cache.entries[texture->sourcePath()];
    if (std::shared_ptr<Texture2D> existing = entry.lock())
        return existing;
    entry = texture;
    return texture;
}

bool sameTexture(const std::weak_ptr<Texture2D> &a, const std::weak_ptr<Texture2D> &b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

// Only the entry that designates the dying texture goes; a newer texture of the same path
// keeps its entry.
void forgetInCache(const QString &path, const std::weak_ptr<Texture2D> &texture)
{
    TextureCache &cache = textureCache();
    const QMutexLocker locker(&cache.mutex);
    const auto entry = cache.entries.find(path);
    if (entry != cache.entries.end() && sameTexture(*entry, texture))
        cache.entries.erase(entry);
}

// A file that does not read is asked for again, by a fill as often as every frame: the first
// failure of each file is worth a warning, the repeats are not.
bool firstFailedRead(const QString &path)
{
    static QMutex mutex;
    static QSet<QString> reported;
    const QMutexLocker locker(&mutex);
    if (reported.contains(path))
        return false;
    reported.insert(path);
    return true;
}

std::shared_ptr<Texture2D> loadImage(const QString &readPath, const QString &sourcePath,
                                     const FilterPreset *filter, const WrapPreset *wrap)
{
    QImage image(readPath);
    if (image.isNull()) {
        if (firstFailedRead(readPath))
            qCWarning(lcVellum, "Cannot read the image %s", qPrintable(readPath));
        return std::make_shared<Texture2D>(GL_RGBA, 0, 0, filter, wrap, false, QByteArray(),
                                           sourcePath);
    }
    image.convertTo(QImage::Format_RGBA8888);
    // 4-byte pixels: QImage's rows are exactly our padded rows.
    const QByteArray pixels(reinterpret_cast<const char *>(image.constBits()),
                            image.sizeInBytes());
    return std::make_shared<Texture2D>(GL_RGBA, image.width(), image.height(), filter, wrap,
                                       false, pixels, sourcePath);
}

// Core profiles have no ALPHA and LUMINANCE formats: such pixels go up as one or two red
// channels that a swizzle spreads back out to where the shaders expect them.
struct UploadFormat
{
    GLint internalFormat;
    GLenum format;
    bool swizzled;
    GLint swizzle[4];
};

UploadFormat uploadFormat(GLenum format, bool coreProfile)
{
    if (coreProfile) {
        switch (format) {
        case GL_ALPHA:
            return {GL_R8, GL_RED, true, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}};
        case GL_LUMINANCE:
            return {GL_R8, GL_RED, true, {GL_RED, GL_RED, GL_RED, GL_ONE}};
        case GL_LUMINANCE_ALPHA:
            return {GL_RG8, GL_RG, true, {GL_RED, GL_RED, GL_RED, GL_GREEN}};
        default:
            break;
        }
    }
    return {GLint(format), format, false, {}};
}

void applySamplerState(const GraphicsDevice &device, const WrapPreset *wrap,
                       const FilterPreset *filter)
{
    QOpenGLExtraFunctions *gl = device.functions();
    if (wrap) {
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap->wrapS));
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap->wrapT));
    }
    if (filter) {
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter->minFilter));
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter->magFilter));
        if (filter->anisotropy != 1.0f && device.maxAnisotropy() != 0.0f) {
            gl->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY,
                                std::min(filter->anisotropy, device.maxAnisotropy()));
        }
    }
}

} // namespace

Texture2D::Texture2D() = default;

Texture2D::Texture2D(const QString &sourcePath) : m_sourcePath(sourcePath)
{
}

Texture2D::Texture2D(GLenum format, int width, int height, const FilterPreset *filter,
                     const WrapPreset *wrap, bool mipmaps, const QByteArray &pixels,
                     const QString &sourcePath)
    : m_format(format), m_width(width), m_height(height), m_wrap(wrap), m_filter(filter),
      m_mipmaps(mipmaps), m_pixels(pixels), m_sourcePath(sourcePath)
{
}

Texture2D::~Texture2D()
{
    // The device's unit records hold weak references, which expire by themselves; touching
    // the device here is not allowed anyway, since the last owner may be a worker thread.
    deferTextureDelete(m_textureId);
    if (m_format != 0 && !m_sourcePath.isEmpty())
        forgetInCache(m_sourcePath, weak_from_this());
}

const std::shared_ptr<Texture2D> &Texture2D::defaultTexture()
{
    static const std::shared_ptr<Texture2D> texture = std::make_shared<Texture2D>();
    return texture;
}

std::shared_ptr<Texture2D> Texture2D::fromFile(const QString &path, const FilterPreset *filter,
                                               const WrapPreset *wrap)
{
    if (path.isEmpty())
        return {};
    if (std::shared_ptr<Texture2D> cached = cachedTexture(path))
        return cached;
    if (QFileInfo(path).suffix().toLower() == QLatin1String("raw")) {
        qCDebug(lcVellum, "Error: Can't load raw buffers here");
        return {};
    }
    return enterInCache(loadImage(path, path, filter, wrap));
}

std::shared_ptr<Texture2D> Texture2D::fromFileHiDpi(const QString &path,
                                                    const FilterPreset *filter,
                                                    const WrapPreset *wrap)
{
    if (path.isEmpty())
        return {};
    if (std::shared_ptr<Texture2D> cached = cachedTexture(path))
        return cached;
    const GraphicsDevice *device = GraphicsDevice::instance();
    QString readPath = path;
    if (device && device->contentScale() > 1.0f) {
        const QString variant = hiDpiPath(path);
        if (QFile::exists(variant))
            readPath = variant;
    }
    return enterInCache(loadImage(readPath, path, filter, wrap));
}

std::shared_ptr<Texture2D> Texture2D::fromPixels(GLenum format, const void *data, int width,
                                                 int height, const FilterPreset *filter,
                                                 const WrapPreset *wrap)
{
    if (width < 0 || height < 0) {
        qCWarning(lcVellum, "A texture cannot be %d x %d pixels", width, height);
        return {};
    }
    QByteArray pixels;
    if (data)
        pixels = QByteArray(static_cast<const char *>(data),
                            qsizetype(rowSize(format, width)) * height);
    return std::make_shared<Texture2D>(format, width, height, filter, wrap, false, pixels);
}

std::shared_ptr<Texture2D> Texture2D::fromTileFile(GLenum format, const QString &path,
                                                   const FilterPreset *filter,
                                                   const WrapPreset *wrap)
{
    if (path.isEmpty())
        return {};
    if (std::shared_ptr<Texture2D> cached = cachedTexture(path))
        return cached;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};

    QDataStream stream(&file);
    stream.setByteOrder(QDataStream::BigEndian);
    qint32 width = 0;
    qint32 height = 0;
    stream >> width >> height;
    if (stream.status() != QDataStream::Ok || width < 1 || width > MaxTileSide || height < 1
        || height > MaxTileSide) {
        qCWarning(lcVellum, "The tile %s has a damaged header", qPrintable(path));
        return {};
    }
    // The header cannot make us allocate more than the file holds: it must match exactly.
    const qint64 pixelBytes = qint64(height) * rowSize(format, width);
    if (file.size() != TileHeaderSize + pixelBytes) {
        qCWarning(lcVellum, "The tile %s is %lld bytes, its header says %lld", qPrintable(path),
                  file.size(), TileHeaderSize + pixelBytes);
        return {};
    }
    QByteArray pixels(pixelBytes, Qt::Uninitialized);
    if (stream.readRawData(pixels.data(), int(pixelBytes)) != pixelBytes) {
        qCWarning(lcVellum, "Cannot read the tile %s", qPrintable(path));
        return {};
    }
    return enterInCache(
        std::make_shared<Texture2D>(format, width, height, filter, wrap, true, pixels, path));
}

QString Texture2D::hiDpiPath(const QString &path)
{
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype firstDot = path.indexOf(QLatin1Char('.'), nameStart);
    if (firstDot < 0)
        return path + QLatin1String("@2x");
    return path.left(firstDot) + QLatin1String("@2x") + path.mid(firstDot);
}

int Texture2D::bytesPerPixel(GLenum format)
{
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
        return 3;
    default:
        return 4;
    }
}

int Texture2D::rowSize(GLenum format, int width)
{
    return (width * bytesPerPixel(format) + 3) & ~3;
}

void Texture2D::upload()
{
    if (m_uploaded)
        return;
    if (m_format == 0) {
        m_uploaded = true;
        return;
    }
    GraphicsDevice *device = GraphicsDevice::instance();
    if (!device) {
        qCWarning(lcVellum, "A texture can only be uploaded with the graphics device");
        return;
    }
    QOpenGLExtraFunctions *gl = device->functions();
    gl->glGenTextures(1, &m_textureId);
    // The device keeps unit 0 active outside its own calls.
    gl->glBindTexture(GL_TEXTURE_2D, m_textureId);
    device->recordTextureOnUnit(0, weak_from_this());
    applySamplerState(*device, m_wrap, m_filter);

    const UploadFormat upload = uploadFormat(m_format, device->isCoreProfile());
    if (upload.swizzled) {
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, upload.swizzle[0]);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, upload.swizzle[1]);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, upload.swizzle[2]);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, upload.swizzle[3]);
    }
    if (!m_pixels.isEmpty()) {
        gl->glTexImage2D(GL_TEXTURE_2D, 0, upload.internalFormat, m_width, m_height, 0,
                         upload.format, GL_UNSIGNED_BYTE, m_pixels.constData());
        m_pixels = QByteArray();
        if (m_mipmaps && m_filter && m_filter->usesMipmaps())
            gl->glGenerateMipmap(GL_TEXTURE_2D);
    }
    m_uploaded = true;
}

} // namespace LibVellum
