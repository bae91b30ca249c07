#pragma once

#include <QObject>
#include <QString>

class GMAutoUpdater;
class GMLegacyInstallCleanup;

// The update dialog's and the ready banner's view of the updater: turns its signals into a
// state and passes the user's choices on. It also owns the offer to remove an older
// installation and passes that offer's prompt and actions through.
class GMUpdatesController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY availableVersionChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY releaseNotesChanged)
    Q_PROPERTY(QString formattedSize READ formattedSize NOTIFY formattedSizeChanged)
    Q_PROPERTY(int downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)
    Q_PROPERTY(bool hasNativeUi READ hasNativeUi CONSTANT)
    Q_PROPERTY(bool interactive READ interactive NOTIFY interactiveChanged)
    Q_PROPERTY(QString legacyInstallDir READ legacyInstallDir NOTIFY legacyInstallDirChanged)

public:
    enum State { Idle, Checking, Available, Downloading, Ready, UpToDate, Error };
    Q_ENUM(State)

    // With the updater of this build.
    explicit GMUpdatesController(QObject *parent = nullptr);
    // With the given updater, which it takes over, or none.
    GMUpdatesController(GMAutoUpdater *updater, QObject *parent);

    State state() const;
    QString currentVersion() const;
    QString availableVersion() const;
    QString releaseNotes() const;
    QString formattedSize() const;
    int downloadProgress() const;
    QString errorString() const;
    bool hasNativeUi() const;
    bool interactive() const;
    QString legacyInstallDir() const;

public Q_SLOTS:
    void checkForUpdates();
    void downloadUpdate();
    void installAndRestart();
    // Closes the dialog's activity: a running download goes on, a ready release stays ready.
    void dismiss();
    void removeLegacyInstall();
    void skipLegacyCleanup();

Q_SIGNALS:
    void stateChanged();
    void availableVersionChanged();
    void releaseNotesChanged();
    void formattedSizeChanged();
    void downloadProgressChanged();
    void errorStringChanged();
    void interactiveChanged();
    void legacyInstallDirChanged();
    void showUpdateDialog();
    void updateReadyInBackground(const QString &version);
    void showLegacyCleanupDialog();

private:
    void connectParts();
    void setState(State state);
    void setInteractive(bool interactive);
    void setText(QString &field, const QString &value, void (GMUpdatesController::*changed)());
    void onUpdateAvailable(const QString &version, const QString &notesMarkdown, qlonglong bytes);
    void onDownloadProgress(int percent);
    void onUpdateReady(const QString &version);
    void onFailed(const QString &message);
    void requestAppExit();

    GMAutoUpdater *m_updater = nullptr;
    GMLegacyInstallCleanup *const m_legacyCleanup;
    State m_state = Idle;
    bool m_interactive = false;
    QString m_availableVersion;
    QString m_releaseNotes;
    QString m_formattedSize;
    QString m_errorString;
    int m_downloadProgress = 0;
};
