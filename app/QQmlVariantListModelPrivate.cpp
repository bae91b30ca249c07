/*
 * Sets up the model's state and turns a changed number of items into one countChanged signal.
 */
#include "QQmlVariantListModelPrivate.h"

#include "QQmlVariantListModel.h"

QQmlVariantListModelPrivate::QQmlVariantListModelPrivate(QQmlVariantListModel *model)
    : QObject(model)
    , roleNames{{QQmlVariantListModel::VariantRole, QByteArrayLiteral("qtVariant")}}
    , model(model)
{
}

void QQmlVariantListModelPrivate::reportCount()
{
    const int count = int(items.size());
    if (count == lastReportedCount)
        return;
    // Stored before the signal, so a receiver that edits the list compares with the current
    // number.
    lastReportedCount = count;
    emit model->countChanged(count);
}
