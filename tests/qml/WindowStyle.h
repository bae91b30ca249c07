#pragma once

#include "GMUiResources.h"
#include "render/VellumResources.h"

#include <QQuickStyle>

// What the program's window gives the controls before any document loads: the Material style
// in the window's colours, the compiled-in documents and art, and the text font.
inline void prepareControlsWindow()
{
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
    qputenv("QT_QUICK_CONTROLS_MATERIAL_ACCENT", "#7bd1e5");
    qputenv("QT_QUICK_CONTROLS_MATERIAL_PRIMARY", "#393939");
    qputenv("QT_QUICK_CONTROLS_MATERIAL_FOREGROUND", "white");
    qputenv("QT_QUICK_CONTROLS_MATERIAL_BACKGROUND", "#393939");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    gmInitUiResources();
    LibVellum::initResources();
    gmInstallInterfaceFonts();
}
