#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTest>

#include <functional>
#include <memory>

// Colours seen in a grab match within a few steps per channel: antialiasing and blending differ
// slightly between drivers.
inline bool nearColour(const QColor &seen, const QColor &expected, int tolerance = 12)
{
    return qAbs(seen.red() - expected.red()) <= tolerance && qAbs(seen.green() - expected.green()) <= tolerance
           && qAbs(seen.blue() - expected.blue()) <= tolerance;
}

inline QByteArray describeColour(const QPoint &point, const QColor &seen, const QColor &expected)
{
    return QStringLiteral("at (%1, %2) saw %3, expected %4")
        .arg(point.x())
        .arg(point.y())
        .arg(seen.name(), expected.name())
        .toUtf8();
}

// Whether some pixel of the rectangle has the colour: text is drawn in its colour somewhere
// inside its box, wherever the font puts its strokes.
inline bool rectHolds(const QImage &image, const QRect &rect, const QColor &colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (nearColour(image.pixelColor(x, y), colour, 16))
                return true;
        }
    }
    return false;
}

// The item's box in scene units, as a grab of the scene sees it.
inline QRect sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

// The item of that name below item. Views keep their delegates and popups their contents as
// visual children only, so the search follows the visual tree.
inline QQuickItem *findVisualItem(QQuickItem *item, const QString &objectName)
{
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findVisualItem(child, objectName))
            return found;
    }
    return nullptr;
}

// A QML scene shown in an OpenGL window, grabbed in scene units.
class ScreenshotView
{
public:
    // False when the document does not load or the window is not drawn by OpenGL. prepare sees
    // the engine before the document loads.
    bool show(const QUrl &source, const std::function<void(QQmlEngine *)> &prepare = {})
    {
        m_view = std::make_unique<QQuickView>();
        if (prepare)
            prepare(m_view->engine());
        m_view->setSource(source);
        if (m_view->status() != QQuickView::Ready) {
            qWarning() << m_view->errors();
            return false;
        }
        m_view->show();
        return QTest::qWaitForWindowExposed(m_view.get())
               && m_view->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
    }

    // Physical pixels scaled to scene units, in which the tests place their points.
    QImage grab() const { return m_view->grabWindow().scaled(m_view->size()); }

    // A point of the named item at a fraction of its width and height; (-1, -1) without one.
    QPoint pointIn(const QString &objectName, double fx, double fy) const
    {
        const QQuickItem *item = findVisualItem(m_view->rootObject(), objectName);
        if (!item)
            return {-1, -1};
        return item->mapToScene(QPointF(item->width() * fx, item->height() * fy)).toPoint();
    }

    QQuickView *view() const { return m_view.get(); }

private:
    std::unique_ptr<QQuickView> m_view;
};
