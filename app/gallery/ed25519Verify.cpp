/*
 * Checks one Ed25519 signature with OpenSSL's one-shot verify, after refusing null pointers and
 * out-of-range signatures; owning pointers free the OpenSSL objects on each return path.
 */
#include "ed25519Verify.h"

#include <openssl/evp.h>

#include <memory>

namespace {

struct PublicKeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

struct VerifyContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

int ed25519Verify(const unsigned char *signature, const unsigned char *message, std::size_t length,
                  const unsigned char *publicKey)
{
    if (!signature || !publicKey || (!message && length != 0))
        return 0;
    // The top three bits of S set means S >= 2^253, which no honest signer produces: refused
    // before any work is spent on it.
    if (signature[ed25519SignatureSize - 1] >= 0x20)
        return 0;

    const std::unique_ptr<EVP_PKEY, PublicKeyDeleter> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, ed25519PublicKeySize));
    const std::unique_ptr<EVP_MD_CTX, VerifyContextDeleter> context(EVP_MD_CTX_new());
    // The digest argument is null because Ed25519 does its own hashing.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return 0;
    // Gives OpenSSL a valid address when an empty message comes as a null pointer.
    static const unsigned char noBytes = 0;
    // OpenSSL can report errors with values other than 0, so anything but 1 becomes 0.
    return EVP_DigestVerify(context.get(), signature, ed25519SignatureSize, message ? message : &noBytes,
                            length)
            == 1
        ? 1
        : 0;
}
