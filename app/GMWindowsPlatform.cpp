/*
 * Supplies the Windows device details and keeps the connection state and network type up to date.
 * watchNetwork loads the source, subscribes to its two signals and takes a first reading; after
 * that each signal leads to updateReachability, which reads both values afresh and passes the
 * result to the setters.
 */
#include "GMWindowsPlatform.h"

#include "GMLogging.h"
#include "GMReachabilitySource.h"
#include "RegistryStore.h"

#include <QMetaEnum>
#include <QSysInfo>

using WindowsLayer::RegistryStore;

GMWindowsPlatform::GMWindowsPlatform(std::unique_ptr<GMReachabilitySource> source)
    : m_source(source.release())
{
    // Ownership moves from the unique_ptr to the QObject parent. The source must not be null, as
    // it is used at once.
    m_source->setParent(this);
}

GMWindowsPlatform::~GMWindowsPlatform() = default;

QString GMWindowsPlatform::platformName() const
{
    return QStringLiteral("Windows");
}

QString GMWindowsPlatform::deviceIdentifier() const
{
    const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography");
    const QString name = QStringLiteral("MachineGuid");
    QString identifier = RegistryStore::readString(key, name, RegistryStore::View::Native);
    // Windows redirects a 32-bit process to a separate SOFTWARE branch, where this value can be
    // missing, so the 64-bit view is asked next.
    if (identifier.isEmpty())
        identifier = RegistryStore::readString(key, name, RegistryStore::View::Registry64);
    // The result is therefore never empty, but machines without a readable value share this one
    // text and cannot be told apart by it.
    if (identifier.isEmpty())
        identifier = QStringLiteral("GMR_DEVICE_FALLBACK_ID");
    return identifier;
}

QString GMWindowsPlatform::deviceName() const
{
    return QSysInfo::machineHostName();
}

QString GMWindowsPlatform::deviceModel() const
{
    return QStringLiteral("WindowsPC");
}

void GMWindowsPlatform::watchNetwork()
{
    if (!m_source->load()) {
        qCDebug(lcGmr) << "QNetworkInformation backend unavailable";
        // Without a backend nothing tells us the state; counting the machine offline would keep
        // every network feature off for the whole run, so it counts as online.
        setConnectedToNetwork(true);
        setNetworkType(WLAN);
        return;
    }
    // Both signals lead to the same slot, because a change of medium alone, say from Wi-Fi to
    // cellular, alters the type while the connection stays up.
    connect(m_source, &GMReachabilitySource::reachabilityChanged, this,
            &GMWindowsPlatform::updateReachability);
    connect(m_source, &GMReachabilitySource::transportMediumChanged, this,
            &GMWindowsPlatform::updateReachability);
    // The signals report changes only, so the state at the start has to be read once here.
    updateReachability();
}

void GMWindowsPlatform::updateReachability()
{
    const QNetworkInformation::Reachability reachability = m_source->reachability();
    const QNetworkInformation::TransportMedium medium = m_source->transportMedium();
    qCDebug(lcGmr) << "Network reachability:"
                   << QMetaEnum::fromType<QNetworkInformation::Reachability>().valueToKey(
                          int(reachability))
                   << "medium:"
                   << QMetaEnum::fromType<QNetworkInformation::TransportMedium>().valueToKey(
                          int(medium));

    // Only Online counts as connected; Local, Site and Unknown are treated like Disconnected.
    const bool connected = reachability == QNetworkInformation::Reachability::Online;
    setConnectedToNetwork(connected);

    // Offline leaves Undefined. Online, everything but cellular maps to WLAN, so Ethernet and an
    // unknown medium do too.
    NetworkType type = Undefined;
    if (connected)
        type = medium == QNetworkInformation::TransportMedium::Cellular ? WWAN : WLAN;
    setNetworkType(type);
}
