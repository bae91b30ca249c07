#include "GalleryFixture.h"
#include "gallery/PendingCloudDeletes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using galleryfixture::caseA;
using galleryfixture::caseB;
using galleryfixture::caseC;
using galleryfixture::entry;
using galleryfixture::readAll;
using galleryfixture::writeAll;

namespace {

const QString caseD = QStringLiteral("{3f0c9b2e-8d41-4a7c-b5e6-2c9d1a7f4e58}");
const QString damagedWarning = QStringLiteral("^The list of cases waiting to be deleted in the cloud is damaged");

// The list as the class writes it.
QByteArray listOf(const QJsonArray &entries)
{
    return QJsonDocument(entries).toJson();
}

QStringList idsOf(const QJsonArray &entries)
{
    QStringList ids;
    for (const QJsonValue &listed : entries)
        ids.append(listed[QStringLiteral("id")].toString());
    ids.sort();
    return ids;
}

} // namespace

class TestPendingCloudDeletes : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readsWhatTheFileHolds_data();
    void readsWhatTheFileHolds();
    void damagedFileThatCannotBeSetAsideIsLeftAlone();

private:
    QString filePath() const { return m_folder->filePath(QStringLiteral("pendingCloudDeletes.json")); }
    QString asidePath() const { return filePath() + QStringLiteral(".unreadable"); }

    std::optional<QTemporaryDir> m_folder;
};

void TestPendingCloudDeletes::init()
{
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
}

void TestPendingCloudDeletes::readsWhatTheFileHolds_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QJsonArray>("read");
    QTest::addColumn<bool>("keptAside");

    const QJsonObject ann = entry(caseA, QStringLiteral("Ann"));
    const QJsonObject bea = entry(caseB, QStringLiteral("Bea"));
    const QJsonObject cai = entry(caseC, QStringLiteral("Cai"));
    const QByteArray whole = listOf({ann, bea, cai});
    QTest::newRow("list as written") << whole << QJsonArray{ann, bea, cai} << false;
    // The last bytes of a write that did not reach the disk.
    QTest::newRow("cut short after an entry") << listOf({ann}).chopped(2) << QJsonArray{ann} << true;
    QTest::newRow("cut short inside an entry") << whole.left(whole.indexOf("Bea")) << QJsonArray{ann} << true;
    QTest::newRow("stray byte after the list") << listOf({ann, bea}) + '\x01' << QJsonArray{ann, bea} << true;
    // What follows the damage is left to the file set aside.
    QTest::newRow("damaged inside an entry")
        << QByteArray(whole).replace("\"Bea\"", "\"Be\"a\"") << QJsonArray{ann} << true;
    const QJsonObject odd = entry(caseA, QStringLiteral("Ann \"}],{[\\ Lee"));
    const QByteArray oddList = listOf({odd, bea});
    QTest::newRow("brackets and quotes in a name")
        << oddList.left(oddList.indexOf("Bea")) << QJsonArray{odd} << true;
    QTest::newRow("no whole entry") << QByteArray("[{\"id\": \"") + caseA.toUtf8() << QJsonArray() << true;
    QTest::newRow("not a list") << QJsonDocument(ann).toJson() << QJsonArray() << true;
}

// A list that does not parse is set aside, never written over, and the entries before its
// damage stay pending; one written by the class opens as it is.
void TestPendingCloudDeletes::readsWhatTheFileHolds()
{
    QFETCH(QByteArray, stored);
    QFETCH(QJsonArray, read);
    QFETCH(bool, keptAside);

    QVERIFY(writeAll(filePath(), stored));
    if (keptAside) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(damagedWarning));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unreadable file set aside as")));
    }
    {
        PendingCloudDeletes pending(filePath());

        QCOMPARE(pending.caseIds(), idsOf(read));
        QCOMPARE(QFileInfo::exists(asidePath()), keptAside);
        QCOMPARE(readAll(keptAside ? asidePath() : filePath()), stored);
        // What was read is stored whole at once, for a later start too.
        QCOMPARE(PendingCloudDeletes(filePath()).caseIds(), idsOf(read));
        // A deletion asked next keeps them.
        pending.add(caseD, entry(caseD));
    }

    PendingCloudDeletes reread(filePath());
    QCOMPARE(reread.caseIds(), idsOf(read + entry(caseD)));
    for (const QJsonValue &listed : read)
        QCOMPARE(reread.take(listed[QStringLiteral("id")].toString()), listed.toObject());
    if (keptAside)
        QCOMPARE(readAll(asidePath()), stored);
}

// Where the damaged list cannot be moved, it stays as it is: the list lives in memory only.
void TestPendingCloudDeletes::damagedFileThatCannotBeSetAsideIsLeftAlone()
{
    const QByteArray stored = listOf({entry(caseA), entry(caseB)}).chopped(2);
    QVERIFY(writeAll(filePath(), stored));
    QVERIFY(QDir().mkpath(asidePath()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(damagedWarning));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot set the unreadable file")));

    PendingCloudDeletes pending(filePath());
    pending.add(caseD, entry(caseD));
    QCOMPARE(pending.take(caseA), entry(caseA));

    QCOMPARE(pending.caseIds(), (QStringList{caseB, caseD}));
    QCOMPARE(readAll(filePath()), stored);
    QVERIFY(QFileInfo(asidePath()).isDir());
}

QTEST_GUILESS_MAIN(TestPendingCloudDeletes)
#include "tst_pendingclouddeletes.moc"
