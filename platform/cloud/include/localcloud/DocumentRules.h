#pragma once

#include "firebase/firestore/field_value.h"

#include <QString>

#include <functional>
#include <optional>

namespace localcloud {

struct QueryCriteria;

// Who may read and write which documents: a signed-in user reaches a case ("gmr_cases/<id>"
// and everything under it) when the case document is missing, has no "owner_uid" or has
// theirs, lists cases only with the owner filter on their own uid, and never writes
// "gmr_config"; everything else is open to any signed-in user.
class DocumentRules
{
public:
    // The stored fields of a document, nothing when it does not exist.
    using Lookup = std::function<std::optional<firebase::firestore::MapFieldValue>(const QString &path)>;

    explicit DocumentRules(Lookup lookup);

    bool allowsRead(const QString &uid, const QString &path) const;
    // fields are the fields the write sends, null for a delete.
    bool allowsWrite(const QString &uid, const QString &path, const firebase::firestore::MapFieldValue *fields) const;
    bool allowsQuery(const QString &uid, const QueryCriteria &query) const;

private:
    bool ownsCase(const QString &uid, const QString &caseId) const;

    Lookup m_lookup;
};

} // namespace localcloud
