#pragma once

#include "cloud/CaseAssetSynchronizer.h"
#include "gallery/CaseGalleryModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What the gallery's test programs share: a gallery root of their own, gallery files written
// from entries, and bundle folders.
namespace galleryfixture {

inline const QString caseA = QStringLiteral("{6c3a0c3e-1b5f-4b7e-9a51-0d2f4e8b9c10}");
inline const QString caseB = QStringLiteral("{0b9d2f7a-44e1-4c3b-8f62-7a1d5e9c3b21}");
inline const QString caseC = QStringLiteral("{a1e5c0d2-7f3b-4c9e-8d16-5b2a9e4f7c33}");

inline QJsonObject entry(const QString &id, const QString &firstName = QString(), QJsonObject keys = {})
{
    keys.insert(QStringLiteral("id"), id);
    if (!firstName.isEmpty())
        keys.insert(QStringLiteral("firstName"), firstName);
    return keys;
}

inline QByteArray galleryJson(const QJsonArray &entries)
{
    return QJsonDocument(entries).toJson(QJsonDocument::Indented);
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A bundle holding only photos of a case synchronised once: readable without decoding anything.
inline bool makeSyncedBundle(const QString &caseId)
{
    const QString root = CaseGalleryModel::rootPath();
    CaseAssetSynchronizer::writeLastSeq(root, caseId, 0);
    return QDir(root).mkpath(caseId + QStringLiteral("/photos"));
}

// Loads a gallery of the given entries, each with a bundle that reads without decoding.
inline std::unique_ptr<CaseGalleryModel> loadedModel(const QJsonArray &entries)
{
    for (const QJsonValue &listed : entries) {
        if (!makeSyncedBundle(listed[QStringLiteral("id")].toString()))
            return nullptr;
    }
    if (!writeAll(CaseGalleryModel::galleryFilePath(), galleryJson(entries)))
        return nullptr;
    return std::make_unique<CaseGalleryModel>();
}

// The case ids of the gallery file, in file order.
inline QStringList savedIds(const QString &path = CaseGalleryModel::galleryFilePath())
{
    QStringList ids;
    const QJsonArray entries = QJsonDocument::fromJson(readAll(path)).array();
    for (const QJsonValue &saved : entries)
        ids.append(saved[QStringLiteral("id")].toString());
    return ids;
}

inline QStringList rowIds(const CaseGalleryModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.data(model.index(row), CaseGalleryModel::IdRole).toUuid().toString());
    return ids;
}

// A fresh gallery root per test; the application data folder the first run migrates from lies
// beside it, so no test reaches the user's own.
class GalleryRoot
{
public:
    GalleryRoot()
    {
        qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("data")).toUtf8());
        CaseGalleryModel::setRootPath(m_folder.filePath(QStringLiteral("gallery/ada-uid")));
        QDir().mkpath(CaseGalleryModel::rootPath());
    }

    QString path(const QString &relativePath) const
    {
        return CaseGalleryModel::rootPath() + u'/' + relativePath;
    }

private:
    QTemporaryDir m_folder;
};

} // namespace galleryfixture
