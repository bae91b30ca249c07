#pragma once

#include "render/PostProcessPassState.h"
#include "scene/SceneElement.h"

#include <QList>
#include <QRect>

#include <memory>
#include <vector>

namespace LibVellum {

class Effect;
class RenderBuffer;
class Texture2D;

// A chain of full-screen passes a layer draws its children through: the children land in
// buffer A, every pass but the last ping-pongs between A and B, and the last pass draws into the
// layer's target. The buffers have the viewport's size; a pair is kept for every size it was
// made for and reused while the rounded aspect ratio stays, or when that exact size comes back.
//
// GUI thread only, inside the frame pass.
class PostProcessEffect
{
public:
    PostProcessEffect();
    PostProcessEffect(const PostProcessEffect &) = delete;
    PostProcessEffect &operator=(const PostProcessEffect &) = delete;
    virtual ~PostProcessEffect();

    const QList<std::shared_ptr<Effect>> &passes() const { return m_passes; }
    void setPasses(const QList<std::shared_ptr<Effect>> &passes) { m_passes = passes; }

    // The layer rewrites this after every draw with whether the view was at rest.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // zoom: scene units per pixel; viewport in pixels.
    void resize(const Vector2 &cameraPosition, float zoom, const QRect &viewport);
    void render(const SceneElement::List &children, RenderBuffer *target);

    const PostProcessPassState &passState() const { return m_passState; }
    RenderBuffer *bufferA() const { return m_bufferA; }
    RenderBuffer *bufferB() const { return m_bufferB; }
    int bufferPairCount() const { return int(m_pairs.size()); }

protected:
    // Draws effect over the viewport, reading source, into the bound render target.
    virtual void drawPass(const std::shared_ptr<Effect> &effect,
                          const std::shared_ptr<Texture2D> &source);

private:
    struct BufferPair
    {
        QRect viewport;
        std::unique_ptr<RenderBuffer> a;
        std::unique_ptr<RenderBuffer> b;
    };

    void usePair(const BufferPair &pair);
    void addBufferB();

    QList<std::shared_ptr<Effect>> m_passes;
    bool m_enabled = true;
    PostProcessPassState m_passState;
    RenderBuffer *m_bufferA = nullptr;
    RenderBuffer *m_bufferB = nullptr;
    std::vector<BufferPair> m_pairs;
};

} // namespace LibVellum
