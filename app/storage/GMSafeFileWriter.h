#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Replaces a file's content so that the file is never missing or partial: the bytes go to the
// file's name + ".temp", are flushed and synced, and the temporary file is then renamed over the
// target. On any failure the target stays as it was and the temporary file is removed.
class GMSafeFileWriter
{
public:
    enum class Result {
        Written,
        OpenFailed,
        WriteFailed,
    };

    static constexpr char temporarySuffix[] = ".temp";

    GMSafeFileWriter() = delete;

    // Permissions other than the default are given to the temporary file before anything is
    // written to it, so the content is never readable beyond them.
    static Result write(const QString &target, const QByteArray &bytes,
                        QFileDevice::Permissions permissions = {});
};
