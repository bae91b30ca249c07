/*
 * Keeps a case's photos in one full list and derives the view's rows from it on the fly: isShown
 * decides whether a photo is a row, and shownBefore turns a list position into a row. No row
 * mapping is stored, so a photo's set flag and the filter switch may change the row count by
 * themselves and have to change inside the matching begin and end calls. Photos are read from and
 * written to JSON and Firestore in list order, hidden ones included. m_lastUserTag is the shared
 * counter from which addPhoto takes its tags.
 */
#include "CasePhotosModel.h"

#include "GMLogging.h"
#include "storage/GMCasePhoto.h"

#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <iterator>
#include <vector>

using firebase::firestore::FieldValue;

// The placeholders are compiled into the static application library, which links their
// registration only when something refers to it. Outside any namespace, as the registration
// function is declared where it is used.
static void registerPlaceholders()
{
    // The static initialiser runs once per process, however many models are created.
    static const bool registered = [] {
        Q_INIT_RESOURCE(caseinfo);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// Tags from here on belong to user photos. Their display number is the tag minus 99, so tag 100
// reads "User Photo 1" and tag 103 "User Photo 4".
constexpr int firstUserTag = 100;

// The fixed slots by tag: the name with its translation disambiguation (for the translation
// tools), and the image shown while the slot has no photo.
struct FixedSlot
{
    struct
    {
        const char *source;
        const char *disambiguation;
    } name;
    const char *placeholder;
};

// The position in this table is the tag, and tags are stored with the photos: reordering or
// inserting entries would give stored photos another name and placeholder. The macro expands to a
// braced pair, which fills the nested name struct, and its context has to stay the class name for
// tr() to find the translations.
constexpr FixedSlot fixedSlots[] = {
    {QT_TRANSLATE_NOOP3("CasePhotosModel", "Natural Viriz", nullptr), "qrc:/CaseInfo/Import_visage.png"},
    {QT_TRANSLATE_NOOP3("CasePhotosModel", "Retracted", nullptr), "qrc:/CaseInfo/Import_jaw.png"},
    {QT_TRANSLATE_NOOP3("CasePhotosModel", "Occlusal Maxillary", nullptr), "qrc:/CaseInfo/Import_occlusal.png"},
    {QT_TRANSLATE_NOOP3("CasePhotosModel", "12 O'Clock", nullptr), "qrc:/CaseInfo/Import_12o.png"},
    {QT_TRANSLATE_NOOP3("CasePhotosModel", "Left Profile", "side view"), "qrc:/CaseInfo/Head/LeftProfile.png"},
    {QT_TRANSLATE_NOOP3("CasePhotosModel", "Right Profile", "side view"), "qrc:/CaseInfo/Head/RightProfile.png"},
    {QT_TRANSLATE_NOOP3("CasePhotosModel", "Left Buccal", "angled side view"), "qrc:/CaseInfo/Head/LeftBuccal.png"},
    {QT_TRANSLATE_NOOP3("CasePhotosModel", "Right Buccal", "angled side view"), "qrc:/CaseInfo/Head/RightBuccal.png"},
};

// Null for user tags and negative ones; callers take null as "not a fixed slot".
const FixedSlot *fixedSlotOf(int tag)
{
    return tag >= 0 && tag < int(std::size(fixedSlots)) ? &fixedSlots[tag] : nullptr;
}

} // namespace

CasePhotosModel::CasePhotosModel(const QString &thumbnailBase, QObject *parent)
    : QAbstractListModel(parent)
    , m_roleNames{{NameRole, "name"},
                  {ToolTipRole, "toolTip"},
                  {IdRole, "id"},
                  {TagRole, "tag"},
                  {PreviewSourceRole, "previewSource"},
                  {IsPhotoSetRole, "isPhotoSet"}}
    , m_thumbnailBase(thumbnailBase)
{
    registerPlaceholders();
}

CasePhotosModel::~CasePhotosModel()
{
    qCWarning(lcGmr) << "Destroying case photos model";
}

// rowCount, data and the row notifications all depend on this test, so a new filter rule belongs
// here. tagAtRow and rowOfVisualRow look at isSet directly and do not follow the filter switch.
bool CasePhotosModel::isShown(const GMCasePhoto &photo) const
{
    return !m_skipUnsetPhotos || photo.isSet();
}

// With the filter on and set flags 1, 0, 1, 1, position 3 gives 2. The position may equal the list
// size, which rowCount uses to count all rows; anything beyond that is out of range.
int CasePhotosModel::shownBefore(int position) const
{
    return int(std::count_if(m_photos.cbegin(), m_photos.cbegin() + position,
                             [this](const std::shared_ptr<GMCasePhoto> &photo) { return isShown(*photo); }));
}

int CasePhotosModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return shownBefore(int(m_photos.size()));
}

QVariant CasePhotosModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return {};
    int visibleRow = -1;
    for (const std::shared_ptr<GMCasePhoto> &photo : m_photos) {
        // The counter advances only for shown photos. With the filter on and set flags 0, 1, 1,
        // row 1 is reached at position 2. A row past the end falls out of the loop and gets no
        // data.
        if (isShown(*photo) && ++visibleRow == index.row())
            return photoData(*photo, role);
    }
    return {};
}

QVariant CasePhotosModel::photoData(const GMCasePhoto &photo, int role) const
{
    switch (role) {
    case NameRole:
        // A description replaces the slot name; clearing it brings the slot name back.
        return photo.description().isEmpty() ? slotName(photo.imageTag()) : photo.description();
    case ToolTipRole:
        return QString();
    case IdRole:
        return photo.identifier();
    case TagRole:
        return photo.imageTag();
    case PreviewSourceRole:
        return previewSource(photo);
    case IsPhotoSetRole:
        return photo.isSet();
    default:
        return {};
    }
}

QString CasePhotosModel::slotName(int tag) const
{
    if (const FixedSlot *slot = fixedSlotOf(tag))
        return tr(slot->name.source, slot->name.disambiguation);
    return tr("User Photo %1").arg(tag - 99);
}

QString CasePhotosModel::previewSource(const GMCasePhoto &photo) const
{
    if (!photo.isSet()) {
        const FixedSlot *slot = fixedSlotOf(photo.imageTag());
        // An unset photo with a user tag has no placeholder and answers an empty address.
        return slot ? QString::fromLatin1(slot->placeholder) : QString();
    }
    // A new address at every read makes the view load the regenerated thumbnail.
    const auto stamp = qint32(QRandomGenerator::global()->generate());
    // The stamp is signed, so an address may end like "/2/-51873"; only the middle part identifies
    // the photo.
    return QStringLiteral("%1/%2/%3").arg(m_thumbnailBase).arg(photo.imageTag()).arg(stamp);
}

bool CasePhotosModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // An invalid index has row -1, which setDataAt refuses.
    return setDataAt(index.row(), value, role);
}

bool CasePhotosModel::setDataAt(int position, const QVariant &value, int role)
{
    if (position < 0 || position >= m_photos.size())
        return false;
    GMCasePhoto &photo = *m_photos.at(position);
    // Only photos before the position count, so this value is the same before and after the flag
    // changes. It is the photo's row if shown and its insertion row if hidden: with the filter on
    // and flags 1, 0, 0, 1, setting position 2 inserts row 1 and moves the last photo to row 2.
    const int visibleRow = shownBefore(position);

    switch (role) {
    case IsPhotoSetRole: {
        const bool set = value.toBool();
        const bool wasShown = isShown(photo);
        // This predicts what isShown will answer once the flag is stored, and has to follow any
        // change made there.
        const bool willShow = !m_skipUnsetPhotos || set;
        // Under the filter the flag decides whether the photo is a row at all.
        if (wasShown && willShow) {
            photo.setIsSet(set);
            emit dataChanged(index(visibleRow), index(visibleRow), {IsPhotoSetRole, PreviewSourceRole});
        } else if (willShow) {
            // rowCount reads the flag, so the flag has to change between the begin and end calls.
            // Setting it earlier would show views the new count before the insertion is announced;
            // the removal below has the same order.
            beginInsertRows({}, visibleRow, visibleRow);
            photo.setIsSet(set);
            endInsertRows();
        } else if (wasShown) {
            beginRemoveRows({}, visibleRow, visibleRow);
            photo.setIsSet(set);
            endRemoveRows();
        } else {
            // Hidden before and after: no row changes, so no view is told.
            photo.setIsSet(set);
        }
        if (position == 0)
            emit mainPhotoSetChanged();
        return true;
    }
    // Views have no role name for the description itself. They see it through NameRole, which is
    // why that role is reported as changed too.
    case DescriptionRole:
        photo.setDescription(value.toString());
        if (isShown(photo))
            emit dataChanged(index(visibleRow), index(visibleRow), {DescriptionRole, NameRole});
        return true;
    default:
        return false;
    }
}

// With the filter on and set flags 1, 0, 1, 1, row 1 and count 2 give end 3, first visible row 1
// and one shown photo: row 1 is announced as removed while positions 1 and 2 leave the list. The
// last user tag stays, so the next addPhoto does not reuse a removed photo's tag.
bool CasePhotosModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || row >= m_photos.size() || count < 1)
        return false;
    // The sum is formed in qsizetype so that a very large count cannot overflow int; the range is
    // then cut at the end of the list.
    const int end = int(std::min<qsizetype>(qsizetype(row) + count, m_photos.size()));
    const int firstVisible = shownBefore(row);
    const int shownCount = shownBefore(end) - firstVisible;
    // A range of hidden photos only must not be announced, as its last row would lie before its
    // first.
    if (shownCount > 0)
        beginRemoveRows({}, firstVisible, firstVisible + shownCount - 1);
    m_photos.remove(row, end - row);
    if (shownCount > 0)
        endRemoveRows();
    return true;
}

QHash<int, QByteArray> CasePhotosModel::roleNames() const
{
    return m_roleNames;
}

bool CasePhotosModel::isMainPhotoSet() const
{
    const int position = rowOfTag(0);
    return position >= 0 && m_photos.at(position)->isSet();
}

bool CasePhotosModel::skipUnsetPhotos() const
{
    return m_skipUnsetPhotos;
}

void CasePhotosModel::setSkipUnsetPhotos(bool skip)
{
    beginResetModel();
    // The filter changes inside the reset because it changes the row count at once.
    m_skipUnsetPhotos = skip;
    emit skipUnsetPhotosChanged();
    endResetModel();
}

int CasePhotosModel::addPhoto()
{
    const int tag = m_lastUserTag + 1;
    auto photo = std::make_shared<GMCasePhoto>(QStringLiteral("user_photo_%2").arg(tag));
    photo->setIsSet(true);
    photo->setImageTag(tag);
    // The translated text is stored as the description, so this name stays in the language of its
    // creation, while slotName translates at each read.
    photo->setDescription(tr("User Photo %1").arg(tag - 99));
    photo->setFilename(QStringLiteral("user_photo_%1.jpg").arg(tag));

    // The new photo is set and therefore shown under either filter; being last in the list, its
    // row is the current count.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_photos.append(std::move(photo));
    endInsertRows();
    emit rowCountChanged();
    m_lastUserTag = tag;
    return tag;
}

// The photo must not be null. The list shares it with the caller, and a change made through the
// caller's pointer reaches views only after refreshPhoto.
void CasePhotosModel::appendPhoto(const std::shared_ptr<GMCasePhoto> &photo)
{
    // A photo the filter hides is no row of the view: nothing to announce.
    if (isShown(*photo)) {
        const int row = rowCount();
        beginInsertRows({}, row, row);
        m_photos.append(photo);
        endInsertRows();
    } else {
        m_photos.append(photo);
    }
    recomputeLastUserTag();
}

void CasePhotosModel::recomputeLastUserTag()
{
    // Starting at 99 makes addPhoto continue with 100 when the list holds fixed slots only; with
    // tags 0, 7 and 103 it continues with 104.
    int largest = firstUserTag - 1;
    for (const std::shared_ptr<GMCasePhoto> &photo : std::as_const(m_photos))
        largest = std::max(largest, photo->imageTag());
    m_lastUserTag = largest;
}

// An element that is no object still adds a photo, read from an empty object. Each append
// recomputes the last user tag, so a value meant to last has to be given to setLastUserTag after
// loading.
void CasePhotosModel::setPhotosFromJson(const QJsonArray &photos)
{
    for (const QJsonValue &stored : photos) {
        auto photo = std::make_shared<GMCasePhoto>();
        photo->readFromJson(stored.toObject());
        appendPhoto(photo);
        m_lastUserTag = std::max(m_lastUserTag, photo->imageTag());
    }
    emit rowCountChanged();
}

// Appends to whatever the array already holds.
void CasePhotosModel::writeJson(QJsonArray &photos) const
{
    for (const std::shared_ptr<GMCasePhoto> &photo : m_photos) {
        QJsonObject stored;
        photo->writeJson(stored);
        photos.append(stored);
    }
}

void CasePhotosModel::setPhotosFromFirestore(const FieldValue &photos)
{
    // The new rows arrive with the reset: a view takes no row insertions while a reset is under way.
    beginResetModel();
    // The old photos are dropped even if the array turns out to be empty; the last user tag then
    // keeps its value.
    m_photos.clear();
    for (const FieldValue &stored : photos.array_value()) {
        if (!stored.is_map())
            continue;
        auto photo = std::make_shared<GMCasePhoto>();
        photo->readFromFirestore(stored.map_value());
        m_photos.append(std::move(photo));
    }
    // As with appendPhoto, only a photo read recomputes the last user tag.
    if (!m_photos.isEmpty())
        recomputeLastUserTag();
    endResetModel();
}

FieldValue CasePhotosModel::writeFirestore() const
{
    std::vector<FieldValue> stored;
    stored.reserve(m_photos.size());
    for (const std::shared_ptr<GMCasePhoto> &photo : m_photos)
        stored.push_back(FieldValue::Map(photo->writeToFirestore()));
    return FieldValue::Array(std::move(stored));
}

int CasePhotosModel::lastUserTag() const
{
    return m_lastUserTag;
}

void CasePhotosModel::setLastUserTag(int tag)
{
    m_lastUserTag = tag;
}

const CasePhotosModel::PhotoList &CasePhotosModel::photos() const
{
    return m_photos;
}

// 0 is also the tag of the first fixed slot, so the result alone does not tell "none" from that
// slot.
int CasePhotosModel::tagAtRow(int row, bool skipUnset) const
{
    if (row < 0 || row >= m_photos.size())
        return 0;
    if (!skipUnset)
        return m_photos.at(row)->imageTag();
    int setRow = -1;
    for (const std::shared_ptr<GMCasePhoto> &photo : m_photos) {
        if (photo->isSet() && ++setRow == row)
            return photo->imageTag();
    }
    return 0;
}

int CasePhotosModel::tagAtRow(int row) const
{
    return tagAtRow(row, false);
}

int CasePhotosModel::rowOfTag(int tag) const
{
    const auto found = std::find_if(m_photos.cbegin(), m_photos.cend(),
                                    [tag](const std::shared_ptr<GMCasePhoto> &photo) { return photo->imageTag() == tag; });
    return found == m_photos.cend() ? -1 : int(found - m_photos.cbegin());
}

// Counts from 0 over set photos: with set flags 1, 0, 1, index 1 gives position 2. This equals the
// visible row only while unset photos are skipped.
int CasePhotosModel::rowOfVisualRow(int visualIndex) const
{
    int setRow = -1;
    for (int position = 0; position < m_photos.size(); ++position) {
        if (m_photos.at(position)->isSet() && ++setRow == visualIndex)
            return position;
    }
    return -1;
}

void CasePhotosModel::refreshPhoto(int tag)
{
    const int position = rowOfTag(tag);
    if (position < 0)
        return;
    if (isShown(*m_photos.at(position))) {
        const QModelIndex changed = index(shownBefore(position));
        // An empty role list means that all roles changed, so views read the preview address again
        // and get a new stamp.
        emit dataChanged(changed, changed, {});
    }
    if (tag == 0)
        emit mainPhotoSetChanged();
}

// Takes a visible row, unlike the tag lookups. A row out of range still gives a map with all role
// names as keys, each holding an invalid value.
QVariantMap CasePhotosModel::get(int row) const
{
    const QModelIndex rowIndex = index(row);
    QVariantMap values;
    for (auto it = m_roleNames.cbegin(); it != m_roleNames.cend(); ++it)
        values.insert(QString::fromUtf8(it.value()), data(rowIndex, it.key()));
    return values;
}
