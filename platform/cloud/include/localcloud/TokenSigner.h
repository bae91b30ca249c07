#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace localcloud {

// ID tokens: JSON web tokens signed with HMAC-SHA256 under the backend's key.
class TokenSigner
{
public:
    explicit TokenSigner(QByteArray key);

    QByteArray sign(const QJsonObject &claims) const;
    // The claims of a token with a valid signature, or an empty object.
    QJsonObject verify(const QByteArray &token) const;

private:
    QByteArray mac(const QByteArray &data) const;

    QByteArray m_key;
};

} // namespace localcloud
