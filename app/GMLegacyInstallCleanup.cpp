/*
 * Finds an earlier installation through the registry and removes it by running its own uninstaller
 * with elevated rights. The constructor looks the folder up and, when one qualifies, emits
 * promptRequested from the event loop; removeNow or skipForNow then carries out the answer.
 * removeNow deletes the shortcuts, the registry key and the setting only after the uninstaller
 * ended with exit code 0, so that a failed attempt can be found again at the next start. An empty
 * m_installDir means there is nothing to remove.
 */
#include "GMLegacyInstallCleanup.h"

#include "ElevatedProcess.h"
#include "GMLogging.h"
#include "GMTimeScale.h"
#include "RegistryStore.h"
#include "WindowsSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

using WindowsLayer::ElevatedProcess;
using WindowsLayer::RegistryStore;

namespace {

const QString legacyKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Glimora");
const QString uninstallerName = QStringLiteral("Uninstall.exe");
const QString cleanupSettingKey = QStringLiteral("legacyCleanup");
constexpr int uninstallWaitMsecs = 120000;

bool liesInside(const QString &canonicalPath, const QString &folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return false;
    // For the folder "C:/Program Files", the path "C:/Program Files/App" gives "App" and passes.
    // The folder itself gives ".", "C:/Other" gives "../Other" and a path on another drive stays
    // absolute; these three are refused.
    const QString relative = QDir(canonicalFolder).relativeFilePath(canonicalPath);
    return relative != QLatin1String(".") && relative != QLatin1String("..")
           && !relative.startsWith(QLatin1String("../")) && !QDir::isAbsolutePath(relative);
}

bool liesInsideProgramFiles(const QString &canonicalPath)
{
    const QStringList folders = WindowsLayer::programFilesFolders();
    return std::any_of(folders.cbegin(), folders.cend(), [&](const QString &folder) {
        return liesInside(canonicalPath, folder);
    });
}

} // namespace

GMLegacyInstallCleanup::GMLegacyInstallCleanup(QObject *parent)
    : QObject(parent)
    , m_installDir(findLegacyInstallDir())
{
    if (m_installDir.isEmpty())
        return;
    // Kept beside the canonical path because shortcuts may hold the folder as it was registered,
    // for instance through a link.
    m_registeredDir = QFileInfo(registeredFolder()).absoluteFilePath();
    // The zero timer delays the signal until the event loop runs, so the creator has time to
    // connect to it.
    QTimer::singleShot(0, this, &GMLegacyInstallCleanup::promptRequested);
}

QString GMLegacyInstallCleanup::installDir() const
{
    return m_installDir;
}

bool GMLegacyInstallCleanup::removeNow()
{
    if (m_installDir.isEmpty())
        return false;

    const QString uninstaller =
        QDir::toNativeSeparators(QDir(m_installDir).filePath(uninstallerName));
    const ElevatedProcess::StartResult started =
        ElevatedProcess::startHidden(uninstaller, {QStringLiteral("/S")});
    if (!started.process) {
        qCWarning(lcGmr) << "Legacy uninstall elevation failed, error" << started.errorCode;
        return false;
    }

    // Whatever the uninstaller did not finish must stay findable, so that the next start
    // offers the removal again.
    const int waitMsecs = gmScaledLimit(uninstallWaitMsecs);
    if (started.process->waitForExit(waitMsecs) == ElevatedProcess::WaitResult::TimedOut) {
        qCWarning(lcGmr) << "Legacy uninstall did not end within" << waitMsecs << "ms";
        return false;
    }
    if (const int exitCode = started.process->exitCode(); exitCode != 0) {
        qCWarning(lcGmr) << "Legacy uninstall failed, exit code" << exitCode;
        return false;
    }

    removeShortcutsInto({m_installDir, m_registeredDir});
    RegistryStore::clearKey(legacyKey);
    QSettings().remove(cleanupSettingKey);
    // From here on a second call returns false at the top.
    m_installDir.clear();
    return true;
}

// The registry key stays, so the next start can find the installation again.
void GMLegacyInstallCleanup::skipForNow()
{
    QSettings().remove(cleanupSettingKey);
}

QString GMLegacyInstallCleanup::registeredFolder()
{
    QString folder = RegistryStore::readString(legacyKey, QStringLiteral("."));
    if (folder.isEmpty())
        folder = RegistryStore::readString(legacyKey, QString());
    return QDir::toNativeSeparators(folder);
}

QString GMLegacyInstallCleanup::findLegacyInstallDir()
{
    const QString folder = registeredFolder();
    if (folder.isEmpty())
        return {};

    // Resolves links and "..", so that the program files test below applies to the real location;
    // empty when the folder does not exist.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty()
        || !QFileInfo::exists(QDir(canonicalFolder).filePath(uninstallerName))) {
        return {};
    }
    // The uninstaller in this folder is started elevated, so being named in the registry is not
    // enough: the folder must also lie below the program files.
    if (!liesInsideProgramFiles(canonicalFolder)) {
        qCWarning(lcGmr) << "Legacy installation folder outside the program files ignored:"
                         << folder;
        return {};
    }
    return QDir::toNativeSeparators(canonicalFolder);
}

void GMLegacyInstallCleanup::removeShortcuts(const QString &installDir)
{
    removeShortcutsInto({installDir});
}

void GMLegacyInstallCleanup::removeShortcutsInto(const QStringList &installFolders)
{
    QStringList folders;
    // Brought to forward slashes without a trailing one, the form absolutePath gives for the
    // shortcut targets compared below.
    for (const QString &installFolder : installFolders)
        folders.append(QDir::cleanPath(QDir::fromNativeSeparators(installFolder)));
    const QString startMenuFolder =
        QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)
        + QStringLiteral("/Quorvane Ltd");
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QStringList shortcuts{
        startMenuFolder + QStringLiteral("/Glimora.lnk"),
        startMenuFolder + QStringLiteral("/Uninstall.lnk"),
        desktop + QStringLiteral("/Glimora.lnk"),
    };
    for (const QString &shortcut : shortcuts) {
        const QString target = QFileInfo(shortcut).symLinkTarget();
        if (target.isEmpty())
            continue;
        const QString targetFolder = QFileInfo(target).absolutePath();
        // Only a target directly in one of the folders matches, in any letter case; a shortcut of
        // the same name that leads to another installation stays.
        if (folders.contains(targetFolder, Qt::CaseInsensitive))
            QFile::remove(shortcut);
    }
    // Removes the folder only while it is empty.
    QDir().rmdir(startMenuFolder);
}
