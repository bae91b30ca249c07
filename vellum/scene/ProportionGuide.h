#pragma once

#include "scene/AABB.h"
#include "scene/Stroke.h"
#include "scene/VirizCurveGuide.h"

#include <QList>

#include <concepts>
#include <cstdint>
#include <optional>

namespace LibVellum {

class BasicTextVersioned;
class ControlPointVersioned;
class GuideLine;
class ManipButton;
class Texture2D;

// The ideal widths of the six upper front teeth laid over the photo: from the facial midline
// outwards a central incisor of width w, a lateral of 0.7 w and a canine of 0.49 w per side, so
// that the half width from the midline to the distal edge of a canine is 2.19 w. Seven measure
// lines mark the tooth boundaries from the smile curve up to the tooth length; the handles set
// width, length, height and the curvature of the smile curve.
//
// Every change only marks the guide; the layout runs once in the next frame's update and is the
// only writer of the parts' placement. The guide's own placements of its handles are not drags:
// while it places them it ignores what they report. A frame without a change lays nothing out,
// and the sections are announced only when a layout moved them.
class ProportionGuide : public Stroke
{
    Q_OBJECT
    Q_PROPERTY(float midlineBasePos READ midlineBasePos WRITE setMidlineBasePos NOTIFY midlineBasePosChanged)
    Q_PROPERTY(float centralWidth READ centralWidth WRITE setCentralWidth NOTIFY centralWidthChanged)
    Q_PROPERTY(float guideLength READ guideLength WRITE setGuideLength NOTIFY guideLengthChanged)

public:
    enum HandleId {
        StartHandle = 0,
        EndHandle = 1,
        LengthHandle = 2,
        MovementHandle = 3,
        CurveStartHandle = 4,
        CurveEndHandle = 5,
    };

    static constexpr float LateralRatio = 0.7f;
    static constexpr float CanineRatio = 0.49f;
    static constexpr float HalfWidthPerCentralWidth = 2.19f;
    // Below this the parts collapse onto the midline and the smile curve loses points.
    static constexpr double MinimumHalfWidth = 5.0;
    static constexpr float MovementHandleDrop = 60.0f;
    static constexpr int MeasureLineCount = 7;
    static constexpr int OuterSectionCount = 5;
    static constexpr int LabelTextSize = 4;
    static constexpr int LabelTextDpi = 300;

    // For a guide read from a scene file.
    ProportionGuide();
    explicit ProportionGuide(ElementId midlineGuideId);
    ~ProportionGuide() override;

    int elementType() const override;
    bool tracksModifications() const override;
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    void childControlPointDragStarted(const Pointer &controlPoint) override;
    void childControlPointMoved(const Pointer &controlPoint, const Vector2 &position) override;
    void syncHandleToPoint(int index) override;
    bool isLocked() const override { return m_locked; }
    void setLocked(bool locked) override;
    // Shows or hides the guide itself; its children keep their own flags.
    void setActive(bool active, bool recursive) override;
    // The guide's own drag flag, or a drag of the linked midline.
    bool isDragging() const override;

    void createParts(const std::shared_ptr<Texture2D> &handleTexture,
                     const std::shared_ptr<Texture2D> &movementHandleTexture);
    void createAcceptButton();
    void createLabel();
    void createVirizCurve();
    // Makes the smile curve again from its template at the present half width, as a new guide's
    // first update makes it: its depth is then the same share of the guide's width whatever
    // size the guide had when it was made.
    void remakeVirizCurve();
    void connectControlPoint(const std::shared_ptr<ControlPointVersioned> &handle);
    void UpdateGuideLines();

    float midlineBasePos() const { return m_midlineBasePos.y; }
    void setMidlineBasePos(float y);
    float centralWidth() const;
    void setCentralWidth(float width);
    float guideLength() const;
    void setGuideLength(float value);

    float halfWidth() const { return float(m_halfWidth); }
    void setHalfWidth(double halfWidth);
    float guideLengthValue() const { return float(m_guideLength); }
    void setGuideLengthValue(double length) { m_guideLength = length; }
    Vector2 midlineBasePosition() const { return m_midlineBasePos; }
    void setMidlineBasePosition(const Vector2 &position);
    Vector2 leftEndPosition() const;
    Vector2 rightEndPosition() const;
    Vector2 lengthHandlePosition() const;
    Vector2 movementHandlePosition() const;
    QList<AABB> sectionPositions() const { return m_sectionBounds; }
    VirizCurveGuide::Parabola virizCurveCoefficients() const;
    bool followsVirizCurve() const { return m_followVirizCurve; }
    void setFollowVirizCurve(bool follow);
    bool ignoresVirizCurve() const { return m_ignoreVirizCurve; }
    void setIgnoreVirizCurve(bool ignore);
    bool isLinkedToStrokes() const { return !m_unlinkFromStrokes; }
    void setLinkedToStrokes(bool linked) { m_unlinkFromStrokes = !linked; }
    void setAcceptButtonShown(bool shown);
    bool needsLayout() const { return m_needsLayout; }
    float widthToLengthRatio() const { return m_widthToLengthRatio; }
    ElementId midlineGuideId() const { return m_midlineGuideId; }
    std::shared_ptr<GuideLine> linkedMidlineGuide() const;

    const std::shared_ptr<ControlPointVersioned> &startHandle() const { return m_handleStart; }
    const std::shared_ptr<ControlPointVersioned> &endHandle() const { return m_handleEnd; }
    const std::shared_ptr<ControlPointVersioned> &lengthHandle() const { return m_handleLength; }
    const std::shared_ptr<ControlPointVersioned> &movementHandle() const { return m_handleMovement; }
    const std::shared_ptr<ControlPointVersioned> &curveStartHandle() const
    {
        return m_virizCurveHandleStart;
    }
    const std::shared_ptr<ControlPointVersioned> &curveEndHandle() const
    {
        return m_virizCurveHandleEnd;
    }
    const std::shared_ptr<VirizCurveGuide> &virizCurve() const { return m_virizCurve; }
    const QList<std::shared_ptr<Stroke>> &measureLines() const { return m_measureLines; }
    const std::shared_ptr<Stroke> &centralTopLine() const { return m_centralTopLine; }
    const std::shared_ptr<BasicTextVersioned> &label() const { return m_label; }
    const std::shared_ptr<ManipButton> &acceptButton() const { return m_acceptButton; }

    virtual void hideGuide();
    virtual void showGuide();
    virtual void setGuideShown(bool shown);

Q_SIGNALS:
    void sectionsChanged();
    void midlineBasePosChanged();
    void centralWidthChanged();
    void guideLengthChanged();
    void virizCurveChanged();
    void accepted();
    void lockedChanged(bool locked);

private Q_SLOTS:
    void controlPointDragStarted();
    void controlPointDragFinished();
    void acceptedInternal();
    void activeChangedInternal(bool active);

private:
    // The scene file record stores the parts and positions as they stand, and the load brings
    // older records to the current form without the setters.
    template <class Archive, std::same_as<ProportionGuide> Guide>
    friend void save(Archive &archive, const Guide &guide, std::uint32_t version);
    template <class Archive, std::same_as<ProportionGuide> Guide>
    friend void load(Archive &archive, Guide &guide, std::uint32_t version);

    std::shared_ptr<ControlPointVersioned> createHandle(int userData,
                                                        const std::shared_ptr<Texture2D> &texture);
    std::shared_ptr<Stroke> createMeasureLine(const Vector2 &a, const Vector2 &b);
    // The midline base's x taken from the linked midline guide, when there is one.
    void followMidline();
    void moveSmileCurveEnd(ControlPointVersioned &handle, bool start);
    void moveMovementHandleBelowBase();
    void setLabelShown(bool shown);
    bool isWidthOrLengthHandle(const QObject *sender) const;
    std::optional<float> midlineHandleX() const;
    static bool sameSections(const QList<AABB> &a, const QList<AABB> &b);
    static QString percentageText(double percentage);

    std::shared_ptr<ControlPointVersioned> m_handleStart;
    std::shared_ptr<ControlPointVersioned> m_handleEnd;
    std::shared_ptr<ControlPointVersioned> m_handleLength;
    std::shared_ptr<ControlPointVersioned> m_handleMovement;
    std::shared_ptr<VirizCurveGuide> m_virizCurve;
    std::shared_ptr<ControlPointVersioned> m_virizCurveHandleStart;
    std::shared_ptr<ControlPointVersioned> m_virizCurveHandleEnd;
    QList<std::shared_ptr<Stroke>> m_measureLines;
    std::shared_ptr<Stroke> m_centralTopLine;
    QList<AABB> m_sectionBounds;
    double m_guideLength = 200.0;
    Vector2 m_lengthHandleLastPos;
    Vector2 m_moveHandleStart;
    Vector2 m_midlineBasePos;
    double m_halfWidth = 300.0;
    float m_labelBaseScale = -1.0f;
    bool m_locked = false;
    bool m_needsLayout = false;
    float m_widthToLengthRatio = 0.8f;
    bool m_ignoreVirizCurve = false;
    bool m_unlinkFromStrokes = false;
    bool m_followVirizCurve = true;
    ElementId m_midlineGuideId = 0;
    mutable std::weak_ptr<GuideLine> m_midlineGuide;
    std::shared_ptr<BasicTextVersioned> m_label;
    std::shared_ptr<ManipButton> m_acceptButton;
    // Set while the guide places its own handles.
    bool m_placingHandles = false;
    // The x of the linked midline's handle that the last layout followed.
    std::optional<float> m_laidOutMidlineX;
};

} // namespace LibVellum
