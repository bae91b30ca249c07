#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// Lets one copy of the program run per user. The first copy holds a lock file and listens on a
// local socket; a later copy finds the lock held, asks the first over the socket to come to the
// front, and ends.
class GMSingleInstanceGuard : public QObject
{
    Q_OBJECT

public:
    explicit GMSingleInstanceGuard(const QString &key, QObject *parent = nullptr);
    ~GMSingleInstanceGuard() override;

    // "Glimora-prod-<USERNAME>", with "default" for an empty user name and every character
    // outside [A-Za-z0-9_.-] replaced by "_".
    static QString instanceKey();

    // True when this process may go on: it is the first copy, or the lock cannot be made and it
    // runs unguarded. False when another copy holds the lock (it has been asked to come to the
    // front). Later calls answer the same without touching lock or socket again.
    bool acquire();

    QString lockFilePath() const;
    void startServer();

signals:
    void activationRequested();

private:
    void handleNewConnections();

    const QString m_key;
    std::unique_ptr<QLockFile> m_lockFile;
    QLocalServer *m_server = nullptr;
    bool m_primary = false;
};
