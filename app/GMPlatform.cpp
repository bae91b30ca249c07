/*
 * Keeps the connection state and network type last set, and signals them only when they really
 * change. instance() builds the Windows implementation on Qt's network information and starts
 * watching before any caller receives the object.
 */
#include "GMPlatform.h"

#include "GMNetworkInformationSource.h"
#include "GMWindowsPlatform.h"

#include <QNetworkAccessManager>
#include <QStandardPaths>

GMPlatform::GMPlatform()
    : m_networkAccessManager(new QNetworkAccessManager(this))
{
    // Hosts that announced strict transport security are then contacted over HTTPS even when a
    // request says http.
    m_networkAccessManager->setStrictTransportSecurityEnabled(true);
    qRegisterMetaType<GMPlatform::NetworkType>("NetworkType");
}

GMPlatform::~GMPlatform() = default;

bool GMPlatform::connectedToNetwork() const
{
    return m_connectedToNetwork;
}

GMPlatform::NetworkType GMPlatform::networkType() const
{
    return m_networkType;
}

QString GMPlatform::dataDirectory() const
{
    // The location contains the organisation and application names, so both must be set before the
    // first call fixes the answer.
    static const QString directory =
        QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0);
    return directory;
}

void GMPlatform::setConnectedToNetwork(bool online)
{
    if (m_connectedToNetwork == online)
        return;
    // Stored before the signal, so a slot that calls the getter sees the new value.
    m_connectedToNetwork = online;
    emit connectedToNetworkChanged(online);
}

void GMPlatform::setNetworkType(NetworkType type)
{
    if (m_networkType == type)
        return;
    m_networkType = type;
    emit networkTypeChanged(type);
}

QNetworkAccessManager *GMPlatform::networkAccessManager() const
{
    return m_networkAccessManager;
}

GMPlatform *GMPlatform::instance()
{
    // Never destroyed: the object outlives every user, the application object included.
    static GMPlatform *const platform = [] {
        auto *windowsPlatform =
            new GMWindowsPlatform(std::make_unique<GMNetworkInformationSource>());
        windowsPlatform->watchNetwork();
        return windowsPlatform;
    }();
    return platform;
}
