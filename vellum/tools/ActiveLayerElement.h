#pragma once

#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"

#include <memory>

namespace LibVellum {

// The element with the id in the scene's active content layer, as an Element; empty when there
// is no scene, no active content layer, no such element or one of another class. Commands that
// name their element by id look it up like this at every step, so the element may be deleted
// and restored by other commands in between. The caller holds the scene's lock.
template <class Element = SceneElement>
std::shared_ptr<Element> activeLayerElement(const Scene *scene, ElementId id)
{
    if (!scene)
        return {};
    const std::shared_ptr<ContentLayer> layer = scene->activeContentLayer();
    if (!layer)
        return {};
    return std::dynamic_pointer_cast<Element>(layer->elementById(id));
}

// The active design layer of the scene's active content layer; empty when there is none.
inline std::shared_ptr<DesignLayer> activeDesignLayer(const Scene *scene)
{
    const std::shared_ptr<ContentLayer> content = scene ? scene->activeContentLayer() : nullptr;
    if (!content)
        return {};
    const QList<std::shared_ptr<DesignLayer>> layers = content->designLayers();
    const int index = content->activeDesignLayerIndex();
    return index >= 0 && index < layers.size() ? layers.at(index) : nullptr;
}

} // namespace LibVellum
