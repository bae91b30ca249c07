#pragma once

#include "GMQmlTypes.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlPropertyMap>
#include <QtQml/qqml.h>

// The types the design page names. The canvas type is registered with them; the render engine,
// which these tests do not start, is not, so the canvas stays empty.
inline void registerEditorPageTypes()
{
    gmRegisterQmlTypes();
}

// The shell's header bar re-evaluates its texts through the application controller's
// emptyString; the pages run here without the program's controller, so a map stands in.
inline void publishApplicationControllerStandIn(QQmlEngine *engine)
{
    auto *standIn = new QQmlPropertyMap(engine);
    standIn->insert(QStringLiteral("emptyString"), QString());
    engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"), standIn);
}
