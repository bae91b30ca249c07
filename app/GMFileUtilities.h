#pragma once

#include <QString>

class QIODevice;

// Small helpers on files and folders that several parts of the application share, and the
// one-time move of an old local data folder into the user's roaming data folder.

// The EXIF orientation of a JPEG file (suffix "jpg" or "jpeg" in any case); 0 for other files,
// files without EXIF data and files without the tag. Other files are not opened.
quint16 readJpegExifOrientation(const QString &path);
bool renamePath(const QString &source, const QString &target);
// Moves a stored file that cannot be read to its name followed by ".unreadable", in place of one
// moved there before, so that the next write of the file does not destroy what may still be
// recovered from it. Answers the new path, or empty text, with a warning either way.
QString setUnreadableFileAside(const QString &path);
// Writes everything readable from device into the file, replacing its content; false with a
// warning when the file cannot be opened or written.
bool writeDeviceToFile(const QString &path, QIODevice *device);
// Copies the files and sub-folders of source into target, hidden ones included: a copy that
// stands in for a move must leave nothing behind. With overwrite off, a file that exists in the
// target stays and counts as copied. Stops at the first failure; what was copied until then stays.
bool copyFolderRecursively(const QString &source, const QString &target, bool overwrite);
// Unpacks every entry of the zip archive into targetFolder, which must exist. The archive is
// outside input: when any entry has an absolute name, a name that leaves the folder once cleaned,
// or is a symbolic link, nothing is written and the answer is false. False too when the archive
// or an entry cannot be read or written; what was written until then stays.
bool extractZipInside(const QString &archivePath, const QString &targetFolder);

// The data folders keep their Windows shapes under the home folder:
// <home>/AppData/Local/<organisation>/<application> and <home>/AppData/Roaming/<...>.
QString localAppDataFolder();
QString roamingAppDataFolder();

// Moves the local data folder's content, hidden entries included, into the roaming folder and
// makes the roaming folder the application data folder; true when it is. Qt's cache location and
// the analytics queue files beside it stay where they are when they lie inside the local folder.
bool migrateLocalDataFolder();
// The folder chosen by the migration; empty before it has run. The scene library sees the same
// value.
QString applicationDataFolder();
