#pragma once

namespace firebase::firestore {

// How a set treats the fields already stored: replaced as a whole, or merged into.
class SetOptions
{
public:
    SetOptions() = default;

    // Maps are merged key by key at every depth; any other value, arrays included, replaces.
    static SetOptions Merge()
    {
        SetOptions options;
        options.m_merge = true;
        return options;
    }

    bool is_merge() const { return m_merge; }

private:
    bool m_merge = false;
};

} // namespace firebase::firestore
