/*
 * Resolves the extension data folder to an absolute path, without creating it on disk.
 */
#include "GMExtensionDataPath.h"

#include <QDir>
#include <QStandardPaths>

QString extensionDataPath()
{
    const QString dataLocation =
        QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0);
    return QDir(dataLocation).absoluteFilePath(QStringLiteral("extension_data"));
}
