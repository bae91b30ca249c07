#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Offers to remove an installation of an older release, which recorded its folder under the
// user's registry key and left an uninstaller there. The prompt comes once per start while the
// old installation is found.
class GMLegacyInstallCleanup : public QObject
{
    Q_OBJECT
    // Constant for QML, although a successful removeNow() empties it; the owner announces that.
    Q_PROPERTY(QString installDir READ installDir CONSTANT)

public:
    // Looks for the old installation and, when there is one, emits promptRequested() from the
    // event loop, so that the parent can connect to it first.
    explicit GMLegacyInstallCleanup(QObject *parent);

    QString installDir() const;

    // Runs the old uninstaller silently with elevation and waits for it (blocking, at most two
    // minutes); once it has ended with success, deletes the old shortcuts, the old registry key
    // and the "legacyCleanup" setting. False when there is nothing to remove, the elevation was
    // refused, or the uninstaller failed or did not end in time: then nothing is deleted.
    Q_INVOKABLE bool removeNow();
    // Forgets the "legacyCleanup" setting; the prompt comes again at the next start.
    Q_INVOKABLE void skipForNow();

    // The old installation's folder in native separators, links resolved; empty when the
    // registry names none, its folder holds no "Uninstall.exe", or the folder does not lie
    // inside the machine's program-files folders. The registry value can be written by any
    // program of the user, and what it names is run with administrator rights.
    static QString findLegacyInstallDir();
    // Deletes the start-menu and desktop shortcuts that point into installDir, and the
    // organisation's start-menu folder once it is empty.
    static void removeShortcuts(const QString &installDir);

signals:
    void promptRequested();

private:
    // The folder as the registry names it, links not resolved.
    static QString registeredFolder();
    static void removeShortcutsInto(const QStringList &installFolders);

    QString m_installDir;
    // The old shortcuts point through the registered folder, which may be a link to installDir.
    QString m_registeredDir;
};
