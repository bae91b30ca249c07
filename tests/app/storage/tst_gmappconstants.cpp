/*
 * Checks how the case info key is chosen: the built-in default, a settings value that passes or
 * fails validation, and the value stored in QSettings. The validation rows hand their value
 * straight to caseInfoKeyFromSetting(), so they touch no stored setting. keyIsReadOnce() has to
 * make the first call of caseInfoKey() in the process, because the key read then is kept and a
 * later change of the setting has no effect.
 */
#include "../../support/IsolatedEnvironment.h"
#include "storage/GMAppConstants.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

namespace {

// Exactly 32 characters, so dropping one or adding one gives the nearest malformed values.
const QByteArray settingKey = QByteArrayLiteral("0a1b2c3d4e5f6g7h8i9j0k1l2m3n4o5p");
const char warning[] =
    "The setting \"caseInfoKey\" is not 32 lowercase letters or digits; using the default key";

} // namespace

class TestGMAppConstants : public QObject
{
    Q_OBJECT

private slots:
    void defaultKeyIsWellFormed();
    void keyFromSetting_data();
    void keyFromSetting();
    void keyIsReadOnce();
};

void TestGMAppConstants::defaultKeyIsWellFormed()
{
    const QByteArray key = GMAppConstants::defaultCaseInfoKey();
    QVERIFY(QRegularExpression(QStringLiteral("^[a-z0-9]{32}$"))
                .match(QString::fromLatin1(key))
                .hasMatch());
}

void TestGMAppConstants::keyFromSetting_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("warned");

    QTest::newRow("no setting") << QVariant() << false << false;
    QTest::newRow("well formed") << QVariant(QString::fromLatin1(settingKey)) << true << false;
    QTest::newRow("empty") << QVariant(QString()) << false << true;
    QTest::newRow("one short") << QVariant(QString::fromLatin1(settingKey.left(31))) << false
                               << true;
    QTest::newRow("one long") << QVariant(QString::fromLatin1(settingKey + 'q')) << false << true;
    QTest::newRow("upper case") << QVariant(QString::fromLatin1(settingKey.toUpper())) << false
                                << true;
    QTest::newRow("other character")
        << QVariant(QString::fromLatin1(settingKey.left(31) + '-')) << false << true;
    QTest::newRow("not Latin-1")
        << QVariant(QString::fromLatin1(settingKey.left(31)) + QChar(0x0431)) << false << true;
    // QVariant::toString() turns a one-element string list into its element, so rejecting this row
    // takes a check of the held type.
    QTest::newRow("not a text") << QVariant(QStringList{QString::fromLatin1(settingKey)}) << false
                                << true;
}

void TestGMAppConstants::keyFromSetting()
{
    QFETCH(QVariant, value);
    QFETCH(bool, taken);
    QFETCH(bool, warned);

    // The warning is this exact text: the value never reaches the log.
    if (warned)
        QTest::ignoreMessage(QtWarningMsg, warning);
    else
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    // A message announced with ignoreMessage() that does not arrive fails the test, so warned rows
    // also prove that the warning was given.
    QCOMPARE(GMAppConstants::caseInfoKeyFromSetting(value),
             taken ? settingKey : GMAppConstants::defaultCaseInfoKey());
}

void TestGMAppConstants::keyIsReadOnce()
{
    QSettings().setValue(GMAppConstants::caseInfoKeySetting, QString::fromLatin1(settingKey));
    QCOMPARE(GMAppConstants::caseInfoKey(), settingKey);
    // This value is malformed, so reading it would give the default key; getting settingKey again
    // shows that the setting was not consulted.
    QSettings().setValue(GMAppConstants::caseInfoKeySetting, QStringLiteral("changed"));
    QCOMPARE(GMAppConstants::caseInfoKey(), settingKey);
}

GLIMORA_ISOLATED_TEST_MAIN(TestGMAppConstants, QCoreApplication)

#include "tst_gmappconstants.moc"
