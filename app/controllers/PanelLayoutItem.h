#pragma once

#include <QObject>
#include <QPointF>

// One render panel's place on the export page's canvas, as fractions of the canvas: left edge,
// vertical offset, width and height, and where a button of the panel would sit.
class PanelLayoutItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float x READ x CONSTANT)
    Q_PROPERTY(float y READ y CONSTANT)
    Q_PROPERTY(float width READ width CONSTANT)
    Q_PROPERTY(float height READ height CONSTANT)
    Q_PROPERTY(QPointF buttonPos READ buttonPos CONSTANT)

public:
    explicit PanelLayoutItem(QObject *parent = nullptr);
    PanelLayoutItem(float x, float y, float width, float height, QPointF buttonPos, QObject *parent);

    float x() const { return m_x; }
    float y() const { return m_y; }
    float width() const { return m_width; }
    float height() const { return m_height; }
    QPointF buttonPos() const { return m_buttonPos; }

private:
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_width = 1.0f;
    float m_height = 1.0f;
    QPointF m_buttonPos;
};
