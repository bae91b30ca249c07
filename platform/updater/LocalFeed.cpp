/*
 * Serves releases from a folder on disk: it reads the feed's description, copies the package into
 * the download folder and leaves a note there that a later run can find. Both JSON files share one
 * format, so readRelease checks the note as strictly as the feed. Results come back through output
 * parameters, with false and an error text on failure. The note is written only after the package
 * is in place, and a pending release is reported only while its package still exists.
 */
#include "LocalFeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVersionNumber>

namespace updaterlayer {

namespace {

const QString releasesFileName = QStringLiteral("releases.json");
const QString pendingFileName = QStringLiteral("pending.json");

// A version of digits and dots only, such as "3.6.0".
QVersionNumber versionOf(const QString &text)
{
    qsizetype suffixIndex = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffixIndex);
    // Parsing stops at the first character that does not fit: "3.6.0-beta" stops at index 5 of 10,
    // so the whole text is refused with a null version.
    return suffixIndex == text.size() ? version : QVersionNumber();
}

bool isNewerThanProgram(const QVersionNumber &version)
{
    // Segments compare as numbers, so 3.10.0 is newer than 3.9.0, and an equal version is not
    // newer.
    return QVersionNumber::compare(version, versionOf(QCoreApplication::applicationVersion())) > 0;
}

// The package name is read from a file: only a plain name inside the folder is accepted.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool readRelease(const QString &path, Release *release, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1").arg(path);
        return false;
    }
    // Text that is not valid JSON gives an empty object here, which then fails the version check
    // below instead of needing its own error.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const QString version = object.value(QLatin1String("version")).toString();
    const QString package = object.value(QLatin1String("package")).toString();
    // A missing size becomes 0, which download takes as not announced. The sign is checked before
    // the conversion to unsigned, where a negative size would turn into a huge one.
    const qint64 size = object.value(QLatin1String("size")).toInteger(0);
    if (versionOf(version).isNull() || !isPlainFileName(package) || size < 0) {
        *error = QStringLiteral("%1 needs a version, a package file name and a size that is not negative")
                     .arg(path);
        return false;
    }
    *release = {version, quint64(size), object.value(QLatin1String("notes")).toString(), package};
    return true;
}

bool writeRelease(const QString &path, const Release &release)
{
    const QJsonObject object{{QLatin1String("version"), release.version},
                             {QLatin1String("notes"), release.notesMarkdown},
                             {QLatin1String("size"), qint64(release.size)},
                             {QLatin1String("package"), release.fileName}};
    // QSaveFile replaces the file only on commit, so a failed write leaves an earlier note intact.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) >= 0 && file.commit();
}

bool copyWithProgress(QFile &source, QSaveFile &target, const std::function<void(int)> &progress)
{
    const qint64 total = source.size();
    qint64 copied = 0;
    int reported = 0;
    progress(0);
    QByteArray chunk;
    while (!(chunk = source.read(64 * 1024)).isEmpty()) {
        if (target.write(chunk) != chunk.size())
            return false;
        copied += chunk.size();
        // An empty source never enters the loop, so total is not zero here. For 200000 bytes the
        // chunks give 32, 65, 98 and 100.
        const int percent = int(copied * 100 / total);
        // Repeated percentages are dropped, and 100 is held back because download reports it once
        // the note is stored too.
        if (percent != reported && percent < 100) {
            reported = percent;
            progress(percent);
        }
    }
    // A read error also ends the loop, so the byte count tells a full copy from a broken one.
    // Without commit the partial file is discarded and never appears under the package's name.
    return copied == total && target.commit();
}

} // namespace

LocalFeed::LocalFeed(const QString &folder)
    : m_folder(folder)
{
}

bool LocalFeed::isLocalFolder(const QString &feed)
{
    return !feed.isEmpty() && QFileInfo(feed).isDir();
}

QString LocalFeed::downloadFolder()
{
    // This location depends on the organization and application names, so a run with other names
    // does not find the earlier download.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/updates");
}

// On failure the output release is left as it was; only a readable feed sets or empties it.
bool LocalFeed::newerRelease(std::optional<Release> *release, QString *error) const
{
    Release latest;
    if (!readRelease(QDir(m_folder).filePath(releasesFileName), &latest, error))
        return false;
    *release = isNewerThanProgram(versionOf(latest.version)) ? std::optional(latest) : std::nullopt;
    return true;
}

bool LocalFeed::download(const Release &release, const std::function<void(int)> &progress, QString *error) const
{
    // The release comes from the caller, not from readRelease, so its file name is checked again
    // before it becomes part of a path.
    if (!isPlainFileName(release.fileName)) {
        *error = QStringLiteral("The release has no package file name");
        return false;
    }
    QFile source(QDir(m_folder).filePath(release.fileName));
    if (!source.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read the package %1").arg(source.fileName());
        return false;
    }
    // A package of another size than its release announced is cut short or not that release's.
    if (release.size > 0 && quint64(source.size()) != release.size) {
        *error = QStringLiteral("The package %1 holds %2 bytes, not the %3 its release announced")
                     .arg(source.fileName())
                     .arg(source.size())
                     .arg(release.size);
        return false;
    }
    const QDir folder(downloadFolder());
    QSaveFile target(folder.filePath(release.fileName));
    // The order matters: the folder must exist before the target can be opened, and the package is
    // committed before the note that names it.
    if (!folder.mkpath(QStringLiteral(".")) || !target.open(QIODevice::WriteOnly)
        || !copyWithProgress(source, target, progress)
        || !writeRelease(folder.filePath(pendingFileName), release)) {
        *error = QStringLiteral("Cannot store the package in %1").arg(folder.path());
        return false;
    }
    progress(100);
    return true;
}

bool LocalFeed::pendingRelease(std::optional<Release> *release, QString *error)
{
    const QString path = QDir(downloadFolder()).filePath(pendingFileName);
    release->reset();
    // No note means that nothing is pending, which is a success with an empty release.
    if (!QFileInfo::exists(path))
        return true;
    Release pending;
    if (!readRelease(path, &pending, error))
        return false;
    // This text is dropped: a note whose package is gone counts as nothing pending, not as an
    // error. The same holds once the running program has reached the noted version.
    QString missing;
    if (isNewerThanProgram(versionOf(pending.version)) && !downloadedPackage(pending, &missing).isEmpty())
        *release = pending;
    return true;
}

QString LocalFeed::downloadedPackage(const Release &release, QString *error)
{
    const QString path = QDir(downloadFolder()).filePath(release.fileName);
    // The path is returned only for a plain name that leads to an existing file; a folder of that
    // name does not count.
    if (!isPlainFileName(release.fileName) || !QFileInfo(path).isFile()) {
        *error = QStringLiteral("The release %1 has not been downloaded").arg(release.version);
        return {};
    }
    return path;
}

} // namespace updaterlayer
