/*
 * Checks that the case information and scene files of a bundle keep whole contents, old or new,
 * when the process writing them is killed or hits a file size limit. The same executable plays
 * both sides: main either runs the tests or, after --child, one writing scenario. All contents
 * follow from a generation number, so the parent can rebuild what a child meant to write and
 * compare it with what the files hold. KillHarness starts the children in the test's own
 * environment and reports how they ended.
 */
#include "storage/GMLocalFileCaseDataProvider.h"

#include "../../support/FutureFailure.h"
#include "../../support/TemporaryBundle.h"
#include "../../support/IsolatedEnvironment.h"
#include "../../support/KillHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <limits>
#include <cstdio>
#include <memory>

#include <signal.h>
#include <sys/resource.h>

namespace {

const QUuid sceneId = QUuid::fromString(u"{7d3f1a90-2b4c-4e6d-8f01-23456789abcd}");
// Must stay a multiple of 4, as sceneFor fills the buffer in 32-bit words and would leave a
// remainder uninitialized.
constexpr qsizetype sceneSize = 6 * 1024 * 1024;
constexpr int plannedRuns = 200;
// Whichever comes first, the planned runs or this time, ends the series. The clock is read only
// between runs, so the last one may overrun it.
constexpr qint64 budgetMs = 60000;
// A limit below the scene's size stands in for a full disk.
constexpr rlim_t fileSizeLimit = 1024 * 1024;

// The letter repeats every 26 generations, so 1 and 27 both give 'b'; the generation field still
// tells them apart.
QJsonObject caseInfoFor(int generation, qsizetype notesLength = 20000)
{
    return QJsonObject{{u"generation"_qs, generation},
                       {u"notes"_qs, QString(notesLength, QChar(u'a' + generation % 26))}};
}

QByteArray sceneFor(int generation)
{
    QByteArray scene(sceneSize, Qt::Uninitialized);
    QRandomGenerator random(quint32(generation) + 1);
    random.fillRange(reinterpret_cast<quint32 *>(scene.data()), scene.size() / 4);
    return scene;
}

// The contents are built before the child waits for its start, so that the measured time, and the
// kills aimed by it, cover the writing alone.
int writeChild(const QString &bundle, int generation)
{
    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(bundle);
    const QJsonObject caseInfo = caseInfoFor(generation);
    const QByteArray scene = sceneFor(generation);
    KillHarness::childWaitForStart();

    QElapsedTimer timer;
    timer.start();
    // Both writes are started before either outcome is asked for, so a kill can catch the two
    // files in different states.
    QFuture<void> caseInfoWritten = provider->writeCaseMetaData(caseInfo);
    QFuture<void> sceneWritten = provider->writeSceneData(sceneId, scene);
    const QString failures = futureFailure(caseInfoWritten) + futureFailure(sceneWritten);
    KillHarness::childReportDone(timer.nsecsElapsed() / 1000);
    return failures.isEmpty() ? 0 : 1;
}

int fullDiskChild(const QString &bundle, int generation)
{
    // By default this signal ends a process that writes past its file size limit. Once ignored,
    // the write fails with an error instead, which the provider has to handle as it would a full
    // disk.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;

    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(bundle);
    // The usual 20000 characters would fit under the limit. Twice the limit, 2097152 characters,
    // makes this write fail too.
    const QString caseInfoFailure =
        futureFailure(provider->writeCaseMetaData(caseInfoFor(generation, 2 * fileSizeLimit)));
    const QString sceneFailure =
        futureFailure(provider->writeSceneData(sceneId, sceneFor(generation)));
    // One line for each write, in this order; the parent compares the text exactly, so a write
    // that went through would show as an empty line.
    std::printf("%s\n%s\n", qPrintable(caseInfoFailure), qPrintable(sceneFailure));
    return 0;
}

int runChildScenario(const char *scenario, const QStringList &arguments)
{
    const QString bundle = arguments.value(0);
    const int generation = arguments.value(1).toInt();
    if (qstrcmp(scenario, "write") == 0)
        return writeChild(bundle, generation);
    if (qstrcmp(scenario, "full-disk") == 0)
        return fullDiskChild(bundle, generation);
    // Differs from the codes of the scenarios themselves, where 1 is a failed write and 2 a limit
    // that could not be set.
    return 3;
}

// What a file of the bundle holds after a run.
enum class Content { Old, New, Unreadable };

} // namespace

class TestBundleKill : public QObject
{
    Q_OBJECT

public:
    // Parent and children read the same settings, so they agree on the cipher key.
    TestBundleKill() { m_environment.applyToThisProcess(); }

private slots:
    void init();
    void killedWriteLeavesOldOrNew();
    void fullDiskKeepsTheOldFiles();

private:
    Content caseInfoContent(int oldGeneration, int newGeneration) const;
    Content sceneContent(int oldGeneration, int newGeneration) const;
    void writeGeneration(int generation) const;

    IsolatedEnvironment m_environment;
    std::unique_ptr<TemporaryBundle> m_fixture;
    // Belongs to the current m_fixture and is set again together with it.
    QString m_bundle;
};

// Runs before each test, so no test sees files that another one left.
void TestBundleKill::init()
{
    m_fixture = std::make_unique<TemporaryBundle>();
    QVERIFY(m_fixture->isValid());
    m_bundle = m_fixture->path();
}

// A failed QCOMPARE returns from this helper only, not from the test that called it. Callers must
// therefore look at currentTestFailed() before they go on.
void TestBundleKill::writeGeneration(int generation) const
{
    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(m_bundle);
    QCOMPARE(futureFailure(provider->writeCaseMetaData(caseInfoFor(generation))), QString());
    QCOMPARE(futureFailure(provider->writeSceneData(sceneId, sceneFor(generation))), QString());
}

// Reads through a new provider, so the answer comes from the bundle and not from an object that
// did the writing. The two generations must differ, or a new file would count as old.
Content TestBundleKill::caseInfoContent(int oldGeneration, int newGeneration) const
{
    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(m_bundle);
    const QFuture<QJsonObject> read = provider->readCaseMetaData();
    // Asked before result(), which would throw the read's exception again.
    if (!futureFailure(read).isEmpty())
        return Content::Unreadable;
    if (read.result() == caseInfoFor(oldGeneration))
        return Content::Old;
    // Contents that can be read but match neither generation, such as a mix of both, count as
    // unreadable too.
    return read.result() == caseInfoFor(newGeneration) ? Content::New : Content::Unreadable;
}

Content TestBundleKill::sceneContent(int oldGeneration, int newGeneration) const
{
    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(m_bundle);
    const QFuture<QByteArray> read = provider->readSceneData(sceneId);
    if (!futureFailure(read).isEmpty())
        return Content::Unreadable;
    if (read.result() == sceneFor(oldGeneration))
        return Content::Old;
    return read.result() == sceneFor(newGeneration) ? Content::New : Content::Unreadable;
}

void TestBundleKill::killedWriteLeavesOldOrNew()
{
    KillHarness harness(m_environment.processEnvironment(), KillHarness::chosenSeed());
    writeGeneration(0);
    if (QTest::currentTestFailed())
        return;

    // Each file remembers the generation it holds; every child writes the next one over both.
    int caseInfoGeneration = 0;
    int sceneGeneration = 0;
    int generation = 0;
    // Takes generation by reference, so each call passes the number current at that moment.
    const auto childArguments = [this, &generation](const char *scenario) {
        return QStringList{QString::fromLatin1(scenario), m_bundle, QString::number(generation)};
    };

    // The shortest of a few whole writes: the first ones are slowed by cold caches.
    qint64 writeLength = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        ++generation;
        const KillHarness::Run run = harness.runToEnd(childArguments("write"));
        QVERIFY2(run.exitCode == 0 && run.workMicroseconds >= 0, run.standardError.constData());
        writeLength = qMin(writeLength, run.workMicroseconds);
        // A write that ran to its end leaves both files at this generation.
        caseInfoGeneration = sceneGeneration = generation;
    }
    // Half again the length, so the kills also land after the end of slower writes.
    const qint64 spread = writeLength * 3 / 2;

    int runs = 0;
    int oldFiles = 0;
    int newFiles = 0;
    int unreadableFiles = 0;
    QElapsedTimer budget;
    budget.start();
    while (runs < plannedRuns && !budget.hasExpired(budgetMs)) {
        ++generation;
        // The kill moments are spread by the measured time: a shortest write of 40000 us gives a
        // spread of 60000 us.
        const KillHarness::Run run = harness.runAndKill(childArguments("write"), spread);
        QVERIFY2(run.started, run.standardError.constData());
        // Killed during the write, or after it: then the write must have succeeded.
        QVERIFY2(run.killed || run.workMicroseconds >= 0, run.standardError.constData());
        // A positive code is a child's own report of failure, such as 1 for a write that did not
        // succeed.
        QVERIFY2(run.exitCode <= 0, run.standardError.constData());
        ++runs;

        const Content caseInfo = caseInfoContent(caseInfoGeneration, generation);
        const Content scene = sceneContent(sceneGeneration, generation);
        for (const Content content : {caseInfo, scene}) {
            // Each run adds two to the three counts together, one for each file.
            oldFiles += content == Content::Old;
            newFiles += content == Content::New;
            unreadableFiles += content == Content::Unreadable;
        }
        // The files move on separately. If both hold 3 and the child writing 4 leaves new case
        // information but the old scene, they stand at 4 and 3, and after the next run the scene
        // is compared with 3 and 5.
        if (caseInfo == Content::New)
            caseInfoGeneration = generation;
        if (scene == Content::New)
            sceneGeneration = generation;
        // Stops at the first damaged file, before another child writes over it.
        QVERIFY2(caseInfo != Content::Unreadable && scene != Content::Unreadable,
                 qPrintable(u"run %1 of seed %2 left an unreadable file"_qs.arg(runs).arg(
                     harness.seed())));
    }

    qInfo("Killed writes: %d runs (seed %u, write %lld us), files old %d, new %d, unreadable %d",
          runs, harness.seed(), static_cast<long long>(writeLength), oldFiles, newFiles,
          unreadableFiles);
    QCOMPARE(unreadableFiles, 0);
    // Without both outcomes the kills missed the write.
    QVERIFY(oldFiles > 0);
    QVERIFY(newFiles > 0);
}

void TestBundleKill::fullDiskKeepsTheOldFiles()
{
    // Nothing is killed in this test, so a fixed seed will do.
    KillHarness harness(m_environment.processEnvironment(), 0);
    writeGeneration(1);
    if (QTest::currentTestFailed())
        return;

    const KillHarness::Run run = harness.runToEnd(
        QStringList{u"full-disk"_qs, m_bundle, QString::number(2)});
    // The child returns 0 although its writes fail, as it hands the failures over in its output.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardOutput, QByteArray("Cannot write file\nCannot write file\n"));

    // Old is the only passing answer. The child's longer notes also differ from what
    // caseInfoFor(2) gives here, so if they were stored the file would count as unreadable, not
    // new.
    QCOMPARE(caseInfoContent(1, 2), Content::Old);
    QCOMPARE(sceneContent(1, 2), Content::Old);
    // The exact list, hidden files included, shows that the failed writes left no partial file
    // behind. Entries come sorted by name, which puts the brace of the scene's name after the
    // letter.
    QCOMPARE(QDir(m_bundle).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u"caseInfo.dat"_qs, sceneId.toString() + u".scene"_qs}));
}

int main(int argc, char *argv[])
{
    // The scenario name is argv[2] and its own arguments start at argv[3]. A child returns before
    // the application object is created, so its scenarios cannot rely on an event loop.
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        QStringList arguments;
        for (int i = 3; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        return runChildScenario(argv[2], arguments);
    }

    QCoreApplication app(argc, argv);
    TestBundleKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bundlekill.moc"
