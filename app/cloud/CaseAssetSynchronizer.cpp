/*
 * Brings a local case folder up to date with the change log kept in Firestore, taking file
 * contents from Storage. beginSync checks the case document, queryFileChanges reads the changes
 * after the last known sequence number, processChanges reduces and applies them, and finishSync
 * ends the run when its transfers have settled. Cloud completions carry a Ticket, which drops
 * results of an ended run and posts the others to the synchroniser's thread. The mutex guards the
 * pending futures and the transfer counters. Both the local folder and the remote base path must
 * be set before beginSync.
 */
#include "CaseAssetSynchronizer.h"

#include "CaseChangeLog.h"
#include "FbBridge.h"
#include "FbDefaultApp.h"
#include "FbDownload.h"
#include "FbHandOver.h"
#include "GMLogging.h"
#include "GMShuttingDown.h"
#include "SyncOutbox.h"

#include "firebase/app.h"
#include "firebase/firestore.h"
#include "firebase/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

using firebase::firestore::DocumentReference;
using firebase::firestore::DocumentSnapshot;
using firebase::firestore::FieldValue;
using firebase::firestore::QuerySnapshot;

namespace {

// These words are compared exactly, case included, with the operation of a change record;
// applyChangeRecord does nothing for a record with another word. The delete word is also written
// by tombstoneMissingFile.
const QLatin1StringView uploadOperation("upload");
const QLatin1StringView deleteOperation("delete");

// Both kinds count on every platform, so a path written with backslashes is treated like one with
// slashes.
bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

QString withoutLeadingSeparators(QString path)
{
    while (!path.isEmpty() && isSeparator(path.front()))
        path.remove(0, 1);
    return path;
}

QString withoutTrailingSeparators(QString path)
{
    while (!path.isEmpty() && isSeparator(path.back()))
        path.chop(1);
    return path;
}

// A change-log path names a file inside the case folder only when it has no drive, no "." or
// ".." segment and its cleaned join stays inside; anything else could write or delete
// elsewhere on this computer.
bool staysInsideFolder(const QString &folder, const QString &relative)
{
    static const QRegularExpression drivePrefix(QStringLiteral("^[A-Za-z]:"));
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    if (relative.isEmpty() || drivePrefix.match(relative).hasMatch())
        return false;
    // Splitting at both separators lets a ".." written between backslashes be found too: "a\..\b"
    // gives "a", ".." and "b" and is refused.
    const QStringList segments = relative.split(separators);
    for (const QString &segment : segments) {
        if (segment == u'.' || segment == QLatin1StringView(".."))
            return false;
    }
    const QString root = QDir::cleanPath(folder);
    const QString joined = QDir::cleanPath(root + u'/' + segments.join(u'/'));
    // The added slash matters: without it a sibling such as "/cases/42b" would pass for something
    // inside "/cases/42". It also refuses the folder itself.
    return joined.startsWith(root + u'/');
}

// A hidden file beside the target, unique to the run, that a download fills before it
// replaces the target, so that a failed download leaves the local copy as it was.
QString temporaryDownloadPath(const QString &localPath, qint64 generation)
{
    const QFileInfo target(localPath);
    // For "photo.jpg" in generation 3 this gives ".photo.jpg.sync3" in the same folder, so the
    // later rename stays within one directory.
    return target.dir().filePath(QStringLiteral(".%1.sync%2").arg(target.fileName()).arg(generation));
}

// Uses std::filesystem::rename because it replaces an existing target, which QFile::rename refuses
// to do. The error_code overload reports a failure as a value instead of throwing on the cloud's
// thread.
bool replaceFile(const QString &source, const QString &target)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(source.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), error);
    return !error;
}

// Turns a change document into plain Qt values. A path or operation that is not a string becomes
// empty, and processChanges then counts the record's number but does not apply it.
CaseAssetSynchronizer::CaseChangeRecord recordOf(const DocumentSnapshot &document)
{
    const FieldValue path = document.Get("path");
    const FieldValue operation = document.Get("operation");
    const FieldValue timestamp = document.Get("timestamp");
    CaseAssetSynchronizer::CaseChangeRecord record;
    record.path = path.is_string() ? QString::fromStdString(path.string_value()) : QString();
    record.sequence = qint32(document.Get("seq").integer_value());
    // Only whole seconds are kept; the timestamp serves the log output, while the order of changes
    // comes from the sequence number.
    record.timestamp = QDateTime::fromMSecsSinceEpoch(timestamp.timestamp_value().seconds() * 1000);
    record.operation = operation.is_string() ? QString::fromStdString(operation.string_value()) : QString();
    return record;
}

} // namespace

// Shared by the synchroniser and its tickets, so a completion can still read it after the
// synchroniser is gone. The generation goes up at each start, cancel and destruction. Both values
// are needed: a run started in generation 1 and cancelled leaves generation 2, and the next start
// clears the cancelled flag and makes it 3, so a ticket from generation 1 stays stale although the
// flag is down again.
struct CaseAssetSynchronizer::RunState
{
    std::atomic<bool> cancelled = false;
    std::atomic<qint64> generation = 0;
};

// What a completion carries of the run that started it. It is tested on the cloud's thread
// through the shared state only; the hand-over tests the synchroniser itself on its thread.
class CaseAssetSynchronizer::Ticket
{
public:
    Ticket(CaseAssetSynchronizer *synchronizer, std::shared_ptr<const RunState> run)
        : m_run(std::move(run))
        , m_generation(m_run->generation.load())
        , m_handOver(synchronizer)
    {
    }

    qint64 generation() const { return m_generation; }

    // Reads atomics only, so it may be called from any thread. The answer can change right after
    // the call, which is why post asks again on the synchroniser's thread.
    bool isCurrent() const
    {
        return !gmShuttingDown().load() && !m_run->cancelled.load() && m_run->generation.load() == m_generation;
    }

    // Runs step on the synchroniser's thread if the run is still current there.
    template<typename Step>
    void post(Step step) const
    {
        // The closure holds its own copy of the ticket and so keeps the run state alive until it
        // runs. The cast gives null for a null context, and the step is then dropped.
        m_handOver.post([ticket = *this, step = std::move(step)](QObject *context) mutable {
            auto *synchronizer = qobject_cast<CaseAssetSynchronizer *>(context);
            if (synchronizer && ticket.isCurrent())
                step(synchronizer);
        });
    }

private:
    // Must stay declared before m_generation, whose initialiser reads through it; members are
    // initialised in the order of declaration.
    std::shared_ptr<const RunState> m_run;
    qint64 m_generation = 0;
    FbHandOver m_handOver;
};

CaseAssetSynchronizer::CaseAssetSynchronizer(QObject *parent)
    : QObject(parent)
    , m_run(std::make_shared<RunState>())
{
    // Without a default Firebase app both pointers stay null, and beginSync then returns false.
    if (firebase::App *app = firebase::App::GetInstance()) {
        m_storage = firebase::storage::Storage::GetInstance(app);
        m_firestore = firebase::firestore::Firestore::GetInstance(app);
    }
}

// The tickets share the run state, so marking it here reaches completions that arrive after this
// object is destroyed.
CaseAssetSynchronizer::~CaseAssetSynchronizer()
{
    // Completions still in flight find their run ended.
    m_run->cancelled.store(true);
    m_run->generation.fetch_add(1);
}

// Also sets the case id, which is the folder's own name: "/data/cases/42/" gives the folder
// "/data/cases/42" and the id "42". That id selects the Firestore document, so the folder has to
// be named after the case.
void CaseAssetSynchronizer::setLocalFolder(const QString &folder)
{
    m_localFolder = withoutTrailingSeparators(folder);
    m_caseId = QDir(m_localFolder).dirName();
}

// "/cases/42/" becomes "cases/42", so joinPath yields object paths without a leading slash.
void CaseAssetSynchronizer::setRemoteBasePath(const QString &path)
{
    m_remoteBasePath = withoutTrailingSeparators(withoutLeadingSeparators(path));
}

QString CaseAssetSynchronizer::caseId() const
{
    return m_caseId;
}

// Binds the ticket to the generation of this moment, so it has to be taken after beginSync has
// raised the generation.
CaseAssetSynchronizer::Ticket CaseAssetSynchronizer::currentTicket()
{
    return Ticket(this, m_run);
}

// Tells only that no cancel or shutdown is in force, not which run is going on. Code that must
// belong to one particular run compares the generation as well.
bool CaseAssetSynchronizer::isRunActive() const
{
    return !m_run->cancelled.load() && !gmShuttingDown().load();
}

// The settled counter is measured against the two lists, so all three are reset together under one
// lock. Clearing the lists only lets go of the futures; it does not stop a transfer.
void CaseAssetSynchronizer::releasePending()
{
    const QMutexLocker locker(&m_mutex);
    m_pendingDownloads.clear();
    m_pendingSceneReads.clear();
    m_settledTransfers = 0;
}

// Returns false, with no signal, when a run cannot be started. True means only that the first
// request is on its way; the outcome follows as syncFinished or syncFailed, or not at all if the
// run is cancelled or replaced. A negative lastSequenceId stands for a folder without a recorded
// sync, see readLastSeq.
bool CaseAssetSynchronizer::beginSync(qint64 lastSequenceId)
{
    if (gmShuttingDown().load())
        return false;
    if (m_localFolder.isEmpty() || m_remoteBasePath.isEmpty() || !m_storage || !m_firestore)
        return false;
    if (!QFileInfo(m_localFolder).isDir())
        return false;

    m_run->cancelled.exchange(false);
    // Makes the tickets of a run still in progress stale, so calling beginSync again replaces that
    // run without an outcome signal for it.
    m_run->generation.fetch_add(1);
    releasePending();
    {
        const QMutexLocker locker(&m_mutex);
        m_failedTransfers = 0;
        m_firstError.clear();
    }
    qCDebug(lcGmr).noquote() << QStringLiteral("Syncing folder %1 with remote base path %2").arg(m_localFolder, m_remoteBasePath);
    emit syncStarted();
    m_lastSequenceId = lastSequenceId;

    // Taken after the generation was raised; an earlier ticket would be stale from the start and
    // its completion would be ignored.
    const Ticket ticket = currentTicket();
    const QString caseId = m_caseId;
    const DocumentReference caseDocument = m_firestore->Collection(FbDefaultApp::casesCollection)
        .Document(caseId.toStdString());
    // Asks the server explicitly, so that an offline cache cannot answer with an old state;
    // without a connection this fails instead.
    caseDocument.Get(firebase::firestore::Source::kServer)
        .OnCompletion([ticket, caseId](const firebase::Future<DocumentSnapshot> &done) {
            if (!ticket.isCurrent())
                return;
            if (done.error() != 0) {
                const int error = done.error();
                const QString message = FbBridge::messageOf(done);
                qCDebug(lcGmr) << "Error fetching case document" << caseId << ":" << message;
                // Signals are emitted in a posted step, so they come from the synchroniser's
                // thread and not from the cloud's.
                ticket.post([error, message](CaseAssetSynchronizer *self) {
                    // A case that is absent or not readable for this user counts as a purely local
                    // one. The run ends well and reports the number it was given, so the recorded
                    // position does not move. Other errors end it with syncFailed.
                    if (error == firebase::firestore::kErrorNotFound
                        || error == firebase::firestore::kErrorPermissionDenied) {
                        qCDebug(lcGmr) << "No Firestore case document for" << self->m_caseId << "- using local files";
                        emit self->syncFinished(self->m_caseId, self->m_lastSequenceId);
                    } else {
                        emit self->syncFailed(QStringLiteral("Failed to fetch case document: %1").arg(message));
                    }
                });
                return;
            }
            const bool exists = done.result() && done.result()->exists();
            ticket.post([exists](CaseAssetSynchronizer *self) {
                if (exists) {
                    self->queryFileChanges();
                    return;
                }
                qCDebug(lcGmr) << "Case document does not exist in Firestore:" << self->m_caseId << "- using local files";
                emit self->syncFinished(self->m_caseId, self->m_lastSequenceId);
            });
        });
    return true;
}

// Emits no signal. Transfers are not aborted here: a completion that still arrives finds its
// ticket stale and removes its temporary file. The generation is raised besides the flag because
// the next beginSync clears the flag.
void CaseAssetSynchronizer::cancelSync()
{
    m_run->cancelled.exchange(true);
    m_run->generation.fetch_add(1);
    releasePending();
}

void CaseAssetSynchronizer::queryFileChanges()
{
    const Ticket ticket = currentTicket();
    m_firestore->Collection(FbDefaultApp::casesCollection)
        .Document(m_caseId.toStdString())
        .Collection("changes")
        .WhereGreaterThan("seq", FieldValue::Integer(m_lastSequenceId))
        .OrderBy("seq")
        .Get(firebase::firestore::Source::kServer)
        .OnCompletion([ticket](const firebase::Future<QuerySnapshot> &done) {
            if (!ticket.isCurrent())
                return;
            if (done.error() != 0) {
                const QString message = FbBridge::messageOf(done);
                qCDebug(lcGmr).noquote() << "Error fetching case file changes: " + message;
                ticket.post([message](CaseAssetSynchronizer *self) {
                    emit self->syncFailed(QStringLiteral("Failed to fetch case file changes: %1").arg(message));
                });
                return;
            }
            // The documents are converted here, on the cloud's thread, so the posted step holds
            // copies and does not depend on the snapshot's lifetime.
            QList<CaseChangeRecord> records;
            if (const QuerySnapshot *snapshot = done.result()) {
                for (const DocumentSnapshot &document : snapshot->documents())
                    records.append(recordOf(document));
            }
            ticket.post([records](CaseAssetSynchronizer *self) { self->processChanges(records); });
        });
}

// Applies one batch on the synchroniser's thread. Deletes happen at once, while uploads by others
// become downloads that settle later, so the end is either reported here or left to finishSync.
void CaseAssetSynchronizer::processChanges(const QList<CaseChangeRecord> &records)
{
    if (!isRunActive())
        return;
    const qint64 generation = m_run->generation.load();
    qCDebug(lcGmr) << "Received file changes with" << records.size() << "documents";

    // Starts at the known position, so an empty answer reports the same number again.
    m_highestSequence = qint32(m_lastSequenceId);
    QList<CaseChangeRecord> applicable;
    for (const CaseChangeRecord &record : records) {
        qCDebug(lcGmr) << "Syncing file:" << joinPath(m_localFolder, record.path)
                       << "with remote path:" << joinPath(m_remoteBasePath, record.path);
        qCDebug(lcGmr).noquote() << QStringLiteral("Operation: %1 Sequence: %2 Timestamp: %3")
                                        .arg(record.operation)
                                        .arg(record.sequence)
                                        .arg(record.timestamp.toString());
        // Counts each record, also those that are later merged or skipped. With 12 known and 13 to
        // 15 received, the run reports 15, and the next query does not return them.
        m_highestSequence = std::max(m_highestSequence, record.sequence);
        // Its number is taken, so it counts as applied; there is nothing it could change.
        if (record.path.isEmpty() || record.operation.isEmpty())
            qCDebug(lcGmr) << "Change without a path or operation is not applied, seq" << record.sequence;
        else
            applicable.append(record);
    }
    {
        const QMutexLocker locker(&m_mutex);
        if (!m_pendingDownloads.isEmpty())
            qCDebug(lcGmr) << "Clearing pending sync downloads, size:" << QString::number(m_pendingDownloads.size());
        m_pendingDownloads.clear();
        m_pendingSceneReads.clear();
        m_settledTransfers = 0;
    }

    const QList<CaseChangeRecord> compressed = compressChanges(applicable);
    qCDebug(lcGmr) << "Compressed" << applicable.size() << "changes to" << compressed.size() << "changes";

    // Loaded once for the batch. hasPendingLocalChange dereferences it unchecked, so
    // applyChangeRecord may run only between here and the reset below.
    m_outbox = std::make_unique<SyncOutbox>(m_localFolder);
    m_outbox->load();
    for (const CaseChangeRecord &record : compressed) {
        if (!isRunActive())
            break;
        qCDebug(lcGmr).noquote() << QStringLiteral("Apply change: Path: %1, Operation: %2, Seq: %3, Timestamp: %4")
                                        .arg(record.path, record.operation)
                                        .arg(record.sequence)
                                        .arg(record.timestamp.toString(Qt::TextDate));
        applyChangeRecord(record);
    }
    m_outbox.reset();

    // The generation is compared too, because a restart would make isRunActive true again while
    // these records belong to the old run.
    if (!isRunActive() || m_run->generation.load() != generation)
        return;
    bool nothingPending = false;
    {
        // The lock ends before the signal: a receiver may call beginSync or cancelSync, which lock
        // the same non-recursive mutex.
        const QMutexLocker locker(&m_mutex);
        nothingPending = m_pendingDownloads.isEmpty() && m_pendingSceneReads.isEmpty();
    }
    // With nothing to wait for, the run ends without a progress signal. Otherwise finishSync is
    // called once from here, because futures without an operation never call back and might be the
    // only ones.
    if (nothingPending)
        emit syncFinished(m_caseId, qint64(m_highestSequence));
    else
        finishSync();
}

// Reduces the records to one for each path. Upload 5 followed by delete 7 leaves delete 7; delete
// 3 followed by upload 4 leaves upload 4; delete 3 followed by delete 6 keeps delete 3. A file
// changed many times is thus downloaded once.
QList<CaseAssetSynchronizer::CaseChangeRecord> CaseAssetSynchronizer::compressChanges(
    const QList<CaseChangeRecord> &records)
{
    std::map<QString, CaseChangeRecord> entries;
    for (const CaseChangeRecord &record : records) {
        const auto entry = entries.find(record.path);
        if (entry == entries.end()) {
            entries.emplace(record.path, record);
        } else if (entry->second.operation == uploadOperation) {
            // A delete after an upload stays: this folder may hold the file from an earlier
            // run, and deleting a file that is not there does no harm.
            if (record.operation == deleteOperation || record.operation == uploadOperation)
                entry->second = record;
        } else if (entry->second.operation == deleteOperation && record.operation == uploadOperation) {
            entry->second = record;
        }
    }
    QList<CaseChangeRecord> compressed;
    compressed.reserve(qsizetype(entries.size()));
    for (const auto &entry : entries)
        compressed.append(entry.second);
    // The map is ordered by path, so the order of the changes has to be restored from their
    // numbers.
    std::stable_sort(compressed.begin(), compressed.end(),
                     [](const CaseChangeRecord &lhs, const CaseChangeRecord &rhs) { return lhs.sequence < rhs.sequence; });
    return compressed;
}

// Puts exactly one slash at the joint: "cases/42/" and "/photos/a.jpg" give
// "cases/42/photos/a.jpg". If one side is empty, the other is returned without a separator.
QString CaseAssetSynchronizer::joinPath(const QString &base, const QString &relative)
{
    const QString head = withoutTrailingSeparators(base);
    const QString tail = withoutLeadingSeparators(relative);
    if (head.isEmpty())
        return tail;
    if (tail.isEmpty())
        return head;
    return head + u'/' + tail;
}

// Tells whether the outbox holds an entry for this file, either under its path or, for a scene
// file directly in the case folder, under the scene id in its name. Needs m_outbox to be loaded.
bool CaseAssetSynchronizer::hasPendingLocalChange(const QString &relative) const
{
    if (m_outbox->indexOfPath(relative) >= 0)
        return true;
    const QFileInfo file(relative);
    // QFileInfo::path() is "." for a name without a folder, so "photos/x.scene" is not looked up
    // as a scene.
    if (file.path() != u'.' || file.suffix().compare(QLatin1StringView("scene"), Qt::CaseInsensitive) != 0)
        return false;
    const QUuid sceneId = QUuid::fromString(file.completeBaseName());
    return !sceneId.isNull() && m_outbox->indexOfScene(sceneId) >= 0;
}

// Applies one change or skips it. A skipped change is not a failure and its number still counts as
// reached.
void CaseAssetSynchronizer::applyChangeRecord(const CaseChangeRecord &record)
{
    if (!isRunActive())
        return;
    // Comes before the folder test, so "/photos/a.jpg" is taken relative to the case folder and
    // the tested path is the one used below.
    const QString relative = withoutLeadingSeparators(record.path);
    if (!staysInsideFolder(m_localFolder, relative)) {
        qCDebug(lcGmr) << "Skip change, path outside the case folder:" << record.path;
        return;
    }
    // Otherwise the cloud's older copy or a delete would overwrite work that has not been
    // uploaded.
    if (hasPendingLocalChange(relative)) {
        qCDebug(lcGmr) << "Skip change, local change not yet sent:" << relative;
        return;
    }
    const QString localPath = joinPath(m_localFolder, relative);
    const QString remotePath = joinPath(m_remoteBasePath, relative);

    if (record.operation == uploadOperation) {
        const bool scene = relative.endsWith(QLatin1StringView(".scene"), Qt::CaseInsensitive);
        const QFileInfo local(localPath);
        // Without a recorded position, files already present are kept, so the first run fetches
        // only what is missing. An empty file does not count as present and is fetched again. From
        // position 0 on, an upload record replaces the local file.
        if (m_lastSequenceId < 0 && local.exists() && local.size() > 0) {
            qCDebug(lcGmr) << (scene ? "Skip scene hydrate, local file exists:" : "Skip download, local file exists:")
                           << localPath;
            return;
        }
        // The temporary file lies in the target's folder, which therefore has to exist before the
        // transfer starts.
        QDir().mkpath(local.absolutePath());
        startDownload(relative, localPath, remotePath, scene);
    } else if (record.operation == deleteOperation && QFileInfo::exists(localPath)) {
        if (QFile::remove(localPath))
            qCDebug(lcGmr) << "Deleted local file:" << localPath;
        else
            qCDebug(lcGmr) << "Failed to delete local file:" << localPath;
    }
}

// Starts one transfer into a temporary file and lists it as pending. While the run is current,
// each way through the completion ends in exactly one transferSettled; a missing or doubled call
// would keep the run open or end it too early.
void CaseAssetSynchronizer::startDownload(const QString &relative, const QString &localPath,
                                          const QString &remotePath, bool scene)
{
    const Ticket ticket = currentTicket();
    const QString temporaryPath = temporaryDownloadPath(localPath, ticket.generation());
    // Held by the completion's closure, so the reference lives as long as the transfer needs it.
    const auto reference =
        std::make_shared<firebase::storage::StorageReference>(m_storage->GetReference(remotePath.toStdString()));
    firebase::storage::Controller transfer;
    const firebase::Future<std::size_t> download =
        reference->GetFile(QFile::encodeName(temporaryPath).constData(), nullptr, &transfer);
    {
        // Listed before the completion is registered, because a future that is already complete
        // calls back at once and its transfer must be in the total by then.
        const QMutexLocker locker(&m_mutex);
        m_pendingDownloads.append(download);
    }
    download.OnCompletion([ticket, reference, transfer, relative, localPath, remotePath, temporaryPath,
                           scene](const firebase::Future<std::size_t> &done) {
        // The folder may by now belong to another run, so only this run's own temporary file is
        // touched.
        if (!ticket.isCurrent()) {
            QFile::remove(temporaryPath);
            return;
        }
        // A success short of the whole object fails as a broken transfer does.
        const FbResult<void> outcome = FbDownload::outcome(done, transfer);
        if (outcome.ok) {
            // Runs on the cloud's thread; only the bookkeeping is posted to the synchroniser.
            if (!replaceFile(temporaryPath, localPath)) {
                QFile::remove(temporaryPath);
                qCDebug(lcGmr) << "Failed to replace local file:" << localPath;
                const QString failure = QStringLiteral("%1: the local file cannot be replaced").arg(relative);
                ticket.post([failure](CaseAssetSynchronizer *self) {
                    // The failure is recorded before the transfer settles: if this is the last
                    // one, finishSync takes the failure count during that call.
                    self->recordTransferFailure(failure);
                    self->transferSettled();
                });
                return;
            }
            qCDebug(lcGmr) << (scene ? "Scene downloaded from Storage:" : "Download succeeded:") << remotePath << "->"
                           << localPath << ", size:" << *done.result();
            ticket.post([](CaseAssetSynchronizer *self) { self->transferSettled(); });
            return;
        }

        // The local copy stays as it was: the download went to a file of its own.
        QFile::remove(temporaryPath);
        const int error = outcome.error;
        const QString &message = outcome.message;
        // For a scene any failed download leads to Firestore, not just a missing object. The
        // failure itself is not counted; the outcome of the scene read decides.
        if (scene) {
            qCDebug(lcGmr).noquote() << "Scene not in Storage (" + message + "), hydrating from Firestore:" << relative;
            ticket.post([relative, localPath](CaseAssetSynchronizer *self) {
                // The read must join the pending list before this download settles. With one scene
                // alone, the total goes to 2 and finishSync reports 1 of 2; in the other order it
                // would see 1 of 1 and end the run before the scene was written.
                self->hydrateSceneFromFirestore(relative, localPath);
                self->transferSettled();
            });
        } else if (error == firebase::storage::kErrorObjectNotFound) {
            qCDebug(lcGmr) << "Remote file missing, tombstoning:" << remotePath;
            // An object that no longer exists is treated as deleted: the local copy goes, a delete
            // record is added to the change log, and the transfer settles without a failure.
            ticket.post([relative, localPath](CaseAssetSynchronizer *self) {
                QFile::remove(localPath);
                self->tombstoneMissingFile(relative);
                self->transferSettled();
            });
        } else {
            qCDebug(lcGmr) << "Error downloading file:" << remotePath << "->" << localPath;
            qCDebug(lcGmr) << "Error message:" << message;
            qCDebug(lcGmr) << "Error code:" << error;
            const QString failure = QStringLiteral("%1: %2").arg(relative, message);
            ticket.post([failure](CaseAssetSynchronizer *self) {
                self->recordTransferFailure(failure);
                self->transferSettled();
            });
        }
    });
}

// Writes a scene file from the blob in its Firestore document. The read is a pending transfer of
// its own beside the download that failed, with its own transferSettled. If the name is not a
// scene id, no read is added and only the caller's call counts.
void CaseAssetSynchronizer::hydrateSceneFromFirestore(const QString &relative, const QString &localPath)
{
    const QString sceneId = QFileInfo(relative).completeBaseName();
    // Only a scene id names a scene document; any other name has none.
    if (QUuid::fromString(sceneId).isNull()) {
        qCDebug(lcGmr) << "Scene document missing in Firestore:" << sceneId;
        return;
    }
    const Ticket ticket = currentTicket();
    const firebase::Future<DocumentSnapshot> read = m_firestore->Collection(FbDefaultApp::casesCollection)
                                                        .Document(m_caseId.toStdString())
                                                        .Collection("scenes")
                                                        .Document(sceneId.toStdString())
                                                        .Get();
    {
        const QMutexLocker locker(&m_mutex);
        m_pendingSceneReads.append(read);
    }
    read.OnCompletion([ticket, sceneId, localPath](const firebase::Future<DocumentSnapshot> &done) {
        if (!ticket.isCurrent())
            return;
        // Stays empty when the document or its blob is absent, so that case settles without being
        // counted as a failure; read and write errors fill it.
        QString error;
        const DocumentSnapshot *document = done.result();
        if (done.error() != 0) {
            const QString message = FbBridge::messageOf(done);
            qCDebug(lcGmr) << "Error fetching scene" << sceneId << "from Firestore:" << message;
            error = QStringLiteral("scene %1: %2").arg(sceneId, message);
        } else if (!document || !document->exists()) {
            qCDebug(lcGmr) << "Scene document missing in Firestore:" << sceneId;
        } else if (const FieldValue data = document->Get("scene_data"); !data.is_blob()) {
            qCDebug(lcGmr) << "Scene document has no scene_data blob:" << sceneId;
        } else {
            QFileInfo(localPath).dir().mkpath(QStringLiteral("."));
            // QSaveFile replaces the target only in commit(), so a short or failed write leaves
            // the existing scene file as it was.
            QSaveFile file(localPath);
            const bool written = file.open(QIODevice::WriteOnly)
                && file.write(reinterpret_cast<const char *>(data.blob_value()), qint64(data.blob_size()))
                    == qint64(data.blob_size())
                && file.commit();
            if (written) {
                qCDebug(lcGmr) << "Hydrated scene from Firestore:" << sceneId << "->" << localPath
                               << "size:" << data.blob_size();
            } else {
                qCDebug(lcGmr) << "Failed to write scene file:" << localPath << file.errorString();
                error = QStringLiteral("scene %1: %2").arg(sceneId, file.errorString());
            }
        }
        // Reached from each outcome of a current run, so the read settles once whether it
        // succeeded or not.
        ticket.post([error](CaseAssetSynchronizer *self) {
            if (!error.isEmpty())
                self->recordTransferFailure(error);
            self->transferSettled();
        });
    });
}

// Adds a delete record for an object that Storage no longer has, so that other folders learn of it
// through the change log. The write is not among the pending transfers: the run does not wait for
// it, and a failure is only logged.
void CaseAssetSynchronizer::tombstoneMissingFile(const QString &relative)
{
    if (!m_firestore || m_caseId.isEmpty() || relative.isEmpty())
        return;
    const firebase::storage::StorageReference object =
        m_storage ? m_storage->GetReference(joinPath(m_remoteBasePath, relative).toStdString())
                  : firebase::storage::StorageReference();
    // The completion uses no member and needs no ticket, so it may arrive after the run or the
    // synchroniser has ended.
    CaseChangeLog::append(*m_firestore, m_caseId, deleteOperation, relative, object)
        .OnCompletion([relative](const firebase::Future<void> &done) {
            if (done.error() != 0)
                qCDebug(lcGmr) << "Failed to tombstone missing file" << relative << ":" << FbBridge::messageOf(done);
            else
                qCDebug(lcGmr) << "Tombstoned missing storage object in case manifest:" << relative;
        });
}

// Only the first message is kept, as the sample that syncFailed shows beside the number of
// failures.
void CaseAssetSynchronizer::recordTransferFailure(const QString &message)
{
    const QMutexLocker locker(&m_mutex);
    ++m_failedTransfers;
    if (m_firstError.isEmpty())
        m_firstError = message;
}

// To be called once for each entry of the two pending lists, after any failure was recorded and
// any follow-up read was listed.
void CaseAssetSynchronizer::transferSettled()
{
    {
        // Released before finishSync, which locks the same mutex; holding it across the call would
        // deadlock.
        const QMutexLocker locker(&m_mutex);
        ++m_settledTransfers;
    }
    finishSync();
}

// Reports progress and, when all listed transfers are done, the end of the run. With three
// downloads of which one has settled, it emits progress 1 of 3 and returns; at 3 of 3 it goes on
// to syncFinished or syncFailed.
void CaseAssetSynchronizer::finishSync()
{
    if (!isRunActive())
        return;
    // Remembered for the test after the progress signal, when a receiver may already have started
    // another run.
    const qint64 generation = m_run->generation.load();
    int total = 0;
    int done = 0;
    int failures = 0;
    QString firstError;
    {
        const QMutexLocker locker(&m_mutex);
        // A transfer is done once its outcome was handed back here, not when the cloud marks
        // it complete: transfers that complete together would otherwise end the run before
        // the others' failures were counted, and each would report the end again. A future
        // without an operation never calls back, so it is done at once.
        const auto invalid = [](const firebase::FutureBase &future) {
            return future.status() == firebase::kFutureStatusInvalid;
        };
        total = int(m_pendingDownloads.size() + m_pendingSceneReads.size());
        done = m_settledTransfers
            + int(std::count_if(m_pendingDownloads.cbegin(), m_pendingDownloads.cend(), invalid)
                  + std::count_if(m_pendingSceneReads.cbegin(), m_pendingSceneReads.cend(), invalid));
        // Lists and counters are emptied and the failures taken out under the lock, before any
        // signal, so a run started by a receiver does not inherit them.
        if (done >= total) {
            done = total;
            m_pendingDownloads.clear();
            m_pendingSceneReads.clear();
            m_settledTransfers = 0;
            failures = std::exchange(m_failedTransfers, 0);
            firstError = std::exchange(m_firstError, QString());
        }
    }
    emit syncProgress(done, total);
    // A receiver of the progress may have cancelled or restarted the run.
    if (done < total || !isRunActive() || m_run->generation.load() != generation)
        return;
    // One failed transfer is enough for syncFailed, which carries no sequence number, so its
    // receiver gets no new position to record.
    if (failures == 0) {
        emit syncFinished(m_caseId, qint64(m_highestSequence));
        return;
    }
    qCDebug(lcGmr) << "Case sync completed with" << failures << "failed transfer(s); first error:" << firstError;
    emit syncFailed(QStringLiteral("%1 file(s) could not be downloaded (%2)").arg(failures).arg(firstError));
}

// For the root "/gallery" and the case "42" this is "/gallery/cloud_cache/42/sync/last_seq".
QString CaseAssetSynchronizer::lastSeqMarkerPath(const QString &galleryRoot, const QString &caseId)
{
    return QDir::cleanPath(galleryRoot + QStringLiteral("/cloud_cache/") + caseId + QStringLiteral("/sync/last_seq"));
}

// Gives -1 when the marker is absent, cannot be opened or holds no number. Passed to beginSync,
// that asks for the changes from 0 on and keeps local files that are not empty. Surrounding white
// space, such as a final newline, is accepted.
qint64 CaseAssetSynchronizer::readLastSeq(const QString &galleryRoot, const QString &caseId)
{
    QFile marker(lastSeqMarkerPath(galleryRoot, caseId));
    if (!marker.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 sequence = QString::fromUtf8(marker.readAll()).trimmed().toLongLong(&ok);
    return ok ? sequence : -1;
}

// Stores the position as decimal text, the form readLastSeq parses, and creates the folders on the
// way. A failure is not returned to the caller; the earlier marker then stays in place.
void CaseAssetSynchronizer::writeLastSeq(const QString &galleryRoot, const QString &caseId, qint64 sequence)
{
    const QString path = lastSeqMarkerPath(galleryRoot, caseId);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile marker(path);
    if (!marker.open(QIODevice::WriteOnly))
        return;
    marker.write(QByteArray::number(sequence));
    // QSaveFile remembers a failed write and makes commit() return false, so this one test covers
    // the write above as well.
    if (!marker.commit())
        qCWarning(lcGmr) << "Failed to write the last applied change of" << caseId << ":" << marker.errorString();
}
