#pragma once

#include "GMQmlTypes.h"
#include "render/VellumItem.h"

#include <QtQml/qqml.h>

// The types the design page names. The canvas type is registered by the render engine, which
// these tests do not start: without it the canvas stays empty.
inline void registerEditorPageTypes()
{
    qmlRegisterType<LibVellum::VellumItem>("VellumItem", 1, 0, "VellumItem");
    gmRegisterQmlTypes();
}
