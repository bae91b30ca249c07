#pragma once

#include "scene/Stroke.h"

#include <concepts>
#include <memory>

namespace LibVellum {

class ContentLayer;

// The soft shadow inside the upper lip: an open spline along one lip line of the mask outline,
// from its leftmost to its rightmost point, drawn by the mouth-shadow program that fades it
// across the ribbon and down over the mask's height. Never picked or selected.
class MouthShadow : public Stroke
{
    Q_OBJECT

public:
    static constexpr float DefaultOpacity = 0.3f;
    static constexpr float DefaultSize = 0.2f;

    MouthShadow();
    ~MouthShadow() override;

    int elementType() const override;
    void prepareResources(const std::shared_ptr<RenderPanel> &panel) override;
    void render(RenderBuffer *buffer) override;
    void drawForPicking(quint32 pickValue) override;

    float opacity() const { return m_opacity; }
    float size() const { return m_size; }
    // Both derive the brush from the value: the grey and alpha, and the radius relative to the
    // shadow's extent.
    void setOpacity(float opacity);
    void setSize(float size);
    const AABB &maskBounds() const { return m_maskBounds; }

    // Follows the content layer's mask outline again.
    void rebuild();

private:
    // The scene file record keeps the stored brush: opacity and size are read without the
    // setters that would derive it again.
    template <class Archive, std::same_as<MouthShadow> Shadow>
    friend void load(Archive &archive, Shadow &shadow);

    void rebuildFrom(ContentLayer &content);
    void applyOpacity(float opacity);
    void applySize(float size);

    AABB m_maskBounds;
    float m_opacity = DefaultOpacity;
    float m_size = DefaultSize;
};

} // namespace LibVellum
