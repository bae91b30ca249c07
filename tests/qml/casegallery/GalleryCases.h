#pragma once

#include "gallery/CaseGalleryModel.h"
#include "gallery/CaseGalleryProxyModel.h"
#include "storage/GMCaseMetadata.h"

#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariantMap>

#include <memory>

// A real gallery and its proxy under a root of their own, filled by the tests with cases as
// the gallery page shows them, and the page's stored settings as the next start reads them.
class GalleryCases : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *model READ model NOTIFY galleryChanged)
    Q_PROPERTY(QObject *proxy READ proxy NOTIFY galleryChanged)

public:
    using QObject::QObject;

    ~GalleryCases() override { drop(); }

    QObject *model() const { return m_model.get(); }
    QObject *proxy() const { return m_proxy.get(); }

    // An empty gallery in a fresh root.
    Q_INVOKABLE void reset()
    {
        drop();
        m_root = std::make_unique<QTemporaryDir>();
        CaseGalleryModel::setRootPath(m_root->filePath(QStringLiteral("gallery")));
        m_model = std::make_unique<CaseGalleryModel>();
        m_proxy = std::make_unique<CaseGalleryProxyModel>(m_model.get());
        emit galleryChanged();
    }

    // Keys: firstName, lastName, lastOpened (milliseconds), storageType (0 or 1), local (bool,
    // default true), sample (bool). Returns the case id with braces.
    Q_INVOKABLE QString add(const QVariantMap &listed)
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithBraces);
        QVariantMap entry{{QStringLiteral("id"), id},
                          {QStringLiteral("firstName"), listed.value(QStringLiteral("firstName"))},
                          {QStringLiteral("lastName"), listed.value(QStringLiteral("lastName"))},
                          {QStringLiteral("isSampleCase"), listed.value(QStringLiteral("sample")).toBool()}};
        if (listed.contains(QStringLiteral("lastOpened")))
            entry.insert(QStringLiteral("lastOpened"), listed.value(QStringLiteral("lastOpened")).toLongLong());
        auto *meta = new GMCaseMetadata(entry, m_model.get());
        if (listed.value(QStringLiteral("storageType")).toInt() == 1)
            meta->setStorageType(GMCaseMetadata::CloudStorage);
        m_model->addImportedCase(meta);
        if (!listed.value(QStringLiteral("local"), true).toBool())
            m_model->setCaseLocallyDownloaded(id, false);
        return id;
    }

    // What the settings store holds for the next page to read; an invalid value removes the key.
    Q_INVOKABLE void storeSetting(const QString &key, const QVariant &value)
    {
        QSettings settings;
        if (value.isValid())
            settings.setValue(key, value);
        else
            settings.remove(key);
        settings.sync();
    }

    Q_INVOKABLE QVariant storedSetting(const QString &key) const { return QSettings().value(key); }

signals:
    void galleryChanged();

private:
    void drop()
    {
        m_proxy.reset();
        m_model.reset();
        m_root.reset();
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<CaseGalleryModel> m_model;
    std::unique_ptr<CaseGalleryProxyModel> m_proxy;
};
