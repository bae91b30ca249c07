#pragma once

#include "scene/SceneElement.h"

#include <concepts>
#include <cstdint>
#include <memory>

namespace LibVellum {

class BasicTextVersioned;
class ControlPointVersioned;
class RulerDimensionControlPoint;
class Texture2D;

// A measured distance on a photo: two draggable end caps, the ruler image between them and a
// label with the length in millimetres. It lives in the measures layer of a content layer; end
// cap drags go onto the scene's undo stack, and a long press on the label is reported through
// the scene. A dimension read from an older or damaged file may lack an end cap, the label
// handle or the label: it then places, draws and drags only the parts it has.
class RulerDimension : public SceneElement
{
    Q_OBJECT

public:
    // Registry keys of the end-cap images and the label background.
    static constexpr int NormalTextureKey = 115;
    static constexpr int CompactTextureKey = 116;
    static constexpr int LabelTextureKey = 117;
    // Shorter than this on screen, the dimensions of a layer switch to the compact style.
    static constexpr float CompactLength = 45.0f;

    // For the scene-file reader.
    RulerDimension();
    // The creator calls createParts() next.
    RulerDimension(const Vector2 &startPoint, const Vector2 &endPoint);
    ~RulerDimension() override;

    int elementType() const override;
    bool tracksModifications() const override;
    // createParts().
    void invalidate() override;
    // Builds the end caps, the label handle and the label, and connects the handles.
    void createParts();
    // Files of older versions carry the label on a plain control point.
    void setLabelHandle(const std::shared_ptr<ControlPointVersioned> &handle);
    void connectControlPoints();
    // The label text is rebuilt at the next update.
    void markLabelDirty() { m_needsTextUpdate = true; }

    const std::shared_ptr<RulerDimensionControlPoint> &startHandle() const { return m_startPoint; }
    const std::shared_ptr<RulerDimensionControlPoint> &endHandle() const { return m_endPoint; }
    const std::shared_ptr<ControlPointVersioned> &labelHandle() const { return m_labelHandle; }
    const std::shared_ptr<BasicTextVersioned> &label() const { return m_label; }
    Vector2 startPoint() const { return m_startPosition; }
    Vector2 endPoint() const { return m_endPosition; }
    float distance() const { return m_distance; }
    float measuredAngle() const { return m_measuredAngle; }
    bool isCompact() const { return m_compact; }

    // A box around the ends whose valid flag is false, so that merging boxes ignores it.
    AABB localBounds() const override;
    void updateGeometry() override;
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    void prepareResources(const std::shared_ptr<RenderPanel> &panel) override;

    void childControlPointDragStarted(const Pointer &controlPoint) override;
    void childControlPointMoved(const Pointer &controlPoint, const Vector2 &position) override;

private:
    // Measure labels are rasterised at print resolution so that they stay sharp when zoomed.
    static constexpr qint32 LabelDpi = 300;

    // The scene file record rebuilds the parts from the children it read.
    template <class Archive, std::same_as<RulerDimension> Dimension>
    friend void load(Archive &archive, Dimension &dimension);

    void fetchTextures();
    void updateLabelText();
    void followEndCaps();
    // Puts a finished drag of the handle onto the scene's undo stack.
    void recordHandleMove(const std::shared_ptr<ControlPointVersioned> &handle);
    void postLongTap();
    bool usesCompactStyle() const;
    void styleEndCaps(const std::shared_ptr<Texture2D> &texture);

    std::shared_ptr<RulerDimensionControlPoint> m_startPoint;
    std::shared_ptr<RulerDimensionControlPoint> m_endPoint;
    std::shared_ptr<ControlPointVersioned> m_labelHandle;
    std::shared_ptr<BasicTextVersioned> m_label;
    Vector2 m_dragStartPosition;
    float m_distance = 0.0f;
    float m_measuredAngle = 0.0f;
    bool m_needsTextUpdate = true;
    bool m_compact = false;
    Vector2 m_startPosition;
    Vector2 m_endPosition;
    std::shared_ptr<Texture2D> m_normalTexture;
    std::shared_ptr<Texture2D> m_compactTexture;
    std::shared_ptr<Texture2D> m_labelTexture;
    // Set while the dimension places or turns its own handles: those are no drags.
    bool m_placingHandles = false;
};

} // namespace LibVellum
