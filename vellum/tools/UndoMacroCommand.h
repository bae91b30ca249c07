#pragma once

#include "tools/UndoCommand.h"

namespace LibVellum {

// The composite that the undo stack opens for one gesture and fills with the commands pushed
// until the gesture ends. While it is open, undo and redo move one command at a time, so that
// the user can step back inside a gesture that is still running; once closed, it is undone and
// redone whole, like any composite.
//
// The first entry of the children list is a null placeholder that stands for "nothing done
// yet". The cursor is on the placeholder, on the last done child, or, after a whole redo of a
// closed macro, at the end position. Macros never merge: they keep the base mergeWith.
class UndoMacroCommand : public UndoCommand
{
public:
    explicit UndoMacroCommand(const QString &name);

    // The command as an open macro, or null when it is anything else.
    static std::shared_ptr<UndoMacroCommand> toOpenMacro(const Pointer &command);

    // Stores a command pushed while this macro is open; the command has already been executed.
    // It lands in the innermost open macro (also one whose steps were all undone while its
    // gesture goes on), may be merged into the command at that cursor and otherwise replaces
    // whatever undo steps inside the macro left undone.
    void addCommand(Pointer command);

    void redo() override;
    void undo() override;
    // Open: whether a redo step would execute a command, one undone after the cursor here or
    // inside an open macro at the cursor. Closed: whether its commands are not all done.
    bool canRedo() const override;
    bool canUndo() const override;
    // Closes the innermost open macro, so each call closes one nesting level.
    void close() override;

private:
    Pointer commandAtCursor() const;
    // The open macro of a gesture still under way inside this one, if any.
    std::shared_ptr<UndoMacroCommand> runningInnerMacro() const;
    void dropEntriesAfterCursor();

    CommandList::iterator m_cursor;
};

} // namespace LibVellum
