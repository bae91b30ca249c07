#pragma once

#include <QString>

// The gallery of the signed-in user's cases. Its root folder is process-wide: the shell sets it
// at each session start, and case bundles, the gallery file and the per-case markers all live
// below it.
class CaseGalleryModel
{
public:
    // Empty until the first session starts. Safe to call from any thread.
    static QString rootPath();
    static void setRootPath(const QString &rootPath);
};
