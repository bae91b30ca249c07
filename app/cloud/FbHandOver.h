#pragma once

#include <QPointer>

#include <functional>

class QThread;

// Carries a call from any thread to the thread of a context object, safely even while that
// object is being destroyed: the call goes to a long-lived object of the context's thread (the
// application object for the GUI thread), which tests the context there. Cloud completions
// and listener callbacks share this one path.
class FbHandOver
{
public:
    // Takes the context's thread now, on a thread where the context is known to be alive.
    explicit FbHandOver(QObject *context);

    // Callable from any thread. Runs call on the context's thread with the context, or with
    // nullptr when the context is gone by then. When that thread can no longer take calls
    // (it ended, the application is shutting down, or there was no context), runs call at once
    // on the calling thread with nullptr.
    void post(std::function<void(QObject *context)> call) const;

private:
    QPointer<QObject> m_context;
    QThread *m_thread = nullptr;
};
