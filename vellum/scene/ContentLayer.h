#pragma once

#include "scene/Layer.h"

#include <QHash>

namespace LibVellum {

class DesignLayer;
class GuidesLayer;
class IOBuffer;
class MaskLayer;
class Sprite;
class VirizSimulationLayer;

// The layer of one photograph of a case: its photo sprites, the design layers with the user's
// strokes and the fixed sub-layers (guides, measures, lip mask, smile simulation, manipulators)
// that the rest of the editor finds by key. Two registries, by id and by key, find those parts
// without walking the tree; both hold shared references, so registered elements stay alive.
class ContentLayer : public Layer
{
    Q_OBJECT

public:
    ContentLayer();

    int elementType() const override;
    void insertChild(const Pointer &child, int position) override;
    void removeChild(const Pointer &child) override;

    // The id registry's entry, else a pre-order search of the descendants.
    Pointer elementById(ElementId id) const;
    // The key registry's entry only.
    Pointer elementByKey(int key) const;
    List childrenOfType(int type) const;
    // The n-th descendant in pre-order, counted from 0 at the first child.
    Pointer elementAtPreorderIndex(int n) const;

    // Gives the element the key (when not 0) and registers it and its keyed descendants.
    void registerKey(const Pointer &element, int key);
    void unregisterKeys(const Pointer &element, bool recursive);
    // Registers the element and inserts it before `before` (at the end when that is not a
    // child); keeps the measures layer last so measurements stay on top.
    void addElement(const Pointer &element, const Pointer &before = {});
    void unregisterElement(const Pointer &element);
    void moveChildToEnd(const Pointer &element);

    ElementId primaryPhotoId() const { return m_primaryPhotoId; }
    ElementId secondaryPhotoId() const { return m_secondaryPhotoId; }
    std::shared_ptr<Sprite> primaryPhoto() const;
    std::shared_ptr<Sprite> secondaryPhoto() const;
    std::shared_ptr<Sprite> photoByTag(int tag) const;
    void setPrimaryPhoto(const Pointer &sprite);
    void setSecondaryPhoto(const Pointer &sprite);

    // The photo slot (RequiredImageType) of the layer's photograph.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    int designLayerCount() const;
    std::shared_ptr<DesignLayer> addDesignLayer();
    // Creates the first design layer when there is none.
    QList<std::shared_ptr<DesignLayer>> designLayers();
    int activeDesignLayerIndex() const { return m_activeDesignLayerIndex; }

    // Get-or-create accessors of the keyed sub-layers.
    std::shared_ptr<Layer> measuresLayer();
    // Empty when the key is held by an element of another class.
    std::shared_ptr<GuidesLayer> guidesLayer();
    std::shared_ptr<MaskLayer> maskLayer();
    std::shared_ptr<Layer> manipLayer();
    // Never creates the simulation layer.
    std::shared_ptr<VirizSimulationLayer> virizSimulationLayer() const;

    // Photos, design layers, then simulation, measures, mask, guides and manipulator layers.
    void ensureStandardLayers();

    // The tooth outlines as one binary STL file: header in an 80-byte block, the facet count,
    // then the facets of the layer's own active strokes and of every active design layer's, in
    // child order. False when the buffer took fewer bytes than were written.
    bool exportStrokesSTL(IOBuffer &buffer, const char *header) const;

    // Loading restores the photo ids, the design-layer index and the id registry directly.
    template <class Archive, std::same_as<ContentLayer> Content>
    friend void load(Archive &archive, Content &layer, std::uint32_t version);

private:
    template <typename LayerClass>
    std::shared_ptr<LayerClass> keyedLayer(int key);
    void setPhoto(ElementId &photoId, const Pointer &sprite);
    void moveToEndIfChild(const Pointer &element);

    ElementId m_primaryPhotoId = 0;
    ElementId m_secondaryPhotoId = 0;
    int m_tag = 0;
    int m_activeDesignLayerIndex = 0;
    QHash<int, Pointer> m_keyRegistry;
    QHash<ElementId, Pointer> m_idRegistry;
};

} // namespace LibVellum
