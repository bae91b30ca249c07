/*
 * Turns an image address into a snapshot request for the current canvas and waits for the picture.
 * requestImage() splits the address on the loader thread and passes the parts on through
 * gmImageFromGuiThread(). startSnapshot() then reads the canvas and starts the snapshot on the GUI
 * thread. The canvas pointer is touched only there, so it needs no mutex.
 */
#include "GMSceneViewImageProvider.h"

#include "GMEngineOwnedInstance.h"
#include "GMImageFromGuiThread.h"
#include "GMThumbnailPlaceholder.h"
#include "GMTimeScale.h"
#include "render/VellumItem.h"

#include <QUrl>

using LibVellum::VellumItem;

namespace {

GMEngineOwnedInstance<GMSceneViewImageProvider> sceneViewProvider;

// GUI thread: asks the canvas for the snapshot the address describes.
std::optional<QFuture<QImage>> startSnapshot(VellumItem *item, const QStringList &parts)
{
    if (!item)
        return std::nullopt;
    const float scale = item->contentScaleFactor();
    // Converts item points to pixels and cuts off fractions: 301 by 200 at a factor of 1.5 gives
    // 451 by 300.
    const QSize size(int(parts.at(0).toInt() * scale), int(parts.at(1).toInt() * scale));
    const QPointF centre(parts.at(2).toDouble(), parts.at(3).toDouble());
    const float zoom = float(parts.at(4).toDouble());
    const float renderScale = float(parts.at(5).toDouble());
    // The count tells the two address forms apart: with eight parts the seventh is the photo tag,
    // with seven it is the stamp.
    return parts.size() == 8
        ? item->takeContentLayerSnapshot(size, zoom, centre, renderScale, parts.at(6).toInt())
        : item->takeSnapshot(size, zoom, centre, renderScale);
}

} // namespace

GMSceneViewImageProvider::GMSceneViewImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, ForceAsynchronousImageLoading)
{
}

GMSceneViewImageProvider *GMSceneViewImageProvider::instance()
{
    return sceneViewProvider.get([] { return new GMSceneViewImageProvider; });
}

GMSceneViewImageProvider::~GMSceneViewImageProvider()
{
    sceneViewProvider.release(this);
}

void GMSceneViewImageProvider::setRenderItem(VellumItem *renderItem)
{
    // The QPointer turns null by itself when the canvas is deleted, and requests then get the
    // placeholder.
    m_renderItem = renderItem;
}

QImage GMSceneViewImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    Q_UNUSED(requestedSize);
    const QStringList parts =
        QUrl::fromEncoded(id.toLatin1(), QUrl::TolerantMode).toString(QUrl::RemoveScheme).split(u'/');
    std::optional<QImage> snapshot;
    // startSnapshot() reads the parts by index without checking, so it relies on this count.
    if (parts.size() == 7 || parts.size() == 8) {
        snapshot = gmImageFromGuiThread(
            this, [this, parts] { return startSnapshot(m_renderItem, parts); },
            gmScaledLimit(SnapshotTimeout));
    }
    // The placeholder stands for a wrong address or no canvas; a timed out or cancelled snapshot
    // comes back as an empty image instead.
    const QImage image = snapshot ? *snapshot : gmThumbnailPlaceholder();
    if (size)
        *size = image.size();
    return image;
}
