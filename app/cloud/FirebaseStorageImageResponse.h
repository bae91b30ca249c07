#pragma once

#include "firebase/storage.h"

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QQuickImageResponse>
#include <QString>

#include <memory>

class FirebaseStorageImageResponse;

// What one image request shares with its running download: the download may outlive the
// response, so the response is reached only through this, under its mutex.
struct RequestState
{
    QMutex mutex;
    FirebaseStorageImageResponse *response = nullptr;
    QByteArray buffer;
    firebase::storage::StorageReference reference;
    firebase::storage::Controller transfer;
};

// The answer to one "image://cloud_storage/" request. Answered once, from any thread.
class FirebaseStorageImageResponse : public QQuickImageResponse
{
    Q_OBJECT

public:
    explicit FirebaseStorageImageResponse(std::shared_ptr<RequestState> state);
    ~FirebaseStorageImageResponse() override;

    QQuickTextureFactory *textureFactory() const override;
    QString errorString() const override;

    // Gives the request's response, if it still exists, the image and error and emits finished.
    static void answer(const std::shared_ptr<RequestState> &state, const QImage &image, const QString &error);

private:
    std::shared_ptr<RequestState> m_state;
    QImage m_image;
    QString m_error;
};
