#include "GMThumbnailPlaceholder.h"

#include <QImage>
#include <QUrl>

// The placeholder is compiled into the static application library, which links its
// registration only when something refers to it. Outside any namespace, as the registration
// function is declared where it is used.
static void registerPlaceholder()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(gallery);
        return true;
    }();
    Q_UNUSED(registered);
}

QImage gmThumbnailPlaceholder()
{
    registerPlaceholder();
    return QImage(QStringLiteral(":/Gallery/galleryThumbnailPlaceholder.png"));
}

QUrl gmThumbnailPlaceholderUrl()
{
    registerPlaceholder();
    return QUrl(QStringLiteral("qrc:/Gallery/galleryThumbnailPlaceholder.png"));
}
