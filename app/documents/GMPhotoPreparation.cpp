/*
 * Pads portrait images to a square and rewrites a file's EXIF block so that it reads as upright.
 * The two functions share no state, and both hand their result back without writing any file.
 */
#include "GMPhotoPreparation.h"

#include "GMLogging.h"

#include <QColor>
#include <QFile>
#include <QPainter>

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <cstdlib>
#include <memory>

namespace {

struct ExifDataRelease
{
    void operator()(ExifData *data) const { exif_data_unref(data); }
};
using ExifDataPointer = std::unique_ptr<ExifData, ExifDataRelease>;

// The orientation entry of the first IFD that holds one, in the order 0, 1, EXIF, GPS,
// Interoperability.
ExifEntry *orientationEntry(ExifData *data)
{
    for (int ifd = EXIF_IFD_0; ifd < EXIF_IFD_COUNT; ++ifd) {
        if (ExifEntry *entry = exif_content_get_entry(data->ifd[ifd], EXIF_TAG_ORIENTATION))
            return entry;
    }
    return nullptr;
}

} // namespace

namespace GMPhotoPreparation {

QImage squaredPortrait(const QImage &image)
{
    if (image.isNull() || image.width() >= image.height())
        return image;
    // A 600 x 800 image gives a side of 800 and is drawn at x = (800 - 600) / 2 = 100; when the
    // difference is odd, the spare column falls on the right.
    const int side = image.height();
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(QColor(26, 26, 26));
    QPainter painter(&square);
    painter.drawImage((side - image.width()) / 2, 0, image);
    painter.end();
    return square;
}

QByteArray uprightExifBlock(const QString &localPath)
{
    const ExifDataPointer data(exif_data_new_from_file(QFile::encodeName(localPath).constData()));
    if (!data) {
        qCDebug(lcGmr).noquote() << "The file " << localPath << " doesn't contain exif data";
        return {};
    }
    // The orientation is written in the order the entries were read in; the switch to Intel below
    // then converts it together with them.
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    // exif_set_short() writes two bytes, so an entry of another format or a shorter one is left
    // alone.
    if (ExifEntry *entry = orientationEntry(data.get()); entry && entry->format == EXIF_FORMAT_SHORT
                                                          && entry->size >= 2)
        exif_set_short(entry->data, order, 1);
    exif_data_set_byte_order(data.get(), EXIF_BYTE_ORDER_INTEL);

    unsigned char *bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data.get(), &bytes, &size);
    const QByteArray block(reinterpret_cast<const char *>(bytes), int(size));
    // libexif leaves the buffer to the caller; the block holds its own copy by now.
    std::free(bytes);
    return block;
}

} // namespace GMPhotoPreparation
