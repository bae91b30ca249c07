/*
 * Holds the data of one photo slot and maps it to two stored forms, a JSON object and a Firestore
 * map, under the same keys. Both readers overlay the current state: a field whose key is absent
 * keeps its value, so reading into a used slot merges rather than resets. They differ on values of
 * the wrong type, which the JSON reader turns into defaults and the Firestore reader skips. The
 * user-photo flag is in neither form.
 */
#include "GMCasePhoto.h"

#include "GMFirestoreFields.h"

using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;

namespace {

const QString identifierKey = QStringLiteral("identifier");
const QString filenameKey = QStringLiteral("filename");
const QString descriptionKey = QStringLiteral("description");
const QString imageTagKey = QStringLiteral("imageTag");
const QString isSetKey = QStringLiteral("is_set");
const QString photoOrientationKey = QStringLiteral("photo_orientation");

void readText(const MapFieldValue &fields, const QString &key, QString &target)
{
    // A missing member comes back as a null value and fails the same kind check as a mistyped one.
    // An empty string passes and clears the target.
    if (const FieldValue value = GMFirestoreFields::member(fields, key); value.is_string())
        target = QString::fromStdString(value.string_value());
}

// A number of another kind or beyond int is not taken.
void readInt(const MapFieldValue &fields, const QString &key, int &target)
{
    if (const auto number = GMFirestoreFields::intOf(GMFirestoreFields::member(fields, key)))
        target = *number;
}

} // namespace

// The default constructor leaves the user-photo flag false. Neither reader touches it, so the
// choice of constructor holds until setUserPhoto is called.
GMCasePhoto::GMCasePhoto(const QString &identifier)
    : m_identifier(identifier)
    , m_userPhoto(true)
{
}

QString GMCasePhoto::identifier() const
{
    return m_identifier;
}

void GMCasePhoto::setIdentifier(const QString &identifier)
{
    m_identifier = identifier;
}

QString GMCasePhoto::filename() const
{
    return m_filename;
}

void GMCasePhoto::setFilename(const QString &filename)
{
    m_filename = filename;
}

QString GMCasePhoto::description() const
{
    return m_description;
}

void GMCasePhoto::setDescription(const QString &description)
{
    m_description = description;
}

int GMCasePhoto::imageTag() const
{
    return m_imageTag;
}

void GMCasePhoto::setImageTag(int tag)
{
    m_imageTag = tag;
}

bool GMCasePhoto::isSet() const
{
    return m_isSet;
}

void GMCasePhoto::setIsSet(bool set)
{
    m_isSet = set;
}

bool GMCasePhoto::isUserPhoto() const
{
    return m_userPhoto;
}

void GMCasePhoto::setUserPhoto(bool userPhoto)
{
    m_userPhoto = userPhoto;
}

// There is no setter; the number changes only through the two readers.
int GMCasePhoto::photoOrientation() const
{
    return m_photoOrientation;
}

void GMCasePhoto::writeJson(QJsonObject &json) const
{
    json.insert(identifierKey, m_identifier);
    json.insert(filenameKey, m_filename);
    // Without the key, readFromJson leaves the label of the slot it fills as it was, so an empty
    // label does not erase an earlier one there.
    if (!m_description.isEmpty())
        json.insert(descriptionKey, m_description);
    json.insert(imageTagKey, m_imageTag);
    json.insert(isSetKey, m_isSet);
    json.insert(photoOrientationKey, m_photoOrientation);
}

// A key that is present with a value of the wrong type still overwrites its field: texts become
// empty, the flag false and numbers 0. An "imageTag" of "7" as text therefore gives 0, neither 7
// nor the previous tag.
void GMCasePhoto::readFromJson(const QJsonObject &json)
{
    // toInt() answers 0 for anything but a whole number within int.
    if (json.contains(identifierKey))
        m_identifier = json.value(identifierKey).toString();
    if (json.contains(filenameKey))
        m_filename = json.value(filenameKey).toString();
    if (json.contains(descriptionKey))
        m_description = json.value(descriptionKey).toString();
    if (json.contains(imageTagKey))
        m_imageTag = json.value(imageTagKey).toInt();
    if (json.contains(isSetKey))
        m_isSet = json.value(isSetKey).toBool();
    if (json.contains(photoOrientationKey))
        m_photoOrientation = json.value(photoOrientationKey).toInt();
}

// Unlike writeJson, this writes the description even when it is empty, so reading the map back
// clears an older label.
MapFieldValue GMCasePhoto::writeToFirestore() const
{
    return {
        {identifierKey.toStdString(), FieldValue::String(m_identifier.toStdString())},
        {filenameKey.toStdString(), FieldValue::String(m_filename.toStdString())},
        {descriptionKey.toStdString(), FieldValue::String(m_description.toStdString())},
        {imageTagKey.toStdString(), FieldValue::Integer(m_imageTag)},
        {isSetKey.toStdString(), FieldValue::Boolean(m_isSet)},
        {photoOrientationKey.toStdString(), FieldValue::Integer(m_photoOrientation)},
    };
}

void GMCasePhoto::readFromFirestore(const MapFieldValue &fields)
{
    readText(fields, identifierKey, m_identifier);
    readText(fields, filenameKey, m_filename);
    readText(fields, descriptionKey, m_description);
    readInt(fields, imageTagKey, m_imageTag);
    // Only a real boolean is taken; an integer 1 leaves the flag unchanged.
    if (const FieldValue isSet = GMFirestoreFields::member(fields, isSetKey); isSet.is_boolean())
        m_isSet = isSet.boolean_value();
    readInt(fields, photoOrientationKey, m_photoOrientation);
}
