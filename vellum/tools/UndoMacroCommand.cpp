#include "tools/UndoMacroCommand.h"

#include <QtGlobal>

#include <iterator>
#include <utility>

namespace LibVellum {

UndoMacroCommand::UndoMacroCommand(const QString &name)
    : UndoCommand(name)
{
    setOpen(true);
    m_cursor = children().insert(children().end(), nullptr);
}

std::shared_ptr<UndoMacroCommand> UndoMacroCommand::toOpenMacro(const Pointer &command)
{
    auto macro = std::dynamic_pointer_cast<UndoMacroCommand>(command);
    return macro && macro->isOpen() ? macro : nullptr;
}

UndoMacroCommand::Pointer UndoMacroCommand::commandAtCursor() const
{
    return m_cursor == children().end() ? nullptr : *m_cursor;
}

std::shared_ptr<UndoMacroCommand> UndoMacroCommand::runningInnerMacro() const
{
    // Only the newest entry can be an open macro. It stays the gesture that is still running
    // even when undo has taken back all of its steps and moved the cursor before it.
    return children().empty() ? nullptr : toOpenMacro(children().back());
}

void UndoMacroCommand::addCommand(Pointer command)
{
    Q_ASSERT(isOpen());
    if (const auto inner = runningInnerMacro()) {
        // Steps undone between the cursor and the running gesture are a redo tail: the new
        // command drops them, and the gesture's macro receives it.
        const auto last = std::prev(children().end());
        if (m_cursor != last) {
            children().erase(std::next(m_cursor), last);
            m_cursor = last;
        }
        inner->addCommand(std::move(command));
        return;
    }
    const Pointer current = commandAtCursor();
    if (m_cursor != children().begin() && current && current->mergeWith(command))
        return;

    dropEntriesAfterCursor();
    m_cursor = children().insert(children().end(), std::move(command));
}

void UndoMacroCommand::dropEntriesAfterCursor()
{
    // Later commands may depend on earlier ones, so they go newest first.
    CommandList &entries = children();
    while (std::next(m_cursor) != entries.end())
        entries.pop_back();
}

void UndoMacroCommand::redo()
{
    if (!isOpen()) {
        UndoCommand::redo();
        m_cursor = children().end();
        return;
    }
    // An inner macro still open at the cursor redoes its own undone steps first; it is the
    // last entry, so testing for the end first would make them unreachable.
    if (const auto inner = toOpenMacro(*m_cursor); inner && inner->canRedo()) {
        inner->redo();
        return;
    }
    if (std::next(m_cursor) == children().end())
        return;
    ++m_cursor;
    if (*m_cursor)
        (*m_cursor)->redo();
}

void UndoMacroCommand::undo()
{
    if (!isOpen()) {
        UndoCommand::undo();
        m_cursor = children().begin();
        return;
    }
    if (m_cursor == children().begin())
        return;
    const Pointer current = *m_cursor;
    if (const auto inner = toOpenMacro(current); inner && inner->canUndo()) {
        inner->undo();
        // Once the inner macro has nothing left to undo it counts as undone; stepping back
        // keeps the next undo from undoing it a second time.
        if (!inner->canUndo())
            --m_cursor;
        return;
    }
    --m_cursor;
    if (current)
        current->undo();
}

bool UndoMacroCommand::canRedo() const
{
    if (m_cursor == children().end())
        return false;
    if (!isOpen())
        return true;
    if (const auto inner = toOpenMacro(*m_cursor); inner && inner->canRedo())
        return true;
    return std::next(m_cursor) != children().end();
}

bool UndoMacroCommand::canUndo() const
{
    return m_cursor != children().begin();
}

void UndoMacroCommand::close()
{
    if (const auto inner = runningInnerMacro()) {
        inner->close();
        return;
    }
    // A closed macro undoes and redoes all of its children at once. While some of its steps are
    // done it counts as done, so the steps undone behind them are dropped: the next undo would
    // otherwise undo them a second time. A macro undone to its start is wholly undone, and keeps
    // its steps for a redo.
    if (m_cursor != children().begin())
        dropEntriesAfterCursor();
    UndoCommand::close();
}

} // namespace LibVellum
