#pragma once

#include <QHash>
#include <QObject>
#include <QVariant>

class QQmlVariantListModel;

// The state of a QQmlVariantListModel, a child of the model.
class QQmlVariantListModelPrivate : public QObject
{
    Q_OBJECT

public:
    explicit QQmlVariantListModelPrivate(QQmlVariantListModel *model);

    // Emits the model's countChanged when the number of items differs from the last one reported.
    void reportCount();

    int lastReportedCount = 0;
    QVariantList items;
    QHash<int, QByteArray> roleNames;
    QQmlVariantListModel *const model;
};
