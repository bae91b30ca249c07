/*
 * Stores the mouth outline and announces its changes, and looks up the sprite and the shadow by
 * key on each call instead of caching pointers to them.
 */
#include "scene/MaskLayer.h"

#include "scene/ElementId.h"
#include "scene/MouthShadow.h"
#include "scene/Sprite.h"

namespace LibVellum {

MaskLayer::MaskLayer() = default;

MaskLayer::~MaskLayer() = default;

int MaskLayer::elementType() const
{
    return MaskLayerType;
}

void MaskLayer::setMaskPath(const Path &path)
{
    m_maskPath.assign(path);
    maskPathChanged();
}

void MaskLayer::maskPathChanged()
{
    // Comes before the signal, so that a slot reading the outline's bounds gets them for the new
    // points.
    m_maskPath.touch();
    markModified();
    Q_EMIT maskPathUpdated();
}

std::shared_ptr<Sprite> MaskLayer::maskSprite() const
{
    return std::dynamic_pointer_cast<Sprite>(findChildByKey(LipMaskSpriteKey));
}

std::shared_ptr<MouthShadow> MaskLayer::mouthShadow() const
{
    return std::dynamic_pointer_cast<MouthShadow>(findChildByKey(MouthShadowKey));
}

} // namespace LibVellum
