/*
 * Finds a gallery thumbnail first in a small memory cache, then in two places on disk, and falls
 * back to the placeholder. cacheThumbnail() fills the cache under the percent-encoded case id, the
 * form in which requestImage() looks it up. Only a cache miss decodes the id, and the decoded text
 * must pass isCaseId() before storedThumbnail() builds a path from it. Images read from disk are
 * not added to the cache.
 */
#include "GMGalleryImageProvider.h"

#include "CaseGalleryModel.h"
#include "GMEngineOwnedInstance.h"
#include "GMLogging.h"
#include "GMThumbnailPlaceholder.h"

#include <QFileInfo>
#include <QImageReader>
#include <QUrl>
#include <QUuid>

namespace {

// Each image is inserted at cost 1, so this limit is a number of images; beyond it QCache drops
// the least recently used.
constexpr int cachedThumbnails = 30;

GMEngineOwnedInstance<GMGalleryImageProvider> galleryProvider;

// The address is outside input: only a case id names a folder below the gallery root.
bool isCaseId(const QString &text)
{
    const QUuid id = QUuid::fromString(text);
    // Comparing with the id written out again rejects text that merely contains an id: missing
    // braces or an added "/.." make the two differ. Upper case hex digits are accepted.
    return !id.isNull() && text.compare(id.toString(QUuid::WithBraces), Qt::CaseInsensitive) == 0;
}

QImage storedThumbnail(const QString &caseId)
{
    const QString root = CaseGalleryModel::rootPath();
    QString path = root + u'/' + caseId + QStringLiteral("/thumbnails/RequiredFrontal.jpg");
    if (!QFileInfo::exists(path))
        path = root + QStringLiteral("/caseThumbnails/") + caseId + QStringLiteral(".jpg");
    QImageReader reader(path);
    // Goes by the data rather than the ".jpg" in the name, so an image stored in another format
    // still loads.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

GMGalleryImageProvider::GMGalleryImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_cache(cachedThumbnails)
{
}

GMGalleryImageProvider *GMGalleryImageProvider::instance()
{
    return galleryProvider.get([] { return new GMGalleryImageProvider; });
}

GMGalleryImageProvider::~GMGalleryImageProvider()
{
    galleryProvider.release(this);
}

void GMGalleryImageProvider::cacheThumbnail(const QString &caseId, const QImage &thumbnail)
{
    // The cache owns and deletes the new image. The braces of an id become "%7B" and "%7D" in the
    // key.
    m_cache.insert(QString::fromLatin1(caseId.toUtf8().toPercentEncoding()), new QImage(thumbnail), 1);
}

QImage GMGalleryImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    Q_UNUSED(requestedSize);
    // <case id>/<stamp>; the stamp only makes each address new.
    const QStringList parts =
        QUrl::fromEncoded(id.toLatin1(), QUrl::TolerantMode).toString(QUrl::RemoveScheme).split(u'/');
    if (parts.size() != 2)
        return {};

    const QString &key = parts.first();
    if (const QImage *cached = m_cache.object(key)) {
        if (size)
            *size = cached->size();
        // Returns a copy that shares the pixels, so it stays valid when the cache later drops its
        // entry.
        return *cached;
    }

    const QString caseId = QUrl::fromPercentEncoding(key.toUtf8());
    QImage image;
    if (isCaseId(caseId))
        image = storedThumbnail(caseId);
    else
        qCWarning(lcGmr) << "Gallery image asked for something that is no case:" << caseId;
    if (image.isNull())
        image = gmThumbnailPlaceholder();
    if (size)
        *size = image.size();
    return image;
}
