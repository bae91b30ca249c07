#pragma once

#include "scene/Sprite.h"

#include <atomic>
#include <concepts>
#include <memory>

namespace LibVellum {

class DrawContext;
class RenderBuffer;
class RenderPanel;
class TextureRegistry;

// The round magnifying glass the canvas shows while the user drags a fine handle. It draws the
// scene around the magnified point at twice the main view's magnification into a buffer of its
// own, through a draw context and panel of its own, and shows that buffer inside a round mask and
// frame. The picture is drawn again only in a frame after the point moved; the loupe never
// appears in its own picture. While any loupe exists the canvas keeps drawing frames.
class MagnifierLoupe : public Sprite
{
    Q_OBJECT

public:
    static constexpr int DefaultSide = 220;
    static constexpr int MaskTextureKey = 118;
    static constexpr int FrameTextureKey = 119;
    // The loupe's zoom per main zoom: 0.5 shows the scene twice as large.
    static constexpr float MagnificationZoomFactor = 0.5f;

    MagnifierLoupe(int width, int height, float contentScale, const TextureRegistry *registry);
    // For a loupe read back from a scene file.
    MagnifierLoupe();
    ~MagnifierLoupe() override;

    static bool anyExists();

    int elementType() const override;
    // The loupe is part of the editing state, never of the document.
    bool tracksModifications() const override;
    void prepareResources(const std::shared_ptr<RenderPanel> &panel) override;
    void render(RenderBuffer *buffer) override;

    Vector2 magnifiedPoint() const { return m_magnifiedPoint; }
    void setMagnifiedPoint(const Vector2 &scenePoint);
    bool isViewOutOfDate() const { return m_viewOutOfDate; }
    const std::shared_ptr<RenderPanel> &loupePanel() const { return m_panel; }
    DrawContext *loupeDrawContext() const { return m_drawContext.get(); }

private:
    template <class Archive, std::same_as<MagnifierLoupe> Loupe>
    friend void load(Archive &archive, Loupe &loupe);
    template <class Archive, std::same_as<MagnifierLoupe> Loupe>
    friend void save(Archive &archive, const Loupe &loupe);

    void setUp(float contentScale, const TextureRegistry *registry);
    void renderMagnifiedView();
    float mainZoom() const;

    std::shared_ptr<DrawContext> m_drawContext;
    std::shared_ptr<RenderPanel> m_panel;
    std::unique_ptr<RenderBuffer> m_buffer;
    Vector2 m_magnifiedPoint;
    float m_zoomFactor = MagnificationZoomFactor;
    float m_contentScale = 1.0f;
    bool m_viewOutOfDate = false;
    std::shared_ptr<Texture2D> m_maskTexture;
    std::shared_ptr<Texture2D> m_frameTexture;

    static std::atomic<int> s_loupeCount;
};

} // namespace LibVellum
