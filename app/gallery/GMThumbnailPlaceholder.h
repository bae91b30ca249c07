#pragma once

class QImage;
class QUrl;

// What the case image providers show where a case has no picture.
QImage gmThumbnailPlaceholder();
// The same picture's address, for QML images.
QUrl gmThumbnailPlaceholderUrl();
