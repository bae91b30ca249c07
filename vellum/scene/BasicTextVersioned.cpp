/*
 * Paints a label's text into an image and hands it to the sprite as its texture. The setters only
 * store values; the work waits for Update(), which compares them with the record of the last
 * painting and calls rasterize() on a difference. Painting and width measurement share
 * labelFont(), so owners can know a label's width before it has a texture.
 */
#include "scene/BasicTextVersioned.h"

#include "render/GraphicsDevice.h"
#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "scene/BasicText.h"
#include "tools/DrawContext.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace LibVellum {

namespace {

// The device's scale, which the canvas keeps equal to the draw context's; before a device
// exists, the context's own.
float deviceContentScale(float contextScale)
{
    if (const GraphicsDevice *device = GraphicsDevice::instance())
        return device->contentScale();
    return contextScale;
}

QFont labelFont(float contentScale)
{
    QFont font(QStringLiteral("Helvetica Neue"));
    // The size is cut to whole points: a scale of 1.5 gives 18, and 1.3 gives 15 from 15.6. The
    // lower bound of 1 is there because Qt rejects point sizes of zero or less.
    font.setPointSize(std::max(1, int(contentScale * float(BasicTextVersioned::GlyphPointSize))));
    return font;
}

} // namespace

BasicTextVersioned::BasicTextVersioned()
{
    anchorBottomLeft();
    setSelectable(false, true);
    setPickable(false);
}

BasicTextVersioned::BasicTextVersioned(const QString &text, quint32 size, qint32 dpi)
    : BasicTextVersioned()
{
    setText(text, size, dpi);
}

// Takes over the label data, the sprite size and the active flag, but no texture. The record of
// the last painting is still empty, so the first Update() paints any text that is not empty. The
// colour starts as the default white.
BasicTextVersioned::BasicTextVersioned(const BasicText &earlier)
    : BasicTextVersioned()
{
    m_textString = earlier.textString();
    m_textSize = earlier.textSize();
    m_textDpi = earlier.textDpi();
    setSize(earlier.width(), earlier.height());
    setActive(earlier.isActive(), true);
}

BasicTextVersioned::~BasicTextVersioned() = default;

int BasicTextVersioned::elementType() const
{
    return BasicTextType;
}

bool BasicTextVersioned::tracksModifications() const
{
    return true;
}

void BasicTextVersioned::setText(const QString &text, quint32 size, qint32 dpi)
{
    m_textString = text;
    m_textSize = size;
    m_textDpi = dpi;
}

// Drops the texture together with the record of what it showed. If the record stayed, a label
// loaded with the same text, size and resolution would pass for painted and have no texture.
void BasicTextVersioned::forgetRendering()
{
    releaseTexture();
    m_renderedText.clear();
    m_renderedPixelSize = 0;
    m_renderedDpi = 0;
}

// Owners set the colour at every layout; only a new colour paints the text again.
void BasicTextVersioned::setTextColor(const QColor &color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    m_colorChanged = true;
}

bool BasicTextVersioned::needsRasterizing(float contentScale) const
{
    return m_renderedText != m_textString
        || float(m_textSize) * contentScale != float(m_renderedPixelSize)
        || m_textDpi != m_renderedDpi || m_colorChanged;
}

void BasicTextVersioned::Update(const std::shared_ptr<const RenderPanel> &panel,
                                const DrawContext *context)
{
    // Without a context the comparison assumes a scale of 1.
    const float contentScale = context ? context->contentScaleFactor() : 1.0f;
    if (needsRasterizing(contentScale)) {
        m_renderedText = m_textString;
        m_renderedPixelSize = quint32(float(m_textSize) * contentScale);
        m_renderedDpi = m_textDpi;
        rasterize(deviceContentScale(contentScale));
        // The colour has no copy in the record, only this flag, so it is cleared once the new
        // colour has been painted.
        m_colorChanged = false;
    }
    // The base update comes last, so it already finds the new texture in the same pass.
    Sprite::Update(panel, context);
}

// Uses the same font and measurement as rasterize(), so the result is exactly the texture's width
// at that scale.
int BasicTextVersioned::paintedWidth(const QString &text, float contentScale)
{
    return QFontMetrics(labelFont(contentScale)).boundingRect(text).width();
}

// The glyph size follows the content scale alone; the stored size and resolution only decide
// when to paint again.
void BasicTextVersioned::rasterize(float contentScale)
{
    const QFont font = labelFont(contentScale);
    const int width = paintedWidth(m_renderedText, contentScale);
    const int height = int(contentScale * float(LineHeight));

    // An empty text gives an empty image, which replaces the previous text all the same.
    QImage image(width, height, QImage::Format_RGBA8888);
    // A painter cannot work on a null image, which a zero width gives.
    if (!image.isNull()) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
        painter.setFont(font);
        painter.setPen(m_textColor);
        painter.setBrush(m_textColor);
        painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, m_renderedText);
    }
    setTexture(Texture2D::fromPixels(GL_RGBA, image.constBits(), width, height, FilterLinear,
                                     WrapClampToEdge));
}

} // namespace LibVellum
