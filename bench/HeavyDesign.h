#pragma once

#include "scene/Vector2.h"

#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace LibVellum {
class ContentLayer;
class Scene;
class Stroke;
}

// The heaviest design a page shows, for the frame, pick and export benchmarks: a content layer
// with tiled photos (see Photos), 32 tooth outlines of 200 points,
// each with a fill, the midline and the horizontal guide, the proportion guide, ruler
// dimensions in the measures layer and a lip mask with its mouth shadow.
//
// Needs a current GL context and graphics device: the fills, handles and mask sprite get their
// textures at construction. The photos are generated JPEG files in a temporary data root, which
// becomes the library's data root and tile cache while the design lives; their tiles are ready
// when the constructor returns.
class HeavyDesign
{
public:
    static constexpr int OutlineCount = 32;
    static constexpr int OutlinePoints = 200;
    // Scene size of both photos, centred on the scene origin.
    static constexpr int PhotoWidth = 1200;
    static constexpr int PhotoHeight = 800;

    // The photos under the design, both shown when there are two.
    enum class Photos {
        FrontalAndRetracted, // two camera photos of 3.8 MP
        LargeFrontal, // one camera photo of 12 MP
    };

    explicit HeavyDesign(Photos photos = Photos::FrontalAndRetracted);
    ~HeavyDesign();
    HeavyDesign(const HeavyDesign &) = delete;
    HeavyDesign &operator=(const HeavyDesign &) = delete;

    // False when the photos could not be written or tiled.
    bool isValid() const { return m_valid; }
    QString dataRoot() const;

    const std::shared_ptr<LibVellum::Scene> &scene() const { return m_scene; }
    const std::shared_ptr<LibVellum::ContentLayer> &content() const { return m_content; }
    std::shared_ptr<LibVellum::Stroke> outline(int index) const;
    // Scene point at the middle of an outline, inside its fill.
    static Vector2 outlineCentre(int index);

private:
    void addPhotos(Photos photos);
    void addOutlines();
    void addMeasures();
    void addLipMask();

    QTemporaryDir m_folder;
    bool m_valid = false;
    std::shared_ptr<LibVellum::Scene> m_scene;
    std::shared_ptr<LibVellum::ContentLayer> m_content;
};
