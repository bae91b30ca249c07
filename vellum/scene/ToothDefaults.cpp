/*
 * Looks up the starting box of a tooth outline in a fixed table of centres and offsets keyed by
 * tooth tag. The lookup is a linear scan that ends at the first matching row, and a tag that
 * matches nothing gets the canine row instead.
 */
#include "scene/ToothDefaults.h"

#include <algorithm>
#include <iterator>

namespace LibVellum {

namespace {

struct ToothBox
{
    const char *tag;
    float centerX;
    float centerY;
    float offsetX;
    float offsetY;
};

// A tag should appear once: the scan takes the first match, so a second row with the same tag
// would never be reached.
constexpr ToothBox ToothBoxes[] = {
    {"14", 23.585f, 64.65f, 21.255f, 50.62f},
    {"13", 70.26f, 62.285f, 30.46f, 61.075f},
    {"12", 135.77f, 70.985f, 38.11f, 59.195f},
    {"11", 227.505f, 81.79f, 56.995f, 68.64f},
    {"21", 341.345f, 81.79f, 56.995f, 68.64f},
    {"22", 433.745f, 71.06f, 38.905f, 60.43f},
    {"23", 498.36f, 62.61f, 28.52f, 61.02f},
    {"24", 539.335f, 65.28f, 24.325f, 50.36f},
    {"41", 264.81f, 65.4645f, 34.8015f, 50.8215f},
    {"42", 198.654f, 65.465f, 32.9605f, 50.948f},
    {"43", 124.649f, 67.838f, 40.4645f, 57.47f},
    {"44", 62.2415f, 61.503f, 24.9425f, 51.182f},
    {"45", 21.6985f, 53.816f, 18.4665f, 43.5f},
    {"31", 334.53f, 65.3865f, 34.4735f, 50.7375f},
    {"32", 400.521f, 66.054f, 32.4755f, 50.738f},
    {"33", 473.13f, 67.7835f, 39.9135f, 57.4295f},
    {"34", 537.035f, 62.3045f, 25.96f, 51.9845f},
    {"35", 577.484f, 53.316f, 18.465f, 43.0f},
};

// Chosen by index: row 1 is "13", so inserting or moving rows above it changes the box that
// unknown tags get.
constexpr const ToothBox &FallbackBox = ToothBoxes[1];

} // namespace

AABB ToothDefaults::forToothTag(const QString &tag)
{
    // For "15" the search runs to the end and the result is centred at (70.26, 62.285).
    const auto found = std::find_if(std::begin(ToothBoxes), std::end(ToothBoxes),
                                    [&tag](const ToothBox &box) {
                                        return tag == QLatin1String(box.tag);
                                    });
    const ToothBox &box = found != std::end(ToothBoxes) ? *found : FallbackBox;
    AABB result;
    result.valid = true;
    result.center = Vector2(box.centerX, box.centerY);
    result.offset = Vector2(box.offsetX, box.offsetY);
    return result;
}

} // namespace LibVellum
