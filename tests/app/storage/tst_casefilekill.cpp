#include "storage/GMCaseFile.h"

#include "../../support/IsolatedEnvironment.h"
#include "../../support/KillHarness.h"
#include "../../support/TemporaryBundle.h"
#include "documents/CasePhotosModel.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/SceneLock.h"
#include "scene/Stroke.h"
#include "storage/GMCasePhoto.h"
#include "storage/GMLocalFileCaseDataProvider.h"
#include "tools/UndoCommand.h"
#include "tools/UndoStack.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cstdio>
#include <limits>
#include <memory>

namespace {

const QUuid caseId = QUuid::fromString(u"{3c6a9e12-7b45-4d80-9f13-5a2b8c4d6e70}");
const QString designId = QStringLiteral("{7d3f1a90-2b4c-4e6d-8f01-23456789abcd}");
constexpr int plannedRuns = 200;
constexpr qint64 budgetMs = 90000;
// The stroke a save under test carries: long enough that writing the scene takes a while.
constexpr int savedStrokePoints = 120000;
constexpr int storedStrokePoints = 200;
constexpr char manifestPrefix[] = "manifest: ";
// What the writing process stores, and the other process must find.
const QStringList patientNames{QStringLiteral("Maren"), QStringLiteral("Okafor-Lindqvist"),
                               QStringLiteral("Gap between the front teeth")};
const QString frontalDescription = QStringLiteral("Smile at rest");
const QString userPhotoDescription = QStringLiteral("Left profile, lips apart");
const QStringList variationNames{QStringLiteral("Natural, longer laterals"), QStringLiteral("Bright")};
// A JPEG of flat blocks comes back within a few steps of each channel inside the blocks.
constexpr int photoTolerance = 16;

// Runs the event loop until the future has finished, as the case's steps continue on it.
template<typename T>
QFuture<T> waitedFor(const QFuture<T> &future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        loop.exec();
    }
    return future;
}

bool valueOf(const QFuture<bool> &future)
{
    const QFuture<bool> done = waitedFor(future);
    return !done.isCanceled() && done.resultCount() > 0 && done.result();
}

LibVellum::SynchronizingScene sceneOf(const QFuture<LibVellum::SynchronizingScene> &future)
{
    const QFuture<LibVellum::SynchronizingScene> done = waitedFor(future);
    return done.isCanceled() || done.resultCount() == 0 ? LibVellum::SynchronizingScene()
                                                        : done.result();
}

// The stored bytes; empty when they cannot be read.
QByteArray bytesOf(const QFuture<QByteArray> &future)
{
    try {
        const QFuture<QByteArray> done = waitedFor(future);
        return done.resultCount() > 0 ? done.result() : QByteArray();
    } catch (...) {
    }
    return {};
}

QString fingerprint(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A stroke whose points follow from the seed, so that two seeds give different bytes.
std::shared_ptr<LibVellum::Stroke> strokeFor(quint32 seed, int points)
{
    auto stroke = std::make_shared<LibVellum::Stroke>();
    QRandomGenerator random(seed);
    for (int i = 0; i < points; ++i)
        stroke->path()->append(Vector2(float(random.bounded(1000.0)), float(random.bounded(1000.0))));
    return stroke;
}

// A design over the frontal photo holding one stroke.
std::shared_ptr<LibVellum::Scene> designFor(quint32 seed, int points)
{
    auto scene = std::make_shared<LibVellum::Scene>();
    const SceneLock lock(scene);
    const auto content = scene->newContentLayer();
    content->setTag(RequiredFrontal);
    scene->setActiveContentLayer(content);
    content->designLayers().constFirst()->addChild(strokeFor(seed, points));
    return scene;
}

// An edit as the editor makes one: a new stroke, recorded in the undo history.
void drawStroke(const LibVellum::SynchronizingScene &handle, quint32 seed, int points)
{
    const SceneLock lock(handle.scene);
    handle.scene->activeContentLayer()->designLayers().constFirst()->addChild(strokeFor(seed, points));
    handle.scene->undoStack()->push(std::make_shared<LibVellum::UndoCommand>(QStringLiteral("Draw")));
}

QString sceneFingerprint(const LibVellum::SynchronizingScene &handle)
{
    return fingerprint(GMCaseFile::serializeScene(QStringLiteral("c_pbin"), handle.scene));
}

// What of the case information a save changes: the notes, the variations and the active one. The
// kind a variation is stored as is left out: the save turns text scenes into binary ones.
QJsonObject caseState(const GMCaseFile &file)
{
    QJsonArray variations;
    for (const GMCaseFile::SceneMeta &meta : file.scenesMeta())
        variations.append(QJsonArray{meta.sceneId, meta.name});
    return QJsonObject{{u"notes"_qs, file.notes()},
                       {u"variations"_qs, variations},
                       {u"active"_qs, file.activeSceneId()}};
}

// A photo of four flat quarters whose colours follow from the pattern number.
QImage photoFor(int pattern)
{
    static const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::white,
                                     Qt::yellow, Qt::cyan, Qt::magenta, Qt::black};
    QImage image(64, 64, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int quarter = 0; quarter < 4; ++quarter)
        painter.fillRect(QRect((quarter % 2) * 32, (quarter / 2) * 32, 32, 32),
                         colours[(4 * pattern + quarter) % 8]);
    return image;
}

// Compared away from the quarters' edges, where the stored photo's colour planes, kept at half
// resolution, blend the neighbours.
bool looksLike(const QImage &stored, const QImage &expected)
{
    if (stored.size() != expected.size())
        return false;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (qAbs(x % 32 - 16) > 12 || qAbs(y % 32 - 16) > 12)
                continue;
            const QRgb a = stored.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) > photoTolerance || qAbs(qGreen(a) - qGreen(b)) > photoTolerance
                || qAbs(qBlue(a) - qBlue(b)) > photoTolerance)
                return false;
        }
    }
    return true;
}

void printManifest(const QJsonObject &manifest)
{
    std::printf("%s%s\n", manifestPrefix, QJsonDocument(manifest).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

QJsonObject manifestIn(const QByteArray &output)
{
    const qsizetype at = output.indexOf(manifestPrefix);
    if (at < 0)
        return {};
    const qsizetype begin = at + qsizetype(sizeof(manifestPrefix) - 1);
    return QJsonDocument::fromJson(output.mid(begin, output.indexOf('\n', begin) - begin)).object();
}

// Opens the case, changes it as a user does and saves, killed at some moment by the parent. The
// manifest tells the parent what the save stores.
int saveChild(const QString &bundle, const QString &change, quint32 seed)
{
    GMCaseFile opened;
    if (!valueOf(opened.loadCase(std::make_shared<GMLocalFileCaseDataProvider>(bundle))))
        return 2;
    opened.setNotes(QStringLiteral("Saved by run %1").arg(seed));
    LibVellum::SynchronizingScene active;
    if (change == u"edit") {
        active = sceneOf(opened.getScene(opened.activeSceneId()));
        if (active.isEmpty())
            return 3;
        drawStroke(active, seed, savedStrokePoints);
        if (!opened.setScene(active, opened.activeSceneId()))
            return 4;
    } else {
        active.scene = designFor(seed, savedStrokePoints);
        opened.setActiveSceneId(opened.addScene(active, QStringLiteral("Variation %1").arg(seed)));
    }
    printManifest(QJsonObject{{u"case"_qs, caseState(opened)}, {u"scene"_qs, sceneFingerprint(active)}});

    KillHarness::childWaitForStart();
    QElapsedTimer timer;
    timer.start();
    const bool saved = valueOf(opened.save(false));
    KillHarness::childReportDone(timer.nsecsElapsed() / 1000);
    return saved ? 0 : 1;
}

// Writes a case as a user makes one: names, photos with descriptions, named variations and an
// edited design, saved twice along the way. The manifest gives what only this process knows: the
// new ids, the user photo's tag and the scenes' bytes.
int writeCaseChild(const QString &bundle)
{
    GMCaseFile written(caseId);
    written.setDataProvider(std::make_shared<GMLocalFileCaseDataProvider>(bundle));
    written.createDefaultPhotos();
    written.setFirstName(patientNames.at(0));
    written.setLastName(patientNames.at(1));
    written.setPrimaryConcerns(patientNames.at(2));

    waitedFor(written.setCasePhoto(photoFor(0), {}, RequiredFrontal));
    written.updatePhotoPresence(RequiredFrontal);
    written.setPhotoDescription(RequiredFrontal, frontalDescription);
    const int userTag = written.photosModel()->addPhoto();
    waitedFor(written.setCasePhoto(photoFor(1), {}, RequiredImageType(userTag)));
    written.setPhotoDescription(userTag, userPhotoDescription);

    const LibVellum::SynchronizingScene natural{designFor(1, storedStrokePoints)};
    const LibVellum::SynchronizingScene bright{designFor(2, storedStrokePoints)};
    const QString naturalId = written.addScene(natural, QStringLiteral("Natural"));
    const QString brightId = written.addScene(bright, variationNames.at(1));
    written.setActiveSceneId(brightId);
    if (!valueOf(written.save(false)))
        return 1;

    written.renameScene(naturalId, variationNames.at(0));
    const LibVellum::SynchronizingScene edited = sceneOf(written.getScene(naturalId));
    if (edited.isEmpty())
        return 2;
    drawStroke(edited, 3, storedStrokePoints);
    if (!written.setScene(edited, naturalId) || !valueOf(written.save(false)))
        return 3;

    printManifest(QJsonObject{
        {u"userTag"_qs, userTag},
        {u"variations"_qs, QJsonArray{QJsonArray{naturalId, sceneFingerprint(edited)},
                                      QJsonArray{brightId, sceneFingerprint(bright)}}},
        {u"active"_qs, brightId}});
    return 0;
}

int runChildScenario(const char *scenario, const QStringList &arguments)
{
    if (qstrcmp(scenario, "save") == 0)
        return saveChild(arguments.value(0), arguments.value(1), arguments.value(2).toUInt());
    if (qstrcmp(scenario, "write-case") == 0)
        return writeCaseChild(arguments.value(0));
    return 9;
}

// The case as a kill left it.
enum class Outcome { Old, New, Unreadable };

} // namespace

class TestCaseFileKill : public QObject
{
    Q_OBJECT

public:
    // Parent and children read the same settings, so they agree on the cipher key.
    TestCaseFileKill() { m_environment.applyToThisProcess(); }

private slots:
    void init();
    void killedSaveLeavesTheOldOrTheNewCase();
    void caseSavedByOneProcessOpensTheSameInAnother();

private:
    // The case of one variation stored as dataType, as it is before every save.
    void storeCase(const QString &dataType);
    Outcome reopenedCase(const QJsonObject &oldState, const QString &oldScene,
                         const QJsonObject &manifest, QString *fault) const;

    IsolatedEnvironment m_environment;
    std::unique_ptr<TemporaryBundle> m_fixture;
    QString m_bundle;
    QJsonObject m_storedState;
    QMap<QString, QByteArray> m_storedScenes;
};

void TestCaseFileKill::init()
{
    m_fixture = std::make_unique<TemporaryBundle>();
    QVERIFY(m_fixture->isValid());
    m_bundle = m_fixture->path();
}

void TestCaseFileKill::storeCase(const QString &dataType)
{
    if (m_storedScenes.isEmpty()) {
        const LibVellum::SynchronizingScene design{designFor(0, storedStrokePoints)};
        for (const QString &type : {u"c_pbin"_qs, u"c_json"_qs})
            m_storedScenes.insert(type, GMCaseFile::serializeScene(type, design.scene));
    }
    QVERIFY(QDir(m_bundle).removeRecursively());
    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(m_bundle);
    GMCaseFile stored(caseId);
    stored.setDataProvider(provider);
    stored.createDefaultPhotos();
    stored.setNotes(QStringLiteral("Before the save"));
    stored.readScenesMeta(QJsonArray{QJsonObject{{u"scene_id"_qs, designId},
                                                 {u"name"_qs, u"Design"_qs},
                                                 {u"scene_data_type"_qs, dataType}}});
    stored.setActiveSceneId(designId);
    m_storedState = caseState(stored);
    QJsonObject caseInfo;
    stored.writeToJson(caseInfo);
    waitedFor(provider->writeCaseMetaData(caseInfo));
    waitedFor(provider->writeSceneData(QUuid::fromString(designId), m_storedScenes.value(dataType)));
}

Outcome TestCaseFileKill::reopenedCase(const QJsonObject &oldState, const QString &oldScene,
                                       const QJsonObject &manifest, QString *fault) const
{
    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(m_bundle);
    GMCaseFile reopened;
    if (!valueOf(reopened.loadCase(provider))) {
        *fault = u"the case does not open"_qs;
        return Outcome::Unreadable;
    }
    for (const QString &id : reopened.sceneIds()) {
        if (sceneOf(reopened.getScene(id)).isEmpty()) {
            *fault = u"variation %1 does not load"_qs.arg(id);
            return Outcome::Unreadable;
        }
    }
    const QJsonObject state = caseState(reopened);
    const bool newState = state == manifest.value(u"case"_qs).toObject();
    if (!newState && state != oldState) {
        *fault = u"the case information is neither old nor new: "_qs
                 + QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
        return Outcome::Unreadable;
    }
    const QString scene = fingerprint(bytesOf(provider->readSceneData(QUuid::fromString(reopened.activeSceneId()))));
    const bool newScene = scene == manifest.value(u"scene"_qs).toString();
    if (!newScene && scene != oldScene) {
        *fault = u"the active scene is neither old nor new"_qs;
        return Outcome::Unreadable;
    }
    // The case information follows the scenes it names.
    if (newState && !newScene) {
        *fault = u"the new case information names the old scene"_qs;
        return Outcome::Unreadable;
    }
    return newState ? Outcome::New : Outcome::Old;
}

void TestCaseFileKill::killedSaveLeavesTheOldOrTheNewCase()
{
    KillHarness harness(m_environment.processEnvironment(), KillHarness::chosenSeed());
    // Apart from the harness's own numbers, so that the kill moments do not follow the choices.
    QRandomGenerator choices(~harness.seed());
    QString dataType;
    QString change;
    quint32 runSeed = 0;
    const auto nextRun = [&] {
        dataType = choices.bounded(3) == 0 ? u"c_json"_qs : u"c_pbin"_qs;
        change = choices.bounded(2) == 0 ? u"edit"_qs : u"add"_qs;
        runSeed = choices.generate();
        storeCase(dataType);
        return QStringList{u"save"_qs, m_bundle, change, QString::number(runSeed)};
    };

    // The shortest of a few whole saves: the first ones are slowed by cold caches.
    qint64 saveLength = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 4; ++i) {
        const QStringList arguments = nextRun();
        if (QTest::currentTestFailed())
            return;
        const KillHarness::Run run = harness.runToEnd(arguments);
        QVERIFY2(run.exitCode == 0 && run.workMicroseconds >= 0, run.standardError.constData());
        saveLength = qMin(saveLength, run.workMicroseconds);
    }
    // Twice the length to begin with: a typical save takes longer than the shortest, and the
    // child starts it a moment after the parent's clock does. From then on the spread follows
    // the outcomes, longer after an old case and shorter after a new one, so that about half
    // the kills come after the save: how long a save takes changes with the machine's load
    // during the series, and a spread fixed from its first saves can miss every end of a save.
    double spread = double(saveLength) * 2;
    constexpr double spreadStep = 1.1;

    int runs = 0;
    int oldCases = 0;
    int newCases = 0;
    int unreadableCases = 0;
    QString fault;
    QElapsedTimer budget;
    budget.start();
    while (runs < plannedRuns && !budget.hasExpired(budgetMs) && fault.isEmpty()) {
        const QStringList arguments = nextRun();
        if (QTest::currentTestFailed())
            return;
        const QString oldScene = fingerprint(m_storedScenes.value(dataType));
        const KillHarness::Run run = harness.runAndKill(arguments, qint64(spread));
        ++runs;
        const QJsonObject manifest = manifestIn(run.standardOutput);
        QVERIFY2(run.started && !manifest.isEmpty(), run.standardError.constData());
        // Killed during the save, or after it: then the save must have succeeded.
        QVERIFY2(run.killed || run.workMicroseconds >= 0, run.standardError.constData());
        QVERIFY2(run.exitCode <= 0, run.standardError.constData());

        switch (reopenedCase(m_storedState, oldScene, manifest, &fault)) {
        case Outcome::Old:
            ++oldCases;
            spread *= spreadStep;
            break;
        case Outcome::New:
            ++newCases;
            spread /= spreadStep;
            break;
        case Outcome::Unreadable:
            ++unreadableCases;
            fault = u"run %1 (%2 of a %3 case): %4"_qs.arg(runs).arg(change, dataType, fault);
            break;
        }
    }

    qInfo("Killed case saves: %d runs (seed %u, save %lld us, last spread %lld us), case old %d, "
          "new %d, unreadable %d",
          runs, harness.seed(), static_cast<long long>(saveLength), static_cast<long long>(spread),
          oldCases, newCases, unreadableCases);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Without both outcomes the kills missed the save.
    QVERIFY(oldCases > 0);
    QVERIFY(newCases > 0);
}

void TestCaseFileKill::caseSavedByOneProcessOpensTheSameInAnother()
{
    const IsolatedEnvironment::ChildResult child = m_environment.runChild({u"write-case"_qs, m_bundle});
    QVERIFY2(child.finished && child.exitCode == 0, child.standardError.constData());
    const QJsonObject manifest = manifestIn(child.standardOutput);
    QVERIFY(!manifest.isEmpty());

    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(m_bundle);
    GMCaseFile opened;
    QVERIFY(valueOf(opened.loadCase(provider)));
    QCOMPARE(opened.id(), caseId);
    QCOMPARE(QStringList({opened.firstName(), opened.lastName(), opened.primaryConcerns()}), patientNames);

    QStringList ids;
    for (const QJsonValue &variation : manifest.value(u"variations"_qs).toArray())
        ids.append(variation.toArray().at(0).toString());
    QCOMPARE(opened.sceneIds(), ids);
    QCOMPARE(opened.sceneNames(), variationNames);
    QCOMPARE(opened.activeSceneId(), manifest.value(u"active"_qs).toString());
    for (const QJsonValue &variation : manifest.value(u"variations"_qs).toArray()) {
        const QString id = variation.toArray().at(0).toString();
        const QByteArray stored = bytesOf(provider->readSceneData(QUuid::fromString(id)));
        QCOMPARE(fingerprint(stored), variation.toArray().at(1).toString());
        QVERIFY(!sceneOf(opened.getScene(id)).isEmpty());
    }

    // The four slots and the user photo; only the two given a photo are set.
    const int userTag = manifest.value(u"userTag"_qs).toInt();
    const QMap<int, std::pair<QString, int>> setPhotos{{RequiredFrontal, {frontalDescription, 0}},
                                                      {userTag, {userPhotoDescription, 1}}};
    QCOMPARE(opened.photosModel()->photos().size(), 5);
    int setCount = 0;
    for (const std::shared_ptr<GMCasePhoto> &photo : opened.photosModel()->photos()) {
        const QImage image = waitedFor(provider->casePhoto(RequiredImageType(photo->imageTag()))).result();
        const auto intended = setPhotos.constFind(photo->imageTag());
        QCOMPARE(photo->isSet(), intended != setPhotos.cend());
        if (intended == setPhotos.cend()) {
            QVERIFY(image.isNull());
            continue;
        }
        ++setCount;
        QCOMPARE(photo->description(), intended->first);
        QVERIFY2(looksLike(image, photoFor(intended->second)),
                 qPrintable(u"photo of tag %1"_qs.arg(photo->imageTag())));
    }
    QCOMPARE(setCount, 2);
}

int main(int argc, char *argv[])
{
    QLoggingCategory::setFilterRules(QStringLiteral("gmr.debug=false"));
    QGuiApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        QStringList arguments;
        for (int i = 3; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        return runChildScenario(argv[2], arguments);
    }

    TestCaseFileKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_casefilekill.moc"
