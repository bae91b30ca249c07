/*
 * Tests helpers that copy, rename and save files, move the data folder from the local to the
 * roaming place, read a JPEG's EXIF orientation and unpack zip archives. File trees are written
 * from short text entries and read back as sorted ones, so a test compares a whole folder in one
 * step. The program has two modes: started normally it runs the tests, and started with the
 * migrate argument it does one migration and prints what came of it. The migration tests start
 * this same program again in the second mode, so that each run has its own home folder and begins
 * like a fresh start of the application.
 */
#include "GMExtensionDataPath.h"
#include "GMFileUtilities.h"
#include "render/LibraryGlobals.h"
#include "../support/ZipArchive.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <libexif/exif-data.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Run as a child of this test with this argument, the program migrates the data folder of the
// home folder it was given and prints the result, the data folder the shell and the scene
// library see, the local folder and the roaming folder, one a line.
const char migrateArgument[] = "--migrate";

// The organization and application names as they appear in paths. They have to match the names set
// in migrate(); otherwise the trees written by the migration tests would lie where the child
// process does not look.
const QString appPath = QStringLiteral("Quorvane Ltd/Glimora");

// Writes a tree given as "relative/path=content" entries under root.
void writeTree(const QString &root, const QStringList &entries)
{
    // An empty list creates nothing, not even root. The migration row without a local folder
    // depends on that.
    for (const QString &entry : entries) {
        // The first '=' ends the path, so the content may hold further ones but a path may not.
        const qsizetype split = entry.indexOf(u'=');
        const QString path = root + u'/' + entry.left(split);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // QVERIFY2 returns only from this helper. The test is then marked as failed, but its
        // function goes on with an incomplete tree.
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
        file.write(entry.mid(split + 1).toUtf8());
    }
}

// The files under root as sorted "relative/path=content" entries.
QStringList readTree(const QString &root)
{
    // Only files are listed. An empty folder left behind does not show, and a missing root gives
    // the same empty list as an empty one, so tests that care about a folder itself check it
    // separately.
    QStringList entries;
    // Without QDir::Hidden, dot files and whatever lies in dot folders would be missed, and the
    // rows about hidden entries could not tell a full copy from a partial one.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A file that cannot be read replaces the whole list with one entry naming it, so the
        // comparison fails and shows the path.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("unreadable ") + path};
        entries.append(QDir(root).relativeFilePath(path) + u'=' + QString::fromUtf8(file.readAll()));
    }
    // The iterator promises no order. Sorting goes by character code, and expected lists must be
    // written the same way: '/' comes before letters, so "Glimora/tiles/t1" stands before
    // "Glimoraevents.qmp".
    entries.sort();
    return entries;
}

// A small JPEG whose EXIF block, written with libexif, holds the orientation in the given
// directory and byte order; no EXIF block at all for orientation 0.
QByteArray jpegWithOrientation(quint16 orientation, ExifIfd ifd, ExifByteOrder order)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    if (orientation == 0)
        return jpeg;

    ExifData *data = exif_data_new();
    exif_data_set_byte_order(data, order);
    ExifEntry *entry = exif_entry_new();
    // The entry must belong to a directory of the data before it is initialized, because libexif
    // takes the byte order from there and does nothing for an entry without a parent.
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    // The value has to be stored in the order the block declares. Orientation 6 is 06 00 in Intel
    // order; read as Motorola order it would be 0x0600, which is 1536.
    exif_set_short(entry->data, order, orientation);
    // The directory holds its own reference, so this gives up only the one from exif_entry_new(),
    // and the entry lives until the data is released.
    exif_entry_unref(entry);
    unsigned char *block = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &block, &size);
    exif_data_unref(data);

    // FF E1 is the JPEG marker of an APP1 segment, the kind that carries EXIF. The block saved by
    // libexif already starts with the "Exif" identifier, so only marker and length are added here.
    QByteArray segment("\xFF\xE1", 2);
    // The length is written high byte first and counts its own two bytes but not the marker. A
    // block of 300 bytes gives 302, written as 01 2E.
    segment.append(char((size + 2) >> 8)).append(char((size + 2) & 0xFF));
    segment.append(reinterpret_cast<const char *>(block), qsizetype(size));
    // The block was allocated by libexif with the C allocator and belongs to the caller, so it is
    // freed with free() once its bytes are copied.
    std::free(block);
    // Offset 2 is just behind the start-of-image marker FF D8, which must stay first in the file.
    return jpeg.insert(2, segment);
}

// What one child process reported. A child that did not finish or exited with an error leaves the
// defaults, false and empty folders, so a test expecting failure has to check a folder too, or a
// crash would look like a refused migration.
struct MigrationRun
{
    bool result = false;
    QString dataFolder;
    QString libraryDataFolder;
    QString localFolder;
    QString roamingFolder;
};

MigrationRun runMigration(const QString &home, const QString &cacheHome)
{
    // The changes go into the child's environment only. XDG_DATA_HOME must be replaced here
    // because main() has already set it in this process, and the child would otherwise inherit
    // that value.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // The cache folder is chosen by the caller, as one migration row places it inside the very
    // folder that is to be moved.
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    environment.insert(QStringLiteral("TMPDIR"), home);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(migrateArgument)});
    MigrationRun run;
    // The child has a minute to finish. If the wait runs out, the destructor of QProcess kills it
    // on return.
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return run;
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
    // value() gives an empty string for a line that is not there, so short output leads to a
    // failed comparison and not to an access out of range.
    run.result = lines.value(0) == u"true";
    run.dataFolder = lines.value(1);
    run.libraryDataFolder = lines.value(2);
    run.localFolder = lines.value(3);
    run.roamingFolder = lines.value(4);
    return run;
}

int migrate(int argc, char *argv[])
{
    // The names are part of the data folder's path, so they are set before anything asks for it.
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane Ltd"));
    QCoreApplication::setApplicationName(QStringLiteral("Glimora"));
    QCoreApplication app(argc, argv);
    // This has to come before the folders are printed, because the data folder depends on the
    // outcome: the roaming folder after a success, the local one after a failure.
    const bool result = migrateLocalDataFolder();
    std::printf("%s\n%s\n%s\n%s\n%s\n", result ? "true" : "false",
                qPrintable(applicationDataFolder()),
                qPrintable(LibVellum::applicationDataFolder()), qPrintable(localAppDataFolder()),
                qPrintable(roamingAppDataFolder()));
    return 0;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with "_data" adds. The
// class is declared in a source file, so its moc output is included at the end.
class TestGmFileUtilities : public QObject
{
    Q_OBJECT

private slots:
    void copyFolderRecursively_data();
    void copyFolderRecursively();
    void copyStopsAtAFileThatCannotBeCopied();
    void migration_data();
    void migration();
    void failedMigrationIsTriedAgainAtTheNextStart();
    void readJpegExifOrientation_data();
    void readJpegExifOrientation();
    void writeDeviceToFileReplacesContent();
    void writeDeviceToFileWarnsWhenItCannotOpen();
    void writeDeviceToFileReportsAFullDisk();
    void renamePathMovesFolders();
    void extractZipInside_data();
    void extractZipInside();
    void extractZipInsideRefusesWhatIsNoArchive();
    void extensionDataPathLiesInTheDataLocation();
};

void TestGmFileUtilities::copyFolderRecursively_data()
{
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QStringList>("expected");

    // The same source serves three rows. Only what already lies in the target and the overwrite
    // flag differ, so a changed result can be traced to one of the two.
    const QStringList nested{"a.txt=new a", "sub/b.txt=new b", "sub/deeper/c.txt=new c"};
    QTest::newRow("into empty target")
        << nested << QStringList() << false
        << QStringList{"a.txt=new a", "sub/b.txt=new b", "sub/deeper/c.txt=new c"};
    QTest::newRow("overwrite on replaces")
        << nested << QStringList{"sub/b.txt=old b", "other.txt=kept"} << true
        << QStringList{"a.txt=new a", "other.txt=kept", "sub/b.txt=new b",
                       "sub/deeper/c.txt=new c"};
    // Only sub/b.txt exists on both sides, so it alone keeps its old content. The files missing in
    // the target are copied all the same, and other.txt, unknown to the source, is left in place.
    QTest::newRow("overwrite off keeps")
        << nested << QStringList{"sub/b.txt=old b", "other.txt=kept"} << false
        << QStringList{"a.txt=new a", "other.txt=kept", "sub/b.txt=old b",
                       "sub/deeper/c.txt=new c"};
    QTest::newRow("hidden files and folders come along")
        << QStringList{".hidden=h", "shown=s", ".sync/marker=m", "sub/.inner=i"} << QStringList() << false
        << QStringList{".hidden=h", ".sync/marker=m", "shown=s", "sub/.inner=i"};
}

void TestGmFileUtilities::copyFolderRecursively()
{
    QFETCH(QStringList, source);
    QFETCH(QStringList, target);
    QFETCH(bool, overwrite);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    const QString sourceFolder = dir.filePath(QStringLiteral("source"));
    const QString targetFolder = dir.filePath(QStringLiteral("target"));
    writeTree(sourceFolder, source);
    // The target list may be empty, in which case writeTree() would not create the folder.
    QDir().mkpath(targetFolder);
    writeTree(targetFolder, target);

    // The leading '::' is needed here and in later tests: inside the class the plain name means
    // the test slot, which takes no arguments.
    QVERIFY(::copyFolderRecursively(sourceFolder, targetFolder, overwrite));
    QCOMPARE(readTree(targetFolder), expected);
}

void TestGmFileUtilities::copyStopsAtAFileThatCannotBeCopied()
{
    QTemporaryDir dir;
    const QString sourceFolder = dir.filePath(QStringLiteral("source"));
    const QString targetFolder = dir.filePath(QStringLiteral("target"));
    writeTree(sourceFolder, {"a.txt=a", "sub/b.txt=b"});
    // A folder where the file should go cannot be replaced by it.
    writeTree(targetFolder, {"a.txt/inside=blocker"});

    // The target afterwards holds nothing but the blocker. That sub/b.txt is missing shows that
    // copying ended at a.txt and did not go on with the subfolder.
    QVERIFY(!::copyFolderRecursively(sourceFolder, targetFolder, true));
    QCOMPARE(readTree(targetFolder), QStringList{"a.txt/inside=blocker"});
    // Without overwriting, the folder counts as the copied file.
    QVERIFY(::copyFolderRecursively(sourceFolder, targetFolder, false));
    QCOMPARE(readTree(targetFolder), (QStringList{"a.txt/inside=blocker", "sub/b.txt=b"}));
}

void TestGmFileUtilities::migration_data()
{
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("roaming");
    QTest::addColumn<bool>("cacheInLocal");
    QTest::addColumn<QStringList>("localAfter");
    QTest::addColumn<QStringList>("roamingAfter");

    QTest::newRow("no local folder") << QStringList() << QStringList() << false << QStringList()
                                     << QStringList();
    // settings.ini exists on both sides and the local one wins, while the case known only to the
    // roaming folder stays. Folders are merged, not replaced as a whole.
    QTest::newRow("nested folders replace roaming files")
        << QStringList{"settings.ini=local", "cases/one/scene.json=s1", "cases/one/photos/p.jpg=p"}
        << QStringList{"settings.ini=roaming", "cases/two/scene.json=s2"} << false
        << QStringList()
        << QStringList{"cases/one/photos/p.jpg=p", "cases/one/scene.json=s1",
                       "cases/two/scene.json=s2", "settings.ini=local"};
    QTest::newRow("hidden entries move too")
        << QStringList{".keep=k", ".hidden/inner.txt=i", "shown=s"} << QStringList() << false
        << QStringList() << QStringList{".hidden/inner.txt=i", ".keep=k", "shown=s"};
    // The cache home is <local>/cachehome, so Qt's cache location is
    // <local>/cachehome/Quorvane Ltd/Glimora with the queue files beside it.
    QTest::newRow("cache location inside the local folder stays")
        << QStringList{"settings.ini=local", "cachehome/" + appPath + "/tiles/t1=tile",
                       "cachehome/Quorvane Ltd/Glimoraevents.qmp=events",
                       "cachehome/Quorvane Ltd/Glimoraprofiles.qmp=profiles",
                       "cachehome/Quorvane Ltd/other.txt=other"}
        << QStringList() << true
        << QStringList{"cachehome/Quorvane Ltd/Glimora/tiles/t1=tile",
                       "cachehome/Quorvane Ltd/Glimoraevents.qmp=events",
                       "cachehome/Quorvane Ltd/Glimoraprofiles.qmp=profiles"}
        << QStringList{"cachehome/Quorvane Ltd/other.txt=other", "settings.ini=local"};
}

void TestGmFileUtilities::migration()
{
    QFETCH(QStringList, local);
    QFETCH(QStringList, roaming);
    QFETCH(bool, cacheInLocal);
    QFETCH(QStringList, localAfter);
    QFETCH(QStringList, roamingAfter);

    QTemporaryDir home;
    const QString localFolder = home.filePath(QStringLiteral("AppData/Local/") + appPath);
    const QString roamingFolder = home.filePath(QStringLiteral("AppData/Roaming/") + appPath);
    writeTree(localFolder, local);
    writeTree(roamingFolder, roaming);
    const QString cacheHome = cacheInLocal ? localFolder + QStringLiteral("/cachehome")
                                           : home.filePath(QStringLiteral(".cache"));

    // The migration must succeed in each row, also when there is nothing to move or when the cache
    // has to stay behind.
    const MigrationRun run = runMigration(home.path(), cacheHome);
    QVERIFY(run.result);
    QCOMPARE(run.localFolder, localFolder);
    QCOMPARE(run.roamingFolder, roamingFolder);
    QCOMPARE(run.dataFolder, roamingFolder);
    QCOMPARE(run.libraryDataFolder, roamingFolder);
    // The roaming folder exists afterwards even when neither folder was there before.
    QVERIFY(QFileInfo(roamingFolder).isDir());
    // The local folder goes away only when nothing in it had to stay. readTree() cannot show this,
    // as an empty folder and a missing one look alike to it.
    QCOMPARE(QFileInfo::exists(localFolder), !localAfter.isEmpty());
    QCOMPARE(readTree(localFolder), localAfter);
    QCOMPARE(readTree(roamingFolder), roamingAfter);

    // Nothing is left to move at the next start.
    const MigrationRun again = runMigration(home.path(), cacheHome);
    QVERIFY(again.result);
    QCOMPARE(readTree(localFolder), localAfter);
    QCOMPARE(readTree(roamingFolder), roamingAfter);
}

void TestGmFileUtilities::failedMigrationIsTriedAgainAtTheNextStart()
{
    QTemporaryDir home;
    const QString localFolder = home.filePath(QStringLiteral("AppData/Local/") + appPath);
    const QString roamingFolder = home.filePath(QStringLiteral("AppData/Roaming/") + appPath);
    // Kept in sorted order, because the same list is later the expected content, first of the
    // local folder and then of the roaming one.
    const QStringList local{"a.txt=a", "b/c.txt=c"};
    writeTree(localFolder, local);
    // A folder named a.txt stands where the file a.txt has to go, which makes the migration fail.
    writeTree(roamingFolder, {"a.txt/inside=blocker"});
    const QString cacheHome = home.filePath(QStringLiteral(".cache"));

    const MigrationRun failed = runMigration(home.path(), cacheHome);
    QVERIFY(!failed.result);
    // After a failure the program goes on with the local folder, where the data still is complete.
    // The comparison also proves that the child ran to its end, since an unfinished run leaves
    // this empty.
    QCOMPARE(failed.dataFolder, localFolder);
    QCOMPARE(failed.libraryDataFolder, localFolder);
    QCOMPARE(readTree(localFolder), local);

    // With the blocker gone, the second run moves everything, whatever the first one had already
    // copied.
    QVERIFY(QDir(roamingFolder + QStringLiteral("/a.txt")).removeRecursively());
    const MigrationRun next = runMigration(home.path(), cacheHome);
    QVERIFY(next.result);
    QCOMPARE(next.dataFolder, roamingFolder);
    QVERIFY(!QFileInfo::exists(localFolder));
    QCOMPARE(readTree(roamingFolder), local);
}

void TestGmFileUtilities::readJpegExifOrientation_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("orientation");

    QTest::newRow("jpg, Intel order")
        << "photo.jpg" << jpegWithOrientation(6, EXIF_IFD_0, EXIF_BYTE_ORDER_INTEL) << 6;
    QTest::newRow("JPG in capitals, Motorola order")
        << "PHOTO.JPG" << jpegWithOrientation(8, EXIF_IFD_0, EXIF_BYTE_ORDER_MOTOROLA) << 8;
    // The tag usually stands in the main directory; here it is in the EXIF subdirectory and has to
    // be found there as well.
    QTest::newRow("jpeg, tag in the EXIF directory")
        << "photo.jpeg" << jpegWithOrientation(3, EXIF_IFD_EXIF, EXIF_BYTE_ORDER_INTEL) << 3;
    QTest::newRow("no EXIF block")
        << "plain.jpg" << jpegWithOrientation(0, EXIF_IFD_0, EXIF_BYTE_ORDER_INTEL) << 0;
    // The bytes are those of the first row, which gives 6. Only the suffix differs, so the 0 comes
    // from the file name and not from the content.
    QTest::newRow("png suffix is not read")
        << "photo.png" << jpegWithOrientation(6, EXIF_IFD_0, EXIF_BYTE_ORDER_INTEL) << 0;
    QTest::newRow("not an image") << "broken.jpg" << QByteArray("not a jpeg") << 0;
}

void TestGmFileUtilities::readJpegExifOrientation()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, orientation);

    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out the buffered bytes before the file is opened again by its path.
    file.close();

    QCOMPARE(::readJpegExifOrientation(path), quint16(orientation));
    // A missing file gives 0, the same as a picture without the tag.
    QCOMPARE(::readJpegExifOrientation(dir.filePath(QStringLiteral("missing.jpg"))), quint16(0));
}

void TestGmFileUtilities::writeDeviceToFileReplacesContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("download.bin"));
    // The old content is longer on purpose. Written over it without truncating, "new" would leave
    // "newuch longer old content".
    writeTree(dir.path(), {"download.bin=a much longer old content"});
    QByteArray bytes("new");
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));

    QVERIFY(::writeDeviceToFile(path, &device));
    QCOMPARE(readTree(dir.path()), QStringList{"download.bin=new"});
}

void TestGmFileUtilities::writeDeviceToFileWarnsWhenItCannotOpen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/download.bin"));
    QByteArray bytes("data");
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));

    // The path is escaped because characters such as the dot have a meaning in the pattern. An
    // announced warning that never comes fails the test too.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Could not open \"%1\" for writing: \".+\"$")
                                                .arg(QRegularExpression::escape(path))));
    QVERIFY(!::writeDeviceToFile(path, &device));
    // The device has not been read, so its bytes are still there for the caller.
    QCOMPARE(device.pos(), 0);
}

void TestGmFileUtilities::writeDeviceToFileReportsAFullDisk()
{
    // /dev/full can be opened, but writing to it fails as on a full disk. With a buffered file,
    // four bytes fail only when the buffer is flushed, so success may not be reported before that.
    const QString path = QStringLiteral("/dev/full");
    if (!QFileInfo::exists(path))
        QSKIP("This system has no /dev/full");
    QByteArray bytes("data");
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Writing \"/dev/full\" failed: \".+\"$")));
    QVERIFY(!::writeDeviceToFile(path, &device));
}

void TestGmFileUtilities::renamePathMovesFolders()
{
    QTemporaryDir dir;
    writeTree(dir.filePath(QStringLiteral("new-case")), {"scene.json=s"});

    QVERIFY(::renamePath(dir.filePath(QStringLiteral("new-case")), dir.filePath(QStringLiteral("case"))));
    QCOMPARE(readTree(dir.path()), QStringList{"case/scene.json=s"});
    // The folder was moved and not copied: its old path is gone, so renaming it again fails.
    QVERIFY(!::renamePath(dir.filePath(QStringLiteral("new-case")), dir.filePath(QStringLiteral("other"))));
}

void TestGmFileUtilities::extensionDataPathLiesInTheDataLocation()
{
    // XDG_DATA_HOME is the one main() set for this process, so the expected path lies in the
    // temporary home and not in the user's own.
    QCOMPARE(extensionDataPath(),
             qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quorvane Ltd/Glimora/extension_data"));
}

void TestGmFileUtilities::extractZipInside_data()
{
    QTest::addColumn<QList<ziparchive::Entry>>("entries");
    QTest::addColumn<bool>("extracted");
    QTest::addColumn<QStringList>("expected");

    const QList<ziparchive::Entry> good{{QStringLiteral("case/"), {}},
                                        {QStringLiteral("case/a.txt"), "a"},
                                        {QStringLiteral("case/sub/b.txt"), "b"}};
    // Appends one entry to a copy of the good ones. A refused entry then comes last, and an empty
    // result shows that the good files before it were not left behind either.
    const auto with = [&good](const ziparchive::Entry &entry) { return QList<ziparchive::Entry>(good) << entry; };
    QTest::newRow("files and folders") << good << true
                                       << QStringList{"target/case/a.txt=a", "target/case/sub/b.txt=b"};
    // case/sub/../c.txt comes down to case/c.txt, so a ".." alone is no reason to refuse an
    // archive.
    QTest::newRow("dot-dot that stays inside")
        << with({QStringLiteral("case/sub/../c.txt"), "c"}) << true
        << QStringList{"target/case/a.txt=a", "target/case/c.txt=c", "target/case/sub/b.txt=b"};
    QTest::newRow("absolute name") << with({QStringLiteral("/tmp/absolute.txt"), "x"}) << false << QStringList();
    QTest::newRow("parent folder") << with({QStringLiteral("../escape.txt"), "x"}) << false << QStringList();
    // case/../../escape.txt begins inside but comes down to ../escape.txt, one level above the
    // target.
    QTest::newRow("leaves after cleaning")
        << with({QStringLiteral("case/../../escape.txt"), "x"}) << false << QStringList();
    // target-other begins with the name of the target folder, so comparing paths as plain text
    // without a separator would take it for a place inside.
    QTest::newRow("beside the target") << with({QStringLiteral("../target-other/x.txt"), "x"}) << false
                                       << QStringList();
    QTest::newRow("refused entry first")
        << (QList<ziparchive::Entry>{{QStringLiteral("../escape.txt"), "x"}} + good) << false << QStringList();
    QTest::newRow("symbolic link") << with({QStringLiteral("case/link"), "/etc/passwd", true}) << false
                                   << QStringList();
}

void TestGmFileUtilities::extractZipInside()
{
    QFETCH(QList<ziparchive::Entry>, entries);
    QFETCH(bool, extracted);
    QFETCH(QStringList, expected);

    // The archive lies in a folder of its own, so the tree read from root holds only what
    // extraction wrote, including anything that landed beside the target.
    QTemporaryDir archives;
    QTemporaryDir root;
    const QString archive = archives.filePath(QStringLiteral("archive.zip"));
    QVERIFY(ziparchive::write(archive, entries));
    const QString target = root.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));

    QCOMPARE(::extractZipInside(archive, target), extracted);
    // Nothing lands outside the target, nor anywhere when the archive is refused.
    QCOMPARE(readTree(root.path()), expected);
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/case/link")));
    // This path lies outside root, where readTree() cannot see it, so it needs its own check.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/absolute.txt")));
}

void TestGmFileUtilities::extractZipInsideRefusesWhatIsNoArchive()
{
    QTemporaryDir root;
    const QString target = root.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    const QString archive = root.filePath(QStringLiteral("archive.zip"));
    QFile file(archive);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text starts with PK, as zip signatures do, so looking at the first two letters is not
    // enough to refuse it.
    file.write("PK not really a zip");
    file.close();
    QVERIFY(!::extractZipInside(archive, target));
    QVERIFY(!::extractZipInside(root.filePath(QStringLiteral("missing.zip")), target));
}

int main(int argc, char *argv[])
{
    // This must come first. The child has to keep the environment its parent chose, which the
    // lines below would replace, and Qt Test does not know the argument.
    if (argc == 2 && qstrcmp(argv[1], migrateArgument) == 0)
        return migrate(argc, argv);
    // Everything the tests read from the standard locations lies in a folder of their own.
    QTemporaryDir home;
    // Set before the application object and the tests exist, so nothing can ask for a standard
    // location earlier. The folder is declared first and therefore removed last.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane Ltd"));
    QCoreApplication::setApplicationName(QStringLiteral("Glimora"));
    QCoreApplication app(argc, argv);
    TestGmFileUtilities test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gmfileutilities.moc"
