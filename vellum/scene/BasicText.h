#pragma once

#include "scene/Sprite.h"

#include <QString>

namespace LibVellum {

// The label of older scene files: its text, size and resolution as stored, drawn as a plain
// sprite. The loaders of its owners turn it into a BasicTextVersioned.
class BasicText : public Sprite
{
    Q_OBJECT

public:
    BasicText();
    ~BasicText() override;

    int elementType() const override;
    bool tracksModifications() const override;

    const QString &textString() const { return m_textString; }
    quint32 textSize() const { return m_textSize; }
    qint32 textDpi() const { return m_textDpi; }
    void setText(const QString &text, quint32 size, qint32 dpi);

private:
    QString m_textString;
    quint32 m_textSize = 0;
    qint32 m_textDpi = 0;
};

} // namespace LibVellum
