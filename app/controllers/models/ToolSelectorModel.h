#pragma once

#include "render/VellumItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QString>

namespace LibVellum {
class ToolManager;
}

// The editing tools of a canvas for the page's tool bar: one row per row of the tool manager's
// tool table, the active tool, and the shape tool's icon, which follows its shape mode. The
// model reads everything from the tool manager, which it does not own.
class ToolSelectorModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString shapeToolIconName READ shapeToolIconName NOTIFY shapeToolIconNameChanged)
    Q_PROPERTY(int activeToolIndex READ getActiveToolIndex WRITE setActiveToolByIndex
                   NOTIFY activeToolIndexDidChange)

public:
    enum Role {
        ToolTipRole = Qt::ToolTipRole,
        ToolNameRole = Qt::UserRole + 1,
        IconFilenameRole,
    };

    explicit ToolSelectorModel(QObject *parent = nullptr);
    ~ToolSelectorModel() override;

    // The item's tool manager; an item that has not rendered yet has none.
    Q_INVOKABLE void setToolManager(LibVellum::VellumItem *item);
    // Any tool manager; null detaches the model. Either way the rows are read anew.
    void setToolManager(LibVellum::ToolManager *toolManager);

    // Rows only with a tool manager. An empty row of the table answers no data.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    using QAbstractListModel::data;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QVariant data(uint toolIndex, int role) const;
    Q_INVOKABLE QString toolName(uint index) const;
    Q_INVOKABLE QString toolIconName(uint index) const;

    QString shapeToolIconName() const { return m_shapeToolIconName; }

    // -1 without tool manager or while no tool is active.
    Q_INVOKABLE int getActiveToolIndex() const;
    // A refused activation keeps the active tool and announces its index again, so that a tool
    // bar that already moved its selection moves it back.
    Q_INVOKABLE void setActiveToolByIndex(uint index);

Q_SIGNALS:
    void shapeToolIconNameChanged(QString shapeToolIconName);
    void activeToolIndexDidChange(int index);

private Q_SLOTS:
    void toolActivationDidFail(const QString &reason);
    void updateShapeToolIconInternal();

private:
    void setShapeToolIconName(const QString &iconName);

    QPointer<LibVellum::ToolManager> m_toolManager;
    QString m_shapeToolIconName;
};
