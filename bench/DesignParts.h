#pragma once

#include <QSize>
#include <QString>

#include <memory>

namespace LibVellum {
class ContentLayer;
class Texture2D;
}

// Pieces the benchmark designs share. Each needs a current GL context and graphics device.
namespace designparts {

// One of the library's own images as a texture.
std::shared_ptr<LibVellum::Texture2D> resourceTexture(const QString &path);
// A gradient with some structure, saved as JPEG at path like a camera's photo; path, or empty
// when it could not be written.
QString writePhoto(const QString &path, int hueShift, const QSize &size);
// The midline, the horizontal guide and the proportion guide, as a design page has them.
void addGuides(LibVellum::ContentLayer &content);

} // namespace designparts
