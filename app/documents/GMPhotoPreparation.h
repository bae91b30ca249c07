#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// How an imported photo is prepared before a case stores it: the pixels are read upright, a
// portrait photo is padded to a square, and the EXIF block is rewritten to say that no further
// rotation is needed, so that no reader turns the stored photo a second time.
namespace GMPhotoPreparation {

// A portrait image centred on a square of its height filled with #1A1A1A; other images as given.
QImage squaredPortrait(const QImage &image);

// The file's EXIF block with its orientation set to 1 (top-left), serialized in Intel byte
// order; empty when the file has no EXIF data.
QByteArray uprightExifBlock(const QString &localPath);

} // namespace GMPhotoPreparation
