#pragma once

#include <QObject>
#include <QString>

namespace LibVellum {

// One button of a tool's context bar ("Mirror", "Angle Snap", ...). The editor's list model shows
// the active tool's actions and reports a press back to the tool by the action's index.
class ToolContextAction : public QObject
{
    Q_OBJECT

public:
    explicit ToolContextAction(const QString &name);
    ToolContextAction(const QString &name, bool enabled, const QString &iconName);

    QString name() const { return m_name; }
    // Shown as "qrc:/resources/Tool/ContextActions/" + icon name + ".png".
    QString iconName() const { return m_iconName; }
    void setIconName(const QString &iconName) { m_iconName = iconName; }
    int id() const { return m_id; }

    // Both setters announce the value, changed or not.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // False for an action that is no switch, whatever was set.
    bool isToggled() const { return m_toggleable && m_toggled; }
    void setToggled(bool toggled);
    bool isToggleable() const { return m_toggleable; }
    void setToggleable(bool toggleable) { m_toggleable = toggleable; }

    // Actions of one tool with the same group number of 0 or more form a set of which at most
    // one is toggled on; -1 is no group.
    qint16 exclusiveGroup() const { return m_exclusiveGroup; }
    void setExclusiveGroup(qint16 group) { m_exclusiveGroup = group; }

Q_SIGNALS:
    void enabledChanged(bool enabled);
    void toggledChanged(bool toggled);

private:
    void storeAndAnnounce(bool &field, bool value, void (ToolContextAction::*changed)(bool));

    QString m_name;
    QString m_iconName;
    bool m_enabled = true;
    bool m_toggleable = false;
    bool m_toggled = false;
    int m_id;
    qint16 m_exclusiveGroup = -1;
};

} // namespace LibVellum
