/*
 * Sorts a manifest entry into the known properties and a map of the remaining keys. Unlike the
 * base class's setters, the two setters here stay silent when the value is unchanged.
 */
#include "ResourceItem.h"

ResourceItem::ResourceItem(const QVariantMap &entry)
{
    setResourceType(QStringLiteral("item"));
    QVariantMap metaData;
    // QVariantMap walks its keys in ascending order.
    for (auto it = entry.cbegin(); it != entry.cend(); ++it) {
        if (it.key() == QLatin1String("name"))
            setName(it.value().toString());
        else if (it.key() == QLatin1String("preview"))
            setPreviewPath(it.value().toString());
        else if (it.key() == QLatin1String("path"))
            setItemPath(it.value().toString());
        else if (it.key() != QLatin1String("type"))
            metaData.insert(it.key(), it.value());
    }
    // The "type" key is left out: {name, path, type, author} gives a meta data map with author
    // alone.
    setMetaData(metaData);
}

QString ResourceItem::itemPath() const
{
    return m_itemPath;
}

QVariantMap ResourceItem::metaData() const
{
    return m_metaData;
}

void ResourceItem::setItemPath(const QString &itemPath)
{
    // Without this test a two-way binding in QML could keep signalling the same value.
    if (m_itemPath == itemPath)
        return;
    m_itemPath = itemPath;
    emit itemPathChanged(itemPath);
}

void ResourceItem::setMetaData(const QVariantMap &metaData)
{
    if (m_metaData == metaData)
        return;
    m_metaData = metaData;
    emit metaDataChanged(metaData);
}
