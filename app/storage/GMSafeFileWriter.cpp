#include "GMSafeFileWriter.h"

#include "GMLogging.h"

#include <QFile>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace {

bool writeAll(QFile &file, const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0)
            return false;
        written += step;
    }
    return file.flush() && ::fsync(file.handle()) == 0;
}

} // namespace

GMSafeFileWriter::Result GMSafeFileWriter::write(const QString &target, const QByteArray &bytes,
                                                 QFileDevice::Permissions permissions)
{
    const QString temporaryPath = target + QLatin1String(temporarySuffix);
    QFile file(temporaryPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Result::OpenFailed;

    // Narrowed before the first byte is written, so the content is never open to more readers.
    bool written = permissions == QFileDevice::Permissions() || file.setPermissions(permissions);
    written = written && writeAll(file, bytes);
    file.close();
    written = written && file.error() == QFileDevice::NoError;

    std::error_code error;
    if (written) {
        std::filesystem::rename(std::filesystem::path(temporaryPath.toStdU16String()),
                                std::filesystem::path(target.toStdU16String()), error);
    }
    if (!written || error) {
        qCDebug(lcGmr) << "Cannot write file" << target
                       << QString::fromStdString(error.message());
        QFile::remove(temporaryPath);
        return Result::WriteFailed;
    }
    return Result::Written;
}
