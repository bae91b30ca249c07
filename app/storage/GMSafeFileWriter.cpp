#include "GMSafeFileWriter.h"

#include "GMLogging.h"

#include <QSaveFile>

#include <unistd.h>

namespace {

bool writeAll(QSaveFile &file, const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0)
            return false;
        written += step;
    }
    // QSaveFile syncs on commit but does not report a failed sync.
    return file.flush() && ::fsync(file.handle()) == 0;
}

} // namespace

GMSafeFileWriter::Result GMSafeFileWriter::write(const QString &target, const QByteArray &bytes,
                                                 QFileDevice::Permissions permissions)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return Result::OpenFailed;

    // Narrowed before the first byte is written, so the content is never open to more readers.
    const bool written =
        (permissions == QFileDevice::Permissions() || file.setPermissions(permissions))
        && writeAll(file, bytes) && file.commit();
    if (!written) {
        // Without a commit the temporary file goes with the object.
        qCDebug(lcGmr) << "Cannot write file" << target << file.errorString();
        return Result::WriteFailed;
    }
    return Result::Written;
}
