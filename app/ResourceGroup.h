#pragma once

#include "ResourceBase.h"

#include <QVariantMap>

// A manifest entry of type "group": it points to a further manifest.
class ResourceGroup : public ResourceBase
{
    Q_OBJECT
    Q_PROPERTY(QString manifestPath READ manifestPath WRITE setManifestPath NOTIFY manifestPathChanged)

public:
    // Takes "name", "preview" and "manifest" from the entry; a missing key gives "".
    explicit ResourceGroup(const QVariantMap &entry);

    QString manifestPath() const;

public slots:
    void setManifestPath(const QString &manifestPath);

signals:
    void manifestPathChanged();

private:
    QString m_manifestPath;
};
