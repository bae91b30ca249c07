#pragma once

#include <QPointer>
#include <QQuickImageProvider>

namespace LibVellum {
class VellumItem;
}

// Serves "image://preview/<width>/<height>/<x>/<y>/<zoom>/<scale>[/<photo tag>]/<stamp>": a
// snapshot of the design scene around (x, y) at that zoom, of the whole view or only of the
// active content layer's photo with that tag. The size is in item points; the snapshot has the
// canvas's pixels.
//
// Requests arrive on the image loader's thread; the canvas is read and asked for the snapshot
// on the GUI thread, where pages set and delete it.
class GMSceneViewImageProvider : public QQuickImageProvider
{
public:
    // How long a request waits for the snapshot, in milliseconds scaled by gmScaledLimit(): a
    // canvas whose window stopped rendering never completes it.
    static constexpr int SnapshotTimeout = 5000;

    // Created on the first call; null once the QML engine has deleted it.
    static GMSceneViewImageProvider *instance();
    ~GMSceneViewImageProvider() override;

    // GUI thread. Null while no canvas shows a scene.
    void setRenderItem(LibVellum::VellumItem *renderItem);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    GMSceneViewImageProvider();

    QPointer<LibVellum::VellumItem> m_renderItem;
};
