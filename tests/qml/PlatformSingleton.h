#pragma once

#include "GMPlatform.h"

#include <QJSEngine>
#include <QtQml/qqml.h>

// The platform object as the program publishes it to QML: one object, never the engine's.
inline void registerPlatformSingleton()
{
    qmlRegisterSingletonType<GMPlatform>("com.quorvane.util", 1, 0, "GMPlatform",
                                         [](QQmlEngine *, QJSEngine *) -> QObject * {
                                             GMPlatform *platform = GMPlatform::instance();
                                             QJSEngine::setObjectOwnership(platform, QJSEngine::CppOwnership);
                                             return platform;
                                         });
}
