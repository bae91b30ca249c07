/*
 * Drives an outbox of pending storage and scene changes through its public calls and checks both
 * the entries in memory and the JSON lines it leaves on disk. Each test starts in an empty
 * temporary folder, makes changes, and then usually opens a second outbox on the same folder, so
 * that what it reads can only have come from the file. Entries are compared as short text lines
 * without their ids, which are new for each request and so are checked separately. The file is
 * also replaced by hand, removed or blocked between calls to show when the outbox reads it,
 * rewrites it or fails.
 */
#include "cloud/SyncOutbox.h"

#include "../../support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Fixed ids, because the expected file text below spells them out in full.
const QUuid sceneA = QUuid::fromString(QStringLiteral("{6f1c2a34-0b5e-4d7a-9c1f-2e3d4c5b6a70}"));
const QUuid sceneB = QUuid::fromString(QStringLiteral("{0a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d}"));

// 32 bytes, the length of a SHA-256 digest: 'x' is 0x78, so its hexadecimal form is "78" 32 times.
QByteArray hashOf(char fill)
{
    return QByteArray(32, fill);
}

// One entry as "kind path scene hash", the hash in hexadecimal; the id is compared apart.
QString describe(const SyncOutbox::Entry &entry)
{
    // Kinds print as 0 for a put, 1 for a delete and 2 for a scene. Empty parts keep their
    // separators: a put of p gives "0 p - " with a trailing space, and a scene without a hash
    // gives "2", two spaces, the id and a space. Path, scene and hash go into one arg() call, so a
    // percent sign in a path is not taken for a placeholder.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(int(entry.kind))
        .arg(entry.path, entry.sceneId.isNull() ? QStringLiteral("-") : entry.sceneId.toString(QUuid::WithoutBraces),
             QString::fromLatin1(entry.baseContentHash.toHex()));
}

QStringList describe(const QList<SyncOutbox::Entry> &entries)
{
    QStringList described;
    for (const SyncOutbox::Entry &entry : entries)
        described.append(describe(entry));
    return described;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The file is closed, and so flushed, when the function returns; an outbox can load it right
    // after.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Applies "put:PATH", "delete:PATH", "scene:A|B:FILL" (the hash of 32 FILL bytes, or none
// when FILL is missing).
void apply(SyncOutbox &outbox, const QString &operation)
{
    // "put:" splits into "put" and an empty path, which one row relies on. A path must not contain
    // a colon, since only the part up to it would be used.
    const QStringList parts = operation.split(QLatin1Char(':'));
    if (parts.at(0) == QLatin1String("put"))
        outbox.enqueuePut(parts.at(1));
    else if (parts.at(0) == QLatin1String("delete"))
        outbox.enqueueDelete(parts.at(1));
    else
        outbox.enqueueScene(parts.at(1) == QLatin1String("A") ? sceneA : sceneB,
                            parts.size() > 2 ? hashOf(parts.at(2).at(0).toLatin1()) : QByteArray());
}

// Global because a Qt message handler is a plain function pointer and can't capture a local list.
QStringList loggedMessages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    loggedMessages.append(message);
}

} // namespace

class TestSyncOutbox : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // another's file.
    void init();

    void writesOneSortedCompactLinePerEntry();
    void enqueueKeepsOneEntryPerTarget_data();
    void enqueueKeepsOneEntryPerTarget();
    void loadKeepsEveryObjectLine_data();
    void loadKeepsEveryObjectLine();
    void loadFailsOnlyOnUnreadableFile();
    void removalsRewriteOnlyWhenTheyRemoved_data();
    void removalsRewriteOnlyWhenTheyRemoved();
    void failedSaveKeepsTheChange_data();
    void failedSaveKeepsTheChange();

private:
    // Replacing the pointer deletes the previous folder with its contents.
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestSyncOutbox::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestSyncOutbox::writesOneSortedCompactLinePerEntry()
{
    SyncOutbox outbox(m_folder->path());
    QCOMPARE(outbox.filePath(), QDir(m_folder->path()).filePath(QStringLiteral("outbox.jsonl")));
    outbox.enqueuePut(QStringLiteral("requiredImages/RequiredFrontal.jpg"));
    // Two bytes and thirty make a full 32-byte hash; the leading zero byte would be lost if the
    // hash were handled as C text.
    outbox.enqueueScene(sceneA, QByteArray::fromHex("00ff") + hashOf('\x7f').left(30));
    outbox.enqueueScene(sceneB, {});
    outbox.enqueueDelete(QStringLiteral("teeth/ü 1.png"));

    const QList<SyncOutbox::Entry> &entries = outbox.entries();
    QCOMPARE(entries.size(), 4);
    // fromString() accepts ids with and without braces, hence the separate check that there are
    // none.
    for (const SyncOutbox::Entry &entry : entries)
        QVERIFY2(!QUuid::fromString(entry.id).isNull() && !entry.id.startsWith(QLatin1Char('{')), qPrintable(entry.id));

    // Keys stand in alphabetical order, a scene without a hash has no baseContentHash key, scene
    // ids keep their braces and the ü stays plain UTF-8. Replacing "77" in 60 sevens gives "7f" 30
    // times, which with "00ff" makes the 64 digits of the hash.
    const QByteArray expected = R"({"id":")" + entries.at(0).id.toUtf8()
        + R"(","kind":"storage-put","path":"requiredImages/RequiredFrontal.jpg"})" "\n"
        R"({"baseContentHash":"00ff)" + QByteArray(60, '7').replace("77", "7f")
        + R"(","id":")" + entries.at(1).id.toUtf8()
        + R"(","kind":"firestore-set-scene","sceneId":"{6f1c2a34-0b5e-4d7a-9c1f-2e3d4c5b6a70}"})" "\n"
        R"({"id":")" + entries.at(2).id.toUtf8()
        + R"(","kind":"firestore-set-scene","sceneId":"{0a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d}"})" "\n"
        R"({"id":")" + entries.at(3).id.toUtf8()
        + R"(","kind":"storage-delete","path":")" + QStringLiteral("teeth/ü 1.png").toUtf8() + "\"}\n";
    // No save() was called: the enqueue calls write the file themselves.
    QCOMPARE(readFile(outbox.filePath()), expected);

    SyncOutbox reloaded(m_folder->path());
    QVERIFY(reloaded.load());
    QCOMPARE(describe(reloaded.entries()), describe(entries));
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(reloaded.entries().at(i).id, entries.at(i).id);
}

void TestSyncOutbox::enqueueKeepsOneEntryPerTarget_data()
{
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QStringList>("expected");

    const QString a = QStringLiteral("requiredImages/RequiredFrontal.jpg");
    const QString b = QStringLiteral("requiredImages/RequiredSmile.jpg");
    const QString hashX = QString::fromLatin1(hashOf('x').toHex());
    const QString hashY = QString::fromLatin1(hashOf('y').toHex());
    const QString idA = sceneA.toString(QUuid::WithoutBraces);

    // The replaced entry doesn't pass on its place: a, b, then a again leaves b first and a last.
    QTest::newRow("delete replaces put, at the end")
        << QStringList{"put:" + a, "put:" + b, "delete:" + a} << QStringList{"0 " + b + " - ", "1 " + a + " - "};
    QTest::newRow("put replaces delete") << QStringList{"delete:" + a, "put:" + a} << QStringList{"0 " + a + " - "};
    QTest::newRow("repeated put moves to the end")
        << QStringList{"put:" + a, "put:" + b, "put:" + a} << QStringList{"0 " + b + " - ", "0 " + a + " - "};
    QTest::newRow("paths are case-sensitive")
        << QStringList{"put:" + a, "put:" + a.toUpper()} << QStringList{"0 " + a + " - ", "0 " + a.toUpper() + " - "};
    QTest::newRow("scene keeps the second hash")
        << QStringList{"scene:A:x", "put:" + a, "scene:A:y"} << QStringList{"0 " + a + " - ", "2  " + idA + " " + hashY};
    QTest::newRow("scenes apart")
        << QStringList{"scene:A:x", "scene:B"}
        << QStringList{"2  " + idA + " " + hashX, "2  " + sceneB.toString(QUuid::WithoutBraces) + " "};
    // Both storage operations use the empty path, which is also the path of a scene entry. The
    // delete must replace the put and still leave the scene alone, so matching by path alone would
    // fail here.
    QTest::newRow("scene and storage apart") << QStringList{"scene:A", "put:", "delete:"}
                                             << QStringList{"2  " + idA + " ", "1  - "};
}

void TestSyncOutbox::enqueueKeepsOneEntryPerTarget()
{
    QFETCH(QStringList, operations);
    QFETCH(QStringList, expected);

    SyncOutbox outbox(m_folder->path());
    QSet<QString> seenIds;
    for (const QString &operation : std::as_const(operations)) {
        apply(outbox, operation);
        // The newest request is last even when it replaced an older entry. Ids of replaced entries
        // stay in the set, so a request that took over an old id would be caught.
        const QString id = outbox.entries().constLast().id;
        QVERIFY2(!seenIds.contains(id), "every request gets a new id");
        seenIds.insert(id);
    }
    QCOMPARE(describe(outbox.entries()), expected);

    // The order has to survive in the file too, not just in memory.
    SyncOutbox reloaded(m_folder->path());
    QVERIFY(reloaded.load());
    QCOMPARE(describe(reloaded.entries()), expected);
}

void TestSyncOutbox::loadKeepsEveryObjectLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");
    // One id per expected entry, in the same order.
    QTest::addColumn<QStringList>("ids"); // "*": a fresh id
    QTest::addColumn<int>("malformed");

    const QString idA = sceneA.toString(QUuid::WithoutBraces);
    // Missing keys take defaults: a put with an empty path and a newly made id.
    QTest::newRow("empty object") << QByteArray("{}\n") << QStringList{"0  - "} << QStringList{"*"} << 0;
    // Lines of spaces, tabs or a carriage return count as blank, not as malformed, so nothing is
    // logged for them.
    QTest::newRow("blank lines") << QByteArray("\n   \n\t\r\n{\"id\":\"k\",\"path\":\"p\"}  \r\n\n")
                                 << QStringList{"0 p - "} << QStringList{"k"} << 0;
    QTest::newRow("no final line feed") << QByteArray("{\"id\":\"k\",\"kind\":\"storage-delete\",\"path\":\"p\"}")
                                        << QStringList{"1 p - "} << QStringList{"k"} << 0;
    // An array, a cut-off object and a bare string are each skipped with one message, and the
    // valid line after them still loads.
    QTest::newRow("malformed lines") << QByteArray("[1,2]\n{\"id\":\"k\"\n\"text\"\n{\"id\":\"m\",\"path\":\"q\"}\n")
                                     << QStringList{"0 q - "} << QStringList{"m"} << 3;
    QTest::newRow("other kinds are puts")
        << QByteArray("{\"id\":\"k\",\"kind\":\"storage-move\",\"path\":\"p\"}\n{\"id\":\"m\",\"kind\":7,\"path\":\"q\"}\n")
        << QStringList{"0 p - ", "0 q - "} << QStringList{"k", "m"} << 0;
    // The hash is read regardless of letter case and comes back in lower case: "0aFF" becomes
    // "0aff".
    QTest::newRow("scene without braces")
        << QByteArray("{\"baseContentHash\":\"0aFF\",\"id\":\"k\",\"kind\":\"firestore-set-scene\",\"sceneId\":\"" + idA.toUtf8() + "\"}\n")
        << QStringList{"2  " + idA + " 0aff"} << QStringList{"k"} << 0;
    // The entry stays a scene change with a null scene id; it is neither dropped nor turned into a
    // put.
    QTest::newRow("unparsable scene id and empty id")
        << QByteArray("{\"id\":\"\",\"kind\":\"firestore-set-scene\",\"sceneId\":\"scene-7\"}\n")
        << QStringList{"2  - "} << QStringList{"*"} << 0;
    // Loading doesn't apply the one-entry-per-target rule that the enqueue calls keep.
    QTest::newRow("duplicates are kept")
        << QByteArray("{\"id\":\"k\",\"path\":\"p\"}\n{\"id\":\"k\",\"kind\":\"storage-delete\",\"path\":\"p\"}\n")
        << QStringList{"0 p - ", "1 p - "} << QStringList{"k", "k"} << 0;
}

void TestSyncOutbox::loadKeepsEveryObjectLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, ids);
    QFETCH(int, malformed);

    SyncOutbox outbox(m_folder->path());
    // This entry must be gone after the load, which replaces the list instead of adding to it. It
    // comes before the file is written by hand because it writes the file itself.
    outbox.enqueuePut(QStringLiteral("dropped by the load"));
    QVERIFY(writeFile(outbox.filePath(), text));
    loggedMessages.clear();
    // The handler is swapped for the load alone. The result is checked only after the old one is
    // back, since a failing QVERIFY returns at once and would leave it installed.
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    const bool loaded = outbox.load();
    qInstallMessageHandler(previous);
    QVERIFY(loaded);
    // The list holds the message once per malformed line; with a count of 0 it is empty, so the
    // other rows must log nothing.
    QCOMPARE(loggedMessages, QStringList(malformed, QStringLiteral("Skipping malformed outbox line")));

    QCOMPARE(describe(outbox.entries()), expected);
    for (int i = 0; i < ids.size(); ++i) {
        const QString id = outbox.entries().at(i).id;
        if (ids.at(i) == QLatin1String("*"))
            QVERIFY2(!QUuid::fromString(id).isNull() && !id.startsWith(QLatin1Char('{')), qPrintable(id));
        else
            QCOMPARE(id, ids.at(i));
    }

    // The next save writes the kept entries in the file's own form.
    outbox.save();
    const QByteArray saved = readFile(outbox.filePath());
    // No row has a space in its values, so any space would come from loose JSON formatting or from
    // the dropped entry's path.
    QVERIFY(!saved.contains("\n\n") && !saved.contains(' '));
    QCOMPARE(saved.count('\n'), expected.size());
    // Applies to the row that gave its scene id without braces: saving puts them back.
    if (outbox.entries().constFirst().kind == SyncOutbox::EntryKind::SceneSet
        && !outbox.entries().constFirst().sceneId.isNull())
        QVERIFY(saved.contains("\"sceneId\":\"" + sceneA.toString(QUuid::WithBraces).toUtf8() + '"'));
    SyncOutbox reloaded(m_folder->path());
    QVERIFY(reloaded.load());
    QCOMPARE(describe(reloaded.entries()), expected);
}

void TestSyncOutbox::loadFailsOnlyOnUnreadableFile()
{
    SyncOutbox outbox(m_folder->path());
    outbox.enqueuePut(QStringLiteral("p"));
    // Succeeds only if the enqueue had created the file.
    QVERIFY(QFile::remove(outbox.filePath()));
    // A missing file is an empty outbox, not an error; the entry in memory goes, and loading
    // creates no file.
    QVERIFY(outbox.load());
    QVERIFY(outbox.entries().isEmpty());
    QVERIFY(!QFile::exists(outbox.filePath()));

    outbox.enqueuePut(QStringLiteral("p"));
    QVERIFY(QFile::remove(outbox.filePath()));
    // A folder under the file's name exists but can't be opened as a file, which makes this a real
    // read failure.
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("outbox.jsonl")));
    // Must precede the load; the test also fails if the message never comes.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to open outbox: .*outbox\\.jsonl")));
    QVERIFY(!outbox.load());
    // A failed load empties the list as well, rather than keeping the old entries.
    QVERIFY(outbox.entries().isEmpty());
    QVERIFY(QFileInfo(outbox.filePath()).isDir());
}

void TestSyncOutbox::removalsRewriteOnlyWhenTheyRemoved_data()
{
    QTest::addColumn<QString>("removal");
    QTest::addColumn<QString>("argument"); // "#N": the id of entry N
    QTest::addColumn<QStringList>("expected");

    const QString idA = sceneA.toString(QUuid::WithoutBraces);
    // The three entries each row starts from, in enqueue order.
    const QStringList all{"0 a - ", "2  " + idA + " ", "1 b - "};
    QTest::newRow("known id") << "id" << "#1" << QStringList{"0 a - ", "1 b - "};
    QTest::newRow("unknown id") << "id" << "nothing" << all;
    QTest::newRow("known scene") << "scene" << "A" << QStringList{"0 a - ", "1 b - "};
    QTest::newRow("unknown scene") << "scene" << "B" << all;
    QTest::newRow("put path") << "path" << "a" << QStringList{"2  " + idA + " ", "1 b - "};
    QTest::newRow("delete path") << "path" << "b" << QStringList{"0 a - ", "2  " + idA + " "};
    // Differs from the existing path b only in case.
    QTest::newRow("unknown path") << "path" << "B" << all;
    // The scene entry's path is empty, yet removing the empty path must not take it.
    QTest::newRow("a scene has no path") << "path" << "" << all;
}

void TestSyncOutbox::removalsRewriteOnlyWhenTheyRemoved()
{
    QFETCH(QString, removal);
    QFETCH(QString, argument);
    QFETCH(QStringList, expected);

    SyncOutbox outbox(m_folder->path());
    outbox.enqueuePut(QStringLiteral("a"));
    outbox.enqueueScene(sceneA, {});
    outbox.enqueueDelete(QStringLiteral("b"));
    QCOMPARE(outbox.indexOfPath(QStringLiteral("b")), 2);
    QCOMPARE(outbox.indexOfScene(sceneA), 1);
    QCOMPARE(outbox.indexOfScene(sceneB), -1);
    QCOMPARE(outbox.indexOfPath(QString()), -1);

    // A file the outbox would never write shows whether it was rewritten.
    const QByteArray sentinel = "untouched\n";
    // Placed after the enqueue calls, each of which would overwrite it.
    QVERIFY(writeFile(outbox.filePath(), sentinel));
    // "#1" becomes index 1, the scene entry; its id is known only at run time, so the row can't
    // name it.
    if (removal == QLatin1String("id"))
        outbox.removeById(argument.startsWith(QLatin1Char('#')) ? outbox.entries().at(argument.mid(1).toInt()).id
                                                                : argument);
    else if (removal == QLatin1String("scene"))
        outbox.removeScene(argument == QLatin1String("A") ? sceneA : sceneB);
    else
        outbox.removePath(argument);

    QCOMPARE(describe(outbox.entries()), expected);
    // A removal takes one of the three entries, so two left means something was removed.
    const bool removed = expected.size() < 3;
    // Checks both directions: a removal must replace the sentinel, and a call that found nothing
    // must leave its bytes as they are.
    QCOMPARE(readFile(outbox.filePath()) == sentinel, !removed);
    if (removed) {
        SyncOutbox reloaded(m_folder->path());
        QVERIFY(reloaded.load());
        QCOMPARE(describe(reloaded.entries()), expected);
    }
}

void TestSyncOutbox::failedSaveKeepsTheChange_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("message");

    // Nothing is created for this row, so the outbox's folder is missing and is not made by the
    // save.
    QTest::newRow("no folder") << "folder" << "^Failed to write outbox: .*outbox\\.jsonl";
    QTest::newRow("target is a folder") << "target" << "^Failed to write outbox: .*outbox\\.jsonl";
    // Here the failure shows only at the commit, which has a message of its own.
    QTest::newRow("full disk") << "full disk" << "^Failed to commit outbox: .*outbox\\.jsonl";
}

void TestSyncOutbox::failedSaveKeepsTheChange()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, message);

    const QString cacheFolder = QDir(m_folder->path()).filePath(QStringLiteral("case"));
    SyncOutbox outbox(cacheFolder);
    // Optional so that the limit can begin after the folder is made and end before the later
    // writes.
    std::optional<FileSizeLimit> fullDisk;
    if (obstacle == QLatin1String("target")) {
        // Creates the parent folder and then a folder at the outbox file's own path.
        QVERIFY(QDir().mkpath(outbox.filePath()));
    } else if (obstacle == QLatin1String("full disk")) {
        QVERIFY(QDir().mkpath(cacheFolder));
        fullDisk.emplace(8);
        QVERIFY(fullDisk->isActive());
    }

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(message));
    outbox.enqueuePut(QStringLiteral("a"));
    // Lifted before any check can return, and before the second save has to succeed.
    fullDisk.reset();
    // The change stays in memory although saving it failed.
    QCOMPARE(describe(outbox.entries()), QStringList{"0 a - "});

    // Once the file can be written, the next change carries the earlier one with it.
    QVERIFY(QDir().mkpath(cacheFolder));
    // Clears the folder that the "target" row put in the file's place; the other rows have none
    // there.
    QVERIFY(QDir(outbox.filePath()).removeRecursively() || !QFileInfo::exists(outbox.filePath()));
    outbox.enqueueDelete(QStringLiteral("b"));
    SyncOutbox reloaded(cacheFolder);
    QVERIFY(reloaded.load());
    // Both entries come from the file, in their original order, though only the second save
    // succeeded.
    QCOMPARE(describe(reloaded.entries()), (QStringList{"0 a - ", "1 b - "}));
}

// Runs with a core application only, as these tests need no window system.
QTEST_GUILESS_MAIN(TestSyncOutbox)
#include "tst_syncoutbox.moc"
