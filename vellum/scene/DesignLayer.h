#pragma once

#include "scene/Layer.h"

namespace LibVellum {

// The layer of the user's tooth outlines and drawings. It keeps its strokes in drawing order by
// tooth number and reports closed outlines that still need a tooth number or a fill.
class DesignLayer : public Layer
{
    Q_OBJECT

public:
    DesignLayer();

    int elementType() const override;

    // The first stroke child has no colour: the outlines are shown transparent.
    bool areStrokesTransparent() const;

public Q_SLOTS:
    // Lower teeth before upper teeth, back teeth before front teeth: the central incisors are
    // drawn last.
    void ensureStackingOrder();
    // Transparent outlines without a visible fill can no longer be picked; filled teeth stay
    // selectable through their fill.
    void setStrokesTransparent(bool transparent);
    void setStrokesTransparent();

Q_SIGNALS:
    void toothIdentRequested(LibVellum::ElementId identifier);
    void uncompleteToothAdded(LibVellum::ElementId identifier);
    void simulationComponentTextureUpdated(LibVellum::ElementId identifier);

private Q_SLOTS:
    void childWasAdded(uint identifier);
};

} // namespace LibVellum
