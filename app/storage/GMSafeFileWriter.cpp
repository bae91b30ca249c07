#include "GMSafeFileWriter.h"

#include "GMLogging.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool writeAll(QSaveFile &file, const QByteArray &bytes, QString *reason)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0) {
            *reason = file.errorString();
            return false;
        }
        written += step;
    }
    if (!file.flush()) {
        *reason = file.errorString();
        return false;
    }
    // QSaveFile syncs on commit but does not report a failed sync.
    if (::fsync(file.handle()) != 0) {
        *reason = qt_error_string(errno);
        return false;
    }
    return true;
}

// The rename lives in the folder's entries: until they are on the disk, a power loss can bring
// back the old file, or none. Some file systems cannot sync a folder; the file is written anyway.
void syncFolderOf(const QString &target)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        qCDebug(lcGmr) << "Cannot open the folder to sync it:" << QFile::decodeName(folder);
        return;
    }
    if (::fsync(descriptor) != 0)
        qCDebug(lcGmr) << "Cannot sync the folder:" << QFile::decodeName(folder);
    ::close(descriptor);
}

} // namespace

GMSafeFileWriter::Result GMSafeFileWriter::write(const QString &target, const QByteArray &bytes,
                                                 QFileDevice::Permissions permissions, QString *reason)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason)
            *reason = file.errorString();
        return Result::OpenFailed;
    }

    // Narrowed before the first byte is written, so the content is never open to more readers.
    QString failure;
    const bool written =
        (permissions == QFileDevice::Permissions() || file.setPermissions(permissions))
        && writeAll(file, bytes, &failure) && file.commit();
    if (!written) {
        if (failure.isEmpty())
            failure = file.errorString();
        // Without a commit the temporary file goes with the object.
        qCDebug(lcGmr) << "Cannot write file" << target << failure;
        if (reason)
            *reason = failure;
        return Result::WriteFailed;
    }
    syncFolderOf(target);
    return Result::Written;
}
