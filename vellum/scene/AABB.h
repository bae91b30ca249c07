#pragma once

#include "scene/Vector2.h"

class QRectF;

// Axis-aligned box in centre form: it spans center - offset to center + offset.
struct AABB
{
    bool valid = false;
    Vector2 center;
    Vector2 offset;

    // Widens box by other; an invalid other changes nothing, an invalid box takes other's extent.
    static void merge(AABB &box, const AABB &other);
    // The valid flag is not consulted.
    static QRectF toRect(const AABB &box);
};
