#pragma once

#include "GMQmlTypes.h"

#include <QtQml/qqml.h>

// The types the design page names. The canvas type is registered with them; the render engine,
// which these tests do not start, is not, so the canvas stays empty.
inline void registerEditorPageTypes()
{
    gmRegisterQmlTypes();
}
