#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <cstdint>

class QDebug;

// The gallery entry of a case: what the gallery shows and sorts by without opening the case.
// Its JSON object is one element of the gallery file; cloud entries are read from the JSON text
// of their case documents. Reading never fails: a missing or unusable value takes its fallback.
class GMCaseMetadata : public QObject
{
    Q_OBJECT

public:
    // Any integer a stored entry holds is kept as it is; only the slot refuses other values.
    enum StorageType : int { LocalStorage = 0, CloudStorage = 1 };

    // Reads a stored entry.
    explicit GMCaseMetadata(const QVariantMap &entry, QObject *parent = nullptr);
    // Reads the entry from JSON text; text that holds no JSON object reads as an empty entry.
    explicit GMCaseMetadata(const QString &jsonText, QObject *parent = nullptr);
    // An empty entry of a new case: no texts, invalid times, local storage, all flags false.
    explicit GMCaseMetadata(const QUuid &id, QObject *parent = nullptr);

    QUuid id() const;
    QString ownerUID() const;
    QString firstName() const;
    QString lastName() const;
    QString thumbnailPath() const;
    bool isSampleCase() const;
    QString sampleId() const;
    StorageType storageType() const;
    QDateTime lastOpened() const;
    Q_INVOKABLE QString lastSavedVersion() const;
    QDateTime createdAt() const;
    uint32_t changesSequenceID() const;
    bool hasFaceData() const;
    bool isConfirmedInCloud() const;

    // Takes the time only when it is valid and later than a valid last-opened time; answers
    // whether it did.
    bool setLastOpenedIfNewer(const QDateTime &lastOpened);
    // Takes what describes the case from another entry of it; the identity and the
    // synchronisation state stay this entry's own.
    void updateFrom(const GMCaseMetadata &other);
    // Sets every key of the stored form into json; "sampleId" only when there is one.
    void writeJson(QJsonObject &json) const;

public slots:
    void setFirstName(const QString &firstName);
    void setLastName(const QString &lastName);
    void setThumbnailPath(const QString &thumbnailPath);
    void setOwnerUID(const QString &ownerUID);
    void setIsSampleCase(bool isSampleCase);
    void setSampleId(const QString &sampleId);
    void setLastSavedVersion(const QString &lastSavedVersion);
    void setChangesSequenceID(uint32_t changesSequenceID);
    void setHasFaceData(bool hasFaceData);
    void setConfirmedInCloud(bool confirmedInCloud);
    // Ignores anything but local or cloud storage.
    void setStorageType(GMCaseMetadata::StorageType storageType);
    // Also records the running version as the last saved one, and makes the time the creation
    // time of an entry that has none.
    void setLastOpened(const QDateTime &lastOpened);

signals:
    void metadataChanged();
    void storageTypeChanged();

private:
    void readMap(const QVariantMap &entry);
    template<typename T>
    void assignAndNotify(T &member, const T &value);

    QUuid m_id;
    QString m_ownerUID;
    QString m_firstName;
    QString m_lastName;
    QString m_thumbnailPath;
    bool m_isSampleCase = false;
    QString m_sampleId;
    StorageType m_storageType = LocalStorage;
    QDateTime m_lastOpened;
    QString m_lastSavedVersion;
    QDateTime m_createdAt;
    uint32_t m_changesSequenceID = 0;
    bool m_hasFaceData = false;
    bool m_confirmedInCloud = false;
};

// "(id first-name last-name Cloud|Local last-opened created changes-sequence-id)", or "(null)".
QDebug operator<<(QDebug debug, const GMCaseMetadata *metadata);
