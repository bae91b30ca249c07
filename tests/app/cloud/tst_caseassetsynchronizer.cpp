/*
 * Runs the case asset synchroniser against a local cloud backend and checks the case folder, the
 * signals and the change log afterwards. A test seeds the case document, change records and
 * storage objects, lets a SyncRun start the synchroniser from a given sequence number, and
 * compares its outcome as text. Changes and file contents are written as short strings, which the
 * helpers parse into records and bytes. The backend, the app and the gallery root live for the
 * whole suite; init empties the case before each test row, and cleanup undoes gates, faults and
 * the shutdown flag.
 */
#include "../../platform/cloud/CloudTestSupport.h"
#include "CaseProviderFixture.h"
#include "GMShuttingDown.h"
#include "cloud/CaseAssetSynchronizer.h"
#include "cloud/CaseChangeLog.h"
#include "cloud/SyncOutbox.h"
#include "gallery/CaseGalleryModel.h"

#include "firebase/app.h"
#include "firebase/firestore.h"
#include "firebase/storage.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/Faults.h"
#include "localcloud/FileStore.h"
#include "localcloud/HoldGates.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace caseprovidertest;
using cloudtest::drainHandOvers;
using firebase::firestore::FieldValue;
using firebase::firestore::MapFieldValue;
using Record = CaseAssetSynchronizer::CaseChangeRecord;

namespace {

// Stands for a file that can't be opened, both in expected contents and in what localBytes
// returns, so one comparison covers missing files too.
const QString absent = QStringLiteral("<absent>");
// As a scene document's content, it makes replay seed the document without its scene_data field.
const QString noBlob = QStringLiteral("<no blob>");
const QString missingField = QStringLiteral("-");

// Storage objects lie below the user's id, unlike the Firestore documents of casePath, which come
// directly under gmr_cases.
QString remoteBase()
{
    return QStringLiteral("gmr_cases/%1/%2").arg(userId, caseId);
}

QString remotePath(const QString &relativePath)
{
    return localcloud::FileStore::normalize(remoteBase() + u'/' + relativePath);
}

QString changePath(qint64 seq)
{
    // Zero padding to five digits makes the ids sort like the numbers: 9 gives "00009" and 10
    // gives "00010".
    return casePath() + QStringLiteral("/changes/") + QString::asprintf("%05lld", static_cast<long long>(seq));
}

// "seq operation path", where "-" leaves the field out.
Record parseRecord(const QString &line)
{
    // The line needs exactly two separating spaces, so a path in a test row can't contain one. "7
    // upload -" gives sequence 7, the operation "upload" and an empty path.
    const QStringList parts = line.split(u' ');
    return Record{parts.at(2) == missingField ? QString() : parts.at(2), parts.at(0).toInt(), QDateTime(),
                  parts.at(1) == missingField ? QString() : parts.at(1)};
}

QString recordLine(const Record &record)
{
    // Reverses parseRecord for records that have both fields; an empty field is written as
    // nothing, not as "-".
    return QStringLiteral("%1 %2 %3").arg(record.sequence).arg(record.operation, record.path);
}

QByteArray localBytes(const QString &relativePath)
{
    QFile file(caseCacheFolder() + u'/' + relativePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : absent.toUtf8();
}

// Every entry of the case folder, hidden ones included, but the outbox.
QStringList caseFolderEntries()
{
    QStringList entries;
    // Only files are listed, so folders left empty don't show. Hidden files are asked for because
    // a leftover temporary file could be one.
    QDirIterator it(caseCacheFolder(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(caseCacheFolder()).relativeFilePath(it.next());
        if (path != QLatin1StringView("outbox.jsonl"))
            entries.append(path);
    }
    entries.sort();
    return entries;
}

// "path=content" pairs.
QList<std::pair<QString, QByteArray>> pairs(const QStringList &lines)
{
    QList<std::pair<QString, QByteArray>> result;
    for (const QString &line : lines) {
        // The first "=" splits, so the content may hold further ones, and "e.jpg=" means an
        // existing but empty file.
        const qsizetype split = line.indexOf(u'=');
        result.append({line.left(split), line.mid(split + 1).toUtf8()});
    }
    return result;
}

// A synchroniser of the test case with spies on its signals.
class SyncRun
{
public:
    // The spies are attached before a test can call beginSync, so a signal sent during that call
    // is counted as well.
    SyncRun()
        : synchronizer(std::make_unique<CaseAssetSynchronizer>())
        , started(synchronizer.get(), &CaseAssetSynchronizer::syncStarted)
        , finished(synchronizer.get(), &CaseAssetSynchronizer::syncFinished)
        , failed(synchronizer.get(), &CaseAssetSynchronizer::syncFailed)
        , progress(synchronizer.get(), &CaseAssetSynchronizer::syncProgress)
    {
        synchronizer->setLocalFolder(caseCacheFolder());
        synchronizer->setRemoteBasePath(remoteBase());
    }

    // Counts both kinds of end, which lets a test demand exactly one end, or none, for a run.
    int ends() const { return int(finished.count() + failed.count()); }

    // "finished <seq>" or "failed <message>" of the first end signal.
    QString outcome()
    {
        // The macro returns without a value when it fails, which a function returning QString
        // can't do, hence the lambda around it.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ends() > 0, 10000); }();
        if (!finished.isEmpty()) {
            const QList<QVariant> arguments = finished.constFirst();
            // The signal's case id is checked here, so a run that ends under a wrong id fails the
            // comparison of every test that expects "finished" with a number.
            return arguments.at(0).toString() == caseId ? QStringLiteral("finished %1").arg(arguments.at(1).toLongLong())
                                                       : QStringLiteral("finished for another case");
        }
        return QStringLiteral("failed ") + failed.constFirst().at(0).toString();
    }

    // Declared before the spies because members are built in this order and each spy connects to
    // the synchroniser. The spies stay usable, with their counts, after a test resets this
    // pointer.
    std::unique_ptr<CaseAssetSynchronizer> synchronizer;
    QSignalSpy started;
    QSignalSpy finished;
    QSignalSpy failed;
    QSignalSpy progress;
};

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each data row, so rows don't see
// each other's files or documents. A slot ending in _data supplies the rows of the test with the
// same name.
class TestCaseAssetSynchronizer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void joinPath_data();
    void joinPath();
    void compressChanges_data();
    void compressChanges();
    void folderSettings();
    void lastSeqMarker_data();
    void lastSeqMarker();
    void refusesToStart_data();
    void refusesToStart();
    void replay_data();
    void replay();
    void hydrationReplacesTheSceneFileWhole();
    void caseDocumentAndQueryFailures_data();
    void caseDocumentAndQueryFailures();
    void abandonedRunStaysSilent_data();
    void abandonedRunStaysSilent();
    void followsAnotherDevice();

private:
    localcloud::Backend *backend() const { return localcloud::Backend::current(); }
    void seedCase(qint64 changeSeq);
    void seedChanges(const QStringList &lines);
    void putObject(const QString &relativePath, const QByteArray &bytes);
    QStringList appendedChanges(qint64 after) const;

    QTemporaryDir m_root;
    std::unique_ptr<firebase::App> m_app;
    // The same user's second device. The tests act as the first one, and only followsAnotherDevice
    // switches to this one.
    localcloud::Device *m_other = nullptr;
};

void TestCaseAssetSynchronizer::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_other = openTwoDeviceBackend(m_root.filePath(QStringLiteral("backend")), m_app);
    // Set before the tests because data functions such as refusesToStart_data already build their
    // rows from the case folder's path.
    CaseGalleryModel::setRootPath(m_root.filePath(QStringLiteral("gallery")));
}

void TestCaseAssetSynchronizer::init()
{
    // Removing a folder that doesn't exist succeeds, so this also holds before the first test,
    // when no gallery has been made.
    QVERIFY(QDir(CaseGalleryModel::rootPath()).removeRecursively());
    // The folder must exist, since the synchroniser refuses to start without it.
    QVERIFY(QDir().mkpath(caseCacheFolder()));
    backend()->documents().removeTree(casePath());
    backend()->files().removeTree(remotePath(QString()));
}

void TestCaseAssetSynchronizer::cleanup()
{
    // The flag is process-wide: left set, it would make beginSync refuse in the following tests.
    // Cleanup also runs after a failed test, so the reset belongs here and not at a test's end.
    gmShuttingDown().store(false);
    settleCloud();
}

void TestCaseAssetSynchronizer::cleanupTestCase()
{
    // The cloud's work has to end while the app and the backend still exist; the app then goes
    // before the backend it was opened on.
    QVERIFY(localcloud::Backend::waitIdle(10000));
    m_app.reset();
    localcloud::Backend::close();
}

// changeSeq is the number of the newest change. Appended records continue from it: with 3 seeded,
// the replay row about a missing object expects its tombstone under 4.
void TestCaseAssetSynchronizer::seedCase(qint64 changeSeq)
{
    backend()->documents().seed(casePath(), MapFieldValue{{"owner_uid", FieldValue::String(userId.toStdString())},
                                                         {"change_seq", FieldValue::Integer(changeSeq)}});
}

void TestCaseAssetSynchronizer::seedChanges(const QStringList &lines)
{
    for (const QString &line : lines) {
        const Record record = parseRecord(line);
        MapFieldValue fields{{"seq", FieldValue::Integer(record.sequence)},
                             {"timestamp", FieldValue::Timestamp(firebase::Timestamp(1'700'000'000, 500'000'000))}};
        // A "-" in the line leaves the field out of the document altogether, instead of storing an
        // empty string.
        if (!record.path.isEmpty())
            fields.emplace("path", FieldValue::String(record.path.toStdString()));
        if (!record.operation.isEmpty())
            fields.emplace("operation", FieldValue::String(record.operation.toStdString()));
        backend()->documents().seed(changePath(record.sequence), fields);
    }
}

void TestCaseAssetSynchronizer::putObject(const QString &relativePath, const QByteArray &bytes)
{
    // A failed check returns from this helper only; the calling test goes on but is marked as
    // failed.
    QVERIFY(backend()->files().write(remotePath(relativePath), bytes, QStringLiteral("application/octet-stream")));
}

// The change records after a sequence number, as "seq operation path".
QStringList TestCaseAssetSynchronizer::appendedChanges(qint64 after) const
{
    QStringList lines;
    // Reads number by number until a document is missing, so it sees just the unbroken series that
    // follows after. With after at 3 and only change 4 present, it returns one line.
    for (qint64 seq = after + 1;; ++seq) {
        const std::optional<MapFieldValue> change = backend()->documents().document(changePath(seq));
        if (!change)
            return lines;
        lines.append(QStringLiteral("%1 %2 %3")
                         .arg(change->at("seq").integer_value())
                         .arg(QString::fromStdString(change->at("operation").string_value()),
                              QString::fromStdString(change->at("path").string_value())));
    }
}

void TestCaseAssetSynchronizer::joinPath_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("joined");

    QTest::newRow("plain") << "a/b" << "c.jpg" << "a/b/c.jpg";
    // Separators of both kinds are stripped where the parts meet, and a single slash is put in
    // their place.
    QTest::newRow("separators at the seam") << "a/b/\\" << "\\//c.jpg" << "a/b/c.jpg";
    QTest::newRow("inner separators stay") << "a" << "x\\y//c.jpg" << "a/x\\y//c.jpg";
    // A base of nothing but separators counts as empty, and no leading slash is added: "//" and
    // "/c.jpg" give "c.jpg".
    QTest::newRow("empty base") << "//" << "/c.jpg" << "c.jpg";
    QTest::newRow("empty relative") << "a/b/" << "\\" << "a/b";
}

void TestCaseAssetSynchronizer::joinPath()
{
    QFETCH(QString, base);
    QFETCH(QString, relative);
    QFETCH(QString, joined);

    QCOMPARE(CaseAssetSynchronizer::joinPath(base, relative), joined);
}

// The rows fix which record survives for each path. An upload replaces an earlier upload or
// delete, a delete replaces only an upload, and an unknown operation neither replaces nor gives
// way. The survivors stay in the order of their sequence numbers.
void TestCaseAssetSynchronizer::compressChanges_data()
{
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("compressed");

    QTest::newRow("upload then delete leaves the delete") << QStringList{"4 upload A", "5 delete A"}
                                                          << QStringList{"5 delete A"};
    QTest::newRow("delete then upload leaves the upload") << QStringList{"4 delete B", "6 upload B"}
                                                          << QStringList{"6 upload B"};
    // Each record replaces the one before: 3 takes the place of 2, and 9 that of 3.
    QTest::newRow("delete, upload, delete leaves the last delete")
        << QStringList{"2 delete C", "3 upload C", "9 delete C"} << QStringList{"9 delete C"};
    QTest::newRow("upload, delete, upload leaves the last upload")
        << QStringList{"2 upload D", "4 delete D", "6 upload D", "7 upload E"} << QStringList{"6 upload D", "7 upload E"};
    // The upload of A moves behind B because the survivor is record 5, not record 2 with newer
    // contents.
    QTest::newRow("a replacing record takes its own place")
        << QStringList{"2 upload A", "3 upload B", "5 upload A"} << QStringList{"3 upload B", "5 upload A"};
    QTest::newRow("a second delete keeps the first") << QStringList{"2 delete A", "7 delete A", "8 upload B"}
                                                     << QStringList{"2 delete A", "8 upload B"};
    // Neither the kind of separator nor a leading slash is evened out, so these three count as
    // different paths.
    QTest::newRow("paths compare exactly") << QStringList{"2 upload a/x", "3 delete a\\x", "4 delete /a/x"}
                                           << QStringList{"2 upload a/x", "3 delete a\\x", "4 delete /a/x"};
    // Rename keeps A although an upload follows, and move can't displace the upload of B.
    QTest::newRow("an unknown operation holds its path")
        << QStringList{"2 rename A", "3 upload A", "4 upload B", "5 move B"} << QStringList{"2 rename A", "4 upload B"};
    QTest::newRow("operations are case-sensitive") << QStringList{"2 upload A", "3 Delete A"}
                                                   << QStringList{"2 upload A"};
}

void TestCaseAssetSynchronizer::compressChanges()
{
    QFETCH(QStringList, records);
    QFETCH(QStringList, compressed);

    QList<Record> input;
    for (const QString &line : records)
        input.append(parseRecord(line));
    QStringList output;
    for (const Record &record : CaseAssetSynchronizer::compressChanges(input))
        output.append(recordLine(record));
    QCOMPARE(output, compressed);
}

void TestCaseAssetSynchronizer::folderSettings()
{
    CaseAssetSynchronizer synchronizer;
    // Trailing separators must not end up in the case id, which is the folder's last part.
    synchronizer.setLocalFolder(caseCacheFolder() + QStringLiteral("/\\/"));
    QCOMPARE(synchronizer.caseId(), caseId);

    // The remote base path is stored without its outer separators: a download of it succeeds.
    seedCase(1);
    seedChanges({"1 upload a.jpg"});
    putObject(QStringLiteral("a.jpg"), "cloud");
    SyncRun run;
    run.synchronizer->setLocalFolder(caseCacheFolder() + u'/');
    run.synchronizer->setRemoteBasePath(QStringLiteral("\\/") + remoteBase() + QStringLiteral("//"));
    QVERIFY(run.synchronizer->beginSync(-1));
    QCOMPARE(run.outcome(), QStringLiteral("finished 1"));
    QCOMPARE(localBytes(QStringLiteral("a.jpg")), QByteArray("cloud"));
}

void TestCaseAssetSynchronizer::lastSeqMarker_data()
{
    // The optional keeps a marker file that is missing apart from one that is empty.
    QTest::addColumn<std::optional<QByteArray>>("content");
    QTest::addColumn<qint64>("sequence");

    QTest::newRow("missing") << std::optional<QByteArray>() << qint64(-1);
    QTest::newRow("blanks and a line end") << std::optional<QByteArray>(" 42 \n") << qint64(42);
    QTest::newRow("letters") << std::optional<QByteArray>("forty-two") << qint64(-1);
    QTest::newRow("empty") << std::optional<QByteArray>("") << qint64(-1);
    QTest::newRow("negative") << std::optional<QByteArray>("-1") << qint64(-1);
    // This is 2 to the power of 33, whose low 32 bits are all zero, so a marker squeezed into 32
    // bits would come back as 0.
    QTest::newRow("beyond 32 bits") << std::optional<QByteArray>("8589934592") << qint64(8589934592);
}

void TestCaseAssetSynchronizer::lastSeqMarker()
{
    QFETCH(std::optional<QByteArray>, content);
    QFETCH(qint64, sequence);

    const QString root = CaseGalleryModel::rootPath();
    const QString marker = CaseAssetSynchronizer::lastSeqMarkerPath(root + u'/', caseId);
    // The root was passed with a trailing slash, yet the path has a single one at the seam.
    QCOMPARE(marker, root + QStringLiteral("/cloud_cache/") + caseId + QStringLiteral("/sync/last_seq"));
    if (content) {
        QVERIFY(QDir().mkpath(QFileInfo(marker).absolutePath()));
        // The file closes at the end of this block, so its bytes are on disk before readLastSeq
        // looks.
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*content);
    }
    QCOMPARE(CaseAssetSynchronizer::readLastSeq(root, caseId), sequence);

    // In the "missing" row the marker's folder doesn't exist yet, so writing has to create it. The
    // number is stored as bare digits: the content " 42 \n" is replaced by "42".
    CaseAssetSynchronizer::writeLastSeq(root, caseId, sequence);
    QFile written(marker);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray::number(sequence));
    QCOMPARE(CaseAssetSynchronizer::readLastSeq(root, caseId), sequence);
}

void TestCaseAssetSynchronizer::refusesToStart_data()
{
    QTest::addColumn<bool>("shuttingDown");
    QTest::addColumn<QString>("localFolder");
    QTest::addColumn<QString>("remoteBase");

    QTest::newRow("shutting down") << true << caseCacheFolder() << remoteBase();
    QTest::newRow("no local folder") << false << QString() << remoteBase();
    // Once the outer separators are stripped, nothing is left of this base path.
    QTest::newRow("only separators as remote base") << false << caseCacheFolder() << "/\\/";
    QTest::newRow("local folder missing") << false << caseCacheFolder() + QStringLiteral("-gone") << remoteBase();
}

void TestCaseAssetSynchronizer::refusesToStart()
{
    QFETCH(bool, shuttingDown);
    QFETCH(QString, localFolder);
    QFETCH(QString, remoteBase);

    // With a case document present, a run that started by mistake would come to an end and be
    // noticed below.
    seedCase(0);
    SyncRun run;
    run.synchronizer->setLocalFolder(localFolder);
    run.synchronizer->setRemoteBasePath(remoteBase);
    gmShuttingDown().store(shuttingDown);
    QVERIFY(!run.synchronizer->beginSync(-1));
    // Signals handed over to this thread arrive only now; without this the counts could be zero
    // just because nothing had been delivered yet.
    drainHandOvers();
    QCOMPARE(run.started.count(), 0);
    QCOMPARE(run.ends(), 0);
}

void TestCaseAssetSynchronizer::replay_data()
{
    // cloud, sceneDocuments, local and expected hold "name=content" pairs. An entry of pending is
    // "put path" or "scene id", and one of failing is a path, "countless path" or "scene id".
    // outcome is a regular expression, and transfers is the total that the last progress signal
    // reports.
    QTest::addColumn<qint64>("lastSeq");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("cloud");
    QTest::addColumn<QStringList>("sceneDocuments");
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("transfers");
    QTest::addColumn<QStringList>("tombstones");

    // These hide the fixture's ids of the same name, because the rows need them as text. The text
    // keeps its braces.
    const QString sceneA = caseprovidertest::sceneA.toString();
    const QString sceneB = caseprovidertest::sceneB.toString();
    const QStringList none;

    // With no change found the run hands back the number it was started from, here -1.
    QTest::newRow("empty log, never synchronised")
        << qint64(-1) << none << none << none << none << none << none << none << "finished -1" << 0 << none;
    // Both files end with a delete, so nothing is downloaded although the objects still exist. The
    // earlier copy of b.jpg must still go.
    QTest::newRow("an upload then a delete removes the copy from an earlier run")
        << qint64(2) << QStringList{"3 upload a.jpg", "4 delete a.jpg", "5 upload b.jpg", "6 delete b.jpg"}
        << QStringList{"a.jpg=cloud", "b.jpg=cloud"} << none << QStringList{"b.jpg=earlier"} << none << none
        << QStringList{"a.jpg=" + absent, "b.jpg=" + absent} << "finished 6" << 0 << none;
    // Starting from -1 is a first download. p.jpg has content and is left alone without counting
    // as a transfer, so the total is 1, for e.jpg.
    QTest::newRow("first download keeps a non-empty file and fills an empty one")
        << qint64(-1) << QStringList{"1 upload p.jpg", "2 upload e.jpg"} << QStringList{"p.jpg=cloud", "e.jpg=cloud"}
        << none << QStringList{"p.jpg=mine", "e.jpg="} << none << none << QStringList{"p.jpg=mine", "e.jpg=cloud"}
        << "finished 2" << 1 << none;
    // From 0 upwards a run is no longer the first, and a non-empty local file is replaced.
    QTest::newRow("a later run downloads over the local file")
        << qint64(12) << QStringList{"13 upload photos/p.jpg"} << QStringList{"photos/p.jpg=new"} << none
        << QStringList{"photos/p.jpg=old"} << none << none << QStringList{"photos/p.jpg=new"} << "finished 13" << 1
        << none;
    QTest::newRow("leading separators are dropped")
        << qint64(-1) << QStringList{"1 upload //photos/a.jpg", "2 upload \\/b.jpg"}
        << QStringList{"photos/a.jpg=A", "b.jpg=B"} << none << none << none << none
        << QStringList{"photos/a.jpg=A", "b.jpg=B"} << "finished 2" << 2 << none;
    // Deleting a file that was never there is no failure.
    QTest::newRow("deletes only")
        << qint64(4) << QStringList{"5 delete a.jpg", "6 delete sub/b.jpg", "7 delete never-here.jpg"} << none << none
        << QStringList{"a.jpg=mine", "sub/b.jpg=mine"} << none << none
        << QStringList{"a.jpg=" + absent, "sub/b.jpg=" + absent} << "finished 7" << 0 << none;
    // The failed attempt counts among the 3 transfers. The cloud lacks b.jpg, so a delete is
    // appended as change 4, but the run still reports 3, the last change it read.
    QTest::newRow("a missing object is removed and tombstoned")
        << qint64(0) << QStringList{"1 upload a.jpg", "2 upload b.jpg", "3 upload c.jpg"}
        << QStringList{"a.jpg=A", "c.jpg=C"} << none << QStringList{"b.jpg=old"} << none << none
        << QStringList{"a.jpg=A", "b.jpg=" + absent, "c.jpg=C"} << "finished 3" << 3 << QStringList{"4 delete b.jpg"};
    // One failure doesn't stop the others: c.jpg arrives. The message names one file, and either
    // may be it, hence the character class.
    QTest::newRow("failed downloads fail the run and keep the local copies")
        << qint64(0) << QStringList{"1 upload a.jpg", "2 upload b.jpg", "3 upload c.jpg"}
        << QStringList{"a.jpg=A", "b.jpg=B", "c.jpg=C"} << none << QStringList{"a.jpg=old"} << none
        << QStringList{"a.jpg", "b.jpg"} << QStringList{"a.jpg=old", "b.jpg=" + absent, "c.jpg=C"}
        << "failed 2 file\\(s\\) could not be downloaded \\([ab]\\.jpg: offline here\\)" << 3 << none;
    // A download that succeeds without a byte count has not brought the whole object.
    QTest::newRow("a download without a byte count fails the run and keeps the local copy")
        << qint64(0) << QStringList{"1 upload a.jpg", "2 upload b.jpg"} << QStringList{"a.jpg=A", "b.jpg=B"} << none
        << QStringList{"a.jpg=old"} << none << QStringList{"countless a.jpg"} << QStringList{"a.jpg=old", "b.jpg=B"}
        << "failed 1 file\\(s\\) could not be downloaded \\(a\\.jpg: The download told no byte count\\)" << 2 << none;
    // The object's content "stored" isn't trusted without a count; the scene document supplies the
    // bytes, which makes a second transfer.
    QTest::newRow("a scene download without a byte count is hydrated")
        << qint64(-1) << QStringList{"1 upload " + sceneA + ".scene"} << QStringList{sceneA + ".scene=stored"}
        << QStringList{sceneA + "=scene bytes"} << none << none << QStringList{"countless " + sceneA + ".scene"}
        << QStringList{sceneA + ".scene=scene bytes"} << "finished 1" << 2 << none;
    QTest::newRow("a scene missing in storage is hydrated, suffix in capitals")
        << qint64(-1) << QStringList{"1 upload " + sceneA + ".SCENE"} << none << QStringList{sceneA + "=scene bytes"}
        << none << none << none << QStringList{sceneA + ".SCENE=scene bytes"} << "finished 1" << 2 << none;
    // Reading the document still counts, giving 2 transfers, but without bytes there is nothing to
    // write.
    QTest::newRow("a scene document without a blob writes nothing and fails nothing")
        << qint64(-1) << QStringList{"1 upload " + sceneB + ".scene"} << none << QStringList{sceneB + "=" + noBlob}
        << none << none << none << QStringList{sceneB + ".scene=" + absent} << "finished 1" << 2 << none;
    // The scene takes two transfers, the object and then the document, and a.jpg one: 3 in all.
    // The id is escaped because its braces would have a meaning in the outcome pattern.
    QTest::newRow("a scene whose document cannot be read fails the run")
        << qint64(-1) << QStringList{"1 upload " + sceneA + ".scene", "2 upload a.jpg"} << QStringList{"a.jpg=A"}
        << QStringList{sceneA + "=scene bytes"} << none << none << QStringList{"scene " + sceneA}
        << QStringList{sceneA + ".scene=" + absent, "a.jpg=A"}
        << "failed 1 file\\(s\\) could not be downloaded \\(scene " + QRegularExpression::escape(sceneA) + ": lost\\)" << 3
        << none;
    // An object in storage goes before the document, so "stored" is expected and the document
    // isn't read: 1 transfer.
    QTest::newRow("a scene in storage is downloaded")
        << qint64(3) << QStringList{"4 upload " + sceneA + ".scene"} << QStringList{sceneA + ".scene=stored"}
        << QStringList{sceneA + "=document"} << QStringList{sceneA + ".scene=old"} << none << none
        << QStringList{sceneA + ".scene=stored"} << "finished 4" << 1 << none;
    // Covers climbing out directly, from within a subfolder, with backslashes and by a drive
    // letter. "./a.jpg" stays inside but is skipped as well. The run still moves on to 6, so
    // skipped changes don't come up again.
    QTest::newRow("paths leaving the case folder are skipped")
        << qint64(-1)
        << QStringList{"1 upload ../evil.jpg", "2 delete ../keep.jpg", "3 upload photos/../../evil.jpg",
                       "4 delete C:/keep.jpg", "5 upload ./a.jpg", "6 delete sub\\..\\..\\keep.jpg"}
        << QStringList{"a.jpg=A"} << none << QStringList{"../keep.jpg=keep"} << none << none
        << QStringList{"../keep.jpg=keep", "../evil.jpg=" + absent, "a.jpg=" + absent} << "finished 6" << 0 << none;
    // "notes" isn't an id, so the document of that name is not asked for and the storage attempt
    // is the single transfer. No tombstone is written for the missing object.
    QTest::newRow("a scene file not named by a scene id has no document")
        << qint64(-1) << QStringList{"1 upload notes.scene"} << none << QStringList{"notes=scene bytes"} << none
        << none << none << QStringList{"notes.scene=" + absent} << "finished 1" << 1 << none;
    // A queued put protects b.jpg even from a delete. Only c.jpg has nothing queued, so it is the
    // one transfer, and the run still ends at 7.
    QTest::newRow("an unsent local change wins")
        << qint64(3)
        << QStringList{"4 upload photos/a.jpg", "5 delete photos/b.jpg", "6 upload " + sceneA + ".scene",
                       "7 upload photos/c.jpg"}
        << QStringList{"photos/a.jpg=theirs", sceneA + ".scene=theirs", "photos/c.jpg=theirs"} << none
        << QStringList{"photos/a.jpg=mine", "photos/b.jpg=mine", sceneA + ".scene=mine", "photos/c.jpg=old"}
        << QStringList{"put photos/a.jpg", "put photos/b.jpg", "scene " + sceneA}
        << none
        << QStringList{"photos/a.jpg=mine", "photos/b.jpg=mine", sceneA + ".scene=mine", "photos/c.jpg=theirs"}
        << "finished 7" << 1 << none;
    // Change 3 lacks its operation and change 7 its path. The marker must pass 7 all the same, or
    // later runs would read the incomplete record again.
    QTest::newRow("a change without a path or operation is not applied but counts")
        << qint64(2) << QStringList{"3 - a.jpg", "4 upload a.jpg", "7 upload -"} << QStringList{"a.jpg=cloud"} << none
        << none << none << none << QStringList{"a.jpg=cloud"} << "finished 7" << 1 << none;
}

void TestCaseAssetSynchronizer::replay()
{
    QFETCH(qint64, lastSeq);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, cloud);
    QFETCH(QStringList, sceneDocuments);
    QFETCH(QStringList, local);
    QFETCH(QStringList, pending);
    QFETCH(QStringList, failing);
    QFETCH(QStringList, expected);
    QFETCH(QString, outcome);
    QFETCH(int, transfers);
    QFETCH(QStringList, tombstones);

    // The newest number is taken from the last line, so a row must list its changes in ascending
    // order.
    const qint64 changeSeq = changes.isEmpty() ? 0 : parseRecord(changes.constLast()).sequence;
    seedCase(changeSeq);
    seedChanges(changes);
    for (const auto &[path, bytes] : pairs(cloud))
        putObject(path, bytes);
    for (const auto &[sceneId, bytes] : pairs(sceneDocuments)) {
        MapFieldValue fields{{"name", text("scene")}};
        if (bytes != noBlob.toUtf8())
            fields.emplace("scene_data", blob(bytes));
        backend()->documents().seed(casePath() + QStringLiteral("/scenes/") + sceneId, fields);
    }
    for (const auto &[path, bytes] : pairs(local))
        writeCaseCacheFile(path, bytes);
    // The synchroniser is given only the folder, so it has to find these entries in the outbox
    // stored there. They must be queued before beginSync.
    SyncOutbox outbox(caseCacheFolder());
    for (const QString &entry : pending) {
        const QString argument = entry.section(u' ', 1);
        if (entry.startsWith(QLatin1StringView("scene")))
            outbox.enqueueScene(QUuid::fromString(argument), {});
        else
            outbox.enqueuePut(argument);
    }
    // The prefixes choose the fault: a scene fails when its document is read, a "countless"
    // download succeeds without a result, and a bare path fails to download.
    for (const QString &path : failing) {
        if (path.startsWith(QLatin1StringView("scene ")))
            backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("get"),
                                    casePath() + QStringLiteral("/scenes/") + path.section(u' ', 1),
                                    localcloud::Fault::failing(14, QStringLiteral("lost")));
        else if (path.startsWith(QLatin1StringView("countless ")))
            backend()->faults().add(QStringLiteral("storage"), QStringLiteral("getFile"),
                                    remotePath(path.section(u' ', 1)), localcloud::Fault::noResult());
        else
            backend()->faults().add(QStringLiteral("storage"), QStringLiteral("getFile"), remotePath(path),
                                    localcloud::Fault::failing(14, QStringLiteral("offline here")));
    }

    SyncRun run;
    QVERIFY(run.synchronizer->beginSync(lastSeq));
    // Checked without running the event loop, so syncStarted has to be sent from within beginSync.
    QCOMPARE(run.started.count(), 1);
    // The pattern is anchored at both ends, so "finished 1" can't pass for "finished 13".
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(outcome)).match(run.outcome()).hasMatch(),
             qPrintable(run.outcome()));
    // Lets a wrong second end signal arrive before the ends are counted.
    drainHandOvers();
    QCOMPARE(run.ends(), 1);

    for (const auto &[path, bytes] : pairs(expected))
        QVERIFY2(localBytes(path) == bytes, qPrintable(path + QStringLiteral(": ") + QString::fromUtf8(localBytes(path))));
    if (transfers == 0) {
        // A run without transfers sends no progress at all, not even 0 of 0.
        QCOMPARE(run.progress.count(), 0);
    } else {
        QVERIFY(!run.progress.isEmpty());
        // Failed transfers count as done too, so the last signal always has equal numbers.
        QCOMPARE(run.progress.constLast(), (QList<QVariant>{transfers, transfers}));
    }
    // Looks only behind the seeded changes, so what it finds was appended by the run.
    QCOMPARE(appendedChanges(changeSeq), tombstones);
    // Downloads leave no file of their own behind.
    for (const QString &entry : caseFolderEntries())
        QVERIFY2(!entry.contains(QLatin1StringView(".sync")), qPrintable(entry));
}

// A reader that opened the scene file before the run keeps reading the old bytes: the file is
// replaced, never rewritten in place where a reader or a crash could meet half of it.
void TestCaseAssetSynchronizer::hydrationReplacesTheSceneFileWhole()
{
    const QString sceneFile = sceneA.toString() + QStringLiteral(".scene");
    seedCase(1);
    seedChanges({"1 upload " + sceneFile});
    // No storage object is put, so the scene's bytes can come from this document alone.
    backend()->documents().seed(scenePath(sceneA), MapFieldValue{{"scene_data", blob("new scene bytes")}});
    writeCaseCacheFile(sceneFile, "old scene bytes");
    QFile reader(caseCacheFolder() + u'/' + sceneFile);
    // The open handle keeps the old file's contents after another file has taken its name;
    // rewriting in place would show through it.
    QVERIFY(reader.open(QIODevice::ReadOnly));

    SyncRun run;
    // Starting from -1 would keep the non-empty scene file, so 0 is used to have it replaced.
    QVERIFY(run.synchronizer->beginSync(0));
    QCOMPARE(run.outcome(), QStringLiteral("finished 1"));
    QCOMPARE(localBytes(sceneFile), QByteArray("new scene bytes"));
    QCOMPARE(reader.readAll(), QByteArray("old scene bytes"));
}

void TestCaseAssetSynchronizer::caseDocumentAndQueryFailures_data()
{
    QTest::addColumn<bool>("caseDocument");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("outcome");

    // A case document that is absent or refused ends the run as finished with the starting number,
    // while an unavailable one fails it. The rows with code 14 differ only in which request fails,
    // and the message tells which.
    QTest::newRow("no case document") << false << QString() << 0 << "finished 9";
    QTest::newRow("case document not found") << true << "get" << 5 << "finished 9";
    QTest::newRow("case document refused") << true << "get" << 7 << "finished 9";
    QTest::newRow("case document unavailable") << true << "get" << 14
                                               << "failed Failed to fetch case document: lost";
    QTest::newRow("change query unavailable") << true << "query" << 14
                                              << "failed Failed to fetch case file changes: lost";
}

void TestCaseAssetSynchronizer::caseDocumentAndQueryFailures()
{
    QFETCH(bool, caseDocument);
    QFETCH(QString, operation);
    QFETCH(int, code);
    QFETCH(QString, outcome);

    if (caseDocument)
        seedCase(10);
    // Change 10 is there in each row and would delete a.jpg, so the file's survival shows that the
    // change wasn't applied.
    seedChanges({"10 delete a.jpg"});
    writeCaseCacheFile(QStringLiteral("a.jpg"), "mine");
    if (!operation.isEmpty())
        backend()->faults().add(QStringLiteral("firestore"), operation, QString(),
                                localcloud::Fault::failing(code, QStringLiteral("lost")));

    SyncRun run;
    QVERIFY(run.synchronizer->beginSync(9));
    QCOMPARE(run.outcome(), outcome);
    drainHandOvers();
    QCOMPARE(run.ends(), 1);
    QCOMPARE(localBytes(QStringLiteral("a.jpg")), QByteArray("mine"));
}

void TestCaseAssetSynchronizer::abandonedRunStaysSilent_data()
{
    QTest::addColumn<QString>("interruption");

    QTest::newRow("cancelled") << "cancel";
    QTest::newRow("restarted") << "restart";
    QTest::newRow("shutting down") << "shutdown";
    QTest::newRow("synchroniser deleted") << "delete";
}

void TestCaseAssetSynchronizer::abandonedRunStaysSilent()
{
    QFETCH(QString, interruption);

    seedCase(2);
    seedChanges({"1 upload a.jpg", "2 upload b.jpg"});
    putObject(QStringLiteral("a.jpg"), "A");
    putObject(QStringLiteral("b.jpg"), "B");
    writeCaseCacheFile(QStringLiteral("a.jpg"), "old");
    localcloud::HoldGates &gates = backend()->gates();
    // Holding the downloads keeps the run midway, so that the interruption comes while both files
    // are being fetched.
    gates.hold(QStringLiteral("storage"), QStringLiteral("getFile"));

    SyncRun run;
    QVERIFY(run.synchronizer->beginSync(0));
    QTRY_COMPARE(gates.inFlight(QStringLiteral("storage"), QStringLiteral("getFile")), 2);
    // This is the opening signal, sent before a download has ended. It is cleared next, so the
    // later checks see only what follows the interruption.
    QCOMPARE(run.progress.count(), 1);
    run.progress.clear();
    if (interruption == QLatin1StringView("cancel"))
        run.synchronizer->cancelSync();
    else if (interruption == QLatin1StringView("restart"))
        QVERIFY(run.synchronizer->beginSync(1));
    else if (interruption == QLatin1StringView("shutdown"))
        gmShuttingDown().store(true);
    else
        run.synchronizer.reset();
    // The gate opens after the interruption, so the old run's downloads end when nobody should
    // hear of them. A restarted run's download passes as well.
    gates.release(QStringLiteral("storage"), QStringLiteral("getFile"));
    drainHandOvers();

    if (interruption == QLatin1StringView("restart")) {
        // Only the newer run, which asked for the changes after 1, is heard.
        QCOMPARE(run.outcome(), QStringLiteral("finished 2"));
        drainHandOvers();
        QCOMPARE(run.ends(), 1);
        // After change 1 only b.jpg is left, so the total is 1; a signal of the older run would
        // show a total of 2.
        QCOMPARE(run.progress, (QList<QList<QVariant>>{{0, 1}, {1, 1}}));
        QCOMPARE(localBytes(QStringLiteral("b.jpg")), QByteArray("B"));
    } else {
        QCOMPARE(run.ends(), 0);
        QCOMPARE(run.progress.count(), 0);
    }
    // A download that ran out unheard leaves the local copy alone and no file of its own.
    QCOMPARE(localBytes(QStringLiteral("a.jpg")), QByteArray("old"));
    QVERIFY(!caseFolderEntries().join(u' ').contains(QLatin1StringView(".sync")));

    // A cancelled synchroniser can be used again, and starting from 0 once more now brings a.jpg.
    if (interruption == QLatin1StringView("cancel")) {
        QVERIFY(run.synchronizer->beginSync(0));
        QCOMPARE(run.outcome(), QStringLiteral("finished 2"));
        QCOMPARE(localBytes(QStringLiteral("a.jpg")), QByteArray("A"));
    }
}

// Another device of the user records uploads and deletes; this one follows them run by run from
// its marker, as the document controller does.
void TestCaseAssetSynchronizer::followsAnotherDevice()
{
    seedCase(0);
    const QString root = CaseGalleryModel::rootPath();
    const auto otherDevice = [this](const QString &operation, const QString &path, const QByteArray &bytes) {
        localcloud::Device *self = backend()->currentDevice();
        // The process's cloud calls count as coming from the current device, so the upload and the
        // log entry are made as the other one.
        m_other->makeCurrent();
        auto *storage = firebase::storage::Storage::GetInstance(m_app.get());
        firebase::storage::StorageReference reference = storage->GetReference(remotePath(path).toStdString());
        if (operation == QLatin1StringView("upload"))
            QCOMPARE(cloudtest::finished(reference.PutBytes(bytes.constData(), size_t(bytes.size()))).error(), 0);
        else
            QCOMPARE(cloudtest::finished(reference.Delete()).error(), 0);
        // The object is stored or deleted before the change is recorded, so a reader of the log
        // never meets a record whose object isn't in place yet.
        const firebase::Future<void> recorded = CaseChangeLog::append(
            *firebase::firestore::Firestore::GetInstance(m_app.get()), caseId, operation, path, reference);
        self->makeCurrent();
        QCOMPARE(cloudtest::finished(recorded).error(), 0);
    };
    // One round as a client makes it: read the marker, synchronise from there, store the new
    // number. A failed run leaves the marker alone, so the next one repeats its changes.
    const auto syncOnce = [&root] {
        SyncRun run;
        const qint64 lastSeq = CaseAssetSynchronizer::readLastSeq(root, caseId);
        if (!run.synchronizer->beginSync(lastSeq))
            return QStringLiteral("not started");
        const QString outcome = run.outcome();
        if (!run.finished.isEmpty())
            CaseAssetSynchronizer::writeLastSeq(root, caseId, run.finished.constFirst().at(1).toLongLong());
        return outcome;
    };

    otherDevice(QStringLiteral("upload"), QStringLiteral("photos/a.jpg"), "first");
    otherDevice(QStringLiteral("upload"), QStringLiteral("photos/b.jpg"), "B");
    // The first run starts from -1 because no marker exists; the two appended changes got the
    // numbers 1 and 2.
    QCOMPARE(syncOnce(), QStringLiteral("finished 2"));
    QCOMPARE(localBytes(QStringLiteral("photos/a.jpg")), QByteArray("first"));

    otherDevice(QStringLiteral("upload"), QStringLiteral("photos/a.jpg"), "second");
    otherDevice(QStringLiteral("delete"), QStringLiteral("photos/b.jpg"), {});
    // Starts from the stored 2, so it reads changes 3 and 4 only and may overwrite a.jpg.
    QCOMPARE(syncOnce(), QStringLiteral("finished 4"));
    QCOMPARE(localBytes(QStringLiteral("photos/a.jpg")), QByteArray("second"));
    QCOMPARE(localBytes(QStringLiteral("photos/b.jpg")), absent.toUtf8());

    // With nothing new the run ends at its own starting number, and writing that back leaves the
    // marker at 4.
    QCOMPARE(syncOnce(), QStringLiteral("finished 4"));
    QCOMPARE(CaseAssetSynchronizer::readLastSeq(root, caseId), 4);
}

// Supplies main with an application object, whose event loop the waits above need. The moc file is
// included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestCaseAssetSynchronizer)
#include "tst_caseassetsynchronizer.moc"
