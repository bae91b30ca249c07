/*
 * Turns a stored gallery record into an object with change signals, and back into JSON. The map
 * and text constructors both end in readMap, which gives each unusable value a fallback, while the
 * id constructor leaves the member defaults in place. Times are read from several keys and forms
 * but written in one, decimal milliseconds as text, which the reader accepts again. Setters store
 * first and signal afterwards; updateFrom copies the descriptive fields from another entry in one
 * go.
 */
#include "GMCaseMetadata.h"

#include "GMAppVersion.h"

#include <QDebug>
#include <QDebugStateSaver>
#include <QJsonDocument>
#include <QMetaType>

#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString idKey = QStringLiteral("id");
const QString ownerUIDKey = QStringLiteral("owner_uid");
const QString firstNameKey = QStringLiteral("firstName");
const QString lastNameKey = QStringLiteral("lastName");
const QString thumbnailKey = QStringLiteral("thumbnail");
const QString isSampleCaseKey = QStringLiteral("isSampleCase");
const QString sampleIdKey = QStringLiteral("sampleId");
const QString frontalFaceDataKey = QStringLiteral("frontalFaceData");
const QString confirmedInCloudKey = QStringLiteral("confirmedInCloud");
const QString storageTypeKey = QStringLiteral("storageType");
const QString lastOpenedKey = QStringLiteral("lastOpened");
// This key and the next are only read, as substitutes when "lastOpened" gives no valid time.
const QString lastModifiedKey = QStringLiteral("lastModified");
const QString lastModifiedDateKey = QStringLiteral("lastModifiedDate");
const QString lastSavedVersionKey = QStringLiteral("lastSavedVersion");
const QString createdAtKey = QStringLiteral("createdAt");
// Read after "createdAt", yet it is the one of the two that writeJson writes.
const QString createdKey = QStringLiteral("created");
const QString changesSequenceIDKey = QStringLiteral("changesSequenceID");

// Milliseconds held by a double; none for one that is not finite or beyond a 64-bit integer,
// whose conversion would be undefined.
std::optional<qint64> millisecondsOf(double value)
{
    // 2^63 is exact as a double, whereas the largest qint64, 2^63 - 1, is not and would round up
    // to it. Hence the upper bound is excluded, while -2^63, itself a valid qint64, is let
    // through.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(value) || value < -limit || value >= limit)
        return std::nullopt;
    // The fraction is cut toward zero: 1500.9 becomes 1500.
    return qint64(value);
}

QDateTime localTimeAt(std::optional<qint64> milliseconds)
{
    return milliseconds ? QDateTime::fromMSecsSinceEpoch(*milliseconds, Qt::LocalTime)
                        : QDateTime();
}

// A stored time: milliseconds since the epoch as a number or as decimal text, a date-time
// value, or ISO 8601 text. Anything else is an invalid time.
QDateTime dateFrom(const QVariant &value)
{
    // A missing key arrives as an invalid variant and a JSON null as a null one; both mean no
    // time.
    if (!value.isValid() || value.isNull())
        return {};

    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return localTimeAt(value.toLongLong());
    case QMetaType::ULongLong: {
        const qulonglong milliseconds = value.toULongLong();
        // A larger value would turn negative in the cast and pass for a date before 1970.
        return milliseconds <= qulonglong(std::numeric_limits<qint64>::max())
                   ? localTimeAt(qint64(milliseconds))
                   : QDateTime();
    }
    case QMetaType::Double:
        return localTimeAt(millisecondsOf(value.toDouble()));
    case QMetaType::QDateTime:
        return value.toDateTime();
    default:
        break;
    }

    // Whole numbers are tried before ISO 8601, so "20240101" means 20240101 ms, about five and a
    // half hours after the epoch, and not the first of January 2024.
    const QString text = value.toString();
    bool isInteger = false;
    const qint64 milliseconds = text.toLongLong(&isInteger, 10);
    if (isInteger)
        return localTimeAt(milliseconds);
    if (text.isEmpty())
        return {};
    // Converting to local time keeps the instant and gives ISO text the same time specification as
    // the millisecond forms; an invalid parse stays invalid.
    return QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime();
}

// The first key whose value reads as a valid time.
QDateTime firstValidDate(const QVariantMap &entry, std::initializer_list<QString> keys)
{
    // The order of the keys is their precedence. An unreadable value under an early key does not
    // end the search, so a later key can still supply the time.
    for (const QString &key : keys) {
        const QDateTime date = dateFrom(entry.value(key));
        if (date.isValid())
            return date;
    }
    return {};
}

// An invalid time becomes empty text, which dateFrom turns back into an invalid time, so "no time"
// survives a round trip.
QString millisecondsText(const QDateTime &date)
{
    return date.isValid() ? QString::number(date.toMSecsSinceEpoch()) : QString();
}

} // namespace

GMCaseMetadata::GMCaseMetadata(const QVariantMap &entry, QObject *parent)
    : QObject(parent)
{
    readMap(entry);
}

GMCaseMetadata::GMCaseMetadata(const QString &jsonText, QObject *parent)
    : QObject(parent)
{
    // Text that fails to parse gives an empty map here, and readMap then creates a random id
    // because the "id" key is absent.
    readMap(QJsonDocument::fromJson(jsonText.toUtf8()).object().toVariantMap());
}

GMCaseMetadata::GMCaseMetadata(const QUuid &id, QObject *parent)
    : QObject(parent)
    , m_id(id)
{
}

QUuid GMCaseMetadata::id() const
{
    return m_id;
}

QString GMCaseMetadata::ownerUID() const
{
    return m_ownerUID;
}

QString GMCaseMetadata::firstName() const
{
    return m_firstName;
}

QString GMCaseMetadata::lastName() const
{
    return m_lastName;
}

QString GMCaseMetadata::thumbnailPath() const
{
    return m_thumbnailPath;
}

bool GMCaseMetadata::isSampleCase() const
{
    return m_isSampleCase;
}

QString GMCaseMetadata::sampleId() const
{
    return m_sampleId;
}

GMCaseMetadata::StorageType GMCaseMetadata::storageType() const
{
    return m_storageType;
}

QDateTime GMCaseMetadata::lastOpened() const
{
    return m_lastOpened;
}

QString GMCaseMetadata::lastSavedVersion() const
{
    return m_lastSavedVersion;
}

QDateTime GMCaseMetadata::createdAt() const
{
    return m_createdAt;
}

uint32_t GMCaseMetadata::changesSequenceID() const
{
    return m_changesSequenceID;
}

bool GMCaseMetadata::hasFaceData() const
{
    return m_hasFaceData;
}

bool GMCaseMetadata::isConfirmedInCloud() const
{
    return m_confirmedInCloud;
}

bool GMCaseMetadata::setLastOpenedIfNewer(const QDateTime &lastOpened)
{
    if (!lastOpened.isValid())
        return false;
    // An equal time is refused as well, so offering the same time twice signals once. Unlike
    // setLastOpened, this leaves the saved version and the creation time alone.
    if (m_lastOpened.isValid() && m_lastOpened >= lastOpened)
        return false;
    m_lastOpened = lastOpened;
    emit metadataChanged();
    return true;
}

// Assigns the members directly rather than through the setters, so that listeners get one
// metadataChanged after the whole copy instead of one for each field. Nothing is compared: an
// invalid or older time in the other entry replaces the one held here.
void GMCaseMetadata::updateFrom(const GMCaseMetadata &other)
{
    m_firstName = other.m_firstName;
    m_lastName = other.m_lastName;
    m_thumbnailPath = other.m_thumbnailPath;
    m_lastOpened = other.m_lastOpened;
    m_lastSavedVersion = other.m_lastSavedVersion;
    m_storageType = other.m_storageType;
    m_createdAt = other.m_createdAt;
    m_isSampleCase = other.m_isSampleCase;
    m_sampleId = other.m_sampleId;
    m_ownerUID = other.m_ownerUID;
    m_hasFaceData = other.m_hasFaceData;
    emit metadataChanged();
}

void GMCaseMetadata::writeJson(QJsonObject &json) const
{
    const QString lastOpened = millisecondsText(m_lastOpened);
    json.insert(idKey, m_id.toString(QUuid::WithBraces));
    json.insert(ownerUIDKey, m_ownerUID);
    json.insert(firstNameKey, m_firstName);
    json.insert(lastNameKey, m_lastName);
    json.insert(thumbnailKey, m_thumbnailPath);
    json.insert(lastOpenedKey, lastOpened);
    json.insert(lastSavedVersionKey, m_lastSavedVersion);
    // Widened to 64 bits because a value above 2147483647 would not fit a signed int; 4294967295
    // is stored as that number.
    json.insert(changesSequenceIDKey, qint64(m_changesSequenceID));
    // Stored as text; readMap converts "1" back to the integer 1.
    json.insert(storageTypeKey, QString::number(int(m_storageType)));
    // An entry without a creation time is written with its last-opened time, the same fallback
    // readMap applies. If both are invalid, both keys hold empty text.
    json.insert(createdKey, m_createdAt.isValid() ? millisecondsText(m_createdAt) : lastOpened);
    json.insert(isSampleCaseKey, m_isSampleCase);
    if (!m_sampleId.isEmpty())
        json.insert(sampleIdKey, m_sampleId);
    json.insert(confirmedInCloudKey, m_confirmedInCloud);
}

// The plain setters store their value and announce a change on every call, an equal value
// included.
template<typename T>
void GMCaseMetadata::assignAndNotify(T &member, const T &value)
{
    // The value is in place before the signal, so a directly connected slot that reads the entry
    // sees the new one.
    member = value;
    emit metadataChanged();
}

void GMCaseMetadata::setFirstName(const QString &firstName)
{
    assignAndNotify(m_firstName, firstName);
}

void GMCaseMetadata::setLastName(const QString &lastName)
{
    assignAndNotify(m_lastName, lastName);
}

void GMCaseMetadata::setThumbnailPath(const QString &thumbnailPath)
{
    assignAndNotify(m_thumbnailPath, thumbnailPath);
}

void GMCaseMetadata::setOwnerUID(const QString &ownerUID)
{
    assignAndNotify(m_ownerUID, ownerUID);
}

void GMCaseMetadata::setIsSampleCase(bool isSampleCase)
{
    assignAndNotify(m_isSampleCase, isSampleCase);
}

void GMCaseMetadata::setSampleId(const QString &sampleId)
{
    assignAndNotify(m_sampleId, sampleId);
}

void GMCaseMetadata::setLastSavedVersion(const QString &lastSavedVersion)
{
    assignAndNotify(m_lastSavedVersion, lastSavedVersion);
}

void GMCaseMetadata::setChangesSequenceID(uint32_t changesSequenceID)
{
    assignAndNotify(m_changesSequenceID, changesSequenceID);
}

void GMCaseMetadata::setHasFaceData(bool hasFaceData)
{
    assignAndNotify(m_hasFaceData, hasFaceData);
}

void GMCaseMetadata::setConfirmedInCloud(bool confirmedInCloud)
{
    assignAndNotify(m_confirmedInCloud, confirmedInCloud);
}

void GMCaseMetadata::setStorageType(StorageType storageType)
{
    // A refused value, such as 2, changes nothing and sends no signal, although readMap would keep
    // the same number from a stored entry.
    if (storageType != LocalStorage && storageType != CloudStorage)
        return;
    m_storageType = storageType;
    emit storageTypeChanged();
    emit metadataChanged();
}

void GMCaseMetadata::setLastOpened(const QDateTime &lastOpened)
{
    m_lastOpened = lastOpened;
    m_lastSavedVersion = appVersionNumber().toString();
    // Only the first valid time becomes the creation time; later calls find one set and leave it.
    // An invalid argument clears the last-opened time but still records the version.
    if (!m_createdAt.isValid())
        m_createdAt = lastOpened;
    emit metadataChanged();
}

// Overwrites every data member, so nothing from before the call remains where a key is missing.
// The constructors call it before anyone can have connected to the new object, so its signals
// reach no outside listener then.
void GMCaseMetadata::readMap(const QVariantMap &entry)
{
    const auto id = entry.constFind(idKey);
    // Only a missing key gets a fresh id, a different one at each reading. A key that is present
    // but holds no readable UUID gives the null id.
    m_id = id == entry.cend() ? QUuid::createUuid() : id->toUuid();
    m_firstName = entry.value(firstNameKey).toString();
    m_lastName = entry.value(lastNameKey).toString();
    m_thumbnailPath = entry.value(thumbnailKey).toString();
    m_isSampleCase = entry.value(isSampleCaseKey).toBool();
    m_sampleId = entry.value(sampleIdKey).toString();
    m_ownerUID = entry.value(ownerUIDKey).toString();
    // Only the presence of non-empty text is remembered; the face data itself is not kept.
    m_hasFaceData = !entry.value(frontalFaceDataKey).toString().isEmpty();
    m_confirmedInCloud = entry.value(confirmedInCloudKey).toBool();

    bool isInteger = false;
    const int storageType = entry.value(storageTypeKey).toInt(&isInteger);
    // The enum has int as its underlying type, so casting an unlisted number such as 7 is well
    // defined and writeJson writes it back unchanged. Missing or non-numeric values mean local
    // storage.
    m_storageType = isInteger ? StorageType(storageType) : LocalStorage;

    m_lastOpened = firstValidDate(entry, {lastOpenedKey, lastModifiedKey, lastModifiedDateKey});
    m_lastSavedVersion = entry.value(lastSavedVersionKey).toString();
    m_createdAt = firstValidDate(entry, {createdAtKey, createdKey});
    // Runs after m_lastOpened has been read, since it borrows that time; with neither known, the
    // creation time stays invalid.
    if (!m_createdAt.isValid())
        m_createdAt = m_lastOpened;

    bool isNumber = false;
    const uint changesSequenceID = entry.value(changesSequenceIDKey).toUInt(&isNumber);
    m_changesSequenceID = isNumber ? changesSequenceID : 0;

    emit storageTypeChanged();
    emit metadataChanged();
}

QDebug operator<<(QDebug debug, const GMCaseMetadata *metadata)
{
    // Restores the caller's stream settings on return, so that nospace() below affects this output
    // only.
    const QDebugStateSaver saver(debug);
    debug.nospace();
    if (!metadata)
        return debug << "(null)";
    // Every storage type other than local prints as "Cloud", unlisted numbers included.
    return debug << '(' << metadata->id() << ' ' << metadata->firstName() << ' '
                 << metadata->lastName() << ' '
                 << (metadata->storageType() != GMCaseMetadata::LocalStorage ? "Cloud" : "Local")
                 << ' ' << metadata->lastOpened() << ' ' << metadata->createdAt() << ' '
                 << metadata->changesSequenceID() << ')';
}
