/*
 * Sets the layout values at construction only; the parent-only constructor leaves a panel that
 * covers the whole canvas.
 */
#include "controllers/PanelLayoutItem.h"

PanelLayoutItem::PanelLayoutItem(QObject *parent)
    : QObject(parent)
{
}

PanelLayoutItem::PanelLayoutItem(float x, float y, float width, float height, QPointF buttonPos, QObject *parent)
    : QObject(parent)
    , m_x(x)
    , m_y(y)
    , m_width(width)
    , m_height(height)
    , m_buttonPos(buttonPos)
{
}
