#include "render/LibraryGlobals.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <latch>
#include <thread>
#include <vector>

using namespace LibVellum;

namespace {

struct FolderAccess
{
    const char *name;
    QString (*get)();
    void (*set)(const QString &);
};

const FolderAccess folderAccess[] = {
    {"data root", dataRootPath, setDataRootPath},
    {"cache", cachePath, setCachePath},
    {"case folder", caseFolder, setCaseFolder},
    {"fallback case folder", fallbackCaseFolder, setFallbackCaseFolder},
    {"application data folder", applicationDataFolder, setApplicationDataFolder},
};
constexpr int folderCount = int(std::size(folderAccess));

} // namespace

class TestLibraryGlobals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void freshProcessState();
    // The id tests below run in this order in one process and rely on the counter staying
    // below 500 until raisingCounterSkipsLoadedIds.
    void raisingCounterSkipsLoadedIds();
    void lowerCounterIsIgnored();
    void concurrentIdsAreUnique();

    void folderKeepsItsOwnValue_data();
    void folderKeepsItsOwnValue();
    void foldersSurviveConcurrentUse();
    void caseFoldersReadsEachFolder();

private:
    quint32 m_initialCounter = 0;
    quint32 m_firstId = 0;
    QStringList m_initialFolders;
    QQmlEngine *m_initialEngine = nullptr;
};

void TestLibraryGlobals::initTestCase()
{
    // Captured before any test function touches the globals, whichever functions are run.
    m_initialCounter = elementIdCounter();
    m_firstId = nextElementId();
    for (const FolderAccess &folder : folderAccess)
        m_initialFolders << folder.get();
    m_initialEngine = qmlEngine();
}

void TestLibraryGlobals::freshProcessState()
{
    QCOMPARE(m_initialCounter, 1u);
    QCOMPARE(m_firstId, 2u);
    for (const QString &folder : std::as_const(m_initialFolders))
        QVERIFY(folder.isEmpty());
    QCOMPARE(m_initialEngine, nullptr);
}

void TestLibraryGlobals::raisingCounterSkipsLoadedIds()
{
    QVERIFY2(elementIdCounter() < 500, "an earlier test used up the ids this one raises past");

    // A loaded scene's highest id was 500: the next new element must not reuse it.
    setElementIdCounter(500);
    QCOMPARE(elementIdCounter(), 500u);
    QCOMPARE(nextElementId(), 501u);
    QCOMPARE(nextElementId(), 502u);
    QCOMPARE(elementIdCounter(), 502u);
}

void TestLibraryGlobals::lowerCounterIsIgnored()
{
    const quint32 before = nextElementId();

    // Loading an older scene after ids were handed out must not hand them out again.
    for (const quint32 value : {before, before - 1, quint32(1), quint32(0)}) {
        setElementIdCounter(value);
        QCOMPARE(elementIdCounter(), before);
    }
    QCOMPARE(nextElementId(), before + 1);
}

void TestLibraryGlobals::concurrentIdsAreUnique()
{
    constexpr int takerCount = 8;
    constexpr int idsPerTaker = 10000;
    constexpr int raiserCount = 2;
    constexpr quint32 raiseSteps = 20000;
    constexpr quint32 raiseStride = 10;

    const quint32 base = elementIdCounter();
    // Raisers jump ahead of the takers now and then; the lowerer keeps trying to step back.
    const quint32 highestRaise = base + raiseSteps * raiseStride + (raiserCount - 1);

    std::latch start(takerCount + raiserCount + 1);
    std::vector<std::vector<quint32>> taken(takerCount);
    std::vector<std::thread> threads;

    for (int t = 0; t < takerCount; ++t) {
        taken[t].reserve(idsPerTaker);
        threads.emplace_back([&start, &ids = taken[t]] {
            start.arrive_and_wait();
            for (int i = 0; i < idsPerTaker; ++i)
                ids.push_back(nextElementId());
        });
    }
    for (int r = 0; r < raiserCount; ++r) {
        threads.emplace_back([&start, base, r] {
            start.arrive_and_wait();
            for (quint32 k = 1; k <= raiseSteps; ++k)
                setElementIdCounter(base + k * raiseStride + quint32(r));
        });
    }
    threads.emplace_back([&start, base] {
        start.arrive_and_wait();
        for (int i = 0; i < 20000; ++i) {
            setElementIdCounter(base);
            setElementIdCounter(elementIdCounter() - 1);
        }
    });
    for (std::thread &thread : threads)
        thread.join();

    std::vector<quint32> all;
    all.reserve(takerCount * idsPerTaker);
    for (const std::vector<quint32> &ids : taken) {
        QCOMPARE(int(ids.size()), idsPerTaker);
        // The counter never goes back, so each thread sees rising ids.
        QVERIFY(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<quint32>()) == ids.end());
        all.insert(all.end(), ids.begin(), ids.end());
    }
    std::sort(all.begin(), all.end());
    const auto repeated = std::adjacent_find(all.begin(), all.end());
    if (repeated != all.end())
        QFAIL(qPrintable(QStringLiteral("id %1 was handed out twice").arg(*repeated)));
    QVERIFY(all.front() > base);

    QVERIFY(elementIdCounter() >= all.back());
    QVERIFY(elementIdCounter() >= highestRaise);
}

void TestLibraryGlobals::folderKeepsItsOwnValue_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < folderCount; ++i)
        QTest::newRow(folderAccess[i].name) << i;
}

void TestLibraryGlobals::folderKeepsItsOwnValue()
{
    QFETCH(int, index);

    for (int i = 0; i < folderCount; ++i)
        folderAccess[i].set(QStringLiteral("/start/%1").arg(i));

    const QString value = QStringLiteral("/srv/Glimora Fälle/Ärztin 7");
    folderAccess[index].set(value);
    for (int i = 0; i < folderCount; ++i) {
        const QString expected = i == index ? value : QStringLiteral("/start/%1").arg(i);
        QCOMPARE(folderAccess[i].get(), expected);
    }

    // An empty value clears only this folder (no case open).
    folderAccess[index].set(QString());
    QVERIFY(folderAccess[index].get().isEmpty());
    QCOMPARE(folderAccess[(index + 1) % folderCount].get(),
             QStringLiteral("/start/%1").arg((index + 1) % folderCount));
}

void TestLibraryGlobals::foldersSurviveConcurrentUse()
{
    // Workers read the folders while the GUI thread re-points them: every read must be one of the
    // values written, never a torn or freed string.
    constexpr int rounds = 20000;
    QStringList first;
    QStringList second;
    for (int i = 0; i < folderCount; ++i) {
        first << QStringLiteral("/first/%1/a-path-long-enough-to-live-on-the-heap").arg(i);
        second << QStringLiteral("/second/%1/another-path-long-enough-for-the-heap").arg(i);
        folderAccess[i].set(first[i]);
    }

    std::latch start(2 * folderCount);
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < folderCount; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int n = 0; n < rounds; ++n)
                folderAccess[i].set(n % 2 ? second[i] : first[i]);
        });
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int n = 0; n < rounds; ++n) {
                const QString read = folderAccess[i].get();
                if (read != first[i] && read != second[i])
                    ++badReads;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    QCOMPARE(badReads.load(), 0);
    // Each writer's last round (rounds - 1, odd) wrote the second value.
    for (int i = 0; i < folderCount; ++i)
        QCOMPARE(folderAccess[i].get(), second[i]);
}

// The snapshot a scene load takes must hold each folder in its own place, not a neighbour's.
void TestLibraryGlobals::caseFoldersReadsEachFolder()
{
    setDataRootPath(QStringLiteral("/data/root"));
    setCachePath(QStringLiteral("/data/cache"));
    setCaseFolder(QStringLiteral("CaseA"));
    setFallbackCaseFolder(QStringLiteral("CaseFallback"));
    const CaseFolders folders = caseFolders();
    QCOMPARE(folders.dataRoot, QStringLiteral("/data/root"));
    QCOMPARE(folders.caseFolder, QStringLiteral("CaseA"));
    QCOMPARE(folders.fallbackCaseFolder, QStringLiteral("CaseFallback"));
}

QTEST_GUILESS_MAIN(TestLibraryGlobals)
#include "tst_libraryglobals.moc"
