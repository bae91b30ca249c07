/*
 * Supplies the default behaviour of a command, which acts only through its children; subclasses
 * override the parts they need.
 */
#include "tools/UndoCommand.h"

#include <utility>

namespace LibVellum {

namespace {

// The share of a command object itself in cost(), whatever it holds.
constexpr int OwnCost = 96;

} // namespace

UndoCommand::UndoCommand() = default;

UndoCommand::UndoCommand(const QString &name)
    : m_name(name)
{
}

UndoCommand::~UndoCommand() = default;

void UndoCommand::addChild(Pointer command)
{
    m_children.push_back(std::move(command));
}

int UndoCommand::childCount() const
{
    return int(m_children.size());
}

void UndoCommand::setName(const QString &name)
{
    m_name = name;
}

int UndoCommand::cost() const
{
    // Nested costs add up: a plain composite with two childless plain commands gives 96 + 96 + 96
    // = 288.
    int total = OwnCost;
    for (const Pointer &child : m_children) {
        if (child)
            total += child->cost();
    }
    return total;
}

bool UndoCommand::mergeWith(const Pointer &)
{
    // Refusing makes UndoStack::push() store the offered command as an entry of its own.
    return false;
}

void UndoCommand::redo()
{
    for (const Pointer &child : m_children) {
        if (child)
            child->redo();
    }
}

void UndoCommand::undo()
{
    // A later child may build on what an earlier one did, so the newest is taken back first.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if (*it)
            (*it)->undo();
    }
}

bool UndoCommand::canRedo() const
{
    return true;
}

bool UndoCommand::canUndo() const
{
    return true;
}

void UndoCommand::close()
{
    m_open = false;
}

} // namespace LibVellum
