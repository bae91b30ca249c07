#include "scene/Stroke.h"

namespace LibVellum {

Stroke::Stroke()
    : m_path(std::make_shared<Path>())
{
}

int Stroke::elementType() const
{
    return StrokeType;
}

AABB Stroke::localBounds() const
{
    const AABB pathBox = m_path->boundingBox();
    Vector2 first;
    Vector2 second;
    Matrix4::transformPoint(pathBox.center - pathBox.offset, worldMatrix(), first);
    Matrix4::transformPoint(pathBox.center + pathBox.offset, worldMatrix(), second);
    AABB box;
    box.valid = true;
    box.center = (first + second) * 0.5f;
    box.offset = (second - first) * 0.5f;
    return box;
}

void Stroke::updateGeometry()
{
}

void Stroke::setUserTag(const QString &tag)
{
    if (tag == m_toothTag)
        return;
    m_toothTag = tag;
    Q_EMIT userTagChanged();
}

} // namespace LibVellum
