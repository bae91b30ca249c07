#pragma once

#include "scene/Layer.h"
#include "scene/Path.h"

#include <concepts>
#include <memory>

namespace LibVellum {

class MouthShadow;
class Sprite;

// The lip mask of a photo: the closed outline of the mouth opening in scene coordinates, the
// sprite that redraws the photo around it (key 17) and the shadow along its lip line (key 14).
class MaskLayer : public Layer
{
    Q_OBJECT

public:
    MaskLayer();
    ~MaskLayer() override;

    int elementType() const override;

    const Path &maskPath() const { return m_maskPath; }
    // Copies the points and the closed flag and announces the change.
    void setMaskPath(const Path &path);

    // Searched in the layer's subtree; empty when the key is missing or held by another class.
    std::shared_ptr<Sprite> maskSprite() const;
    std::shared_ptr<MouthShadow> mouthShadow() const;

Q_SIGNALS:
    void maskPathUpdated();

private:
    // A scene file load reads the outline in place, so that the box the file stored stays in
    // the cache and a save before the next frame writes it again.
    template <class Archive, std::same_as<MaskLayer> Mask>
    friend void load(Archive &archive, Mask &layer);

    // Invalidates the outline's bounds, marks the layer modified and announces the change.
    void maskPathChanged();

    Path m_maskPath;
};

} // namespace LibVellum
