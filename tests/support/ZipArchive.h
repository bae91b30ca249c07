#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMetaType>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

// Zip archives made at test time, entry by entry, so that a test can also make the entries
// that no archiving program would.
namespace ziparchive {

struct Entry
{
    // A name ending in "/" is a folder.
    QString name;
    QByteArray content;
    // The entry is marked as a symbolic link whose target is the content.
    bool symbolicLink = false;
};

inline bool write(const QString &path, const QList<Entry> &entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const Entry &entry : entries) {
        QuaZipNewInfo info(entry.name);
        const quint32 mode = entry.symbolicLink ? 0120777 : entry.name.endsWith(u'/') ? 040755 : 0100644;
        info.externalAttr = mode << 16;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info) || file.write(entry.content) != entry.content.size())
            return false;
        file.close();
        if (file.getZipError() != UNZ_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}

inline QByteArray bytes(const QList<Entry> &entries)
{
    const QString path = QDir::temp().filePath(QStringLiteral("ziparchive-%1.zip").arg(quintptr(&entries)));
    QByteArray archive;
    if (write(path, entries)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            archive = file.readAll();
    }
    QFile::remove(path);
    return archive;
}

// The files and folders below folder, named prefix followed by their path inside folder.
inline QList<Entry> entriesOf(const QString &folder, const QString &prefix)
{
    QList<Entry> entries{{prefix, {}}};
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = prefix + QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            entries.append({name + u'/', {}});
        } else {
            QFile file(path);
            entries.append({name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
        }
    }
    return entries;
}

} // namespace ziparchive

Q_DECLARE_METATYPE(ziparchive::Entry)
