#include "CaseGalleryModel.h"

#include <QReadWriteLock>

namespace {

// Read by pool threads that resolve case folders while the GUI thread may start a session.
struct GalleryRoot
{
    QReadWriteLock lock;
    QString path;
};

GalleryRoot &galleryRoot()
{
    static GalleryRoot root;
    return root;
}

} // namespace

QString CaseGalleryModel::rootPath()
{
    GalleryRoot &root = galleryRoot();
    const QReadLocker locker(&root.lock);
    return root.path;
}

void CaseGalleryModel::setRootPath(const QString &rootPath)
{
    GalleryRoot &root = galleryRoot();
    const QWriteLocker locker(&root.lock);
    root.path = rootPath;
}
