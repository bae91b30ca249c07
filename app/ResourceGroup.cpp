/*
 * Builds a group by passing the entry's values through the setters, which replaces the default
 * type "unknown"; keys other than the three read here are dropped.
 */
#include "ResourceGroup.h"

ResourceGroup::ResourceGroup(const QVariantMap &entry)
{
    setResourceType(QStringLiteral("group"));
    setName(entry.value(QStringLiteral("name")).toString());
    setPreviewPath(entry.value(QStringLiteral("preview")).toString());
    setManifestPath(entry.value(QStringLiteral("manifest")).toString());
}

QString ResourceGroup::manifestPath() const
{
    return m_manifestPath;
}

void ResourceGroup::setManifestPath(const QString &manifestPath)
{
    m_manifestPath = manifestPath;
    emit manifestPathChanged();
}
