#pragma once

#include "scene/Vector2.h"

#include <QList>

namespace LibVellum {

// Hands the lip mask tool the outline of the mouth from the case's face data.
class AbstractMouthPathDataProvider
{
public:
    virtual ~AbstractMouthPathDataProvider() = default;

    // Empty when there is no face data.
    virtual QList<Vector2> mouthPath() const = 0;
};

} // namespace LibVellum
