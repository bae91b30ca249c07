/*
 * Presents copied scene names and ids as rows, shifted by one while the initial row is shown.
 * setScenes takes both lists from the case, and reset repeats this with the case still held
 * weakly. Row-based reads go through isInitialRow and variationOfRow, while findScene maps the
 * other way. The ids decide how many variations there are; the names only accompany them.
 */
#include "GMSnapshotListModel.h"

#include "GMLogging.h"
#include "storage/GMCaseFile.h"

namespace {

// Identifies the initial row in IdRole; sceneIdAtIndex gives an empty string for that row instead.
const QString initialSceneId = QStringLiteral("#Initial#");

} // namespace

GMSnapshotListModel::GMSnapshotListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

GMSnapshotListModel::~GMSnapshotListModel() = default;

QHash<int, QByteArray> GMSnapshotListModel::roleNames() const
{
    return {{IdRole, "id"}, {NameRole, "name"}, {PathRole, "path"}, {ToolTipRole, "toolTip"}};
}

int GMSnapshotListModel::rowCount(const QModelIndex &parent) const
{
    // The copied lists outlive the case, so the case itself has to be tested.
    if (parent.isValid() || m_case.expired())
        return 0;
    return int(m_sceneIds.size()) + initialRows();
}

QVariant GMSnapshotListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (isInitialRow(index.row())) {
        switch (role) {
        case IdRole:
            return initialSceneId;
        case NameRole:
            return tr("Initial");
        default:
            return {};
        }
    }
    // Cannot be -1 here: with two variations and the initial row, rowCount is 3 and row 2 maps to
    // variation 1.
    const int variation = variationOfRow(index.row());
    switch (role) {
    case IdRole:
        return m_sceneIds.at(variation);
    case NameRole:
        // Unlike at, value tolerates a name list shorter than the ids and then gives an empty
        // name.
        return m_sceneNames.value(variation);
    default:
        return {};
    }
}

void GMSnapshotListModel::setScenes(const std::shared_ptr<GMCaseFile> &caseFile)
{
    beginResetModel();
    m_case = caseFile;
    m_sceneNames = caseFile ? caseFile->sceneNames() : QStringList();
    m_sceneIds = caseFile ? caseFile->sceneIds() : QStringList();
    endResetModel();
    Q_EMIT lengthChanged();
}

void GMSnapshotListModel::reset()
{
    setScenes(m_case.lock());
}

bool GMSnapshotListModel::showInitialItem() const
{
    return m_showInitialItem;
}

void GMSnapshotListModel::setShowInitialItem(bool show)
{
    // Showing or hiding the initial row moves every variation by one row, hence a full reset.
    beginResetModel();
    m_showInitialItem = show;
    Q_EMIT showInitialItemChanged();
    endResetModel();
    Q_EMIT lengthChanged();
}

QString GMSnapshotListModel::sceneNameAtIndex(int index) const
{
    // Needs no living case, unlike data, because only the copies are used.
    if (isInitialRow(index))
        return tr("Initial");
    const int variation = variationOfRow(index);
    if (variation < 0) {
        qCWarning(lcGmr) << "Variation list: no row" << index;
        return {};
    }
    return m_sceneNames.value(variation);
}

QString GMSnapshotListModel::sceneIdAtIndex(int index) const
{
    if (isInitialRow(index))
        return {};
    const int variation = variationOfRow(index);
    if (variation < 0) {
        qCWarning(lcGmr) << "Variation list: no row" << index;
        return {};
    }
    return m_sceneIds.at(variation);
}

int GMSnapshotListModel::findScene(const QString &sceneId) const
{
    const int variation = int(m_sceneIds.indexOf(sceneId));
    // Not found is tested before the shift, since -1 + 1 would point at the initial row. An id at
    // position 1 is row 2 with that row and row 1 without.
    return variation < 0 ? -1 : variation + initialRows();
}

int GMSnapshotListModel::variationOfRow(int row) const
{
    // With the initial row shown, row 0 gives -1 and row 3 gives 2.
    const int variation = row - initialRows();
    return variation >= 0 && variation < m_sceneIds.size() ? variation : -1;
}
