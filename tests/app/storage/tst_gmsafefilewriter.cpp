/*
 * Checks that a file writer replaces a file completely and syncs the folder after the rename. The
 * program defines its own fsync(), which notes each synced folder and what the watched target held
 * at that moment, then passes the call to the kernel. Each test row clears these notes, names its
 * target, writes, and compares the result, the file and the notes.
 */
#include "storage/GMSafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <mutex>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Guards the three variables below, as fsync() may be called on any thread.
std::mutex syncedMutex;
// What each sync of a folder found there, by the folder's path: the target's content.
QStringList syncedFolders;
QString watchedTarget;
QByteArray targetAtFolderSync;

QString pathOfDescriptor(int fd)
{
    char link[PATH_MAX];
    // Linux shows each open descriptor as a link to its file. readlink() adds no closing zero, so
    // the returned length marks the end.
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof(link) - 1);
    return length > 0 ? QFile::decodeName(QByteArray(link, length)) : QString();
}

} // namespace

// Every sync of this program passes here first, so that the test sees which files and folders
// were synced; the sync itself is the system's.
extern "C" int fsync(int fd)
{
    const QString path = pathOfDescriptor(fd);
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        const std::lock_guard lock(syncedMutex);
        syncedFolders.append(path);
        // The kernel reports a path with its links resolved, so the target's folder is resolved
        // too before comparing.
        if (!watchedTarget.isEmpty() && QFileInfo(QFileInfo(watchedTarget).absolutePath()).canonicalFilePath() == path) {
            QFile target(watchedTarget);
            targetAtFolderSync = target.open(QIODevice::ReadOnly) ? target.readAll() : QByteArray();
        }
    }
    // Calling fsync() by name would end up in this function again.
    return int(::syscall(SYS_fsync, fd));
}

class TestGMSafeFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        const std::lock_guard lock(syncedMutex);
        syncedFolders.clear();
        watchedTarget.clear();
        targetAtFolderSync.clear();
    }

    void write_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("content");

        QTest::newRow("new file") << "case.dat" << false << int(GMSafeFileWriter::Result::Written) << QByteArray("new");
        QTest::newRow("replaced file") << "case.dat" << true << int(GMSafeFileWriter::Result::Written)
                                       << QByteArray("new");
        QTest::newRow("missing folder") << "missing/case.dat" << false << int(GMSafeFileWriter::Result::OpenFailed)
                                        << QByteArray();
    }

    // The folder is synced once the renamed file is in it, so that a power loss cannot undo
    // the rename.
    void write()
    {
        QFETCH(QString, target);
        QFETCH(bool, existing);
        QFETCH(int, result);
        QFETCH(QByteArray, content);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(target);
        if (existing) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        {
            // The lock is released before the write, which calls fsync() and takes the same mutex
            // there.
            const std::lock_guard lock(syncedMutex);
            watchedTarget = path;
        }

        QCOMPARE(int(GMSafeFileWriter::write(path, "new")), result);

        QFile written(path);
        QCOMPARE(written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray(), content);
        // Hidden files count too, so a leftover temporary file would make this 2.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(),
                 content.isEmpty() ? 0 : 1);
        const std::lock_guard lock(syncedMutex);
        const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
        QCOMPARE(syncedFolders.contains(parent), !content.isEmpty());
        // A sync before the rename would have found "old" in the replaced file, or nothing in the
        // new one.
        QCOMPARE(targetAtFolderSync, content);
    }
};

QTEST_GUILESS_MAIN(TestGMSafeFileWriter)
#include "tst_gmsafefilewriter.moc"
