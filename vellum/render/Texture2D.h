#pragma once

#include <QByteArray>
#include <QString>
#include <qopengl.h>

#include <memory>

namespace LibVellum {

struct FilterPreset;
struct WrapPreset;

// A 2D texture whose pixels stay in memory until its first bind uploads them. Textures are made
// on any thread (scene loads run on workers) and touch GL only on the GUI thread: at upload, and
// through the deferred deletion of their GL name after they die.
//
// Images loaded from files and tiles are entered in a process-wide cache keyed by their path,
// so that one file gives one texture for as long as that texture lives.
class Texture2D : public std::enable_shared_from_this<Texture2D>
{
public:
    // The placeholder: no GL texture, nothing to upload.
    Texture2D();
    // Carries an image path to be loaded later (see Sprite); no GL texture.
    explicit Texture2D(const QString &sourcePath);
    // pixels: rows as in the source (top first), each padded to a multiple of 4 bytes.
    Texture2D(GLenum format, int width, int height, const FilterPreset *filter,
              const WrapPreset *wrap, bool mipmaps, const QByteArray &pixels = {},
              const QString &sourcePath = {});
    Texture2D(const Texture2D &) = delete;
    Texture2D &operator=(const Texture2D &) = delete;
    virtual ~Texture2D();

    // Stands for "nothing bound": binding it binds GL name 0.
    static const std::shared_ptr<Texture2D> &defaultTexture();

    // The cached texture of path while it lives; empty for an empty path or a "raw" file;
    // a 0 x 0 texture without pixels when the image cannot be read.
    static std::shared_ptr<Texture2D> fromFile(const QString &path, const FilterPreset *filter,
                                               const WrapPreset *wrap);
    // As fromFile, but reads the "@2x" variant of path when the device draws at a content
    // scale above 1 and that file exists. The texture is cached and named under path.
    static std::shared_ptr<Texture2D> fromFileHiDpi(const QString &path,
                                                    const FilterPreset *filter,
                                                    const WrapPreset *wrap);
    // data holds height rows of rowSize(format, width) bytes. Not cached.
    static std::shared_ptr<Texture2D> fromPixels(GLenum format, const void *data, int width,
                                                 int height, const FilterPreset *filter,
                                                 const WrapPreset *wrap);
    // Reads a tile file: big-endian 32-bit width and height, then the rows, top first, each
    // padded to a multiple of 4 bytes. Empty (a missing tile) unless both sides are 1..512 and
    // the file holds exactly that many bytes.
    static std::shared_ptr<Texture2D> fromTileFile(GLenum format, const QString &path,
                                                    const FilterPreset *filter,
                                                    const WrapPreset *wrap);

    // The "@2x" variant of path: "@2x" goes before the first dot of the file name.
    static QString hiDpiPath(const QString &path);
    // 1 for ALPHA and LUMINANCE, 2 for LUMINANCE_ALPHA, 3 for RGB, 4 otherwise.
    static int bytesPerPixel(GLenum format);
    // width * bytesPerPixel(format), rounded up to a multiple of 4.
    static int rowSize(GLenum format, int width);

    // Creates the GL texture and hands it the pixels. Needs the device and its context current;
    // the device calls it the first time the texture is bound.
    void upload();

    GLenum format() const { return m_format; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    const FilterPreset *filter() const { return m_filter; }
    const WrapPreset *wrap() const { return m_wrap; }
    bool hasMipmaps() const { return m_mipmaps; }
    bool isUploaded() const { return m_uploaded; }
    // Empty once uploaded.
    const QByteArray &pixels() const { return m_pixels; }
    const QString &sourcePath() const { return m_sourcePath; }
    GLuint textureId() const { return m_textureId; }

private:
    GLenum m_format = 0;
    int m_width = 0;
    int m_height = 0;
    const WrapPreset *m_wrap = nullptr;
    const FilterPreset *m_filter = nullptr;
    bool m_mipmaps = false;
    bool m_uploaded = false;
    QByteArray m_pixels;
    QString m_sourcePath;
    GLuint m_textureId = 0;
};

} // namespace LibVellum
