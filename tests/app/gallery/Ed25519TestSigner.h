#pragma once

#include "gallery/ed25519Verify.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

// Signs with the key pair of RFC 8032 section 7.1, TEST 1. Its secret is published, so nothing
// but tests may trust its public key.
namespace Ed25519TestSigner {

inline Ed25519PublicKey publicKey()
{
    const QByteArray bytes =
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    Ed25519PublicKey key{};
    std::copy(bytes.cbegin(), bytes.cend(), key.begin());
    return key;
}

// The 64-byte signature of message; empty when libcrypto fails.
inline QByteArray sign(const QByteArray &message)
{
    const QByteArray secret =
        QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                     reinterpret_cast<const unsigned char *>(secret.constData()),
                                     size_t(secret.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(qsizetype(ed25519SignatureSize), '\0');
    size_t length = size_t(signature.size());
    static const unsigned char noBytes = 0;
    const auto *bytes = message.isEmpty() ? &noBytes : reinterpret_cast<const unsigned char *>(message.constData());
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, bytes,
                          size_t(message.size()))
            != 1)
        return {};
    return signature;
}

} // namespace Ed25519TestSigner
