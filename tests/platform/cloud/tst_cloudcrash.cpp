/*
 * Runs a separate writer process 100 times on one shared data folder, expects it to die by a crash
 * each time, then opens the folder in this process and checks what survived. The counter document
 * is the yardstick: its value decides which entry and mirror must be there and which upload
 * versions may be. It is also carried into the next pass, where the counter must not be lower. The
 * backend is closed at the end of a pass, before the next child starts on the same folder.
 */
#include "KillChildUploads.h"
#include "firebase/firestore.h"
#include "localcloud/Backend.h"
#include "localcloud/DocumentEngine.h"
#include "localcloud/FileStore.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace firebase::firestore;

class TestCloudCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWriterLeavesWholeCommitsAndFiles();
};

namespace {

// Whether a document's "fill" text matches its "n", as the writer made them.
bool consistent(const MapFieldValue &fields)
{
    const auto n = fields.find("n");
    const auto fill = fields.find("fill");
    if (n == fields.end() || fill == fields.end())
        return false;
    // With n = 27 the letter is 'a' + 27 % 26 = 'b', so the text must be 4096 times 'b'. Fields
    // mixed from two commits fail here unless their counters differ by a multiple of 26.
    return fill->second.string_value() == std::string(4096, char('a' + n->second.integer_value() % 26));
}

// Checks the uploaded objects after a kill: each is missing or one whole version, with that
// version's content type, and no version later than the last committed counter.
void checkUploads(const localcloud::FileStore &files, int64_t count)
{
    const QString prefix = QStringLiteral("application/x-scan-");
    QStringList objectFiles;
    for (int slot = 0; slot < killchild::uploadedObjects; ++slot) {
        const QString path = killchild::objectPath(slot);
        const std::optional<localcloud::FileStore::Object> object = files.object(path);
        if (!object)
            continue;
        objectFiles.append(files.filePath(path));
        QVERIFY2(object->contentType.startsWith(prefix), qPrintable(object->contentType));
        const int64_t version = object->contentType.mid(prefix.size()).toLongLong();
        QVERIFY(version <= count);
        // Versions share a limited set of paths, so a version read from the content type must map
        // back to the path it was found under.
        QCOMPARE(killchild::objectPath(version), path);
        QFile stored(files.filePath(path));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY2(stored.readAll() == killchild::content(version),
                 qPrintable(QStringLiteral("%1 is not whole version %2").arg(path).arg(version)));
    }
    // Whatever else a killed upload left in the folder is no object.
    QDirIterator found(QFileInfo(files.filePath(killchild::objectPath(0))).path(), QDir::Files);
    while (found.hasNext()) {
        const QString file = found.next();
        if (file.endsWith(QLatin1String(".object")))
            QVERIFY2(objectFiles.contains(file), qPrintable(file));
    }
}

} // namespace

void TestCloudCrash::killedWriterLeavesWholeCommitsAndFiles()
{
    constexpr int runs = 100;
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString uid = QStringLiteral("writer");
    int64_t lastCount = 0;
    int progressed = 0;

    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(CLOUD_KILLCHILD), {folder.path(), uid, QString::number(random.generate())});
        QVERIFY2(child.waitForFinished(30000), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(child.errorString())));
        // A child that ends by itself fails the test, even with an error code, since such a run
        // was not cut off while writing.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        localcloud::Backend *backend = localcloud::Backend::open(folder.path());
        localcloud::DocumentEngine &documents = backend->documents();
        // Before the first commit there is no counter document. The default of n = 0 then makes
        // the check below ask that entry_1 is missing.
        const int64_t count = documents.document(QStringLiteral("kill/counter")).value_or(MapFieldValue{{"n", FieldValue::Integer(0)}}).at("n").integer_value();
        QVERIFY2(count >= lastCount,
                 qPrintable(QStringLiteral("run %1: count went back from %2 to %3").arg(run).arg(lastCount).arg(count)));
        progressed += count > lastCount ? 1 : 0;
        lastCount = count;
        if (count > 0) {
            QVERIFY(consistent(*documents.document(QStringLiteral("kill/counter"))));
            QVERIFY(documents.document(QStringLiteral("kill/entry_%1").arg(count)));
            QVERIFY(consistent(documents.document(QStringLiteral("kill/mirror"))->at("nested").map_value()));
            QCOMPARE(documents.document(QStringLiteral("kill/mirror"))->at("nested").map_value().at("n").integer_value(), count);
        }
        // With a counter of 7, entry_7 has to exist and entry_8 must not, which shows that counter
        // and entry were committed together.
        QVERIFY(!documents.document(QStringLiteral("kill/entry_%1").arg(count + 1)));
        if (const auto queued = documents.document(QStringLiteral("kill/queued")))
            QVERIFY(consistent(*queued));
        checkUploads(backend->files(), count);
        // A failed QVERIFY in checkUploads returns from that function only, so the loop has to ask
        // for the failure itself.
        if (QTest::currentTestFailed())
            return;
        localcloud::Backend::close();
    }
    qInfo("%lld commits in %d runs that got through", static_cast<long long>(lastCount), progressed);
    // The kill moments spread over the writing, so most runs got some commits through.
    QVERIFY2(progressed > runs / 4, qPrintable(QStringLiteral("only %1 runs committed").arg(progressed)));
}

QTEST_GUILESS_MAIN(TestCloudCrash)
#include "tst_cloudcrash.moc"
