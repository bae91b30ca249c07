#pragma once

#include "scene/Stroke.h"

namespace LibVellum {

// The smile curve: five points along the incisal edges of the upper front teeth. Its owner, the
// proportion guide, reads it as the parabola through its points 0, 2 and 4. The first time it is
// shown it is placed once above the proportion guide's handles; later showings leave it where it
// is.
class VirizCurveGuide : public Stroke
{
    Q_OBJECT

public:
    // y = c0 + c1 x + c2 x².
    struct Parabola
    {
        float c0 = 0.0f;
        float c1 = 0.0f;
        float c2 = 0.0f;
    };
    // What a curve that cannot define a parabola stands for: a gentle arc open upwards on screen.
    static constexpr Parabola DefaultParabola{0.0f, 0.0f, -0.0008f};
    static constexpr int PointCount = 5;
    // The smile curve of the lower arch sits at the length handle instead of the movement handle.
    static constexpr int LowerCurveKey = 13;

    VirizCurveGuide();
    ~VirizCurveGuide() override;
    static std::shared_ptr<VirizCurveGuide> fromPath(const Path &path);

    int elementType() const override;
    bool tracksModifications() const override;
    void childControlPointMoved(const Pointer &controlPoint, const Vector2 &position) override;
    bool isLocked() const override { return m_locked; }
    void setLocked(bool locked) override;
    void setActive(bool active, bool recursive) override;

    // The parabola through points 0, 2 and 4; the default one while the curve has fewer than
    // five points or two of those three share an x.
    Parabola parabolaCoefficients() const;
    static Parabola parabolaThrough(const Vector2 &a, const Vector2 &b, const Vector2 &c);

    Vector2 moveHandlePosition() const { return m_moveHandlePosition; }
    void setMoveHandlePosition(const Vector2 &position) { m_moveHandlePosition = position; }
    bool isPositionInitialized() const { return m_positionInitialized; }
    void setPositionInitialized(bool initialized) { m_positionInitialized = initialized; }

    virtual void placeGuide(const Vector2 &position);
    virtual void hideGuide();
    virtual void showGuide();
    virtual void setGuideShown(bool shown);

private:
    void deselectSelf();
    // The one-time placement above the proportion guide of the scene's active content layer.
    void placeAtProportionGuide();

    Vector2 m_moveHandlePosition;
    bool m_locked = false;
    bool m_positionInitialized = false;
};

} // namespace LibVellum
