#pragma once

#include "tools/UndoCommand.h"

#include <memory>

namespace LibVellum {

// The shape of the commands that set a few values on one target and remember the values it had:
// the caller builds the command from the target's current values (old and new equal), adjusts
// the new ones and pushes it. Redo applies the new values and undo the old ones, each absolutely.
// A later command of the same class on the same target hands over its new values, so that a
// slider or handle drag ends as one undo step that returns to the values from before the drag.
//
// Derived provides apply(const Values &) and sameTarget(const Derived &).
template <class Derived, class Values>
class ValueChangeCommand : public UndoCommand
{
public:
    bool mergeWith(const Pointer &other) override
    {
        const auto next = std::dynamic_pointer_cast<const Derived>(other);
        if (!next || !derived().sameTarget(*next))
            return false;
        m_newValues = static_cast<const ValueChangeCommand &>(*next).m_newValues;
        return true;
    }

    void redo() override { derived().apply(m_newValues); }
    void undo() override { derived().apply(m_oldValues); }

protected:
    explicit ValueChangeCommand(const Values &captured)
        : m_oldValues(captured)
        , m_newValues(captured)
    {
    }

    const Values &oldValues() const { return m_oldValues; }
    Values &newValues() { return m_newValues; }
    const Values &newValues() const { return m_newValues; }

private:
    Derived &derived() { return static_cast<Derived &>(*this); }

    Values m_oldValues;
    Values m_newValues;
};

} // namespace LibVellum
