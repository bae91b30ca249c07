/*
 * Combines fixed rows, built by initializeModel, with the shown and locked state read live from
 * the scene. data and setGuideProperties take a row's key and let guideOfKey find the guide under
 * the active content layer. Both hold the scene's lock for that lookup, whereas showsCopiedGuides
 * takes the lock itself. setScene swaps the scene but leaves the stored lockable flags as they
 * were, so isLockable asks the scene again.
 */
#include "GuideListModel.h"

#include "GMLogging.h"
#include "storage/RequiredImageType.h"

#include "scene/ContentLayer.h"
#include "scene/ElementId.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"

namespace {

// Older scene files kept a gingival curve among the guides; scenes drop it when they load.
constexpr int GingivalCurveKey = 13;

bool isCopiedGuideKey(int key)
{
    return key == LibVellum::FacialMidlineKey || key == LibVellum::ProportionGuideKey;
}

} // namespace

GuideListModel::GuideListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // No scene is set yet, so both copied guides start out lockable.
    initializeModel();
}

GuideListModel::~GuideListModel() = default;

QHash<int, QByteArray> GuideListModel::roleNames() const
{
    return {{GuideKeyRole, "guideKey"},  {GuideNameRole, "guideName"}, {IsLockableRole, "isLockable"},
            {IsShownRole, "isShown"},    {IsLockedRole, "isLocked"},   {ToolTipRole, "toolTip"}};
}

void GuideListModel::initializeModel()
{
    const bool copiedGuidesLockable = !showsCopiedGuides();
    const auto row = [](int key, const QString &name, bool lockable) {
        return QHash<int, QVariant>{{GuideKeyRole, key}, {GuideNameRole, name}, {IsLockableRole, lockable}};
    };
    // The order here defines the row numbers that isLockable and setGuideProperties accept. The
    // names are translated now and keep that language until this runs again.
    m_rows = {
        row(LibVellum::FacialMidlineKey, tr("Midline"), copiedGuidesLockable),
        row(LibVellum::ProportionGuideKey, tr("Proportion Guide"), copiedGuidesLockable),
        row(LibVellum::HorizontalGuideKey, tr("Horizontal Line"), true),
        row(GingivalCurveKey, tr("Gingival Curve"), true),
    };
}

int GuideListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_scene.isEmpty())
        return 0;
    return int(m_rows.size());
}

QVariant GuideListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || m_scene.isEmpty() || index.row() >= m_rows.size())
        return {};
    const QHash<int, QVariant> &row = m_rows.at(index.row());
    // Stored roles need neither scene lock nor guide; a role absent from the row, such as the tool
    // tip, yields an invalid value.
    if (role != IsShownRole && role != IsLockedRole)
        return row.value(role);

    const SceneLock lock(m_scene.scene);
    const std::shared_ptr<LibVellum::SceneElement> guide = guideOfKey(row.value(GuideKeyRole).toInt());
    // A guide missing from the scene keeps its row and reads as hidden and unlocked.
    if (!guide)
        return false;
    return role == IsShownRole ? guide->isActive() : guide->isLocked();
}

// Every guide is a check box that can be used; the answer does not depend on the index, so a view
// asking for a row the model no longer has gets the same.
Qt::ItemFlags GuideListModel::flags(const QModelIndex &) const
{
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

bool GuideListModel::isLockable(uint row) const
{
    if (row >= uint(m_rows.size())) {
        qCWarning(lcGmr) << "Guide list: no row" << row;
        return false;
    }
    const QHash<int, QVariant> &stored = m_rows.at(int(row));
    // The stored flag may date from a former scene. The key is tested first, so the scene is
    // locked only for the two guides concerned.
    if (isCopiedGuideKey(stored.value(GuideKeyRole).toInt()) && showsCopiedGuides())
        return false;
    return stored.value(IsLockableRole).toBool();
}

void GuideListModel::setGuideProperties(uint row, bool on, bool locked)
{
    if (row >= uint(m_rows.size())) {
        qCWarning(lcGmr) << "Guide list: no row" << row << "to show or lock";
        return;
    }

    // Qt takes an empty role list to mean all roles, so a call that changes nothing still makes
    // views read the whole row again.
    QList<int> changedRoles;
    if (!m_scene.isEmpty()) {
        const SceneLock lock(m_scene.scene);
        const std::shared_ptr<LibVellum::SceneElement> guide =
            guideOfKey(m_rows.at(int(row)).value(GuideKeyRole).toInt());
        if (guide) {
            // Visibility wins over the lock: for a shown, unlocked guide, on = false with locked =
            // true only hides it. The same call repeated finds it hidden already and then locks
            // it.
            if (on != guide->isActive()) {
                guide->setActive(on, true);
                changedRoles.append(IsShownRole);
            } else if (m_lockingAvailable || guide->isLocked()) {
                // Reached also when locking is unavailable but the guide is locked, so an existing
                // lock can still be released.
                if (locked != guide->isLocked()) {
                    guide->setLocked(locked);
                    changedRoles.append(IsLockedRole);
                }
            } else {
                // The locked argument does not count here: even false locks the guide.
                guide->setLocked(true);
                changedRoles.append(IsLockedRole);
            }
        }
    }
    // Without a scene the model shows no rows, yet a view that still holds the row reads it anew.
    const QModelIndex changed = createIndex(int(row), 0);
    // Sent once the scene's lock is released, since views that respond at once call data, which
    // takes it.
    Q_EMIT dataChanged(changed, changed, changedRoles);
}

void GuideListModel::notifyGuideLayerToggled()
{
    // No state changes here; the reset alone makes views read the guides again.
    beginResetModel();
    endResetModel();
}

void GuideListModel::setScene(const LibVellum::SynchronizingScene &scene)
{
    beginResetModel();
    m_scene = scene;
    endResetModel();
}

bool GuideListModel::lockingAvailable() const
{
    return m_lockingAvailable;
}

void GuideListModel::setLockingAvailable(bool available)
{
    m_lockingAvailable = available;
    Q_EMIT lockingAvailableChanged();
}

bool GuideListModel::showsCopiedGuides() const
{
    // An empty scene has nothing to lock or dereference, so this has to come first.
    if (m_scene.isEmpty())
        return false;
    const SceneLock lock(m_scene.scene);
    const LibVellum::Scene::ContentLayerPointer layer = m_scene.scene->activeContentLayer();
    return layer && (layer->tag() == RequiredOcclusal || layer->tag() == Required12OClock);
}

std::shared_ptr<LibVellum::SceneElement> GuideListModel::guideOfKey(int key) const
{
    // The scene is dereferenced unchecked: callers make sure that it is not empty.
    const LibVellum::Scene::ContentLayerPointer layer = m_scene.scene->activeContentLayer();
    if (!layer)
        return {};
    const std::shared_ptr<LibVellum::SceneElement> guides = layer->elementByKey(LibVellum::GuidesLayerKey);
    // Null stands for a missing guides layer as well as a missing guide, so callers need one test
    // for both.
    return guides ? guides->findChildByKey(key) : nullptr;
}
