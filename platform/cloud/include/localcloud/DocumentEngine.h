#pragma once

#include "firebase/firestore.h"
#include "localcloud/CompletionSource.h"
#include "localcloud/DocumentRules.h"
#include "localcloud/DocumentWrite.h"
#include "localcloud/Fault.h"
#include "localcloud/QueryCriteria.h"
#include "localcloud/ServiceTasks.h"

#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace localcloud {

class Backend;
class Device;
class DocumentListener;
class TransactionRun;

// The documents of one backend and what each device knows of them: its cache of the
// backend's documents, its writes not yet applied by the backend (kept in the database so
// they survive a restart) and its listeners. A write shows in its device's cache at once and
// reaches the backend in order while the device is online; listeners hear every change of
// what they watch, in commit order. Queued writes belong to the user who made them: only that
// user's writes are sent, seen on top of the cache and waited for while they are signed in,
// whatever another user of the device left queued.
class DocumentEngine
{
public:
    using DocumentCallback = firebase::firestore::DocumentReference::Listener;
    using QueryCallback = firebase::firestore::Query::Listener;
    using MapFieldValue = firebase::firestore::MapFieldValue;

    explicit DocumentEngine(Backend &backend);
    ~DocumentEngine();
    DocumentEngine(const DocumentEngine &) = delete;
    DocumentEngine &operator=(const DocumentEngine &) = delete;

    // Stores a document as the backend, past every rule; empty fields remove it.
    void seed(const QString &path, const std::optional<MapFieldValue> &fields);
    // The backend's document, read past every rule.
    std::optional<MapFieldValue> document(const QString &path) const;
    // Removes the document at path and every document below it, in one commit, past every
    // rule. Returns how many were removed.
    int removeTree(const QString &path);

    firebase::Future<void> write(Device *device, DocumentWrite write);
    firebase::Future<firebase::firestore::DocumentSnapshot> get(firebase::firestore::Firestore *firestore,
                                                                Device *device, const QString &path,
                                                                firebase::firestore::Source source);
    firebase::Future<firebase::firestore::QuerySnapshot> query(firebase::firestore::Firestore *firestore,
                                                               Device *device,
                                                               std::shared_ptr<const QueryCriteria> criteria,
                                                               firebase::firestore::Source source);
    firebase::firestore::ListenerRegistration listen(firebase::firestore::Firestore *firestore, Device *device,
                                                     const QString &path, bool includeMetadata,
                                                     DocumentCallback callback);
    firebase::firestore::ListenerRegistration listen(firebase::firestore::Firestore *firestore, Device *device,
                                                     std::shared_ptr<const QueryCriteria> criteria, bool includeMetadata,
                                                     QueryCallback callback);
    firebase::Future<void> runTransaction(firebase::firestore::Firestore *firestore, Device *device,
                                          firebase::firestore::Firestore::TransactionFunction function);
    firebase::Future<void> waitForPendingWrites(Device *device);
    // Stops every listener added through firestore.
    void dropListeners(firebase::firestore::Firestore *firestore);

    // A device appeared: its writes left from an earlier run start to commit.
    void deviceAdded(Device *device);
    // The device went on- or offline, or its sign-in changed.
    void connectionChanged(Device *device);
    // The device's program restarted: its listeners and callbacks are gone; its cache and
    // queued writes stay, and those writes go on to commit.
    void restart(Device *device);

    // Makes a snapshot from outside the engine's friends.
    static firebase::firestore::DocumentSnapshot snapshot(firebase::firestore::Firestore *firestore,
                                                          const QString &path,
                                                          std::optional<MapFieldValue> fields,
                                                          firebase::firestore::SnapshotMetadata metadata);

private:
    friend class TransactionRun;

    struct Queued
    {
        qint64 id = 0;
        DocumentWrite write;
        std::optional<CompletionSource<void>> source;
        std::optional<Fault> fault;
    };

    struct Waiter
    {
        // The user whose writes are waited for, up to the last one queued when the wait began.
        QString author;
        qint64 lastId = 0;
        CompletionSource<void> source;
    };

    struct DeviceDocuments
    {
        // The backend's documents as this device last saw them; a missing entry is unknown.
        std::map<QString, std::optional<MapFieldValue>> cache;
        std::deque<Queued> queue;
        std::vector<Waiter> waiters;
        bool flushing = false;
    };

    struct Stored
    {
        std::optional<MapFieldValue> fields;
        qint64 version = 0;
    };

    struct Entry
    {
        QString path;
        std::optional<MapFieldValue> fields;
        bool pending = false;
    };

    struct View
    {
        std::vector<Entry> entries;
        bool fromCache = false;
    };

    struct Watch
    {
        std::shared_ptr<DocumentListener> listener;
        Device *device = nullptr;
        firebase::firestore::Firestore *firestore = nullptr;
        QString path;
        std::shared_ptr<const QueryCriteria> criteria;
        bool includeMetadata = false;
        DocumentCallback documentCallback;
        QueryCallback queryCallback;
        std::optional<View> last;
    };

    // Outcome of one attempt to commit a transaction.
    enum class CommitResult {
        Committed,
        Conflict,
        Failed,
    };

    DeviceDocuments &documentsOf(const Device *device);
    std::optional<Fault> takeFault(const QString &operation, const QString &path, const Device *device);
    void scheduleFlush(Device *device);
    void flush(Device *device);
    // Applies writes to the backend as one transaction; false when the database refused.
    bool commit(const std::vector<std::pair<QString, std::optional<MapFieldValue>>> &documents, qint64 pendingId);
    // The first of the user's queued writes; the end when there is none.
    static std::deque<Queued>::iterator firstQueued(DeviceDocuments &documents, const QString &author);
    // The view of one path of the device's signed-in user: base with that user's queued writes
    // on top.
    Entry overlay(const Device *device, const DeviceDocuments &documents, const QString &path,
                  std::optional<MapFieldValue> base) const;
    // What the device sees of the backend (fromServer) or of its cache; nothing for a document
    // the cache does not know.
    std::optional<View> documentView(Device *device, const QString &path, bool fromServer);
    View queryView(Device *device, const QueryCriteria &criteria, bool fromServer);
    // Starts a listener; a listen fault on path ends it at once with an error.
    firebase::firestore::ListenerRegistration addWatch(Watch watch, const QString &path);
    void refresh(Watch &watch);
    void refreshAll();
    void failWatch(Watch &watch, int code, const std::string &message);
    void publish(Watch &watch, const View &view);
    std::vector<Waiter> settledWaiters(DeviceDocuments &documents);
    // The backend's document and its version; the caller holds m_mutex.
    Stored storedLocked(const QString &path) const;
    // The document for a transaction's read; nothing when the rules deny it.
    std::optional<Stored> transactionRead(const Device *device, const QString &path) const;
    CommitResult commitTransaction(Device *device, const TransactionRun &run, int *code, std::string *message);

    Backend &m_backend;
    DocumentRules m_rules;
    mutable std::mutex m_mutex;
    // Whether the stored documents were read when the engine started.
    bool m_loaded = false;
    std::map<QString, Stored> m_stored;
    qint64 m_version = 0;
    std::map<int, DeviceDocuments> m_devices;
    std::vector<Watch> m_watches;
    ServiceTasks m_tasks;
};

} // namespace localcloud
