#include "render/TilePyramidWriter.h"

#include "render/TextureCacheCoordinator.h"
#include "render/VellumLogging.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRect>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

namespace LibVellum {

namespace {

constexpr int TileSize = TextureCacheCoordinator::TileSize;

// Qt refuses images above 256 MB by default: any camera photo above 64 megapixels.
constexpr int AllocationLimitMb = 2048;

// Rows of a halved level per pool task.
constexpr int HalvingBandRows = 128;

// QDataStream's big-endian width and height come before the pixels.
constexpr qsizetype HeaderBytes = 8;

// A stored row: RGB888, padded with zeros to a multiple of 4 bytes as QImage lays it out.
constexpr qsizetype rowBytes(int width)
{
    return (qsizetype(width) * 3 + 3) & ~qsizetype(3);
}

// Sizes the file for a tile and writes its header; returns where its pixels go.
uchar *startTileFile(QByteArray &file, int width, int height)
{
    file.resize(HeaderBytes + rowBytes(width) * height);
    qToBigEndian<qint32>(width, file.data());
    qToBigEndian<qint32>(height, file.data() + 4);
    return reinterpret_cast<uchar *>(file.data()) + HeaderBytes;
}

// Photos decode to RGB32, and halving keeps that format: their tiles are packed straight into
// the file, the same bytes as QImage's conversion to RGB888 without a copy and a converted image
// per tile.
void packRgb32Tile(const QImage &image, const QRect &tile, QByteArray &file)
{
    const int width = tile.width();
    uchar *row = startTileFile(file, width, tile.height());
    const qsizetype stride = rowBytes(width);
    const qsizetype used = qsizetype(width) * 3;
    const uchar *source = image.constScanLine(tile.y()) + qsizetype(tile.x()) * 4;
    const qsizetype sourceStride = image.bytesPerLine();
    for (int y = 0; y < tile.height(); ++y, row += stride, source += sourceStride) {
        const auto *in = reinterpret_cast<const QRgb *>(source);
        uchar *out = row;
        // 0xAARRGGBB becomes the bytes red, green, blue and one that the next pixel overwrites.
        for (int x = 0; x < width - 1; ++x, out += 3)
            qToLittleEndian<quint32>(qbswap(in[x]) >> 8, out);
        out[0] = uchar(qRed(in[width - 1]));
        out[1] = uchar(qGreen(in[width - 1]));
        out[2] = uchar(qBlue(in[width - 1]));
        std::fill(row + used, row + stride, uchar(0));
    }
}

// Other formats (grey, indexed, with alpha) take QImage's conversion; false when it fails.
bool convertTile(const QImage &image, const QRect &tile, QByteArray &file)
{
    const QImage converted = image.copy(tile).convertToFormat(QImage::Format_RGB888);
    if (converted.isNull())
        return false;
    uchar *row = startTileFile(file, converted.width(), converted.height());
    const qsizetype stride = rowBytes(converted.width());
    const qsizetype used = qsizetype(converted.width()) * 3;
    // QImage leaves the padding at the end of each row undefined; the file promises zeros.
    for (int y = 0; y < converted.height(); ++y, row += stride) {
        std::memcpy(row, converted.constScanLine(y), size_t(used));
        std::fill(row + used, row + stride, uchar(0));
    }
    return true;
}

void writeTileFile(const QByteArray &bytes, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered,
                   TilePyramidWriter::FilePermissions)) {
        qCDebug(lcVellum).noquote() << "Error opening tile for writing: " + path;
        return;
    }
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // A truncated tile would be read as a whole one; a missing tile triggers a regeneration.
    if (!written || file.error() != QFileDevice::NoError) {
        qCWarning(lcVellum).noquote() << "Error writing tile" << path << file.errorString();
        file.remove();
    }
}

void writeTileRow(const QImage &image, const QString &folder, int level, int row)
{
    const int y = row * TileSize;
    const int height = std::min(TileSize, image.height() - y);
    const int columns = TextureCacheCoordinator::tileCount(image.width());
    const bool packed = image.format() == QImage::Format_RGB32;
    // One buffer for the row's files.
    QByteArray file;
    for (int column = 0; column < columns; ++column) {
        const int x = column * TileSize;
        const QRect tile(x, y, std::min(TileSize, image.width() - x), height);
        if (packed)
            packRgb32Tile(image, tile, file);
        else if (!convertTile(image, tile, file))
            continue;
        writeTileFile(file, TilePyramidWriter::tileFilePath(folder, level, column, row));
    }
}

bool fitsOneTile(const QImage &image)
{
    return TextureCacheCoordinator::tileCount(image.width()) == 1
        && TextureCacheCoordinator::tileCount(image.height()) == 1;
}

QImage halvedSmoothly(const QImage &image)
{
    return image.scaled(image.width() / 2, image.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Smooth scaling to exactly half the height makes each row of the result from two rows of the
// source, so halving a band of rows gives the very rows that halving the whole image would.
bool halvesInBands(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 && image.height() % 2 == 0 && image.width() >= 2
        && image.height() / 2 > HalvingBandRows;
}

// Halves the source rows of the result's rows first to first + count into those rows.
bool halveBand(const QImage &image, int first, int count, uchar *result, qsizetype resultStride)
{
    const QImage band(image.constScanLine(2 * first), image.width(), 2 * count, image.bytesPerLine(), image.format());
    const QImage half = halvedSmoothly(band);
    if (half.isNull())
        return false;
    const size_t used = size_t(half.width()) * 4;
    for (int y = 0; y < count; ++y)
        std::memcpy(result + (first + y) * resultStride, half.constScanLine(y), used);
    return true;
}

} // namespace

TilePyramidWriter::TilePyramidWriter(QString sourcePath, QString folder, QThreadPool *pool)
    : m_sourcePath(std::move(sourcePath))
    , m_folder(std::move(folder))
    , m_pool(pool)
{
}

QString TilePyramidWriter::tileFilePath(const QString &folder, int level, int column, int row)
{
    return QDir(folder).filePath(QStringLiteral("%1_%2_%3.raw").arg(level).arg(column).arg(row));
}

void TilePyramidWriter::write(std::atomic<int> &imageWidth, std::atomic<int> &imageHeight)
{
    QImageReader reader(m_sourcePath);
    reader.setDecideFormatFromContent(true);
    // Photo sprites apply the EXIF orientation themselves.
    reader.setAutoTransform(false);
    reader.setAllocationLimit(AllocationLimitMb);
    if (!reader.canRead())
        return;
    const QSize size = reader.size();
    imageWidth = size.width();
    imageHeight = size.height();
    QImage image = reader.read();
    if (image.isNull())
        return;
    if (!size.isValid()) {
        imageWidth = image.width();
        imageHeight = image.height();
    }

    for (int level = 0;; ++level) {
        if (fitsOneTile(image)) {
            startLevel(image, level);
            break;
        }
        image = startLevelAndHalve(image, level);
        if (image.isNull())
            break;
    }
    waitForTiles();
}

QImage TilePyramidWriter::startLevelAndHalve(const QImage &image, int level)
{
    if (!halvesInBands(image)) {
        startLevel(image, level);
        return halvedSmoothly(image);
    }
    QImage half(image.width() / 2, image.height() / 2, image.format());
    if (half.isNull()) {
        startLevel(image, level);
        return half;
    }
    uchar *const bits = half.bits();
    const qsizetype stride = half.bytesPerLine();
    QList<QFuture<bool>> bands;
    for (int first = 0; first < half.height(); first += HalvingBandRows) {
        const int count = std::min(HalvingBandRows, half.height() - first);
        bands.append(QtConcurrent::run(m_pool, [image, first, count, bits, stride] {
            return halveBand(image, first, count, bits, stride);
        }));
    }
    // Behind the bands in the pool's queue: the next level waits for the bands, nothing for the tiles.
    startLevel(image, level);
    bool halved = true;
    for (QFuture<bool> &band : bands)
        halved = band.result() && halved;
    return halved ? half : QImage();
}

void TilePyramidWriter::startLevel(const QImage &image, int level)
{
    const int rows = TextureCacheCoordinator::tileCount(image.height());
    for (int row = 0; row < rows; ++row) {
        m_rows.append(QtConcurrent::run(m_pool, [image, folder = m_folder, level, row] {
            writeTileRow(image, folder, level, row);
        }));
    }
}

void TilePyramidWriter::waitForTiles()
{
    for (QFuture<void> &row : m_rows)
        row.waitForFinished();
    m_rows.clear();
}

} // namespace LibVellum
