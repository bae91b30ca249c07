/*
 * Defines a record that stores its properties map without an event's stamps.
 */
#include "QMixpanelProfile.h"

QMixpanelProfile::QMixpanelProfile(QObject *parent)
    : QMixpanelEvent(parent)
{
}

void QMixpanelProfile::setProperties(const QVariantMap &properties)
{
    replaceProperties(properties);
}
