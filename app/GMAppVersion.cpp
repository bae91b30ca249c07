/*
 * Parses the application's version text into numbers that compare by value, so 3.10 ranks above
 * 3.9.
 */
#include "GMAppVersion.h"

#include <QCoreApplication>

QVersionNumber appVersionNumber()
{
    return QVersionNumber::fromString(QCoreApplication::applicationVersion());
}
