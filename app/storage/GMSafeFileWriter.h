#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Replaces a file's content so that the file is never missing or partial: the bytes go to a
// temporary file of a unique name beside the target, are flushed and synced, the temporary file
// is then renamed over the target, and the folder is synced so that the rename lasts. Writers of
// the same target never share a temporary file.
// On any failure the target stays as it was and the temporary file is removed.
class GMSafeFileWriter
{
public:
    enum class Result {
        Written,
        OpenFailed,
        WriteFailed,
    };

    GMSafeFileWriter() = delete;

    // Permissions other than the default are given to the temporary file before anything is
    // written to it, so the content is never readable beyond them. On a failure, reason (when
    // given) receives the system's reason for it.
    static Result write(const QString &target, const QByteArray &bytes,
                        QFileDevice::Permissions permissions = {}, QString *reason = nullptr);
};
