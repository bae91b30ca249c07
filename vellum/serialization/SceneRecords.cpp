// The record of the scene itself: its content layers and the values of the whole design.

#include "serialization/SceneRecords.h"

#include "render/GraphicsDevice.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/VirizSimulationLayer.h"
#include "serialization/LoadContext.h"
#include "serialization/RecordSupport.h"

#include <cereal/archives/json.hpp>
#include <cereal/archives/portable_binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/polymorphic.hpp>

#include <QMutexLocker>

namespace LibVellum {

// The constraint limits this template to Scene itself, so it does not compete for other versioned
// types. Binary archives store no names, so the order of the values here must match the order in
// which load reads them.
template <class Archive, std::same_as<Scene> Document>
void save(Archive &archive, const Document &scene, std::uint32_t)
{
    // The lock is held until the archive call returns, so the layer list and the values after it
    // are gathered and written under one lock.
    QMutexLocker locker(&scene.mutex());
    SceneElement::List contentLayers;
    for (int i = 0; i < scene.contentLayerCount(); ++i)
        contentLayers.append(scene.contentLayerAt(i));
    // A reloaded scene always opens on its frontal photo, so the active index is not kept.
    archive(cereal::make_nvp("ContentLayers", PointerList<SceneElement>{contentLayers}),
            cereal::make_nvp("ActiveContentLayer", qint32(0)),
            cereal::make_nvp("ActivePhotoTag", qint32(scene.activePhotoTag())),
            cereal::make_nvp("ContentScaleFactor", scene.contentScaleFactor()));
}

namespace {

// Files before version 5 kept the simulation layer, distortion strokes on the photos and the
// mouth shadow where the editor no longer has them, and may have no active design layer.
void repairOlderContentLayer(ContentLayer &layer)
{
    if (const SceneElement::Pointer simulation = layer.virizSimulationLayer())
        layer.removeChild(simulation);
    for (const std::shared_ptr<Sprite> &photo : {layer.primaryPhoto(), layer.secondaryPhoto()}) {
        if (!photo)
            continue;
        // Matches are collected first and removed afterwards, because removing a child while
        // walking the child list would disturb the loop.
        SceneElement::List distortions;
        for (const SceneElement::Pointer &child : photo->children()) {
            if (child->elementType() == DistortionStrokeType)
                distortions.append(child);
        }
        for (const SceneElement::Pointer &distortion : std::as_const(distortions))
            photo->removeChild(distortion);
    }
    if (const SceneElement::Pointer shadow = layer.elementByKey(MouthShadowKey))
        layer.removeChild(shadow);
    // constFirst needs a non-empty list, so the layer must have a design layer before it comes
    // here.
    layer.designLayers().constFirst()->setActive(true, true);
}

} // namespace

// The version decides which values are read: below 2 a flat element list, from 2 the content
// layers and active index, from 3 also the photo tag, from 6 also the scale factor. A version 4
// file thus reads layers, index and tag, goes through the repair of older layers and takes its
// scale factor from the device. The final steps need the layers in place and put the selection
// into a fixed starting state.
template <class Archive, std::same_as<Scene> Document>
void load(Archive &archive, Document &scene, std::uint32_t version)
{
    LoadContext &context = loadContext();
    SceneElement::List looseElements;
    if (version >= 2) {
        SceneElement::List entries;
        PointerList<SceneElement> entryList{entries};
        qint32 activeIndex = 0;
        archive(cereal::make_nvp("ContentLayers", entryList),
                cereal::make_nvp("ActiveContentLayer", activeIndex));
        QList<Scene::ContentLayerPointer> contentLayers;
        for (const SceneElement::Pointer &entry : std::as_const(entries)) {
            // A null entry also fails here, since casting null gives null; adoptElements, used for
            // the older list, drops null entries instead.
            auto layer = std::dynamic_pointer_cast<ContentLayer>(entry);
            if (!layer)
                throw cereal::Exception("Stored content layer list holds an entry that is no content layer");
            // Throws when a layer is listed twice or has already been adopted into another list.
            context.adopt(layer.get());
            // The scene owns its content layers; a stored parent would make one a child too.
            layer->setParent(static_cast<SceneElement *>(nullptr), false);
            contentLayers.append(layer);
        }
        scene.m_contentLayers = contentLayers;
        // The index is taken as stored; its range is checked further down, once the remaining
        // values have been read.
        scene.m_activeContentLayerIndex = activeIndex;
        for (const Scene::ContentLayerPointer &layer : std::as_const(contentLayers)) {
            layer->setScene(&scene, false);
            layer->ensureStandardLayers();
        }
        if (version >= 3) {
            // The tag is read only to move the archive past it, so that the scale factor is read
            // from the right place. The scene gets tag 0 below in any case.
            qint32 photoTag = 0;
            archive(cereal::make_nvp("ActivePhotoTag", photoTag));
        }
    } else {
        SceneElement::List entries;
        PointerList<SceneElement> entryList{entries};
        archive(cereal::make_nvp("Elements", entryList));
        // With a null owner there is no parent chain to test, but entries still open or already in
        // another list fail.
        looseElements = adoptElements(entries, nullptr);
    }
    scene.setActivePhotoTag(0);
    if (!looseElements.isEmpty())
        scene.normalizeAfterLoad(looseElements);
    if (version < 5) {
        for (const Scene::ContentLayerPointer &layer : std::as_const(scene.m_contentLayers))
            repairOlderContentLayer(*layer);
    }
    if (version >= 6) {
        float factor = 0.0f;
        archive(cereal::make_nvp("ContentScaleFactor", factor));
        scene.setContentScaleFactor(factor);
    } else {
        // Older files hold no factor, so the current device supplies it, or 2.0 when there is no
        // device.
        const GraphicsDevice *device = GraphicsDevice::instance();
        scene.setContentScaleFactor(device ? device->contentScale() : 2.0f);
    }

    // Must come before the range check, which would reject even index 0 for an empty list.
    if (scene.m_contentLayers.isEmpty())
        return;
    // With two layers, 0 and 1 pass while -1 and 2 fail the load.
    if (scene.m_activeContentLayerIndex < 0 || scene.m_activeContentLayerIndex >= scene.m_contentLayers.size())
        throw cereal::Exception("invalid vector subscript");
    scene.removeDegenerateStrokes();
    // The layer is chosen by tag 0, not by the stored index. The result may be null, hence the
    // test that follows.
    scene.setActiveContentLayerByTag(0);
    const Scene::ContentLayerPointer active = scene.activeContentLayer();
    if (!active)
        return;
    if (const std::shared_ptr<Sprite> photo = active->primaryPhoto())
        photo->setActive(true, false);
    if (const std::shared_ptr<Sprite> photo = active->secondaryPhoto())
        photo->setActive(false, false);
}

// Must follow both template definitions, since it generates their code for the JSON and binary
// archives in this unit.
VELLUM_INSTANTIATE_VERSIONED_RECORD(Scene);

} // namespace LibVellum

// cereal binds a registered type to the archives whose headers are already included, so the
// archive includes must stay above this line.
CEREAL_REGISTER_TYPE(LibVellum::Scene)

CEREAL_REGISTER_DYNAMIC_INIT(scene_records)
