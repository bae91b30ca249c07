#pragma once

#include "scene/AABB.h"

#include <QString>

namespace LibVellum {

// The default initial box of a tooth outline by its tooth tag (the two-digit tooth number), in
// smile-template coordinates.
class ToothDefaults
{
public:
    ToothDefaults() = delete;

    // Tags without a row of their own (second premolars, molars, anything else) take the
    // upper right canine's box. Always valid.
    static AABB forToothTag(const QString &tag);
};

} // namespace LibVellum
