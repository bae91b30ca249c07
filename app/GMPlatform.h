#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;

// The computer the program runs on: its platform name, a stable device identifier, the device's
// name and model, whether and by which kind of link the network is reachable, and the
// application's data folder. It owns the network access manager that downloads and cloud calls
// go through. One object per process, reached through instance().
class GMPlatform : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connectedToNetwork READ connectedToNetwork NOTIFY connectedToNetworkChanged)
    Q_PROPERTY(NetworkType networkType READ networkType NOTIFY networkTypeChanged)

public:
    enum NetworkType {
        Undefined = 0, // not connected, or unknown
        WLAN = 1,      // connected by any link other than a cellular one
        WWAN = 2,      // connected by a cellular link
    };
    Q_ENUM(NetworkType)

    GMPlatform();
    ~GMPlatform() override;

    virtual QString platformName() const = 0;
    virtual QString deviceIdentifier() const = 0;
    virtual QString deviceName() const = 0;
    virtual QString deviceModel() const = 0;
    virtual bool connectedToNetwork() const;
    virtual NetworkType networkType() const;
    // Worked out at the first call and unchanged for the rest of the process.
    virtual QString dataDirectory() const;

    void setConnectedToNetwork(bool online);
    void setNetworkType(NetworkType type);
    QNetworkAccessManager *networkAccessManager() const;

    // Made at the first call, with the network watched from then on; lives until the process ends.
    static GMPlatform *instance();

signals:
    void connectedToNetworkChanged(bool online);
    void networkTypeChanged(GMPlatform::NetworkType type);
    void notificationClicked(const QString &notifcationUrl);

private:
    bool m_connectedToNetwork = false;
    NetworkType m_networkType = Undefined;
    QNetworkAccessManager *m_networkAccessManager;
};
