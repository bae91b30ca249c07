#include "CaseGalleryModel.h"

#include "GMLogging.h"
#include "storage/GMCaseMetadata.h"

#include <QDir>
#include <QFileInfo>
#include <QReadWriteLock>

namespace {

// Read by pool threads that resolve case folders while the GUI thread may start a session.
struct GalleryRoot
{
    QReadWriteLock lock;
    QString path;
};

GalleryRoot &galleryRoot()
{
    static GalleryRoot root;
    return root;
}

// "First Last", or whichever of the two is set.
QString fullName(const GMCaseMetadata &meta)
{
    if (meta.firstName().isEmpty())
        return meta.lastName();
    if (meta.lastName().isEmpty())
        return meta.firstName();
    return QStringLiteral("%1 %2").arg(meta.firstName(), meta.lastName());
}

} // namespace

CaseGalleryModel::CaseGalleryModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

QString CaseGalleryModel::rootPath()
{
    GalleryRoot &root = galleryRoot();
    const QReadLocker locker(&root.lock);
    return root.path;
}

void CaseGalleryModel::setRootPath(const QString &rootPath)
{
    GalleryRoot &root = galleryRoot();
    const QWriteLocker locker(&root.lock);
    root.path = rootPath;
}

bool CaseGalleryModel::bundleExists(const QString &caseIdText)
{
    return QFileInfo::exists(QDir::cleanPath(rootPath() + u'/' + caseIdText));
}

QPointer<GMCaseMetadata> CaseGalleryModel::caseMetadata(const QUuid &caseId) const
{
    const int row = rowOf(caseId);
    return row < 0 ? nullptr : m_rows.at(row);
}

QPointer<GMCaseMetadata> CaseGalleryModel::caseAt(int row) const
{
    if (row < 0 || row >= m_rows.size()) {
        qCWarning(lcGmr) << "No gallery row" << row << "of" << m_rows.size();
        return nullptr;
    }
    return m_rows.at(row);
}

int CaseGalleryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CaseGalleryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const GMCaseMetadata *meta = m_rows.at(index.row());
    if (!meta)
        return {};
    switch (role) {
    case FirstNameRole:
        return meta->firstName();
    case LastNameRole:
        return meta->lastName();
    case FullNameRole:
        return fullName(*meta);
    case LastOpenedRole:
        return meta->lastOpened();
    case StorageTypeRole:
        return int(meta->storageType());
    case IsAvailableLocallyRole:
        return m_availableLocally.value(meta->id(), false);
    default:
        return {};
    }
}

QHash<int, QByteArray> CaseGalleryModel::roleNames() const
{
    return {
        {FirstNameRole, QByteArrayLiteral("firstName")},
        {LastNameRole, QByteArrayLiteral("lastName")},
        {FullNameRole, QByteArrayLiteral("fullName")},
        {LastOpenedRole, QByteArrayLiteral("lastOpened")},
        {StorageTypeRole, QByteArrayLiteral("storageType")},
        {IsAvailableLocallyRole, QByteArrayLiteral("isAvailableLocally")},
    };
}

void CaseGalleryModel::addImportedCase(GMCaseMetadata *meta)
{
    if (!meta) {
        qCWarning(lcGmr) << "No gallery entry to add";
        return;
    }
    const int row = rowOf(meta->id());
    if (row >= 0) {
        GMCaseMetadata *listed = m_rows.at(row);
        const GMCaseMetadata::StorageType storageType = listed->storageType();
        listed->updateFrom(*meta);
        listed->setStorageType(storageType);
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed);
    } else {
        const int appended = int(m_rows.size());
        beginInsertRows(QModelIndex(), appended, appended);
        m_rows.append(meta);
        endInsertRows();
    }
    setCaseLocallyDownloaded(meta->id().toString(QUuid::WithBraces));
}

void CaseGalleryModel::markCaseStoredInCloud(const QString &caseId)
{
    const int row = rowOf(QUuid(caseId));
    if (row < 0)
        return;
    GMCaseMetadata *meta = m_rows.at(row);
    if (meta->isSampleCase() || meta->storageType() == GMCaseMetadata::CloudStorage)
        return;
    meta->setStorageType(GMCaseMetadata::CloudStorage);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {StorageTypeRole});
}

void CaseGalleryModel::setCaseLocallyDownloaded(const QString &caseId, bool availableLocally)
{
    const QUuid id(caseId);
    if (id.isNull()) {
        qCWarning(lcGmr) << "Not a case id:" << caseId;
        return;
    }
    m_availableLocally.insert(id, availableLocally);
    const int row = rowOf(id);
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {IsAvailableLocallyRole});
}

void CaseGalleryModel::setCaseLocallyDownloaded(const QString &caseId)
{
    setCaseLocallyDownloaded(caseId, true);
}

int CaseGalleryModel::rowOf(const QUuid &caseId) const
{
    if (caseId.isNull())
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        const GMCaseMetadata *meta = m_rows.at(row);
        if (meta && meta->id() == caseId)
            return row;
    }
    return -1;
}
