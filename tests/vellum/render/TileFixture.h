#pragma once

#include "render/LibraryGlobals.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Shared by the tile cache's tests: photo folders, generated photos and the tile file reader.
namespace TileTest {

// A data root and a tile cache in a fresh temporary folder, set as the library's folders while
// it lives.
class CacheFolders
{
public:
    CacheFolders()
    {
        QDir(m_root.path()).mkpath(QStringLiteral("data"));
        LibVellum::setDataRootPath(dataRoot());
        LibVellum::setCachePath(cacheRoot());
    }
    ~CacheFolders()
    {
        LibVellum::setDataRootPath(QString());
        LibVellum::setCachePath(QString());
    }
    CacheFolders(const CacheFolders &) = delete;
    CacheFolders &operator=(const CacheFolders &) = delete;

    bool isValid() const { return m_root.isValid(); }
    QString dataRoot() const { return m_root.filePath(QStringLiteral("data")); }
    QString cacheRoot() const { return m_root.filePath(QStringLiteral("cache")); }

    // Saves the image in the data root and returns its path; format null saves by suffix.
    QString savePhoto(const QString &name, const QImage &image, const char *format = nullptr) const
    {
        const QString path = QDir(dataRoot()).filePath(name);
        if (!image.save(path, format))
            qWarning() << "could not save the test photo" << path;
        return path;
    }

private:
    QTemporaryDir m_root;
};

// Every pixel distinct within a 4096-pixel square, so that a tile cut from the wrong place or a
// row taken with the wrong stride cannot match.
inline QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4 | (y >> 8)) & 0xff);
    }
    return image;
}

inline QImage filledImage(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Bytes of one stored tile row: RGB, padded to a multiple of 4.
constexpr int rowBytes(int width)
{
    return (width * 3 + 3) & ~3;
}

struct TileFile
{
    qint32 width = -1;
    qint32 height = -1;
    QByteArray pixels;
    qint64 fileSize = 0;

    QRgb pixel(int x, int y) const
    {
        const auto *p = reinterpret_cast<const uchar *>(pixels.constData()) + y * rowBytes(width) + x * 3;
        return qRgb(p[0], p[1], p[2]);
    }
};

inline TileFile readTile(const QString &path)
{
    TileFile tile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tile;
    tile.fileSize = file.size();
    QDataStream in(&file);
    in >> tile.width >> tile.height;
    tile.pixels = file.readAll();
    return tile;
}

// The tile files of a cache folder as "level_column_row", sorted.
inline QStringList tileNames(const QString &folder)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("*.raw")}, QDir::Files, QDir::Name);
    for (QString &name : names)
        name.chop(4);
    names.sort();
    return names;
}

// Collects the messages of every thread while it lives.
class MessageLog
{
public:
    MessageLog()
    {
        const QMutexLocker locker(&s_mutex);
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        const QMutexLocker locker(&s_mutex);
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    // Messages of the scene library's category of the given type.
    QStringList vellum(QtMsgType type) const
    {
        const QMutexLocker locker(&s_mutex);
        QStringList texts;
        for (const Message &message : m_messages) {
            if (message.type == type && message.category == QLatin1String("vellum"))
                texts << message.text;
        }
        return texts;
    }

    int count(QtMsgType type, const QString &text) const { return int(vellum(type).count(text)); }

private:
    struct Message
    {
        QtMsgType type;
        QString category;
        QString text;
    };

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        const QMutexLocker locker(&s_mutex);
        if (s_current)
            s_current->m_messages.append({type, QString::fromLatin1(context.category), text});
    }

    inline static QMutex s_mutex;
    inline static MessageLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QList<Message> m_messages;
};

} // namespace TileTest
