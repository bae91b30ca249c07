#pragma once

#include "firebase/firestore.h"
#include "localcloud/DocumentWrite.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace localcloud {

class Device;
class DocumentEngine;

// One attempt of a transaction: the versions of the documents it read and the writes it
// will commit together.
class TransactionRun
{
public:
    TransactionRun(DocumentEngine &engine, firebase::firestore::Firestore *firestore, Device *device);

    // Runs function once against a fresh Transaction.
    firebase::firestore::Error execute(const firebase::firestore::Firestore::TransactionFunction &function,
                                       std::string &message);

    firebase::firestore::DocumentSnapshot read(const firebase::firestore::DocumentReference &document,
                                               firebase::firestore::Error *code, std::string *message);
    void add(DocumentWrite write);

    const std::map<QString, qint64> &reads() const { return m_reads; }
    const std::vector<DocumentWrite> &writes() const { return m_writes; }

private:
    DocumentEngine &m_engine;
    firebase::firestore::Firestore *const m_firestore;
    Device *const m_device;
    std::map<QString, qint64> m_reads;
    std::vector<DocumentWrite> m_writes;
};

} // namespace localcloud
