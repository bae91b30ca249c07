#pragma once

#include <QString>

#include <list>
#include <memory>

namespace LibVellum {

// One edit of a scene that the user can take back. Commands are always owned through
// std::shared_ptr: by the undo stack, by composite commands and, while it builds one, by a tool.
//
// Every command carries an ordered list of children, so a plain UndoCommand doubles as a
// composite: its redo runs the children first to last and its undo runs them last to first.
// Null entries are allowed (a macro keeps one as its first entry) and are skipped.
class UndoCommand : public std::enable_shared_from_this<UndoCommand>
{
public:
    using Pointer = std::shared_ptr<UndoCommand>;
    // A linked list, because a macro holds a position in it that must survive appending and
    // erasing the entries after it.
    using CommandList = std::list<Pointer>;

    UndoCommand();
    explicit UndoCommand(const QString &name);
    virtual ~UndoCommand();

    UndoCommand(const UndoCommand &) = delete;
    UndoCommand &operator=(const UndoCommand &) = delete;

    void addChild(Pointer command);
    int childCount() const;

    // The display name is kept with the command; nothing in the program shows it.
    QString name() const { return m_name; }
    void setName(const QString &name);

    // Only a macro that has not been closed yet is open.
    bool isOpen() const { return m_open; }

    // An estimate of the memory the command holds: its own share plus that of its children.
    virtual int cost() const;
    // Offered the next pushed command, whose redo has already run. Answering true means this
    // command has taken over the other's effect: its undo now restores the state from before
    // both and its redo reproduces the state after both; the caller then drops the other one.
    virtual bool mergeWith(const Pointer &other);
    virtual void redo();
    virtual void undo();
    virtual bool canRedo() const;
    virtual bool canUndo() const;
    virtual void close();

protected:
    CommandList &children() { return m_children; }
    const CommandList &children() const { return m_children; }
    void setOpen(bool open) { m_open = open; }

private:
    bool m_open = false;
    CommandList m_children;
    QString m_name;
};

} // namespace LibVellum
