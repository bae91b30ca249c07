#pragma once

#include <QString>

class QQmlEngine;

// Process-wide values of the scene library: where case files and the tile cache live, the
// application's data folder, the application's QML engine and the counter that hands out element
// ids. They may be set before the library starts, and are safe to use from any thread: scenes are
// read on worker threads while the GUI thread creates elements.
namespace LibVellum {

// The case gallery owns the data root: its folder holds the cases whose stored photo paths
// resolve against it.
QString dataRootPath();
void setDataRootPath(const QString &path);
// Makes folder the data root, and its sub-folder "cache" the cache root, unless a data root is
// set already; true when it did. One step, so that a data root set meanwhile is never undone.
bool setDefaultDataRootPath(const QString &folder);

QString cachePath();
void setCachePath(const QString &path);

// Relative to the data root; stored photo paths are relative to this folder.
QString caseFolder();
void setCaseFolder(const QString &folder);

// Used by the photo loaders while no case folder is set.
QString fallbackCaseFolder();
void setFallbackCaseFolder(const QString &folder);

// The folders stored paths resolve against, read together so that they belong to one moment.
struct CaseFolders
{
    QString dataRoot;
    QString caseFolder;
    QString fallbackCaseFolder;
};
CaseFolders caseFolders();

// The folder the application shell chose for its data at start-up; the engine makes it the data
// root when it starts the library while nothing has set one. Empty until the shell has set it.
QString applicationDataFolder();
void setApplicationDataFolder(const QString &folder);

QQmlEngine *qmlEngine();
void setQmlEngine(QQmlEngine *engine);

// Hands out the next element id; the first id of a process is 2.
quint32 nextElementId();
quint32 elementIdCounter();
// Raises the counter to value; never lowers it, so ids already handed out are never repeated.
void setElementIdCounter(quint32 value);

} // namespace LibVellum
