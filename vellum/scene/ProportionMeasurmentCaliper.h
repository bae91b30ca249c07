#pragma once

#include "scene/Stroke.h"

#include <QList>

#include <concepts>
#include <cstdint>
#include <memory>

namespace LibVellum {

class BasicTextVersioned;
class ControlPointVersioned;
class Texture2D;

// A turnable rectangle over a tooth whose label shows its width as a percentage of its height.
// A handle on each side resizes one axis while the opposite side stays put and turns the
// rectangle towards the drag; a movement handle below moves it all. The caliper's position is
// the rectangle's centre, its angle the rectangle's turn, its path the diagonal.
class ProportionMeasurmentCaliper : public Stroke
{
public:
    static constexpr int SideHandleCount = 4;
    static constexpr int HandleTextureKey = 110;
    static constexpr int MoveHandleTextureKey = 108;

    // The scene-file reader's factory.
    static std::shared_ptr<ProportionMeasurmentCaliper> create();
    ProportionMeasurmentCaliper();
    ~ProportionMeasurmentCaliper() override;

    int elementType() const override;
    bool tracksModifications() const override;
    // Builds the path, the label and the handles from the stored sizes.
    void invalidate() override;
    void resetPath();
    void createLabel();
    void createHandles();
    void placeHandle(int index);
    void placeHandles();
    void updateLabel();

    // [0] width, [1] height; a missing entry counts as 0.
    const QList<float> &handleDists() const { return m_handleDists; }
    void setHandleDists(const QList<float> &dists) { m_handleDists = dists; }
    float handleDist(int axis) const;
    int currentAspect() const { return m_currentAspect; }
    float contentScaleFactor() const { return m_contentScaleFactor; }
    static bool isUsableContentScale(float scale);
    const QList<std::shared_ptr<ControlPointVersioned>> &handles() const { return m_handles; }
    const std::shared_ptr<ControlPointVersioned> &moveHandle() const { return m_moveHandle; }
    const std::shared_ptr<BasicTextVersioned> &label() const { return m_label; }
    bool isLabelDirty() const { return m_labelDirty; }

    void childControlPointDragStarted(const Pointer &controlPoint) override;
    void childControlPointMoved(const Pointer &controlPoint, const Vector2 &position) override;
    void syncHandleToPoint(int index) override;
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;

private:
    // Measure labels are rasterised at print resolution so that they stay sharp when zoomed.
    static constexpr qint32 LabelDpi = 300;

    template <class Archive, std::same_as<ProportionMeasurmentCaliper> Caliper>
    friend void load(Archive &archive, Caliper &caliper, std::uint32_t version);

    void setHandleDist(int axis, float value);
    Vector2 sideCentre() const;
    Vector2 moveHandleHome(const Vector2 &centre) const;

    QList<std::shared_ptr<ControlPointVersioned>> m_handles;
    QList<float> m_handleDists;
    std::shared_ptr<Texture2D> m_handleTexture;
    std::shared_ptr<BasicTextVersioned> m_label;
    bool m_labelDirty = false;
    std::shared_ptr<Texture2D> m_moveHandleTexture;
    std::shared_ptr<ControlPointVersioned> m_moveHandle;
    Vector2 m_moveHandleLastPos;
    qint32 m_currentAspect = 0;
    float m_contentScaleFactor = 1.0f;
    // Set while the caliper places or turns its own handles: those are no drags.
    bool m_placingHandles = false;
};

} // namespace LibVellum
