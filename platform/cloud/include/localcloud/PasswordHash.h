#pragma once

#include <QByteArray>
#include <QString>

namespace localcloud {

// Salted PBKDF2-HMAC-SHA256 of a password, as the backend stores it.
class PasswordHash
{
public:
    static QByteArray newSalt();
    static QByteArray derive(const QString &password, const QByteArray &salt);
    // Compares in time independent of where the hashes differ.
    static bool matches(const QString &password, const QByteArray &salt, const QByteArray &hash);
};

} // namespace localcloud
