/*
 * Checks that an analytics token from the settings is used when it consists of 32 lower-case
 * hexadecimal digits, and that the refused values in the table lead to a warning and the built-in
 * token. Each row writes its own setting, and cleanup() removes it so that the next row starts
 * without one.
 */
#include "../support/IsolatedEnvironment.h"

#include "GMAnalyticsToken.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTest>

class TestGMAnalyticsToken : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void tokenFromTheSettings_data();
    void tokenFromTheSettings();
};

void TestGMAnalyticsToken::cleanup()
{
    QSettings().remove(QString(GMAnalyticsToken::setting));
}

void TestGMAnalyticsToken::tokenFromTheSettings_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("taken");

    QTest::newRow("no setting") << QVariant() << false;
    QTest::newRow("another token") << QVariant(QStringLiteral("0123456789abcdef0123456789abcdef")) << true;
    QTest::newRow("upper case") << QVariant(QStringLiteral("0123456789ABCDEF0123456789ABCDEF")) << false;
    QTest::newRow("too short") << QVariant(QStringLiteral("0123456789abcdef")) << false;
    // The length is right here; just the final g is wrong.
    QTest::newRow("not hexadecimal") << QVariant(QStringLiteral("0123456789abcdef0123456789abcdeg")) << false;
    // Read as text this is 12345, five digits and so too short.
    QTest::newRow("a number") << QVariant(12345) << false;
}

void TestGMAnalyticsToken::tokenFromTheSettings()
{
    QFETCH(QVariant, value);
    QFETCH(bool, taken);

    const QString builtIn = GMAnalyticsToken::defaultToken();
    // The fallback has to meet the same rule as a token from the settings.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(builtIn).hasMatch());
    if (value.isValid())
        QSettings().setValue(QString(GMAnalyticsToken::setting), value);
    // A refused value is warned about without being quoted.
    if (value.isValid() && !taken)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not 32 hexadecimal digits; using the default token$")));
    QCOMPARE(GMAnalyticsToken::token(), taken ? value.toString() : builtIn);
}

GLIMORA_ISOLATED_TEST_MAIN(TestGMAnalyticsToken, QCoreApplication)
#include "tst_gmanalyticstoken.moc"
