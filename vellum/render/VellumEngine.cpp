#include "render/VellumEngine.h"

#include "render/LibraryGlobals.h"
#include "render/VellumItem.h"
#include "render/VellumLibrary.h"
#include "render/VellumLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlEngine>

#include <mutex>

namespace LibVellum {

VellumEngine::VellumEngine(QObject *parent) : QObject(parent)
{
    // QML may create engines too; the types are registered once per process.
    static std::once_flag registration;
    std::call_once(registration, [] {
        qmlRegisterType<VellumEngine>("VellumEngine", 1, 0, "VellumEngine");
        qmlRegisterType<VellumItem>("VellumItem", 1, 0, "VellumItem");
    });
}

void VellumEngine::initialize()
{
    if (m_initialized)
        return;

    QDir::setCurrent(QCoreApplication::applicationDirPath());
    const QString dataFolder = applicationDataFolder();
    if (dataFolder.isEmpty()) {
        // "/cache" at the root of the file system must never become the tile cache.
        qCWarning(lcVellum, "No application data folder: the data root and cache stay as they are");
    } else if (!setDefaultDataRootPath(dataFolder)) {
        // The case gallery set it: the session that makes the gallery may start before or after
        // the first frame, and the cases and the tiles of their photos are in its folder.
        qCDebug(lcVellum) << "The data root stays" << dataRootPath();
    }
    LibVellum::initialize(false);
    m_initialized = true;
}

void VellumEngine::deinitialize()
{
    shutdown();
}

} // namespace LibVellum
