/*
 * Checks how CaseGalleryModel treats case bundles on disk: which ones it can read, when a
 * signature file replaces decoding, how a bundle moves to the backup folder, and how a first run
 * takes over the older shared folder. init() gives each test a new GalleryRoot, which sets the
 * model's static root path, so the path helpers here depend on it having run. A test lays out
 * files by hand, calls a static function or constructs a model, and then compares return values,
 * rows and the files left behind. A function ending in _data fills the table that its namesake
 * reads with QFETCH.
 */
#include "GalleryFixture.h"
#include "gallery/CaseGalleryModel.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <optional>

using namespace galleryfixture;

namespace {

// Returned without a trailing slash, so callers add their own before a file name. The root is read
// on every call and therefore follows the GalleryRoot of the running test.
QString bundlePath(const QString &caseId)
{
    return CaseGalleryModel::rootPath() + u'/' + caseId;
}

// Writes through the real storage provider, so the file holds a frame that validateBundle() can
// decode. The write runs as a future: without the wait, a test could look at the bundle before the
// file is there.
bool writeCaseInfo(const QString &caseId, const QString &firstName)
{
    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(bundlePath(caseId) + u'/');
    QFuture<void> written = provider->writeCaseMetaData({{QStringLiteral("firstName"), firstName}});
    written.waitForFinished();
    return QFileInfo::exists(bundlePath(caseId) + QStringLiteral("/caseInfo.dat"));
}

// A missing signature file and an empty one both come back as an empty array, because readAll()
// returns no bytes when it can't open the file.
QByteArray signatureFile(const QString &caseId)
{
    return readAll(CaseGalleryModel::metadataCachePath(caseId));
}

// The name the signature file holds, before its size and time.
QString signedName(const QString &caseId)
{
    // Takes the text before the first colon: "caseInfo.dat:120" gives "caseInfo.dat", and an empty
    // signature gives an empty name.
    return QString::fromUtf8(signatureFile(caseId)).section(u':', 0, 0);
}

// The pattern matches folder names in braces, the form of the case ids, so a folder such as backup
// is left out. The result is sorted by name, and a list compared with it has to be sorted as well.
QStringList bundlesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("{*}")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestCaseGalleryBundles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void validateBundle_data();
    void validateBundle();
    void unchangedBundleIsAnsweredFromItsSignature();
    void rewrittenCaseInformationIsDecodedAgain();
    void loadCountsValidatedCachedAndUnreadableBundles();
    void moveBundleToBackup_data();
    void moveBundleToBackup();
    void firstRunMovesTheSharedGallery_data();
    void firstRunMovesTheSharedGallery();

private:
    // Optional so that init() can build a root and cleanup() can destroy it around each data row,
    // which also removes its temporary folder.
    std::optional<GalleryRoot> m_root;
};

void TestCaseGalleryBundles::init()
{
    m_root.emplace();
}

void TestCaseGalleryBundles::cleanup()
{
    m_root.reset();
}

// The bundle column selects what the test lays out. signedFile is the name expected in the
// signature file afterwards, empty where no case information was decoded, even if the bundle
// counts as readable.
void TestCaseGalleryBundles::validateBundle_data()
{
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("signedFile");

    QTest::newRow("case information") << "caseInfo.dat" << true << "caseInfo.dat";
    QTest::newRow("only the old temporary case information") << "caseInfo.json.temp" << true
                                                              << "caseInfo.json.temp";
    QTest::newRow("undecodable case information") << "garbage" << false << "";
    // The text after the space is what the test writes into the marker file, here "12"; the row
    // with "x" puts a non-number in the same place.
    QTest::newRow("photos, synchronised to 12") << "last_seq 12" << true << "";
    QTest::newRow("photos, never synchronised") << "photos" << false << "";
    QTest::newRow("photos, position not a number") << "last_seq x" << false << "";
    QTest::newRow("no bundle folder") << "none" << false << "";
}

void TestCaseGalleryBundles::validateBundle()
{
    QFETCH(QString, bundle);
    QFETCH(bool, readable);
    QFETCH(QString, signedFile);

    const QString folder = bundlePath(caseA);
    // Every row but "none" gets the photos folder, so the rows without case information differ
    // from each other only in the marker.
    if (bundle != u"none")
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/photos")));
    if (bundle == u"caseInfo.dat")
        QVERIFY(writeCaseInfo(caseA, QStringLiteral("Ann")));
    else if (bundle == u"caseInfo.json.temp")
        QVERIFY(writeAll(folder + u'/' + bundle, R"({"firstName": "Ann"})"));
    else if (bundle == u"garbage")
        QVERIFY(writeAll(folder + QStringLiteral("/caseInfo.dat"), "not a case information frame"));
    else if (bundle.startsWith(u"last_seq")) {
        // writeAll() does not create folders, so the marker's own folder is made first.
        const QString marker = CaseAssetSynchronizer::lastSeqMarkerPath(CaseGalleryModel::rootPath(), caseA);
        QVERIFY(QDir().mkpath(QFileInfo(marker).absolutePath()));
        QVERIFY(writeAll(marker, bundle.section(u' ', 1).toUtf8()));
    }

    // Starts as true so that the check below proves validateBundle() stored false, and did not
    // just leave the variable alone.
    bool fromCache = true;
    QCOMPARE(CaseGalleryModel::validateBundle(caseA, &fromCache), readable);

    QVERIFY(!fromCache);
    QCOMPARE(signedName(caseA), signedFile);
}

// The first call decodes the file and writes the signature; the second must answer from that
// signature alone.
void TestCaseGalleryBundles::unchangedBundleIsAnsweredFromItsSignature()
{
    QVERIFY(writeCaseInfo(caseA, QStringLiteral("Ann")));
    bool fromCache = true;
    QVERIFY(CaseGalleryModel::validateBundle(caseA, &fromCache));
    QVERIFY(!fromCache);
    const QFileInfo caseInfo(bundlePath(caseA) + QStringLiteral("/caseInfo.dat"));
    QCOMPARE(QString::fromUtf8(signatureFile(caseA)), CaseGalleryModel::metadataSignature(caseInfo));

    // Trusted without decoding: even a frame that no longer decodes, as long as its name, size
    // and time are the ones signed.
    const QDateTime modified = caseInfo.lastModified();
    // ReadWrite does not truncate, so overwriting exactly file.size() bytes keeps the size. With
    // the old modification time set again, name, size and time match the signature while the
    // content no longer decodes.
    QFile file(caseInfo.filePath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.write(QByteArray(file.size(), 'x')) == file.size());
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    // fromCache is false from the first call, so true here can only come from this one.
    QVERIFY(CaseGalleryModel::validateBundle(caseA, &fromCache));
    QVERIFY(fromCache);
}

void TestCaseGalleryBundles::rewrittenCaseInformationIsDecodedAgain()
{
    QVERIFY(writeCaseInfo(caseA, QStringLiteral("Ann")));
    QVERIFY(CaseGalleryModel::validateBundle(caseA));
    const QByteArray firstSignature = signatureFile(caseA);

    // A longer name can change the size of the file, so the signature need not rely on the two
    // writes getting different times.
    QVERIFY(writeCaseInfo(caseA, QStringLiteral("Annabelle Josephine")));
    bool fromCache = true;
    QVERIFY(CaseGalleryModel::validateBundle(caseA, &fromCache));

    QVERIFY(!fromCache);
    const QFileInfo caseInfo(bundlePath(caseA) + QStringLiteral("/caseInfo.dat"));
    QCOMPARE(QString::fromUtf8(signatureFile(caseA)), CaseGalleryModel::metadataSignature(caseInfo));
    QVERIFY(signatureFile(caseA) != firstSignature);
}

// Of four listed cases, A is decoded during the load, B is answered from its signature, C has an
// empty folder and is unreadable, and the fourth has no folder at all. That gives 3 bundles, 1
// from cache and 1 unreadable, and the fourth case gets no row.
void TestCaseGalleryBundles::loadCountsValidatedCachedAndUnreadableBundles()
{
    QVERIFY(writeCaseInfo(caseA, QStringLiteral("Ann")));
    QVERIFY(writeCaseInfo(caseB, QStringLiteral("Bea")));
    // Signs B ahead of the load, which makes it the one bundle from cache.
    QVERIFY(CaseGalleryModel::validateBundle(caseB));
    QVERIFY(QDir().mkpath(bundlePath(caseC)));
    const QString missing = QUuid::createUuid().toString();
    QVERIFY(writeAll(CaseGalleryModel::galleryFilePath(),
                     galleryJson({entry(caseA), entry(caseB), entry(caseC), entry(missing)})));

    // Expected messages have to be registered before the model is constructed, since the
    // constructor does the loading. QTest fails the test if one of them does not appear. The id is
    // escaped because braces have a meaning in regular expressions.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Local bundle for case \"")
                                                          + QRegularExpression::escape(caseC)
                                                          + QStringLiteral("\" is unreadable$")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
                                         R"(^Validated 3 local case bundles \( 1 from cache, 1 unreadable\) in \d+ ms$)")));
    const CaseGalleryModel model;

    // An unreadable bundle keeps its row until the cloud list settles it.
    QCOMPARE(rowIds(model), (QStringList{caseA, caseB, caseC}));
}

// moved is the expected return value. It is true without a bundle too: having nothing to move
// counts as success.
void TestCaseGalleryBundles::moveBundleToBackup_data()
{
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<bool>("olderBackup");
    QTest::addColumn<bool>("backupBlocked");
    QTest::addColumn<bool>("moved");

    QTest::newRow("no bundle") << false << false << false << true;
    QTest::newRow("bundle") << true << false << false << true;
    QTest::newRow("older backup of the case") << true << true << false << true;
    QTest::newRow("backup folder cannot be made") << true << false << true << false;
}

void TestCaseGalleryBundles::moveBundleToBackup()
{
    QFETCH(bool, bundle);
    QFETCH(bool, olderBackup);
    QFETCH(bool, backupBlocked);
    QFETCH(bool, moved);

    const QString backup = m_root->path(QStringLiteral("backup/") + caseA);
    if (bundle) {
        QVERIFY(QDir().mkpath(bundlePath(caseA)));
        QVERIFY(writeAll(bundlePath(caseA) + QStringLiteral("/new.jpg"), "new"));
    }
    if (olderBackup) {
        QVERIFY(QDir().mkpath(backup));
        QVERIFY(writeAll(backup + QStringLiteral("/old.jpg"), "old"));
    }
    // A plain file named backup occupies the place of the folder, so the folder can't be created
    // and the move has to fail.
    if (backupBlocked) {
        QVERIFY(writeAll(m_root->path(QStringLiteral("backup")), "a file where the folder goes"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to move unreadable case bundle")));
    }

    QCOMPARE(CaseGalleryModel::moveBundleToBackup(caseA), moved);

    // The bundle stays in place only if the move failed. In the blocked row bundle is true and
    // moved is false, so it must still exist, and new.jpg must not be in the backup.
    QCOMPARE(CaseGalleryModel::bundleExists(caseA), bundle && !moved);
    QCOMPARE(QFileInfo::exists(backup + QStringLiteral("/new.jpg")), bundle && moved);
    // An older backup of the same case is replaced, not merged with the new one.
    QVERIFY(!QFileInfo::exists(backup + QStringLiteral("/old.jpg")));
}

// ownerOfC is written as the owner_uid of C; "ada-uid" is also the last part of GalleryRoot's
// path. movedBundles may be in any order because the test sorts it, while rows follows the order
// of the gallery file.
void TestCaseGalleryBundles::firstRunMovesTheSharedGallery_data()
{
    QTest::addColumn<QString>("ownerOfC");
    QTest::addColumn<QStringList>("movedBundles");
    QTest::addColumn<QStringList>("rows");

    const QString caseD = QStringLiteral("{d4d4d4d4-0000-4000-8000-000000000004}");
    // C is listed; D, from the old backup folder, is not.
    QTest::newRow("every bundle the user's") << "ada-uid" << QStringList{caseB, caseC, caseA, caseD}
                                             << QStringList{caseA, caseB, caseC};
    QTest::newRow("no owner named") << "" << QStringList{caseB, caseC, caseA, caseD}
                                    << QStringList{caseA, caseB, caseC};
    // D still moves although no entry names its owner; only C, listed for someone else, stays.
    QTest::newRow("a bundle listed for another owner") << "bob-uid" << QStringList{caseB, caseA, caseD}
                                                       << QStringList{caseA, caseB};
}

void TestCaseGalleryBundles::firstRunMovesTheSharedGallery()
{
    QFETCH(QString, ownerOfC);
    QFETCH(QStringList, movedBundles);
    QFETCH(QStringList, rows);

    const QString caseD = QStringLiteral("{d4d4d4d4-0000-4000-8000-000000000004}");
    // On platforms that honour XDG_DATA_HOME this lies inside the temporary folder. The check
    // below stops the test before it writes anything if the location is elsewhere.
    const QString oldFolder = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0);
    QVERIFY(oldFolder.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    const QDir old(oldFolder);
    const auto owned = [](const QString &id, const QString &owner) {
        return entry(id, QString(), {{QStringLiteral("owner_uid"), owner}});
    };
    const QByteArray gallery = galleryJson({owned(caseA, QStringLiteral("ada-uid")), owned(caseB, QString()),
                                            owned(caseC, ownerOfC)});
    // Differs from the main gallery file, so the comparisons below can tell which of the two ended
    // up where.
    const QByteArray temporary = galleryJson({owned(caseA, QStringLiteral("ada-uid"))});
    QVERIFY(old.mkpath(QStringLiteral("backup/") + caseD + QStringLiteral("/photos")));
    for (const QString &id : {caseA, caseB, caseC})
        QVERIFY(old.mkpath(id + QStringLiteral("/photos")));
    QVERIFY(writeAll(old.filePath(QStringLiteral("caseGallery.json")), gallery));
    QVERIFY(writeAll(old.filePath(QStringLiteral("caseGallery.json~")), temporary));
    // GalleryRoot has already created the root folder. It is removed so that the constructor finds
    // none, as on a first run.
    QVERIFY(QDir(CaseGalleryModel::rootPath()).removeRecursively());

    const CaseGalleryModel model;

    const QString root = CaseGalleryModel::rootPath();
    // bundlesIn() sorts by name, so the ids given as B, C, A, D become B, A, C, D.
    movedBundles.sort();
    QCOMPARE(bundlesIn(root), movedBundles);
    QVERIFY(!QFileInfo::exists(m_root->path(QStringLiteral("backup"))));
    // The file is taken over byte for byte. In the row with another owner it still contains the
    // entry of C, although the model shows no row for it.
    QCOMPARE(readAll(CaseGalleryModel::galleryFilePath()), gallery);
    QCOMPARE(readAll(CaseGalleryModel::galleryBackupFilePath()), temporary);
    QCOMPARE(rowIds(model), rows);

    // What another account's bundles need stays behind for that account, and only that.
    const bool leftBehind = ownerOfC == u"bob-uid";
    QCOMPARE(bundlesIn(oldFolder), leftBehind ? QStringList{caseC} : QStringList());
    // Holds in every row: D leaves the old backup folder even when C stays behind.
    QVERIFY(bundlesIn(old.filePath(QStringLiteral("backup"))).isEmpty());
    QCOMPARE(old.exists(QStringLiteral("caseGallery.json")), leftBehind);
    QCOMPARE(old.exists(QStringLiteral("caseGallery.json~")), leftBehind);
}

QTEST_GUILESS_MAIN(TestCaseGalleryBundles)
#include "tst_casegallerybundles.moc"
