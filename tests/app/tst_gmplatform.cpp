#include "GMPlatform.h"
#include "GMReachabilitySource.h"
#include "GMWindowsPlatform.h"
#include "RegistryStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;
using WindowsLayer::RegistryStore;

namespace {

// Run as a child of this test with this argument, the program prints what the one platform
// object of a fresh process answers, one value a line.
const char instanceArgument[] = "--platform-instance";

class FakeReachabilitySource : public GMReachabilitySource
{
public:
    explicit FakeReachabilitySource(bool available)
        : m_available(available)
    {
    }

    bool load() override { return m_available; }
    Reachability reachability() const override { return m_reachability; }
    Medium transportMedium() const override { return m_medium; }

    void change(Reachability reachability, Medium medium)
    {
        const bool reachabilityChanged = reachability != m_reachability;
        const bool mediumChanged = medium != m_medium;
        m_reachability = reachability;
        m_medium = medium;
        if (reachabilityChanged)
            emit GMReachabilitySource::reachabilityChanged();
        if (mediumChanged)
            emit GMReachabilitySource::transportMediumChanged();
    }

private:
    bool m_available;
    Reachability m_reachability = Reachability::Unknown;
    Medium m_medium = Medium::Unknown;
};

// A platform on a fake source, with the order of its change announced recorded as
// "connected=<bool>" and "type=<NetworkType> (connected=<bool>)".
struct WatchedPlatform
{
    explicit WatchedPlatform(bool available = true)
    {
        auto fake = std::make_unique<FakeReachabilitySource>(available);
        source = fake.get();
        platform = std::make_unique<GMWindowsPlatform>(std::move(fake));
        QObject::connect(platform.get(), &GMPlatform::connectedToNetworkChanged,
                         [this](bool online) {
                             announced.append(QStringLiteral("connected=%1").arg(online));
                         });
        QObject::connect(platform.get(), &GMPlatform::networkTypeChanged,
                         [this](GMPlatform::NetworkType type) {
                             announced.append(QStringLiteral("type=%1 (connected=%2)")
                                                .arg(type)
                                                .arg(platform->connectedToNetwork()));
                         });
    }

    FakeReachabilitySource *source;
    std::unique_ptr<GMWindowsPlatform> platform;
    QStringList announced;
};

} // namespace

class TestGmPlatform : public QObject
{
    Q_OBJECT

private slots:
    void reachabilityTable_data();
    void reachabilityTable();
    void changesAnnounceOnlyWhatChanged_data();
    void changesAnnounceOnlyWhatChanged();
    void withoutBackendTheMachineCountsOnline();
    void deviceIdentifier_data();
    void deviceIdentifier();
    void answersAsWindows();
    void networkAccessManagerKeepsStrictTransportSecurity();
    void instanceAndDataDirectoryInAFreshProcess();
};

void TestGmPlatform::reachabilityTable_data()
{
    QTest::addColumn<Reachability>("reachability");
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<GMPlatform::NetworkType>("type");

    QTest::newRow("online ethernet") << Reachability::Online << Medium::Ethernet << true << GMPlatform::WLAN;
    QTest::newRow("online wifi") << Reachability::Online << Medium::WiFi << true << GMPlatform::WLAN;
    QTest::newRow("online bluetooth") << Reachability::Online << Medium::Bluetooth << true << GMPlatform::WLAN;
    QTest::newRow("online unknown medium") << Reachability::Online << Medium::Unknown << true << GMPlatform::WLAN;
    QTest::newRow("online cellular") << Reachability::Online << Medium::Cellular << true << GMPlatform::WWAN;
    QTest::newRow("site") << Reachability::Site << Medium::Ethernet << false << GMPlatform::Undefined;
    QTest::newRow("local") << Reachability::Local << Medium::WiFi << false << GMPlatform::Undefined;
    QTest::newRow("disconnected") << Reachability::Disconnected << Medium::Cellular << false << GMPlatform::Undefined;
    QTest::newRow("unknown") << Reachability::Unknown << Medium::Unknown << false << GMPlatform::Undefined;
}

void TestGmPlatform::reachabilityTable()
{
    QFETCH(Reachability, reachability);
    QFETCH(Medium, medium);
    QFETCH(bool, connected);
    QFETCH(GMPlatform::NetworkType, type);

    // At the start and after a change.
    WatchedPlatform atStart;
    atStart.source->change(reachability, medium);
    atStart.platform->watchNetwork();
    QCOMPARE(atStart.platform->connectedToNetwork(), connected);
    QCOMPARE(atStart.platform->networkType(), type);

    WatchedPlatform later;
    later.platform->watchNetwork();
    later.source->change(reachability, medium);
    QCOMPARE(later.platform->connectedToNetwork(), connected);
    QCOMPARE(later.platform->networkType(), type);
    QCOMPARE(later.platform->property("connectedToNetwork").toBool(), connected);
}

void TestGmPlatform::changesAnnounceOnlyWhatChanged_data()
{
    QTest::addColumn<Reachability>("fromReachability");
    QTest::addColumn<Medium>("fromMedium");
    QTest::addColumn<Reachability>("toReachability");
    QTest::addColumn<Medium>("toMedium");
    QTest::addColumn<QStringList>("announced");

    QTest::newRow("comes online: connection first")
        << Reachability::Disconnected << Medium::Unknown << Reachability::Online << Medium::WiFi
        << QStringList{"connected=1", "type=1 (connected=1)"};
    QTest::newRow("goes to site only")
        << Reachability::Online << Medium::Ethernet << Reachability::Site << Medium::Ethernet
        << QStringList{"connected=0", "type=0 (connected=0)"};
    QTest::newRow("wifi to cellular")
        << Reachability::Online << Medium::WiFi << Reachability::Online << Medium::Cellular
        << QStringList{"type=2 (connected=1)"};
    QTest::newRow("ethernet to wifi")
        << Reachability::Online << Medium::Ethernet << Reachability::Online << Medium::WiFi
        << QStringList();
    QTest::newRow("offline medium change")
        << Reachability::Disconnected << Medium::Ethernet << Reachability::Disconnected
        << Medium::Cellular << QStringList();
}

void TestGmPlatform::changesAnnounceOnlyWhatChanged()
{
    QFETCH(Reachability, fromReachability);
    QFETCH(Medium, fromMedium);
    QFETCH(Reachability, toReachability);
    QFETCH(Medium, toMedium);
    QFETCH(QStringList, announced);

    WatchedPlatform watched;
    watched.source->change(fromReachability, fromMedium);
    watched.platform->watchNetwork();
    watched.announced.clear();

    watched.source->change(toReachability, toMedium);
    QCOMPARE(watched.announced, announced);
}

void TestGmPlatform::withoutBackendTheMachineCountsOnline()
{
    WatchedPlatform watched(false);
    QTest::ignoreMessage(QtDebugMsg, "QNetworkInformation backend unavailable");
    watched.platform->watchNetwork();
    QCOMPARE(watched.platform->connectedToNetwork(), true);
    QCOMPARE(watched.platform->networkType(), GMPlatform::WLAN);
    QCOMPARE(watched.announced, (QStringList{"connected=1", "type=1 (connected=1)"}));

    // The unavailable source is not followed.
    watched.source->change(Reachability::Disconnected, Medium::Unknown);
    QCOMPARE(watched.platform->connectedToNetwork(), true);
}

void TestGmPlatform::deviceIdentifier_data()
{
    QTest::addColumn<QString>("native");
    QTest::addColumn<QString>("view64");
    QTest::addColumn<QByteArray>("machineId");
    QTest::addColumn<QString>("identifier");

    QTest::newRow("native view") << "native-guid" << "guid-64" << QByteArray() << "native-guid";
    QTest::newRow("64-bit view") << QString() << "guid-64" << QByteArray() << "guid-64";
    QTest::newRow("machine id")
        << QString() << QString() << QByteArray("00112233445566778899aabbccddeeff\n")
        << "00112233-4455-6677-8899-aabbccddeeff";
    QTest::newRow("nowhere") << QString() << QString() << QByteArray() << "GMR_DEVICE_FALLBACK_ID";
}

void TestGmPlatform::deviceIdentifier()
{
    QFETCH(QString, native);
    QFETCH(QString, view64);
    QFETCH(QByteArray, machineId);
    QFETCH(QString, identifier);

    QTemporaryDir dir;
    RegistryStore::setStoreFilePath(dir.filePath(QStringLiteral("registry.ini")));
    RegistryStore::setMachineIdFilePath(dir.filePath(QStringLiteral("machine-id")));
    const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography");
    if (!native.isEmpty())
        RegistryStore::writeValue(key, QStringLiteral("MachineGuid"), native);
    if (!view64.isEmpty())
        RegistryStore::writeValue(key, QStringLiteral("MachineGuid"), view64,
                                  RegistryStore::View::Registry64);
    if (!machineId.isEmpty()) {
        QFile file(RegistryStore::machineIdFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(machineId);
    }

    WatchedPlatform watched;
    QCOMPARE(watched.platform->deviceIdentifier(), identifier);
}

void TestGmPlatform::answersAsWindows()
{
    WatchedPlatform watched;
    QCOMPARE(watched.platform->platformName(), u"Windows");
    QCOMPARE(watched.platform->deviceModel(), u"WindowsPC");
    QCOMPARE(watched.platform->deviceName(), QSysInfo::machineHostName());
    QVERIFY(QMetaType::fromName("NetworkType").isValid());
}

void TestGmPlatform::networkAccessManagerKeepsStrictTransportSecurity()
{
    WatchedPlatform watched;
    QNetworkAccessManager *manager = watched.platform->networkAccessManager();
    QVERIFY(manager);
    QCOMPARE(manager->parent(), watched.platform.get());
    QVERIFY(manager->isStrictTransportSecurityEnabled());
}

void TestGmPlatform::instanceAndDataDirectoryInAFreshProcess()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(instanceArgument)});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
    const QString dataDirectory = home.filePath(QStringLiteral("data/Quorvane Ltd/Glimora"));
    QCOMPARE(lines.value(0), u"Windows WindowsPC");
    QCOMPARE(lines.value(1), u"same object");
    QCOMPARE(lines.value(2), dataDirectory);
    // After the organisation and application names changed.
    QCOMPARE(lines.value(3), dataDirectory);
}

namespace {

int printInstance(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane Ltd"));
    QCoreApplication::setApplicationName(QStringLiteral("Glimora"));
    QCoreApplication app(argc, argv);
    GMPlatform *platform = GMPlatform::instance();
    const bool windows = qobject_cast<GMWindowsPlatform *>(platform) != nullptr;
    std::printf("%s %s\n", qPrintable(platform->platformName()),
                qPrintable(platform->deviceModel()));
    std::printf("%s\n", windows && GMPlatform::instance() == platform ? "same object" : "other");
    std::printf("%s\n", qPrintable(platform->dataDirectory()));
    QCoreApplication::setOrganizationName(QStringLiteral("Other"));
    QCoreApplication::setApplicationName(QStringLiteral("Renamed"));
    std::printf("%s\n", qPrintable(GMPlatform::instance()->dataDirectory()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], instanceArgument) == 0)
        return printInstance(argc, argv);
    QCoreApplication app(argc, argv);
    TestGmPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gmplatform.moc"
