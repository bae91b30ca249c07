#include "GMServiceAddress.h"

#include "../support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

// This program builds the addresses' source with built-in addresses of its own (see
// tests/app/tests.cmake), so that a setting can be seen to override one.
namespace {

const QString builtInContentDelivery = QStringLiteral("https://cdn.build.test/base");
const QString builtInAnalytics = QStringLiteral("https://api.build.test");

} // namespace

class TestGMServiceAddress : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsTheSetting_data();
    void readsTheSetting();
    void eachServiceHasItsOwnSetting();

private:
    static const inline QString contentDeliveryKey = QLatin1String(GMServiceAddress::contentDeliveryKey);
    static const inline QString analyticsKey = QLatin1String(GMServiceAddress::analyticsKey);
};

void TestGMServiceAddress::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestGMServiceAddress::cleanup()
{
    QSettings settings;
    settings.remove(contentDeliveryKey);
    settings.remove(analyticsKey);
}

void TestGMServiceAddress::readsTheSetting_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("warning");

    const QString refused =
        QStringLiteral("Service address is neither https nor loopback; the service stays off: contentDeliveryAddress \"%1\"");

    QTest::newRow("no setting: the built-in address, trailing slash removed")
        << QVariant() << builtInContentDelivery << QString();
    QTest::newRow("setting overrides the built-in address")
        << QVariant(QStringLiteral("https://cdn.example.test/files")) << QStringLiteral("https://cdn.example.test/files")
        << QString();
    QTest::newRow("empty setting turns the service off") << QVariant(QString()) << QString() << QString();
    QTest::newRow("blank setting turns the service off") << QVariant(QStringLiteral("  ")) << QString() << QString();
    QTest::newRow("trailing slash of the host removed")
        << QVariant(QStringLiteral("https://cdn.example.test/")) << QStringLiteral("https://cdn.example.test")
        << QString();
    QTest::newRow("http to 127.0.0.1") << QVariant(QStringLiteral("http://127.0.0.1:8080/x/"))
                                       << QStringLiteral("http://127.0.0.1:8080/x") << QString();
    QTest::newRow("http to another loopback address")
        << QVariant(QStringLiteral("http://127.0.0.2:8080")) << QStringLiteral("http://127.0.0.2:8080") << QString();
    QTest::newRow("http to localhost") << QVariant(QStringLiteral("http://LocalHost:8080"))
                                       << QStringLiteral("http://localhost:8080") << QString();
    QTest::newRow("http to [::1]") << QVariant(QStringLiteral("http://[::1]:8080"))
                                   << QStringLiteral("http://[::1]:8080") << QString();
    QTest::newRow("http to another computer") << QVariant(QStringLiteral("http://cdn.example.test"))
                                              << QString() << refused.arg(QStringLiteral("http://cdn.example.test"));
    QTest::newRow("http to a name that only begins like localhost")
        << QVariant(QStringLiteral("http://localhost.example.test")) << QString()
        << refused.arg(QStringLiteral("http://localhost.example.test"));
    QTest::newRow("credentials stay out of the log")
        << QVariant(QStringLiteral("http://user:secret@cdn.example.test")) << QString()
        << refused.arg(QStringLiteral("http://cdn.example.test"));
    QTest::newRow("other scheme to loopback") << QVariant(QStringLiteral("ftp://127.0.0.1/data")) << QString()
                                              << refused.arg(QStringLiteral("ftp://127.0.0.1/data"));
    QTest::newRow("local file") << QVariant(QStringLiteral("file:///srv/data")) << QString()
                                << refused.arg(QStringLiteral("file:///srv/data"));
    QTest::newRow("no scheme") << QVariant(QStringLiteral("cdn.example.test")) << QString()
                               << refused.arg(QStringLiteral("cdn.example.test"));
}

void TestGMServiceAddress::readsTheSetting()
{
    QFETCH(QVariant, setting);
    QFETCH(QString, expected);
    QFETCH(QString, warning);

    if (setting.isValid())
        QSettings().setValue(contentDeliveryKey, setting);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));

    const QUrl address = GMServiceAddress::contentDelivery();
    QCOMPARE(address.toString(), expected);
    QCOMPARE(address.isEmpty(), expected.isEmpty());
}

void TestGMServiceAddress::eachServiceHasItsOwnSetting()
{
    QCOMPARE(GMServiceAddress::analytics().toString(), builtInAnalytics);

    QSettings().setValue(analyticsKey, QStringLiteral("https://api.example.test/"));
    QCOMPARE(GMServiceAddress::analytics().toString(), QStringLiteral("https://api.example.test"));
    QCOMPARE(GMServiceAddress::contentDelivery().toString(), builtInContentDelivery);

    QSettings().setValue(contentDeliveryKey, QString());
    QVERIFY(GMServiceAddress::contentDelivery().isEmpty());
    QCOMPARE(GMServiceAddress::analytics().toString(), QStringLiteral("https://api.example.test"));
}

GLIMORA_ISOLATED_TEST_MAIN(TestGMServiceAddress, QCoreApplication)

#include "tst_gmserviceaddress.moc"
