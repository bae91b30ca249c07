/*
 * Checks the daily client token, which is the SHA-256 of a key followed by a New York calendar
 * date, and the choice of that key. The token tests hand key, time and zone to forTime directly,
 * so they touch neither settings nor clock. The key tests go through keyFromSetting, which judges
 * one value, and through key(), which reads the setting once and then keeps the result. Both the
 * stored setting and the kept key outlive a test function, so cleanup clears the two together.
 */
#include "../../support/IsolatedEnvironment.h"
#include "cloud/GMClientToken.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTimeZone>
#include <QVariant>

namespace {

// Matched as a whole by QTest::ignoreMessage, so a change of one character in the logged text
// fails the tests that expect it.
const char warning[] = "The setting \"cloud/clientTokenKey\" is not eight upper-case letters; using the default key";

// The text must end in Z or an offset; without one, Qt would read it as local time and the rows
// would depend on the machine.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// Builds the expected token independently: key and ISO date are joined with no separator, so
// ABCDEFGH on New Year's Eve hashes "ABCDEFGH2026-12-31" into 64 lower-case hex digits.
QString tokenOfDay(const QString &key, const QString &day)
{
    return QString::fromLatin1(QCryptographicHash::hash((key + day).toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

class TestGMClientToken : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void tokenOfAKnownDay();
    void dayFollowsNewYork_data();
    void dayFollowsNewYork();
    void defaultKeyIsWellFormed();
    void keyFromSetting_data();
    void keyFromSetting();
    void keyIsReadOncePerRun_data();
    void keyIsReadOncePerRun();
};

void TestGMClientToken::cleanup()
{
    QSettings().remove(GMClientToken::keySetting);
    GMClientToken::forgetKeyForTesting();
}

void TestGMClientToken::tokenOfAKnownDay()
{
    // A literal digest pins the format itself, which a comparison with tokenOfDay could not do if
    // both sides changed alike. Noon UTC is 07:00 in New York, well away from a change of day.
    QCOMPARE(GMClientToken::forTime(QStringLiteral("MOLARKEY"), utc("2026-12-31T12:00:00Z"), QTimeZone()),
             QStringLiteral("bbbaa83f5d4b4b74a83037dd989a7b633adb028d16c20c87b57108c6126b0ad0"));
}

void TestGMClientToken::dayFollowsNewYork_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<bool>("zoneAvailable");
    QTest::addColumn<QString>("day");

    QTest::newRow("23:30 on New Year's Eve, New Year in UTC") << utc("2027-01-01T04:30:00Z") << true << "2026-12-31";
    QTest::newRow("last second before midnight in winter") << utc("2027-01-01T04:59:59Z") << true << "2026-12-31";
    QTest::newRow("midnight in winter") << utc("2027-01-01T05:00:00Z") << true << "2027-01-01";
    // In summer New York is four hours behind UTC, so 03:59:59Z is 23:59:59 on July 3; the winter
    // rows subtract five.
    QTest::newRow("last second before midnight in summer") << utc("2026-07-04T03:59:59Z") << true << "2026-07-03";
    QTest::newRow("midnight in summer time") << utc("2026-07-04T04:00:00Z") << true << "2026-07-04";
    // The clocks change at 02:00 on March 8, so this instant still has the winter offset: 23:59:59
    // on March 7.
    QTest::newRow("eve of the spring change") << utc("2026-03-08T04:59:59Z") << true << "2026-03-07";
    QTest::newRow("after the spring change") << utc("2026-03-09T03:30:00Z") << true << "2026-03-08";
    // 13:30 at +09:00 is 04:30Z, or 00:30 in New York on July 4. The offset of the given time must
    // not decide the day.
    QTest::newRow("time given in another offset")
        << QDateTime::fromString(QStringLiteral("2026-07-04T13:30:00+09:00"), Qt::ISODate) << true << "2026-07-04";
    // The fixed five hours put 04:30Z at 23:30 on July 3, where the real zone would already say
    // July 4.
    QTest::newRow("no zone: five hours behind UTC in summer too") << utc("2026-07-04T04:30:00Z") << false << "2026-07-03";
    QTest::newRow("no zone: midnight") << utc("2027-01-01T05:00:00Z") << false << "2027-01-01";
    QTest::newRow("no zone: last second before midnight") << utc("2027-01-01T04:59:59Z") << false << "2026-12-31";
    QTest::newRow("no zone: time given in another offset")
        << QDateTime::fromString(QStringLiteral("2026-07-04T13:30:00+09:00"), Qt::ISODate) << false << "2026-07-03";
}

void TestGMClientToken::dayFollowsNewYork()
{
    QFETCH(QDateTime, time);
    QFETCH(bool, zoneAvailable);
    QFETCH(QString, day);

    // A default-constructed QTimeZone is invalid, which is how a row asks for the fixed offset.
    const QTimeZone zone = zoneAvailable ? GMClientToken::tokenZone() : QTimeZone();
    // Only rows that need the real zone are skipped; the fallback rows run on systems without zone
    // data too.
    if (zoneAvailable && !zone.isValid())
        QSKIP("This system has no America/New_York time zone");
    const QString key = QStringLiteral("ABCDEFGH");
    QCOMPARE(GMClientToken::forTime(key, time, zone), tokenOfDay(key, day));
}

void TestGMClientToken::defaultKeyIsWellFormed()
{
    // The key tests compare against defaultKey() itself, so a malformed default would go unnoticed
    // there.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z]{8}$")).match(GMClientToken::defaultKey()).hasMatch());
}

void TestGMClientToken::keyFromSetting_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("key");

    const QString fallback = GMClientToken::defaultKey();
    QTest::newRow("no value") << QVariant() << fallback;
    QTest::newRow("eight upper-case letters") << QVariant(QStringLiteral("QWERTYUI")) << "QWERTYUI";
    QTest::newRow("lower case") << QVariant(QStringLiteral("qwertyui")) << fallback;
    QTest::newRow("seven letters") << QVariant(QStringLiteral("QWERTYU")) << fallback;
    QTest::newRow("nine letters") << QVariant(QStringLiteral("QWERTYUIO")) << fallback;
    QTest::newRow("a digit") << QVariant(QStringLiteral("QWERTYU1")) << fallback;
    // Eight characters, all of them upper-case letters, so a check for any upper-case letter would
    // wrongly take it.
    QTest::newRow("a letter beyond Latin") << QVariant(QStringLiteral("QWERTYUÄ")) << fallback;
    QTest::newRow("empty text") << QVariant(QString()) << fallback;
    // Converts to a text of the right length, but its digits must still be refused.
    QTest::newRow("a number") << QVariant(12345678) << fallback;
}

void TestGMClientToken::keyFromSetting()
{
    QFETCH(QVariant, value);
    QFETCH(QString, key);

    // Only a value that is there and not taken is warned about, in this exact text: the value
    // never reaches the log.
    const bool refused = value.isValid() && key != value.toString();
    // An ignored message that never arrives fails the test, so this demands the warning; the other
    // branch fails on any warning with text.
    if (refused)
        QTest::ignoreMessage(QtWarningMsg, warning);
    else
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QCOMPARE(GMClientToken::keyFromSetting(value), key);
}

void TestGMClientToken::keyIsReadOncePerRun_data()
{
    QTest::addColumn<QVariant>("atStart");
    QTest::addColumn<QVariant>("later");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("warned");

    const QString fallback = GMClientToken::defaultKey();
    QTest::newRow("no setting") << QVariant() << QVariant() << fallback << false;
    QTest::newRow("key from the settings") << QVariant(QStringLiteral("QWERTYUI")) << QVariant() << "QWERTYUI" << false;
    QTest::newRow("setting changed in the run") << QVariant(QStringLiteral("QWERTYUI"))
                                                << QVariant(QStringLiteral("ASDFGHJK")) << "QWERTYUI" << false;
    QTest::newRow("setting added in the run") << QVariant() << QVariant(QStringLiteral("ASDFGHJK")) << fallback << false;
    QTest::newRow("malformed setting") << QVariant(QStringLiteral("qwerty")) << QVariant() << fallback << true;
}

void TestGMClientToken::keyIsReadOncePerRun()
{
    QFETCH(QVariant, atStart);
    QFETCH(QVariant, later);
    QFETCH(QString, key);
    QFETCH(bool, warned);

    GMClientToken::forgetKeyForTesting();
    if (atStart.isValid())
        QSettings().setValue(GMClientToken::keySetting, atStart);
    // A refused setting is warned about at the run's one reading, not at every sign-up.
    if (warned)
        QTest::ignoreMessage(QtWarningMsg, warning);
    QCOMPARE(GMClientToken::key(), key);
    // Set only after the first reading, because a malformed setting is allowed its one warning
    // there. From here on a second reading of it would fail the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

    // The backend holds the key it was given at the cloud's start: the run keeps it.
    if (later.isValid())
        QSettings().setValue(GMClientToken::keySetting, later);
    QCOMPARE(GMClientToken::key(), key);
    // With the setting gone a fresh reading would give the default key, so an unchanged result
    // shows that the kept one is used.
    QSettings().remove(GMClientToken::keySetting);
    QCOMPARE(GMClientToken::key(), key);

    // The next run reads the setting again.
    if (later.isValid()) {
        QSettings().setValue(GMClientToken::keySetting, later);
        // Stands in for a new start of the program: with QWERTYUI first and ASDFGHJK later, key()
        // turns to ASDFGHJK only after this call.
        GMClientToken::forgetKeyForTesting();
        QCOMPARE(GMClientToken::key(), later.toString());
    }
}

GLIMORA_ISOLATED_TEST_MAIN(TestGMClientToken, QCoreApplication)

#include "tst_gmclienttoken.moc"
