#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace LibVellum {
class ContentLayer;
class Scene;
class Stroke;
}

// A new design as the design page first shows it on a portrait photo: the photo of 1800 x 2400
// pixels (one scene unit a photo pixel, centred on the scene origin), the guides and the default
// smile's twelve tooth outlines across the mouth, with the brush the page gives new outlines.
//
// Needs a current GL context and graphics device. The photo is a generated JPEG file in a
// temporary data root, which becomes the library's data root and tile cache while the design
// lives; its tiles are ready when the constructor returns.
class DefaultSmileDesign
{
public:
    static constexpr int PhotoWidth = 1800;
    static constexpr int PhotoHeight = 2400;

    DefaultSmileDesign();
    ~DefaultSmileDesign();
    DefaultSmileDesign(const DefaultSmileDesign &) = delete;
    DefaultSmileDesign &operator=(const DefaultSmileDesign &) = delete;

    // False when the photo could not be written or tiled, or the smile could not be read.
    bool isValid() const { return m_valid; }

    const std::shared_ptr<LibVellum::Scene> &scene() const { return m_scene; }
    const std::shared_ptr<LibVellum::ContentLayer> &content() const { return m_content; }
    // The outline with the given tooth number, null when the smile has none.
    std::shared_ptr<LibVellum::Stroke> tooth(const QString &tag) const;

private:
    bool addPhoto();
    bool addSmile();

    QTemporaryDir m_folder;
    bool m_valid = false;
    std::shared_ptr<LibVellum::Scene> m_scene;
    std::shared_ptr<LibVellum::ContentLayer> m_content;
};
