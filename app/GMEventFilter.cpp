/*
 * Observes the input events of one object and keeps the mouse and touch state it derives from
 * them. The filter is installed only while it is enabled and has an object to watch, so setEnabled
 * and setWatchedObject can be called in either order. eventFilter updates the state and emits the
 * matching signals, leaving touch events to trackTouches, while resetActivity clears what could
 * otherwise stay stuck as pressed.
 */
#include "GMEventFilter.h"

#include "GMLogging.h"

#include <QEvent>
#include <QEventPoint>
#include <QMouseEvent>
#include <QTouchEvent>

GMEventFilter::GMEventFilter(QObject *parent)
    : QObject(parent)
{
}

bool GMEventFilter::isEnabled() const
{
    return m_enabled;
}

void GMEventFilter::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_watchedObject) {
        // Removed in both cases, so that enabling twice does not depend on an earlier
        // installation.
        m_watchedObject->removeEventFilter(this);
        if (enabled)
            m_watchedObject->installEventFilter(this);
    }
    if (!enabled)
        resetActivity();
}

QObject *GMEventFilter::watchedObject() const
{
    return m_watchedObject;
}

void GMEventFilter::setWatchedObject(QObject *object)
{
    if (m_watchedObject) {
        m_watchedObject->removeEventFilter(this);
        // The old object's release event will no longer arrive here, so a button or touch still
        // down is forgotten now.
        resetActivity();
    }
    m_watchedObject = object;
    if (m_watchedObject && m_enabled)
        m_watchedObject->installEventFilter(this);
}

bool GMEventFilter::activeMouse() const
{
    return m_activeMouse;
}

QPoint GMEventFilter::mousePos() const
{
    return m_mousePos;
}

bool GMEventFilter::activeTouches() const
{
    return m_activeTouches;
}

QVariantList GMEventFilter::touchPoints() const
{
    return m_touchPoints;
}

bool GMEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched)
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_activeMouse = true;
        emit activeMouseChanged();
        // The position is relative to the watched object and rounded to whole pixels.
        m_mousePos = static_cast<const QMouseEvent *>(event)->position().toPoint();
        emit mousePosChanged();
        break;
    case QEvent::MouseMove:
        m_mousePos = static_cast<const QMouseEvent *>(event)->position().toPoint();
        emit mousePosChanged();
        break;
    case QEvent::MouseButtonRelease:
        m_mousePos = static_cast<const QMouseEvent *>(event)->position().toPoint();
        m_activeMouse = false;
        emit mousePosChanged();
        emit activeMouseChanged();
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        trackTouches(event);
        break;
    case QEvent::Gesture:
        qCDebug(lcGmr) << "Gesture event intercepted";
        break;
    default:
        break;
    }
    // False lets the event go on to the watched object, whatever was recorded.
    return false;
}

void GMEventFilter::resetActivity()
{
    // The last mouse position is kept, and the signals go out even when nothing was active.
    m_activeMouse = false;
    m_activeTouches = false;
    m_touchPoints.clear();
    emit activeMouseChanged();
    emit activeTouchesChanged();
    emit touchPointsChanged();
}

void GMEventFilter::trackTouches(const QEvent *event)
{
    // The cast holds because eventFilter calls this for the four touch event types only.
    const QList<QEventPoint> &points = static_cast<const QTouchEvent *>(event)->points();
    // A touch end still carries the lifted points, so the touches stay active until an event
    // without points.
    m_activeTouches = !points.isEmpty();
    m_touchPoints.clear();
    for (const QEventPoint &point : points) {
        switch (point.state()) {
        case QEventPoint::State::Pressed:
        case QEventPoint::State::Updated:
        case QEventPoint::State::Stationary:
            m_touchPoints.append(point.position());
            break;
        // Lifted points are left out: when one of two fingers lifts, the list holds one point
        // while the touches stay active.
        default:
            break;
        }
    }
    emit activeTouchesChanged();
    emit touchPointsChanged();
}
