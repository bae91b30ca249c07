/*
 * Encrypts and decrypts byte arrays with AES-CBC through OpenSSL. Encrypting pads the plaintext,
 * enciphers it and puts the vector in front; decrypting splits the vector off, deciphers the whole
 * blocks and strips the padding. Both directions share one loop that restarts the chain at fixed
 * offsets, so the piece size is part of the data format: longer data written with one size does
 * not decrypt correctly with another.
 */
#include "BigAES.h"

#include <QDebug>
#include <QUuid>

#include <openssl/evp.h>

#include <memory>

namespace {

struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const EVP_CIPHER *cipherForKey(const QByteArray &key)
{
    switch (key.size()) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

// The decrypting path reports its checks with the encrypting path's texts.
bool checkSizes(const QByteArray &key, const QByteArray &iv)
{
    // Both sizes must be checked before runPieces, which hands OpenSSL bare pointers: it reads as
    // many key bytes as the cipher needs and 16 vector bytes.
    if (!cipherForKey(key)) {
        qDebug() << "BigAES::Encrypt(): INVALID KEYSIZE";
        return false;
    }
    if (iv.size() != BigAES::blockSize) {
        qDebug() << "BigAES::Encrypt(): INVALID IVSIZE";
        return false;
    }
    return true;
}

// Runs whole blocks of input through CBC, piece by piece from the same vector, into output,
// which holds at least as many bytes. Padding is the caller's; partial blocks are not read.
bool runPieces(bool encrypt, const QByteArray &key, const QByteArray &iv, const char *input,
               qsizetype length, char *output)
{
    const EVP_CIPHER *cipher = cipherForKey(key);
    const CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return false;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    // A piece is 31,250 whole blocks, so no block straddles two pieces. For 1,000,016 bytes the
    // offsets are 0, 500,000 and 1,000,000, the last piece being 16 bytes long.
    for (qsizetype offset = 0; offset < length; offset += BigAES::pieceSize) {
        const int pieceLength = int(qMin(BigAES::pieceSize, length - offset));
        // Initialising again resets the chain to the vector. With OpenSSL's padding left on,
        // decryption would hold back the last block and the length check below would fail.
        if (EVP_CipherInit_ex(context.get(), cipher, nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1
            || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
            return false;
        int written = 0;
        if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char *>(output + offset),
                             &written, reinterpret_cast<const unsigned char *>(input + offset),
                             pieceLength)
                != 1
            || written != pieceLength)
            return false;
    }
    return true;
}

void removePadding(QByteArray &plaintext)
{
    if (plaintext.isEmpty())
        return;
    const auto padding = qint8(plaintext.back());
    // The count stops the loop at the padding's own length: after 12 bytes of value 12 are
    // removed, a plaintext that itself ends in 12 keeps that byte.
    for (qint8 i = 0; i < padding && !plaintext.isEmpty() && qint8(plaintext.back()) == padding;
         ++i)
        plaintext.chop(1);
}

} // namespace

QByteArray BigAES::Encrypt(const QByteArray &plaintext, const QByteArray &key)
{
    if (plaintext.isEmpty()) {
        qDebug() << "BigAES::Encrypt(..): cannot encrypt empty input";
        return {};
    }
    // The RFC 4122 form of a UUID is 16 bytes, exactly one vector.
    return encryptWithIv(plaintext, key, QUuid::createUuid().toRfc4122());
}

QByteArray BigAES::encryptWithIv(const QByteArray &plaintext, const QByteArray &key,
                                 const QByteArray &iv)
{
    if (plaintext.isEmpty()) {
        qDebug() << "BigAES::Encrypt(...): cannot encrypt empty input";
        return {};
    }
    if (!checkSizes(key, iv))
        return {};

    // Between 1 and 16 bytes are added: 20 bytes of plaintext get 12 bytes of value 12, while 32
    // bytes get a full block of 16.
    const qsizetype paddingLength = blockSize - plaintext.size() % blockSize;
    const QByteArray padded = plaintext + QByteArray(paddingLength, char(paddingLength));

    QByteArray result = iv;
    result.resize(blockSize + padded.size());
    if (!runPieces(true, key, iv, padded.constData(), padded.size(), result.data() + blockSize))
        return {};
    return result;
}

QByteArray BigAES::Decrypt(const QByteArray &payload, const QByteArray &key)
{
    if (payload.isEmpty()) {
        qDebug() << "BigAES::Decrypt(..): cannot decrypt empty input";
        return {};
    }
    // A payload of 16 bytes or fewer leaves no ciphertext, so the result is empty.
    return decryptWithIv(payload.mid(blockSize), key, payload.left(blockSize));
}

QByteArray BigAES::decryptWithIv(const QByteArray &ciphertext, const QByteArray &key,
                                 const QByteArray &iv)
{
    if (ciphertext.isEmpty()) {
        qDebug() << "BigAES::Decrypt(...): cannot decrypt empty input";
        return {};
    }
    if (!checkSizes(key, iv))
        return {};

    // 37 bytes give 32 to decipher; fewer than 16 give 0, and the result is empty.
    const qsizetype wholeBlocks = ciphertext.size() - ciphertext.size() % blockSize;
    QByteArray plaintext(wholeBlocks, Qt::Uninitialized);
    if (!runPieces(false, key, iv, ciphertext.constData(), wholeBlocks, plaintext.data()))
        return {};
    removePadding(plaintext);
    return plaintext;
}
