#pragma once

#include "QMixpanelEvent.h"

// One record for the analytics service's people-profile endpoint. Its properties map is the
// "$set" map and receives nothing beyond what is given.
class QMixpanelProfile : public QMixpanelEvent
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap $set READ properties WRITE setProperties)
    Q_PROPERTY(qlonglong $time READ time WRITE setTime)
    Q_PROPERTY(QString $distinct_id READ distinctId WRITE setDistinctId)
    Q_PROPERTY(QString $token READ token WRITE setToken)

public:
    explicit QMixpanelProfile(QObject *parent = nullptr);

    void setProperties(const QVariantMap &properties) override;
};
