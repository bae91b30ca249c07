/*
 * Runs ed25519Verify() over published signatures and over damaged copies of them. The data
 * function derives its rows from one table of vectors: the untouched triple must give 1, and a
 * change to message, signature or key must give 0. Further rows use a non-canonical S, a key that
 * is no curve point and a key of another signer. Null pointers are tested apart, because the table
 * cannot express them.
 */
#include "gallery/ed25519Verify.h"

#include <QByteArray>
#include <QTest>

namespace {

struct Vector
{
    const char *name;
    QByteArray publicKey;
    QByteArray message;
    QByteArray signature;
};

// RFC 8032, section 7.1, TEST 1 to 3.
const Vector vectors[] = {
    {"TEST 1", QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"),
     QByteArray(),
     QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b")},
    {"TEST 2", QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"),
     QByteArray::fromHex("72"),
     QByteArray::fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")},
    {"TEST 3", QByteArray::fromHex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025"),
     QByteArray::fromHex("af82"),
     QByteArray::fromHex("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
                         "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a")},
};

// Takes the array by value, so the shared vector stays intact. flipped(signature, 5, 3) toggles
// the value 8 in byte 5.
QByteArray flipped(QByteArray bytes, int index, int bit)
{
    bytes[index] = char(bytes.at(index) ^ (1 << bit));
    return bytes;
}

// The pointer is valid only while the array lives and is not modified, so pass an array that
// outlasts the call.
const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// An empty message goes in as a null pointer with length 0, so the TEST 1 rows with their original
// message take that path too.
int verify(const QByteArray &signature, const QByteArray &message, const QByteArray &publicKey)
{
    return ed25519Verify(bytesOf(signature), message.isEmpty() ? nullptr : bytesOf(message),
                         std::size_t(message.size()), bytesOf(publicKey));
}

} // namespace

class TestEd25519Verify : public QObject
{
    Q_OBJECT

private slots:
    void verifies_data();
    void verifies();
    void nullPointersAreRejected();
};

void TestEd25519Verify::verifies_data()
{
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<int>("expected");

    for (const Vector &vector : vectors) {
        const QByteArray &key = vector.publicKey;
        const QByteArray &message = vector.message;
        const QByteArray &signature = vector.signature;
        QTest::addRow("%s", vector.name) << key << message << signature << 1;
        // An empty message has no byte 0 to flip.
        if (!message.isEmpty())
            QTest::addRow("%s, message bit flipped", vector.name) << key << flipped(message, 0, 0) << signature << 0;
        // The added zero byte leaves the old content as it was, so this row fails if the length is
        // not part of what is verified. For TEST 1 it turns the empty message into one byte.
        QTest::addRow("%s, message extended", vector.name) << key << message + '\0' << signature << 0;
        // The first 32 bytes of a signature are R and the last 32 are S, so byte 5 lies in R and
        // byte 40 below in S.
        QTest::addRow("%s, R bit flipped", vector.name) << key << message << flipped(signature, 5, 3) << 0;
        QTest::addRow("%s, S bit flipped", vector.name) << key << message << flipped(signature, 40, 6) << 0;
        QTest::addRow("%s, key bit flipped", vector.name) << flipped(key, 17, 1) << message << signature << 0;
        // S >= 2^253, refused before any hashing.
        QTest::addRow("%s, top bit of S set", vector.name) << key << message << flipped(signature, 63, 5) << 0;
    }

    const Vector &first = vectors[0];
    // S + L names the same scalar, but only S < L is the canonical encoding RFC 8032 accepts.
    QByteArray sPlusOrder = first.signature.left(32);
    // The little-endian sum of S and L. The lowest bytes are 5f + ed = 14c, which gives 4c and a
    // carry, then b8 + d3 + 1 = 18c, which gives 8c. The last byte grows from 0b to 1b.
    sPlusOrder += QByteArray::fromHex("4c8c7872aa064e049dbb3013fbf29380d25bf5f0595bbe24655141438e7a101b");
    QTest::newRow("S + L in place of S") << first.publicKey << first.message << sPlusOrder << 0;
    // y = 2 leaves (y^2 - 1) / (d y^2 + 1) without a square root modulo 2^255 - 19.
    const QByteArray noSquareRoot =
        QByteArray::fromHex("0200000000000000000000000000000000000000000000000000000000000000");
    for (const Vector &vector : vectors)
        QTest::addRow("%s, key without a square root", vector.name)
            << noSquareRoot << vector.message << vector.signature << 0;
    // A well-formed key, so the refusal has to come from the signature equation and not from
    // decoding.
    QTest::newRow("another vector's key") << vectors[1].publicKey << first.message << first.signature << 0;
}

void TestEd25519Verify::verifies()
{
    QFETCH(QByteArray, publicKey);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, signature);
    QFETCH(int, expected);
    // The verifier gets bare pointers for signature and key and cannot check their lengths, so a
    // short array would be read past its end.
    QCOMPARE(signature.size(), qsizetype(ed25519SignatureSize));
    QCOMPARE(publicKey.size(), qsizetype(ed25519PublicKeySize));

    QCOMPARE(verify(signature, message, publicKey), expected);
}

void TestEd25519Verify::nullPointersAreRejected()
{
    const Vector &empty = vectors[0];
    const Vector &oneByte = vectors[1];
    // The empty message may come as a null pointer and still verify.
    QCOMPARE(ed25519Verify(bytesOf(empty.signature), nullptr, 0, bytesOf(empty.publicKey)), 1);
    QCOMPARE(ed25519Verify(nullptr, nullptr, 0, bytesOf(empty.publicKey)), 0);
    QCOMPARE(ed25519Verify(bytesOf(empty.signature), nullptr, 0, nullptr), 0);
    // With length 1 a null message is no longer the empty message and must be refused without
    // being read. Key and signature are valid here, so the message pointer is the one thing wrong.
    QCOMPARE(ed25519Verify(bytesOf(oneByte.signature), nullptr, 1, bytesOf(oneByte.publicKey)), 0);
}

QTEST_GUILESS_MAIN(TestEd25519Verify)
#include "tst_ed25519verify.moc"
