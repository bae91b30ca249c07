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

public Q_SLOTS:
    // Lower teeth before upper teeth, back teeth before front teeth: the central incisors are
    // drawn last.
    void ensureStackingOrder();

Q_SIGNALS:
    void toothIdentRequested(LibVellum::ElementId identifier);
    void uncompleteToothAdded(LibVellum::ElementId identifier);
    void simulationComponentTextureUpdated(LibVellum::ElementId identifier);

private Q_SLOTS:
    void childWasAdded(uint identifier);
};

} // namespace LibVellum
