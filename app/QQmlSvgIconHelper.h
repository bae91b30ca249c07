#pragma once

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QQmlProperty>
#include <QQmlPropertyValueSource>
#include <QString>

class QUrl;

// Placed on an image's source, it renders an SVG icon of the application's folder at a size and
// in a colour, keeps the result as a PNG in a per-user disk cache, and writes that file's URL to
// the source. One SVG thus serves tinted icons of any size without rendering them at every
// start. A cached PNG is used as it is, even when its SVG changed since.
class QQmlSvgIconHelper : public QObject, public QQmlParserStatus, public QQmlPropertyValueSource
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus QQmlPropertyValueSource)
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(double verticalRatio READ verticalRatio WRITE setVerticalRatio NOTIFY verticalRatioChanged)
    Q_PROPERTY(double horizontalRatio READ horizontalRatio WRITE setHorizontalRatio NOTIFY horizontalRatioChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The icon's path below the application's folder, without ".svg".
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)

public:
    explicit QQmlSvgIconHelper(QObject *parent = nullptr);

    int size() const;
    double verticalRatio() const;
    double horizontalRatio() const;
    QColor color() const;
    QString icon() const;

    void setSize(int size);
    void setVerticalRatio(double ratio);
    void setHorizontalRatio(double ratio);
    void setColor(const QColor &color);
    void setIcon(const QString &icon);

    void setTarget(const QQmlProperty &target) override;
    void classBegin() override;
    void componentComplete() override;

signals:
    void sizeChanged();
    void verticalRatioChanged();
    void horizontalRatioChanged();
    void colorChanged();
    void iconChanged();

private:
    // Writes the URL of the icon's PNG for the present inputs to the target, rendering and
    // caching the PNG when it is not cached yet; an empty URL when there is none.
    void refresh();
    QUrl iconUrl() const;

    int m_size = 0;
    bool m_ready = false;
    double m_verticalRatio = 1.0;
    double m_horizontalRatio = 1.0;
    QColor m_color = Qt::transparent;
    QString m_icon;
    QQmlProperty m_target;
};
