#pragma once

#include <QByteArray>

// AES-CBC over a plaintext of any length, padded with PKCS#7 as a whole and enciphered in pieces
// of 500,000 bytes that each start again from the initialisation vector. The key size picks
// AES-128, -192 or -256. Failures are logged and give an empty array. Stateless and safe to use
// from several threads at once.
class BigAES
{
public:
    static constexpr qsizetype blockSize = 16;
    static constexpr qsizetype pieceSize = 500000;

    BigAES() = delete;

    // A new vector from a random UUID, followed by the ciphertext.
    static QByteArray Encrypt(const QByteArray &plaintext, const QByteArray &key);
    static QByteArray encryptWithIv(const QByteArray &plaintext, const QByteArray &key,
                                    const QByteArray &iv);
    // The payload's first block is the vector.
    static QByteArray Decrypt(const QByteArray &payload, const QByteArray &key);
    // A trailing partial block is ignored. With p the last deciphered byte as a signed number,
    // up to p trailing bytes equal to p are removed: a valid padding goes exactly, a last byte of
    // 0 or of 0x80 and above removes nothing.
    static QByteArray decryptWithIv(const QByteArray &ciphertext, const QByteArray &key,
                                    const QByteArray &iv);
};
