#include "AsyncStorageWorker.h"

#include "GMLogging.h"

#include <QFile>

AsyncStorageWorker::AsyncStorageWorker(const QJsonDocument &document, const QString &targetPath,
                                       const QString &temporaryPath, QObject *parent)
    : QThread(parent)
    , m_document(document)
    , m_targetPath(targetPath)
    , m_temporaryPath(temporaryPath)
{
}

bool AsyncStorageWorker::write(const QJsonDocument &document, const QString &targetPath,
                               const QString &temporaryPath)
{
    const QByteArray bytes = document.toJson(QJsonDocument::Indented);
    QFile temporary(temporaryPath);
    if (!temporary.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcGmr) << "Couldn't open save file.";
        return false;
    }
    // Anything short of every byte (a full disk) must leave the good target alone.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        return false;
    temporary.close();

    if (QFile::exists(targetPath) && !QFile::remove(targetPath))
        return false;
    if (!QFile::copy(temporaryPath, targetPath))
        return false;
    QFile::remove(temporaryPath);
    return true;
}

void AsyncStorageWorker::run()
{
    if (write(m_document, m_targetPath, m_temporaryPath))
        emit doneSaving();
    else
        emit errorSaving();
}
