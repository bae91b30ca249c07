/*
 * Presents a tool manager's tools as list rows by asking the manager at each read; only a guarded
 * pointer and the shape tool's icon name are kept here. setToolManager makes the connections
 * through which changes come back. Requests go the other way through setActiveToolByIndex, which
 * returns nothing: its outcome arrives as activeToolIndexDidChange, sent on by the manager or by
 * toolActivationDidFail.
 */
#include "ToolSelectorModel.h"

#include "GMLogging.h"

#include "tools/AbstractTool.h"
#include "tools/ToolManager.h"

ToolSelectorModel::ToolSelectorModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // This name serves until a manager with a shape tool is set. Detaching the manager later does
    // not bring it back, as updateShapeToolIconInternal returns early then.
    setShapeToolIconName(QStringLiteral("Curve"));
}

ToolSelectorModel::~ToolSelectorModel() = default;

QHash<int, QByteArray> ToolSelectorModel::roleNames() const
{
    return {{ToolNameRole, "toolName"}, {IconFilenameRole, "iconFilename"}, {ToolTipRole, "toolTip"}};
}

void ToolSelectorModel::setToolManager(LibVellum::VellumItem *item)
{
    setToolManager(item ? item->toolManager() : nullptr);
}

void ToolSelectorModel::setToolManager(LibVellum::ToolManager *toolManager)
{
    // A view made before the manager came must learn of its rows.
    beginResetModel();
    // Without this the former manager would go on announcing its active tool here, and setting the
    // same manager twice would deliver its signals twice.
    if (m_toolManager)
        disconnect(m_toolManager, nullptr, this, nullptr);
    m_toolManager = toolManager;
    if (toolManager) {
        connect(toolManager, &LibVellum::ToolManager::activeToolChanged, this,
                &ToolSelectorModel::activeToolIndexDidChange);
        connect(toolManager, &LibVellum::ToolManager::toolActivationFailed, this,
                &ToolSelectorModel::toolActivationDidFail);
        if (const std::shared_ptr<LibVellum::AbstractTool> shape =
                toolManager->toolAt(LibVellum::ToolManager::ShapeRow)) {
            connect(shape.get(), &LibVellum::AbstractTool::iconNameChanged, this,
                    &ToolSelectorModel::updateShapeToolIconInternal);
        }
    }
    endResetModel();
    // The new manager's shape tool may already be in another mode, and its signal reports only
    // later changes, so the icon is fetched once by hand.
    updateShapeToolIconInternal();
}

int ToolSelectorModel::rowCount(const QModelIndex &parent) const
{
    // The QPointer turns null when the manager is destroyed, which makes the count 0 from then on.
    return parent.isValid() || !m_toolManager ? 0 : int(LibVellum::ToolManager::RowCount);
}

QVariant ToolSelectorModel::data(const QModelIndex &index, int role) const
{
    // rowCount is 0 without a manager, so this test also guards the pointer used below.
    if (!index.isValid() || index.column() != 0 || index.row() >= rowCount())
        return {};
    const std::shared_ptr<LibVellum::AbstractTool> tool = m_toolManager->toolAt(index.row());
    if (!tool)
        return {};
    switch (role) {
    case ToolNameRole:
    case ToolTipRole:
        return tool->name();
    case IconFilenameRole:
        return tool->iconName();
    default:
        return {};
    }
}

QVariant ToolSelectorModel::data(uint toolIndex, int role) const
{
    // index() gives an invalid index for a row outside the table, so a bad toolIndex ends as an
    // empty value, and as an empty string in toolName and toolIconName.
    return data(index(int(toolIndex), 0), role);
}

QString ToolSelectorModel::toolName(uint index) const
{
    return data(index, ToolNameRole).toString();
}

QString ToolSelectorModel::toolIconName(uint index) const
{
    return data(index, IconFilenameRole).toString();
}

int ToolSelectorModel::getActiveToolIndex() const
{
    return m_toolManager ? m_toolManager->activeToolIndex() : -1;
}

void ToolSelectorModel::setActiveToolByIndex(uint index)
{
    if (m_toolManager)
        m_toolManager->activateToolAt(int(index));
}

void ToolSelectorModel::toolActivationDidFail(const QString &reason)
{
    qCDebug(lcGmr).noquote() << "Tool activation failed:" << reason;
    Q_EMIT activeToolIndexDidChange(getActiveToolIndex());
}

void ToolSelectorModel::updateShapeToolIconInternal()
{
    if (!m_toolManager)
        return;
    if (const std::shared_ptr<LibVellum::AbstractTool> shape =
            m_toolManager->toolAt(LibVellum::ToolManager::ShapeRow))
        setShapeToolIconName(shape->iconName());
}

void ToolSelectorModel::setShapeToolIconName(const QString &iconName)
{
    // The comparison keeps setToolManager and repeated icon signals from announcing an unchanged
    // name.
    if (iconName == m_shapeToolIconName)
        return;
    m_shapeToolIconName = iconName;
    Q_EMIT shapeToolIconNameChanged(m_shapeToolIconName);
}
