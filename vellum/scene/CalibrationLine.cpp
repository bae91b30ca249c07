/*
 * Keeps a two-point stroke and its two handles in step with a pair of stored end points. Those
 * points are the one source of truth: setters and handle drags change them, and Update() copies
 * them to the path and the handles. Since moving a handle can report back to the line, a flag
 * marks the line's own placements.
 */
#include "scene/CalibrationLine.h"

#include "scene/ControlPointVersioned.h"

#include <QScopedValueRollback>

namespace LibVellum {

const Vector2 CalibrationLine::DefaultStartPoint(-300.0f, 0.0f);
const Vector2 CalibrationLine::DefaultEndPoint(300.0f, 0.0f);

CalibrationLine::CalibrationLine() : Stroke(2)
{
    applyLineSettings();
}

CalibrationLine::CalibrationLine(const std::shared_ptr<Texture2D> &handleTexture)
    : Stroke(2), m_handleTexture(handleTexture)
{
    applyLineSettings();
    appendPathPoint(m_startPoint);
    appendPathPoint(m_endPoint);
    setSelectable(false, true);
    updateGeometry();
}

CalibrationLine::~CalibrationLine() = default;

void CalibrationLine::applyLineSettings()
{
    setSizeMode(ScreenSize);
    setBrushColor(Color4ub(103, 253, 247, 128));
    setBrushRadius(2.0f);
}

int CalibrationLine::elementType() const
{
    return CalibrationLineType;
}

bool CalibrationLine::tracksModifications() const
{
    return false;
}

// Measured from the stored end points, not the path, so it is current right after a setter. The
// default points give 600.
float CalibrationLine::length() const
{
    return Vector2::distance(m_startPoint, m_endPoint);
}

// The parent link comes from weak_from_this(), which is empty until a shared pointer owns the
// line, so this cannot serve the constructors. Callers set m_placingHandles first, because the
// position is set after the parent.
std::shared_ptr<ControlPointVersioned> CalibrationLine::makeHandle(int userData, const Vector2 &position)
{
    auto handle = std::make_shared<ControlPointVersioned>(userData);
    handle->setColor(Color4ub::White);
    handle->setTexture(m_handleTexture);
    handle->setParent(weak_from_this(), true);
    handle->setPosition(position);
    handle->setUniformScale(1.0f);
    handle->setDrawSpace(SceneSpace);
    return handle;
}

void CalibrationLine::invalidate()
{
    // The former value returns on every way out of the scope, so a nested placement does not end
    // the outer one early.
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    for (const auto &former : {m_startHandle, m_endHandle}) {
        if (former)
            removeChild(former);
    }
    setSelectable(false, true);
    m_startHandle = makeHandle(0, m_startPoint);
    m_endHandle = makeHandle(1, m_endPoint);
    setSelectable(false, true);
    updateGeometry();
}

void CalibrationLine::childControlPointMoved(const Pointer &controlPoint, const Vector2 &position)
{
    if (m_placingHandles)
        return;
    // Handles are told apart by identity. Any other child changes nothing and emits no signal.
    if (controlPoint == m_startHandle)
        m_startPoint = position;
    else if (controlPoint == m_endHandle)
        m_endPoint = position;
    else
        return;
    Q_EMIT signalControlPointMoved(QPointF(position.x, position.y));
}

void CalibrationLine::Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context)
{
    Stroke::Update(panel, context);
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    // A line from the default constructor starts without path points, so indices 0 and 1 may not
    // exist yet.
    if (path()->pointCount() >= 2) {
        setPathPoint(0, m_startPoint);
        setPathPoint(1, m_endPoint);
    }
    if (m_startHandle) {
        m_startHandle->setPosition(m_startPoint);
        m_startHandle->Update(panel, context);
    }
    if (m_endHandle) {
        m_endHandle->setPosition(m_endPoint);
        m_endHandle->Update(panel, context);
    }
}

} // namespace LibVellum
