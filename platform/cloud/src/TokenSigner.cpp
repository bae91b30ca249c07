/*
 * Makes and checks compact JSON Web Tokens signed with HMAC-SHA256. sign() joins the encoded
 * header and claims and appends their MAC; verify() recomputes the MAC over the received text
 * before it parses either part. An empty object means the token was refused, and claims such as
 * exp are returned without being judged.
 */
#include "localcloud/TokenSigner.h"

#include <QJsonDocument>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace localcloud {

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray encodePart(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(base64Url);
}

} // namespace

TokenSigner::TokenSigner(QByteArray key)
    : m_key(std::move(key))
{
}

QByteArray TokenSigner::mac(const QByteArray &data) const
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), m_key.constData(), int(m_key.size()),
              reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), digest, &length)) {
        return {};
    }
    // SHA-256 sets length to 32, which becomes 43 base64url characters without padding.
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

QByteArray TokenSigner::sign(const QJsonObject &claims) const
{
    const QByteArray signingInput =
        encodePart({{QStringLiteral("alg"), QStringLiteral("HS256")}, {QStringLiteral("typ"), QStringLiteral("JWT")}})
        + '.' + encodePart(claims);
    return signingInput + '.' + mac(signingInput).toBase64(base64Url);
}

QJsonObject TokenSigner::verify(const QByteArray &token) const
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return {};
    const QByteArray expected = mac(parts[0] + '.' + parts[1]);
    const QByteArray given = QByteArray::fromBase64(parts[2], base64Url);
    // An empty expected value means HMAC failed, which must not match an empty signature. The
    // sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides.
    if (expected.isEmpty() || given.size() != expected.size()
        || CRYPTO_memcmp(given.constData(), expected.constData(), size_t(expected.size())) != 0) {
        return {};
    }
    const QJsonObject header = QJsonDocument::fromJson(QByteArray::fromBase64(parts[0], base64Url)).object();
    if (header.value(QStringLiteral("alg")).toString() != QStringLiteral("HS256"))
        return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], base64Url)).object();
}

} // namespace localcloud
