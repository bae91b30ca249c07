/*
 * Filters and orders the gallery's cases on top of Qt's sort and filter proxy. The typed text
 * becomes a regular expression that the base class applies to the full name, while lessThan() puts
 * the rows in order by the role that setSorting() picked. The sort direction stays ascending
 * throughout, so "newest first" is built into lessThan(). reinitialize() works filter and order
 * out anew when the gallery is reset or becomes ready.
 */
#include "CaseGalleryProxyModel.h"

#include "CaseGalleryModel.h"

#include <QDateTime>
#include <QRegularExpression>

CaseGalleryProxyModel::CaseGalleryProxyModel(CaseGalleryModel *sourceModel)
{
    setSourceModel(sourceModel);
    setFilterKeyColumn(0);
    setFilterRole(CaseGalleryModel::FullNameRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setDynamicSortFilter(true);
    setSortRole(CaseGalleryModel::LastOpenedRole);
    connect(sourceModel, &CaseGalleryModel::isReadyChanged, this, &CaseGalleryProxyModel::reinitialize);
    connect(sourceModel, &QAbstractItemModel::modelReset, this, &CaseGalleryProxyModel::reinitialize);
}

int CaseGalleryProxyModel::sourceRow(int row) const
{
    return mapToSource(index(row, 0)).row();
}

void CaseGalleryProxyModel::setNameFilter(const QString &nameFilter)
{
    m_nameFilter = nameFilter.trimmed().toLower();
    if (!sourceModel())
        return;
    beginResetModel();
    // The escape makes typed punctuation literal: " Ann.B " is stored as "ann.b" and gives the
    // pattern ".*ann\.b.*", so the dot matches a dot and not just any character.
    const QString pattern = m_nameFilter.isEmpty()
        ? QStringLiteral(".*")
        : QStringLiteral(".*%1.*").arg(QRegularExpression::escape(m_nameFilter));
    setFilterRegularExpression(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
    endResetModel();
    emit nameFilterChanged();
}

void CaseGalleryProxyModel::setSorting(GallerySorting sorting)
{
    setSortRole(sorting == GallerySortingName ? CaseGalleryModel::LastNameRole
                                              : CaseGalleryModel::LastOpenedRole);
    // A proxy keeps the source order until sort() names a column. Descending order would swap the
    // arguments of lessThan() and put never opened cases first.
    sort(0, Qt::AscendingOrder);
}

bool CaseGalleryProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const int role = sortRole();
    const QVariant leftValue = left.data(role);
    const QVariant rightValue = right.data(role);
    if (role == CaseGalleryModel::LastOpenedRole) {
        // Newest first; a case never opened goes after every opened one.
        const QDateTime leftTime = leftValue.toDateTime();
        const QDateTime rightTime = rightValue.toDateTime();
        // Two cases never opened give false both ways and so count as equal, which the sort needs
        // for a consistent order.
        if (!leftTime.isValid())
            return false;
        return !rightTime.isValid() || leftTime > rightTime;
    }
    if (role == CaseGalleryModel::LastNameRole) {
        const QString leftName = leftValue.toString();
        const QString rightName = rightValue.toString();
        // An empty text sorts before any other, so the order is: cases with neither name, cases
        // with just a first name, then the rest by last name. Two cases with just a first name
        // count as equal, whatever those names are.
        if (leftName.isEmpty() && rightName.isEmpty()) {
            return left.data(CaseGalleryModel::FirstNameRole).toString().isEmpty()
                   && !right.data(CaseGalleryModel::FirstNameRole).toString().isEmpty();
        }
        return leftName < rightName;
    }
    return leftValue.toString() < rightValue.toString();
}

void CaseGalleryProxyModel::reinitialize()
{
    // A gallery still loading resets again when it is ready; sorting its partial list is waste.
    const auto *gallery = static_cast<const CaseGalleryModel *>(sourceModel());
    if (!gallery->isReady())
        return;
    qDebug() << "Init gallery proxy model";
    beginResetModel();
    // Drops the cached row mapping, so that rows are filtered and sorted from the gallery's
    // present content.
    invalidate();
    sort(0, Qt::AscendingOrder);
    endResetModel();
}
