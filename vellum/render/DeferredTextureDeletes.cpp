/*
 * Collects texture names from any thread and deletes them in one GL call once a context is
 * current. One mutex guards the list, and a flush takes the names out under it but calls GL after
 * releasing it.
 */
#include "render/DeferredTextureDeletes.h"

#include "render/VellumLogging.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace LibVellum {

namespace {

struct WaitingNames
{
    QMutex mutex;
    QList<GLuint> names;
};

// Never destroyed: textures held by other process-wide objects may die after it at exit.
WaitingNames &waitingNames()
{
    static WaitingNames *const instance = new WaitingNames;
    return *instance;
}

} // namespace

void deferTextureDelete(GLuint textureId)
{
    if (textureId == 0)
        return;
    WaitingNames &waiting = waitingNames();
    const QMutexLocker locker(&waiting.mutex);
    if (!waiting.names.contains(textureId))
        waiting.names.append(textureId);
}

void flushDeferredTextureDeletes()
{
    // The count locks the mutex itself, so it must be called before this function takes the lock:
    // QMutex is not recursive by default.
    if (deferredTextureDeleteCount() == 0)
        return;
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context || !context->isValid()) {
        qCWarning(lcVellum, "Texture names can only be deleted with a current GL context");
        return;
    }
    QList<GLuint> names;
    {
        WaitingNames &waiting = waitingNames();
        const QMutexLocker locker(&waiting.mutex);
        // The swap leaves an empty list behind; names deferred from here on wait for the next
        // flush.
        names.swap(waiting.names);
    }
    // Checked again because the lock was free between the count and the swap.
    if (!names.isEmpty())
        context->functions()->glDeleteTextures(GLsizei(names.size()), names.constData());
}

int deferredTextureDeleteCount()
{
    WaitingNames &waiting = waitingNames();
    const QMutexLocker locker(&waiting.mutex);
    return int(waiting.names.size());
}

} // namespace LibVellum
