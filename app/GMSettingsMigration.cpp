/*
 * Decides from the recorded version and client of the previous run which downloaded data files to
 * delete, deletes them, and records the present run. The decision is a pure function of two texts,
 * separate from the deletion, and migrate joins the two. Removing obsolete groups is a separate
 * call that migrate does not make.
 */
#include "GMSettingsMigration.h"

#include <QDir>
#include <QSettings>
#include <QVersionNumber>

namespace {

const QString lastRunVersionKey = QStringLiteral("lastRunVersion");
const QString lastRunClientKey = QStringLiteral("lastRunClient");

} // namespace

void GMSettingsMigration::removeObsoleteGroups(QSettings &settings)
{
    settings.remove(QStringLiteral("Dropbox"));
}

GMSettingsMigration::ExtensionWipe GMSettingsMigration::extensionWipeFor(const QString &lastRunVersion,
                                                                         const QString &lastRunClient)
{
    if (lastRunVersion.isEmpty())
        return ExtensionWipe::None;
    // Text that does not parse gives a version without segments, which compares below any other.
    const QVersionNumber previous = QVersionNumber::fromString(lastRunVersion);
    // Version 3.0.9 wipes everything, and so does 3.4 when no client was recorded with it.
    if (previous.segmentCount() == 0 || previous.majorVersion() < 3 || lastRunClient.isEmpty()
        || previous < QVersionNumber(3, 1))
        return ExtensionWipe::All;
    // Here the version is at least 3.1: 3.1.4 keeps the landmark model, while 3.2 itself falls
    // through and keeps everything.
    if (previous < QVersionNumber(3, 2))
        return ExtensionWipe::AllButLandmarkModel;
    return ExtensionWipe::None;
}

void GMSettingsMigration::wipeExtensionData(const QString &folder, ExtensionWipe wipe)
{
    if (wipe == ExtensionWipe::None)
        return;
    const QDir directory(folder);
    if (!directory.exists())
        return;
    const QString keep = QLatin1String(landmarkModelFile);
    // Hidden and system files must be asked for, or the listing would leave them out and they
    // would survive the wipe.
    const QStringList files = directory.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : files) {
        if (wipe == ExtensionWipe::AllButLandmarkModel && name == keep)
            continue;
        QFile::remove(directory.filePath(name));
    }
}

void GMSettingsMigration::migrate(QSettings &settings, const QString &extensionFolder, const QString &currentVersion)
{
    const QString lastRunVersion = settings.value(lastRunVersionKey).toString();
    const QString lastRunClient = settings.value(lastRunClientKey).toString();
    // The wipe is judged by the old values, so both must be read before the lines below overwrite
    // them.
    wipeExtensionData(extensionFolder, extensionWipeFor(lastRunVersion, lastRunClient));
    settings.setValue(lastRunClientKey, QLatin1String(clientIdentifier));
    settings.setValue(lastRunVersionKey, currentVersion);
}
