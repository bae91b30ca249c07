#pragma once

#include <QJsonDocument>
#include <QString>
#include <QThread>

// Writes the gallery file on a thread of its own: the document goes into the temporary file,
// which then replaces the target by remove and copy. A save that dies between the two steps
// leaves only the temporary file, which the next load reads in the target's place.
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
