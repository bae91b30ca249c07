/*
 * Exercises how CaseGalleryModel reads and writes the gallery file and the temporary file beside
 * it, using real files on disk. The tests put JSON and case bundles in place first, because the
 * model loads while it is constructed, and then compare rows, role values or the exact bytes
 * saved. Where a save is involved, the model usually goes out of scope before the file is read
 * back, since its destruction waits for the save. Two guard classes lower a process limit for
 * their lifetime so that a save meets a failure midway. A fresh GalleryRoot is set up before and
 * dropped after each run of a test function.
 */
#include "GalleryFixture.h"
#include "gallery/AsyncStorageWorker.h"
#include "gallery/CaseGalleryModel.h"

#include <QDateTime>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using namespace galleryfixture;

namespace {

// Name under the gallery root where an unparsable gallery file is expected to end up; the loading
// test also checks that it is absent in the other cases.
const QString unreadableName = QStringLiteral("caseGallery.json.unreadable");

// QDateTime compares by instant, so this local-time value equals one parsed from UTC text.
QDateTime at(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds);
}

// Limits the size of every file this process writes, as a full disk would, while it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process; once ignored, a write past the limit fails with an
        // error that the saving code can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limited = m_previous;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without privileges.
        limited.rlim_cur = bytes;
        m_applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }
    // Lets a test stop when the limit could not be set, instead of passing without having met the
    // failure.
    bool applied() const { return m_applied; }

private:
    rlimit m_previous{};
    bool m_applied = false;
};

// Lets this process hold only one more open file at a time while it lives: a save that needs a
// second one stops there, as a crash would stop it.
class OneMoreOpenFile
{
public:
    OneMoreOpenFile()
    {
        getrlimit(RLIMIT_NOFILE, &m_previous);
        // Descriptors are handed out lowest first: the free one found here is the only one left.
        const int lowestFree = ::open("/dev/null", O_RDONLY);
        // With no descriptor to measure, no limit is set and applied() stays false.
        if (lowestFree < 0)
            return;
        ::close(lowestFree);
        rlimit limited = m_previous;
        // The limit is one above the highest descriptor number allowed. If the lowest free one is
        // 9, the limit becomes 10: the next open gets 9, and another open while 9 is held fails.
        limited.rlim_cur = rlim_t(lowestFree) + 1;
        m_applied = setrlimit(RLIMIT_NOFILE, &limited) == 0;
    }
    ~OneMoreOpenFile() { setrlimit(RLIMIT_NOFILE, &m_previous); }
    bool applied() const { return m_applied; }

private:
    rlimit m_previous{};
    bool m_applied = false;
};

} // namespace

// Qt Test runs the private slots as tests, feeding each from the slot of the same name ending in
// _data where there is one. init() and cleanup() run around every data row, not just once per
// function.
class TestCaseGalleryFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadsTheListedBundles_data();
    void loadsTheListedBundles();
    void readsEachKeyWithItsFallBack_data();
    void readsEachKeyWithItsFallBack();
    void savesTheStoredForm_data();
    void savesTheStoredForm();
    void saveAskedWhileSavingIsWritten_data();
    void saveAskedWhileSavingIsWritten();
    void shortWriteKeepsTheGoodFile();
    void cutShortSaveLeavesAGalleryFile();
    void olderTemporaryFileGivesWayToTheSavedFile();

private:
    // Optional so that the root can be built and torn down for each data row; it holds a value
    // whenever a test body runs.
    std::optional<GalleryRoot> m_root;
};

void TestCaseGalleryFile::init()
{
    m_root.emplace();
}

void TestCaseGalleryFile::cleanup()
{
    m_root.reset();
}

// An empty byte array in the gallery or backup column means that the file is not created at all.
// The bundles column lists the cases that exist on disk, and keptUnreadable tells whether the
// gallery file should be set aside under its other name.
void TestCaseGalleryFile::loadsTheListedBundles_data()
{
    QTest::addColumn<QByteArray>("gallery");
    QTest::addColumn<QByteArray>("backup");
    QTest::addColumn<QStringList>("bundles");
    QTest::addColumn<QStringList>("expectedRows");
    QTest::addColumn<bool>("keptUnreadable");

    const QByteArray ab = galleryJson({entry(caseA), entry(caseB)});
    const QByteArray noFile;
    const QStringList all{caseA, caseB, caseC};

    QTest::newRow("neither file") << noFile << noFile << all << QStringList() << false;
    QTest::newRow("only the temporary file") << noFile << ab << all << QStringList{caseA, caseB} << false;
    // The temporary file is a fallback, not merged in: caseA and caseB have bundles and are listed
    // there, yet only caseC is expected.
    QTest::newRow("gallery file before the temporary file")
        << galleryJson({entry(caseC)}) << ab << all << QStringList{caseC} << false;
    // Three entries give two rows, with caseA keeping its first position. Only ids are compared,
    // so this row does not pin which of the two names is kept.
    QTest::newRow("duplicate id") << galleryJson({entry(caseA, QStringLiteral("first")), entry(caseB),
                                                  entry(caseA, QStringLiteral("second"))})
                                  << noFile << all << QStringList{caseA, caseB} << false;
    // A bad id costs only its own entry: of the four listed, caseA remains.
    QTest::newRow("id missing or not a UUID")
        << galleryJson({entry(caseA), QJsonObject{{QStringLiteral("firstName"), QStringLiteral("Ann")}},
                        entry(QStringLiteral("case-7")), entry(QString())})
        << noFile << all << QStringList{caseA} << false;
    // An entry whose case has no bundle on disk gets no row, so three entries and one bundle give
    // one row.
    QTest::newRow("no bundle") << galleryJson({entry(caseA), entry(caseB), entry(caseC)}) << noFile
                               << QStringList{caseC} << QStringList{caseC} << false;
    // This text parses, but its top level is an object. It yields no rows, yet the file stays
    // under its own name, unlike the cut-off text in the next rows.
    QTest::newRow("not an array") << QJsonDocument(entry(caseA)).toJson() << noFile << all
                                  << QStringList() << false;
    QTest::newRow("unparsable, temporary file read") << QByteArray("[{\"id\": ") << ab << all
                                                     << QStringList{caseA, caseB} << true;
    QTest::newRow("unparsable, no temporary file") << QByteArray("[{\"id\": ") << noFile << all
                                                   << QStringList() << true;
}

void TestCaseGalleryFile::loadsTheListedBundles()
{
    QFETCH(QByteArray, gallery);
    QFETCH(QByteArray, backup);
    QFETCH(QStringList, bundles);
    QFETCH(QStringList, expectedRows);
    QFETCH(bool, keptUnreadable);

    const QString galleryPath = CaseGalleryModel::galleryFilePath();
    const QString backupPath = CaseGalleryModel::galleryBackupFilePath();
    if (!gallery.isEmpty())
        QVERIFY(writeAll(galleryPath, gallery));
    if (!backup.isEmpty())
        QVERIFY(writeAll(backupPath, backup));
    for (const QString &bundle : bundles)
        QVERIFY(makeSyncedBundle(bundle));

    // The rows are compared right after this with no event loop run in between, so loading has to
    // be complete when the constructor returns.
    const CaseGalleryModel model;

    QCOMPARE(rowIds(model), expectedRows);
    QCOMPARE(model.count(), expectedRows.size());
    QVERIFY(model.isReady());
    // Row 0 exists only when rows are expected, and each expected row has a bundle, so it must
    // count as available locally.
    if (!expectedRows.isEmpty())
        QCOMPARE(model.data(model.index(0), CaseGalleryModel::IsAvailableLocallyRole), QVariant(true));
    // Loading writes nothing; an unparsable gallery file is only set aside.
    QCOMPARE(QFile::exists(m_root->path(unreadableName)), keptUnreadable);
    // The bytes must be unchanged wherever the file now lies, so setting it aside must not lose or
    // rewrite its content.
    QCOMPARE(readAll(keptUnreadable ? m_root->path(unreadableName) : galleryPath), gallery);
    // With unparsable text the array is not empty but keptUnreadable is true, so nothing may
    // remain under the usual name.
    QCOMPARE(QFile::exists(galleryPath), !gallery.isEmpty() && !keptUnreadable);
    QCOMPARE(readAll(backupPath), backup);
    QCOMPARE(QFile::exists(backupPath), !backup.isEmpty());
}

// Roles are given as plain numbers, so a renumbered role enum fails here even if the rest of the
// code still agrees with itself.
void TestCaseGalleryFile::readsEachKeyWithItsFallBack_data()
{
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    const QString isoDate = QStringLiteral("2023-11-14T22:13:20.123Z");
    // The same instant as the ISO text: 1700000000 seconds after the epoch, plus 123 milliseconds.
    const qint64 isoMilliseconds = 1700000000123;

    QTest::newRow("storageType number 1") << QJsonObject{{"storageType", 1}} << 265 << QVariant(1);
    QTest::newRow("storageType text 1") << QJsonObject{{"storageType", "1"}} << 265 << QVariant(1);
    QTest::newRow("storageType not an integer") << QJsonObject{{"storageType", "cloud"}} << 265 << QVariant(0);
    QTest::newRow("storageType missing") << QJsonObject() << 265 << QVariant(0);
    // An empty lastOpened counts as not given, so the next key is tried instead of yielding an
    // invalid date.
    QTest::newRow("empty lastOpened, ISO lastModifiedDate")
        << QJsonObject{{"lastOpened", ""}, {"lastModifiedDate", isoDate}} << 263 << QVariant(at(isoMilliseconds));
    // With both keys present the result is 1600000000000, not the 1700000000123 of the ISO text.
    QTest::newRow("lastModified before lastModifiedDate")
        << QJsonObject{{"lastModified", qint64(1600000000000)}, {"lastModifiedDate", isoDate}} << 263
        << QVariant(at(1600000000000));
    QTest::newRow("lastOpened decimal text") << QJsonObject{{"lastOpened", "1700000000123"}} << 263
                                             << QVariant(at(isoMilliseconds));
    QTest::newRow("lastOpened number") << QJsonObject{{"lastOpened", qint64(1700000000123)}} << 263
                                       << QVariant(at(isoMilliseconds));
    QTest::newRow("lastOpened missing") << QJsonObject() << 263 << QVariant(QDateTime());
    QTest::newRow("createdAt before created")
        << QJsonObject{{"createdAt", qint64(1500000000000)}, {"created", "1600000000000"}} << 267
        << QVariant(at(1500000000000));
    // With neither createdAt nor created given, the creation date takes the value of lastOpened.
    QTest::newRow("created falls back to lastOpened") << QJsonObject{{"lastOpened", "1700000000123"}} << 267
                                                      << QVariant(at(isoMilliseconds));
    // Both parts are joined by one space; the two rows after this one check that a missing part
    // leaves no stray space.
    QTest::newRow("full name") << QJsonObject{{"firstName", "Ann"}, {"lastName", "Lee"}} << 261
                               << QVariant(QStringLiteral("Ann Lee"));
    QTest::newRow("last name alone") << QJsonObject{{"lastName", "Lee"}} << 261 << QVariant(QStringLiteral("Lee"));
    QTest::newRow("first name alone") << QJsonObject{{"firstName", "Ann"}} << 261 << QVariant(QStringLiteral("Ann"));
    QTest::newRow("no name") << QJsonObject() << 261 << QVariant(QString());
    QTest::newRow("isSampleCase missing") << QJsonObject() << 258 << QVariant(false);
    QTest::newRow("isSampleCase") << QJsonObject{{"isSampleCase", true}} << 258 << QVariant(true);
    QTest::newRow("lastSavedVersion") << QJsonObject{{"lastSavedVersion", "5.1"}} << 264
                                      << QVariant(QStringLiteral("5.1"));
    QTest::newRow("thumbnail missing") << QJsonObject() << 262 << QVariant(QString());
    QTest::newRow("toolTip") << QJsonObject{{"firstName", "Ann"}} << 3 << QVariant(QString());
    QTest::newRow("isSyncing never set") << QJsonObject() << 268 << QVariant(false);
    QTest::newRow("role without a value") << QJsonObject{{"firstName", "Ann"}} << 0 << QVariant();
}

void TestCaseGalleryFile::readsEachKeyWithItsFallBack()
{
    QFETCH(QJsonObject, keys);
    QFETCH(int, role);
    QFETCH(QVariant, expected);

    // The bundle is needed as well as the entry: without it the row would be dropped and there
    // would be nothing to query.
    QVERIFY(writeAll(CaseGalleryModel::galleryFilePath(), galleryJson({entry(caseA, QString(), keys)})));
    QVERIFY(makeSyncedBundle(caseA));

    const CaseGalleryModel model;

    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0), role), expected);
}

// The expected lines are exact, indentation included, with keys in the alphabetical order
// QJsonObject keeps. Dates and storageType are stored as text, while changesSequenceID stays a
// number and the two flags stay booleans.
void TestCaseGalleryFile::savesTheStoredForm_data()
{
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<QByteArrayList>("expectedLines");

    // Keys absent from the input are written with default values, except sampleId, which is left
    // out. An invalid date becomes an empty string, also for created, whose fallback lastOpened is
    // empty here.
    QTest::newRow("invalid dates, no sample id")
        << QJsonObject{{"firstName", "Ann"}, {"lastOpened", ""}}
        << QByteArrayList{"        \"changesSequenceID\": 0,",
                          "        \"confirmedInCloud\": false,",
                          "        \"created\": \"\",",
                          "        \"firstName\": \"Ann\",",
                          "        \"id\": \"" + caseA.toUtf8() + "\",",
                          "        \"isSampleCase\": false,",
                          "        \"lastName\": \"\",",
                          "        \"lastOpened\": \"\",",
                          "        \"lastSavedVersion\": \"\",",
                          "        \"owner_uid\": \"\",",
                          "        \"storageType\": \"0\",",
                          "        \"thumbnail\": \"\""};
    // Input forms are normalised: the number 1700000000123 comes out as text, and createdAt is
    // stored under created. frontalFaceData has no expected line, so it must not survive a save.
    QTest::newRow("every key set")
        << QJsonObject{{"firstName", "Ann"}, {"lastName", "Lee"}, {"owner_uid", "ada-uid"},
                       {"thumbnail", "t.jpg"}, {"lastOpened", qint64(1700000000123)}, {"lastSavedVersion", "5.1"},
                       {"changesSequenceID", 7}, {"storageType", "1"}, {"createdAt", "1600000000000"},
                       {"isSampleCase", true}, {"sampleId", "smile-1"}, {"confirmedInCloud", true},
                       {"frontalFaceData", "face"}}
        << QByteArrayList{"        \"changesSequenceID\": 7,",
                          "        \"confirmedInCloud\": true,",
                          "        \"created\": \"1600000000000\",",
                          "        \"firstName\": \"Ann\",",
                          "        \"id\": \"" + caseA.toUtf8() + "\",",
                          "        \"isSampleCase\": true,",
                          "        \"lastName\": \"Lee\",",
                          "        \"lastOpened\": \"1700000000123\",",
                          "        \"lastSavedVersion\": \"5.1\",",
                          "        \"owner_uid\": \"ada-uid\",",
                          "        \"sampleId\": \"smile-1\",",
                          "        \"storageType\": \"1\",",
                          "        \"thumbnail\": \"t.jpg\""};
}

void TestCaseGalleryFile::savesTheStoredForm()
{
    QFETCH(QJsonObject, keys);
    QFETCH(QByteArrayList, expectedLines);

    QVERIFY(writeAll(CaseGalleryModel::galleryFilePath(), galleryJson({entry(caseA, QString(), keys)})));
    QVERIFY(makeSyncedBundle(caseA));
    {
        CaseGalleryModel model;
        model.save();
    }

    const QByteArray expected = "[\n    {\n" + expectedLines.join('\n') + "\n    }\n]\n";
    QCOMPARE(readAll(CaseGalleryModel::galleryFilePath()), expected);
    // Once the save is finished no temporary file may remain.
    QVERIFY(!QFile::exists(CaseGalleryModel::galleryBackupFilePath()));
}

void TestCaseGalleryFile::saveAskedWhileSavingIsWritten_data()
{
    QTest::addColumn<bool>("quitAtOnce");

    QTest::newRow("written once the running save reports") << false;
    QTest::newRow("written when the model goes") << true;
}

void TestCaseGalleryFile::saveAskedWhileSavingIsWritten()
{
    QFETCH(bool, quitAtOnce);

    QVERIFY(writeAll(CaseGalleryModel::galleryFilePath(), galleryJson({entry(caseA), entry(caseB)})));
    QVERIFY(makeSyncedBundle(caseA));
    QVERIFY(makeSyncedBundle(caseB));
    auto model = std::make_unique<CaseGalleryModel>();

    // The first save is started and the deletion follows without returning to the event loop.
    // There is no second save() call, so deleteCase() must itself lead to another write. Row 0 is
    // caseA, as rows keep the file's order.
    model->save();
    model->deleteCase(0, true);
    // Destroyed here, the model gets no event loop run in which to hear that the first save is
    // done, so it has to write the pending state before it goes. Otherwise it lives on while the
    // comparison below waits.
    if (quitAtOnce)
        model.reset();

    // Retries while processing events, which lets the first save report and the second one run.
    QTRY_COMPARE(savedIds(), QStringList{caseB});
}

void TestCaseGalleryFile::shortWriteKeepsTheGoodFile()
{
    QVERIFY(writeAll(CaseGalleryModel::galleryFilePath(), galleryJson({entry(caseA, QStringLiteral("Ann"))})));
    QVERIFY(makeSyncedBundle(caseA));
    const QByteArray good = readAll(CaseGalleryModel::galleryFilePath());
    {
        // Declared first, so that it outlives the model's wait for its save.
        std::optional<FileSizeLimit> limit;
        CaseGalleryModel model;
        // A last name of 8000 characters makes the new JSON larger than the 4096 bytes allowed
        // below, so writing it must fail partway.
        QVERIFY(model.setData(model.index(0), QString(8000, u'n'), CaseGalleryModel::LastNameRole));
        // Set only after the starting file is written and loaded. The limit covers the whole
        // process, so it also holds for a write made on another thread.
        limit.emplace(4096);
        QVERIFY(limit->applied());
        model.save();
    }

    QCOMPARE(readAll(CaseGalleryModel::galleryFilePath()), good);
}

// A save that cannot finish what it started must leave a whole gallery file, old or new: the file
// is never removed before its replacement is in place.
void TestCaseGalleryFile::cutShortSaveLeavesAGalleryFile()
{
    // The two documents differ only in the first name, which tells afterwards whether the old or
    // the new file is on disk.
    const QJsonDocument original(QJsonArray{entry(caseA, QStringLiteral("Ann"))});
    const QJsonDocument edited(QJsonArray{entry(caseA, QStringLiteral("Bea"))});
    QVERIFY(writeAll(CaseGalleryModel::galleryFilePath(), original.toJson()));

    // Kept outside the block so that the results are checked after the limit is lifted, when files
    // can be opened freely again.
    bool written = false;
    {
        // On this thread: a thread of its own would take a file for its event dispatcher.
        const OneMoreOpenFile limit;
        QVERIFY(limit.applied());
        written = AsyncStorageWorker::write(edited, CaseGalleryModel::galleryFilePath(),
                                            CaseGalleryModel::galleryBackupFilePath());
    }

    // A missing or truncated file parses to a null document, which equals neither of the two.
    const QJsonDocument onDisk = QJsonDocument::fromJson(readAll(CaseGalleryModel::galleryFilePath()));
    QVERIFY2(onDisk == original || onDisk == edited, "the gallery file is gone");
    // Surviving is not enough: one free descriptor must suffice for the save to succeed and put
    // the edited document in place.
    QVERIFY(written);
    QCOMPARE(onDisk, edited);
}

// The temporary file an older version's save left beside the gallery file is stale; left in
// place, it would bring its rows back should the gallery file ever go missing.
void TestCaseGalleryFile::olderTemporaryFileGivesWayToTheSavedFile()
{
    QVERIFY(writeAll(CaseGalleryModel::galleryFilePath(), galleryJson({entry(caseC)})));
    QVERIFY(writeAll(CaseGalleryModel::galleryBackupFilePath(), galleryJson({entry(caseA), entry(caseB)})));
    for (const QString &caseId : {caseA, caseB, caseC})
        QVERIFY(makeSyncedBundle(caseId));
    {
        CaseGalleryModel model;
        // Shows that the rows about to be saved come from the gallery file. All three cases have
        // bundles, so caseA and caseB are absent only because the temporary file was not used.
        QCOMPARE(rowIds(model), QStringList{caseC});
        model.save();
    }

    QCOMPARE(savedIds(), QStringList{caseC});
    QVERIFY(!QFile::exists(CaseGalleryModel::galleryBackupFilePath()));
}

// Runs the tests under a QCoreApplication, which provides an event loop without needing a display.
// The moc include after it is required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestCaseGalleryFile)
#include "tst_casegalleryfile.moc"
