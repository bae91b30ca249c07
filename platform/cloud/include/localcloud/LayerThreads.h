#pragma once

#include <functional>

class QThreadPool;

namespace localcloud {

// The layer's own threads: operations complete and callbacks run here, never on the
// caller's thread, as they would on the cloud SDK's threads.
class LayerThreads
{
public:
    // At least eight threads, so that any limit a test sees on parallel work is the caller's.
    static QThreadPool *pool();
    static void run(std::function<void()> task);
    // The tasks run() was given that have not ended yet, waiting ones included.
    static int unfinishedTasks();

    // Pumps the calling thread's event loop until the layer threads have no work and no
    // posted event is left, or until timeoutMs pass. Returns whether it became idle.
    static bool waitIdle(int timeoutMs);
};

} // namespace localcloud
