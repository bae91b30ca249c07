#pragma once

#include "scene/SceneElement.h"

namespace LibVellum {

// A textured rectangle: the photographs of a case, icons and handles.
class Sprite : public SceneElement
{
    Q_OBJECT

public:
    Sprite();

    int elementType() const override;
    AABB localBounds() const override;
    void updateGeometry() override;

    int width() const { return m_width; }
    int height() const { return m_height; }
    void setSize(int width, int height);

    // The photo slot shown (RequiredImageType), -1 for none.
    int photoTag() const { return m_photoTag; }
    void setPhotoTag(int tag) { m_photoTag = tag; }

private:
    int m_width = 0;
    int m_height = 0;
    int m_photoTag = -1;
};

} // namespace LibVellum
