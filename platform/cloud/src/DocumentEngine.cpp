/*
 * Plays the server and the client side of a document database for several devices. The server
 * state is m_stored, backed by the store; each device has its own cache, queue of unsent writes
 * and waiters. A write is queued and shown to the listeners of its device at once, then a flush
 * task applies it to the server state while the device is online. Reads and listeners lay the
 * queued writes of the signed-in user over the server state or the cache. m_mutex guards this
 * state, and fault delays and held gates are waited out before it is taken.
 */
#include "localcloud/DocumentEngine.h"

#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentListener.h"
#include "localcloud/DocumentTable.h"
#include "localcloud/FaultAnswer.h"
#include "localcloud/Faults.h"
#include "localcloud/HoldGates.h"
#include "localcloud/LayerThreads.h"
#include "localcloud/Store.h"
#include "localcloud/TransactionRun.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>

Q_LOGGING_CATEGORY(lcDocuments, "glimora.localcloud.documents")

namespace localcloud {

using namespace firebase::firestore;

namespace {

const QString service = QStringLiteral("firestore");
const char *const offlineMessage = "The backend is unreachable: the device is offline.";
const char *const deniedMessage = "Missing or insufficient permissions.";
const char *const closingMessage = "The backend is unreachable: it is closing.";
// Counts the first run too, so there are at most four pauses.
constexpr int transactionAttempts = 5;

// The pause before a transaction runs again after a conflict: it grows with each attempt and
// varies at random, as the SDK's own backoff does, so that writers that met one conflict do not
// meet each other again on every later attempt.
std::chrono::milliseconds transactionRetryPause(int attempt)
{
    constexpr double firstPauseMs = 100;
    constexpr double growth = 1.5;
    // The random factor lies between 0.5 and 1.5: attempt 1 waits 50 to 150 ms, and attempt 4,
    // with a base of 337.5 ms, about 169 to 506 ms.
    const double base = firstPauseMs * std::pow(growth, attempt - 1);
    return std::chrono::milliseconds(qRound64(base * (0.5 + QRandomGenerator::global()->generateDouble())));
}

// The answer to a call that a closing engine no longer runs.
template<typename T>
std::function<void()> refusal(const CompletionSource<T> &result)
{
    return [result] { result.fail(kErrorUnavailable, closingMessage); };
}

QString parentOf(const QString &path)
{
    // "users/a" gives "users". Without a slash lastIndexOf returns -1, which is raised to 0 to
    // give an empty parent, because left() with a negative length returns the whole string.
    return path.left(std::max(0, int(path.lastIndexOf(QLatin1Char('/')))));
}

} // namespace

// The rules look up other documents through storedLocked, which takes no lock, so they must be
// asked with m_mutex held. The stored documents and the queued writes are loaded together or not
// at all; after a failure m_loaded stays false and commit refuses every change.
DocumentEngine::DocumentEngine(Backend &backend)
    : m_backend(backend)
    , m_rules([this](const QString &path) { return storedLocked(path).fields; })
{
    std::optional<std::vector<DocumentTable::Document>> documents;
    std::optional<std::vector<DocumentTable::Pending>> pending;
    m_loaded = m_backend.store().commit([&](QSqlDatabase &database) {
        if (!DocumentTable::create(database))
            return false;
        documents = DocumentTable::documents(database);
        pending = DocumentTable::pending(database);
        return documents && pending;
    });
    if (!m_loaded) {
        qCCritical(lcDocuments) << "The stored documents could not be read; no write will be stored";
        return;
    }
    for (DocumentTable::Document &document : *documents) {
        // Numbering goes on from the highest stored version: with documents at versions 3 and 7,
        // the next commit gets 8.
        m_version = std::max(m_version, document.version);
        m_stored[document.path] = Stored{std::move(document.fields), document.version};
    }
    // A write restored from the last run has no future to answer and no fault. It stays in the
    // queue until a flush is scheduled for its device, which deviceAdded does.
    for (DocumentTable::Pending &entry : *pending)
        m_devices[entry.device].queue.push_back(Queued{entry.id, std::move(entry.write), std::nullopt, std::nullopt});
}

// The order matters. The task list is closed first, then the listeners are removed, then the gates
// are released so that a task held at one can go on, and only then are the tasks waited for. The
// mutex is free during that wait because running tasks still take it.
DocumentEngine::~DocumentEngine()
{
    m_tasks.close();
    {
        std::lock_guard lock(m_mutex);
        for (Watch &watch : m_watches)
            watch.listener->remove();
        m_watches.clear();
    }
    m_backend.gates().releaseAll();
    m_tasks.waitForAll();
}

DocumentSnapshot DocumentEngine::snapshot(Firestore *firestore, const QString &path, std::optional<MapFieldValue> fields,
                                          SnapshotMetadata metadata)
{
    return DocumentSnapshot(DocumentReference(firestore, path.toStdString()), std::move(fields), metadata);
}

DocumentEngine::DeviceDocuments &DocumentEngine::documentsOf(const Device *device)
{
    return m_devices[device->number()];
}

// Asked for when the operation is called, not when its task runs, so the fault is matched against
// the token the device has at that moment.
std::optional<Fault> DocumentEngine::takeFault(const QString &operation, const QString &path, const Device *device)
{
    return m_backend.faults().take(service, operation, path, device->signIn().token);
}

DocumentEngine::Stored DocumentEngine::storedLocked(const QString &path) const
{
    const auto it = m_stored.find(path);
    return it == m_stored.end() ? Stored{} : it->second;
}

// No value means that the rules deny the read; a missing document comes back as a Stored without
// fields. Each read takes the lock on its own, so documents may change between two reads, which
// commitTransaction finds out by their versions.
std::optional<DocumentEngine::Stored> DocumentEngine::transactionRead(const Device *device, const QString &path) const
{
    std::lock_guard lock(m_mutex);
    if (!m_rules.allowsRead(device->signIn().uid, path))
        return std::nullopt;
    return storedLocked(path);
}

// Writes straight to the server state, past the rules and the queues, and then lets the listeners
// of all devices see it.
void DocumentEngine::seed(const QString &path, const std::optional<MapFieldValue> &fields)
{
    std::lock_guard lock(m_mutex);
    if (commit({{path, fields}}, 0))
        refreshAll();
}

std::optional<MapFieldValue> DocumentEngine::document(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    return storedLocked(path).fields;
}

int DocumentEngine::removeTree(const QString &path)
{
    std::lock_guard lock(m_mutex);
    // The slash keeps siblings apart: removing "users/a" also removes "users/a/notes/1" but not
    // "users/ab".
    const QString below = path + QLatin1Char('/');
    std::vector<std::pair<QString, std::optional<MapFieldValue>>> removed;
    for (const auto &[stored, entry] : m_stored) {
        // A deleted document keeps its entry in m_stored without fields. Such entries are skipped,
        // so the result counts only documents that still existed.
        if (entry.fields && (stored == path || stored.startsWith(below)))
            removed.emplace_back(stored, std::nullopt);
    }
    if (removed.empty() || !commit(removed, 0))
        return 0;
    refreshAll();
    return int(removed.size());
}

// Gives all the documents one new version and stores them in a single store commit. A queued write
// leaves the pending table in that same commit, so that a restart does not send it a second time.
// m_version and m_stored change only after the database has accepted everything. Needs m_mutex
// held.
bool DocumentEngine::commit(const std::vector<std::pair<QString, std::optional<MapFieldValue>>> &documents,
                            qint64 pendingId)
{
    // Writing over documents that were never read would replace them with what a device
    // computed from nothing.
    if (!m_loaded)
        return false;
    const qint64 version = m_version + 1;
    const bool committed = m_backend.store().commit([&](QSqlDatabase &database) {
        for (const auto &[path, fields] : documents) {
            if (!DocumentTable::put(database, path, fields, version))
                return false;
        }
        // An id of 0 stands for a change that came from no queue, such as a seed or a transaction;
        // addPending reports failure with the same value, so no queued write has it.
        return pendingId == 0 || DocumentTable::removePending(database, pendingId);
    });
    if (!committed)
        return false;
    m_version = version;
    for (const auto &[path, fields] : documents)
        m_stored[path] = Stored{fields, version};
    return true;
}

// Stores the write as pending before it enters the queue, so that it outlives a restart. The
// future is answered by flush, which means that it stays open for as long as the device is
// offline; only a write that cannot be queued fails right here.
firebase::Future<void> DocumentEngine::write(Device *device, DocumentWrite write)
{
    std::optional<Fault> fault = takeFault(write.operation(), write.path, device);
    if (isFault(fault, Fault::Kind::InvalidFuture))
        return {};
    const CompletionSource<void> source;
    // The author is fixed now. If another user signs in before the write is sent, it waits in the
    // queue until its author is back.
    write.author = device->signIn().uid;
    std::lock_guard lock(m_mutex);
    qint64 id = 0;
    m_backend.store().commit([&](QSqlDatabase &database) {
        id = DocumentTable::addPending(database, device->number(), write);
        return id != 0;
    });
    if (id == 0) {
        source.fail(kErrorInternal, "The write could not be queued.");
        return source.future();
    }
    // The fault travels with the write and takes effect when flush reaches it.
    documentsOf(device).queue.push_back(Queued{id, std::move(write), source, std::move(fault)});
    // The device's own listeners see the write at once, marked as pending; other devices see it
    // only after flush has committed it.
    for (Watch &watch : m_watches) {
        if (watch.device == device)
            refresh(watch);
    }
    scheduleFlush(device);
    return source.future();
}

// Finds the oldest queued write of one user and passes over those of others, so they do not block
// each other. With writes A1, B2, A3 in the queue, user B gets B2.
std::deque<DocumentEngine::Queued>::iterator DocumentEngine::firstQueued(DeviceDocuments &documents,
                                                                         const QString &author)
{
    return std::find_if(documents.queue.begin(), documents.queue.end(),
                        [&author](const Queued &queued) { return queued.write.author == author; });
}

// Starts at most one flush for a device, which keeps its writes in order. Needs m_mutex held,
// since the flushing flag and the queue must be looked at together.
void DocumentEngine::scheduleFlush(Device *device)
{
    DeviceDocuments &documents = documentsOf(device);
    if (documents.flushing || !device->isOnline()
        || firstQueued(documents, device->signIn().uid) == documents.queue.end()) {
        return;
    }
    documents.flushing = true;
    // A closing engine leaves the queued writes stored for the next start.
    m_tasks.start([this, device] { flush(device); }, nullptr);
}

// Sends the queued writes one at a time. Each round picks a write under the lock, waits out its
// fault and its gate without the lock, and then takes the lock again to apply it. The queue and
// the user can change during the wait, so the write is looked up again by its id before anything
// is changed.
void DocumentEngine::flush(Device *device)
{
    for (;;) {
        qint64 id = 0;
        DocumentWrite write;
        std::optional<Fault> fault;
        {
            std::lock_guard lock(m_mutex);
            DeviceDocuments &documents = documentsOf(device);
            const auto next = firstQueued(documents, device->signIn().uid);
            if (m_tasks.isClosing() || next == documents.queue.end() || !device->isOnline()) {
                // The flag is cleared under the same lock that found nothing to send. A write
                // queued just after this therefore sees the flag down and starts a new flush.
                documents.flushing = false;
                return;
            }
            id = next->id;
            write = next->write;
            fault = next->fault;
        }
        m_tasks.waitOut(fault);
        const HoldGates::Pass pass(&m_backend.gates(), service, write.operation());

        std::optional<CompletionSource<void>> source;
        std::vector<Waiter> settled;
        int code = kErrorOk;
        std::string message;
        {
            std::lock_guard lock(m_mutex);
            DeviceDocuments &documents = documentsOf(device);
            const QString uid = device->signIn().uid;
            const auto queued = firstQueued(documents, uid);
            // Another user signed in meanwhile, or the device restarted: the write waits.
            if (queued == documents.queue.end() || queued->id != id)
                continue;
            // The write is applied to what the server holds now, not to the device's cache, so an
            // update builds on what other devices have committed meanwhile. The result is used
            // only if none of the checks below fails.
            const std::optional<MapFieldValue> current = storedLocked(write.path).fields;
            bool updateMissing = false;
            const std::optional<MapFieldValue> next = write.applyTo(
                current, FieldValue::Timestamp(firebase::Timestamp(m_backend.now(), 0)), &updateMissing);
            // The order decides which error is reported: an injected code wins over the rules, and
            // the rules over a missing document. A denied update of a missing document therefore
            // reports the missing permission.
            if (isFault(fault, Fault::Kind::Code)) {
                code = fault->code;
                message = fault->reportedMessage();
            } else if (!m_rules.allowsWrite(uid, write.path,
                                            write.kind == DocumentWrite::Kind::Delete ? nullptr : &write.fields)) {
                code = kErrorPermissionDenied;
                message = deniedMessage;
            } else if (updateMissing) {
                code = kErrorNotFound;
                message = "No document to update: " + write.path.toStdString();
            }
            // A rejected write must leave the pending table as well, or it would be sent again
            // after the next start.
            const bool applied = code == kErrorOk ? commit({{write.path, next}}, id)
                                                  : m_backend.store().commit([id](QSqlDatabase &database) {
                                                        return DocumentTable::removePending(database, id);
                                                    });
            if (!applied) {
                qCWarning(lcDocuments) << "The database refused a document write";
                code = kErrorInternal;
                message = "The backend could not store the write.";
            }
            // The cache takes over the accepted result, so the device still sees its write when it
            // goes offline. After a rejection the cache stays as it was, and the refresh below
            // takes the write back out of the listeners' view.
            if (code == kErrorOk)
                documents.cache[write.path] = next;
            source = std::move(queued->source);
            // The write leaves the queue before waiters and listeners are looked at; otherwise the
            // waiters would still count it and the listeners would still show it as pending.
            documents.queue.erase(queued);
            settled = settledWaiters(documents);
            refreshAll();
        }
        // With a Hang fault the write has taken effect but its future is never answered. There is
        // no source for a write restored from the store or queued before a restart of the device.
        if (source && !isFault(fault, Fault::Kind::Hang)) {
            if (code == kErrorOk)
                source->succeed();
            else
                source->fail(code, message);
        }
        for (const Waiter &waiter : settled)
            waiter.source.succeed();
    }
}

// Takes out the waiters that have nothing left to wait for and returns them, so that the caller
// can answer them without the lock. A waiter with lastId 7 stays while its author's oldest queued
// write is 7 or lower, and is settled once that is 9 or the author has none. This relies on ids
// that grow in queue order.
std::vector<DocumentEngine::Waiter> DocumentEngine::settledWaiters(DeviceDocuments &documents)
{
    std::vector<Waiter> settled;
    std::erase_if(documents.waiters, [&](const Waiter &waiter) {
        const auto first = firstQueued(documents, waiter.author);
        if (first != documents.queue.end() && first->id <= waiter.lastId)
            return false;
        settled.push_back(waiter);
        return true;
    });
    return settled;
}

// Waits for the writes that the current user has queued up to this call; later ones do not prolong
// the wait. With none queued, lastId is 0 and the check right after adding the waiter settles it.
firebase::Future<void> DocumentEngine::waitForPendingWrites(Device *device)
{
    const CompletionSource<void> source;
    std::vector<Waiter> settled;
    {
        std::lock_guard lock(m_mutex);
        DeviceDocuments &documents = documentsOf(device);
        const QString author = device->signIn().uid;
        const auto last = std::find_if(documents.queue.rbegin(), documents.queue.rend(),
                                       [&author](const Queued &queued) { return queued.write.author == author; });
        documents.waiters.push_back(Waiter{author, last == documents.queue.rend() ? 0 : last->id, source});
        settled = settledWaiters(documents);
    }
    // The writes waited for are stored, so the answer is the same while the engine closes.
    for (const Waiter &waiter : settled) {
        const auto settle = [source = waiter.source] { source.succeed(); };
        m_tasks.start(settle, settle);
    }
    return source.future();
}

// Replays the current user's queued writes to one document, in queue order, over the given base.
// This is how a device sees its own changes before the server has them. Needs m_mutex held.
DocumentEngine::Entry DocumentEngine::overlay(const Device *device, const DeviceDocuments &documents,
                                              const QString &path, std::optional<MapFieldValue> base) const
{
    Entry entry{path, std::move(base), false};
    const QString author = device->signIn().uid;
    for (const Queued &queued : documents.queue) {
        if (queued.write.path != path || queued.write.author != author)
            continue;
        entry.pending = true;
        bool updateMissing = false;
        // The server time is not known before the write is sent, so null is passed in its place.
        // An update without a document to change leaves the fields alone, yet the entry still
        // counts as pending.
        std::optional<MapFieldValue> next = queued.write.applyTo(entry.fields, FieldValue::Null(), &updateMissing);
        if (!updateMissing)
            entry.fields = std::move(next);
    }
    return entry;
}

// Returns one entry, or nothing when the device has neither cached the document nor queued a write
// to it. With fromServer set there is always a view, which get relies on.
std::optional<DocumentEngine::View> DocumentEngine::documentView(Device *device, const QString &path, bool fromServer)
{
    DeviceDocuments &documents = documentsOf(device);
    if (fromServer) {
        const auto it = m_stored.find(path);
        std::optional<MapFieldValue> fields = it == m_stored.end() ? std::nullopt : it->second.fields;
        // A missing document is cached too, without fields, so that the cache can tell "known to
        // be missing" from "never seen".
        documents.cache[path] = fields;
        return View{{overlay(device, documents, path, std::move(fields))}, false};
    }
    const auto cached = documents.cache.find(path);
    const Entry entry = overlay(device, documents, path, cached == documents.cache.end() ? std::nullopt : cached->second);
    if (cached == documents.cache.end() && !entry.pending)
        return std::nullopt;
    return View{{entry}, true};
}

// Collects a base for each document of the collection, lays the queued writes over them, and only
// then filters and sorts. Needs m_mutex held.
DocumentEngine::View DocumentEngine::queryView(Device *device, const QueryCriteria &criteria, bool fromServer)
{
    DeviceDocuments &documents = documentsOf(device);
    std::map<QString, std::optional<MapFieldValue>> bases;
    if (fromServer) {
        for (const auto &[path, entry] : m_stored) {
            if (parentOf(path) == criteria.collection) {
                // The whole collection is cached, not just the matches. Deleted documents are
                // included, so their missing fields replace an older copy that an offline query
                // would otherwise still find.
                documents.cache[path] = entry.fields;
                bases[path] = entry.fields;
            }
        }
    } else {
        for (const auto &[path, fields] : documents.cache) {
            if (parentOf(path) == criteria.collection)
                bases[path] = fields;
        }
    }
    const QString author = device->signIn().uid;
    for (const Queued &queued : documents.queue) {
        // A document that exists only as a queued write has no base yet and gets an empty one.
        // try_emplace leaves a base that is already there untouched.
        if (queued.write.author == author && parentOf(queued.write.path) == criteria.collection)
            bases.try_emplace(queued.write.path, std::nullopt);
    }
    View view{{}, !fromServer};
    for (auto &[path, base] : bases) {
        Entry entry = overlay(device, documents, path, std::move(base));
        // Matching after the overlay lets a queued write move a document into the result or out of
        // it. Entries without fields are dropped here, which the comparison below needs because it
        // dereferences the fields.
        if (entry.fields && criteria.matches(*entry.fields))
            view.entries.push_back(std::move(entry));
    }
    std::sort(view.entries.begin(), view.entries.end(), [&criteria](const Entry &left, const Entry &right) {
        return criteria.lessThan(left.path, *left.fields, right.path, *right.fields);
    });
    return view;
}

// Works out the current view of a watch and hands it to publish. The rules are asked only while
// the device is online; a denial then ends the watch, while an offline device reads its cache
// without asking. Needs m_mutex held.
void DocumentEngine::refresh(Watch &watch)
{
    if (!watch.listener->isActive())
        return;
    Device *device = watch.device;
    const QString uid = device->signIn().uid;
    const bool online = device->isOnline();
    if (online) {
        const bool allowed = watch.criteria ? m_rules.allowsQuery(uid, *watch.criteria) : m_rules.allowsRead(uid, watch.path);
        if (!allowed) {
            failWatch(watch, kErrorPermissionDenied, deniedMessage);
            return;
        }
    }
    if (watch.criteria) {
        publish(watch, queryView(device, *watch.criteria, online));
        return;
    }
    const std::optional<View> view = documentView(device, watch.path, online);
    // A document this device never saw reads as missing, from the cache.
    publish(watch, view.value_or(View{{Entry{watch.path, std::nullopt, false}}, true}));
}

void DocumentEngine::refreshAll()
{
    // Inactive watches are erased here, before the loop, because refresh only skips them and must
    // not change m_watches while its callers iterate over it.
    std::erase_if(m_watches, [](const Watch &watch) { return !watch.listener->isActive(); });
    for (Watch &watch : m_watches)
        refresh(watch);
}

// Calls the listener only if the view differs from the last one in a way the listener asked for.
// When a pending write is accepted and its data stays the same, only a listener that includes
// metadata hears of it.
void DocumentEngine::publish(Watch &watch, const View &view)
{
    // Entries are compared in order, so a document that only changes its place in a query result
    // counts as a change.
    const auto sameData = [](const View &left, const View &right) {
        return std::equal(left.entries.begin(), left.entries.end(), right.entries.begin(), right.entries.end(),
                          [](const Entry &a, const Entry &b) { return a.path == b.path && a.fields == b.fields; });
    };
    const auto sameMetadata = [](const View &left, const View &right) {
        return left.fromCache == right.fromCache
            && std::equal(left.entries.begin(), left.entries.end(), right.entries.begin(), right.entries.end(),
                          [](const Entry &a, const Entry &b) { return a.pending == b.pending; });
    };
    const bool changed = !watch.last || !sameData(*watch.last, view)
        || (watch.includeMetadata && !sameMetadata(*watch.last, view));
    // Remembered even when nothing is delivered, so the next comparison is made with the newest
    // view.
    watch.last = view;
    if (!changed)
        return;
    Firestore *firestore = watch.firestore;
    if (watch.criteria) {
        std::vector<DocumentSnapshot> snapshots;
        bool pending = false;
        for (const Entry &entry : view.entries) {
            snapshots.push_back(snapshot(firestore, entry.path, entry.fields, SnapshotMetadata(entry.pending, view.fromCache)));
            pending = pending || entry.pending;
        }
        // The closure owns its callback and its result. It must not refer to the watch, which
        // moves or goes away when m_watches changes.
        watch.listener->deliver([callback = watch.queryCallback,
                                 result = QuerySnapshot(std::move(snapshots), SnapshotMetadata(pending, view.fromCache))] {
            callback(result, kErrorOk, std::string());
        });
        return;
    }
    // A document watch always has exactly one entry, even for a missing document.
    const Entry &entry = view.entries.front();
    watch.listener->deliver([callback = watch.documentCallback,
                             result = snapshot(firestore, entry.path, entry.fields,
                                               SnapshotMetadata(entry.pending, view.fromCache))] {
        callback(result, kErrorOk, std::string());
    });
}

// Ends a watch with an error and an empty snapshot, through whichever of the two callbacks it has.
void DocumentEngine::failWatch(Watch &watch, int code, const std::string &message)
{
    if (watch.criteria) {
        watch.listener->deliverLast([callback = watch.queryCallback, code, message] {
            callback(QuerySnapshot(), Error(code), message);
        });
    } else {
        watch.listener->deliverLast([callback = watch.documentCallback, code, message] {
            callback(DocumentSnapshot(), Error(code), message);
        });
    }
}

// A watch without criteria follows a single document; one with criteria follows a query. The other
// methods tell the two apart by that pointer alone.
ListenerRegistration DocumentEngine::listen(Firestore *firestore, Device *device, const QString &path,
                                            bool includeMetadata, DocumentCallback callback)
{
    return addWatch({std::make_shared<DocumentListener>(), device, firestore, path, nullptr, includeMetadata,
                     std::move(callback), {}, std::nullopt},
                    path);
}

ListenerRegistration DocumentEngine::listen(Firestore *firestore, Device *device, std::shared_ptr<const QueryCriteria> criteria,
                                            bool includeMetadata, QueryCallback callback)
{
    // Copied first, because the criteria are moved into the watch in the call below.
    const QString collection = criteria->collection;
    return addWatch({std::make_shared<DocumentListener>(), device, firestore, {}, std::move(criteria), includeMetadata,
                     {}, std::move(callback), std::nullopt},
                    collection);
}

ListenerRegistration DocumentEngine::addWatch(Watch watch, const QString &path)
{
    // Made before the watch is moved into the list. With an injected error the caller still gets a
    // registration, but the watch is never added.
    const ListenerRegistration registration(watch.listener);
    const std::optional<Fault> fault = takeFault(QStringLiteral("listen"), path, watch.device);
    if (isFault(fault, Fault::Kind::ListenerError) || isFault(fault, Fault::Kind::Code)) {
        failWatch(watch, fault->code, fault->reportedMessage());
        return registration;
    }
    std::lock_guard lock(m_mutex);
    m_watches.push_back(std::move(watch));
    // The first view is published under the same lock that adds the watch, so no commit can slip
    // in between and go unnoticed.
    refresh(m_watches.back());
    return registration;
}

// Watches keep a plain pointer to their Firestore and build snapshots from it, so they must be
// dropped here before that object goes away.
void DocumentEngine::dropListeners(Firestore *firestore)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_watches, [firestore](const Watch &watch) {
        if (watch.firestore != firestore)
            return false;
        watch.listener->remove();
        return true;
    });
}

firebase::Future<DocumentSnapshot> DocumentEngine::get(Firestore *firestore, Device *device, const QString &path,
                                                       Source source)
{
    const std::optional<Fault> fault = takeFault(QStringLiteral("get"), path, device);
    if (isFault(fault, Fault::Kind::InvalidFuture))
        return {};
    const CompletionSource<DocumentSnapshot> result;
    m_tasks.start([this, firestore, device, path, source, fault, result] {
        m_tasks.waitOut(fault);
        if (answeredByFault(fault, result))
            return;
        // The default source asks the server when the device is online and falls back to the cache
        // when it is not. An explicit server read fails offline, and a cache read never reaches
        // the server.
        const bool fromServer = source == Source::kServer || (source == Source::kDefault && device->isOnline());
        if (fromServer && !device->isOnline())
            return result.fail(kErrorUnavailable, offlineMessage);
        std::optional<DocumentSnapshot> found;
        int code = kErrorOk;
        {
            // The gate comes before the lock, so a held call does not stop the rest of the engine.
            // Both are released before the result is answered.
            const HoldGates::Pass pass(&m_backend.gates(), service, QStringLiteral("get"));
            std::lock_guard lock(m_mutex);
            if (fromServer && !m_rules.allowsRead(device->signIn().uid, path)) {
                code = kErrorPermissionDenied;
            } else if (fromServer) {
                const std::optional<View> view = documentView(device, path, true);
                const Entry &entry = view->entries.front();
                found = snapshot(firestore, path, entry.fields, SnapshotMetadata(entry.pending, false));
            } else {
                DeviceDocuments &documents = documentsOf(device);
                const auto cached = documents.cache.find(path);
                const Entry entry = overlay(device, documents, path,
                                            cached == documents.cache.end() ? std::nullopt : cached->second);
                // A document known to be missing gives a snapshot without fields; one that this
                // device never saw is an error, since the cache cannot say whether it exists.
                if (cached != documents.cache.end() || entry.pending)
                    found = snapshot(firestore, path, entry.fields, SnapshotMetadata(entry.pending, true));
                else
                    code = kErrorUnavailable;
            }
        }
        if (code == kErrorPermissionDenied)
            return result.fail(code, deniedMessage);
        if (!found)
            return result.fail(kErrorUnavailable, "The document is not in this device's cache.");
        result.succeed(*found);
    }, refusal(result));
    return result.future();
}

// Follows the same steps as get, but an empty cache is no error here: an offline query then just
// returns no documents.
firebase::Future<QuerySnapshot> DocumentEngine::query(Firestore *firestore, Device *device,
                                                      std::shared_ptr<const QueryCriteria> criteria, Source source)
{
    const std::optional<Fault> fault = takeFault(QStringLiteral("query"), criteria->collection, device);
    if (isFault(fault, Fault::Kind::InvalidFuture))
        return {};
    const CompletionSource<QuerySnapshot> result;
    m_tasks.start([this, firestore, device, criteria, source, fault, result] {
        m_tasks.waitOut(fault);
        if (answeredByFault(fault, result))
            return;
        const bool online = device->isOnline();
        if (source == Source::kServer && !online)
            return result.fail(kErrorUnavailable, offlineMessage);
        const bool fromServer = online && source != Source::kCache;
        std::optional<View> view;
        {
            const HoldGates::Pass pass(&m_backend.gates(), service, QStringLiteral("query"));
            std::lock_guard lock(m_mutex);
            if (!fromServer || m_rules.allowsQuery(device->signIn().uid, *criteria))
                view = queryView(device, *criteria, fromServer);
        }
        // The view is left empty only when the rules deny the query.
        if (!view)
            return result.fail(kErrorPermissionDenied, deniedMessage);
        std::vector<DocumentSnapshot> snapshots;
        bool pending = false;
        for (const Entry &entry : view->entries) {
            snapshots.push_back(snapshot(firestore, entry.path, entry.fields, SnapshotMetadata(entry.pending, !fromServer)));
            pending = pending || entry.pending;
        }
        result.succeed(QuerySnapshot(std::move(snapshots), SnapshotMetadata(pending, !fromServer)));
    }, refusal(result));
    return result.future();
}

// Runs the function without holding the lock and commits its writes only if nothing it read has
// changed since. On a conflict the whole function runs again, so it may be called up to five times
// for one transaction.
firebase::Future<void> DocumentEngine::runTransaction(Firestore *firestore, Device *device,
                                                      Firestore::TransactionFunction function)
{
    const std::optional<Fault> fault = takeFault(QStringLiteral("transaction"), QString(), device);
    if (isFault(fault, Fault::Kind::InvalidFuture))
        return {};
    const CompletionSource<void> result;
    m_tasks.start([this, firestore, device, function = std::move(function), fault, result] {
        m_tasks.waitOut(fault);
        if (answeredByFault(fault, result))
            return;
        // An injected conflict discards an attempt after the function has run. With a count of 2
        // the function runs three times and the third attempt may commit; with 5 or more every
        // attempt is used up and the transaction is aborted.
        int conflicts = isFault(fault, Fault::Kind::Conflicts) ? fault->count : 0;
        for (int attempt = 0; attempt < transactionAttempts; ++attempt) {
            if (attempt > 0) {
                // While this task sleeps, the pool may use another thread in its place. Each
                // release needs its matching reserve, so the reserve comes before the early
                // return.
                LayerThreads::pool()->releaseThread();
                const bool open = m_tasks.pause(transactionRetryPause(attempt));
                LayerThreads::pool()->reserveThread();
                if (!open)
                    return result.fail(kErrorUnavailable, closingMessage);
            }
            if (!device->isOnline())
                return result.fail(kErrorUnavailable, offlineMessage);
            // A new run for each attempt drops the reads and writes of the one before.
            TransactionRun run(*this, firestore, device);
            std::string message;
            // The function may wait for calls of other services, as on the SDK's own transaction
            // thread: the layer may start another thread while it runs.
            LayerThreads::pool()->releaseThread();
            const Error error = run.execute(function, message);
            LayerThreads::pool()->reserveThread();
            // An error from the function itself ends the transaction; only conflicts lead to
            // another attempt.
            if (error != kErrorOk)
                return result.fail(error, message);
            if (conflicts > 0) {
                --conflicts;
                continue;
            }
            int code = kErrorOk;
            const HoldGates::Pass pass(&m_backend.gates(), service, QStringLiteral("transaction"));
            switch (commitTransaction(device, run, &code, &message)) {
            case CommitResult::Committed:
                return result.succeed();
            case CommitResult::Failed:
                return result.fail(code, message);
            case CommitResult::Conflict:
                break;
            }
        }
        result.fail(kErrorAborted, "The transaction met a conflicting write on every attempt.");
    }, refusal(result));
    return result.future();
}

// Checks the versions, applies the writes and commits them under one lock, so no other write can
// come between the check and the commit. Any failure returns before the commit and leaves the
// documents as they were.
DocumentEngine::CommitResult DocumentEngine::commitTransaction(Device *device, const TransactionRun &run, int *code,
                                                               std::string *message)
{
    std::lock_guard lock(m_mutex);
    for (const auto &[path, version] : run.reads()) {
        const auto it = m_stored.find(path);
        // A document read at version 4 and committed again since has a higher version, which is a
        // conflict. A path that was never stored counts as version 0, so its creation by someone
        // else is noticed too.
        if ((it == m_stored.end() ? 0 : it->second.version) != version)
            return CommitResult::Conflict;
    }
    if (!device->isOnline()) {
        *code = kErrorUnavailable;
        *message = offlineMessage;
        return CommitResult::Failed;
    }
    const QString uid = device->signIn().uid;
    const FieldValue serverTime = FieldValue::Timestamp(firebase::Timestamp(m_backend.now(), 0));
    // Holds the outcome of the writes so far. A second write to the same document builds on the
    // first instead of on the stored state, and each document is stored once with its final
    // fields.
    std::map<QString, std::optional<MapFieldValue>> next;
    for (const DocumentWrite &write : run.writes()) {
        // The rules look up other documents in the stored state, so they do not see earlier writes
        // of this transaction.
        if (!m_rules.allowsWrite(uid, write.path, write.kind == DocumentWrite::Kind::Delete ? nullptr : &write.fields)) {
            *code = kErrorPermissionDenied;
            *message = deniedMessage;
            return CommitResult::Failed;
        }
        const auto known = next.find(write.path);
        const std::optional<MapFieldValue> current = known != next.end() ? known->second : [&] {
            const auto it = m_stored.find(write.path);
            return it == m_stored.end() ? std::nullopt : it->second.fields;
        }();
        bool updateMissing = false;
        next[write.path] = write.applyTo(current, serverTime, &updateMissing);
        if (updateMissing) {
            *code = kErrorNotFound;
            *message = "No document to update: " + write.path.toStdString();
            return CommitResult::Failed;
        }
    }
    if (!commit({next.begin(), next.end()}, 0)) {
        *code = kErrorInternal;
        *message = "The backend could not store the transaction.";
        return CommitResult::Failed;
    }
    // These writes never pass through the queue, so the device's cache is brought up to date here,
    // before the listeners are refreshed.
    DeviceDocuments &documents = documentsOf(device);
    for (const auto &[path, fields] : next)
        documents.cache[path] = fields;
    refreshAll();
    return CommitResult::Committed;
}

// Starts sending the writes that were loaded from the store for this device.
void DocumentEngine::deviceAdded(Device *device)
{
    std::lock_guard lock(m_mutex);
    scheduleFlush(device);
}

// Device calls this after a change of connection or of user, without holding its own mutex, since
// refresh reads both from it. Listeners move between server and cache here, and writes that waited
// for the connection or their author are sent.
void DocumentEngine::connectionChanged(Device *device)
{
    std::lock_guard lock(m_mutex);
    for (Watch &watch : m_watches) {
        if (watch.device == device)
            refresh(watch);
    }
    scheduleFlush(device);
}

// Drops what lives only in the running app: listeners, waiters and the futures of queued writes.
// The queue and the cache stay, so the writes are still sent, but nobody is told of their outcome.
void DocumentEngine::restart(Device *device)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_watches, [device](const Watch &watch) {
        if (watch.device != device)
            return false;
        watch.listener->remove();
        return true;
    });
    DeviceDocuments &documents = documentsOf(device);
    documents.waiters.clear();
    for (Queued &queued : documents.queue)
        queued.source.reset();
}

} // namespace localcloud
