#pragma once

#include <QNetworkInformation>
#include <QObject>

// Where the platform object learns whether the network is reachable and by which medium.
class GMReachabilitySource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Makes the source ready at the first call; false when no source that knows both the
    // reachability and the transport medium is available.
    virtual bool load() = 0;
    virtual QNetworkInformation::Reachability reachability() const = 0;
    virtual QNetworkInformation::TransportMedium transportMedium() const = 0;

signals:
    void reachabilityChanged();
    void transportMediumChanged();
};
