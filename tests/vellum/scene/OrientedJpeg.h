#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <libexif/exif-data.h>

#include <cstdlib>

// A JPEG of the image with the EXIF orientation tag in the given IFD and byte order, as cameras
// write it; ifd -1 writes no EXIF block.
inline QByteArray orientedJpeg(const QImage &image, int ifd, ExifByteOrder order, quint16 orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG"))
        return {};
    if (ifd < 0)
        return jpeg;

    ExifData *data = exif_data_new();
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_byte_order(data, order);
    ExifEntry *entry = exif_entry_new();
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, order, orientation);
    exif_entry_unref(entry);
    unsigned char *bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &bytes, &size);
    exif_data_unref(data);

    // APP1 right after the start-of-image marker.
    QByteArray segment("\xFF\xE1", 2);
    const int length = int(size) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff));
    segment.append(reinterpret_cast<const char *>(bytes), int(size));
    std::free(bytes);
    return jpeg.left(2) + segment + jpeg.mid(2);
}
