/*
 * Keeps a layer's strokes in drawing order by the digits of their tooth tags and switches their
 * transparency and picking together. Each added child leads to childWasAdded(), which may ask for
 * a tooth number or a fill and then restacks the layer. The order lives only in the child list:
 * later entries are drawn in front.
 */
#include "scene/DesignLayer.h"

#include "scene/Path.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"

#include <map>

namespace LibVellum {

namespace {

int digitValue(QChar c)
{
    // QChar::digitValue() gives -1 for a character that is no digit; 0 keeps the key arithmetic in
    // range.
    return c.isDigit() ? c.digitValue() : 0;
}

// Quadrant 4 back to front, then 3, 2 and 1: keys 1 to 32 for the permanent teeth.
int stackingKey(const QString &toothTag)
{
    const int quadrant = toothTag.isEmpty() ? 0 : digitValue(toothTag.front());
    const int tooth = toothTag.isEmpty() ? 0 : digitValue(toothTag.back());
    int rank = 0;
    switch (quadrant) {
    case 1:
        rank = 3;
        break;
    case 2:
        rank = 2;
        break;
    case 3:
        rank = 1;
        break;
    default:
        break;
    }
    // "48" gives 0 - 8 + 9 = 1 and "11" gives 24 - 1 + 9 = 32.
    return 8 * rank - tooth + 9;
}

constexpr int LastStackingKey = 32;

} // namespace

DesignLayer::DesignLayer()
{
    // Queued when a stroke is added on a worker thread while a scene file is read.
    connect(this, &SceneElement::childAdded, this, &DesignLayer::childWasAdded);
}

int DesignLayer::elementType() const
{
    return DesignLayerType;
}

// Only the identifier arrives, so the child is looked up again; if it has left the layer
// meanwhile, no request goes out but the strokes are still restacked.
void DesignLayer::childWasAdded(uint identifier)
{
    // Runs queued on the GUI thread when a worker added the child.
    const SceneLock lock(scene() ? scene()->weak_from_this().lock() : nullptr);
    const List current = children();
    for (const Pointer &child : current) {
        if (child->elementId() != identifier || child->elementType() != StrokeType)
            continue;
        const auto stroke = std::static_pointer_cast<Stroke>(child);
        if (!stroke->path()->isClosed())
            continue;
        if (stroke->toothTag().isEmpty())
            Q_EMIT toothIdentRequested(identifier);
        else if (stroke->children().isEmpty())
            Q_EMIT uncompleteToothAdded(identifier);
    }
    ensureStackingOrder();
}

void DesignLayer::ensureStackingOrder()
{
    // A later stroke with the same key displaces an earlier one, which stays in front.
    std::map<int, Pointer> byKey;
    for (const Pointer &child : children()) {
        if (child->elementType() == StrokeType)
            byKey[stackingKey(std::static_pointer_cast<Stroke>(child)->toothTag())] = child;
    }

    // The map holds shared pointers, so a stroke stays alive between removal and appending.
    // Ascending keys put the highest one last; children not moved here end up behind the sorted
    // strokes.
    List &list = childList();
    for (const auto &[key, stroke] : byKey) {
        // A tag such as "10" gives 24 - 0 + 9 = 33, so its stroke is not moved.
        if (key < 0 || key > LastStackingKey)
            continue;
        list.removeOne(stroke);
        list.append(stroke);
    }
}

bool DesignLayer::areStrokesTransparent() const
{
    // The first stroke decides; a layer without strokes counts as not transparent.
    for (const Pointer &child : children()) {
        if (child->elementType() == StrokeType)
            return std::static_pointer_cast<Stroke>(child)->hasNoColor();
    }
    return false;
}

void DesignLayer::setStrokesTransparent(bool transparent)
{
    const List current = children();
    for (const Pointer &child : current) {
        if (child->elementType() != StrokeType)
            continue;
        const auto stroke = std::static_pointer_cast<Stroke>(child);
        stroke->setTransparent(transparent);
        // Asked for after setTransparent(), so the answer reflects the stroke's new state.
        const bool fill = stroke->hasVisibleSimulationFill();
        if (transparent && !fill) {
            stroke->setSelectable(false, false);
            continue;
        }
        stroke->setSelectable(true, false);
        if (fill)
            stroke->children().first()->setSelectable(true, true);
    }
}

void DesignLayer::setStrokesTransparent()
{
    setStrokesTransparent(true);
}

} // namespace LibVellum
