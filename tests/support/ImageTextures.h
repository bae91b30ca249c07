#pragma once

#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "render/TextureRegistry.h"

#include <QList>
#include <QPair>
#include <QString>

// Registers each image under its key (variant 0) as the application registers its handle and
// tool images at start-up; false when one of them does not load.
inline bool registerImageTextures(const QList<QPair<int, QString>> &images)
{
    for (const auto &[key, path] : images) {
        const auto texture = LibVellum::Texture2D::fromFileHiDpi(path, LibVellum::FilterLinear,
                                                                 LibVellum::WrapClampToEdge);
        if (!texture || texture->width() <= 0)
            return false;
        LibVellum::TextureRegistry::instance()->registerTexture(texture, key, 0);
    }
    return true;
}
