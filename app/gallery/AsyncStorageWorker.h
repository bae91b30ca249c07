#pragma once

#include <QJsonDocument>
#include <QString>
#include <QThread>

// Writes the gallery file on a thread of its own. The file is replaced atomically: the document
// goes into a temporary file beside it, which is synced and then renamed over it, so a crash or
// a power loss leaves either the old gallery or the new one, never neither. Older versions saved
// through a fixed temporary file (the target followed by "~") that the load still falls back
// to; once the target holds the document, such a leftover would only be stale and is removed.
class AsyncStorageWorker : public QThread
{
    Q_OBJECT

public:
    AsyncStorageWorker(const QJsonDocument &document, const QString &targetPath,
                       const QString &temporaryPath, QObject *parent = nullptr);

    // The write itself, in the calling thread; true when the target holds the document.
    static bool write(const QJsonDocument &document, const QString &targetPath,
                      const QString &temporaryPath);

signals:
    void doneSaving();
    void errorSaving();

protected:
    void run() override;

private:
    const QJsonDocument m_document;
    const QString m_targetPath;
    const QString m_temporaryPath;
};
