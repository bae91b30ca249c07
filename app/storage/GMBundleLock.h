#pragma once

#include <QMutex>
#include <QString>

#include <memory>

// The process-wide lock of one bundle folder. Every provider object and the static reader of the
// same folder share it, so two of them never convert or replace the case information at once.
class GMBundleLock
{
public:
    GMBundleLock() = delete;

    // The mutex of the folder's cleaned absolute path; it lives while someone holds it.
    static std::shared_ptr<QMutex> forFolder(const QString &folderPath);
};
