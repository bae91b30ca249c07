#pragma once

#include <QDateTime>
#include <QString>

namespace localcloud {

// The daily token that the sign-up function expects: the SHA-256 of the program's key
// followed by the New York calendar date, in lowercase hex. Without that time zone the date
// is taken at UTC minus five hours.
class ClientToken
{
public:
    static QString forTime(const QString &key, const QDateTime &time);
};

} // namespace localcloud
