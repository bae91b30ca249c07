#pragma once

#include "documents/CasePhotosModel.h"
#include "storage/GMCasePhoto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// Makes real photo models as a new case fills them (the four fixed slots, none set) and sets a
// slot's photo as the case does once its file is stored or removed.
class PhotoModelFactory : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE QObject *newCaseModel(QObject *owner) const
    {
        auto *model = new CasePhotosModel(QStringLiteral("image://thumbnails/{00000000-0000-0000-0000-000000000001}/requiredPhoto"),
                                          owner);
        for (int tag = 0; tag < 4; ++tag) {
            auto photo = std::make_shared<GMCasePhoto>();
            photo->setImageTag(tag);
            photo->setFilename(QStringLiteral("photo_%1.jpg").arg(tag));
            model->appendPhoto(photo);
        }
        return model;
    }

    Q_INVOKABLE void setPhotoSet(QObject *model, int tag, bool set) const
    {
        auto *photos = qobject_cast<CasePhotosModel *>(model);
        if (photos)
            photos->setDataAt(photos->rowOfTag(tag), set, 260);
    }
};

// Empty files and folders for the file dialogs, which only take what exists, in a folder that
// goes with the test.
class TestFiles : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The address of a new empty file at that path below the test's folder.
    Q_INVOKABLE QString file(const QString &relativePath) const
    {
        const QString path = m_root.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qWarning() << "cannot create" << path;
        return QUrl::fromLocalFile(path).toString();
    }

    // The address of that folder below the test's folder, made when missing.
    Q_INVOKABLE QString folder(const QString &relativePath) const
    {
        const QString path = m_root.filePath(relativePath);
        QDir().mkpath(path);
        return QUrl::fromLocalFile(path).toString();
    }

private:
    QTemporaryDir m_root;
};
