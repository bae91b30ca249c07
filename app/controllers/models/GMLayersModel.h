#pragma once

#include "scene/SynchronizingScene.h"

#include <QAbstractItemModel>

#include <memory>

namespace LibVellum {
class DesignLayer;
class Scene;
} // namespace LibVellum

// The design layers of a scene's active content layer, in child order, for the editor's layer
// list; a layer is active while its outlines are drawn, inactive while they are transparent.
// The model does not keep its scene alive: once the scene is gone it has no rows.
class GMLayersModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role {
        ToolTipRole = Qt::ToolTipRole,
        IdRole = Qt::UserRole + 1,
        NameRole,
        PreviewRole,
        OpacityRole,
        IsActiveRole,
        IsLockedRole,
    };

    explicit GMLayersModel(const LibVellum::SynchronizingScene &scene = {}, QObject *parent = nullptr);
    ~GMLayersModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Only IsActiveRole: shows the layer's outlines, or makes them transparent.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    void setCurrentScene(const LibVellum::SynchronizingScene &theScene);
    // The scene's layers changed: every row reads anew.
    void resetModel();
    void setLayerActive(int row, bool active);

private:
    // The design layer of the row; the caller holds the scene's lock.
    std::shared_ptr<LibVellum::DesignLayer> layerAt(const LibVellum::Scene &scene, int row) const;

    std::weak_ptr<LibVellum::Scene> m_scene;
};
