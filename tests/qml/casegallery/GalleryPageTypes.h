#pragma once

#include "GMPlatform.h"
#include "gallery/CaseGalleryProxyModel.h"

#include <QImage>
#include <QJSEngine>
#include <QQuickImageProvider>
#include <QUrl>
#include <QtQml/qqml.h>

// Answers every address with a picture of one colour, so that a grab shows where pictures go.
class FlatImageProvider : public QQuickImageProvider
{
public:
    static inline const QColor colour{200, 90, 60};

    FlatImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString &, QSize *size, const QSize &requestedSize) override
    {
        QImage image(requestedSize.isValid() ? requestedSize : QSize(96, 96), QImage::Format_RGB32);
        image.fill(colour);
        if (size)
            *size = image.size();
        return image;
    }
};

// The gallery page's own imports: the sorting enumeration, and stand-ins (documents of the given
// folder) for the gallery page controller and the sample list.
inline void registerGalleryPageStubs(const QString &stubFolder)
{
    qmlRegisterUncreatableMetaObject(CaseGalleryProxyModel::staticMetaObject, "com.quorvane.models", 1, 0,
                                     "GallerySorting", QStringLiteral("An enumeration"));
    qmlRegisterType(QUrl(stubFolder + QStringLiteral("/StubSampleCasesModel.qml")), "com.quorvane.models", 1, 0,
                    "GMSampleCasesModel");
    qmlRegisterType(QUrl(stubFolder + QStringLiteral("/StubGalleryController.qml")), "com.quorvane.viewcontrollers", 1,
                    0, "GMGalleryController");
}

// Everything the gallery page imports, the platform object its header reads included.
inline void registerGalleryPageTypes(const QString &stubFolder)
{
    qmlRegisterSingletonType<GMPlatform>("com.quorvane.util", 1, 0, "GMPlatform", [](QQmlEngine *, QJSEngine *) -> QObject * {
        GMPlatform *platform = GMPlatform::instance();
        QJSEngine::setObjectOwnership(platform, QJSEngine::CppOwnership);
        return platform;
    });
    registerGalleryPageStubs(stubFolder);
}
