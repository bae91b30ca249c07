/*
 * Reads the material folders once in the constructor and serves them unchanged afterwards, so the
 * model has no need of change signals. Each folder's name is split into category and name, and its
 * path yields the preview URL.
 */
#include "GMTeethTextureModel.h"

#include <QDir>

GMTeethTextureModel::GMTeethTextureModel(QObject *parent)
    : GMTeethTextureModel(QStringLiteral(":/SimulationMaterials"), parent)
{
}

GMTeethTextureModel::GMTeethTextureModel(const QString &materialsFolder, QObject *parent)
    : QAbstractListModel(parent)
{
    // Descending by name; the ids given below are positions in this order, so adding a folder can
    // shift them.
    const QFileInfoList folders = QDir(materialsFolder).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    for (const QFileInfo &folder : folders) {
        // A folder name without "-" is a category without a name.
        const QStringList parts = folder.fileName().split(QLatin1Char('-'), Qt::SkipEmptyParts);
        const QString preview = QDir(folder.absoluteFilePath()).absoluteFilePath(
            QStringLiteral("material_preview.png"));
        // mid(2) cuts the leading ":/", so ":/SimulationMaterials/A-B/material_preview.png"
        // becomes "qrc:SimulationMaterials/A-B/material_preview.png"; this presumes a resource
        // folder. "A-B" has category A and name B, and further parts are ignored.
        m_materials.append({int(m_materials.size()), QUrl(QStringLiteral("qrc:") + preview.mid(2)),
                            folder.absoluteFilePath(), parts.value(1), parts.value(0)});
    }
}

int GMTeethTextureModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_materials.size());
}

QVariant GMTeethTextureModel::data(const QModelIndex &index, int role) const
{
    // Also checks the row against rowCount and that the index belongs to this model, so at below
    // stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Material &material = m_materials.at(index.row());
    switch (role) {
    case IdRole:
        return material.id;
    case NameRole:
        return material.name;
    case PreviewRole:
        return material.preview;
    case BasePathRole:
        return material.basePath;
    case CategoryRole:
        return material.category;
    case ToolTipRole:
        return QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> GMTeethTextureModel::roleNames() const
{
    return {{IdRole, "id"},           {NameRole, "name"},         {PreviewRole, "preview"},
            {BasePathRole, "basePath"}, {CategoryRole, "category"}, {ToolTipRole, "toolTip"}};
}
