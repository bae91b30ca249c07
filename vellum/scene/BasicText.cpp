/*
 * Keeps the stored label values and paints nothing; its element type is the one BasicTextVersioned
 * also reports.
 */
#include "scene/BasicText.h"

namespace LibVellum {

BasicText::BasicText() = default;

BasicText::~BasicText() = default;

int BasicText::elementType() const
{
    return BasicTextType;
}

bool BasicText::tracksModifications() const
{
    return true;
}

void BasicText::setText(const QString &text, quint32 size, qint32 dpi)
{
    m_textString = text;
    m_textSize = size;
    m_textDpi = dpi;
}

} // namespace LibVellum
