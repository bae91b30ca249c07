/*
 * Saves a JSON document through GMSafeFileWriter and removes the older temporary file once that
 * has succeeded. run() does so on the worker's thread, from the copies taken at construction, and
 * ends with either doneSaving() or errorSaving(); the static write() serves callers that need the
 * save done before they go on.
 */
#include "AsyncStorageWorker.h"

#include "GMLogging.h"
#include "storage/GMSafeFileWriter.h"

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
    switch (GMSafeFileWriter::write(targetPath, document.toJson(QJsonDocument::Indented))) {
    case GMSafeFileWriter::Result::OpenFailed:
        qCWarning(lcGmr) << "Couldn't open save file.";
        return false;
    case GMSafeFileWriter::Result::WriteFailed:
        return false;
    case GMSafeFileWriter::Result::Written:
        break;
    }
    // The outcome is ignored: the target is already complete.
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
