/*
 * Hands a finished image or error to the engine through the shared state, whose response pointer
 * the constructor sets and the destructor clears under the mutex.
 */
#include "FirebaseStorageImageResponse.h"

#include <QMutexLocker>

FirebaseStorageImageResponse::FirebaseStorageImageResponse(std::shared_ptr<RequestState> state)
    : m_state(std::move(state))
{
    const QMutexLocker lock(&m_state->mutex);
    m_state->response = this;
}

FirebaseStorageImageResponse::~FirebaseStorageImageResponse()
{
    const QMutexLocker lock(&m_state->mutex);
    m_state->response = nullptr;
}

QQuickTextureFactory *FirebaseStorageImageResponse::textureFactory() const
{
    return QQuickTextureFactory::textureFactoryForImage(m_image);
}

QString FirebaseStorageImageResponse::errorString() const
{
    return m_error;
}

void FirebaseStorageImageResponse::answer(const std::shared_ptr<RequestState> &state, const QImage &image,
                                          const QString &error)
{
    const QMutexLocker lock(&state->mutex);
    FirebaseStorageImageResponse *const response = state->response;
    if (!response)
        return;
    response->m_image = image;
    response->m_error = error;
    // Emitted with the mutex held, so the destructor on another thread waits until this is done; a
    // directly connected slot must not delete the response, or it would wait for this same mutex.
    emit response->finished();
}
