/*
 * Computes sizes that fit a box with the proportions kept, and loads images scaled down to such a
 * box.
 */
#include "GMImageLoading.h"

#include "GMLogging.h"

#include <QImageReader>

// Tries the full box height first, then the full width. For 800x600 in 256x256 the width would be
// 341, too wide, so the result is 256x192. The 64-bit operands keep the products from overflowing.
QSize fitIntoBox(const QSize &size, const QSize &box)
{
    if (size.isEmpty())
        return size;
    const qint64 width = size.width();
    const qint64 height = size.height();
    const qint64 fittedWidth = box.height() * width / height;
    if (fittedWidth <= box.width())
        return QSize(int(fittedWidth), box.height());
    return QSize(box.width(), int(box.width() * height / width));
}

QImage loadScaledImage(const QString &path, const QSize &box)
{
    // A box of (-1, -1), which is what a default QSize holds, stands for 256x256.
    const QSize effectiveBox = box == QSize(-1, -1) ? QSize(256, 256) : box;
    QImageReader reader(path);
    reader.setAutoTransform(false);
    if (path.isEmpty() || !reader.canRead()) {
        qCDebug(lcGmr) << "Cannot read image data from " << path;
        return {};
    }

    const QSize size = reader.size();
    if (!size.isEmpty()) {
        const float factor = qMin(float(effectiveBox.width()) / float(size.width()),
                                  float(effectiveBox.height()) / float(size.height()));
        // Images are only ever reduced; a smaller one, or one whose size the reader cannot tell,
        // is read at its own size.
        if (factor < 1.0f) {
            reader.setScaledSize(QSize(int(float(size.width()) * factor),
                                       int(float(size.height()) * factor)));
        }
    }
    return reader.read();
}
