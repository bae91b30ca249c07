/*
 * Decides whether a user id may read, write or query a document path by looking at its
 * slash-separated segments. A case belongs to the uid in its owner field, fetched through
 * m_lookup, and everything below the case follows that owner. An empty uid is refused throughout.
 */
#include "localcloud/DocumentRules.h"

#include "localcloud/QueryCriteria.h"

namespace localcloud {

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

namespace {

const QString casesCollection = QStringLiteral("gmr_cases");
const QString configCollection = QStringLiteral("gmr_config");
const std::string ownerField = "owner_uid";

} // namespace

DocumentRules::DocumentRules(Lookup lookup)
    : m_lookup(std::move(lookup))
{
}

// A case that does not exist, or that has no owner field, counts as owned by whoever asks; this is
// what lets a new case be created.
bool DocumentRules::ownsCase(const QString &uid, const QString &caseId) const
{
    const std::optional<MapFieldValue> caseDocument = m_lookup(casesCollection + QLatin1Char('/') + caseId);
    if (!caseDocument)
        return true;
    const auto owner = caseDocument->find(ownerField);
    return owner == caseDocument->end() || owner->second == FieldValue::String(uid.toStdString());
}

bool DocumentRules::allowsRead(const QString &uid, const QString &path) const
{
    if (uid.isEmpty())
        return false;
    const QStringList segments = path.split(QLatin1Char('/'));
    if (segments.first() == casesCollection && segments.size() >= 2)
        return ownsCase(uid, segments.at(1));
    return true;
}

bool DocumentRules::allowsWrite(const QString &uid, const QString &path, const MapFieldValue *fields) const
{
    if (uid.isEmpty())
        return false;
    const QStringList segments = path.split(QLatin1Char('/'));
    if (segments.first() == configCollection)
        return false;
    if (segments.first() != casesCollection || segments.size() < 2)
        return true;
    if (!ownsCase(uid, segments.at(1)))
        return false;
    // Only the case document itself carries the owner, so a write to it may not name someone else.
    // A deeper path such as gmr_cases/c1/notes/n1 has four segments and skips this check.
    if (segments.size() == 2 && fields) {
        const auto owner = fields->find(ownerField);
        if (owner != fields->end() && owner->second != FieldValue::String(uid.toStdString()))
            return false;
    }
    return true;
}

bool DocumentRules::allowsQuery(const QString &uid, const QueryCriteria &query) const
{
    if (uid.isEmpty())
        return false;
    const QStringList segments = query.collection.split(QLatin1Char('/'));
    if (segments.first() != casesCollection)
        return true;
    // Below one case a single ownership check covers every result. A query over all cases must
    // instead filter on the owner being this uid.
    if (segments.size() >= 2)
        return ownsCase(uid, segments.at(1));
    const FieldValue *owner = query.equalityValue(ownerField);
    return owner && *owner == FieldValue::String(uid.toStdString());
}

} // namespace localcloud
