/*
 * Declares the source that reads Qt's network information; both values are Unknown while no
 * backend is loaded.
 */
#pragma once

#include "GMReachabilitySource.h"

// The reachability of Qt's network information backend.
class GMNetworkInformationSource : public GMReachabilitySource
{
    Q_OBJECT

public:
    using GMReachabilitySource::GMReachabilitySource;

    bool load() override;
    QNetworkInformation::Reachability reachability() const override;
    QNetworkInformation::TransportMedium transportMedium() const override;
};
