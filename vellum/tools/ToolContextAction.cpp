/*
 * Stores the state of a context bar button and announces it, always storing first so that a slot
 * which reads the action back sees the new value.
 */
#include "tools/ToolContextAction.h"

#include <atomic>

namespace LibVellum {

namespace {

// Counts up across all tools, and being atomic it gives actions created on different threads
// different ids.
std::atomic<int> s_nextActionId{0};

} // namespace

ToolContextAction::ToolContextAction(const QString &name)
    : ToolContextAction(name, true, QString())
{
}

ToolContextAction::ToolContextAction(const QString &name, bool enabled, const QString &iconName)
    : m_name(name), m_iconName(iconName), m_enabled(enabled), m_id(s_nextActionId.fetch_add(1))
{
}

void ToolContextAction::setEnabled(bool enabled)
{
    storeAndAnnounce(m_enabled, enabled, &ToolContextAction::enabledChanged);
}

void ToolContextAction::setToggled(bool toggled)
{
    storeAndAnnounce(m_toggled, toggled, &ToolContextAction::toggledChanged);
}

// The member pointer chooses the signal to send. An action that is not toggleable still announces
// true here, while isToggled() goes on returning false.
void ToolContextAction::storeAndAnnounce(bool &field, bool value,
                                         void (ToolContextAction::*changed)(bool))
{
    field = value;
    Q_EMIT(this->*changed)(value);
}

} // namespace LibVellum
