#pragma once

#include "controllers/GMCaseDocumentController.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QStringList>
#include <QUrl>

#include <libexif/exif-data.h>

#include <memory>

// What the photo-import test programs share: a photo that shows which way is up, and a record of
// the controller's import signals in the order they came.
namespace photoimport {

inline const QColor background(Qt::white);
inline const QColor marker(Qt::red);

// A white photo with a red square in its top-left corner, a quarter of the shorter side wide.
inline QImage uprightPhoto(const QSize &size)
{
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(background);
    QPainter painter(&photo);
    const int side = qMin(size.width(), size.height()) / 4;
    painter.fillRect(QRect(0, 0, side, side), marker);
    return photo;
}

inline QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// JPEG colours are close, not exact.
inline bool near(const QColor &actual, const QColor &expected, int tolerance = 16)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

// The corner of the image the red square is in: "top-left", "top-right", "bottom-left",
// "bottom-right", or "none".
inline QString markerCorner(const QImage &image)
{
    const int inset = qMin(image.width(), image.height()) / 8;
    const QList<std::pair<QString, QPoint>> corners{
        {QStringLiteral("top-left"), QPoint(inset, inset)},
        {QStringLiteral("top-right"), QPoint(image.width() - 1 - inset, inset)},
        {QStringLiteral("bottom-left"), QPoint(inset, image.height() - 1 - inset)},
        {QStringLiteral("bottom-right"), QPoint(image.width() - 1 - inset, image.height() - 1 - inset)},
    };
    QStringList found;
    for (const auto &[name, point] : corners) {
        if (near(image.pixelColor(point), marker, 40))
            found.append(name);
    }
    return found.isEmpty() ? QStringLiteral("none") : found.join(u',');
}

// The byte order and the orientation value of a serialized EXIF block; orientation 0 when the
// block has no orientation entry.
struct ExifFacts
{
    bool parsed = false;
    ExifByteOrder order = EXIF_BYTE_ORDER_MOTOROLA;
    int orientation = 0;
};

inline ExifFacts exifFacts(const QByteArray &block)
{
    ExifFacts facts;
    ExifData *data = exif_data_new_from_data(reinterpret_cast<const unsigned char *>(block.constData()),
                                             unsigned(block.size()));
    if (!data)
        return facts;
    facts.parsed = true;
    facts.order = exif_data_get_byte_order(data);
    if (ExifEntry *entry = exif_data_get_entry(data, EXIF_TAG_ORIENTATION))
        facts.orientation = exif_get_short(entry->data, facts.order);
    exif_data_unref(data);
    return facts;
}

// The import signals of a controller as "started", "progress 1/5", "complete", "done 0" and
// "readFailed <text>".
class ImportJournal
{
public:
    explicit ImportJournal(GMCaseDocumentController *controller)
    {
        QObject::connect(controller, &GMCaseDocumentController::photoImportStarted, &m_context,
                         [this] { m_entries.append(QStringLiteral("started")); });
        QObject::connect(controller, &GMCaseDocumentController::photoImportProgress, &m_context,
                         [this](int step, int total) { m_entries.append(QStringLiteral("progress %1/%2").arg(step).arg(total)); });
        QObject::connect(controller, &GMCaseDocumentController::photoImportComplete, &m_context,
                         [this] { m_entries.append(QStringLiteral("complete")); });
        QObject::connect(controller, &GMCaseDocumentController::photoImportDone, &m_context,
                         [this](int tag) { m_entries.append(QStringLiteral("done %1").arg(tag)); });
        QObject::connect(controller, &GMCaseDocumentController::photoReadFailed, &m_context,
                         [this](const QString &message) { m_entries.append(QStringLiteral("readFailed ") + message); });
        QObject::connect(controller, &GMCaseDocumentController::photoImportFailed, &m_context,
                         [this](const QString &message) { m_entries.append(QStringLiteral("importFailed ") + message); });
    }

    const QStringList &entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    QObject m_context;
    QStringList m_entries;
};

// The import signals of one whole import into the slot, as the journal writes them.
inline QStringList wholeImport(int tag)
{
    const int total = tag == 0 || tag == 1 ? 5 : 4;
    QStringList entries{QStringLiteral("started")};
    for (int step = 1; step <= total; ++step)
        entries.append(QStringLiteral("progress %1/%2").arg(step).arg(total));
    // The last step completes the import; the queue completes it again when it runs empty.
    entries << QStringLiteral("complete") << QStringLiteral("done %1").arg(tag) << QStringLiteral("complete");
    return entries;
}

} // namespace photoimport
