#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

// What the benchmarks of whole pages set before their application exists: the pages draw in a
// real window on the OpenGL scene graph, one frame at a time on the GUI thread, as in the
// program, and the figures are the pages', not the terminal's.
namespace benchpagewindow {

inline void useProgramRendering()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QSG_RHI_BACKEND", "opengl");
    qputenv("QSG_RENDER_LOOP", "basic");
}

// Every step of the controllers logs.
inline void quietLogs()
{
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=false\nvellum.debug=false"));
}

} // namespace benchpagewindow
