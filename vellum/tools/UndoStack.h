#pragma once

#include "tools/UndoCommand.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace LibVellum {

// The undo history of one scene. Pushing a command executes it; the command at the index may
// absorb the next one of its kind (a vertex drag becomes one step); macros gather the commands of
// one gesture into one step; and the stack remembers the position at which the scene was last
// saved.
//
// Used on the GUI thread by callers that hold the scene's lock; the stack has no lock of its own.
class UndoStack : public QObject
{
    Q_OBJECT

public:
    explicit UndoStack(QObject *parent = nullptr);
    ~UndoStack() override;

    // Executes the command and records it: into the open macro at the index, or, after dropping
    // the redo tail, merged into the command at the index or appended.
    void push(UndoCommand::Pointer command);
    // Opens a macro that collects every following push until endMacro. Opened inside an open
    // macro, it nests one level deeper.
    void beginMacro(const QString &name);
    // Opens a macro named "anonymous" and pushes the command into it; the caller ends it.
    void pushInAnonymousMacro(UndoCommand::Pointer command);
    // Closes one nesting level of the newest command when that is an open macro.
    void endMacro();

    void undo();
    void redo();
    // Executes or undoes the commands between the index and the target, clamped to the history.
    void setIndex(int index);

    bool canUndo() const;
    bool canRedo() const;
    // The position of the last executed command; -1 when nothing is executed.
    int index() const { return m_index; }
    int count() const { return int(m_commands.size()); }
    UndoCommand::Pointer command(int index) const;

    void setClean();
    bool isClean() const;
    // Releases every command without undoing it: the scene itself is being reset.
    void clear();

Q_SIGNALS:
    // The index moved, or an edit merged at the index dropped the redo tail.
    void indexChanged();

private:
    UndoCommand::Pointer commandAtIndex() const;
    // Releases the commands after the index; false when there were none.
    bool dropRedoTail();
    void leaveCleanStateInsideMacro();

    std::vector<UndoCommand::Pointer> m_commands;
    int m_index = -1;
    int m_cleanIndex = -1;
    // Set while beginMacro pushes its new macro, which has nothing to execute yet.
    bool m_openingMacro = false;
};

} // namespace LibVellum
