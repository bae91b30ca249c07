#pragma once

#include "scene/Stroke.h"

#include <QList>
#include <QPointF>

#include <array>
#include <memory>

namespace LibVellum {

class BasicTextVersioned;
class ControlPointVersioned;
class ManipButton;
class Texture2D;

// The on-canvas caliper of the measure tool: two end handles, a bar beside the line between
// them and, as a ruler, millimetre ticks with numbers every 5 mm (or fewer numbers where those
// would run into each other) and a button that turns the span into a ruler dimension. The length
// factor says how many millimetres one scene unit is.
//
// The handles keep their historical names: the "second" handle (user data 0) starts on the
// left, the "first" (user data 1) on the right. The caliper lays its parts out itself and is
// never part of the document.
class ScaleCaliper : public Stroke
{
    Q_OBJECT

public:
    // More ticks than this between the handles are not drawn and not numbered: a very short
    // reference line makes the factor huge, and millions of ticks would stall every frame.
    static constexpr int MaximumTickCount = 2000;
    static const QString AddMeasureImage;
    static const QString ButtonImage;
    static const QString ButtonPressedImage;

    // mode 1: a ruler with ticks, tick numbers and the add button; else a plain caliper. A
    // minimum length of 0 or less turns off the length rule and the length text.
    ScaleCaliper(int mode, float minimumLength);
    ~ScaleCaliper() override;

    int elementType() const override;
    bool tracksModifications() const override;

    // Called once after construction: the handles with images A and B and their anchors, the
    // hidden label handle with image C, the length label and the add button.
    void buildParts(const std::shared_ptr<Texture2D> &textureA, const std::shared_ptr<Texture2D> &textureB,
                    const std::shared_ptr<Texture2D> &textureC, const Vector2 &anchorA,
                    const Vector2 &anchorB);
    double lengthFactor() const { return m_lengthFactor; }
    void setLength(double millimetresPerUnit) { m_lengthFactor = millimetresPerUnit; }
    // Places a handle without reporting a drag; with notify the length rule and the turning of
    // the handles follow, as after a drag, but handlesMoved() is not emitted.
    void moveFirstHandle(const Vector2 &p, bool notify);
    void moveSecondHandle(const Vector2 &p, bool notify);
    Vector2 firstHandlePosition() const;
    Vector2 secondHandlePosition() const;

    int mode() const { return m_mode; }
    float minimumLength() const { return m_minimumLength; }
    bool isLaidOut() const { return m_laidOut; }
    const std::shared_ptr<ControlPointVersioned> &firstHandle() const { return m_firstHandle; }
    const std::shared_ptr<ControlPointVersioned> &secondHandle() const { return m_secondHandle; }
    const std::shared_ptr<ControlPointVersioned> &labelHandle() const { return m_labelHandle; }
    const std::shared_ptr<ManipButton> &addButton() const { return m_addButton; }
    const std::shared_ptr<BasicTextVersioned> &label() const { return m_label; }
    const QList<std::shared_ptr<BasicTextVersioned>> &tickLabels() const { return m_tickLabels; }
    int tickCount() const { return m_tickCount; }
    bool hasHalfTicks() const { return m_halfTicks; }
    // False while there are more ticks than MaximumTickCount.
    bool showsTicks() const { return m_ticksShown; }

    void childControlPointDragStarted(const Pointer &controlPoint) override;
    void childControlPointMoved(const Pointer &controlPoint, const Vector2 &position) override;
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    void prepareResources(const std::shared_ptr<RenderPanel> &panel) override;
    void render(RenderBuffer *buffer) override;

    // Dragging the bar moves both handles.
    bool acceptsInput() const override;
    bool touchBegan(const TouchPoint &touch, ToolManager *manager) override;
    bool touchMoved(const TouchPoint &touch, ToolManager *manager) override;
    bool touchEnded(const TouchPoint &touch, ToolManager *manager) override;
    bool touchCancelled(const TouchPoint &touch, ToolManager *manager) override;
    bool mousePressed(const MouseInputEvent &event, ToolManager *manager) override;
    bool mouseReleased(const MouseInputEvent &event, ToolManager *manager) override;
    bool mouseMoved(const MouseInputEvent &event, ToolManager *manager) override;

Q_SIGNALS:
    // A handle or the whole caliper was dragged; p1 is the second handle's position, p2 the
    // first's.
    void handlesMoved(QPointF p1, QPointF p2);

public Q_SLOTS:
    // Puts a ruler dimension over the current span into the measures layer, as one undo step.
    void addDimension();
    void setAddButtonShown(bool shown);

private:
    enum TickKind { LongTick = 0, LongestTick = 1, ShortTick = 2 };

    void makeTickStrokes();
    // The length rule, the length text and the turn of the handles after `moved` moved while
    // `fixed` stayed.
    void followHandleMove(ControlPointVersioned &fixed, ControlPointVersioned &moved);
    void layOutOnce(const DrawContext &context);
    void layOutTicks(const Vector2 &a, const Vector2 &b, float zoom);
    // Every how many ticks a number stands, with ticks this many device pixels apart.
    int tickLabelStep(float pixelsPerTick) const;
    void dragBodyTo(const Vector2 &scenePoint);
    float barRadius() const;

    bool m_laidOut = false;
    std::shared_ptr<ControlPointVersioned> m_secondHandle;
    std::shared_ptr<ControlPointVersioned> m_firstHandle;
    std::shared_ptr<ControlPointVersioned> m_labelHandle;
    std::shared_ptr<ManipButton> m_addButton;
    std::array<std::shared_ptr<Stroke>, 3> m_tickStrokes;
    QList<std::shared_ptr<BasicTextVersioned>> m_tickLabels;
    int m_tickCount = 0;
    Vector2 m_tickDirection;
    Vector2 m_tickNormal;
    bool m_halfTicks = false;
    bool m_ticksShown = true;
    int m_mode;
    float m_minimumLength;
    std::shared_ptr<BasicTextVersioned> m_label;
    double m_lengthFactor = 1.0;
    float m_contentScale = 1.0f;
    float m_viewZoom = 1.0f;
    Vector2 m_dragPoint;
    int m_activeTouch = 0;
    // Set while the caliper places or turns its own handles: those are no drags.
    bool m_placingHandles = false;
};

} // namespace LibVellum
