#pragma once

#include "GMExtensionDataPath.h"

#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QTimer;

// Downloads the data files the program needs but does not install: keeps the list of required
// files, fetches the missing ones one after another from the content-delivery host into the
// extension data folder, and reports its progress through properties the main window binds to.
// A download that receives nothing for 30 seconds is aborted and counted as failed; failed files
// are fetched again only when asked to.
class GMExtensionManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDownloadingRequirements READ isDownloadingRequirements NOTIFY isDownloadingRequirementsChanged)
    Q_PROPERTY(bool hasPendingDownloads READ hasPendingDownloads NOTIFY hasPendingDownloadsChanged)
    Q_PROPERTY(int downloadedCount READ downloadedCount NOTIFY downloadedCountChanged)
    Q_PROPERTY(int queuedTotalCount READ queuedTotalCount NOTIFY queuedTotalCountChanged)

public:
    GMExtensionManager(QNetworkAccessManager *manager, QObject *parent);
    ~GMExtensionManager() override;

    bool isDownloadingRequirements() const;
    bool hasPendingDownloads() const;
    int downloadedCount() const;
    int queuedTotalCount() const;

    void addRequiredExtension(const QString &fileName);

public slots:
    void enqueueDownload(const QString &fileName);
    void retryDownloads();
    void abort();

signals:
    void isDownloadingRequirementsChanged();
    void hasPendingDownloadsChanged();
    void downloadedCountChanged();
    void queuedTotalCountChanged();
    void progress(qlonglong cur, qlonglong total);
    void allDownloadsFinished();

private slots:
    void requestBytesRead();
    void downloadFinished();
    void slotError(QNetworkReply::NetworkError error);

private:
    void checkRequiredExtensions();
    void startDownload(const QString &fileName);
    // Copies a download that finished without an error into the extension data folder; false
    // when its temporary file is unusable, holds less or more than the reply announced, or the
    // copy fails.
    bool storeDownload(const QString &fileName, const QNetworkReply &reply, QFile &temporaryFile) const;
    void addToFailed(const QString &fileName);
    void dropFromQueuedTotal();

    QNetworkAccessManager *m_manager;
    QTimer *m_watchdog;
    QMap<QString, QPointer<QNetworkReply>> m_activeDownloads;
    std::map<QString, std::unique_ptr<QFile>> m_temporaryFiles;
    QStringList m_requiredFiles;
    QStringList m_failedFiles;
    QQueue<QString> m_waitingQueue;
    int m_queuedTotalCount = 0;
    int m_downloadedCount = 0;
    // The content-delivery host; empty when the service is off.
    const QUrl m_baseAddress;
};
