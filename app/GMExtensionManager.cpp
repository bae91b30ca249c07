/*
 * Fetches missing data files one at a time, each through a temporary file. checkRequiredExtensions
 * queues the required names absent from the folder; startDownload connects the reply,
 * requestBytesRead appends to the temporary file, and downloadFinished stores it and starts the
 * next waiting name. m_activeDownloads and m_temporaryFiles share the file name as key, and the
 * slots find that name from the sending reply. On a network error slotError runs first, while the
 * name is still registered, then downloadFinished. One timer shared by the downloads calls abort
 * when it is not restarted in time.
 */
#include "GMExtensionManager.h"

#include "GMDownloadLength.h"
#include "GMExtensionDataPath.h"
#include "GMLogging.h"
#include "GMServiceAddress.h"
#include "GMTimeScale.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

namespace {

// The release of the data files this program reads.
const QString extensionVersion = QStringLiteral("3.1");

constexpr int watchdogInterval = 30000;

} // namespace

GMExtensionManager::GMExtensionManager(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_watchdog(new QTimer(this))
    , m_baseAddress(GMServiceAddress::contentDelivery())
{
    connect(m_watchdog, &QTimer::timeout, this, &GMExtensionManager::abort);
    m_watchdog->start(gmScaledLimit(watchdogInterval));
    QDir().mkpath(extensionDataPath());
    if (m_baseAddress.isEmpty())
        qCDebug(lcGmr) << "No content-delivery address is configured; required data files are not downloaded";
}

GMExtensionManager::~GMExtensionManager()
{
    // A download still running would go on writing into a file that is about to be closed.
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_activeDownloads)) {
        if (!reply)
            continue;
        // Must come before abort, which emits finished at once: downloadFinished would then take
        // entries out of the map this loop is walking.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Destroying a QFile closes it but leaves the file on disk, so each one is removed explicitly.
    for (const auto &[fileName, temporaryFile] : m_temporaryFiles)
        temporaryFile->remove();
}

bool GMExtensionManager::isDownloadingRequirements() const
{
    return !m_activeDownloads.isEmpty();
}

// Pending means failed here: names that wait or are being fetched do not count.
bool GMExtensionManager::hasPendingDownloads() const
{
    return !m_failedFiles.isEmpty();
}

int GMExtensionManager::downloadedCount() const
{
    return m_downloadedCount;
}

int GMExtensionManager::queuedTotalCount() const
{
    return m_queuedTotalCount;
}

// The whole list is checked on each call, so an earlier file that is still missing can be queued
// again too.
void GMExtensionManager::addRequiredExtension(const QString &fileName)
{
    m_requiredFiles.append(fileName);
    checkRequiredExtensions();
}

// Names already waiting or active are not queued or counted twice, and a download starts only when
// none is active. From idle, adding a, b and c brings the total to 3, with a active and b and c
// waiting for downloadFinished to take them up in that order.
void GMExtensionManager::enqueueDownload(const QString &fileName)
{
    if (m_baseAddress.isEmpty())
        return;
    if (!m_waitingQueue.contains(fileName) && !m_activeDownloads.contains(fileName)) {
        m_waitingQueue.enqueue(fileName);
        ++m_queuedTotalCount;
    }
    if (m_activeDownloads.isEmpty() && !m_waitingQueue.isEmpty())
        startDownload(m_waitingQueue.dequeue());
    emit queuedTotalCountChanged();
}

void GMExtensionManager::retryDownloads()
{
    checkRequiredExtensions();
    m_failedFiles.clear();
    emit hasPendingDownloadsChanged();
}

// Also runs on a watchdog tick while nothing is active; it then just clears the queue and the
// counters.
void GMExtensionManager::abort()
{
    // Aborting a reply ends it at once, which takes it out of the active downloads.
    const auto running = m_activeDownloads;
    // Walks a copy, because aborting a reply runs downloadFinished inside this loop and changes
    // m_activeDownloads.
    for (auto it = running.cbegin(); it != running.cend(); ++it) {
        addToFailed(it.key());
        if (it.value())
            it.value()->abort();
        m_activeDownloads.remove(it.key());
    }
    m_waitingQueue.clear();
    // Reset only after the loop: slotError lowers the total for an aborted reply, so a total set
    // to 0 beforehand would end at -1.
    m_queuedTotalCount = 0;
    m_downloadedCount = 0;
    emit downloadedCountChanged();
    emit queuedTotalCountChanged();
    emit isDownloadingRequirementsChanged();
    emit hasPendingDownloadsChanged();
}

void GMExtensionManager::checkRequiredExtensions()
{
    const QDir folder(extensionDataPath());
    for (const QString &fileName : std::as_const(m_requiredFiles)) {
        if (!QFileInfo::exists(folder.filePath(fileName)) && !m_activeDownloads.contains(fileName))
            enqueueDownload(fileName);
    }
    emit downloadedCountChanged();
}

void GMExtensionManager::startDownload(const QString &fileName)
{
    QUrl address = m_baseAddress;
    // DecodedMode takes the path literally, so a percent sign in a file name is encoded and not
    // read as an escape. With the base path "/cdn" and the name "a.dat" the path becomes
    // "/cdn/extensions/3.1/a.dat".
    address.setPath(m_baseAddress.path() + QStringLiteral("/extensions/%1/%2").arg(extensionVersion, fileName),
                    QUrl::DecodedMode);
    QNetworkRequest request(address);
    request.setPriority(QNetworkRequest::HighPriority);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    QNetworkReply *reply = m_manager->get(request);
    connect(reply, &QIODevice::readyRead, this, &GMExtensionManager::requestBytesRead);
    connect(reply, &QNetworkReply::finished, this, &GMExtensionManager::downloadFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &GMExtensionManager::slotError);
    connect(reply, &QNetworkReply::downloadProgress, this, &GMExtensionManager::progress);
    // The slots know only the sending reply and search this map for its file name; a reply not
    // listed here is ignored.
    m_activeDownloads.insert(fileName, reply);

    const QDir temporaryFolder(QStandardPaths::standardLocations(QStandardPaths::TempLocation).value(0));
    auto temporaryFile = std::make_unique<QFile>(
        temporaryFolder.filePath(QStringLiteral("%1.dat").arg(QUuid::createUuid().toString(QUuid::WithBraces))));
    // The download runs even so; it fails at its end, when its bytes turn out to be missing.
    if (!temporaryFile->open(QIODevice::WriteOnly))
        qCWarning(lcGmr) << "Unable to open the temporary file of a download:" << temporaryFile->fileName()
                         << temporaryFile->errorString();
    // requestBytesRead uses at(), which throws for an absent key, so a name in m_activeDownloads
    // needs its entry here even when the file did not open.
    m_temporaryFiles[fileName] = std::move(temporaryFile);
    // The watchdog has been ticking while nothing downloaded; a fresh download gets a whole
    // interval to receive its first bytes.
    m_watchdog->start();

    emit isDownloadingRequirementsChanged();
    emit hasPendingDownloadsChanged();
}

void GMExtensionManager::requestBytesRead()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcGmr) << "Error " << reply->errorString();
        return;
    }
    const QString fileName = m_activeDownloads.key(reply);
    if (fileName.isNull())
        return;
    QFile &temporaryFile = *m_temporaryFiles.at(fileName);
    const QByteArray bytes = reply->readAll();
    // A file that missed bytes is closed, so that the download's end counts it as failed.
    if (temporaryFile.isOpen() && temporaryFile.write(bytes) != bytes.size()) {
        qCWarning(lcGmr) << "Unable to write a download into its temporary file:" << temporaryFile.fileName()
                         << temporaryFile.errorString();
        temporaryFile.close();
    }
    // Without an argument, start() begins the interval set in the constructor anew.
    m_watchdog->start();
}

// Only records the failure; taking the name out of the maps is left to downloadFinished, which
// follows for the same reply. The total is lowered here, so downloadFinished lowers it only for
// failures without a network error.
void GMExtensionManager::slotError(QNetworkReply::NetworkError error)
{
    const QString fileName = m_activeDownloads.key(qobject_cast<QNetworkReply *>(sender()));
    if (fileName.isNull())
        return;
    qCDebug(lcGmr) << "Network Error " << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error)
                   << " unable to download " << fileName;
    addToFailed(fileName);
    dropFromQueuedTotal();
}

void GMExtensionManager::downloadFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    const QString fileName = m_activeDownloads.key(reply);
    if (fileName.isNull())
        return;
    m_activeDownloads.remove(fileName);
    // Taken out of the map before another download can start, so that a new attempt for the same
    // name gets an entry of its own.
    const std::unique_ptr<QFile> temporaryFile = std::move(m_temporaryFiles.extract(fileName).mapped());
    reply->deleteLater();

    bool stored = false;
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcGmr) << "Download Error " << reply->errorString();
    } else {
        stored = storeDownload(fileName, *reply, *temporaryFile);
        // Without an error, the download is still in the queued total.
        if (!stored)
            dropFromQueuedTotal();
    }
    temporaryFile->remove();

    if (!stored) {
        addToFailed(fileName);
        // The files still waiting are fetched again on the next retry.
        m_waitingQueue.clear();
        emit isDownloadingRequirementsChanged();
        return;
    }

    ++m_downloadedCount;
    emit downloadedCountChanged();
    const bool required = m_requiredFiles.removeAll(fileName) > 0;
    if (required)
        m_failedFiles.removeAll(fileName);
    emit isDownloadingRequirementsChanged();
    if (required)
        emit hasPendingDownloadsChanged();
    if (!m_waitingQueue.isEmpty())
        startDownload(m_waitingQueue.dequeue());
    // startDownload has registered the next file by now, so this holds only when nothing was
    // waiting.
    if (m_activeDownloads.isEmpty())
        emit allDownloadsFinished();
}

bool GMExtensionManager::storeDownload(const QString &fileName, const QNetworkReply &reply, QFile &temporaryFile) const
{
    // A closed file either never opened or was closed by requestBytesRead after a short write. The
    // flush brings buffered bytes to disk before the size is compared.
    if (!temporaryFile.isOpen() || !temporaryFile.flush()) {
        qCWarning(lcGmr) << "A download is incomplete in its temporary file:" << fileName;
        return false;
    }
    const qint64 received = temporaryFile.size();
    if (!GMDownloadLength::isWhole(reply, received)) {
        qCDebug(lcGmr) << "Download Error " << "the connection ended after" << received << "of"
                       << GMDownloadLength::announced(reply) << "bytes of" << fileName;
        return false;
    }
    qCDebug(lcGmr) << "Download successful! " << fileName;
    temporaryFile.close();
    const QString target = QDir(extensionDataPath()).filePath(fileName);
    // QFile::copy does not replace an existing file, so a download whose name is already in the
    // folder ends as failed.
    if (!QFile::copy(temporaryFile.fileName(), target)) {
        qCWarning(lcGmr) << "Unable to copy a download into the extension data folder:" << target;
        return false;
    }
    return true;
}

// Keeps each name once: a network error leads here from slotError and again from downloadFinished,
// and only the first call emits the signal.
void GMExtensionManager::addToFailed(const QString &fileName)
{
    if (m_failedFiles.contains(fileName))
        return;
    m_failedFiles.append(fileName);
    emit hasPendingDownloadsChanged();
}

void GMExtensionManager::dropFromQueuedTotal()
{
    --m_queuedTotalCount;
    emit queuedTotalCountChanged();
}
