#pragma once

#include <QtGlobal>

#include <optional>

// Tells when what a check reads from the screen (where a view stands, say) has come to rest,
// from readings taken one after another at times the caller gives.
//
// A reading counts as at rest once it has stayed the same for longer than the minimum time, and
// than twice as long as it ever stayed the same before it changed again. A view that eases a
// share of its remaining way each frame changes more and more rarely as it nears its end, and a
// machine that draws few frames a second leaves it the same for seconds while it still moves: a
// fixed time alone would take it as at rest pixels away from its end, the further the slower
// the machine.
//
// A reading made before a step that moves the view may be given: until a reading differs from it,
// the step has not yet been taken, which a slow machine does only some time after the input.
template<typename Reading>
class StillnessWatch
{
public:
    explicit StillnessWatch(qint64 minimumMs, std::optional<Reading> movedFrom = std::nullopt)
        : m_minimumMs(minimumMs)
        , m_movedFrom(std::move(movedFrom))
    {
    }

    // Takes the reading made at the time, in milliseconds of a steady clock; no reading while the
    // screen is not yet the one waited for. Answers whether what is read has come to rest.
    bool takeReading(const std::optional<Reading> &reading, qint64 atMs)
    {
        const std::optional<Reading> counted = m_movedFrom && reading == m_movedFrom ? std::nullopt : reading;
        if (!counted || counted != m_previous) {
            if (counted && m_previous)
                m_longestPauseMs = qMax(m_longestPauseMs, atMs - m_sameSinceMs);
            m_previous = counted;
            m_sameSinceMs = atMs;
            return false;
        }
        return atMs - m_sameSinceMs > qMax(m_minimumMs, PauseFactor * m_longestPauseMs);
    }

private:
    static constexpr qint64 PauseFactor = 2;

    const qint64 m_minimumMs;
    const std::optional<Reading> m_movedFrom;
    std::optional<Reading> m_previous;
    qint64 m_sameSinceMs = 0;
    qint64 m_longestPauseMs = 0;
};
