#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QVariantList>

// Watches the mouse and touch input of another object, normally the main window, without taking
// any of it, and publishes whether a button is down, where the mouse is, and where the touch
// points are, in the watched object's coordinates. The presenter mode's touch visualiser draws
// from these.
class GMEventFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QObject *watchedObject READ watchedObject WRITE setWatchedObject NOTIFY watchedObjectChanged)
    Q_PROPERTY(bool activeMouse READ activeMouse NOTIFY activeMouseChanged)
    Q_PROPERTY(QPoint mousePos READ mousePos NOTIFY mousePosChanged)
    Q_PROPERTY(bool activeTouches READ activeTouches NOTIFY activeTouchesChanged)
    Q_PROPERTY(QVariantList touchPoints READ touchPoints NOTIFY touchPointsChanged)

public:
    explicit GMEventFilter(QObject *parent = nullptr);

    bool isEnabled() const;
    // Disabling forgets the pressed button and the touches at once.
    void setEnabled(bool enabled);

    QObject *watchedObject() const;
    void setWatchedObject(QObject *object);

    bool activeMouse() const;
    QPoint mousePos() const;
    bool activeTouches() const;
    // The points that are down, as QPointF, in the order of the last touch event.
    QVariantList touchPoints() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void enabledChanged();
    void watchedObjectChanged();
    void activeMouseChanged();
    void mousePosChanged();
    void activeTouchesChanged();
    void touchPointsChanged();

private:
    void resetActivity();
    void trackTouches(const QEvent *event);

    bool m_enabled = false;
    QPointer<QObject> m_watchedObject;
    bool m_activeMouse = false;
    QPoint m_mousePos;
    bool m_activeTouches = false;
    QVariantList m_touchPoints;
};
