/*
 * Turns down each request: open reports failure whatever the source, and imagePath answers an
 * empty string.
 */
#include "documents/DesktopPhotoPicker.h"

DesktopPhotoPicker::DesktopPhotoPicker(std::function<void()> imageAvailable)
{
    Q_UNUSED(imageAvailable);
}

bool DesktopPhotoPicker::open(GMPhotoPickerController::Source source)
{
    Q_UNUSED(source);
    return false;
}

QString DesktopPhotoPicker::imagePath() const
{
    return {};
}
