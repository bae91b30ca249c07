#pragma once

#include "documents/PhotoPickerPlatformImpl.h"

#include <functional>

// The desktop has neither a camera nor a photo library to offer: photos come through the file
// dialog instead. No source opens and no path ever arrives, so the callback is not kept.
class DesktopPhotoPicker : public PhotoPickerPlatformImpl
{
public:
    explicit DesktopPhotoPicker(std::function<void()> imageAvailable);

    bool open(GMPhotoPickerController::Source source) override;
    QString imagePath() const override;
};
