/*
 * Runs the case data provider against a real folder and checks both what each operation answers
 * and which files it leaves behind. init() gives every test and data row a fresh bundle; a test
 * then places files directly, starts an operation, waits for its future and compares the folder's
 * entries. The rows cover failure messages, interrupted writes that left a temporary file,
 * conversion of the legacy case file and the merging of the scene list. The last tests check the
 * per-folder lock and let several readers or writers meet on one bundle.
 */
#include "storage/GMAppConstants.h"
#include "storage/GMBundleLock.h"
#include "storage/GMCaseInfoFrame.h"
#include "storage/GMLocalFileCaseDataProvider.h"

#include "../../support/FileSizeLimit.h"
#include "../../support/FutureFailure.h"
#include "../../support/TemporaryBundle.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QUuid sceneId = QUuid::fromString(u"{5b1c0f3e-8a52-4c8e-9e1d-3f0a2b4c6d7e}");
// toString() keeps the braces, so they are part of the file names on disk.
const QString sceneFile = sceneId.toString() + u".scene"_qs;
const QString sceneJsonFile = sceneId.toString() + u".json"_qs;
const QString caseInfoFile(GMAppConstants::caseInfoFileName);
const QString legacyFile(GMAppConstants::legacyCaseInfoFileName);
const QString scenesFile(GMAppConstants::scenesInfoFileName);
const QString temp = QStringLiteral(".temp");

const QJsonObject caseInfo{{u"patient_name"_qs, u"Ada"_qs}, {u"version"_qs, 3}};

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

QByteArray json(const QJsonArray &array)
{
    return QJsonDocument(array).toJson();
}

// Builds the stored form of the case information without the provider, so a read can be tested
// apart from a write.
QByteArray frame(const QJsonObject &object)
{
    return GMCaseInfoFrame::encode(json(object), GMAppConstants::caseInfoKey());
}

QStringList entries(const QString &folder)
{
    // Hidden entries and folders count too, so a leftover of either kind shows up. The result is
    // sorted by name, and expected lists must be written in that order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

using Operation = std::function<QString(GMLocalFileCaseDataProvider &)>;

// Every asynchronous operation of the bundle, by name, answering its failure message.
const QMap<QString, Operation> &operations()
{
    // Built once, on first use. Each entry starts its operation and waits for it, and an empty
    // answer means success. hasSceneFile() is not in the table because it answers false for a
    // missing folder instead of failing.
    static const QMap<QString, Operation> table{
        {u"readCaseMetaData"_qs, [](auto &p) { return futureFailure(p.readCaseMetaData()); }},
        {u"readSceneMetaData"_qs, [](auto &p) { return futureFailure(p.readSceneMetaData()); }},
        {u"readSceneData"_qs, [](auto &p) { return futureFailure(p.readSceneData(sceneId)); }},
        {u"readSceneDataJson"_qs,
         [](auto &p) { return futureFailure(p.readSceneDataJson(sceneId)); }},
        {u"writeCaseMetaData"_qs,
         [](auto &p) { return futureFailure(p.writeCaseMetaData(caseInfo)); }},
        {u"writeScenesMetaData"_qs,
         [](auto &p) { return futureFailure(p.writeScenesMetaData(QJsonArray{1, 2})); }},
        {u"writeSceneData"_qs,
         [](auto &p) { return futureFailure(p.writeSceneData(sceneId, "scene")); }},
        {u"writeSceneDataJson"_qs,
         [](auto &p) { return futureFailure(p.writeSceneDataJson(sceneId, "{}")); }},
        {u"deleteSceneData"_qs, [](auto &p) { return futureFailure(p.deleteSceneData(sceneId)); }},
    };
    return table;
}

} // namespace

// Most tests call makeProvider() first, because constructing a provider creates the folder that
// their files go into.
class TestGMLocalFileCaseDataProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void constructionCreatesTheFolder();
    void failures_data();
    void failures();
    void missingFolderFailsEveryOperation();
    void writesLeaveOnlyTheTarget_data();
    void writesLeaveOnlyTheTarget();
    void failedWriteKeepsTheTarget();
    void readersFallBackToTemporaryFiles_data();
    void readersFallBackToTemporaryFiles();
    void hasSceneFile_data();
    void hasSceneFile();
    void legacyConversion_data();
    void legacyConversion();
    void failedConversionKeepsTheLegacyFile();
    void scenesMetaFromTheSceneList_data();
    void scenesMetaFromTheSceneList();
    void deleteSceneData();
    void staticReader();
    void bundleLockIsPerCleanedFolder();
    void concurrentConversionsAllSucceed();
    void providersOfOneFolderWriteWholeScenes();

private:
    std::shared_ptr<GMLocalFileCaseDataProvider> makeProvider() const;
    // Plain concatenation, which works because m_bundle ends with a slash.
    QString path(const QString &fileName) const { return m_bundle + fileName; }

    // Owns the folder of the current test; init() replaces it, which destroys the one before.
    std::unique_ptr<TemporaryBundle> m_fixture;
    QString m_bundle;
};

// QTest calls this before each test function and again before each data row, so no row sees files
// of another.
void TestGMLocalFileCaseDataProvider::init()
{
    m_fixture = std::make_unique<TemporaryBundle>();
    QVERIFY(m_fixture->isValid());
    m_bundle = m_fixture->path();
}

std::shared_ptr<GMLocalFileCaseDataProvider> TestGMLocalFileCaseDataProvider::makeProvider() const
{
    // Each call gives a new provider on the same folder, which
    // providersOfOneFolderWriteWholeScenes() uses to get one per thread.
    return std::make_shared<GMLocalFileCaseDataProvider>(m_bundle);
}

void TestGMLocalFileCaseDataProvider::constructionCreatesTheFolder()
{
    // Both "gallery" and the folder below it are new, so the constructor has to create a whole
    // path and not just its last part.
    const QString nested =
        m_fixture->root() + u"/gallery/"_qs + QUuid::createUuid().toString() + u'/';
    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(nested);
    QVERIFY(QDir(nested).exists());
    QCOMPARE(provider->bundlePath(), nested);

    // A file where the folder should be: the object stays usable and reports the missing folder.
    QVERIFY(writeBytes(m_fixture->root() + u"/blocked"_qs, "x"));
    const QString blocked = m_fixture->root() + u"/blocked/case/"_qs;
    // Covers a single message, that of the first construction below, and fails the test if that
    // message does not come.
    QTest::ignoreMessage(QtDebugMsg, "Error creating bundle path");
    GMLocalFileCaseDataProvider unusable(blocked);
    QCOMPARE(futureFailure(std::make_shared<GMLocalFileCaseDataProvider>(blocked)
                               ->readSceneMetaData()),
             u"Case bundle doesn't exist"_qs);
}

void TestGMLocalFileCaseDataProvider::failures_data()
{
    QTest::addColumn<QString>("operation");
    // Each entry "name" creates a file, "name/" a folder, before the operation runs.
    QTest::addColumn<QStringList>("bundle");
    QTest::addColumn<QString>("message");

    const QString noScene = u"Case bundle malformed: no file for scene"_qs + sceneId.toString();
    QTest::newRow("no case information") << u"readCaseMetaData"_qs << QStringList()
                                         << u"Case bundle malformed: no metadata"_qs;
    // The scene list only adds to case information that exists; it cannot stand in for it.
    QTest::newRow("scene list is not case information")
        << u"readCaseMetaData"_qs << QStringList{scenesFile}
        << u"Case bundle malformed: no metadata"_qs;
    // An entry without a trailing slash becomes an empty file, so the reader finds a frame with no
    // bytes in it and must report it as corrupt.
    QTest::newRow("empty frame") << u"readCaseMetaData"_qs << QStringList{caseInfoFile}
                                 << u"Error: Case information data corrupt"_qs;
    // A folder under the legacy name is found but cannot be read as a file, which gives another
    // message than a bundle with no metadata.
    QTest::newRow("legacy file unreadable")
        << u"readCaseMetaData"_qs << QStringList{legacyFile + u'/'}
        << u"Error reading case metadata"_qs;
    // The scene and its JSON copy do not replace each other: this row has only the copy, the next
    // one only the scene.
    QTest::newRow("no scene") << u"readSceneData"_qs << QStringList{sceneJsonFile} << noScene;
    QTest::newRow("no scene copy") << u"readSceneDataJson"_qs << QStringList{sceneFile}
                                   << noScene;
    // A folder in the target's place cannot be replaced by a file.
    QTest::newRow("case information not writable")
        << u"writeCaseMetaData"_qs << QStringList{caseInfoFile + u'/', caseInfoFile + u"/keep"_qs}
        << u"Cannot open case info file for writing"_qs;
    // The "keep" file makes the folder non-empty, so it cannot be removed as an empty folder
    // either. The folder entry has to come first, because the entries are created in order.
    QTest::newRow("scene list not writable")
        << u"writeScenesMetaData"_qs << QStringList{scenesFile + u'/', scenesFile + u"/keep"_qs}
        << u"Cannot open file"_qs;
    QTest::newRow("scene not writable")
        << u"writeSceneData"_qs << QStringList{sceneFile + u'/', sceneFile + u"/keep"_qs}
        << u"Cannot open file"_qs;
    QTest::newRow("scene copy not writable")
        << u"writeSceneDataJson"_qs
        << QStringList{sceneJsonFile + u'/', sceneJsonFile + u"/keep"_qs} << u"Cannot open file"_qs;
    // A folder in place of the current case file ends the read without a failure, unlike the
    // legacy row above. The row pins only the empty message, not the object that is read.
    QTest::newRow("unreadable frame is no failure")
        << u"readCaseMetaData"_qs << QStringList{caseInfoFile + u'/'} << QString();
}

void TestGMLocalFileCaseDataProvider::failures()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, bundle);
    QFETCH(QString, message);

    // Has to come before the entries are created, since its constructor makes the folder they are
    // put in.
    const auto provider = makeProvider();
    for (const QString &entry : bundle) {
        if (entry.endsWith(u'/'))
            QVERIFY(QDir().mkpath(path(entry)));
        else
            QVERIFY(writeBytes(path(entry), QByteArray()));
    }
    // Taken after the setup, so the last check shows that a failed operation neither removes an
    // entry nor leaves a temporary file.
    const QStringList before = entries(m_bundle);

    // The row's name must be a key of the table; an unknown one would give an empty std::function,
    // which throws when called.
    QCOMPARE(operations().value(operation)(*provider), message);
    QCOMPARE(entries(m_bundle), before);
}

void TestGMLocalFileCaseDataProvider::missingFolderFailsEveryOperation()
{
    const auto provider = makeProvider();
    // Removed only after the provider exists, because constructing one would create the folder
    // again.
    QVERIFY(QDir(m_bundle).removeRecursively());

    for (auto it = operations().cbegin(); it != operations().cend(); ++it) {
        QCOMPARE(it.value()(*provider), u"Case bundle doesn't exist"_qs);
        // Checked after each operation, so that one which recreates the folder is named in the
        // failure and cannot hide behind the next.
        QVERIFY2(!QDir(m_bundle).exists(), qPrintable(it.key()));
    }
    // The question has a plain answer for a missing folder, so this is false and not a failure,
    // and asking must not create the folder.
    QCOMPARE(provider->hasSceneFile().result(), false);
    QVERIFY(!QDir(m_bundle).exists());
}

void TestGMLocalFileCaseDataProvider::writesLeaveOnlyTheTarget_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::newRow("new files") << false;
    QTest::newRow("over older files and leftovers") << true;
}

void TestGMLocalFileCaseDataProvider::writesLeaveOnlyTheTarget()
{
    QFETCH(bool, replacing);

    const auto provider = makeProvider();
    if (replacing) {
        for (const QString &name : {caseInfoFile, scenesFile, sceneFile, sceneJsonFile}) {
            // The new JSON copy has 7 bytes and this text 45, so writing over it without
            // truncating would leave a visible tail.
            QVERIFY(writeBytes(path(name), "older content that is longer than the new one"));
            QVERIFY(writeBytes(path(name + temp), "leftover of an interrupted write"));
        }
    }
    const QJsonArray scenes{QJsonObject{{u"scene_id"_qs, sceneId.toString()}}};
    const QByteArray scene(300000, 's');
    QJsonObject stored = caseInfo;
    // With a list of its own that is not empty, the case information is read back without merging,
    // so it can be compared with what was written.
    stored.insert(u"scenes_meta"_qs, scenes);

    QCOMPARE(futureFailure(provider->writeCaseMetaData(stored)), QString());
    QCOMPARE(futureFailure(provider->writeScenesMetaData(scenes)), QString());
    QCOMPARE(futureFailure(provider->writeSceneData(sceneId, scene)), QString());
    QCOMPARE(futureFailure(provider->writeSceneDataJson(sceneId, "{\"a\":1}")), QString());

    // The leftovers must be gone as well as replaced. The JSON copy is listed before the scene
    // because ".json" sorts before ".scene".
    QCOMPARE(entries(m_bundle),
             (QStringList{caseInfoFile, scenesFile, sceneJsonFile, sceneFile}));
    QCOMPARE(provider->readCaseMetaData().result(), stored);
    QCOMPARE(provider->readSceneMetaData().result(), scenes);
    // Compares the bytes on disk, which pins the indented layout and not only the parsed value.
    QCOMPARE(readBytes(path(scenesFile)), QJsonDocument(scenes).toJson(QJsonDocument::Indented));
    QCOMPARE(provider->readSceneData(sceneId).result(), scene);
    QCOMPARE(provider->readSceneDataJson(sceneId).result(), QByteArray("{\"a\":1}"));

    // The stored frame holds the indented text.
    QFile storedFile(path(caseInfoFile));
    QVERIFY(storedFile.open(QIODevice::ReadOnly));
    QCOMPARE(GMCaseInfoFrame::decode(storedFile, GMAppConstants::caseInfoKey()),
             QJsonDocument(stored).toJson(QJsonDocument::Indented));
}

void TestGMLocalFileCaseDataProvider::failedWriteKeepsTheTarget()
{
    const auto provider = makeProvider();
    QVERIFY(writeBytes(path(sceneFile), "old scene"));
    QVERIFY(writeBytes(path(scenesFile), "[]"));

    QString sceneFailure;
    QString scenesFailure;
    {
        const FileSizeLimit fullDisk(4096);
        QVERIFY(fullDisk.isActive());
        // Both payloads exceed the limit of 4096 bytes: 300000 bytes here and a string of 8192
        // characters below. The futures are waited for inside this scope, so the writes run while
        // the limit holds.
        sceneFailure = futureFailure(provider->writeSceneData(sceneId, QByteArray(300000, 's')));
        scenesFailure = futureFailure(provider->writeScenesMetaData(QJsonArray{QString(8192, u'x')}));
    }
    // Opening succeeds and writing fails, hence another message than in failures(), where a folder
    // blocks the target.
    QCOMPARE(sceneFailure, u"Cannot write file"_qs);
    QCOMPARE(scenesFailure, u"Cannot write file"_qs);
    QCOMPARE(readBytes(path(sceneFile)), QByteArray("old scene"));
    QCOMPARE(readBytes(path(scenesFile)), QByteArray("[]"));
    // The partly written temporary file must be removed too, or the readers could later fall back
    // to it.
    QCOMPARE(entries(m_bundle), (QStringList{scenesFile, sceneFile}));
}

void TestGMLocalFileCaseDataProvider::readersFallBackToTemporaryFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("targetToo");

    // Two rows for each of three files. The case information is not among them; legacyConversion()
    // covers its temporary files.
    for (const QString &name : {sceneFile, sceneJsonFile, scenesFile}) {
        QTest::addRow("%s, temporary only", qPrintable(name)) << name << false;
        QTest::addRow("%s, both", qPrintable(name)) << name << true;
    }
}

void TestGMLocalFileCaseDataProvider::readersFallBackToTemporaryFiles()
{
    QFETCH(QString, fileName);
    QFETCH(bool, targetToo);

    const auto provider = makeProvider();
    // Both contents are valid JSON arrays, so the same bytes serve for the scene list, which is
    // parsed, and for the scene files, which are read as raw bytes.
    const QByteArray temporary = json(QJsonArray{u"temporary"_qs});
    const QByteArray target = json(QJsonArray{u"target"_qs});
    QVERIFY(writeBytes(path(fileName + temp), temporary));
    if (targetToo)
        QVERIFY(writeBytes(path(fileName), target));

    QByteArray read;
    if (fileName == sceneFile)
        read = provider->readSceneData(sceneId).result();
    else if (fileName == sceneJsonFile)
        read = provider->readSceneDataJson(sceneId).result();
    else
        read = json(provider->readSceneMetaData().result());
    // The finished file wins when both exist; the temporary one counts only in its absence.
    QCOMPARE(read, targetToo ? target : temporary);
    // Reading must not repair the bundle: the temporary file is neither renamed into place nor
    // deleted.
    QCOMPARE(readBytes(path(fileName + temp)), temporary);
    QCOMPARE(QFile::exists(path(fileName)), targetToo);
}

void TestGMLocalFileCaseDataProvider::hasSceneFile_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty bundle") << QStringList() << false;
    // A temporary list does not count here, although readSceneMetaData() would read it.
    QTest::newRow("temporary list only") << QStringList{scenesFile + temp} << false;
    QTest::newRow("list") << QStringList{scenesFile} << true;
}

void TestGMLocalFileCaseDataProvider::hasSceneFile()
{
    QFETCH(QStringList, files);
    QFETCH(bool, expected);

    const auto provider = makeProvider();
    for (const QString &name : files)
        QVERIFY(writeBytes(path(name), "[]"));
    QCOMPARE(provider->hasSceneFile().result(), expected);
}

void TestGMLocalFileCaseDataProvider::legacyConversion_data()
{
    QTest::addColumn<QString>("stored");
    // The name also decides the content: names that start with the case file's name get a frame,
    // the others plain JSON.
    QTest::newRow("legacy file") << legacyFile;
    QTest::newRow("leftover of a legacy write") << legacyFile + temp;
    QTest::newRow("frame of a first write that stopped before its rename") << caseInfoFile + temp;
}

void TestGMLocalFileCaseDataProvider::legacyConversion()
{
    QFETCH(QString, stored);

    const auto provider = makeProvider();
    QVERIFY(writeBytes(path(stored), stored.startsWith(caseInfoFile) ? frame(caseInfo)
                                                                     : json(caseInfo)));

    QCOMPARE(provider->readCaseMetaData().result(), caseInfo);
    // Legacy content is converted, so only the new case file remains. The temporary frame is
    // already in the new form; it is read where it lies and keeps its name.
    const QStringList expected = stored.startsWith(caseInfoFile) ? QStringList{stored}
                                                                 : QStringList{caseInfoFile};
    QCOMPARE(entries(m_bundle), expected);

    // The second read takes the enciphered path.
    QCOMPARE(provider->readCaseMetaData().result(), caseInfo);
    // The static reader must agree with the provider on what the first read left behind.
    QCOMPARE(GMLocalFileCaseDataProvider::readCaseMetaData(m_bundle), caseInfo);
}

void TestGMLocalFileCaseDataProvider::failedConversionKeepsTheLegacyFile()
{
    const auto provider = makeProvider();
    QVERIFY(writeBytes(path(legacyFile), json(caseInfo)));

    QJsonObject read;
    {
        // The converted frame does not fit.
        const FileSizeLimit fullDisk(16);
        QVERIFY(fullDisk.isActive());
        // The result is fetched inside the scope, so the attempted conversion meets the limit.
        read = provider->readCaseMetaData().result();
    }
    // The caller gets the case information even though it could not be stored in the new form; the
    // failed conversion is not reported as a failed read.
    QCOMPARE(read, caseInfo);
    // The legacy file is the only copy until the frame is stored whole, so deleting it any earlier
    // would lose the case.
    QCOMPARE(readBytes(path(legacyFile)), json(caseInfo));
    QCOMPARE(entries(m_bundle), QStringList{legacyFile});
}

void TestGMLocalFileCaseDataProvider::scenesMetaFromTheSceneList_data()
{
    QTest::addColumn<QJsonObject>("stored");
    QTest::addColumn<QString>("listFile");
    QTest::addColumn<QJsonArray>("list");
    // A QJsonValue column can hold Undefined, which is what value() returns for an absent key, so
    // "no key" and "empty array" stay distinct.
    QTest::addColumn<QJsonValue>("expected");

    const QJsonArray list{QJsonObject{{u"scene_id"_qs, sceneId.toString()},
                                      {u"name"_qs, u"Variation 1"_qs},
                                      {u"scene_data_type"_qs, 1}}};
    const QJsonArray own{QJsonObject{{u"scene_id"_qs, u"own"_qs}}};
    QJsonObject withEmpty = caseInfo;
    withEmpty.insert(u"scenes_meta"_qs, QJsonArray());
    QJsonObject withOwn = caseInfo;
    withOwn.insert(u"scenes_meta"_qs, own);

    // An absent list and an empty one are treated alike: both are filled from the scene list.
    QTest::newRow("missing") << caseInfo << scenesFile << list << QJsonValue(list);
    QTest::newRow("empty") << withEmpty << scenesFile << list << QJsonValue(list);
    QTest::newRow("from the temporary list") << caseInfo << scenesFile + temp << list
                                             << QJsonValue(list);
    QTest::newRow("own list stays") << withOwn << scenesFile << list << QJsonValue(own);
    // Nothing to merge means that the key is not added, not even as an empty array.
    QTest::newRow("empty scene list adds nothing")
        << caseInfo << scenesFile << QJsonArray() << QJsonValue(QJsonValue::Undefined);
}

void TestGMLocalFileCaseDataProvider::scenesMetaFromTheSceneList()
{
    QFETCH(QJsonObject, stored);
    QFETCH(QString, listFile);
    QFETCH(QJsonArray, list);
    QFETCH(QJsonValue, expected);

    const auto provider = makeProvider();
    QVERIFY(writeBytes(path(caseInfoFile), frame(stored)));
    QVERIFY(writeBytes(path(listFile), json(list)));

    const QJsonObject read = provider->readCaseMetaData().result();
    QCOMPARE(read.value(u"scenes_meta"), expected);
    // Merging the list must leave the other keys as they were stored.
    QCOMPARE(read.value(u"patient_name"), caseInfo.value(u"patient_name"));
    QCOMPARE(GMLocalFileCaseDataProvider::readCaseMetaData(m_bundle), read);
}

void TestGMLocalFileCaseDataProvider::deleteSceneData()
{
    const auto provider = makeProvider();
    QVERIFY(writeBytes(path(sceneJsonFile), "{}"));
    // The answer tells whether a scene file was there to delete; the JSON copy alone gives false
    // and stays.
    QCOMPARE(provider->deleteSceneData(sceneId).result(), false);
    QCOMPARE(entries(m_bundle), QStringList{sceneJsonFile});

    QVERIFY(writeBytes(path(sceneFile), "scene"));
    const QString thumbnail = u"thumbnails/"_qs + sceneId.toString() + u".jpg"_qs;
    const QString texture = u"teethTextures/"_qs + sceneId.toString() + u"/1/incisor.jpg"_qs;
    QVERIFY(QDir().mkpath(path(u"thumbnails"_qs)));
    QVERIFY(QDir().mkpath(path(u"teethTextures/"_qs + sceneId.toString() + u"/1"_qs)));
    QVERIFY(writeBytes(path(thumbnail), "jpg"));
    QVERIFY(writeBytes(path(texture), "jpg"));

    QCOMPARE(provider->deleteSceneData(sceneId).result(), true);
    QVERIFY(!QFile::exists(path(sceneFile)));
    // Only the scene file goes. Its JSON copy, thumbnail and textures stay, though their paths
    // carry the same id.
    for (const QString &kept : {sceneJsonFile, thumbnail, texture})
        QVERIFY2(QFile::exists(path(kept)), qPrintable(kept));
}

void TestGMLocalFileCaseDataProvider::staticReader()
{
    const QString missing = m_fixture->root() + u"/missing/"_qs;
    QCOMPARE(GMLocalFileCaseDataProvider::readCaseMetaData(missing), QJsonObject());
    // Unlike constructing a provider, the static read must not create the folder it looks in.
    QVERIFY(!QFileInfo::exists(missing));

    // This test makes no provider, so it creates the folder itself.
    QVERIFY(QDir().mkpath(m_bundle));
    // The static reader has no future to carry a failure: it logs the message and gives an empty
    // object. Each expected message has to be announced before the call that logs it.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(u"^Error reading metadata for case .*: "
                                            u"Case bundle malformed: no metadata$"_qs));
    QCOMPARE(GMLocalFileCaseDataProvider::readCaseMetaData(m_bundle), QJsonObject());

    QVERIFY(writeBytes(path(caseInfoFile), QByteArray()));
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(u"^Error reading metadata for case .*: "
                                            u"Error: Case information data corrupt$"_qs));
    QCOMPARE(GMLocalFileCaseDataProvider::readCaseMetaData(m_bundle), QJsonObject());

    QVERIFY(writeBytes(path(caseInfoFile), frame(caseInfo)));
    QCOMPARE(GMLocalFileCaseDataProvider::readCaseMetaData(m_bundle), caseInfo);

    // Bytes that are not a JSON object give an empty object.
    QVERIFY(writeBytes(path(caseInfoFile),
                       GMCaseInfoFrame::encode("[1, 2]", GMAppConstants::caseInfoKey())));
    // "[1, 2]" is valid JSON in a sound frame, so it passes decoding and fails only at being an
    // object.
    QCOMPARE(GMLocalFileCaseDataProvider::readCaseMetaData(m_bundle), QJsonObject());
}

void TestGMLocalFileCaseDataProvider::bundleLockIsPerCleanedFolder()
{
    const QString folder = m_fixture->root() + u"/case"_qs;
    // Held for the whole test: while this lock lives, an equal address below cannot belong to
    // another one.
    const auto lock = GMBundleLock::forFolder(folder + u'/');
    QCOMPARE(GMBundleLock::forFolder(folder).get(), lock.get());
    // This test creates neither "other" nor "case", so the path has to be cleaned as text, without
    // asking the file system.
    QCOMPARE(GMBundleLock::forFolder(m_fixture->root() + u"/other/../case/./"_qs).get(),
             lock.get());

    const QString current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_fixture->root()));
    const auto relative = GMBundleLock::forFolder(u"case"_qs);
    // Restored before the comparison, so that a failing check does not leave later tests in
    // another working directory.
    QVERIFY(QDir::setCurrent(current));
    QCOMPARE(relative.get(), lock.get());

    // Folder names are compared whole; sharing the prefix "case" is not enough.
    QVERIFY(GMBundleLock::forFolder(m_fixture->root() + u"/case2"_qs).get() != lock.get());
}

void TestGMLocalFileCaseDataProvider::concurrentConversionsAllSucceed()
{
    // The gallery's static reads and the open case's provider meet on one legacy bundle: each
    // must see the case information while one of them converts and deletes the legacy file.
    constexpr int rounds = 20;
    constexpr int readers = 6;
    for (int round = 0; round < rounds; ++round) {
        // Each round needs its own bundle, because a legacy file can be converted only once.
        const QString bundle =
            m_fixture->root() + u'/' + QUuid::createUuid().toString() + u'/';
        const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(bundle);
        QVERIFY(writeBytes(bundle + legacyFile, json(caseInfo)));

        QList<QFuture<QJsonObject>> reads;
        for (int i = 0; i < readers; ++i) {
            // Alternates the two ways of reading, which gives 12 reads at once in each round.
            reads.append(provider->readCaseMetaData());
            reads.append(QtConcurrent::run(
                [bundle] { return GMLocalFileCaseDataProvider::readCaseMetaData(bundle); }));
        }
        for (const QFuture<QJsonObject> &read : std::as_const(reads)) {
            // Checked before result(), which would throw the stored exception for a failed read
            // and hide the message.
            QCOMPARE(futureFailure(read), QString());
            QCOMPARE(read.result(), caseInfo);
        }
        // Looked at only after all reads have finished, when the conversion must have left no
        // legacy or temporary file.
        QCOMPARE(entries(bundle), QStringList{caseInfoFile});
    }
}

void TestGMLocalFileCaseDataProvider::providersOfOneFolderWriteWholeScenes()
{
    // The open case's provider and the gallery's temporary one write the same scene at once:
    // each write succeeds and the stored scene is always one whole write, never a mix of two.
    constexpr int writers = 2;
    constexpr int writesEach = 100;
    // The header names the write and the body repeats one letter: writer 1 in round 42 gives
    // "1:42" and then 131072 times 'm', since (100 + 42) % 26 is 12. Letters recur every 26
    // rounds, so the header is needed to tell writes apart.
    const auto sceneOf = [](int writer, int round) {
        const QByteArray header = QByteArray::number(writer) + ':' + QByteArray::number(round) + '\n';
        return header + QByteArray(128 * 1024, char('a' + (writer * writesEach + round) % 26));
    };
    // Rebuilds the scene from its own header and compares all of it, so a header of one write with
    // the length or letter of another fails. An empty read has no pair of numbers and fails as
    // well.
    const auto isWholeScene = [&sceneOf](const QByteArray &scene) {
        const QList<QByteArray> header = scene.left(scene.indexOf('\n')).split(':');
        return header.size() == 2 && scene == sceneOf(header.at(0).toInt(), header.at(1).toInt());
    };

    // Each thread makes its provider before waiting here, so that the writes start together.
    std::latch start(writers);
    // One list per thread, sized before the threads start, so no lock is needed. The threads only
    // collect texts; the QTest checks run on the main thread after the joins.
    std::vector<QStringList> failures(writers);
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        // The writer number is copied because the loop changes it while the thread runs; the rest
        // is captured by reference and outlives the joins.
        threads.emplace_back([&, writer] {
            const auto provider = makeProvider();
            start.arrive_and_wait();
            for (int round = 0; round < writesEach; ++round) {
                const QString failure =
                    futureFailure(provider->writeSceneData(sceneId, sceneOf(writer, round)));
                if (!failure.isEmpty())
                    failures[writer].append(failure);
                // Reads the file directly, past the provider, so the file must be whole at any
                // moment. Finding the other writer's scene is fine.
                const QByteArray stored = readBytes(path(sceneFile));
                if (!isWholeScene(stored))
                    failures[writer].append(u"a torn scene of %1 bytes"_qs.arg(stored.size()));
            }
        });
    }
    // All threads must end before their lists are read, and destroying a thread that was not
    // joined would end the program.
    for (std::thread &thread : threads)
        thread.join();

    for (const QStringList &failed : failures)
        QCOMPARE(failed, QStringList());
    QCOMPARE(entries(m_bundle), QStringList{sceneFile});
}

QTEST_GUILESS_MAIN(TestGMLocalFileCaseDataProvider)
#include "tst_gmlocalfilecasedataprovider.moc"
