#include "tools/MagnifierLoupe.h"

namespace LibVellum {

MagnifierLoupe::MagnifierLoupe(int width, int height)
{
    setSize(width, height);
    setInheritParentTransform(false);
    setDrawSpace(DeviceSpace);
    setSelectable(false, true);
}

int MagnifierLoupe::elementType() const
{
    return MagnifierLoupeType;
}

bool MagnifierLoupe::tracksModifications() const
{
    return false;
}

void MagnifierLoupe::setMagnifiedPoint(const Vector2 &scenePoint)
{
    m_magnifiedPoint = scenePoint;
    bumpTransformVersion();
}

} // namespace LibVellum
