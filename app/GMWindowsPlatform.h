#pragma once

#include "GMPlatform.h"

#include <memory>

class GMReachabilitySource;

// The platform object of the program, answering as the Windows build does.
class GMWindowsPlatform : public GMPlatform
{
    Q_OBJECT

public:
    // Takes ownership of the source.
    explicit GMWindowsPlatform(std::unique_ptr<GMReachabilitySource> source);
    ~GMWindowsPlatform() override;

    QString platformName() const override;
    QString deviceIdentifier() const override;
    QString deviceName() const override;
    QString deviceModel() const override;

    // Starts following the source; called once, right after construction.
    void watchNetwork();

private:
    void updateReachability();

    GMReachabilitySource *m_source;
};
