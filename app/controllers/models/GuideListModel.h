#pragma once

#include "scene/SynchronizingScene.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <memory>

namespace LibVellum {
class SceneElement;
}

// The four guides of a scene's guides layer for the editor's guide list: shows, hides, locks and
// unlocks them. Whether a guide is shown or locked is read from the scene at every read; the
// rows keep only the guide's key, name and whether it can be locked at all.
//
// The photos of the occlusal and 12 o'clock slots show locked copies of the frontal photo's
// midline and proportion guide, so on their content layers those two cannot be unlocked.
class GuideListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool lockingAvailable READ lockingAvailable WRITE setLockingAvailable NOTIFY lockingAvailableChanged)

public:
    enum Role {
        ToolTipRole = Qt::ToolTipRole,
        GuideKeyRole = Qt::UserRole + 1,
        GuideNameRole,
        IsLockableRole,
        IsShownRole,
        IsLockedRole,
    };

    explicit GuideListModel(QObject *parent = nullptr);
    ~GuideListModel() override;

    // Rows only while a scene is set.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rebuilds the rows from the current scene without a model reset: the lockable flags stored
    // in them follow the scene set when this runs.
    Q_INVOKABLE void initializeModel();
    Q_INVOKABLE bool isLockable(uint row) const;
    // A call that changes whether the guide is shown changes only that; a later call changes the
    // lock. Without locking available an unlocked guide can only be locked. Without a scene
    // nothing changes, and the row is still announced as changed in every role.
    Q_INVOKABLE void setGuideProperties(uint row, bool on, bool locked);
    // The guides layer was shown or hidden: every row reads anew.
    Q_INVOKABLE void notifyGuideLayerToggled();

    // An empty scene detaches the model. The rows are not rebuilt.
    void setScene(const LibVellum::SynchronizingScene &scene);

    bool lockingAvailable() const;
    // Always notifies, also when the value stays.
    void setLockingAvailable(bool available);

Q_SIGNALS:
    void lockingAvailableChanged();

private:
    // Whether the scene's active content layer shows the frontal guides as locked copies.
    bool showsCopiedGuides() const;
    // The guide of the key in the active content layer's guides layer; the caller holds the
    // scene's lock.
    std::shared_ptr<LibVellum::SceneElement> guideOfKey(int key) const;

    QList<QHash<int, QVariant>> m_rows;
    LibVellum::SynchronizingScene m_scene;
    bool m_lockingAvailable = true;
};
