#include "localcloud/Backend.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace localcloud {

namespace {

struct Registry
{
    QMutex mutex;
    QString dataFolder;
    std::unique_ptr<Backend> current;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

Backend::Backend(QString folder)
    : m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
}

Backend::~Backend() = default;

void Backend::setDataFolder(const QString &folder)
{
    QMutexLocker lock(&registry().mutex);
    registry().dataFolder = folder;
}

QString Backend::defaultFolder()
{
    QMutexLocker lock(&registry().mutex);
    const QString root = registry().dataFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : registry().dataFolder;
    return QDir(root).filePath(QStringLiteral("localcloud"));
}

Backend *Backend::current()
{
    QMutexLocker lock(&registry().mutex);
    return registry().current.get();
}

Backend *Backend::openDefault()
{
    if (Backend *open = current())
        return open;
    return Backend::open(defaultFolder());
}

Backend *Backend::open(const QString &folder)
{
    auto backend = std::make_unique<Backend>(folder);
    QMutexLocker lock(&registry().mutex);
    registry().current = std::move(backend);
    return registry().current.get();
}

void Backend::close()
{
    QMutexLocker lock(&registry().mutex);
    registry().current.reset();
}

} // namespace localcloud
