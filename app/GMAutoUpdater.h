#pragma once

#include <QObject>
#include <QString>

// Keeps the program up to date: checks a feed for a newer release, downloads it and installs it
// on a restart. Its user interface, if it has none of its own, follows its signals.
class GMAutoUpdater : public QObject
{
    Q_OBJECT

public:
    // The updater of this build.
    static GMAutoUpdater *create(QObject *parent);

public Q_SLOTS:
    // Whether the updater shows its own user interface, so that the program shows none.
    virtual bool hasNativeUi() const = 0;
    // interactive: the user asked for the check.
    virtual void checkForUpdate(bool interactive) = 0;
    virtual void downloadUpdate() = 0;
    virtual void installAndRestart() = 0;

Q_SIGNALS:
    void checking();
    void upToDate();
    void updateAvailable(const QString &version, const QString &notesMarkdown, qlonglong bytes);
    void downloadProgress(int percent);
    void updateReady(const QString &version);
    void failed(const QString &message);
    // The program should end now, so that the update can be installed.
    void requestAppExit();

protected:
    explicit GMAutoUpdater(QObject *parent);
};
