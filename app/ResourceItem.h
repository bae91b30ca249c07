#pragma once

#include "ResourceBase.h"

#include <QVariantMap>

// A manifest entry of type "item": it points to a resource file; the entry's keys beyond the
// known ones are kept as its meta data.
class ResourceItem : public ResourceBase
{
    Q_OBJECT
    Q_PROPERTY(QString itemPath READ itemPath WRITE setItemPath NOTIFY itemPathChanged)
    Q_PROPERTY(QVariantMap metaData READ metaData WRITE setMetaData NOTIFY metaDataChanged)

public:
    explicit ResourceItem(const QVariantMap &entry);

    QString itemPath() const;
    QVariantMap metaData() const;

public slots:
    void setItemPath(const QString &itemPath);
    void setMetaData(const QVariantMap &metaData);

signals:
    void itemPathChanged(const QString &itemPath);
    void metaDataChanged(const QVariantMap &metaData);

private:
    QString m_itemPath;
    QVariantMap m_metaData;
};
