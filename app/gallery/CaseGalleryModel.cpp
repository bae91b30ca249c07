/*
 * Keeps the rows of the case gallery in step with the gallery file, the case bundles on disk and
 * the cloud's list. setRootPath() has to come before construction: the constructor prepares the
 * root, migrates an old gallery if the root is new, and calls load(), which reads the file, checks
 * the bundles and then connects the cloud. Later edits and cloud lists change m_rows, tell the
 * views and save snapshots of the rows, one write at a time. Pool threads make thumbnails from a
 * shared queue and post the results back, never touching the rows themselves.
 */
#include "CaseGalleryModel.h"

#include "AsyncStorageWorker.h"
#include "GMFileUtilities.h"
#include "GMGalleryImageProvider.h"
#include "GMLogging.h"
#include "GMShuttingDown.h"
#include "GMThumbnailPlaceholder.h"
#include "cloud/CaseAssetSynchronizer.h"
#include "cloud/FirebaseCaseGallery.h"
#include "cloud/SyncOutbox.h"
#include "render/LibraryGlobals.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseMetadata.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QReadWriteLock>
#include <QStandardPaths>
#include <QThreadPool>

#include <optional>
#include <utility>

namespace {

const QString galleryFileName = QStringLiteral("caseGallery.json");
const QString pendingCloudDeletesFileName = QStringLiteral("pendingCloudDeletes.json");
const QString backupSuffix = QStringLiteral("~");
const QString backupFolderName = QStringLiteral("backup");
const QString bundlePattern = QStringLiteral("{*}");
const QString idKey = QStringLiteral("id");
const QString ownerKey = QStringLiteral("owner_uid");
const char isSyncingProperty[] = "isSyncing";

// Read by pool threads that resolve case folders while the GUI thread may start a session.
struct GalleryRoot
{
    QReadWriteLock lock;
    QString path;
};

GalleryRoot &galleryRoot()
{
    // A local static is constructed on the first call, and by one thread only, so the lock is
    // ready for whichever thread asks first.
    static GalleryRoot root;
    return root;
}

QString bundlePath(const QString &caseIdText)
{
    return QDir::cleanPath(CaseGalleryModel::rootPath() + u'/' + caseIdText);
}

QString idText(const QUuid &caseId)
{
    // The braced form names the bundle folders and is the key of m_thumbnailUrls and
    // m_unreadableBundles, so an id written in any other way would miss its entry.
    return caseId.toString(QUuid::WithBraces);
}

// The parsed gallery file; none when it is missing, cannot be opened or holds no JSON.
std::optional<QJsonDocument> readGalleryFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return QJsonDocument();
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcGmr) << "Error parsing JSON: " << error.errorString();
        qCDebug(lcGmr) << "Bad data before: " << bytes.right(bytes.size() - error.offset - 1);
        return std::nullopt;
    }
    return document;
}

// The owner each entry of the old shared gallery files names, by case id with braces.
QHash<QString, QString> ownersListedIn(const QStringList &galleryFiles)
{
    QHash<QString, QString> owners;
    for (const QString &path : galleryFiles) {
        QFile file(path);
        // A file that is missing or holds no JSON array adds no owners, and migrateSharedGallery()
        // then treats the bundles it would have named as belonging to nobody.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).array();
        for (const QJsonValue &entry : entries) {
            const QUuid id = QUuid::fromString(entry[idKey].toString());
            const QString owner = entry[ownerKey].toString();
            if (!id.isNull() && !owner.isEmpty())
                owners.insert(idText(id), owner);
        }
    }
    return owners;
}

QStringList bundleFolders(const QString &folder)
{
    // Matches folder names in braces, the form idText() gives, so that neighbours such as the
    // backup and cache folders are left out.
    return QDir(folder).entryList({bundlePattern}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A new address each time, so that views load the picture again.
QUrl galleryImageUrl(const QString &caseIdText)
{
    return QUrl(QStringLiteral("image://gallery/%1/%2").arg(caseIdText).arg(QDateTime::currentMSecsSinceEpoch()));
}

// Writes the bundle's photo thumbnails from its photos and answers the frontal one's path. The
// frontal thumbnail is always written, empty when its photo cannot be read.
QString regeneratePhotoThumbnails(const QString &root, const QString &caseIdText)
{
    constexpr QSize thumbnailBox(256, 256);
    const auto provider =
        std::make_shared<GMLocalFileCaseDataProvider>(QDir::toNativeSeparators(root + u'/' + caseIdText + u'/'));
    // Each write is waited for, so the frontal thumbnail's file has been dealt with before its
    // path is returned. The other three photos are optional, and a missing one is passed over.
    for (const RequiredImageType type : {RequiredFrontal, RequiredRetracted, RequiredOcclusal, Required12OClock}) {
        const QString photo = provider->casePhotoPath(type);
        if (type != RequiredFrontal && !QFileInfo::exists(photo))
            continue;
        provider->setThumbnailForCasePhoto(GMLocalFileCaseDataProvider::loadOrientedImage(photo, thumbnailBox), type)
            .waitForFinished();
    }
    return provider->thumbnailPath(QFileInfo(provider->casePhotoPath(RequiredFrontal)).fileName());
}

} // namespace

// Case ids waiting for new thumbnails. The model and its pool tasks share the queue through a
// shared_ptr, so a task that is still running keeps it alive after the model has gone. The last id
// added is served first: after A, B and C the tasks take C, B, A.
struct CaseGalleryModel::ThumbnailQueue
{
    std::optional<QString> takeLast()
    {
        // The test for emptiness and the removal happen under one lock; otherwise two tasks could
        // both see the last id and the second would take from an empty list.
        const QMutexLocker locker(&mutex);
        if (caseIds.isEmpty())
            return std::nullopt;
        return caseIds.takeLast();
    }

    void append(const QString &caseIdText)
    {
        const QMutexLocker locker(&mutex);
        caseIds.append(caseIdText);
    }

    QMutex mutex;
    QStringList caseIds;
};

CaseGalleryModel::CaseGalleryModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_thumbnailQueue(std::make_shared<ThumbnailQueue>())
    , m_handOver(this)
    , m_cloudDeletes(pendingCloudDeletesFilePath())
{
    const QString root = rootPath();
    if (root.isEmpty()) {
        // Without a session there is nowhere to keep the gallery, and nothing to migrate into.
        qCWarning(lcGmr) << "No gallery root: the gallery is neither read nor written";
    } else {
        LibVellum::setDataRootPath(root);
        LibVellum::setCachePath(root + QStringLiteral("/cache"));
        // Has to be asked before mkpath(), after which the folder exists in any case. The
        // migration thus runs only when the root is new, not at every start.
        const bool rootExisted = QFileInfo::exists(root);
        if (!QDir().mkpath(root))
            qCWarning(lcGmr) << "Error creating gallery storage location";
        if (!rootExisted)
            migrateSharedGallery();
    }
    // Connected before load(), so that the rows it adds are reported through countChanged() as
    // well.
    connect(this, &QAbstractItemModel::rowsInserted, this, &CaseGalleryModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &CaseGalleryModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &CaseGalleryModel::countChanged);
    load();
}

CaseGalleryModel::~CaseGalleryModel()
{
    qCWarning(lcGmr) << "Destroying case gallery model";
    // The cloud goes first, so that none of its signals can start another change or save. The
    // running save is then waited for, because its thread is a child of this model and a QThread
    // must not be destroyed while it runs.
    teardownCloudGallery();
    if (m_saveWorker)
        m_saveWorker->wait();
    // The report of the save that just ended will never arrive: write what was asked since.
    if (m_saveRequested)
        AsyncStorageWorker::write(galleryDocument(), galleryFilePath(), galleryBackupFilePath());
}

QString CaseGalleryModel::rootPath()
{
    // The copy that is returned is made while the lock is still held, so a caller keeps a
    // consistent path even if setRootPath() runs right after.
    GalleryRoot &root = galleryRoot();
    const QReadLocker locker(&root.lock);
    return root.path;
}

void CaseGalleryModel::setRootPath(const QString &rootPath)
{
    GalleryRoot &root = galleryRoot();
    const QWriteLocker locker(&root.lock);
    root.path = rootPath;
}

bool CaseGalleryModel::bundleExists(const QString &caseIdText)
{
    return QFileInfo::exists(bundlePath(caseIdText));
}

QString CaseGalleryModel::galleryFilePath()
{
    return rootPath() + u'/' + galleryFileName;
}

QString CaseGalleryModel::galleryBackupFilePath()
{
    return galleryFilePath() + backupSuffix;
}

QString CaseGalleryModel::pendingCloudDeletesFilePath()
{
    // Without a root, plain concatenation would name a file at the top of the file system, so the
    // path stays empty instead.
    const QString root = rootPath();
    return root.isEmpty() ? QString() : root + u'/' + pendingCloudDeletesFileName;
}

// Tells whether a bundle can be used, and decodes its case information only when that file differs
// from the one last found readable. The first of the three names that exists decides, and the
// later ones are not tried. A missing folder or an empty decode gives false; a folder with none of
// the files passes only if a sync number of 0 or more is on record. fromCache, which may be null,
// becomes true only when the decode was skipped.
bool CaseGalleryModel::validateBundle(const QString &caseIdText, bool *fromCache)
{
    if (fromCache)
        *fromCache = false;
    const QString bundle = bundlePath(caseIdText);
    if (!QFileInfo(bundle).isDir())
        return false;

    const QDir bundleDir(bundle);
    const QString legacyName(GMAppConstants::legacyCaseInfoFileName);
    for (const QString &candidate : {QString(GMAppConstants::caseInfoFileName), legacyName,
                                     legacyName + QStringLiteral(".temp")}) {
        const QFileInfo caseInfo(bundleDir.filePath(candidate));
        if (!caseInfo.exists())
            continue;

        const QString signature = metadataSignature(caseInfo);
        const QString cachePath = metadataCachePath(caseIdText);
        QFile cache(cachePath);
        if (cache.open(QIODevice::ReadOnly)
            && QString::fromUtf8(cache.readAll()).trimmed() == signature) {
            if (fromCache)
                *fromCache = true;
            return true;
        }
        // open() fails on a file that is already open, and a cache whose text did not match is
        // still open for reading here.
        cache.close();

        // No signature is written after a failed decode, so an unreadable bundle is decoded again
        // at each load and never passes from the cache.
        if (GMLocalFileCaseDataProvider::readCaseMetaData(bundle).isEmpty())
            return false;
        // A signature that cannot be written only costs a decode at the next load.
        QDir().mkpath(QFileInfo(cachePath).absolutePath());
        if (cache.open(QIODevice::WriteOnly | QIODevice::Truncate))
            cache.write(signature.toUtf8());
        return true;
    }
    // A cloud case synchronised at least once whose case information is not downloaded yet.
    return CaseAssetSynchronizer::readLastSeq(rootPath(), caseIdText) >= 0;
}

QString CaseGalleryModel::metadataSignature(const QFileInfo &file)
{
    // A file called info with 2048 bytes, last changed at 5000 ms, gives info:2048:5000. A
    // different name, size or time gives another text and so leads to a new decode.
    return QStringLiteral("%1:%2:%3")
        .arg(file.fileName())
        .arg(file.size())
        .arg(file.lastModified().toMSecsSinceEpoch());
}

QString CaseGalleryModel::metadataCachePath(const QString &caseIdText)
{
    // Lies outside the bundle folder, so recording a check changes nothing in the case itself.
    return QDir::cleanPath(rootPath() + QStringLiteral("/cloud_cache/") + caseIdText
                           + QStringLiteral("/sync/metadata_ok"));
}

// True also when there is no folder to move. The backup folder keeps one copy per case: an earlier
// backup is deleted first, as a folder cannot be renamed onto one that has contents.
bool CaseGalleryModel::moveBundleToBackup(const QString &caseIdText)
{
    const QString source = rootPath() + u'/' + caseIdText;
    if (!QFileInfo(source).isDir())
        return true;
    const QDir backup(rootPath() + u'/' + backupFolderName);
    if (!backup.exists())
        QDir().mkpath(backup.path());
    const QString destination = backup.filePath(caseIdText);
    if (QFileInfo(destination).isDir())
        QDir(destination).removeRecursively();
    const bool moved = renamePath(source, destination);
    if (!moved)
        qCWarning(lcGmr) << "Failed to move unreadable case bundle" << source << "to" << destination;
    return moved;
}

// Brings what belongs to this user from the old shared folder into a new root: the bundles first,
// those in the old backup folder included, then the gallery files that list them. The owners are
// read before anything else, because the gallery files naming them may be removed at the end.
void CaseGalleryModel::migrateSharedGallery()
{
    const QString oldFolder = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0);
    const QString newFolder = rootPath();
    if (oldFolder.isEmpty() || newFolder.isEmpty())
        return;
    const QDir oldDir(oldFolder);
    const QDir newDir(newFolder);
    const QStringList galleryFiles{galleryFileName, galleryFileName + backupSuffix};

    // The old folder was shared by every account on the machine, and the root is named after
    // the signed-in user: a bundle the old gallery lists for someone else stays for them.
    const QString userId = QFileInfo(newFolder).fileName();
    QStringList oldGalleryPaths;
    for (const QString &name : galleryFiles)
        oldGalleryPaths.append(oldDir.filePath(name));
    const QHash<QString, QString> owners = ownersListedIn(oldGalleryPaths);
    const auto moveBundles = [&](const QDir &from) {
        for (const QString &name : bundleFolders(from.path())) {
            // For user u1, a bundle listed for u1 or without an owner moves, and one listed for u2
            // stays. A folder whose name is not an id parses to the null id, which never has an
            // owner, so it moves too.
            const QString owner = owners.value(idText(QUuid::fromString(name)));
            if (owner.isEmpty() || owner == userId)
                renamePath(from.filePath(name), newDir.filePath(name));
        }
    };
    moveBundles(oldDir);
    // Bundles from the old backup folder land directly in the new root, where load() can find
    // them, and not in its backup folder.
    if (oldDir.exists(backupFolderName))
        moveBundles(QDir(oldDir.filePath(backupFolderName)));

    // The next account to sign in still needs the old entries of the bundles left behind.
    const bool bundlesLeft = !bundleFolders(oldFolder).isEmpty()
        || !bundleFolders(oldDir.filePath(backupFolderName)).isEmpty();
    for (const QString &name : galleryFiles) {
        const QString oldPath = oldDir.filePath(name);
        // The old file is removed only after a successful copy and only if no bundle stayed
        // behind. The copy may still list other users' cases; load() gives those no row, since
        // their folders are not under this root. QFile::copy() does not replace an existing file.
        if (QFile::exists(oldPath) && QFile::copy(oldPath, newDir.filePath(name)) && !bundlesLeft)
            QFile::remove(oldPath);
    }
}

int CaseGalleryModel::count() const
{
    return int(m_rows.size());
}

int CaseGalleryModel::cloudCount() const
{
    return m_cloudGallery ? m_cloudGallery->caseCount() : 0;
}

bool CaseGalleryModel::isReady() const
{
    return m_isReady;
}

// Fills the rows from the gallery file, with the older backup file as a fallback, and then makes
// the cloud gallery anew. Without a root the rows stay as they are and only the cloud part runs.
// The answers of bundleExists() and validateBundle() decide whether an entry gets a row and
// whether that row is provisional.
void CaseGalleryModel::load()
{
    QElapsedTimer elapsed;
    elapsed.start();
    int validated = 0;
    int fromCache = 0;

    if (!rootPath().isEmpty()) {
        QString path = galleryFilePath();
        if (!QFile::exists(path))
            path = galleryBackupFilePath();
        qCDebug(lcGmr) << "Looking for gallery file: " << path;
        std::optional<QJsonDocument> document = readGalleryFile(path);
        // With the main file still there, no document means that its content did not parse, and
        // the backup file gets a try. If the path is already the backup's, there is nothing left
        // to fall back to.
        if (!document && path == galleryFilePath() && QFile::exists(path)) {
            // Kept aside rather than left for the next save to overwrite with what little loaded.
            setUnreadableFileAside(path);
            document = readGalleryFile(galleryBackupFilePath());
        }

        QSet<QString> taken;
        const QJsonArray entries = document ? document->array() : QJsonArray();
        for (const QJsonValue &element : entries) {
            const QVariantMap entry = element.toObject().toVariantMap();
            const auto id = entry.constFind(idKey);
            // The first entry that gets a row wins, and later ones with the same id text are
            // dropped; two rows for one case would break rowOf(), which stops at the first match.
            if (id == entry.cend() || taken.contains(id->toString()))
                continue;
            const QUuid caseId = QUuid::fromString(id->toString());
            if (caseId.isNull())
                continue;

            const QString caseIdText = idText(caseId);
            const bool exists = bundleExists(caseIdText);
            m_availableLocally.insert(caseId, exists);
            // An entry without a bundle gets no row, and the next save leaves it out of the file.
            // If the case is in the cloud, cloudCasesReady() lists it again as one that is not on
            // this computer.
            if (!exists)
                continue;

            ++validated;
            bool answeredFromCache = false;
            // An unreadable bundle still gets its row for now. Whether it stays is settled by
            // resolveUnreadableBundles(), once the cloud's list tells if the case also exists
            // there.
            if (validateBundle(caseIdText, &answeredFromCache)) {
                fromCache += answeredFromCache ? 1 : 0;
            } else {
                qCWarning(lcGmr) << "Local bundle for case" << caseIdText << "is unreadable";
                m_unreadableBundles.insert(caseIdText);
            }

            auto *meta = new GMCaseMetadata(entry, this);
            beginResetModel();
            m_rows.append(meta);
            endResetModel();
            thumbnailUrlForCase(meta, caseIdText);
            taken.insert(id->toString());
        }
    }

    qCDebug(lcGmr) << "Validated" << validated << "local case bundles (" << fromCache << "from cache,"
                   << m_unreadableBundles.size() << "unreadable) in" << elapsed.elapsed() << "ms";

    // The rows have to be in place first: cloudCasesReady() compares the cloud's list with them
    // and adds a row for each id it does not find. Deleting the previous gallery also drops its
    // connections, so a repeated load does not handle a list twice.
    delete m_cloudGallery;
    m_cloudGallery = new FirebaseCaseGallery(this);
    connect(m_cloudGallery, &FirebaseCaseGallery::casesFetched, this, &CaseGalleryModel::cloudCasesReady);
    connect(m_cloudGallery, &FirebaseCaseGallery::caseThumbnailFetched, this, &CaseGalleryModel::thumbnailReadyForCase);
    connect(m_cloudGallery, &FirebaseCaseGallery::caseDeleteConfirmed, this,
            &CaseGalleryModel::cloudCaseDeleteConfirmed);
    connect(m_cloudGallery, &FirebaseCaseGallery::caseDeleteFailed, this, &CaseGalleryModel::cloudCaseDeleteFailed);
    // Deletions the cloud did not carry out before the program ended.
    for (const QString &caseId : m_cloudDeletes.caseIds())
        m_cloudGallery->deleteCase(caseId);

    // Announced once in the model's life; a repeated load() does not signal it again.
    if (!m_isReady) {
        m_isReady = true;
        emit isReadyChanged();
    }
}

QJsonDocument CaseGalleryModel::galleryDocument() const
{
    QJsonArray entries;
    for (const GMCaseMetadata *meta : m_rows) {
        // A row whose metadata object has gone has nothing to write and is left out of the file.
        if (!meta)
            continue;
        QJsonObject entry;
        meta->writeJson(entry);
        entries.append(entry);
    }
    return QJsonDocument(entries);
}

// Starts a save, or notes that another is needed while one runs, so that two workers never write
// the same file at once. Three calls in quick succession give two writes: the first call starts
// one, the other two only set m_saveRequested, and saveWorkerDone() then writes once more with the
// rows as they are by then.
void CaseGalleryModel::save()
{
    if (rootPath().isEmpty())
        return;
    if (m_saveWorker) {
        m_saveRequested = true;
        return;
    }
    m_saveRequested = false;
    // The document is built here, on the calling thread, so the worker has a snapshot of its own
    // and never reads the rows while they change.
    auto *worker = new AsyncStorageWorker(galleryDocument(), galleryFilePath(), galleryBackupFilePath(), this);
    m_saveWorker = worker;
    // The worker emits from its own thread while the model lives in another, so both reports
    // arrive queued and the slots run on the model's thread.
    connect(worker, &AsyncStorageWorker::doneSaving, this, &CaseGalleryModel::saveWorkerDone);
    connect(worker, &AsyncStorageWorker::errorSaving, this, &CaseGalleryModel::saveWorkerFailed);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
}

void CaseGalleryModel::saveWorkerDone()
{
    // Cleared before the next save(), which would otherwise take the finished worker for a running
    // one and only set the flag again.
    m_saveWorker = nullptr;
    if (m_saveRequested)
        save();
}

void CaseGalleryModel::saveWorkerFailed()
{
    // Nothing is retried: the next save, asked already or later, starts over.
    saveWorkerDone();
}

// The QPointer turns null when the entry is deleted, so a caller that keeps it over a later
// dropRow() can tell. An unknown or null id gives null at once.
QPointer<GMCaseMetadata> CaseGalleryModel::caseMetadata(const QUuid &caseId) const
{
    const int row = rowOf(caseId);
    return row < 0 ? nullptr : m_rows.at(row);
}

QPointer<GMCaseMetadata> CaseGalleryModel::caseAt(int row) const
{
    if (row < 0 || row >= m_rows.size()) {
        qCWarning(lcGmr) << "No gallery row" << row << "of" << m_rows.size();
        return nullptr;
    }
    return m_rows.at(row);
}

QModelIndex CaseGalleryModel::indexForCase(const QUuid &caseId) const
{
    const int row = rowOf(caseId);
    return row < 0 ? QModelIndex() : index(row);
}

// Tells whether deleting the bundle alone would lose work; deleteCase() refuses on true. The
// outbox is read from disk only if the quicker checks have not settled the answer.
bool CaseGalleryModel::holdsChangesNotInCloud(const QUuid &caseId) const
{
    const QPointer<GMCaseMetadata> meta = caseMetadata(caseId);
    // A sample case never goes to the cloud, and a case not on this computer has nothing here.
    if (!meta || meta->isSampleCase() || !bundleExists(idText(caseId)))
        return false;
    // Confirmation, once given, is not withdrawn by later lists, so it is not enough alone:
    // m_awaitingServer names the cases that the latest list knew only from this computer's own
    // writes, and a case confirmed earlier can be among them.
    if (!meta->isConfirmedInCloud() || m_awaitingServer.contains(caseId))
        return true;
    SyncOutbox outbox(bundlePath(idText(caseId)));
    // An outbox that cannot be read may hold anything.
    return !outbox.load() || !outbox.entries().isEmpty();
}

int CaseGalleryModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invalid root index has children, and a row has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CaseGalleryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const GMCaseMetadata *meta = m_rows.at(index.row());
    if (!meta)
        return {};
    switch (role) {
    case IdRole:
        return meta->id();
    case IsSampleCaseRole:
        return meta->isSampleCase();
    case FirstNameRole:
        return meta->firstName();
    case LastNameRole:
        return meta->lastName();
    // A missing name is left out together with the space, so a case with only a last name does not
    // start with a blank.
    case FullNameRole:
        if (meta->firstName().isEmpty())
            return meta->lastName();
        if (meta->lastName().isEmpty())
            return meta->firstName();
        return QStringLiteral("%1 %2").arg(meta->firstName(), meta->lastName());
    case ThumbnailRole:
        return meta->thumbnailPath();
    case LastOpenedRole:
        return meta->lastOpened();
    case LastSavedVersionRole:
        return meta->lastSavedVersion();
    case StorageTypeRole:
        return int(meta->storageType());
    case IsAvailableLocallyRole:
        return m_availableLocally.value(meta->id(), false);
    case ToolTipRole:
        return QString();
    case CreatedAtRole:
        return meta->createdAt();
    case IsSyncingRole:
        return meta->property(isSyncingProperty).toBool();
    // Reading this role can start a download: a case that is not on this computer and has no
    // address yet is asked for when a view first shows it. The placeholder stands in until
    // thumbnailReadyForCase() stores an address and signals the role.
    case PreviewSourceRole: {
        const QString caseIdText = idText(meta->id());
        const auto url = m_thumbnailUrls.constFind(caseIdText);
        // The cloud ignores a request while its download for the case runs.
        if (!m_availableLocally.value(meta->id(), false) && url == m_thumbnailUrls.cend() && m_cloudGallery
            && !gmShuttingDown().load()) {
            m_cloudGallery->requestCaseThumbnailAsync(caseIdText);
        }
        return url == m_thumbnailUrls.cend() ? gmThumbnailPlaceholderUrl() : *url;
    }
    default:
        return {};
    }
}

// Changes the entry and tells the views about the one role given, but does not save: a value that
// has to outlast the session needs a save() afterwards. A role that cannot be set gives false and
// no signal.
bool CaseGalleryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return false;
    GMCaseMetadata *meta = m_rows.at(index.row());
    if (!meta)
        return false;
    switch (role) {
    case IsSampleCaseRole:
        meta->setIsSampleCase(value.toBool());
        break;
    case FirstNameRole:
        meta->setFirstName(value.toString());
        break;
    case LastNameRole:
        meta->setLastName(value.toString());
        break;
    case ThumbnailRole:
        meta->setThumbnailPath(value.toString());
        break;
    case LastOpenedRole:
        meta->setLastOpened(value.toDateTime());
        break;
    case StorageTypeRole:
        meta->setStorageType(GMCaseMetadata::StorageType(value.toInt()));
        break;
    case IsSyncingRole:
        meta->setProperty(isSyncingProperty, value.toBool());
        break;
    case ToolTipRole:
        break;
    default:
        return false;
    }
    emit dataChanged(index, index, {role});
    return true;
}

QHash<int, QByteArray> CaseGalleryModel::roleNames() const
{
    // Delegates bind to these names at run time, so renaming one breaks them without a compile
    // error.
    return {
        {IdRole, QByteArrayLiteral("id")},
        {IsSampleCaseRole, QByteArrayLiteral("isSampleCase")},
        {FirstNameRole, QByteArrayLiteral("firstName")},
        {LastNameRole, QByteArrayLiteral("lastName")},
        {FullNameRole, QByteArrayLiteral("fullName")},
        {ThumbnailRole, QByteArrayLiteral("thumbnail")},
        {LastOpenedRole, QByteArrayLiteral("lastOpened")},
        {LastSavedVersionRole, QByteArrayLiteral("lastSavedVersion")},
        {StorageTypeRole, QByteArrayLiteral("storageType")},
        {IsAvailableLocallyRole, QByteArrayLiteral("isAvailableLocally")},
        {ToolTipRole, QByteArrayLiteral("toolTip")},
        {IsSyncingRole, QByteArrayLiteral("isSyncing")},
        {PreviewSourceRole, QByteArrayLiteral("previewSource")},
    };
}

QString CaseGalleryModel::lastSavedVersion(const QUuid &caseId) const
{
    const QPointer<GMCaseMetadata> meta = caseMetadata(caseId);
    return meta ? meta->lastSavedVersion() : QString();
}

// Adds a local case opened just now and returns the id its new entry came with. The row is marked
// as on this computer at once, but no folder is made here; if the bundle is still missing at the
// next load, the entry gets no row.
QUuid CaseGalleryModel::newCase()
{
    auto *meta = new GMCaseMetadata(QString(), this);
    meta->setLastOpened(QDateTime::currentDateTime());
    meta->setStorageType(GMCaseMetadata::LocalStorage);
    // The new row's index is the size before the append: with three rows listed, row 3 is
    // announced as both first and last. The views must hear of it before m_rows grows.
    const int appended = int(m_rows.size());
    beginInsertRows(QModelIndex(), appended, appended);
    m_rows.append(meta);
    endInsertRows();
    setCaseLocallyDownloaded(idText(meta->id()));
    save();
    return meta->id();
}

// Lists an imported case. For an id that is already there the listed entry is updated and the
// given object is only read; otherwise the object itself becomes the new row, and dropRow()
// deletes it later.
void CaseGalleryModel::addImportedCase(GMCaseMetadata *meta)
{
    if (!meta) {
        qCWarning(lcGmr) << "No gallery entry to add";
        return;
    }
    const int row = rowOf(meta->id());
    if (row >= 0) {
        GMCaseMetadata *listed = m_rows.at(row);
        // Put back after the update, so that importing over a cloud case does not turn it into a
        // local one.
        const GMCaseMetadata::StorageType storageType = listed->storageType();
        listed->updateFrom(*meta);
        listed->setStorageType(storageType);
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed);
    } else {
        const int appended = int(m_rows.size());
        beginInsertRows(QModelIndex(), appended, appended);
        m_rows.append(meta);
        endInsertRows();
        thumbnailUrlForCase(meta, idText(meta->id()));
    }
    setCaseLocallyDownloaded(idText(meta->id()));
    save();
}

// Deletes a case from this computer and, with removeFromCloud, from the cloud too. A deletion from
// this computer alone is refused while the cloud lacks something. Otherwise the bundle is erased
// for good, not moved to the backup folder, and the row goes as well unless the case lives on in
// the cloud.
void CaseGalleryModel::deleteCase(int index, bool removeFromCloud)
{
    if (index < 0 || index >= m_rows.size()) {
        qCWarning(lcGmr) << "Error trying to delete invalid index";
        return;
    }
    const QPointer<GMCaseMetadata> meta = m_rows.at(index);
    // Checked before anything is touched, so a refused deletion leaves the row, the bundle and the
    // gallery file as they were.
    if (meta && !removeFromCloud && holdsChangesNotInCloud(meta->id())) {
        const QString caseId = idText(meta->id());
        qCWarning(lcGmr) << "Not deleting case" << caseId << "from this computer alone: the cloud lacks some of it";
        emit caseDeleteFailed(caseId, tr("This case has changes that have not reached the cloud yet, and deleting "
                                         "it from this computer alone would lose them. Open the case while "
                                         "connected to the internet so that they are uploaded, then try again, "
                                         "or delete the case everywhere."));
        return;
    }
    // A cloud case kept in the cloud stays listed, as a case that is not on this computer.
    if (!meta || removeFromCloud || meta->storageType() == GMCaseMetadata::LocalStorage) {
        // The entry can still be read below: dropRow() deletes it through deleteLater(), which
        // acts only once control is back in the event loop.
        dropRow(index);
    }
    // Without its entry the row has no id, so there is no bundle or cloud case to look for; only
    // the file is brought up to date.
    if (!meta) {
        save();
        return;
    }
    const QString caseId = idText(meta->id());
    const QString bundle = bundlePath(caseId);
    if (QFileInfo(bundle).isDir())
        QDir(bundle).removeRecursively();
    emit caseDeleted(caseId);
    // If the row was dropped, this only updates the record of local cases; if it was kept, the
    // views also learn that the case is no longer here.
    setCaseLocallyDownloaded(caseId, false);
    save();
    if (!removeFromCloud)
        return;
    // A sample case is never in the cloud. Any other case may be there, or be on its way there
    // in writes still queued on this computer, so it is kept as deleted until the cloud has
    // deleted it, across restarts too.
    if (!meta->isSampleCase()) {
        // The whole entry is recorded and not just the id, because cloudCaseDeleteFailed()
        // rebuilds the row from it. It goes in before the request is made, since the answer takes
        // it out again.
        QJsonObject entry;
        meta->writeJson(entry);
        m_cloudDeletes.add(caseId, entry);
    }
    if (m_cloudGallery)
        m_cloudGallery->deleteCase(caseId);
}

void CaseGalleryModel::cloudCaseDeleteConfirmed(const QString &caseId)
{
    // load() asks the cloud again for each deletion still on this list, so a confirmed one has to
    // leave it.
    m_cloudDeletes.take(caseId);
}

void CaseGalleryModel::cloudCaseDeleteFailed(const QString &caseId, const QString &errorMessage)
{
    // Taking the entry ends the pending deletion, so it is not tried again at the next start. An
    // empty one means that this deletion was not pending here, and then there is nothing to
    // restore or to report.
    const QJsonObject entry = m_cloudDeletes.take(caseId);
    if (entry.isEmpty())
        return;
    // Its bundle is gone but the case is whole in the cloud: listed as a case not on this
    // computer, it can be opened or deleted again. The cloud's list may have brought it back
    // already.
    if (rowOf(QUuid::fromString(caseId)) < 0) {
        auto *meta = new GMCaseMetadata(entry.toVariantMap(), this);
        // The recorded entry may still say local, from before an upload was noticed, but with the
        // bundle gone the cloud holds the only copy. The type also makes thumbnailUrlForCase() ask
        // the cloud for the picture.
        meta->setStorageType(GMCaseMetadata::CloudStorage);
        const int appended = int(m_rows.size());
        beginInsertRows(QModelIndex(), appended, appended);
        m_rows.append(meta);
        endInsertRows();
        thumbnailUrlForCase(meta, caseId);
    }
    save();
    emit caseDeleteFailed(caseId, errorMessage);
}

void CaseGalleryModel::markCaseOpened(const QUuid &caseId)
{
    const QPointer<GMCaseMetadata> meta = caseMetadata(caseId);
    if (!meta)
        return;
    meta->setLastOpened(QDateTime::currentDateTime());
    const QModelIndex changed = indexForCase(caseId);
    // Without a list of roles the views read the whole row again.
    emit dataChanged(changed, changed);
    save();
    if (!meta->isSampleCase() && m_cloudGallery)
        m_cloudGallery->updateLastOpened(idText(caseId));
}

// Notes that a case is now kept in the cloud. This does not confirm it: only a list that
// cloudCasesReady() receives does that, so until then holdsChangesNotInCloud() still protects the
// bundle of an unconfirmed case. Sample cases are left alone, and a repeated call neither signals
// nor saves.
void CaseGalleryModel::markCaseStoredInCloud(const QString &caseId)
{
    const int row = rowOf(QUuid(caseId));
    if (row < 0)
        return;
    GMCaseMetadata *meta = m_rows.at(row);
    if (meta->isSampleCase() || meta->storageType() == GMCaseMetadata::CloudStorage)
        return;
    meta->setStorageType(GMCaseMetadata::CloudStorage);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {StorageTypeRole});
    save();
}

void CaseGalleryModel::setCaseLocallyDownloaded(const QString &caseId, bool availableLocally)
{
    const QUuid id(caseId);
    if (id.isNull()) {
        qCWarning(lcGmr) << "Not a case id:" << caseId;
        return;
    }
    // Recorded before the row is looked up, so the state of a case without a row is kept as well
    // and applies once the row is added.
    m_availableLocally.insert(id, availableLocally);
    const int row = rowOf(id);
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {IsAvailableLocallyRole});
}

void CaseGalleryModel::setCaseLocallyDownloaded(const QString &caseId)
{
    setCaseLocallyDownloaded(caseId, true);
}

void CaseGalleryModel::fetchCloudData()
{
}

void CaseGalleryModel::syncCaseManually(const QString &)
{
}

void CaseGalleryModel::openCase(int)
{
}

void CaseGalleryModel::syncCaseMetaToCloud(const std::shared_ptr<GMCaseFile> &caseFile)
{
    if (m_cloudGallery)
        m_cloudGallery->saveCaseDocument(caseFile);
}

// Needs a cloud gallery, which both callers check for. The signals are cut first, so that nothing
// emitted while the listening and the downloads end can reach the model.
void CaseGalleryModel::disconnectCloudGallery()
{
    disconnect(m_cloudGallery, nullptr, this, nullptr);
    m_cloudGallery->stopListening();
    m_cloudGallery->cancelThumbnailDownloads();
}

// Unlike teardownCloudGallery(), this keeps the object: case documents and deletions can still be
// handed to it, but its answers no longer arrive here.
void CaseGalleryModel::stopCloudUpdates()
{
    if (m_cloudGallery)
        disconnectCloudGallery();
}

void CaseGalleryModel::teardownCloudGallery()
{
    if (!m_cloudGallery)
        return;
    disconnectCloudGallery();
    delete m_cloudGallery;
    m_cloudGallery = nullptr;
}

// Merges one cloud list into the rows and takes over the objects in it: one for an unknown case
// becomes its row, and one for a listed case passes on its news and is deleted. Cases missing from
// a server's list are then removed. The file is saved only if something worth keeping changed,
// while cloudCasesFetched() is emitted in any case.
void CaseGalleryModel::cloudCasesReady(const QList<QPointer<GMCaseMetadata>> &cloudCases,
                                       const QSet<QUuid> &confirmedIds, bool fromServer)
{
    // Collected in a pass of its own, because each unreadable bundle is judged against the
    // complete list before any row is merged.
    QSet<QString> cloudCaseIds;
    for (const GMCaseMetadata *cloudCase : cloudCases) {
        if (cloudCase)
            cloudCaseIds.insert(idText(cloudCase->id()));
    }
    resolveUnreadableBundles(cloudCaseIds);

    QSet<QUuid> seenIds;
    // Built anew from each list, so a case leaves the set as soon as a list shows it as confirmed.
    m_awaitingServer.clear();
    bool changed = false;
    for (const QPointer<GMCaseMetadata> &cloudCase : cloudCases) {
        if (!cloudCase)
            continue;
        const QUuid caseId = cloudCase->id();
        // Unconfirmed cases count as seen too: they are in the list, so they must not be taken as
        // deleted elsewhere.
        seenIds.insert(caseId);
        // Listed from this computer's own writes, which may never reach the server.
        const bool confirmed = confirmedIds.contains(caseId);
        if (!confirmed)
            m_awaitingServer.insert(caseId);
        const int row = rowOf(caseId);
        if (row < 0) {
            // Shown as a case that is not on this computer; its picture is asked for when the
            // gallery first shows it. Listing it alone changes nothing worth a save.
            const int appended = int(m_rows.size());
            beginInsertRows(QModelIndex(), appended, appended);
            m_rows.append(cloudCase);
            // From here on the model owns the object. The confirmation is set before
            // endInsertRows(), so whoever reacts to the new row finds it complete.
            cloudCase->setParent(this);
            cloudCase->setConfirmedInCloud(confirmed);
            endInsertRows();
            continue;
        }

        GMCaseMetadata *listed = m_rows.at(row);
        QList<int> changedRoles;
        if (listed->setLastOpenedIfNewer(cloudCase->lastOpened()))
            changedRoles.append(LastOpenedRole);
        // A case is in the cloud once the server has it, not while only this computer's
        // writes say so.
        if (confirmed && !listed->isSampleCase() && listed->storageType() != GMCaseMetadata::CloudStorage) {
            listed->setStorageType(GMCaseMetadata::CloudStorage);
            changedRoles.append(StorageTypeRole);
        }
        // Not counted as a change: a new value alone neither signals nor causes a save, and goes
        // into the file with the next one.
        listed->setHasFaceData(cloudCase->hasFaceData());
        if (!changedRoles.isEmpty()) {
            const QModelIndex changedIndex = index(row);
            emit dataChanged(changedIndex, changedIndex, changedRoles);
            changed = true;
        }
        // No role shows the confirmation, so the views are not told, but it is worth a save:
        // removeCasesDeletedElsewhere() considers only confirmed cases. It is never set back to
        // false here.
        if (!listed->isConfirmedInCloud() && confirmed) {
            listed->setConfirmedInCloud(true);
            changed = true;
        }
        // Not deleted at once, because other receivers of the same signal may still be reading the
        // list.
        cloudCase->deleteLater();
    }

    // A list from the local cache may lag behind the server: only the server's tells a deletion.
    if (fromServer && removeCasesDeletedElsewhere(seenIds))
        changed = true;
    if (changed)
        save();
    emit cloudCasesFetched();
}

// Settles the bundles that load() could not read, once per model and with the first list that
// arrives. Each folder goes to the backup. A case the cloud lists keeps its row as a cloud case
// that can be downloaded again; one the cloud does not list loses its row and is reported as
// deleted.
void CaseGalleryModel::resolveUnreadableBundles(const QSet<QString> &cloudCaseIds)
{
    // The exchange marks the work as done even if there was nothing to do, so later lists return
    // here at once.
    if (std::exchange(m_unreadableBundlesResolved, true) || m_unreadableBundles.isEmpty())
        return;
    for (const QString &caseIdText : std::as_const(m_unreadableBundles)) {
        const QUuid caseId = QUuid::fromString(caseIdText);
        const int row = rowOf(caseId);
        if (row < 0)
            continue;
        const bool keep = cloudCaseIds.contains(caseIdText);
        qCWarning(lcGmr) << "Local bundle for case" << caseIdText << "is unreadable;"
                         << (keep ? "keeping it as a cloud-only case" : "removing it from the gallery");
        moveBundleToBackup(caseIdText);
        m_availableLocally.insert(caseId, false);
        // With the old address gone, data() asks the cloud for a picture when the row is next
        // shown; the signal for PreviewSourceRole below makes the views read it again.
        m_thumbnailUrls.remove(caseIdText);
        if (keep) {
            GMCaseMetadata *meta = m_rows.at(row);
            if (!meta->isSampleCase() && meta->storageType() != GMCaseMetadata::CloudStorage)
                meta->setStorageType(GMCaseMetadata::CloudStorage);
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed, {IsAvailableLocallyRole, StorageTypeRole, PreviewSourceRole});
        } else {
            dropRow(row);
            emit caseDeleted(caseIdText);
        }
    }
    m_unreadableBundles.clear();
    save();
}

// Removes the confirmed cases that the server's list lacks and tells whether there were any; the
// caller then saves. Passing it a list from the local cache would drop cases that still exist.
bool CaseGalleryModel::removeCasesDeletedElsewhere(const QSet<QUuid> &seenIds)
{
    QSet<QUuid> excludedIds;
    if (m_cloudGallery) {
        for (const QString &excluded : m_cloudGallery->excludedCaseIds())
            excludedIds.insert(QUuid::fromString(excluded));
    }
    bool removed = false;
    // Goes from the last row to the first: dropRow() shifts only the rows behind the removed one,
    // and those have been checked already. Going forward would skip the row that moves up.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        const GMCaseMetadata *meta = m_rows.at(row);
        // A case that never reached the server, a sample case and a hidden case are never
        // taken as deleted.
        if (!meta || !meta->isConfirmedInCloud() || meta->isSampleCase() || seenIds.contains(meta->id())
            || excludedIds.contains(meta->id())) {
            continue;
        }
        const QUuid caseId = meta->id();
        const QString caseIdText = idText(caseId);
        qCDebug(lcGmr) << "Case deleted on another device, removing from gallery:" << caseIdText;
        // Emitted while the row and the bundle are still there, so a receiver can still look the
        // case up; caseDeleted() follows when both have been dealt with.
        emit caseDeletedElsewhere(caseIdText);
        dropRow(row);
        // The files are moved aside rather than erased, unlike in deleteCase(), where the user
        // asked for the deletion on this computer.
        moveBundleToBackup(caseIdText);
        m_availableLocally.remove(caseId);
        m_thumbnailUrls.remove(caseIdText);
        emit caseDeleted(caseIdText);
        removed = true;
    }
    return removed;
}

// Stores and returns the address of a case's picture. A cloud case without a frontal thumbnail on
// this computer gets an empty address and a download request; any other case gets a fresh gallery
// address without a check that the picture exists.
QUrl CaseGalleryModel::thumbnailUrlForCase(const QPointer<GMCaseMetadata> &entry, const QString &caseIdText)
{
    // Looked at only for a cloud case: a load asks for every row's address before any cloud.
    const auto isLocal = [this, &caseIdText] {
        return m_availableLocally.value(QUuid::fromString(caseIdText), false)
            && QFileInfo::exists(rootPath() + u'/' + caseIdText + QStringLiteral("/thumbnails/RequiredFrontal.jpg"));
    };
    if (m_cloudGallery && entry && entry->storageType() == GMCaseMetadata::CloudStorage && !isLocal()) {
        m_cloudGallery->requestCaseThumbnailAsync(caseIdText);
        // The empty entry marks the picture as asked for, so data() makes no second request;
        // thumbnailReadyForCase() later replaces it.
        m_thumbnailUrls.insert(caseIdText, QUrl());
        return {};
    }
    const QUrl url = galleryImageUrl(caseIdText);
    m_thumbnailUrls.insert(caseIdText, url);
    return url;
}

void CaseGalleryModel::updateCaseThumbnailUrl(const QString &caseId)
{
    const QUuid id = QUuid::fromString(caseId);
    if (id.isNull()) {
        qCWarning(lcGmr) << "Not a case id:" << caseId;
        return;
    }
    thumbnailUrlForCase(caseMetadata(id), idText(id));
}

// Takes in a picture from the cloud. It has to reach the image provider before the row's change is
// signalled, since a view may load the new address at once. The id must come in its braced form,
// because it is used unchanged as the key that data() looks up.
void CaseGalleryModel::thumbnailReadyForCase(const QString &caseId, const QImage &thumbnail)
{
    // Null once the QML engine that showed the gallery has gone.
    if (GMGalleryImageProvider *provider = GMGalleryImageProvider::instance())
        provider->cacheThumbnail(caseId, thumbnail);
    const int row = rowOf(QUuid::fromString(caseId));
    if (row < 0)
        return;
    m_thumbnailUrls.insert(caseId, galleryImageUrl(caseId));
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {PreviewSourceRole});
}

// Only queues the case: nothing is generated until processThumbnailGenerationAsync() starts a
// task. An id queued twice is worked on twice.
void CaseGalleryModel::queueThumbnailGeneration(const QString &caseIdText)
{
    m_thumbnailQueue->append(caseIdText);
}

void CaseGalleryModel::processThumbnailGenerationAsync()
{
    // The task captures copies and not the model, so it may outlive it; the root is fixed now, so
    // a later setRootPath() cannot send the files elsewhere. Repeated calls may run tasks side by
    // side, which share the queue and stop when it is empty.
    QThreadPool::globalInstance()->start([queue = m_thumbnailQueue, root = rootPath(), handOver = m_handOver] {
        while (const std::optional<QString> caseIdText = queue->takeLast()) {
            const QString thumbnail = regeneratePhotoThumbnails(root, *caseIdText);
            // The row belongs to the GUI thread, and the model may be gone by then.
            handOver.post([caseId = QUuid::fromString(*caseIdText), thumbnail](QObject *context) {
                auto *model = qobject_cast<CaseGalleryModel *>(context);
                // Looked up by id at this point, because rows may have moved or gone while the
                // thumbnails were made. Without a model or a row the result is dropped.
                const QModelIndex row = model ? model->indexForCase(caseId) : QModelIndex();
                if (row.isValid())
                    model->setData(row, thumbnail, ThumbnailRole);
            });
        }
    });
}

// Removes a valid row and its entry, nothing more: the bundle, the stored address, the
// availability, the deletion signals and the save are the caller's part.
void CaseGalleryModel::dropRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    const QPointer<GMCaseMetadata> meta = m_rows.takeAt(row);
    endRemoveRows();
    // Deferred, because callers such as deleteCase() still read the entry after this returns.
    if (meta)
        meta->deleteLater();
}

// The row of a case, found by a search from the start, or -1. Text that is not an id parses to the
// null id and so finds nothing. The number holds only until rows are next added or removed.
int CaseGalleryModel::rowOf(const QUuid &caseId) const
{
    if (caseId.isNull())
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        const GMCaseMetadata *meta = m_rows.at(row);
        if (meta && meta->id() == caseId)
            return row;
    }
    return -1;
}
