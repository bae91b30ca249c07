/*
 * Keeps a layer's child list in step with two lookup tables, one by key and one by element id, and
 * builds the photo, design-layer and keyed sub-layer access on top of them. insertChild() runs the
 * base insertion and then records the child, while removeChild() drops the key entries before the
 * base takes the child out. Photos are held as ids and looked up when asked for; keyed sub-layers
 * come from the key table or are created. ensureStandardLayers() sets the stacking order by moving
 * parts to the end in turn, and exportStrokesSTL() first counts facets, then writes them.
 */
#include "scene/ContentLayer.h"

#include "render/IOBuffer.h"
#include "scene/DesignLayer.h"
#include "scene/GuidesLayer.h"
#include "scene/MaskLayer.h"
#include "scene/MeshingStroke.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"

#include <QtEndian>

#include <cstring>

namespace LibVellum {

namespace {

// Pre-order walk over the descendants of root; stops when visit answers true.
bool visitDescendants(const SceneElement &root, const std::function<bool(const SceneElement::Pointer &)> &visit)
{
    for (const SceneElement::Pointer &child : root.children()) {
        // A child is visited before its own descendants, and a true answer travels up through each
        // level, so no later sibling is visited.
        if (visit(child) || visitDescendants(*child, visit))
            return true;
    }
    return false;
}

// Passes writes through and remembers whether every byte arrived.
class CheckedOutput : public IOBuffer
{
public:
    explicit CheckedOutput(IOBuffer &target) : m_target(target) {}

    quint32 read(void *, quint32) override { return 0; }
    quint32 write(const void *source, quint32 length) override
    {
        const quint32 written = m_target.write(source, length);
        // Once false, the flag stays false: if 50 bytes were offered and 20 taken, later complete
        // writes cannot hide the gap.
        m_complete = m_complete && written == length;
        return written;
    }
    void flush() override { m_target.flush(); }
    bool isComplete() const { return m_complete; }

private:
    IOBuffer &m_target;
    bool m_complete = true;
};

} // namespace

ContentLayer::ContentLayer() = default;

int ContentLayer::elementType() const
{
    return ContentLayerType;
}

void ContentLayer::insertChild(const Pointer &child, int position)
{
    Layer::insertChild(child, position);
    if (!child)
        return;
    // registerKey() also reaches keyed children further down, so a subtree inserted under a keyed
    // child can be found by key at once.
    if (child->key() != NoKey)
        registerKey(child, child->key());
    m_idRegistry.insert(child->elementId(), child);
}

void ContentLayer::removeChild(const Pointer &childRef)
{
    // A copy: the reference may be an entry of the list that is about to change.
    const Pointer child = childRef;
    unregisterKeys(child, true);
    Layer::removeChild(child);
}

SceneElement::Pointer ContentLayer::elementById(ElementId id) const
{
    // An id the table does not know yields a null pointer, which sends the lookup on to the slower
    // tree walk. That walk starts at the children, so it does not test this layer itself.
    if (Pointer registered = m_idRegistry.value(id))
        return registered;
    Pointer found;
    visitDescendants(*this, [&](const Pointer &e) {
        if (e->elementId() != id)
            return false;
        found = e;
        return true;
    });
    return found;
}

SceneElement::Pointer ContentLayer::elementByKey(int key) const
{
    // There is no fallback to a tree walk here: an element whose key was never registered is not
    // found, even when it is in the tree.
    return m_keyRegistry.value(key);
}

SceneElement::List ContentLayer::childrenOfType(int type) const
{
    List result;
    for (const Pointer &child : children()) {
        // Compares the exact type code of direct children and keeps their order.
        if (child->elementType() == type)
            result.append(child);
    }
    return result;
}

SceneElement::Pointer ContentLayer::elementAtPreorderIndex(int n) const
{
    if (n < 0)
        return {};
    Pointer found;
    int index = 0;
    visitDescendants(*this, [&](const Pointer &e) {
        // The index is compared before it is raised. With children A and C, and B inside A, the
        // walk sees A as 0, B as 1 and C as 2. An n past the last descendant leaves the result
        // null.
        if (index++ != n)
            return false;
        found = e;
        return true;
    });
    return found;
}

void ContentLayer::registerKey(const Pointer &element, int key)
{
    if (!element)
        return;
    // NoKey leaves the element's own key and entry alone, but its children are still visited. A
    // key that is already in the table gets the new element in place of the old one.
    if (key != NoKey) {
        element->setKey(key);
        m_keyRegistry.insert(key, element);
    }
    for (const Pointer &child : element->children()) {
        if (child->key() != NoKey)
            registerKey(child, child->key());
    }
}

void ContentLayer::unregisterKeys(const Pointer &element, bool recursive)
{
    if (!element)
        return;
    // For an element without a key this removes nothing, because registerKey() never stores NoKey.
    m_keyRegistry.remove(element->key());
    if (recursive) {
        for (const Pointer &child : element->children())
            unregisterKeys(child, true);
    }
}

void ContentLayer::addElement(const Pointer &element, const Pointer &before)
{
    if (!element)
        return;
    // Must be asked before the insertion, which puts the element into the id table and would make
    // every element look known. The answer also decides about the geometry update further down.
    const bool known = bool(elementById(element->elementId()));
    if (!known) {
        registerKey(element, element->key());
        m_idRegistry.insert(element->elementId(), element);
    }

    // Through insertChild, so that the element always gets this layer's scene and parent link
    // and an added element counts as a change of the document; an element still held by
    // another parent leaves that one first.
    if (const Pointer oldParent = element->parent(); oldParent && oldParent.get() != this)
        oldParent->removeChild(element);
    // Taken after the old parent has let go. With `before` at index 2 the element goes in at 2; a
    // null or foreign `before` gives -1, which becomes the child count and so the end.
    const int position = before ? int(children().indexOf(before)) : -1;
    insertChild(element, position < 0 ? int(children().size()) : position);
    if (!known)
        element->updateGeometry();

    // A loupe may stay above the measurements; any other element sends the measures layer back to
    // the end. The lookup by key does not create that layer when it is absent.
    if (element->elementType() != MagnifierLoupeType) {
        if (const Pointer measures = elementByKey(MeasuresLayerKey))
            moveChildToEnd(measures);
    }
}

void ContentLayer::unregisterElement(const Pointer &elementRef)
{
    const Pointer element = elementRef;
    if (!element || !containsChild(element))
        return;
    // Edits the list directly instead of going through removeChild(), so the parent link, the
    // scene and both table entries have to be cleared by hand below. The local copy keeps the
    // element alive until the last of them is gone.
    childList().removeOne(element);
    element->setParent(static_cast<SceneElement *>(nullptr), true);
    element->setScene(nullptr, true);
    unregisterKeys(element, true);
    m_idRegistry.remove(element->elementId());
}

void ContentLayer::moveChildToEnd(const Pointer &elementRef)
{
    // The argument may refer to a list or table entry that removeChild() erases, so the copy holds
    // the element between removal and re-adding.
    const Pointer element = elementRef;
    if (!element || !containsChild(element))
        return;
    removeChild(element);
    addChild(element);
}

std::shared_ptr<Sprite> ContentLayer::primaryPhoto() const
{
    // Id 0 stands for no photo. An element of another class under the stored id also gives null.
    return m_primaryPhotoId != 0 ? std::dynamic_pointer_cast<Sprite>(findChildById(m_primaryPhotoId))
                                 : nullptr;
}

std::shared_ptr<Sprite> ContentLayer::secondaryPhoto() const
{
    return m_secondaryPhotoId != 0
        ? std::dynamic_pointer_cast<Sprite>(findChildById(m_secondaryPhotoId))
        : nullptr;
}

std::shared_ptr<Sprite> ContentLayer::photoByTag(int tag) const
{
    // The primary photo wins when both carry the tag.
    if (auto primary = primaryPhoto(); primary && primary->photoTag() == tag)
        return primary;
    if (auto secondary = secondaryPhoto(); secondary && secondary->photoTag() == tag)
        return secondary;
    return {};
}

// photoId refers to one of the two id members, so both setters share this replacement. A null
// sprite leaves the slot as it is and cannot be used to empty it.
void ContentLayer::setPhoto(ElementId &photoId, const Pointer &sprite)
{
    if (!sprite)
        return;
    // The old photo has to be looked up before photoId is overwritten. It is removed through its
    // actual parent, which need not be this layer.
    if (const auto current = photoId != 0 ? std::dynamic_pointer_cast<Sprite>(findChildById(photoId))
                                          : nullptr) {
        if (const Pointer currentParent = current->parent())
            currentParent->removeChild(current);
    }
    addChild(sprite);
    photoId = sprite->elementId();
    registerKey(sprite, sprite->key());
    m_idRegistry.insert(sprite->elementId(), sprite);
}

void ContentLayer::setPrimaryPhoto(const Pointer &sprite)
{
    setPhoto(m_primaryPhotoId, sprite);
}

void ContentLayer::setSecondaryPhoto(const Pointer &sprite)
{
    setPhoto(m_secondaryPhotoId, sprite);
}

int ContentLayer::designLayerCount() const
{
    return int(childrenOfType(DesignLayerType).size());
}

std::shared_ptr<DesignLayer> ContentLayer::addDesignLayer()
{
    auto layer = std::make_shared<DesignLayer>();
    addChild(layer);
    // The index counts design layers only, not all children: with two already present, the new one
    // makes three and gets index 2.
    m_activeDesignLayerIndex = designLayerCount() - 1;
    return layer;
}

QList<std::shared_ptr<DesignLayer>> ContentLayer::designLayers()
{
    if (designLayerCount() == 0)
        addDesignLayer();
    QList<std::shared_ptr<DesignLayer>> layers;
    // The static cast relies on the type code: whatever reports DesignLayerType must be a
    // DesignLayer.
    for (const Pointer &child : childrenOfType(DesignLayerType))
        layers.append(std::static_pointer_cast<DesignLayer>(child));
    return layers;
}

// When the key is taken by an element of another class, the cast gives null and no replacement is
// created, so callers must be ready for an empty result.
template <typename LayerClass>
std::shared_ptr<LayerClass> ContentLayer::keyedLayer(int key)
{
    if (const Pointer existing = m_keyRegistry.value(key))
        return std::dynamic_pointer_cast<LayerClass>(existing);
    auto layer = std::make_shared<LayerClass>();
    // The key is set before the layer is added, because insertChild() registers a child under the
    // key it already carries.
    layer->setKey(key);
    addChild(layer);
    return layer;
}

std::shared_ptr<Layer> ContentLayer::measuresLayer()
{
    return keyedLayer<Layer>(MeasuresLayerKey);
}

std::shared_ptr<GuidesLayer> ContentLayer::guidesLayer()
{
    return keyedLayer<GuidesLayer>(GuidesLayerKey);
}

std::shared_ptr<MaskLayer> ContentLayer::maskLayer()
{
    return keyedLayer<MaskLayer>(MaskLayerKey);
}

std::shared_ptr<Layer> ContentLayer::manipLayer()
{
    return keyedLayer<Layer>(ManipLayerKey);
}

std::shared_ptr<VirizSimulationLayer> ContentLayer::virizSimulationLayer() const
{
    return std::dynamic_pointer_cast<VirizSimulationLayer>(elementByKey(SimulationLayerKey));
}

void ContentLayer::moveToEndIfChild(const Pointer &element)
{
    if (element && containsChild(element))
        moveChildToEnd(element);
}

// Each move puts a part behind all others, so the order of the calls is the final order. From
// mask, photo, design, with the other layers missing, the result is photo, design, measures, mask,
// guides, manipulators. Children not moved here end up in front.
void ContentLayer::ensureStandardLayers()
{
    moveToEndIfChild(primaryPhoto());
    moveToEndIfChild(secondaryPhoto());
    // designLayers() returns a list of its own, so moving children does not disturb this loop. It
    // also makes sure that there is at least one design layer.
    for (const auto &designLayer : designLayers())
        moveToEndIfChild(designLayer);

    const Pointer measures = measuresLayer();
    const Pointer guides = guidesLayer();
    const Pointer mask = maskLayer();
    const Pointer manipulators = manipLayer();

    moveToEndIfChild(virizSimulationLayer());
    moveToEndIfChild(measures);
    moveToEndIfChild(mask);
    if (guides && containsChild(guides)) {
        moveChildToEnd(guides);
        guides->setParent(this, false);
    }
    moveToEndIfChild(manipulators);
}

bool ContentLayer::exportStrokesSTL(IOBuffer &buffer, const char *header) const
{
    // Only elements whose class is exactly Stroke: guides, calipers and shadows are strokes too,
    // but not tooth outlines.
    QList<std::shared_ptr<Stroke>> strokes;
    // Looks one level deep only. Together with the loop below it finds strokes held by this layer
    // or by a design layer, not those nested deeper; an inactive design layer hides all of its
    // strokes.
    const auto collect = [&strokes](const SceneElement &parent) {
        for (const Pointer &child : parent.children()) {
            if (child->isActive() && child->elementType() == StrokeType)
                strokes.append(std::static_pointer_cast<Stroke>(child));
        }
    };
    collect(*this);
    for (const Pointer &child : children()) {
        if (child->isActive() && child->elementType() == DesignLayerType)
            collect(*child);
    }

    // The count stands in front of the facets in the file, so it must be known before the first
    // one is written. Both passes use the same list and skip strokes without meshing, which keeps
    // count and content together.
    quint32 facets = 0;
    for (const std::shared_ptr<Stroke> &stroke : std::as_const(strokes)) {
        stroke->worldTransform();
        if (const MeshingStroke *meshing = stroke->meshing())
            facets += quint32(meshing->stlTriangleCount(*stroke));
    }

    constexpr quint32 HeaderBytes = 80;
    // Zero-filled, so a short header is padded: "abc" takes 3 bytes and leaves 77 zeros. Text
    // beyond 80 bytes is cut, and no terminator is needed.
    char block[HeaderBytes + 4] = {};
    if (header)
        std::memcpy(block, header, std::min<size_t>(std::strlen(header), HeaderBytes));
    // The byte order is fixed whatever the host uses: 300 facets become 2C 01 00 00 at offset 80.
    qToLittleEndian(facets, block + HeaderBytes);
    // Wrapped so that short writes inside exportSTL() are noticed too. A failure does not stop the
    // loop; it shows in the result at the end.
    CheckedOutput output(buffer);
    output.write(block, sizeof(block));
    for (const std::shared_ptr<Stroke> &stroke : std::as_const(strokes)) {
        if (const MeshingStroke *meshing = stroke->meshing())
            meshing->exportSTL(*stroke, output);
    }
    return output.isComplete();
}

} // namespace LibVellum
