/*
 * Runs firebase::storage calls against the on-disk localcloud backend and compares their futures,
 * buffers and progress reports with the files the backend keeps. Tests seed objects straight
 * through backend()->files() or upload them through the API, start a transfer, wait for its future
 * and then look at the result and the disk. One backend and one app, opened in initTestCase(),
 * serve the whole run, so stored objects stay from one test to the next unless a test removes
 * them. Sign-in, online state and the oversized-read setting are shared too, and cleanup() puts
 * them back once the backend's threads are idle.
 */
#include "CloudTestSupport.h"
#include "firebase/app.h"
#include "firebase/storage.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"
#include "localcloud/FileStore.h"
#include "localcloud/LayerThreads.h"

#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace firebase::storage;

using cloudtest::finished;
using cloudtest::signInAs;

namespace {

constexpr const char *ownerUid = "owner-uid";

// The inputs and outputs of one storage call made by the data-driven tests.
struct Call
{
    // The storage calls get raw pointers into these members, so a Call has to stay alive and
    // unchanged until the future of its transfer completes.
    QByteArray upload;
    QString localFile;
    // Its size is also the limit passed to GetBytes, so a test picks the limit by sizing this
    // array.
    QByteArray buffer;
    // Left null, the transfer runs without progress reports or a way to cancel it.
    Listener *listener = nullptr;
    Controller *controller = nullptr;
};

// Starts the call that a row names: "upload", "file", "bytes", "metadata" or "delete".
firebase::FutureBase start(const QString &operation, StorageReference reference, Call &call)
{
    if (operation == QLatin1String("upload"))
        return reference.PutBytes(call.upload.constData(), size_t(call.upload.size()), call.listener, call.controller);
    if (operation == QLatin1String("file"))
        return reference.GetFile(call.localFile.toUtf8().constData(), call.listener, call.controller);
    // The non-const data() gives this Call its own bytes if they were shared with another
    // QByteArray, so the transfer writes into memory that nothing else reads.
    if (operation == QLatin1String("bytes"))
        return reference.GetBytes(call.buffer.data(), size_t(call.buffer.size()), call.listener, call.controller);
    // Metadata and delete calls take neither listener nor controller, so whatever the Call holds
    // there is ignored.
    if (operation == QLatin1String("metadata"))
        return reference.GetMetadata();
    // Any name not matched above ends here, so a misspelt operation in a data row would delete the
    // object instead of failing.
    return reference.Delete();
}

// Byte i is 'a' plus i modulo 23, so index 22 is 'w' and index 23 is 'a' again. Because 23 shares
// no factor with a power of two, a power-of-two block copied to the wrong nearby offset shows up
// as different bytes.
QByteArray patterned(qsizetype size)
{
    // The loop writes every byte, so filling the array first would be wasted work.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 23);
    return bytes;
}

// Records the byte counts it hears; cancels the transfer when told to at a given progress call.
class Progress : public Listener
{
public:
    void OnProgress(Controller *controller) override
    {
        // The lock covers writers only: the tests read counts without it, which works because they
        // do so after the transfer's future has completed.
        QMutexLocker lock(&mutex);
        counts.append({controller->bytes_transferred(), controller->total_byte_count()});
        // The count is appended before this test, so cancelAt = 2 records two reports and cancels
        // during the second. The mutex is still held and is not recursive, so Cancel() must not
        // call back into this listener on the same thread.
        if (counts.size() == cancelAt)
            controller->Cancel();
    }
    void OnPaused(Controller *) override {}

    QMutex mutex;
    QList<QPair<qint64, qint64>> counts;
    // A list size is never -1, so by default nothing is cancelled.
    int cancelAt = -1;
};

// Cuts the stored object short on disk at the transfer's first progress call, as a file that
// shrinks under the copy.
class Truncation : public Listener
{
public:
    // Takes the path of the file on disk that holds the object, not the object's storage path.
    explicit Truncation(QString objectFile)
        : m_objectFile(std::move(objectFile))
    {
    }
    void OnProgress(Controller *) override
    {
        // exchange() returns the previous value, so the first report alone cuts the file. 1000
        // bytes is far below the 300 KiB that the test stores, so the copy runs out of data before
        // the size it expects.
        if (!m_done.exchange(true))
            QFile(m_objectFile).resize(1000);
    }
    void OnPaused(Controller *) override {}

private:
    const QString m_objectFile;
    std::atomic<bool> m_done = false;
};

// Holds every transfer in its first progress call until `expected` transfers are inside at
// once, so a pool with fewer threads than that shows as transfers that never meet.
class Meeting : public Listener
{
public:
    explicit Meeting(int expected)
        : m_expected(expected)
    {
    }
    void OnProgress(Controller *) override
    {
        // fetch_add returns the old value: with eight expected, the first eight calls get 0 to 7
        // and wait below, and later reports get 8 or more and pass straight through. A transfer
        // held here cannot report again, so those eight calls come from eight transfers.
        if (m_seen.fetch_add(1) >= m_expected)
            return;
        m_arrived.release();
        // Asks for all permits at once, which succeeds when every expected transfer has released
        // its own. With four threads, the first waiter finds at most four of eight permits, gives
        // up after ten seconds and is not counted, so met() ends below eight.
        if (m_arrived.tryAcquire(m_expected, 10000)) {
            // Hands the permits back for the next waiter. Without this one transfer would pass and
            // the others would time out although all had arrived.
            m_arrived.release(m_expected);
            m_met.fetch_add(1);
        }
    }
    void OnPaused(Controller *) override {}
    int met() const { return m_met.load(); }

private:
    const int m_expected;
    QSemaphore m_arrived;
    std::atomic<int> m_seen = 0;
    // Counts the transfers that saw all the others arrive; a waiter that timed out is left out,
    // which is what lets the test tell a small pool from a full one.
    std::atomic<int> m_met = 0;
};

} // namespace

// QtTest runs the private slots in the order they are declared and calls cleanup() after every
// data row. That order matters to hostileNamesStayInsideTheFolder(), which needs m_root to hold
// nothing but the backend folder.
class TestCloudStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void pathsNameOneObject_data();
    void pathsNameOneObject();
    void hostileNamesStayInsideTheFolder_data();
    void hostileNamesStayInsideTheFolder();
    void missingObjects_data();
    void missingObjects();
    void ownerChecks_data();
    void ownerChecks();
    void transfersActForWhoeverMadeThem_data();
    void transfersActForWhoeverMadeThem();
    void offlineTransfersFail_data();
    void offlineTransfersFail();
    void progressCountsBytes();
    void cancelStopsTransfers_data();
    void cancelStopsTransfers();
    void getBytesBufferLimit_data();
    void getBytesBufferLimit();
    void objectCutShortUnderTheCopyFails_data();
    void objectCutShortUnderTheCopyFails();
    void transfersRunSideBySide();

private:
    // Asks for the current backend on every call instead of keeping a pointer, so it is meant for
    // use between open() in initTestCase() and close() in cleanupTestCase().
    localcloud::Backend *backend() const { return localcloud::Backend::current(); }

    // Holds the backend folder and, beside it, the local files that tests upload from and download
    // to.
    QTemporaryDir m_root;
    QString m_backendFolder;
    std::unique_ptr<firebase::App> m_app;
    Storage *m_storage = nullptr;
};

// A QVERIFY that fails here makes QtTest skip all the test functions, so they can use m_storage
// without checking it again.
void TestCloudStorage::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The backend gets a subfolder rather than the temporary folder itself, so that a file written
    // outside it by an odd object name still lands where the tests can see it.
    m_backendFolder = m_root.filePath(QStringLiteral("backend"));
    localcloud::Backend::open(m_backendFolder);
    m_app.reset(firebase::App::Create());
    m_storage = Storage::GetInstance(m_app.get());
    QVERIFY(m_storage);
}

void TestCloudStorage::cleanupTestCase()
{
    // The backend's threads end before the process does, with the libraries they use still
    // in place.
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    // Taken down in the reverse order of initTestCase(): the app goes while the backend it was
    // created over is still open.
    m_app.reset();
    localcloud::Backend::close();
}

void TestCloudStorage::cleanup()
{
    // Waits before the resets, so that a transfer left behind by a failed row cannot run on with
    // the device state meant for the next row.
    QVERIFY(localcloud::LayerThreads::waitIdle(10000));
    // Runs after failed rows as well, which is why offlineTransfersFail() and the sign-in tests do
    // not restore the device themselves.
    backend()->currentDevice()->setOnline(true);
    backend()->currentDevice()->clearSignIn();
    backend()->files().setOversizedReadsFillBuffer(false);
}

// Each row writes an object of its own, because objects outlive a row and a shared name could let
// one row pass on what another uploaded.
void TestCloudStorage::pathsNameOneObject_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");

    QTest::newRow("leading slash") << "/shared/a/b.jpg" << "shared/a/b.jpg";
    QTest::newRow("without slash") << "shared/c/d.jpg" << "/shared/c/d.jpg";
    // Both spellings reduce to the segments shared, e and f.jpg once empty parts are dropped.
    QTest::newRow("doubled and trailing slashes") << "shared//e/f.jpg/" << "/shared/e//f.jpg";
}

void TestCloudStorage::pathsNameOneObject()
{
    QFETCH(QString, written);
    QFETCH(QString, read);

    Metadata metadata;
    metadata.set_content_type("image/jpeg");
    const QByteArray data = patterned(1000);
    const auto put = finished(m_storage->GetReference(written.toStdString())
                                  .PutBytes(data.constData(), size_t(data.size()), metadata));
    QCOMPARE(put.error(), 0);
    QCOMPARE(put.result()->size_in_bytes(), 1000);

    StorageReference reference = m_storage->GetReference(read.toStdString());
    // Whatever slashes the caller wrote, full_path() is expected to be the normalized name with
    // one slash in front, here compared across the two spellings of the row.
    QCOMPARE(reference.full_path(), '/' + localcloud::FileStore::normalize(written).toStdString());
    const auto metadataRead = finished(reference.GetMetadata());
    QCOMPARE(metadataRead.error(), 0);
    QCOMPARE(QByteArray(metadataRead.result()->content_type()), QByteArray("image/jpeg"));
    QCOMPARE(metadataRead.result()->size_in_bytes(), 1000);

    // A child reference names the same object as the path it spells.
    const QStringList segments = read.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Starts from the root reference and adds one segment at a time, so slashes in the row's text
    // play no part in this second way to the object.
    StorageReference child = m_storage->GetReference();
    for (const QString &segment : segments)
        child = child.Child(segment.toStdString());
    const QString downloaded = m_root.filePath(QStringLiteral("download.jpg"));
    const auto get = finished(child.GetFile(downloaded.toUtf8().constData()));
    QCOMPARE(get.error(), 0);
    QCOMPARE(*get.result(), size_t(1000));
    QFile file(downloaded);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), data);
    // The next test lists m_root and accepts nothing beside the backend folder, so the download
    // must not stay.
    file.remove();
}

// The segments go one by one through Child(). The encoded rows would become a/b and .. if some
// step decoded percent signs.
void TestCloudStorage::hostileNamesStayInsideTheFolder_data()
{
    QTest::addColumn<QStringList>("segments");

    QTest::newRow("dot dot") << QStringList{QStringLiteral(".."), QStringLiteral(".."), QStringLiteral("outside")};
    QTest::newRow("dot") << QStringList{QStringLiteral("."), QStringLiteral("here")};
    QTest::newRow("encoded slash") << QStringList{QStringLiteral("a%2Fb")};
    QTest::newRow("encoded dot dot") << QStringList{QStringLiteral("%2E%2E"), QStringLiteral("x")};
    QTest::newRow("folder name with object suffix") << QStringList{QStringLiteral("y.object"), QStringLiteral("z")};
}

void TestCloudStorage::hostileNamesStayInsideTheFolder()
{
    QFETCH(QStringList, segments);

    StorageReference reference = m_storage->GetReference();
    for (const QString &segment : segments)
        reference = reference.Child(segment.toStdString());
    // The content spells the row's own segments, for example "hostile:..|..|outside", so reading
    // back another row's object cannot pass for this one.
    const QByteArray data = "hostile:" + segments.join(QLatin1Char('|')).toUtf8();
    QCOMPARE(finished(reference.PutBytes(data.constData(), size_t(data.size()))).error(), 0);

    // Nothing appears beside the backend folder; the object is a file inside it.
    QCOMPARE(QDir(m_root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"backend"});
    const QString local = backend()->files().filePath(localcloud::FileStore::normalize(segments.join('/')));
    // The slash added to the prefix matters: without it a sibling folder such as backend2 would
    // also count as inside.
    QVERIFY2(QFileInfo(local).absoluteFilePath().startsWith(QDir(m_backendFolder).absolutePath() + '/'),
             qPrintable(local));
    QVERIFY(QFileInfo(local).isFile());

    // And it is read back as itself, not as an object that the name might spell when decoded.
    QByteArray buffer(256, '\0');
    const auto read = finished(reference.GetBytes(buffer.data(), size_t(buffer.size())));
    QCOMPARE(read.error(), 0);
    // The buffer is larger than the object, so it is cut to the byte count in the result before
    // comparing.
    QCOMPARE(buffer.left(qsizetype(*read.result())), data);
}

// Upload has no row because it creates the object and does not need one to exist.
void TestCloudStorage::missingObjects_data()
{
    QTest::addColumn<QString>("operation");

    QTest::newRow("file download") << "file";
    QTest::newRow("bytes download") << "bytes";
    QTest::newRow("metadata") << "metadata";
    QTest::newRow("delete") << "delete";
}

void TestCloudStorage::missingObjects()
{
    QFETCH(QString, operation);

    Call call;
    call.localFile = m_root.filePath(QStringLiteral("missing.bin"));
    call.buffer = QByteArray(16, '\0');
    // No test may write this name, since a stored object would survive into this one and turn the
    // expected error into a success.
    const firebase::FutureBase future = start(operation, m_storage->GetReference("/shared/missing.bin"), call);
    // start() returns the untyped FutureBase, so the test polls its status, with the event loop
    // running between tries, instead of reading a typed result.
    QTRY_COMPARE(future.status(), firebase::kFutureStatusComplete);
    QCOMPARE(future.error(), int(kErrorObjectNotFound));
    // A failed file download must not leave an empty or partial file behind; for the other
    // operations this simply stays true.
    QVERIFY(!QFile::exists(call.localFile));
}

// The user id is the second segment of a gmr_cases path. The rows expect 0 for allowed calls, 6
// when nobody is signed in and 7 when the signed-in user has no right to the object.
void TestCloudStorage::ownerChecks_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("error");

    const QString own = QStringLiteral("gmr_cases/%1/case-1/photo.jpg").arg(ownerUid);
    QTest::newRow("owner writes") << own << ownerUid << true << 0;
    QTest::newRow("owner reads") << own << ownerUid << false << 0;
    QTest::newRow("signed out reads") << own << "" << false << 6;
    QTest::newRow("signed out writes") << own << "" << true << 6;
    QTest::newRow("other user reads") << own << "other-uid" << false << 7;
    QTest::newRow("other user writes") << own << "other-uid" << true << 7;
    QTest::newRow("sample read signed out") << "/gmr_sample_cases/sample.zip" << "" << false << 0;
    QTest::newRow("sample read signed in") << "gmr_sample_cases/sample.zip" << "other-uid" << false << 0;
    // The sample folder can be read by anyone, but even a user who owns a case folder cannot write
    // to it.
    QTest::newRow("sample write") << "gmr_sample_cases/sample.zip" << ownerUid << true << 7;
}

void TestCloudStorage::ownerChecks()
{
    QFETCH(QString, path);
    QFETCH(QString, user);
    QFETCH(bool, write);
    QFETCH(int, error);

    const QString normalized = localcloud::FileStore::normalize(path);
    // Seeds through the file store and not through the API, because many rows use a user who is
    // not allowed to upload.
    QVERIFY(backend()->files().write(normalized, "seeded", QStringLiteral("text/plain")));
    signInAs(user);
    StorageReference reference = m_storage->GetReference(path.toStdString());
    if (write) {
        QCOMPARE(finished(reference.PutBytes("changed", 7)).error(), error);
        QCOMPARE(finished(reference.Delete()).error(), error);
        // The delete follows the upload, so a permitted writer leaves no object, while a refused
        // one must leave the seeded object in place.
        QCOMPARE(backend()->files().object(normalized).has_value(), error != 0);
    } else {
        char buffer[16] = {};
        const auto read = finished(reference.GetBytes(buffer, sizeof buffer));
        QCOMPARE(read.error(), error);
        if (error == 0)
            QCOMPARE(QByteArray(buffer, qsizetype(*read.result())), QByteArray("seeded"));
        QCOMPARE(finished(reference.GetMetadata()).error(), error);
    }
    // cleanup() does not remove objects, so the row does it and the next one starts from its own
    // seed.
    backend()->files().remove(normalized);
}

void TestCloudStorage::transfersActForWhoeverMadeThem_data()
{
    QTest::addColumn<QString>("operation");

    QTest::newRow("upload") << "upload";
    QTest::newRow("file download") << "file";
    QTest::newRow("buffer download") << "bytes";
    QTest::newRow("metadata") << "metadata";
    QTest::newRow("delete") << "delete";
}

void TestCloudStorage::transfersActForWhoeverMadeThem()
{
    QFETCH(QString, operation);

    // The owner's call has not run yet when another user signs in on the device.
    const QString path = QStringLiteral("gmr_cases/%1/case-1/notes.txt").arg(ownerUid);
    QVERIFY(backend()->files().write(path, "seeded", QStringLiteral("text/plain")));
    signInAs(ownerUid);
    Call call;
    call.upload = "changed";
    call.localFile = m_root.filePath(QStringLiteral("made-by-owner.txt"));
    call.buffer = QByteArray(16, '\0');
    // Has to be in place before start(). Otherwise the call could finish while the owner is still
    // signed in, and the row would pass without showing anything.
    cloudtest::LayerBlock block;
    const firebase::FutureBase future = start(operation, m_storage->GetReference(path.toStdString()), call);
    signInAs(QStringLiteral("other-uid"));
    block.release();

    QTRY_COMPARE(future.status(), firebase::kFutureStatusComplete);
    // ownerChecks() expects other-uid to be refused on such a path, so success here means the call
    // used the user who was signed in when it was made.
    QCOMPARE(future.error(), 0);
    // The delete row also proves that the held call did its work, since the object has to be gone
    // afterwards.
    QCOMPARE(backend()->files().object(path).has_value(), operation != QLatin1String("delete"));
    backend()->files().remove(path);
    QFile::remove(call.localFile);
}

void TestCloudStorage::offlineTransfersFail_data()
{
    QTest::addColumn<QString>("operation");

    QTest::newRow("upload") << "upload";
    QTest::newRow("file download") << "file";
    QTest::newRow("metadata") << "metadata";
    QTest::newRow("delete") << "delete";
}

void TestCloudStorage::offlineTransfersFail()
{
    QFETCH(QString, operation);

    // Stored directly in the file store; its content differs from the "new" of the upload row, so
    // an upload that got through would be seen below.
    QVERIFY(backend()->files().write(QStringLiteral("shared/offline.bin"), "kept", {}));
    backend()->currentDevice()->setOnline(false);
    Call call;
    call.upload = "new";
    call.localFile = m_root.filePath(QStringLiteral("offline.bin"));
    const firebase::FutureBase future = start(operation, m_storage->GetReference("shared/offline.bin"), call);
    QTRY_COMPARE(future.status(), firebase::kFutureStatusComplete);
    // Each operation has to end with this error and not stay pending while the device is offline.
    QCOMPARE(future.error(), int(kErrorRetryLimitExceeded));
    QVERIFY(!QFile::exists(call.localFile));
    // Reads the backend's file on disk, because the device stays offline until cleanup() and an
    // API read would fail as well.
    QFile stored(backend()->files().filePath(QStringLiteral("shared/offline.bin")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), QByteArray("kept"));
}

void TestCloudStorage::progressCountsBytes()
{
    const QString source = m_root.filePath(QStringLiteral("upload.bin"));
    // 204800 bytes, enough that the test expects more than one progress report.
    const QByteArray data = patterned(200 * 1024);
    {
        // The inner block closes the file and so flushes it before PutFile reads it.
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    Progress progress;
    Controller controller;
    QVERIFY(!controller.is_valid());
    const auto put = m_storage->GetReference("shared/progress.bin").PutFile(source.toUtf8().constData(), &progress,
                                                                            &controller);
    // The controller must be usable as soon as PutFile returns, before the test waits for the
    // transfer.
    QVERIFY(controller.is_valid());
    QCOMPARE(finished(put).error(), 0);
    // The last count is the whole object; they rise and never pass the total.
    QVERIFY(progress.counts.size() > 1);
    QCOMPARE(progress.counts.constLast(), qMakePair(qint64(data.size()), qint64(data.size())));
    for (qsizetype i = 1; i < progress.counts.size(); ++i) {
        // Strictly greater, so a report that repeats the previous count fails as well as one that
        // goes back.
        QVERIFY(progress.counts.at(i).first > progress.counts.at(i - 1).first);
        QCOMPARE(progress.counts.at(i).second, qint64(data.size()));
    }
    QCOMPARE(controller.bytes_transferred(), qint64(data.size()));
    // Once the transfer has finished there is nothing left to cancel, and Cancel() has to say so
    // by returning false.
    QVERIFY(!controller.Cancel());
    // PutFile was given no metadata, so the stored type is the expected default.
    QCOMPARE(QByteArray(finished(m_storage->GetReference("shared/progress.bin").GetMetadata()).result()->content_type()),
             QByteArray("application/octet-stream"));
}

void TestCloudStorage::cancelStopsTransfers_data()
{
    QTest::addColumn<QString>("operation");

    QTest::newRow("upload") << "upload";
    QTest::newRow("file download") << "file";
    QTest::newRow("bytes download") << "bytes";
}

void TestCloudStorage::cancelStopsTransfers()
{
    QFETCH(QString, operation);

    // 307200 bytes, so that the second progress report comes well before the end and the cancel
    // has something left to stop.
    const QByteArray data = patterned(300 * 1024);
    QVERIFY(backend()->files().write(QStringLiteral("shared/large.bin"), data, {}));
    Progress progress;
    progress.cancelAt = 2;
    Controller controller;
    // The values follow the order of Call's members: upload, localFile, buffer, listener,
    // controller.
    Call call{data, m_root.filePath(QStringLiteral("large.bin")), QByteArray(data.size(), '\0'), &progress, &controller};
    // An upload goes to a name that holds no object, so that the last check can tell whether the
    // cancelled upload stored anything. Downloads need the object seeded above.
    const firebase::FutureBase future =
        start(operation, m_storage->GetReference(operation == QLatin1String("upload") ? "shared/cancelled.bin"
                                                                                     : "shared/large.bin"),
              call);
    QTRY_COMPARE(future.status(), firebase::kFutureStatusComplete);
    QCOMPARE(future.error(), int(kErrorCancelled));
    // Exactly two: no report may follow the one that cancelled.
    QCOMPARE(progress.counts.size(), 2);
    QVERIFY(controller.bytes_transferred() < data.size());
    QVERIFY(!QFile::exists(call.localFile));
    QVERIFY(!backend()->files().object(QStringLiteral("shared/cancelled.bin")));
}

// The object has 1000 bytes. A limit of 1000 still fits, 999 fails with no bytes delivered, and
// with fillBuffer set a limit of 128 succeeds with the first 128 bytes.
void TestCloudStorage::getBytesBufferLimit_data()
{
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<bool>("fillBuffer");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("bytes");

    QTest::newRow("fits") << 4096 << false << 0 << 1000;
    QTest::newRow("exact") << 1000 << false << 0 << 1000;
    QTest::newRow("too small") << 999 << false << 10 << 0;
    QTest::newRow("too small, filled") << 128 << true << 0 << 128;
}

void TestCloudStorage::getBytesBufferLimit()
{
    QFETCH(int, bufferSize);
    QFETCH(bool, fillBuffer);
    QFETCH(int, error);
    QFETCH(int, bytes);

    const QByteArray data = patterned(1000);
    QVERIFY(backend()->files().write(QStringLiteral("gmr_sample_cases/manifest.json"), data, {}));
    backend()->files().setOversizedReadsFillBuffer(fillBuffer);
    // A guard byte after the buffer shows a write past its end.
    QByteArray buffer(bufferSize + 1, '#');
    Controller controller;
    const auto read = finished(m_storage->GetReference("/gmr_sample_cases/manifest.json")
                                   .GetBytes(buffer.data(), size_t(bufferSize), nullptr, &controller));
    QCOMPARE(read.error(), error);
    // The array is one byte longer than the limit given to GetBytes, so index bufferSize is the
    // guard: with a limit of 999 it is the thousandth byte.
    QCOMPARE(buffer.at(bufferSize), '#');
    if (error == 0) {
        QCOMPARE(*read.result(), size_t(bytes));
        QCOMPARE(buffer.left(bytes), data.left(bytes));
    }
    // The controller tells the object's size, so that a reader can tell a buffer that holds
    // only its start.
    QCOMPARE(controller.total_byte_count(), qint64(data.size()));
    // Zero in the row that fails, so a refused read must not report part of the object as
    // transferred.
    QCOMPARE(controller.bytes_transferred(), qint64(bytes));
}

void TestCloudStorage::objectCutShortUnderTheCopyFails_data()
{
    QTest::addColumn<QString>("operation");

    QTest::newRow("file download") << "file";
    QTest::newRow("bytes download") << "bytes";
}

void TestCloudStorage::objectCutShortUnderTheCopyFails()
{
    QFETCH(QString, operation);

    const QString path = QStringLiteral("shared/shrinking.bin");
    const QByteArray data = patterned(300 * 1024);
    QVERIFY(backend()->files().write(path, data, {}));
    // The truncation works on the backend's own file for this object, behind the back of the
    // running copy.
    Truncation truncation(backend()->files().filePath(path));
    Controller controller;
    Call call{{}, m_root.filePath(QStringLiteral("shrinking.bin")), QByteArray(data.size(), '\0'), &truncation,
              &controller};
    const firebase::FutureBase future = start(operation, m_storage->GetReference(path.toStdString()), call);
    QTRY_COMPARE(future.status(), firebase::kFutureStatusComplete);
    QCOMPARE(future.error(), int(kErrorUnknown));
    // The total keeps the size the object had at the start, so the shortfall stays visible to the
    // caller.
    QVERIFY(controller.bytes_transferred() < controller.total_byte_count());
    QVERIFY(!QFile::exists(call.localFile));
    backend()->files().remove(path);
}

void TestCloudStorage::transfersRunSideBySide()
{
    constexpr int transfers = 8;
    QVERIFY(backend()->files().write(QStringLiteral("shared/side.bin"), patterned(1000), {}));
    Meeting meeting(transfers);
    QList<firebase::Future<size_t>> futures;
    // All eight elements share one block of bytes at first. The non-const data() call in the loop
    // detaches each of them, so every transfer gets its own 1000 bytes.
    QList<QByteArray> buffers(transfers, QByteArray(1000, '\0'));
    // All transfers are started before the first wait. Waiting inside this loop would leave the
    // first transfer alone in Meeting until it timed out.
    for (int i = 0; i < transfers; ++i)
        futures.append(m_storage->GetReference("shared/side.bin").GetBytes(buffers[i].data(), 1000, &meeting));
    for (const auto &future : std::as_const(futures))
        QCOMPARE(finished(future).error(), 0);
    // The errors alone would not show a small pool, because a transfer that times out in Meeting
    // still completes.
    QCOMPARE(meeting.met(), transfers);
}

QTEST_GUILESS_MAIN(TestCloudStorage)
#include "tst_cloudstorage.moc"
