/*
 * Presents a flat list of QVariants to views, one item per row under a single role. Changes that
 * add, remove or move rows stand between the matching begin and end calls, which views rely on to
 * stay in step, and reportCount() follows once the rows are settled. Replacing an item in place
 * emits dataChanged instead. Single inserts and appends all end in insertList, which holds their
 * range check.
 */
#include "QQmlVariantListModel.h"

#include "GMLogging.h"
#include "QQmlVariantListModelPrivate.h"

QQmlVariantListModel::QQmlVariantListModel(QObject *parent)
    : QAbstractListModel(parent)
    , d(new QQmlVariantListModelPrivate(this))
{
}

QQmlVariantListModel::~QQmlVariantListModel()
{
    // Goes through clear() so that views are told of the removal while the model can still answer
    // them.
    clear();
}

int QQmlVariantListModel::rowCount(const QModelIndex &) const
{
    return int(d->items.size());
}

QVariant QQmlVariantListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // An invalid index has row -1 and is turned away here too.
    if (row < 0 || row >= count() || role != VariantRole)
        return {};
    return d->items.at(row);
}

bool QQmlVariantListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int row = index.row();
    if (row < 0 || row >= count() || role != VariantRole)
        return false;
    d->items[row] = value;
    emit dataChanged(index, index, {VariantRole});
    return true;
}

QHash<int, QByteArray> QQmlVariantListModel::roleNames() const
{
    return d->roleNames;
}

void QQmlVariantListModel::clear()
{
    // An empty model has no valid row range to announce: it would run from 0 to -1.
    if (d->items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, count() - 1);
    d->items.clear();
    endRemoveRows();
    d->reportCount();
}

int QQmlVariantListModel::count() const
{
    return int(d->items.size());
}

bool QQmlVariantListModel::isEmpty() const
{
    return d->items.isEmpty();
}

void QQmlVariantListModel::append(const QVariant &item)
{
    insert(count(), item);
}

void QQmlVariantListModel::prepend(const QVariant &item)
{
    insert(0, item);
}

void QQmlVariantListModel::insert(int idx, const QVariant &item)
{
    // The braces make a list of one, so an item that itself holds a list still becomes a single
    // row.
    insertList(idx, {item});
}

void QQmlVariantListModel::appendList(const QVariantList &itemList)
{
    insertList(count(), itemList);
}

void QQmlVariantListModel::prependList(const QVariantList &itemList)
{
    if (itemList.isEmpty())
        return;
    // The new rows are announced together: three items are rows 0 to 2.
    beginInsertRows(QModelIndex(), 0, int(itemList.size()) - 1);
    for (const QVariant &item : itemList)
        d->items.prepend(item);
    endInsertRows();
    d->reportCount();
}

void QQmlVariantListModel::replace(int pos, const QVariant &item)
{
    if (pos < 0 || pos >= count())
        return;
    d->items[pos] = item;
    const QModelIndex changed = index(pos);
    emit dataChanged(changed, changed, {VariantRole});
}

void QQmlVariantListModel::insertList(int idx, const QVariantList &itemList)
{
    // An index equal to count() is allowed and appends.
    if (idx < 0 || idx > count()) {
        qCWarning(lcGmr) << "QQmlVariantListModel: insert position" << idx << "outside 0 to"
                         << count();
        return;
    }
    if (itemList.isEmpty())
        return;
    // The last row is inclusive: three items at index 2 take rows 2 to 4, in their given order.
    beginInsertRows(QModelIndex(), idx, idx + int(itemList.size()) - 1);
    for (qsizetype i = 0; i < itemList.size(); ++i)
        d->items.insert(idx + i, itemList.at(i));
    endInsertRows();
    d->reportCount();
}

void QQmlVariantListModel::move(int idx, int pos)
{
    if (idx < 0 || idx >= count() || pos < 0 || pos >= count()) {
        qCWarning(lcGmr) << "QQmlVariantListModel: move from" << idx << "to" << pos
                         << "outside 0 to" << count() - 1;
        return;
    }
    // beginMoveRows refuses a move onto the same place, and endMoveRows must not follow a refused
    // begin.
    if (idx == pos)
        return;
    // Qt wants the row before which the item lands, counted before the move. Moving 1 to 3
    // therefore passes 4, while moving 3 to 1 passes 1.
    beginMoveRows(QModelIndex(), idx, idx, QModelIndex(), idx > pos ? pos : pos + 1);
    d->items.move(idx, pos);
    endMoveRows();
    d->reportCount();
}

// An index out of range is ignored without a log line, unlike in insertList and move.
void QQmlVariantListModel::remove(int idx)
{
    if (idx < 0 || idx >= count())
        return;
    beginRemoveRows(QModelIndex(), idx, idx);
    d->items.removeAt(idx);
    endRemoveRows();
    d->reportCount();
}

QVariant QQmlVariantListModel::get(int idx) const
{
    if (idx < 0 || idx >= count())
        return {};
    return d->items.at(idx);
}

// Returned by value, so changing the result does not change the model.
QVariantList QQmlVariantListModel::list() const
{
    return d->items;
}
