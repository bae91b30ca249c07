#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The largest size of the same aspect ratio inside the box, in truncating integer arithmetic;
// a size smaller than the box grows to it.
QSize fitIntoBox(const QSize &size, const QSize &box);

// The image of the file, decoded directly at a size that fits the box when it is larger; never
// enlarged. A box of (-1, -1) means 256 x 256. A null image, logged, when the file cannot be read.
QImage loadScaledImage(const QString &path, const QSize &box = QSize(-1, -1));
