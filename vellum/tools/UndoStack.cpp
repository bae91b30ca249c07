#include "tools/UndoStack.h"

#include "render/VellumLogging.h"
#include "tools/UndoMacroCommand.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace LibVellum {

namespace {

// A clean index that no index can equal. An edit that changes the scene without moving the
// index away from the clean index (a merge, a command added to an open macro), or that drops
// the saved state from the history, leaves no position whose scene matches the saved one; this
// keeps isClean() from reporting an edited scene as saved until the next setClean().
constexpr int UnreachableCleanIndex = -2;

} // namespace

UndoStack::UndoStack(QObject *parent)
    : QObject(parent)
{
}

UndoStack::~UndoStack() = default;

UndoCommand::Pointer UndoStack::commandAtIndex() const
{
    return m_index >= 0 ? m_commands[m_index] : nullptr;
}

UndoCommand::Pointer UndoStack::command(int index) const
{
    if (index < 0 || index >= count()) {
        qCWarning(lcVellum) << "UndoStack: no command" << index << "in" << count() << "commands";
        return nullptr;
    }
    return m_commands[index];
}

void UndoStack::push(UndoCommand::Pointer command)
{
    if (!command) {
        qCWarning(lcVellum) << "UndoStack: null command pushed";
        return;
    }

    const UndoCommand::Pointer current = commandAtIndex();
    // Runs before the command is merged or stored, so a merging command is always offered one
    // whose effect is already in the scene.
    if (!m_openingMacro)
        command->redo();

    if (const auto macro = UndoMacroCommand::toOpenMacro(current)) {
        if (m_index == m_cleanIndex)
            m_cleanIndex = UnreachableCleanIndex;
        macro->addCommand(std::move(command));
        return;
    }

    // A new edit leaves nothing to redo, also one that the command at the index absorbs: the
    // undone commands were made for a scene that this edit has changed.
    const bool droppedRedoTail = dropRedoTail();
    if (current && current->mergeWith(command)) {
        if (m_index == m_cleanIndex)
            m_cleanIndex = UnreachableCleanIndex;
        if (droppedRedoTail)
            Q_EMIT indexChanged();
        return;
    }

    m_commands.push_back(std::move(command));
    ++m_index;
    Q_EMIT indexChanged();
}

bool UndoStack::dropRedoTail()
{
    if (count() == m_index + 1)
        return false;
    if (m_cleanIndex > m_index)
        m_cleanIndex = UnreachableCleanIndex;
    // Later commands may depend on earlier ones, so the redo tail goes newest first.
    while (count() > m_index + 1)
        m_commands.pop_back();
    return true;
}

void UndoStack::beginMacro(const QString &name)
{
    const QScopedValueRollback<bool> opening(m_openingMacro, true);
    push(std::make_shared<UndoMacroCommand>(name));
}

void UndoStack::pushInAnonymousMacro(UndoCommand::Pointer command)
{
    beginMacro(QStringLiteral("anonymous"));
    push(std::move(command));
}

void UndoStack::endMacro()
{
    if (!m_commands.empty() && m_commands.back()->isOpen())
        m_commands.back()->close();
}

void UndoStack::undo()
{
    // Inside a gesture that is still running, undo steps back one command of the gesture; the
    // index leaves the macro only once all of it is undone.
    const auto macro = UndoMacroCommand::toOpenMacro(commandAtIndex());
    if (macro && macro->canUndo()) {
        leaveCleanStateInsideMacro();
        macro->undo();
        if (!macro->canUndo())
            --m_index;
        return;
    }
    setIndex(m_index - 1);
}

void UndoStack::redo()
{
    if (const auto macro = UndoMacroCommand::toOpenMacro(commandAtIndex())) {
        if (macro->canRedo())
            leaveCleanStateInsideMacro();
        macro->redo();
        return;
    }
    setIndex(m_index + 1);
}

void UndoStack::leaveCleanStateInsideMacro()
{
    // A step inside the open macro at the index changes the scene without moving the index; the
    // saved state is then no longer at any index.
    if (m_index == m_cleanIndex)
        m_cleanIndex = UnreachableCleanIndex;
}

void UndoStack::setIndex(int index)
{
    if (index == m_index || m_commands.empty())
        return;

    const int target = std::clamp(index, -1, count() - 1);
    const int previous = m_index;
    while (m_index < target) {
        ++m_index;
        m_commands[m_index]->redo();
    }
    while (m_index > target) {
        m_commands[m_index]->undo();
        --m_index;
    }
    if (m_index != previous)
        Q_EMIT indexChanged();
}

bool UndoStack::canUndo() const
{
    return m_index >= 0;
}

bool UndoStack::canRedo() const
{
    if (const auto macro = UndoMacroCommand::toOpenMacro(commandAtIndex()))
        return macro->canRedo();
    return m_index < count() - 1;
}

void UndoStack::setClean()
{
    m_cleanIndex = m_index;
}

bool UndoStack::isClean() const
{
    return m_index == m_cleanIndex;
}

void UndoStack::clear()
{
    m_commands.clear();
    m_index = -1;
    m_cleanIndex = -1;
}

} // namespace LibVellum
