#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <array>

namespace LibVellum {

// Base class that enters every live instance of a class family T into one table of N entries.
// A full table never refuses an instance: the extra one gets no slot (registrySlot() == NoSlot)
// and otherwise works as usual. Leaving the table moves the last entry into the freed slot, so
// the live entries always fill slots 0 .. registeredCount() - 1.
template<typename T, quint32 N>
class ManagedArray
{
public:
    static constexpr quint32 Capacity = N;
    static constexpr quint32 NoSlot = N;

    ManagedArray()
    {
        const QMutexLocker locker(&s_mutex);
        if (s_count < N) {
            m_slot = s_count++;
            s_table[m_slot] = this;
        }
    }

    ManagedArray(const ManagedArray &) = delete;
    ManagedArray &operator=(const ManagedArray &) = delete;

    quint32 registrySlot() const { return m_slot; }

    static quint32 registeredCount()
    {
        const QMutexLocker locker(&s_mutex);
        return s_count;
    }

    // Null for a slot at or beyond registeredCount().
    static const ManagedArray *registeredAt(quint32 slot)
    {
        const QMutexLocker locker(&s_mutex);
        return slot < s_count ? s_table[slot] : nullptr;
    }

protected:
    // Not virtual: nothing deletes through this base.
    ~ManagedArray()
    {
        const QMutexLocker locker(&s_mutex);
        if (m_slot >= N || s_table[m_slot] != this)
            return;
        --s_count;
        ManagedArray *last = s_table[s_count];
        s_table[m_slot] = last;
        last->m_slot = m_slot;
        s_table[s_count] = nullptr;
    }

private:
    quint32 m_slot = NoSlot;

    static inline QMutex s_mutex;
    static inline std::array<ManagedArray *, N> s_table{};
    static inline quint32 s_count = 0;
};

} // namespace LibVellum
