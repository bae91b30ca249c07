/*
 * Lists design layers by looking them up in the scene at each read, with no copy kept here. A read
 * first turns the weak scene pointer into a shared one, then takes the scene's lock, then finds
 * the layer by row through layerAt. setData follows the same path to change a layer, but releases
 * the lock before it notifies the views. Since no rows are stored, changes made elsewhere reach
 * the views only after resetModel or setCurrentScene.
 */
#include "GMLayersModel.h"

#include "GMLogging.h"

#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"

GMLayersModel::GMLayersModel(const LibVellum::SynchronizingScene &scene, QObject *parent)
    : QAbstractItemModel(parent)
    , m_scene(scene.scene)
{
}

GMLayersModel::~GMLayersModel() = default;

QHash<int, QByteArray> GMLayersModel::roleNames() const
{
    return {{IdRole, "id"},           {NameRole, "name"},         {PreviewRole, "preview"},
            {OpacityRole, "opacity"}, {IsActiveRole, "isActive"}, {IsLockedRole, "isLocked"},
            {ToolTipRole, "toolTip"}};
}

QModelIndex GMLayersModel::index(int row, int column, const QModelIndex &parent) const
{
    // The index carries row and column but no layer pointer, so a layer that has gone cannot be
    // reached through it. hasIndex asks rowCount, which takes the scene's lock itself.
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex GMLayersModel::parent(const QModelIndex &) const
{
    return {};
}

int GMLayersModel::rowCount(const QModelIndex &parent) const
{
    const std::shared_ptr<LibVellum::Scene> scene = m_scene.lock();
    if (parent.isValid() || !scene)
        return 0;
    // Declared after the shared pointer, so it is destroyed first: the scene outlives its lock
    // even if the last other owner lets go meanwhile.
    const SceneLock lock(scene);
    const LibVellum::Scene::ContentLayerPointer layer = scene->activeContentLayer();
    return layer ? layer->designLayerCount() : 0;
}

int GMLayersModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant GMLayersModel::data(const QModelIndex &index, int role) const
{
    const std::shared_ptr<LibVellum::Scene> scene = m_scene.lock();
    if (!index.isValid() || !scene)
        return {};
    const SceneLock lock(scene);
    const std::shared_ptr<LibVellum::DesignLayer> layer = layerAt(*scene, index.row());
    if (!layer)
        return {};
    switch (role) {
    case IdRole:
        return layer->elementId();
    case NameRole:
        return tr("Design");
    // Active is the opposite of the stored flag: transparent strokes mean an inactive layer.
    case IsActiveRole:
        return !layer->areStrokesTransparent();
    // The remaining declared roles, such as preview and opacity, yield an invalid value.
    default:
        return {};
    }
}

bool GMLayersModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != IsActiveRole)
        return false;
    const std::shared_ptr<LibVellum::Scene> scene = m_scene.lock();
    if (!index.isValid() || !scene) {
        qCWarning(lcGmr) << "Layer list: no design layer at" << index;
        return false;
    }
    {
        const SceneLock lock(scene);
        const std::shared_ptr<LibVellum::DesignLayer> layer = layerAt(*scene, index.row());
        if (!layer) {
            qCWarning(lcGmr) << "Layer list: no design layer at row" << index.row();
            return false;
        }
        layer->setStrokesTransparent(!value.toBool());
    }
    // Emitted after the block above has released the lock, because views that respond at once call
    // data, which takes it again.
    Q_EMIT dataChanged(index, index, {IsActiveRole});
    return true;
}

void GMLayersModel::setCurrentScene(const LibVellum::SynchronizingScene &theScene)
{
    beginResetModel();
    m_scene = theScene.scene;
    endResetModel();
}

void GMLayersModel::resetModel()
{
    // There is nothing to reload; the empty pair makes views ask for count and values again.
    beginResetModel();
    endResetModel();
}

void GMLayersModel::setLayerActive(int row, bool active)
{
    // A row outside the list gives an invalid index, which setData logs and refuses.
    setData(index(row, 0), active, IsActiveRole);
}

std::shared_ptr<LibVellum::DesignLayer> GMLayersModel::layerAt(const LibVellum::Scene &scene, int row) const
{
    const LibVellum::Scene::ContentLayerPointer content = scene.activeContentLayer();
    if (!content)
        return {};
    const LibVellum::SceneElement::List layers = content->childrenOfType(LibVellum::DesignLayerType);
    // An index may be older than the scene's present layers, so the row is checked against the
    // list just fetched.
    if (row < 0 || row >= layers.size())
        return {};
    // The static cast relies on the list having been filtered by DesignLayerType.
    return std::static_pointer_cast<LibVellum::DesignLayer>(layers.at(row));
}
