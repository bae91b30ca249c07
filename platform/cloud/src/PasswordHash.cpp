/*
 * Turns passwords into salted PBKDF2 hashes and checks a password by deriving its hash again. The
 * salt and hash must be stored together, since checking needs both.
 */
#include "localcloud/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace localcloud {

namespace {
constexpr int saltBytes = 16;
constexpr int hashBytes = 32;
constexpr int iterations = 20000;
} // namespace

QByteArray PasswordHash::newSalt()
{
    QByteArray salt(saltBytes, Qt::Uninitialized);
    // An empty salt tells the caller that no random bytes were available.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), saltBytes) != 1)
        return {};
    return salt;
}

QByteArray PasswordHash::derive(const QString &password, const QByteArray &salt)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray hash(hashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), hashBytes,
                          reinterpret_cast<unsigned char *>(hash.data()))
        != 1) {
        return {};
    }
    return hash;
}

// A failed derivation is empty and never matches. Sizes are compared first because the
// constant-time comparison reads hash.size() bytes from both sides.
bool PasswordHash::matches(const QString &password, const QByteArray &salt, const QByteArray &hash)
{
    const QByteArray derived = derive(password, salt);
    return !derived.isEmpty() && derived.size() == hash.size()
        && CRYPTO_memcmp(derived.constData(), hash.constData(), size_t(hash.size())) == 0;
}

} // namespace localcloud
