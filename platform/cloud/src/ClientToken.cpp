/*
 * Hashes a key followed by the New York calendar date into 64 hex digits, so a token holds for one
 * day.
 */
#include "localcloud/ClientToken.h"

#include <QCryptographicHash>
#include <QTimeZone>

namespace localcloud {

QString ClientToken::forTime(const QString &key, const QDateTime &time)
{
    const QTimeZone newYork("America/New_York");
    // Without time zone data the date is taken at a fixed five hours behind UTC.
    const QDate date = newYork.isValid() ? time.toTimeZone(newYork).date()
                                         : time.toUTC().addSecs(-5 * 3600).date();
    const QByteArray text = (key + date.toString(QStringLiteral("yyyy-MM-dd"))).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

} // namespace localcloud
