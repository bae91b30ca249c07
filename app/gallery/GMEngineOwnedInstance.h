#pragma once

// The one instance of a process-wide object that a QML engine comes to own: made on first use
// and never again once the engine has deleted it, so that late callers get null rather than a
// second instance that nobody would delete.
template <typename T>
class GMEngineOwnedInstance
{
public:
    // make creates the instance; it is called only when there is none yet and none was deleted.
    template <typename Make>
    T *get(Make make)
    {
        if (!m_instance && !m_deleted)
            m_instance = make();
        return m_instance;
    }

    // Called by the instance's destructor.
    void release(const T *dying)
    {
        m_deleted = true;
        if (m_instance == dying)
            m_instance = nullptr;
    }

private:
    T *m_instance = nullptr;
    bool m_deleted = false;
};
