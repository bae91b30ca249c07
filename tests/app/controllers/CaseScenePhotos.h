#pragma once

#include "../../support/ImageTextures.h"

#include "render/LibraryGlobals.h"
#include "render/VellumResources.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// A case folder under a temporary data root, with generated photos in its requiredImages
// folder and the tile cache beside it; and the guides' handle images registered as the
// application registers them at start-up.
class CaseScenePhotos
{
public:
    // False when the folder or a photo could not be written.
    bool create()
    {
        if (!m_root.isValid())
            return false;
        LibVellum::setDataRootPath(m_root.path());
        LibVellum::setCachePath(m_root.filePath(QStringLiteral("cache")));
        return QDir(m_root.path()).mkpath(QStringLiteral("case/requiredImages"));
    }

    // A photo of one colour, its upper half lighter so that a turned photo shows.
    QString addPhoto(const QString &name, const QSize &size, const QColor &color) const
    {
        const QString path = m_root.filePath(QStringLiteral("case/requiredImages/") + name);
        return writePhoto(path, size, color) ? path : QString();
    }

    // The same photo as a JPEG file at path; false when it could not be written.
    static bool writePhoto(const QString &path, const QSize &size, const QColor &color)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QColor lighter = color.lighter(130);
        for (int y = 0; y < size.height() / 2; ++y) {
            for (int x = 0; x < size.width(); ++x)
                image.setPixelColor(x, y, lighter);
        }
        return image.save(path, "JPEG", 95);
    }

    // The four handle images; false when one of them is missing from the resources.
    static bool registerHandleImages()
    {
        LibVellum::initResources();
        const QList<QPair<int, QString>> images{
            {100, QStringLiteral(":/Manip/curve_manip")},
            {101, QStringLiteral(":/Manip/Calibration_manip_horizontal")},
            {102, QStringLiteral(":/Manip/Calibration_manip_vertical")},
            {108, QStringLiteral(":/Manip/moveHandle")},
        };
        return registerImageTextures(images);
    }

    QString root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};
