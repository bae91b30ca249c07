/*
 * Answers thumbnail requests for open cases by handing the work to the GUI thread and waiting for
 * the result. registerCase() and unregisterCase() keep a table of weak references, which
 * requestImage() searches under the same mutex. The loader thread then blocks in
 * gmImageFromGuiThread() while requestThumbnail() locks the reference and asks the case for its
 * image. An address with too few parts, an unknown case or a timeout ends in the placeholder.
 */
#include "GMCaseThumbnailImageProvider.h"

#include "GMEngineOwnedInstance.h"
#include "GMImageFromGuiThread.h"
#include "GMLogging.h"
#include "GMThumbnailPlaceholder.h"
#include "GMTimeScale.h"
#include "storage/GMCaseFile.h"

#include <QMutexLocker>
#include <QUrl>
#include <QUuid>

namespace {

GMEngineOwnedInstance<GMCaseThumbnailImageProvider> caseThumbnailProvider;

const QLatin1String photosKind("photos");
const QLatin1String requiredPhotoKind("requiredPhoto");

// GUI thread, where the case lives and completes its thumbnail futures: the case's thumbnail
// request for a photo by file name, or for a slot; nothing when the case is gone.
std::optional<QFuture<QImage>> requestThumbnail(const std::weak_ptr<GMCaseFile> &openCase,
                                                const QString &kind, const QString &photo,
                                                const QSize &requestedSize)
{
    // The strong reference lasts only for this call on the GUI thread, so if it turns out to be
    // the last one, the case is still destroyed on its own thread.
    const std::shared_ptr<GMCaseFile> caseFile = openCase.lock();
    if (!caseFile)
        return std::nullopt;
    if (kind == photosKind)
        return caseFile->thumbnailForPhoto(photo, QSize(-1, -1));
    bool isNumber = false;
    const int slot = photo.toInt(&isNumber);
    // Text that is no number, and numbers below 1, become slot 0: "7" asks for slot 7, "abc" and
    // "-5" for slot 0.
    return caseFile->thumbnailForRequiredImage(RequiredImageType(isNumber && slot > 0 ? slot : 0),
                                               requestedSize);
}

} // namespace

GMCaseThumbnailImageProvider::GMCaseThumbnailImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, ForceAsynchronousImageLoading)
{
}

GMCaseThumbnailImageProvider *GMCaseThumbnailImageProvider::instance()
{
    return caseThumbnailProvider.get([] { return new GMCaseThumbnailImageProvider; });
}

GMCaseThumbnailImageProvider::~GMCaseThumbnailImageProvider()
{
    // From here on instance() answers null instead of a provider that is being destroyed.
    caseThumbnailProvider.release(this);
    qCDebug(lcGmr) << "Deleting GMCaseThumbnailImageProvider";
}

void GMCaseThumbnailImageProvider::registerCase(const std::shared_ptr<GMCaseFile> &caseFile)
{
    if (!caseFile)
        return;
    // The braces are part of the key, so addresses and unregisterCase() must use the same form.
    // Registering an id again replaces its earlier reference.
    const QString caseId = caseFile->id().toString(QUuid::WithBraces);
    const QMutexLocker lock(&m_openCasesMutex);
    m_openCases.insert(caseId, caseFile);
}

void GMCaseThumbnailImageProvider::unregisterCase(const QString &caseId)
{
    const QMutexLocker lock(&m_openCasesMutex);
    m_openCases.remove(caseId);
}

std::weak_ptr<GMCaseFile> GMCaseThumbnailImageProvider::openCase(const QString &caseId) const
{
    const QMutexLocker lock(&m_openCasesMutex);
    // An unknown id gives an empty reference, which counts as expired in requestImage().
    return m_openCases.value(caseId);
}

QImage GMCaseThumbnailImageProvider::requestImage(const QString &id, QSize *size,
                                                  const QSize &requestedSize)
{
    // <case id>/<kind>/<photo or slot>/<stamp>; the stamp only makes each address new.
    const QStringList parts = QUrl::fromPercentEncoding(id.toLatin1()).split(u'/');
    QImage image;
    if (parts.size() >= 3) {
        // Slot -1 answers an empty image at once, without the placeholder used further down.
        if (parts.at(2) == QLatin1String("-1"))
            return {};
        const std::weak_ptr<GMCaseFile> caseFile = openCase(parts.at(0));
        const QString kind = parts.at(1);
        const QString photo = parts.at(2);
        // expired() checks the case without taking a strong reference on the loader thread. The
        // case may still go before the GUI thread runs the request, which is why
        // requestThumbnail() checks again.
        if (!caseFile.expired() && (kind == photosKind || kind == requiredPhotoKind)) {
            image = gmImageFromGuiThread(
                        this,
                        [caseFile, kind, photo, requestedSize] {
                            return requestThumbnail(caseFile, kind, photo, requestedSize);
                        },
                        gmScaledLimit(ThumbnailTimeout))
                        .value_or(QImage());
        }
    }
    if (image.isNull())
        image = gmThumbnailPlaceholder();
    if (size)
        *size = image.size();
    return image;
}
