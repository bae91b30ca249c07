#pragma once

#include "documents/GMPhotoPickerController.h"

#include <QString>

// What a platform offers the photo picker: a picker for each source and the path of the image
// last chosen. An implementation is constructed with a callback without arguments that it calls
// whenever a new image path is available.
class PhotoPickerPlatformImpl
{
public:
    virtual ~PhotoPickerPlatformImpl();

    // Whether the source's picker could be shown.
    virtual bool open(GMPhotoPickerController::Source source) = 0;
    virtual QString imagePath() const = 0;

protected:
    PhotoPickerPlatformImpl() = default;
    Q_DISABLE_COPY_MOVE(PhotoPickerPlatformImpl)
};
