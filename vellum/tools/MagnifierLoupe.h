#pragma once

#include "scene/Sprite.h"

namespace LibVellum {

// The round magnifying glass the canvas shows while the user drags a fine handle. A sprite drawn
// in device pixels, fixed in size on screen; the tool manager shows it at the point it magnifies.
class MagnifierLoupe : public Sprite
{
    Q_OBJECT

public:
    MagnifierLoupe(int width, int height);

    int elementType() const override;
    // The loupe is part of the editing state, never of the document.
    bool tracksModifications() const override;

    Vector2 magnifiedPoint() const { return m_magnifiedPoint; }
    void setMagnifiedPoint(const Vector2 &scenePoint);

private:
    Vector2 m_magnifiedPoint;
};

} // namespace LibVellum
