/*
 * Decides by a lock file whether this process is the first copy, and uses a local socket so that a
 * later copy can call the first to the front. acquire either takes the lock and starts the server,
 * or connects as a client, sends a short request and reports false. On the first copy each
 * incoming connection ends in activationRequested. The key given to the constructor names both the
 * lock file and the socket, so copies find each other only with equal keys.
 */
#include "GMSingleInstanceGuard.h"

#include "GMLogging.h"
#include "WindowsSystem.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
constexpr int socketTimeoutMs = 1000;
constexpr int activationReadTimeoutMs = 100;
}

GMSingleInstanceGuard::GMSingleInstanceGuard(const QString &key, QObject *parent)
    : QObject(parent)
    , m_key(key)
{
}

GMSingleInstanceGuard::~GMSingleInstanceGuard()
{
    // The server is deleted here, while the lock is still held. Left to the QObject parent it
    // would go only after m_lockFile, and a new copy could take the lock while this socket was
    // still listening.
    if (m_server) {
        m_server->close();
        delete m_server;
    }
}

QString GMSingleInstanceGuard::instanceKey()
{
    QString userName = qEnvironmentVariable("USERNAME");
    if (userName.isEmpty())
        userName = QStringLiteral("default");
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    // The replacement runs over the finished text, so the user name "Ana Lee" gives
    // "Glimora-prod-Ana_Lee".
    return QStringLiteral("Glimora-%1-%2")
        .arg(QStringLiteral("prod"), userName)
        .replace(unsafe, QStringLiteral("_"));
}

bool GMSingleInstanceGuard::acquire()
{
    if (m_lockFile)
        return m_primary;

    m_lockFile = std::make_unique<QLockFile>(lockFilePath());
    // The lock is held for the whole run, so its age must not count against it; by Qt's default a
    // lock older than 30 seconds may be taken as stale.
    m_lockFile->setStaleLockTime(0);
    if (m_lockFile->tryLock(0)) {
        m_primary = true;
        startServer();
        qCDebug(lcGmr) << "Single instance: primary, lock" << lockFilePath();
        return true;
    }

    if (m_lockFile->error() == QLockFile::LockFailedError) {
        qCDebug(lcGmr) << "Single instance: another instance holds" << lockFilePath();
        // The primary may then bring its window to the front.
        WindowsLayer::allowAnyProcessToSetForeground();
        // The socket is driven by blocking waits of at most one second each, so a primary that
        // hangs delays this copy but cannot hold it for good.
        QLocalSocket socket;
        socket.connectToServer(m_key, QIODevice::ReadWrite);
        if (socket.waitForConnected(socketTimeoutMs)) {
            socket.write("activate\n");
            socket.waitForBytesWritten(socketTimeoutMs);
            socket.disconnectFromServer();
            // The disconnect may be complete already, and QLocalSocket does not allow waiting for
            // it in the unconnected state.
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(socketTimeoutMs);
        } else {
            qCDebug(lcGmr) << "Single instance: could not reach primary:" << socket.errorString();
        }
        m_primary = false;
        return false;
    }

    // Other errors, such as a folder that cannot be written, do not show that another copy runs,
    // so the program starts, but without a server.
    qCWarning(lcGmr) << "Single instance: cannot create lock file" << lockFilePath() << "error"
                     << int(m_lockFile->error()) << "- continuing unguarded";
    m_lockFile.reset();
    m_primary = true;
    return true;
}

QString GMSingleInstanceGuard::lockFilePath() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return QDir(folder).absoluteFilePath(m_key + QStringLiteral(".lock"));
}

void GMSingleInstanceGuard::startServer()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // On Unix a crashed run leaves its socket file behind, which would make listen fail. acquire
    // calls this method only with the lock in hand, so the name is not one a running copy holds.
    QLocalServer::removeServer(m_key);
    if (m_server->listen(m_key)) {
        connect(m_server, &QLocalServer::newConnection, this,
                &GMSingleInstanceGuard::handleNewConnections);
    } else {
        qCWarning(lcGmr) << "Single instance: cannot listen on" << m_key
                         << m_server->errorString() << "- second launches will exit silently";
    }
}

void GMSingleInstanceGuard::handleNewConnections()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The connection can arrive before its text. The wait is short because it blocks this
        // thread, and the text is only logged: the signal follows even if none came.
        if (socket->bytesAvailable() == 0)
            socket->waitForReadyRead(activationReadTimeoutMs);
        const QByteArray request = socket->readAll().trimmed();
        qCDebug(lcGmr) << "Single instance: activation requested" << request;
        socket->disconnectFromServer();
        socket->deleteLater();
        emit activationRequested();
    }
}
