#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUrl>

// The tooth materials of the smile simulation for the material picker: one row per folder of
// the compiled-in materials, named category, "-", name.
class GMTeethTextureModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        ToolTipRole = Qt::ToolTipRole,
        IdRole = Qt::UserRole + 1,
        NameRole,
        PreviewRole,
        BasePathRole,
        CategoryRole,
    };

    // Lists the materials under ":/SimulationMaterials".
    explicit GMTeethTextureModel(QObject *parent = nullptr);
    // Lists the materials in the sub-folders of materialsFolder.
    explicit GMTeethTextureModel(const QString &materialsFolder, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Material
    {
        int id = 0;
        QUrl preview;
        QString basePath;
        QString name;
        QString category;
    };

    QList<Material> m_materials;
};
