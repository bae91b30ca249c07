/*
 * Forwards open() and imagePath() to one platform implementation, which platform() makes on first
 * use and which announces new paths through a callback that becomes imagePathChanged().
 */
#include "documents/GMPhotoPickerController.h"

#include "documents/DesktopPhotoPicker.h"

GMPhotoPickerController::GMPhotoPickerController(QQuickItem *parent) : QQuickItem(parent)
{
}

// The implementation goes first: its callback reaches this item.
GMPhotoPickerController::~GMPhotoPickerController() = default;

QString GMPhotoPickerController::imagePath()
{
    return platform().imagePath();
}

bool GMPhotoPickerController::open(Source source)
{
    return platform().open(source);
}

std::unique_ptr<PhotoPickerPlatformImpl>
GMPhotoPickerController::createPlatformImpl(std::function<void()> imageAvailable)
{
    return std::make_unique<DesktopPhotoPicker>(std::move(imageAvailable));
}

PhotoPickerPlatformImpl &GMPhotoPickerController::platform()
{
    // Not made in the constructor: a virtual call there would not reach a derived class's
    // createPlatformImpl().
    if (!m_platform)
        m_platform = createPlatformImpl([this] { Q_EMIT imagePathChanged(); });
    return *m_platform;
}
