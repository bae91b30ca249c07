#pragma once

#include "scene/Stroke.h"

#include <QPointF>

#include <memory>

namespace LibVellum {

class ControlPointVersioned;
class Texture2D;

// A straight reference line with a handle at each end, laid over a photo by the calibration
// pages. Its two end points define it; the path and the handles follow them every frame, and a
// drag of a handle is announced through signalControlPointMoved().
class CalibrationLine : public Stroke
{
    Q_OBJECT

public:
    static const Vector2 DefaultStartPoint;
    static const Vector2 DefaultEndPoint;

    // For the scene-file reader: no path points, image or handles.
    CalibrationLine();
    // The handles are made by the first invalidate().
    explicit CalibrationLine(const std::shared_ptr<Texture2D> &handleTexture);
    ~CalibrationLine() override;

    int elementType() const override;
    bool tracksModifications() const override;
    // Makes new end handles in place of the former ones.
    void invalidate() override;
    void childControlPointMoved(const Pointer &controlPoint, const Vector2 &position) override;
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;

    Vector2 startPoint() const { return m_startPoint; }
    Vector2 endPoint() const { return m_endPoint; }
    // The path and the handles follow at the next update.
    void setStartPoint(const Vector2 &point) { m_startPoint = point; }
    void setEndPoint(const Vector2 &point) { m_endPoint = point; }
    float length() const;
    const std::shared_ptr<ControlPointVersioned> &startHandle() const { return m_startHandle; }
    const std::shared_ptr<ControlPointVersioned> &endHandle() const { return m_endHandle; }

Q_SIGNALS:
    void signalControlPointMoved(QPointF pos);

private:
    void applyLineSettings();
    std::shared_ptr<ControlPointVersioned> makeHandle(int userData, const Vector2 &position);

    std::shared_ptr<ControlPointVersioned> m_startHandle;
    std::shared_ptr<ControlPointVersioned> m_endHandle;
    Vector2 m_startPoint = DefaultStartPoint;
    Vector2 m_endPoint = DefaultEndPoint;
    std::shared_ptr<Texture2D> m_handleTexture;
    // Set while the line places its own handles: those are no drags.
    bool m_placingHandles = false;
};

} // namespace LibVellum
