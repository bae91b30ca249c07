/*
 * Each setter stores its value and calls refresh(), which asks iconUrl() for a file and writes its
 * URL to the target. Until componentComplete() has run, refresh() does nothing, so the first
 * values set in QML lead to one rendering instead of several. iconUrl() turns size and ratios into
 * pixels, looks for a cached PNG and renders the SVG only if there is none. The helpers share one
 * renderer and the folder paths.
 */
#include "QQmlSvgIconHelper.h"

#include "GMLogging.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSize>
#include <QSvgRenderer>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

// What every helper of the process shares, fixed when the first helper is made.
struct SharedIconState
{
    // The icons' folder: the program's own.
    const QString basePath = QCoreApplication::applicationDirPath();
    const QString cachePath =
        QDir::homePath() + QStringLiteral("/.CachedSvgIcon/") + QCoreApplication::applicationName();
    QSvgRenderer renderer;
};

// Built on the first call, which needs the application object to exist because the program's
// folder is asked from it.
SharedIconState &sharedIconState()
{
    static SharedIconState state;
    return state;
}

// An edge of size × ratio, truncated; 0 when that is not a usable image edge.
int iconImageEdge(int size, double ratio)
{
    const double edge = std::trunc(size * ratio);
    // 15 × 1.25 = 18.75 gives 18, and 1 × 0.5 gives 0. NaN fails the first comparison, and the
    // upper bound keeps the cast to int defined.
    return edge >= 1 && edge <= std::numeric_limits<int>::max() ? int(edge) : 0;
}

// Hashing turns an icon path with slashes into one flat file name. Red at 24 by 48 pixels ends the
// key with "?color=#ff0000&width=24&height=48".
QString iconCacheFilePath(const QString &icon, const QColor &color, const QSize &imageSize)
{
    const QString key = icon + QStringLiteral("?color=")
        + (color.isValid() ? color.name(QColor::HexRgb) : QStringLiteral("none")) + QStringLiteral("&width=")
        + QString::number(imageSize.width()) + QStringLiteral("&height=") + QString::number(imageSize.height());
    const QByteArray digest = QCryptographicHash::hash(key.toLocal8Bit(), QCryptographicHash::Md5).toHex();
    return sharedIconState().cachePath + u'/' + QString::fromLatin1(digest) + QStringLiteral(".png");
}

// Every pixel takes the colour's red, green and blue and keeps its own alpha.
void tintIcon(QImage &image, const QColor &color)
{
    // Needs 32-bit pixels whose colours are not premultiplied by alpha, as in Format_ARGB32: red
    // turns 0x80123456 into 0x80ff0000.
    const QRgb rgb = color.rgb() & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = (line[x] & ~RGB_MASK) | rgb;
    }
}

bool saveIconPng(const QImage &image, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // Written whole or not at all: the cache never replaces a file, so a torn one would stay.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

} // namespace

QQmlSvgIconHelper::QQmlSvgIconHelper(QObject *parent)
    : QObject(parent)
{
    sharedIconState();
}

int QQmlSvgIconHelper::size() const
{
    return m_size;
}

double QQmlSvgIconHelper::verticalRatio() const
{
    return m_verticalRatio;
}

double QQmlSvgIconHelper::horizontalRatio() const
{
    return m_horizontalRatio;
}

QColor QQmlSvgIconHelper::color() const
{
    return m_color;
}

QString QQmlSvgIconHelper::icon() const
{
    return m_icon;
}

// The target is written before the signal goes out, so listeners already find the new URL there.
// The other property setters keep this order.
void QQmlSvgIconHelper::setSize(int size)
{
    if (size == m_size)
        return;
    m_size = size;
    refresh();
    emit sizeChanged();
}

// A NaN ratio never equals the stored one, so setting it always refreshes.
void QQmlSvgIconHelper::setVerticalRatio(double ratio)
{
    if (ratio == m_verticalRatio)
        return;
    m_verticalRatio = ratio;
    refresh();
    emit verticalRatioChanged();
}

void QQmlSvgIconHelper::setHorizontalRatio(double ratio)
{
    if (ratio == m_horizontalRatio)
        return;
    m_horizontalRatio = ratio;
    refresh();
    emit horizontalRatioChanged();
}

void QQmlSvgIconHelper::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    refresh();
    emit colorChanged();
}

void QQmlSvgIconHelper::setIcon(const QString &icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    refresh();
    emit iconChanged();
}

// A target given before completion is only stored; componentComplete() then brings the first
// write.
void QQmlSvgIconHelper::setTarget(const QQmlProperty &target)
{
    m_target = target;
    refresh();
}

void QQmlSvgIconHelper::classBegin()
{
    m_ready = false;
}

void QQmlSvgIconHelper::componentComplete()
{
    m_ready = true;
    refresh();
}

void QQmlSvgIconHelper::refresh()
{
    if (!m_ready)
        return;
    const QUrl url = iconUrl();
    // Written also when empty, so that incomplete inputs clear the image.
    if (m_target.isValid() && m_target.isWritable())
        m_target.write(url);
}

QUrl QQmlSvgIconHelper::iconUrl() const
{
    // The ratios are tested as !(ratio > 0) so that NaN is refused as well.
    if (m_icon.isEmpty() || m_size <= 0 || !(m_horizontalRatio > 0) || !(m_verticalRatio > 0))
        return {};
    const int width = iconImageEdge(m_size, m_horizontalRatio);
    const int height = iconImageEdge(m_size, m_verticalRatio);
    if (width == 0 || height == 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    // The image is null when its memory cannot be had, and then a cached file is not looked for
    // either.
    if (image.isNull()) {
        qCWarning(lcGmr) << "No memory for an icon of" << width << "x" << height << "pixels:" << m_icon;
        return {};
    }

    const QString cacheFile = iconCacheFilePath(m_icon, m_color, image.size());
    if (QFile::exists(cacheFile))
        return QUrl::fromLocalFile(cacheFile);

    SharedIconState &state = sharedIconState();
    const QString source = state.basePath + u'/' + m_icon + QStringLiteral(".svg");
    if (!QFile::exists(source)) {
        qCWarning(lcGmr) << ">>> QmlSvgIconHelper : Can't render" << source << ", no such file !";
        return {};
    }
    // Each load replaces the icon the shared renderer held, so rendering has to follow before
    // another load. An SVG that fails here leaves no cache file and is tried again at the next
    // refresh.
    if (!state.renderer.load(source) || !state.renderer.isValid())
        return {};
    // A new QImage has undefined pixels, which would show wherever the icon paints nothing.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is tinted and saved.
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Scales the icon to the whole image, so unequal ratios stretch it.
        state.renderer.render(&painter);
    }
    // The default colour is fully transparent and leaves the icon its own colours.
    if (m_color.isValid() && m_color.alpha() > 0)
        tintIcon(image, m_color);
    if (!saveIconPng(image, cacheFile)) {
        qCWarning(lcGmr) << "The icon cache file could not be written:" << cacheFile;
        return {};
    }
    return QUrl::fromLocalFile(cacheFile);
}
