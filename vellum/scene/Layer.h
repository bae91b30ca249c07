#pragma once

#include "scene/SceneElement.h"

#include <memory>

namespace LibVellum {

class PostProcessEffect;

// The element that groups others: content, design, guides, measures, mask, simulation and
// manipulator layers are all layers.
class Layer : public SceneElement
{
    Q_OBJECT

public:
    Layer();

    int elementType() const override;
    // The children's boxes merged as they are, in their own frames.
    AABB localBounds() const override;
    void updateGeometry() override;
    // Sizes the post-process effect's buffers for the panel, once the draw context has a canvas.
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    // Through the post-process effect when it has one and it is enabled; the effect then learns
    // whether the view was at rest, which decides whether its passes run next frame.
    void render(RenderBuffer *buffer) override;

    const std::shared_ptr<PostProcessEffect> &postProcessEffect() const
    {
        return m_postProcessEffect;
    }
    void setPostProcessEffect(const std::shared_ptr<PostProcessEffect> &effect);

private:
    // The active panel's camera is neither zooming nor moving and no zoom interaction runs.
    bool isViewAtRest() const;

    std::shared_ptr<PostProcessEffect> m_postProcessEffect;
};

} // namespace LibVellum
