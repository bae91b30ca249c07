#pragma once

#include <QLatin1StringView>
#include <QString>

#include <functional>

class QDateTime;
class QTimeZone;
class QVariant;

// The daily token a sign-up request proves the program with: the SHA-256 of the program's key
// followed by the calendar date in New York, so it changes at midnight there. The backend's
// sign-up function builds the same token from the same key.
class GMClientToken
{
public:
    // The settings key that may replace the program's key.
    static constexpr QLatin1StringView keySetting{"cloud/clientTokenKey"};

    // The key: the setting's value, read at the first call of the run. The backend checks
    // sign-ups with the key it was given when the cloud started, so a setting changed later must
    // not reach the sign-ups of the same run.
    static QString key();
    // Forgets the key read in this run, so that a test can start a run of its own.
    static void forgetKeyForTesting();
    // The key a setting value gives: eight upper-case Latin letters; no value gives the
    // default, anything else a warning and the default.
    static QString keyFromSetting(const QVariant &value);
    static QString defaultKey();

    // The token for the calendar day that time falls on in zone; without a valid zone the day
    // is taken at UTC minus five hours. Empty when the digest cannot be made.
    static QString forTime(const QString &key, const QDateTime &time, const QTimeZone &zone);
    // The zone whose midnight starts a new token; invalid where the system lacks it.
    static QTimeZone tokenZone();

    // The time the program's token is made for, in seconds since the epoch: the system clock
    // unless another one was set. An empty function sets the system clock back.
    static qint64 now();
    static void setClock(std::function<qint64()> clock);
};
