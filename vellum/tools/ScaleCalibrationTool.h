#pragma once

#include "scene/Vector2.h"
#include "tools/AbstractTool.h"

#include <QPointF>

#include <memory>

namespace LibVellum {

class ScaleCaliper;
class ToolManager;

// The "Measure" tool. While active it keeps one scale caliper in the measures layer of the
// active content layer: in mode 0 it calibrates the photo's scale (the view controllers read its
// ends as the scale points), in mode 1 it is a ruler that can add dimensions. The tool takes no
// input itself: the caliper's handles and button do.
class ScaleCalibrationTool : public AbstractTool
{
    Q_OBJECT

public:
    enum Mode { ScaleMode = 0, RulerMode = 1 };

    ScaleCalibrationTool(const QString &name, ToolManager *manager);
    ~ScaleCalibrationTool() override;

    int toolType() const override;
    bool isMeasureTool() const override;
    void activate() override;
    void deactivate() override;
    virtual void createCaliper();
    virtual void removeCaliper();

    int caliperMode() const { return m_mode; }
    // Another mode while a caliper exists replaces it by one of the new mode.
    void setCaliperMode(int mode);
    // These apply to the next caliper; an existing one keeps its values.
    void setCaliperKey(qint32 key) { m_caliperKey = key; }
    void setCaliperLength(double length) { m_caliperLength = float(length); }
    void setDefaultHandlePositions(const Vector2 &point1, const Vector2 &point2);

    // The ends of the caliper as scale points 1 and 2; the default positions while there is no
    // caliper.
    Vector2 firstScalePoint() const;
    Vector2 secondScalePoint() const;
    const std::shared_ptr<ScaleCaliper> &caliper() const { return m_caliper; }

    void contextActionTriggered(int index) override;
    void touchesBegan(const TouchPointList &touches) override;
    void touchesMoved(const TouchPointList &touches) override;
    void touchesEnded(const TouchPointList &touches) override;
    void touchesCancelled(const TouchPointList &touches) override;

private:
    void rememberHandlePositions(QPointF p1, QPointF p2);

    std::shared_ptr<ScaleCaliper> m_caliper;
    int m_mode = ScaleMode;
    qint32 m_caliperKey = 0;
    float m_caliperLength = 1.0f;
    Vector2 m_defaultPoint1;
    Vector2 m_defaultPoint2;
    Vector2 m_rememberedPoint1;
    Vector2 m_rememberedPoint2;
};

} // namespace LibVellum
