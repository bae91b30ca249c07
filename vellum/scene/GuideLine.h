#pragma once

#include "scene/Stroke.h"

#include <QString>

#include <concepts>

namespace LibVellum {

class BasicTextVersioned;
class ControlPointVersioned;
class Texture2D;

// An endless straight line through one draggable handle: the facial midline (vertical) and the
// horizontal line of the default guide set. The handle stays on the view's edge, clear of the
// controls the interface lays over the canvas; the line follows the handle at every frame.
class GuideLine : public Stroke
{
    Q_OBJECT
    Q_PROPERTY(float position READ linePosition WRITE setLinePosition NOTIFY controlPosChanged)

public:
    enum Orientation {
        Vertical = 0,
        Horizontal = 1,
    };

    // The nominal size and resolution of the label text.
    static constexpr int LabelTextSize = 3;
    static constexpr int LabelTextDpi = 300;
    // Gap between the handle and a control that would cover it.
    static constexpr float GuiClearance = 5.0f;

    explicit GuideLine(int orientation = Vertical);
    ~GuideLine() override;
    static std::shared_ptr<GuideLine> create();

    int elementType() const override;
    bool tracksModifications() const override;
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    // The line follows its handle at the next update.
    void childControlPointMoved(const Pointer &controlPoint, const Vector2 &position) override;
    bool isLocked() const override { return m_locked; }
    void setLocked(bool locked) override;

    int orientation() const { return m_orientation; }
    const std::shared_ptr<ControlPointVersioned> &handle() const { return m_handle; }
    std::shared_ptr<BasicTextVersioned> label() const;

    void setupHandles(const std::shared_ptr<Texture2D> &texture);
    // Moves the handle there; the line follows.
    void setPosition(const Vector2 &position) override;
    // The handle's x for a vertical line, its y for a horizontal one.
    float linePosition() const;
    void setLinePosition(float value);
    // Creates the label once; an existing label keeps its text.
    void setLabel(const QString &text);
    void updateLabel();

Q_SIGNALS:
    void controlPosChanged();

private:
    // The scene file record stores orientation and lock as read, without the setters.
    template <class Archive, std::same_as<GuideLine> Guide>
    friend void load(Archive &archive, Guide &guide);

    bool isHorizontal() const { return m_orientation == Horizontal; }
    void placeHandleAtViewEdge(const RenderPanel &panel, const DrawContext &context);
    void moveLabelPastEarlierLabels(BasicTextVersioned &text);

    std::shared_ptr<ControlPointVersioned> m_handle;
    int m_orientation;
    bool m_locked = false;
};

} // namespace LibVellum
