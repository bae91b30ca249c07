#pragma once

#include "scene/Sprite.h"

#include <QColor>
#include <QString>

#include <concepts>
#include <cstdint>

namespace cereal {
class access;
}

namespace LibVellum {

class BasicText;

// A short text on the canvas (a measure, a percentage, a guide's name), drawn as a sprite whose
// texture is the text painted into an image. The image is painted again only when the text, its
// size, its resolution, the content scale or the colour changed since the last one. Labels are
// never selected or picked; their owners place and scale them.
class BasicTextVersioned : public Sprite
{
    Q_OBJECT

public:
    // The glyphs are this many points high at a content scale of 1, in an image this many pixels
    // high; the owner's scale sets the size on screen.
    static constexpr int GlyphPointSize = 12;
    static constexpr int LineHeight = 14;

    BasicTextVersioned(const QString &text, quint32 size, qint32 dpi);
    // The live form of a label read from an older scene file.
    explicit BasicTextVersioned(const BasicText &earlier);
    ~BasicTextVersioned() override;

    int elementType() const override;
    bool tracksModifications() const override;
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;

    // The width in pixels of the image that the text is painted into at a content scale: the
    // label's width on screen in device pixels when its owner scales it by the view zoom.
    static int paintedWidth(const QString &text, float contentScale);

    const QString &textString() const { return m_textString; }
    quint32 textSize() const { return m_textSize; }
    qint32 textDpi() const { return m_textDpi; }
    QColor textColor() const { return m_textColor; }
    // The image is painted again at the next update.
    void setText(const QString &text, quint32 size, qint32 dpi);
    void setTextColor(const QColor &color);

private:
    // A scene file load makes the label first and reads its text after; the loaded label
    // paints its text anew.
    friend class cereal::access;
    template <class Archive, std::same_as<BasicTextVersioned> Label>
    friend void load(Archive &archive, Label &label);

    BasicTextVersioned();
    void forgetRendering();
    bool needsRasterizing(float contentScale) const;
    void rasterize(float contentScale);

    QString m_renderedText;
    quint32 m_renderedPixelSize = 0;
    qint32 m_renderedDpi = 0;
    bool m_colorChanged = false;
    QString m_textString;
    quint32 m_textSize = 0;
    qint32 m_textDpi = 0;
    QColor m_textColor = Qt::white;
};

} // namespace LibVellum
