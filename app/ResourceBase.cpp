/*
 * Keeps the name, preview path and type of a resource and signals each write, so that QML bindings
 * read the value again.
 */
#include "ResourceBase.h"

ResourceBase::ResourceBase() = default;

QString ResourceBase::name() const
{
    return m_name;
}

QString ResourceBase::previewPath() const
{
    return m_previewPath;
}

QString ResourceBase::resourceType() const
{
    return m_resourceType;
}

// These setters announce every write, also of an unchanged value.
void ResourceBase::setName(const QString &name)
{
    // Stored first, because a directly connected binding reads the property while the signal is
    // emitted.
    m_name = name;
    emit nameChanged();
}

void ResourceBase::setPreviewPath(const QString &previewPath)
{
    m_previewPath = previewPath;
    emit previewPathChanged();
}

void ResourceBase::setResourceType(const QString &resourceType)
{
    m_resourceType = resourceType;
    emit resourceTypeChanged();
}
