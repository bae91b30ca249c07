#pragma once

#include "render/VellumItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace LibVellum {
class ToolContextAction;
class ToolManager;
} // namespace LibVellum

// The context actions of the active tool (Mirror, Duplicate, Delete of the select tool, the shape
// modes of the shape tool, ...) for the page's action column. The model keeps no state of its
// own: every read goes to the actions of the tool manager's active tool, and the actions' own
// signals tell the views when a flag changed. The tool manager is not owned.
class ContextActionModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int activeToolIndex READ activeToolIndex NOTIFY toolIndexChanged)
    Q_PROPERTY(int count READ count NOTIFY toolIndexChanged)

public:
    enum Role {
        ToolTipRole = Qt::ToolTipRole,
        ActionNameRole = Qt::UserRole + 1,
        ActionIconFilenameRole,
        IsToggleableRole,
        CheckedRole,
        IsEnabledRole,
    };

    explicit ContextActionModel(QObject *parent = nullptr);
    ~ContextActionModel() override;

    // The item's tool manager; an item that has not rendered yet has none.
    Q_INVOKABLE void setToolManager(LibVellum::VellumItem *item);
    // Any tool manager; null detaches the model. The model then follows the manager's active
    // tool.
    void setToolManager(LibVellum::ToolManager *toolManager);

    // The active tool's actions, in the tool's order.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Runs the active tool's action of that row and reads the row anew at once.
    Q_INVOKABLE void invokeContextAction(uint index);

    // -1 without tool manager or while no tool is active.
    int activeToolIndex() const;
    int count() const { return rowCount(); }

public Q_SLOTS:
    // Follows the actions of the tool at index; the rows are read anew, also when no tool is
    // there (-1 while no tool is active), so that views drop the former tool's rows.
    void setCurrentTool(int index);

Q_SIGNALS:
    void toolIndexChanged();

private Q_SLOTS:
    void contextActionEnable(bool enabled);
    void contextActionToggle(bool toggled);

private:
    std::shared_ptr<LibVellum::ToolContextAction> actionAt(const QModelIndex &index) const;
    // Every row reads role anew.
    void refreshRows(int role);
    void dropActionConnections();

    QPointer<LibVellum::ToolManager> m_toolManager;
    QMetaObject::Connection m_toolChangeConnection;
    QList<QMetaObject::Connection> m_actionConnections;
};
