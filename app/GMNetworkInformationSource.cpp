/*
 * Adapts Qt's process-wide network information object to the GMReachabilitySource interface.
 * load() finds a backend and passes its change signals on as this object's own, and the getters
 * read the current value at each call.
 */
#include "GMNetworkInformationSource.h"

namespace {
constexpr QNetworkInformation::Features neededFeatures =
    QNetworkInformation::Feature::Reachability | QNetworkInformation::Feature::TransportMedium;
}

bool GMNetworkInformationSource::load()
{
    // Qt keeps one instance per process; if one was loaded earlier it is reused, and the check
    // below decides whether it offers both features.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(neededFeatures);
    QNetworkInformation *information = QNetworkInformation::instance();
    if (!information || !information->supports(neededFeatures))
        return false;
    // The unique connections keep a repeated load() from reporting each change twice.
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            &GMReachabilitySource::reachabilityChanged, Qt::UniqueConnection);
    connect(information, &QNetworkInformation::transportMediumChanged, this,
            &GMReachabilitySource::transportMediumChanged, Qt::UniqueConnection);
    return true;
}

QNetworkInformation::Reachability GMNetworkInformationSource::reachability() const
{
    const QNetworkInformation *information = QNetworkInformation::instance();
    return information ? information->reachability() : QNetworkInformation::Reachability::Unknown;
}

QNetworkInformation::TransportMedium GMNetworkInformationSource::transportMedium() const
{
    const QNetworkInformation *information = QNetworkInformation::instance();
    return information ? information->transportMedium()
                       : QNetworkInformation::TransportMedium::Unknown;
}
