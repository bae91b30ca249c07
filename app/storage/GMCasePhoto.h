#pragma once

#include "firebase/firestore/field_value.h"

#include <QJsonObject>
#include <QString>

// One photo slot of a case: its identifier, the photo's file name in the bundle, its label, its
// photo type tag, whether a photo has been stored, and an orientation number kept with it.
class GMCasePhoto
{
public:
    // The tag a slot has before a creator or a stored record gives it one.
    static constexpr int unassignedImageTag = 9999;

    GMCasePhoto() = default;
    // A user-photo slot with that identifier and nothing set yet.
    explicit GMCasePhoto(const QString &identifier);

    QString identifier() const;
    void setIdentifier(const QString &identifier);
    QString filename() const;
    void setFilename(const QString &filename);
    QString description() const;
    void setDescription(const QString &description);
    int imageTag() const;
    void setImageTag(int tag);
    bool isSet() const;
    void setIsSet(bool set);
    // Kept in memory only.
    bool isUserPhoto() const;
    void setUserPhoto(bool userPhoto);
    int photoOrientation() const;

    void writeJson(QJsonObject &json) const;
    // Changes only the fields whose keys are present.
    void readFromJson(const QJsonObject &json);

    firebase::firestore::MapFieldValue writeToFirestore() const;
    // Changes only the fields whose keys are present with the kind the writer gives them.
    void readFromFirestore(const firebase::firestore::MapFieldValue &fields);

private:
    QString m_identifier;
    QString m_filename;
    QString m_description;
    int m_imageTag = unassignedImageTag;
    bool m_isSet = false;
    bool m_userPhoto = false;
    int m_photoOrientation = 0;
};
