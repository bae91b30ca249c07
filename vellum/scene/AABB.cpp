/*
 * Both functions go from centre and offset to corners; merging then turns the corners back.
 */
#include "scene/AABB.h"

#include <QRectF>

void AABB::merge(AABB &box, const AABB &other)
{
    if (!other.valid)
        return;

    // An invalid box starts from other's extent. In x, 0..2 merged with 1..5 gives 0..5, so centre
    // and offset become 2.5.
    const AABB &start = box.valid ? box : other;
    Vector2 lo = start.center - start.offset;
    Vector2 hi = start.center + start.offset;
    Vector2::min(lo, other.center - other.offset, lo);
    Vector2::max(hi, other.center + other.offset, hi);

    box.center = (hi + lo) * 0.5f;
    box.offset = (hi - lo) * 0.5f;
    box.valid = true;
}

QRectF AABB::toRect(const AABB &box)
{
    const Vector2 topLeft = box.center - box.offset;
    const Vector2 bottomRight = box.center + box.offset;
    return QRectF(QPointF(topLeft.x, topLeft.y), QPointF(bottomRight.x, bottomRight.y));
}
