/*
 * Shows the active tool's actions as list rows and relays their changes to the views.
 * setToolManager stores the manager, follows its active-tool signal and calls setCurrentTool,
 * which connects to the actions of one tool and resets the model. Reads take another path:
 * rowCount, actionAt and data ask the manager for its active tool afresh, so the model holds
 * connections but no rows. Both setters drop their old connections before making new ones.
 */
#include "ContextActionModel.h"

#include "GMLogging.h"

#include "tools/AbstractTool.h"
#include "tools/ToolContextAction.h"
#include "tools/ToolManager.h"

ContextActionModel::ContextActionModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

ContextActionModel::~ContextActionModel()
{
    dropActionConnections();
}

QHash<int, QByteArray> ContextActionModel::roleNames() const
{
    return {{ActionNameRole, "actionName"}, {ActionIconFilenameRole, "actionIconFilename"},
            {IsToggleableRole, "isToggleable"}, {CheckedRole, "checked"},
            {IsEnabledRole, "isEnabled"}, {ToolTipRole, "toolTip"}};
}

void ContextActionModel::setToolManager(LibVellum::VellumItem *item)
{
    // The conditional has the type ToolManager pointer even for a null item, so this calls the
    // other overload and not itself.
    setToolManager(item ? item->toolManager() : nullptr);
}

void ContextActionModel::setToolManager(LibVellum::ToolManager *toolManager)
{
    // Otherwise the former manager would go on calling setCurrentTool with indexes of its own. On
    // the first call the handle is empty and nothing happens.
    disconnect(m_toolChangeConnection);
    m_toolManager = toolManager;
    // The actions followed are those of the tool whose rows are shown, whichever is active now.
    setCurrentTool(activeToolIndex());
    if (toolManager) {
        m_toolChangeConnection = connect(toolManager, &LibVellum::ToolManager::activeToolChanged,
                                         this, &ContextActionModel::setCurrentTool);
    }
}

void ContextActionModel::setCurrentTool(int index)
{
    // Comes before the checks below, so that an index without a tool also ends the following of
    // the former actions, and a repeated index does not connect twice.
    dropActionConnections();
    const bool inTable = index >= 0 && index < LibVellum::ToolManager::RowCount;
    if (const std::shared_ptr<LibVellum::AbstractTool> tool =
            m_toolManager && inTable ? m_toolManager->toolAt(index) : nullptr) {
        for (const std::shared_ptr<LibVellum::ToolContextAction> &action : tool->contextActions()) {
            m_actionConnections.append(connect(action.get(), &LibVellum::ToolContextAction::enabledChanged,
                                               this, &ContextActionModel::contextActionEnable));
            m_actionConnections.append(connect(action.get(), &LibVellum::ToolContextAction::toggledChanged,
                                               this, &ContextActionModel::contextActionToggle));
        }
    }
    // Rows are read live, so nothing is swapped between begin and end; the reset makes views
    // discard what they hold. The signal also announces count.
    beginResetModel();
    Q_EMIT toolIndexChanged();
    endResetModel();
}

void ContextActionModel::dropActionConnections()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_actionConnections))
        disconnect(connection);
    m_actionConnections.clear();
}

int ContextActionModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_toolManager)
        return 0;
    const std::shared_ptr<LibVellum::AbstractTool> tool = m_toolManager->activeTool();
    return tool ? int(tool->contextActions().size()) : 0;
}

std::shared_ptr<LibVellum::ToolContextAction> ContextActionModel::actionAt(const QModelIndex &index) const
{
    // The row check covers a missing manager or tool as well, because rowCount is then 0; the line
    // below relies on that and dereferences both unchecked.
    if (!index.isValid() || index.column() != 0 || index.row() >= rowCount())
        return {};
    return m_toolManager->activeTool()->contextActions().at(size_t(index.row()));
}

QVariant ContextActionModel::data(const QModelIndex &index, int role) const
{
    const std::shared_ptr<LibVellum::ToolContextAction> action = actionAt(index);
    if (!action)
        return {};
    switch (role) {
    case ActionNameRole:
    case ToolTipRole:
        return action->name();
    case ActionIconFilenameRole:
        return action->iconName();
    case IsToggleableRole:
        return action->isToggleable();
    case CheckedRole:
        return action->isToggled();
    case IsEnabledRole:
        return action->isEnabled();
    default:
        return {};
    }
}

Qt::ItemFlags ContextActionModel::flags(const QModelIndex &index) const
{
    const std::shared_ptr<LibVellum::ToolContextAction> action = actionAt(index);
    // Starts without flags: a disabled action lacks ItemIsEnabled, yet stays checkable if it is
    // toggleable.
    Qt::ItemFlags result;
    if (action && action->isEnabled())
        result |= Qt::ItemIsEnabled;
    if (action && action->isToggleable())
        result |= Qt::ItemIsUserCheckable;
    return result;
}

void ContextActionModel::invokeContextAction(uint index)
{
    // The shared pointer keeps the tool alive during the call below, even if the action switches
    // to another tool.
    const std::shared_ptr<LibVellum::AbstractTool> tool =
        m_toolManager ? m_toolManager->activeTool() : nullptr;
    if (!tool)
        return;
    // The unsigned comparison refuses negative rows too: -1 arrives as 4294967295.
    if (index >= uint(rowCount())) {
        qCWarning(lcGmr) << "Context actions: no action" << index << "of" << rowCount();
        return;
    }
    tool->contextActionTriggered(int(index));
    // The action may have switched tools, and with them the rows.
    const QModelIndex changed = this->index(int(index), 0);
    // If row 2 was triggered and the tool now active has two actions, index(2, 0) is invalid and
    // nothing is announced.
    if (changed.isValid())
        Q_EMIT dataChanged(changed, changed, {CheckedRole, IsEnabledRole});
}

int ContextActionModel::activeToolIndex() const
{
    return m_toolManager ? m_toolManager->activeToolIndex() : -1;
}

// The new value is ignored, as data reads it from the action itself; the sender's row is not
// looked up, so all rows are announced.
void ContextActionModel::contextActionEnable(bool)
{
    refreshRows(IsEnabledRole);
}

void ContextActionModel::contextActionToggle(bool)
{
    refreshRows(CheckedRole);
}

void ContextActionModel::refreshRows(int role)
{
    // The followed tool need not be the active one (setCurrentTool with another row): while no
    // tool is active its actions have no rows here.
    const int rows = rowCount();
    // With three rows the range is 0 to 2; with none the last index would be index(-1, 0), which
    // is invalid.
    if (rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, 0), {role});
}
