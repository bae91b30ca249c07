/*
 * Declares the properties shared by the group and item resources, each backed by a string and a
 * change signal.
 */
#pragma once

#include <QObject>
#include <QString>

// One entry of a resource manifest, as QML sees it.
class ResourceBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString previewPath READ previewPath WRITE setPreviewPath NOTIFY previewPathChanged)
    Q_PROPERTY(QString resourceType READ resourceType NOTIFY resourceTypeChanged)

public:
    ResourceBase();

    QString name() const;
    QString previewPath() const;
    QString resourceType() const;

public slots:
    void setName(const QString &name);
    void setPreviewPath(const QString &previewPath);
    // The resourceType property has no WRITE, so QML cannot assign it; the subclasses'
    // constructors call this instead.
    void setResourceType(const QString &resourceType);

signals:
    void nameChanged();
    void previewPathChanged();
    void resourceTypeChanged();

private:
    QString m_name;
    QString m_previewPath;
    // Holds until a subclass's constructor sets "group" or "item".
    QString m_resourceType = QStringLiteral("unknown");
};
