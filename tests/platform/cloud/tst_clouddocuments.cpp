/*
 * Exercises the Firestore C++ calls against the local backend with two devices, Ada's and Bob's,
 * and checks futures, listener events and stored documents. Calls go through one shared firestore
 * pointer and act for the device last chosen with makeCurrent, so the same reference can serve
 * both. A typical test seeds documents straight into the DocumentEngine, makes its calls, waits
 * for futures with finished and for outstanding events with Backend::waitIdle, and then compares
 * the lines a Recorder collected or the document the backend holds. The order matters: comparing
 * before the backend is idle could miss a late event.
 */
#include "CloudFixture.h"

#include "localcloud/DocumentEngine.h"
#include "localcloud/Faults.h"
#include "localcloud/LayerThreads.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>

#include <atomic>
#include <limits>

using namespace firebase::firestore;

namespace {

MapFieldValue fields(std::initializer_list<std::pair<const std::string, FieldValue>> values)
{
    return MapFieldValue(values);
}

FieldValue text(const char *value)
{
    return FieldValue::String(value);
}

} // namespace

// QtTest runs the private slots as tests. One with a partner ending in _data runs once per row,
// and init and cleanup surround each row, so a row starts with a fixture of its own and not with
// what the row before left behind.
class TestCloudDocuments : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void writerHearsPendingThenConfirmed_data();
    void writerHearsPendingThenConfirmed();
    void otherDeviceHearsOneConfirmedEvent();
    void listenerHearsEveryCommitInOrder();
    void writesCombine_data();
    void writesCombine();
    void updateOfMissingDocumentFailsAndReverts();
    void queriesSkipMissingAndMistypedFields_data();
    void queriesSkipMissingAndMistypedFields();
    void queryListenerFollowsTheCollection();
    void transactionsRerunOnlyOnConflict_data();
    void transactionsRerunOnlyOnConflict();
    void concurrentTransactionsSerialise();
    void offlineDeviceKeepsWritesPending();
    void offlineReadsUseTheCache();
    void queuedWritesBelongToTheirUser();
    void removedListenerHearsNothingMore();
    void listenerMayRemoveItself();
    void terminatedInstanceRefusesEveryCall_data();
    void terminatedInstanceRefusesEveryCall();
    void ownerChecks_data();
    void ownerChecks();
    void caseQueriesNeedTheOwnerFilter_data();
    void caseQueriesNeedTheOwnerFilter();
    void restartedDeviceCommitsItsQueuedWrites();
    void reopenedBackendCommitsQueuedWrites_data();
    void reopenedBackendCommitsQueuedWrites();

private:
    std::unique_ptr<CloudFixture> m_cloud;
};

void TestCloudDocuments::init()
{
    m_cloud = std::make_unique<CloudFixture>();
}

void TestCloudDocuments::cleanup()
{
    m_cloud.reset();
}

void TestCloudDocuments::valuesRoundTrip_data()
{
    QTest::addColumn<FieldValue>("value");

    QTest::newRow("null") << FieldValue::Null();
    QTest::newRow("boolean") << FieldValue::Boolean(true);
    // This value, 9223372036854775807, has no exact double. A stage that passed integers through a
    // double would turn it into 9223372036854775808 and fail the comparison.
    QTest::newRow("largest integer") << FieldValue::Integer(std::numeric_limits<int64_t>::max());
    QTest::newRow("smallest integer") << FieldValue::Integer(std::numeric_limits<int64_t>::min());
    QTest::newRow("double") << FieldValue::Double(-0.125);
    // All nine digits of the nanoseconds are used, so a stage that keeps only milliseconds or
    // microseconds changes the value.
    QTest::newRow("timestamp") << FieldValue::Timestamp(firebase::Timestamp(1'700'000'000, 123'456'789));
    QTest::newRow("unicode text") << text("Zähne \xF0\x9F\x98\x81 \"quoted\"");
    // The zero bytes at the start and in the middle would cut the blob short if it were handled as
    // a zero-terminated string, and 0xff is not valid in UTF-8 text.
    const uint8_t bytes[] = {0x00, 0xff, 0x10, 0x00, 0x7f};
    QTest::newRow("blob with zero bytes") << FieldValue::Blob(bytes, sizeof bytes);
    QTest::newRow("empty blob") << FieldValue::Blob(nullptr, 0);
    // The 3 is a double without a fraction, the case in which a text form easily loses the
    // difference from an integer. The empty map must also come back as a map and not vanish.
    QTest::newRow("nested") << FieldValue::Map(
        {{"list", FieldValue::Array({FieldValue::Integer(1), text("two"), FieldValue::Map({{"x", FieldValue::Double(3)}})})},
         {"empty", FieldValue::Map({})}});
}

void TestCloudDocuments::valuesRoundTrip()
{
    QFETCH(FieldValue, value);

    const DocumentReference document = m_cloud->firestore->Document("notes/one");
    QCOMPARE(finished(document.Set(fields({{"v", value}}))).error(), 0);

    // Reading on Bob's device and from the server keeps Ada's local copy out of the answer. The
    // last check then looks at the backend's own document, past both devices.
    m_cloud->bob->makeCurrent();
    const auto read = finished(document.Get(Source::kServer));
    QCOMPARE(read.error(), 0);
    QVERIFY(read.result()->exists());
    QVERIFY(read.result()->Get("v") == value);
    QVERIFY(m_cloud->backend()->documents().document(QStringLiteral("notes/one"))->at("v") == value);
}

void TestCloudDocuments::writerHearsPendingThenConfirmed_data()
{
    QTest::addColumn<bool>("includeMetadata");
    QTest::addColumn<bool>("serverTimestamp");
    QTest::addColumn<QStringList>("heard");

    // A line holds the value, or "-" for a missing document, followed by the state the snapshot's
    // metadata reports. The confirmation of a plain value changes only that metadata, so a
    // listener that excludes metadata changes hears two lines here and not three.
    QTest::newRow("metadata included") << true << false << QStringList{"-", "1 pending", "1"};
    QTest::newRow("metadata excluded") << false << false << QStringList{"-", "1 pending"};
    // A server timestamp reads as null until the commit fills it in. Its confirmation therefore
    // changes the data as well, and is heard with metadata changes excluded too.
    QTest::newRow("timestamp, metadata included") << true << true << QStringList{"-", "null pending", "time"};
    QTest::newRow("timestamp, metadata excluded") << false << true << QStringList{"-", "null pending", "time"};
}

void TestCloudDocuments::writerHearsPendingThenConfirmed()
{
    QFETCH(bool, includeMetadata);
    QFETCH(bool, serverTimestamp);
    QFETCH(QStringList, heard);

    Recorder recorder;
    const DocumentReference document = m_cloud->firestore->Document("notes/one");
    ListenerRegistration registration = document.AddSnapshotListener(
        includeMetadata ? MetadataChanges::kInclude : MetadataChanges::kExclude, recorder.forDocument());
    // The event for the missing document must be in before the write starts. Otherwise the
    // listener could begin with the pending value, and the leading "-" would be absent.
    QTRY_COMPARE(recorder.count(), 1);

    const auto write = document.Set(fields({{"v", serverTimestamp ? FieldValue::ServerTimestamp() : FieldValue::Integer(1)}}));
    QCOMPARE(finished(write).error(), 0);
    // The finished future says only that the write is committed, not that the listener has been
    // called. Waiting for idle also gives a surplus event the time to arrive and spoil the exact
    // comparison.
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QCOMPARE(recorder.lines(), heard);
    // The recorder is a local that dies at the end of this function, before cleanup drops the
    // fixture, so the listener that writes to it has to go first.
    registration.Remove();
}

void TestCloudDocuments::otherDeviceHearsOneConfirmedEvent()
{
    Recorder onBob;
    m_cloud->bob->makeCurrent();
    const DocumentReference document = m_cloud->firestore->Document("notes/shared");
    // The listener belongs to Bob's device, which is current at this moment; the write below goes
    // out from Ada's through the same reference. Bob must never see her write as pending, so
    // "hello" comes once and without a suffix.
    ListenerRegistration registration = document.AddSnapshotListener(MetadataChanges::kInclude, onBob.forDocument());
    m_cloud->ada->makeCurrent();
    QCOMPARE(finished(document.Set(fields({{"v", text("hello")}}))).error(), 0);
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QCOMPARE(onBob.lines(), (QStringList{"-", "hello"}));
    registration.Remove();
}

void TestCloudDocuments::listenerHearsEveryCommitInOrder()
{
    constexpr int writes = 30;
    Recorder onAda;
    Recorder onBob;
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    const DocumentReference document = m_cloud->firestore->Document("counters/c");
    ListenerRegistration adaRegistration = document.AddSnapshotListener(
        [&, record = onAda.forDocument()](const DocumentSnapshot &snapshot, Error error, const std::string &message) {
            // The callback counts itself in here and out at its end. If a second call began before
            // the first had returned, the count would reach 2 and the overlap would be recorded.
            if (++inside > 1)
                overlapped = true;
            record(snapshot, error, message);
            --inside;
        });
    m_cloud->bob->makeCurrent();
    ListenerRegistration bobRegistration = document.AddSnapshotListener(onBob.forDocument());
    m_cloud->ada->makeCurrent();
    // The futures are not awaited, so many writes are under way together, and the order of the
    // events depends on the queue and not on this loop's pace.
    for (int i = 1; i <= writes; ++i)
        document.Set(fields({{"v", FieldValue::Integer(i)}}));
    QCOMPARE(finished(m_cloud->firestore->WaitForPendingWrites()).error(), 0);
    QVERIFY(localcloud::Backend::waitIdle(5000));

    QVERIFY(!overlapped);
    for (const Recorder *recorder : {&onAda, &onBob}) {
        int previous = 0;
        // mid(1) drops the "-" of the missing document. Ada's lines read like "7 pending", so only
        // the part before the first space is the number. The values must rise and end at 30; gaps
        // are allowed by this check, repeats and steps back are not.
        for (const QString &line : recorder->lines().mid(1)) {
            const int value = line.section(QLatin1Char(' '), 0, 0).toInt();
            QVERIFY2(value > previous, qPrintable(recorder->lines().join(QLatin1Char('|'))));
            previous = value;
        }
        QCOMPARE(previous, writes);
    }
    // Ada's device must hear each of her own writes: 1 line for the missing document and 30 for
    // the pending values make 31. The confirmations add none, because a listener added without an
    // option excludes metadata changes.
    QCOMPARE(onAda.count(), writes + 1);
    adaRegistration.Remove();
    bobRegistration.Remove();
}

void TestCloudDocuments::writesCombine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<FieldValue>("expected");

    QTest::newRow("set replaces the document")
        << 0
        << FieldValue::Map({{"nested", FieldValue::Map({{"b", FieldValue::Integer(3)}})},
                            {"list", FieldValue::Array({FieldValue::Integer(9)})}});
    // The kind numbers choose the call in writesCombine: 0 is Set, 1 is Set with Merge, 2 is
    // Update. Merge goes into the nested map and keeps its "a", while Update puts the new map in
    // place of the old one and so loses "a". Both keep the field "keep", which a plain Set drops.
    QTest::newRow("merge merges maps and replaces arrays")
        << 1
        << FieldValue::Map({{"keep", text("k")},
                            {"nested", FieldValue::Map({{"a", FieldValue::Integer(1)}, {"b", FieldValue::Integer(3)}})},
                            {"list", FieldValue::Array({FieldValue::Integer(9)})}});
    QTest::newRow("update replaces named fields")
        << 2
        << FieldValue::Map({{"keep", text("k")},
                            {"nested", FieldValue::Map({{"b", FieldValue::Integer(3)}})},
                            {"list", FieldValue::Array({FieldValue::Integer(9)})}});
}

void TestCloudDocuments::writesCombine()
{
    QFETCH(int, kind);
    QFETCH(FieldValue, expected);

    const DocumentReference document = m_cloud->firestore->Document("cases_like/x");
    // Seeding puts the starting document into the backend without a client write. All three kinds
    // need it: Update fails on a missing document, and the other two would show no difference
    // between replacing and merging.
    m_cloud->backend()->documents().seed(
        QStringLiteral("cases_like/x"),
        fields({{"keep", text("k")},
                {"nested", FieldValue::Map({{"a", FieldValue::Integer(1)}, {"b", FieldValue::Integer(2)}})},
                {"list", FieldValue::Array({FieldValue::Integer(1), FieldValue::Integer(2)})}}));
    const MapFieldValue change = fields({{"nested", FieldValue::Map({{"b", FieldValue::Integer(3)}})},
                                         {"list", FieldValue::Array({FieldValue::Integer(9)})}});
    const auto write = kind == 0 ? document.Set(change)
        : kind == 1              ? document.Set(change, SetOptions::Merge())
                                 : document.Update(change);
    QCOMPARE(finished(write).error(), 0);
    QVERIFY(FieldValue::Map(*m_cloud->backend()->documents().document(QStringLiteral("cases_like/x"))) == expected);
}

void TestCloudDocuments::updateOfMissingDocumentFailsAndReverts()
{
    const DocumentReference document = m_cloud->firestore->Document("notes/gone");
    m_cloud->backend()->documents().seed(QStringLiteral("notes/gone"), fields({{"v", FieldValue::Integer(1)}}));
    Recorder recorder;
    ListenerRegistration registration = document.AddSnapshotListener(MetadataChanges::kInclude, recorder.forDocument());
    // Ada's device has to know the document before it goes offline, because the offline events
    // below build on her cached copy.
    QTRY_COMPARE(recorder.lines(), QStringList{"1"});

    m_cloud->ada->setOnline(false);
    // Seeding with nullopt deletes the document in the backend while Ada is offline. Her device
    // still believes it exists, so it accepts the update and shows it as pending.
    m_cloud->backend()->documents().seed(QStringLiteral("notes/gone"), std::nullopt);
    const auto update = document.Update(fields({{"v", FieldValue::Integer(2)}}));
    QTRY_COMPARE(recorder.lines(), (QStringList{"1", "1 cache", "2 pending cache"}));

    m_cloud->ada->setOnline(true);
    QCOMPARE(finished(update).error(), int(kErrorNotFound));
    QVERIFY(localcloud::Backend::waitIdle(5000));
    // Back online, the document is first heard as missing while the update is still pending, and
    // then as missing with nothing pending once the update has been refused. The optimistic value
    // 2 must not come up again.
    QCOMPARE(recorder.lines(), (QStringList{"1", "1 cache", "2 pending cache", "- pending", "-"}));
    QVERIFY(!m_cloud->backend()->documents().document(QStringLiteral("notes/gone")));
    registration.Remove();
}

void TestCloudDocuments::queriesSkipMissingAndMistypedFields_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QStringList>("ids");

    // Only a and c hold the text "x". In b the text is "y", in d the field is an integer, and e
    // lacks it; the last two are skipped without an error.
    QTest::newRow("equal to text") << 0 << QStringList{"a", "c"};
    // Above 1 lie c with 2, e with 4.5 and d with 7, so integers and doubles are ordered together
    // by value. The "3" of a is text and takes no part in a comparison with numbers, and b's 1 is
    // not greater than 1.
    QTest::newRow("greater than, ordered") << 1 << QStringList{"c", "e", "d"};
    QTest::newRow("descending") << 2 << QStringList{"d", "e", "c", "b"};
}

void TestCloudDocuments::queriesSkipMissingAndMistypedFields()
{
    QFETCH(int, shape);
    QFETCH(QStringList, ids);

    localcloud::DocumentEngine &documents = m_cloud->backend()->documents();
    documents.seed(QStringLiteral("items/a"), fields({{"kind", text("x")}, {"seq", text("3")}}));
    documents.seed(QStringLiteral("items/b"), fields({{"kind", text("y")}, {"seq", FieldValue::Integer(1)}}));
    documents.seed(QStringLiteral("items/c"), fields({{"kind", text("x")}, {"seq", FieldValue::Integer(2)}}));
    documents.seed(QStringLiteral("items/d"), fields({{"kind", FieldValue::Integer(0)}, {"seq", FieldValue::Integer(7)}}));
    documents.seed(QStringLiteral("items/e"), fields({{"seq", FieldValue::Double(4.5)}}));
    // This document and the one below match the filters by their fields but lie in a subcollection
    // and in another collection. They would turn up as extra ids if the query matched paths too
    // loosely.
    documents.seed(QStringLiteral("items/e/sub/f"), fields({{"kind", text("x")}, {"seq", FieldValue::Integer(9)}}));
    documents.seed(QStringLiteral("others/g"), fields({{"kind", text("x")}, {"seq", FieldValue::Integer(9)}}));

    const CollectionReference items = m_cloud->firestore->Collection("items");
    const Query query = shape == 0 ? items.WhereEqualTo("kind", text("x"))
        : shape == 1 ? items.WhereGreaterThan("seq", FieldValue::Integer(1)).OrderBy("seq")
                     : items.OrderBy("seq", Query::Direction::kDescending).WhereGreaterThan("seq", FieldValue::Integer(0));
    const auto read = finished(query.Get());
    QCOMPARE(read.error(), 0);
    QStringList found;
    for (const DocumentSnapshot &document : read.result()->documents())
        found.append(QString::fromStdString(document.id()));
    QCOMPARE(found, ids);
}

void TestCloudDocuments::queryListenerFollowsTheCollection()
{
    Recorder recorder;
    const CollectionReference items = m_cloud->firestore->Collection("items");
    ListenerRegistration registration = items.WhereEqualTo("kind", text("x")).AddSnapshotListener(recorder.forQuery());
    QTRY_COMPARE(recorder.lines(), QStringList{"[]"});

    QCOMPARE(finished(items.Document("a").Set(fields({{"kind", text("x")}}))).error(), 0);
    // From here on the writes come from Bob's device, so Ada's listener hears them only as
    // confirmed results, without "pending".
    m_cloud->bob->makeCurrent();
    QCOMPARE(finished(items.Document("b").Set(fields({{"kind", text("x")}}))).error(), 0);
    QCOMPARE(finished(items.Document("c").Set(fields({{"kind", text("y")}}))).error(), 0);
    QCOMPARE(finished(items.Document("a").Delete()).error(), 0);
    QVERIFY(localcloud::Backend::waitIdle(5000));
    // Ada's own write gives "[a] pending", and its confirmation is silent because metadata changes
    // are excluded. Bob's b extends the list, his c does not match the filter and raises no event,
    // and deleting a leaves "[b]".
    QCOMPARE(recorder.lines(), (QStringList{"[]", "[a] pending", "[a,b]", "[b]"}));
    registration.Remove();
}

void TestCloudDocuments::transactionsRerunOnlyOnConflict_data()
{
    QTest::addColumn<int>("conflicts");
    QTest::addColumn<int>("functionError");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("error");

    QTest::newRow("no conflict") << 0 << 0 << 1 << 0;
    // A transaction gets five attempts. Four conflicts leave the fifth to succeed, while five use
    // them all up and end in kErrorAborted.
    QTest::newRow("four conflicts") << 4 << 0 << 5 << 0;
    QTest::newRow("five conflicts") << 5 << 0 << 5 << int(kErrorAborted);
    // An error returned by the function ends the transaction after one run, although two conflicts
    // are still set up: only a conflict leads to another run.
    QTest::newRow("function's own error") << 2 << int(kErrorInvalidArgument) << 1 << int(kErrorInvalidArgument);
}

void TestCloudDocuments::transactionsRerunOnlyOnConflict()
{
    QFETCH(int, conflicts);
    QFETCH(int, functionError);
    QFETCH(int, runs);
    QFETCH(int, error);

    if (conflicts > 0) {
        m_cloud->backend()->faults().add(QStringLiteral("firestore"), QStringLiteral("transaction"), {},
                                         localcloud::Fault::conflicts(conflicts));
    }
    // When each run started: a run after a conflict comes after a pause, so that writers that
    // met each other once are spread apart.
    QMutex startsMutex;
    QList<qint64> starts;
    QElapsedTimer clock;
    clock.start();
    const DocumentReference document = m_cloud->firestore->Document("counters/t");
    const auto result = finished(m_cloud->firestore->RunTransaction([&](Transaction &transaction, std::string &message) {
        {
            // The function may run on another thread than the test, so the list is guarded while
            // it grows. The test reads it without the lock, but only after the future has finished
            // and no further run can follow.
            const QMutexLocker locker(&startsMutex);
            starts.append(clock.elapsed());
        }
        Error readError = kErrorOk;
        const DocumentSnapshot current = transaction.Get(document, &readError, &message);
        if (readError != kErrorOk)
            return readError;
        if (functionError != 0) {
            message = "refused by the function";
            return Error(functionError);
        }
        transaction.Set(document, fields({{"v", FieldValue::Integer(current.Get("v").integer_value() + 1)}}));
        return kErrorOk;
    }));
    QCOMPARE(result.error(), error);
    QCOMPARE(starts.size(), runs);
    for (qsizetype run = 1; run < starts.size(); ++run)
        QVERIFY2(starts.at(run) - starts.at(run - 1) >= 50, qPrintable(QStringLiteral("run %1").arg(run)));
    if (functionError != 0)
        QCOMPARE(result.error_message(), "refused by the function");
    const auto stored = m_cloud->backend()->documents().document(QStringLiteral("counters/t"));
    // The document was never seeded, so it exists only if a run committed. After five conflicts
    // nothing of the Set calls made in the runs may remain.
    QCOMPARE(stored.has_value(), error == 0);
}

void TestCloudDocuments::concurrentTransactionsSerialise()
{
    constexpr int perDevice = 15;
    const DocumentReference counter = m_cloud->firestore->Document("cases_like/seq");
    const auto increment = [counter](Transaction &transaction, std::string &message) {
        Error readError = kErrorOk;
        const DocumentSnapshot current = transaction.Get(counter, &readError, &message);
        if (readError != kErrorOk)
            return readError;
        // The counter does not exist at first and its missing field counts as 0, so the first
        // commit stores 1 and writes changes/1.
        const int64_t next = current.Get("v").integer_value() + 1;
        transaction.Set(counter, fields({{"v", FieldValue::Integer(next)}}), SetOptions::Merge());
        // The change document is named after the number just taken and is written in the same
        // transaction as the counter, so a number that was taken must also have its change.
        transaction.Set(counter.Collection("changes").Document(QString::number(next).toStdString()),
                        fields({{"seq", FieldValue::Integer(next)}}));
        return kErrorOk;
    };
    std::vector<firebase::Future<void>> results;
    for (int i = 0; i < perDevice; ++i) {
        // All transactions are started before any is awaited, alternating between the devices, so
        // up to 30 of them compete for the one counter.
        for (localcloud::Device *device : {m_cloud->ada, m_cloud->bob}) {
            device->makeCurrent();
            results.push_back(m_cloud->firestore->RunTransaction(increment));
        }
    }
    int committed = 0;
    for (const auto &result : results)
        committed += finished(result).error() == 0 ? 1 : 0;
    QVERIFY(committed > 0);
    // Some transactions may use up their attempts under this contention, so the expected total is
    // what really committed, not 30. If two had both read 7 and stored 8, the counter would end
    // below the number of commits.
    QCOMPARE(m_cloud->backend()->documents().document(QStringLiteral("cases_like/seq"))->at("v").integer_value(), committed);
    for (int seq = 1; seq <= committed; ++seq)
        QVERIFY(m_cloud->backend()->documents().document(QStringLiteral("cases_like/seq/changes/%1").arg(seq)));
}

void TestCloudDocuments::offlineDeviceKeepsWritesPending()
{
    const DocumentReference document = m_cloud->firestore->Document("notes/offline");
    m_cloud->ada->setOnline(false);
    const auto first = document.Set(fields({{"v", FieldValue::Integer(1)}}));
    const auto second = document.Set(fields({{"v", FieldValue::Integer(2)}}), SetOptions::Merge());
    const auto waited = m_cloud->firestore->WaitForPendingWrites();
    // The backend becomes idle although writes are queued: writes held back by an offline device
    // do not count as outstanding work. That makes it possible to check here that they stay
    // pending.
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QCOMPARE(first.status(), firebase::kFutureStatusPending);
    QCOMPARE(second.status(), firebase::kFutureStatusPending);
    QCOMPARE(waited.status(), firebase::kFutureStatusPending);
    // A read from the server and a transaction need the network, so they fail at once with
    // kErrorUnavailable, where a plain write is queued.
    QCOMPARE(finished(document.Get(Source::kServer)).error(), int(kErrorUnavailable));
    QCOMPARE(finished(m_cloud->firestore->RunTransaction([](Transaction &, std::string &) { return kErrorOk; })).error(),
             int(kErrorUnavailable));
    QVERIFY(!m_cloud->backend()->documents().document(QStringLiteral("notes/offline")));

    m_cloud->ada->setOnline(true);
    QCOMPARE(finished(waited).error(), 0);
    // The wait covered both writes, so their futures must be complete by now and are read without
    // waiting for them.
    QCOMPARE(first.error(), 0);
    QCOMPARE(second.error(), 0);
    // The value 2 shows that the queued writes went out in the order in which they were made.
    QCOMPARE(m_cloud->backend()->documents().document(QStringLiteral("notes/offline"))->at("v").integer_value(), 2);
    QCOMPARE(finished(m_cloud->firestore->WaitForPendingWrites()).error(), 0);
}

void TestCloudDocuments::offlineReadsUseTheCache()
{
    m_cloud->backend()->documents().seed(QStringLiteral("notes/known"), fields({{"v", text("seen")}}));
    // Seeding changes the backend only. This read is what brings the document into the cache of
    // Ada's device, and the offline read below depends on it.
    QCOMPARE(finished(m_cloud->firestore->Document("notes/known").Get()).error(), 0);
    m_cloud->ada->setOnline(false);

    const auto cached = finished(m_cloud->firestore->Document("notes/known").Get());
    QCOMPARE(cached.error(), 0);
    QCOMPARE(describe(cached.result()->Get("v")), QStringLiteral("seen"));
    QVERIFY(cached.result()->metadata().is_from_cache());
    // A document that was never read is an error here and not a missing document, since the device
    // cannot tell which it is. A listener on the same path, added below, gets "- cache" and no
    // error.
    QCOMPARE(finished(m_cloud->firestore->Document("notes/unknown").Get()).error(), int(kErrorUnavailable));

    Recorder recorder;
    ListenerRegistration registration =
        m_cloud->firestore->Document("notes/unknown").AddSnapshotListener(MetadataChanges::kInclude, recorder.forDocument());
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QCOMPARE(recorder.lines(), QStringList{"- cache"});
    registration.Remove();
}

void TestCloudDocuments::queuedWritesBelongToTheirUser()
{
    // Ada writes offline and signs out; Bob signs in on the same device (while it is offline,
    // past the Auth module, which needs the network).
    const auto signInAs = [this](const QString &uid) {
        localcloud::Device::SignIn signIn;
        signIn.uid = uid;
        signIn.email = uid + QStringLiteral("@example.com");
        m_cloud->ada->setSignIn(signIn);
    };
    m_cloud->ada->setOnline(false);
    const DocumentReference adas = m_cloud->firestore->Document("gmr_cases/adas");
    // The document names Ada as its owner. Sent under Bob's sign-in it would be refused, as
    // ownerChecks shows for a new case naming another owner, so its success at the end shows that
    // it went out as hers.
    const auto adaWrite = adas.Set(fields({{"v", text("offline")}, {"owner_uid", FieldValue::String(m_cloud->adaUid.toStdString())}}));
    const auto adaWaited = m_cloud->firestore->WaitForPendingWrites();
    QVERIFY(localcloud::Backend::waitIdle(5000));
    m_cloud->ada->clearSignIn();
    signInAs(m_cloud->bobUid);

    // Bob sees nothing of Ada's queued write, only his own.
    const DocumentReference bobs = m_cloud->firestore->Document("notes/bobs");
    const auto bobWrite = bobs.Set(fields({{"v", text("bob's")}}));
    // The queued write is on this very device, yet to Bob the document is as unknown as one that
    // was never read.
    QCOMPARE(finished(adas.Get(Source::kCache)).error(), int(kErrorUnavailable));
    const auto bobCached = finished(bobs.Get(Source::kCache));
    QCOMPARE(bobCached.error(), 0);
    QVERIFY(bobCached.result()->metadata().has_pending_writes());
    Recorder recorder;
    ListenerRegistration registration =
        m_cloud->firestore->Collection("notes").AddSnapshotListener(MetadataChanges::kInclude, recorder.forQuery());
    QTRY_COMPARE(recorder.lines(), QStringList{"[bobs] pending cache"});

    // Online, Bob's write goes out at once, and his wait ends though Ada's write is still queued.
    const auto bobWaited = m_cloud->firestore->WaitForPendingWrites();
    m_cloud->ada->setOnline(true);
    QCOMPARE(finished(bobWrite).error(), 0);
    QCOMPARE(finished(bobWaited).error(), 0);
    QVERIFY(m_cloud->backend()->documents().document(QStringLiteral("notes/bobs")).has_value());
    // This gives Ada's write the time to go out wrongly, so that the checks for "still pending"
    // below mean something.
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QCOMPARE(adaWrite.status(), firebase::kFutureStatusPending);
    QCOMPARE(adaWaited.status(), firebase::kFutureStatusPending);
    QVERIFY(!m_cloud->backend()->documents().document(QStringLiteral("gmr_cases/adas")));
    registration.Remove();

    // Ada's write goes out, as hers, once she signs in there again.
    signInAs(m_cloud->adaUid);
    QCOMPARE(finished(adaWrite).error(), 0);
    QCOMPARE(finished(adaWaited).error(), 0);
    const auto stored = m_cloud->backend()->documents().document(QStringLiteral("gmr_cases/adas"));
    QVERIFY(stored);
    QCOMPARE(describe(stored->at("v")), QStringLiteral("offline"));
}

void TestCloudDocuments::removedListenerHearsNothingMore()
{
    const DocumentReference document = m_cloud->firestore->Document("notes/removed");
    std::atomic<int> heard = 0;
    std::atomic<bool> removed = false;
    std::atomic<bool> heardAfterRemoval = false;
    // The second event holds its layer thread while the test queues more and removes the
    // listener, so events are waiting at the removal whatever the machine's pace. An event that
    // runs while the listener is removed may finish; none may start afterwards.
    QSemaphore entered;
    QSemaphore proceed;
    ListenerRegistration registration = document.AddSnapshotListener([&](const DocumentSnapshot &, Error, const std::string &) {
        // The flag is read before the callback can block. The held second event has thus read it
        // as false, and only an event that starts after the removal can set heardAfterRemoval.
        if (removed)
            heardAfterRemoval = true;
        if (++heard == 2) {
            entered.release();
            proceed.acquire();
        }
    });
    QTRY_COMPARE(heard.load(), 1);
    document.Set(fields({{"v", FieldValue::Integer(0)}}));
    // The time limit turns a second event that never comes into a failed test instead of a hang.
    QVERIFY(entered.tryAcquire(1, 10000));
    for (int i = 1; i < 20; ++i)
        document.Set(fields({{"v", FieldValue::Integer(i)}}));
    // The second callback is still blocked on proceed here. Remove therefore must not wait for a
    // running callback: it would wait forever, because proceed is released only afterwards.
    registration.Remove();
    removed = true;
    proceed.release();
    for (int i = 0; i < 20; ++i)
        document.Set(fields({{"v", FieldValue::Integer(100 + i)}}));
    QCOMPARE(finished(m_cloud->firestore->WaitForPendingWrites()).error(), 0);
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QVERIFY(!heardAfterRemoval);
    // The two are the event for the missing document and the held one. The events queued behind it
    // and those of the later writes must all be dropped.
    QCOMPARE(heard.load(), 2);
}

void TestCloudDocuments::listenerMayRemoveItself()
{
    const DocumentReference document = m_cloud->firestore->Document("notes/self");
    std::atomic<int> heard = 0;
    ListenerRegistration registration;
    QMutex registrationMutex;
    {
        // The first event may arrive on another thread before the assignment is done. The callback
        // takes the same mutex, so it waits until registration holds the real listener; otherwise
        // it could call Remove on an empty one and go on hearing events.
        QMutexLocker lock(&registrationMutex);
        registration = document.AddSnapshotListener([&](const DocumentSnapshot &, Error, const std::string &) {
            ++heard;
            QMutexLocker inner(&registrationMutex);
            registration.Remove();
        });
    }
    for (int i = 0; i < 5; ++i)
        document.Set(fields({{"v", FieldValue::Integer(i)}}));
    QCOMPARE(finished(m_cloud->firestore->WaitForPendingWrites()).error(), 0);
    QVERIFY(localcloud::Backend::waitIdle(5000));
    // Only the first event is heard, since the callback removes its own listener in it. Remove
    // therefore has to work from inside the callback without waiting for that callback to end.
    QCOMPARE(heard.load(), 1);
}

void TestCloudDocuments::terminatedInstanceRefusesEveryCall_data()
{
    QTest::addColumn<int>("call");

    QTest::newRow("get") << 0;
    QTest::newRow("set") << 1;
    QTest::newRow("update") << 2;
    QTest::newRow("delete") << 3;
    QTest::newRow("query") << 4;
    QTest::newRow("transaction") << 5;
    QTest::newRow("wait for pending writes") << 6;
    QTest::newRow("terminate again") << 7;
}

void TestCloudDocuments::terminatedInstanceRefusesEveryCall()
{
    QFETCH(int, call);

    Firestore *firestore = m_cloud->firestore;
    Recorder recorder;
    const DocumentReference document = firestore->Document("notes/t");
    ListenerRegistration before = document.AddSnapshotListener(recorder.forDocument());
    // The first event must be in before Terminate, so that the count of 1 at the end shows that
    // the old listener heard nothing more.
    QTRY_COMPARE(recorder.count(), 1);
    QCOMPARE(finished(firestore->Terminate()).error(), 0);

    const MapFieldValue data = fields({{"v", FieldValue::Integer(1)}});
    // The calls return futures of different types. Making the first branch a FutureBase gives the
    // conditional one common type, and the error can then be read the same way for every row.
    const firebase::FutureBase result = call == 0 ? firebase::FutureBase(document.Get())
        : call == 1                               ? document.Set(data)
        : call == 2                               ? document.Update(data)
        : call == 3                               ? document.Delete()
        : call == 4                               ? firebase::FutureBase(firestore->Collection("notes").Get())
        : call == 5 ? firestore->RunTransaction([](Transaction &, std::string &) { return kErrorOk; })
        : call == 6 ? firestore->WaitForPendingWrites()
                    : firestore->Terminate();
    QCOMPARE(finished(result).error(), int(kErrorFailedPrecondition));

    Recorder after;
    ListenerRegistration late = document.AddSnapshotListener(after.forDocument());
    // The 9 is the number of kErrorFailedPrecondition, the code the other calls finish with. A
    // listener has no future to carry it, so it comes as an event.
    QTRY_COMPARE(after.lines(), QStringList{"error 9"});
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QCOMPARE(recorder.count(), 1);
    QVERIFY(Firestore::GetInstance(m_cloud->app) != firestore);
}

void TestCloudDocuments::ownerChecks_data()
{
    // An empty owner means that no case is seeded, and "none" a case without an owner_uid. The
    // columns read and write hold the expected error codes, where 0 is success and 7 is permission
    // denied. A writtenOwner is put into the written fields as owner_uid.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("write");
    QTest::addColumn<QString>("writtenOwner");

    QTest::newRow("missing case") << "gmr_cases/c1" << "" << true << 0 << 0 << "";
    QTest::newRow("case without owner") << "gmr_cases/c1" << "none" << true << 0 << 0 << "";
    QTest::newRow("own case") << "gmr_cases/c1" << "ada" << true << 0 << 0 << "";
    QTest::newRow("other's case") << "gmr_cases/c1" << "bob" << true << 7 << 7 << "";
    QTest::newRow("own case's scene") << "gmr_cases/c1/scenes/s1" << "ada" << true << 0 << 0 << "";
    // A scene carries no owner of its own; access to it follows the owner of the case above it.
    QTest::newRow("other's case's scene") << "gmr_cases/c1/scenes/s1" << "bob" << true << 7 << 7 << "";
    QTest::newRow("signed out") << "gmr_cases/c1" << "ada" << false << 7 << 7 << "";
    QTest::newRow("configuration") << "gmr_config/app" << "" << true << 0 << 7 << "";
    QTest::newRow("other collection") << "gmr_users/u" << "" << true << 0 << 0 << "";
    QTest::newRow("own case, naming self") << "gmr_cases/c1" << "ada" << true << 0 << 0 << "ada";
    QTest::newRow("new case naming another owner") << "gmr_cases/c1" << "" << true << 0 << 7 << "bob";
    // Owning the stored case is not enough for a write: the owner_uid being written must not name
    // somebody else either. Reading stays allowed, so only the write column is 7.
    QTest::newRow("own case handed to another owner") << "gmr_cases/c1" << "ada" << true << 0 << 7 << "bob";
    QTest::newRow("other collection signed out") << "gmr_users/u" << "" << false << 7 << 7 << "";
}

void TestCloudDocuments::ownerChecks()
{
    QFETCH(QString, path);
    QFETCH(QString, owner);
    QFETCH(bool, signedIn);
    QFETCH(int, read);
    QFETCH(int, write);
    QFETCH(QString, writtenOwner);

    const auto uidOf = [this](const QString &name) {
        // Any name but "ada" gives Bob's uid, so the "none" of the table must not get here; the
        // check before the first use keeps it out.
        return FieldValue::String((name == QLatin1String("ada") ? m_cloud->adaUid : m_cloud->bobUid).toStdString());
    };
    if (!owner.isEmpty()) {
        MapFieldValue caseFields = fields({{"v", text("case")}});
        if (owner != QLatin1String("none"))
            caseFields["owner_uid"] = uidOf(owner);
        // The case c1 is seeded also when the path under test is a scene below it. The scene
        // itself stays missing, and reading a missing document that one may read gives error 0.
        m_cloud->backend()->documents().seed(QStringLiteral("gmr_cases/c1"), caseFields);
    }
    if (!signedIn)
        m_cloud->ada->clearSignIn();
    const DocumentReference document = m_cloud->firestore->Document(path.toStdString());
    QCOMPARE(finished(document.Get(Source::kServer)).error(), read);
    MapFieldValue written = fields({{"v", text("written")}});
    if (!writtenOwner.isEmpty())
        written["owner_uid"] = uidOf(writtenOwner);
    // With Merge, a write without an owner_uid leaves the stored one in place, so the plain rows
    // test who is writing and not a change of owner.
    QCOMPARE(finished(document.Set(written, SetOptions::Merge())).error(), write);
}

void TestCloudDocuments::caseQueriesNeedTheOwnerFilter_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("own cases") << 0 << 0 << QStringList{"mine"};
    QTest::newRow("other's cases") << 1 << 7 << QStringList{};
    // One of the two seeded cases is Ada's, yet the query is refused as a whole and not cut down
    // to her case. The filter has to be part of the query.
    QTest::newRow("no owner filter") << 2 << 7 << QStringList{};
    // Changes need no owner filter in the query, because the path already names the case whose
    // owner decides.
    QTest::newRow("own case's changes") << 3 << 0 << QStringList{"00001"};
    QTest::newRow("other's case's changes") << 4 << 7 << QStringList{};
}

void TestCloudDocuments::caseQueriesNeedTheOwnerFilter()
{
    QFETCH(int, shape);
    QFETCH(int, error);
    QFETCH(QStringList, ids);

    localcloud::DocumentEngine &documents = m_cloud->backend()->documents();
    const FieldValue ada = FieldValue::String(m_cloud->adaUid.toStdString());
    const FieldValue bob = FieldValue::String(m_cloud->bobUid.toStdString());
    documents.seed(QStringLiteral("gmr_cases/mine"), fields({{"owner_uid", ada}}));
    documents.seed(QStringLiteral("gmr_cases/theirs"), fields({{"owner_uid", bob}}));
    documents.seed(QStringLiteral("gmr_cases/mine/changes/00001"), fields({{"seq", FieldValue::Integer(1)}}));
    documents.seed(QStringLiteral("gmr_cases/theirs/changes/00001"), fields({{"seq", FieldValue::Integer(1)}}));

    const CollectionReference cases = m_cloud->firestore->Collection("gmr_cases");
    const Query query = shape == 0 ? cases.WhereEqualTo("owner_uid", ada)
        : shape == 1               ? cases.WhereEqualTo("owner_uid", bob)
        : shape == 2               ? cases.OrderBy("owner_uid")
        : shape == 3               ? cases.Document("mine").Collection("changes").OrderBy("seq")
                                   : cases.Document("theirs").Collection("changes").OrderBy("seq");
    const auto read = finished(query.Get(Source::kServer));
    QCOMPARE(read.error(), error);
    if (error == 0) {
        QStringList found;
        for (const DocumentSnapshot &document : read.result()->documents())
            found.append(QString::fromStdString(document.id()));
        QCOMPARE(found, ids);
    }

    Recorder recorder;
    ListenerRegistration registration = query.AddSnapshotListener(recorder.forQuery());
    QVERIFY(localcloud::Backend::waitIdle(5000));
    // The listener must agree with the read above: the first row expects the single line "[mine]",
    // a refused query the single line "error 7".
    QCOMPARE(recorder.lines(),
             QStringList{error == 0 ? QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']')
                                    : QStringLiteral("error %1").arg(error)});
    registration.Remove();
}

void TestCloudDocuments::restartedDeviceCommitsItsQueuedWrites()
{
    const DocumentReference document = m_cloud->firestore->Document("notes/restart");
    Recorder recorder;
    ListenerRegistration registration = document.AddSnapshotListener(recorder.forDocument());
    QTRY_COMPARE(recorder.count(), 1);
    m_cloud->ada->setOnline(false);
    std::atomic<bool> calledBack = false;
    document.Set(fields({{"v", FieldValue::Integer(5)}})).OnCompletion([&](const firebase::Future<void> &) { calledBack = true; });
    // The second event is the pending value. Seeing it makes sure that the write is queued before
    // the restart.
    QTRY_COMPARE(recorder.count(), 2);

    // The restart keeps the queued write and the sign-in but drops what lived in the app's memory:
    // the recorder stays at 2 lines and the completion callback is never called, although the
    // write itself is committed later.
    m_cloud->ada->restart();
    m_cloud->ada->setOnline(true);
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QTRY_VERIFY(m_cloud->backend()->documents().document(QStringLiteral("notes/restart")).has_value());
    QVERIFY(localcloud::Backend::waitIdle(5000));
    QVERIFY(!calledBack);
    QCOMPARE(recorder.count(), 2);
    QVERIFY(m_cloud->ada->signIn().isValid());
    // Reading from the cache shows that the device still knows the value after the restart,
    // through the reference made before it.
    const auto cached = finished(document.Get(Source::kCache));
    QCOMPARE(describe(cached.result()->Get("v")), QStringLiteral("5"));
}

void TestCloudDocuments::reopenedBackendCommitsQueuedWrites_data()
{
    QTest::addColumn<bool>("signedOutBefore");

    QTest::newRow("author stays signed in") << false;
    QTest::newRow("author signed out") << true;
}

void TestCloudDocuments::reopenedBackendCommitsQueuedWrites()
{
    QFETCH(bool, signedOutBefore);

    const QString folder = m_cloud->folder();
    m_cloud->ada->setOnline(false);
    m_cloud->firestore->Document("notes/later").Set(fields({{"v", text("queued")}}));
    // The write has to be stored on the device before the folder is opened again, and its future
    // cannot be awaited because the device is offline.
    QVERIFY(localcloud::Backend::waitIdle(5000));
    if (signedOutBefore)
        m_cloud->ada->clearSignIn();

    // The fixture was built on the backend opened before, so from here on the test goes through
    // the returned pointer. Nothing sets the device online again: being offline is not carried
    // over, and the queued write can go out by itself.
    localcloud::Backend *reopened = localcloud::Backend::open(folder);
    QVERIFY(localcloud::Backend::waitIdle(5000));
    if (signedOutBefore) {
        // The write waits for its author's sign-in.
        QVERIFY(!reopened->documents().document(QStringLiteral("notes/later")));
        CloudFixture::signIn(reopened->currentDevice(), "ada@example.com");
    }
    QTRY_VERIFY(reopened->documents().document(QStringLiteral("notes/later")).has_value());
    QCOMPARE(describe(reopened->documents().document(QStringLiteral("notes/later"))->at("v")), QStringLiteral("queued"));
}

QTEST_GUILESS_MAIN(TestCloudDocuments)
#include "tst_clouddocuments.moc"
