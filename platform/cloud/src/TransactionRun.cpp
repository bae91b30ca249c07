/*
 * Carries one run of a Firestore transaction. Reads go to the engine at once and their versions
 * are noted in m_reads, while writes are only collected in m_writes in call order and are not
 * applied here. The public Transaction methods forward to the run that execute() gave them.
 */
#include "localcloud/TransactionRun.h"

#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"

namespace localcloud {

using namespace firebase::firestore;

TransactionRun::TransactionRun(DocumentEngine &engine, Firestore *firestore, Device *device)
    : m_engine(engine)
    , m_firestore(firestore)
    , m_device(device)
{
}

Error TransactionRun::execute(const Firestore::TransactionFunction &function, std::string &message)
{
    // Lives only for this call, so function must not keep a reference to it.
    Transaction transaction(this);
    return function(transaction, message);
}

DocumentSnapshot TransactionRun::read(const DocumentReference &document, Error *code, std::string *message)
{
    const QString path = QString::fromStdString(document.path());
    // Either output pointer may be null when the caller does not want that part.
    const auto report = [&](Error error, const char *text) {
        if (code)
            *code = error;
        if (message)
            *message = text;
    };
    if (!m_device->isOnline()) {
        report(kErrorUnavailable, "The backend is unreachable: the device is offline.");
        return {};
    }
    const std::optional<DocumentEngine::Stored> stored = m_engine.transactionRead(m_device, path);
    if (!stored) {
        report(kErrorPermissionDenied, "Missing or insufficient permissions.");
        return {};
    }
    // Reached only by successful reads; an offline or denied read leaves no version behind.
    m_reads.emplace(path, stored->version);
    report(kErrorOk, "");
    return DocumentEngine::snapshot(m_firestore, path, stored->fields, SnapshotMetadata(false, false));
}

void TransactionRun::add(DocumentWrite write)
{
    m_writes.push_back(std::move(write));
}

} // namespace localcloud

namespace firebase::firestore {

void Transaction::Set(const DocumentReference &document, const MapFieldValue &data, const SetOptions &options)
{
    using Kind = localcloud::DocumentWrite::Kind;
    // Only queued: read() does not look at m_writes, so a Get after this Set is not answered from
    // the queued data.
    m_run->add({options.is_merge() ? Kind::Merge : Kind::Set, QString::fromStdString(document.path()), data, {}});
}

void Transaction::Update(const DocumentReference &document, const MapFieldValue &data)
{
    m_run->add({localcloud::DocumentWrite::Kind::Update, QString::fromStdString(document.path()), data, {}});
}

void Transaction::Delete(const DocumentReference &document)
{
    m_run->add({localcloud::DocumentWrite::Kind::Delete, QString::fromStdString(document.path()), {}, {}});
}

DocumentSnapshot Transaction::Get(const DocumentReference &document, Error *error_code, std::string *error_message)
{
    return m_run->read(document, error_code, error_message);
}

} // namespace firebase::firestore
