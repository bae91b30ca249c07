#pragma once

class QImage;

// What the case image providers show where a case has no picture.
QImage gmThumbnailPlaceholder();
