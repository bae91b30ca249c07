/*
 * Checks BigAES against published CBC examples, round trips of many lengths, damaged endings and
 * inputs that must fail. What Encrypt and encryptWithIv return starts with the 16-byte vector, and
 * Decrypt expects it there, while decryptWithIv takes the vector apart from the ciphertext; hence
 * the mid(16) between encryptWithIv and decryptWithIv. The tests share only constant inputs and do
 * not depend on one another's order. Filler text comes from fixed seeds, so apart from the vectors
 * Encrypt picks, a run repeats exactly.
 */
#include "storage/BigAES.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// The CBC examples of NIST SP 800-38A, F.2.1 (AES-128), F.2.3 (AES-192) and F.2.5 (AES-256):
// one vector and plaintext, four blocks each.
const QByteArray nistIv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
// The text ends in 0x10, which the unpadding rule takes for a pad byte. Deciphering its four bare
// blocks would therefore lose that last byte, so knownAnswers leaves the fourth block out of its
// check without padding.
const QByteArray nistPlaintext = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a"
                                                     "ae2d8a571e03ac9c9eb76fac45af8e51"
                                                     "30c81c46a35ce411e5fbc1191a0a52ef"
                                                     "f69f2445df4f9b17ad2b417be66c3710");
const QByteArray nistKey256 =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray nistCiphertext256 = QByteArray::fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"
                                                         "9cfc4e967edb808d679f777bc6702c7d"
                                                         "39f23369a9d9bacfa530e26304231461"
                                                         "b2eb05e2c39be9fcda6c19078c6a9d1b");

// 32 bytes of key and 16 of vector, used as raw characters. The failure rows cut or extend them by
// a byte or more to reach sizes that must be refused, so the lengths matter.
const QByteArray testKey = QByteArrayLiteral("0123456789abcdefghijklmnopqrstuv");
const QByteArray testIv = QByteArrayLiteral("fedcba9876543210");

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    // A seeded generator gives the same bytes for the same size and seed, so a failing length can
    // be run again unchanged.
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it fills the table whose rows the slot of the same name then fetches one at a time.
class TestBigAES : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswers_data();
    void knownAnswers();
    void piecesRestartFromTheVector();
    void roundTrip_data();
    void roundTrip();
    void newVectorForEveryEncryption();
    void unpadding_data();
    void unpadding();
    void partialTrailingBlockIsDropped();
    void failures_data();
    void failures();
};

void TestBigAES::knownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("ciphertext");

    QTest::newRow("AES-128")
        << QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c")
        << QByteArray::fromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                               "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    QTest::newRow("AES-192")
        << QByteArray::fromHex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b")
        << QByteArray::fromHex("4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
                               "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd");
    QTest::newRow("AES-256") << nistKey256 << nistCiphertext256;
}

void TestBigAES::knownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, ciphertext);

    // The whole-block plaintext gets a full block of padding after the four blocks.
    const QByteArray encrypted = BigAES::encryptWithIv(nistPlaintext, key, nistIv);
    QCOMPARE(encrypted.size(), 16 + 64 + 16);
    QCOMPARE(encrypted.left(16 + 64).toHex(), (nistIv + ciphertext).toHex());
    // Text and padding both end in 0x10 here, a run of 17 equal bytes. Only the 16 that the value
    // allows may go, or the text would come back a byte short.
    QCOMPARE(BigAES::decryptWithIv(encrypted.mid(16), key, nistIv), nistPlaintext);

    // Without padding blocks: the third block ends in 0xef, which no padding rule removes.
    QCOMPARE(BigAES::decryptWithIv(ciphertext.left(48), key, nistIv).toHex(),
             nistPlaintext.left(48).toHex());
}

// Chaining starts again from the same vector every pieceSize bytes, so equal text at the start of
// two pieces gives equal ciphertext. Data already stored depends on this layout, which one
// unbroken CBC run over the whole input would not produce.
void TestBigAES::piecesRestartFromTheVector()
{
    // The example's blocks at the start of the first, second and third piece each encipher to the
    // example's ciphertext.
    QByteArray plaintext = randomBytes(2 * BigAES::pieceSize + 64, 7);
    for (qsizetype offset : {qsizetype(0), BigAES::pieceSize, 2 * BigAES::pieceSize})
        plaintext.replace(offset, 64, nistPlaintext);

    const QByteArray encrypted = BigAES::encryptWithIv(plaintext, nistKey256, nistIv);
    // One vector in front and one padding block at the very end: the pieces add no bytes of their
    // own.
    QCOMPARE(encrypted.size(), 16 + plaintext.size() + 16);
    for (qsizetype offset : {qsizetype(0), BigAES::pieceSize, 2 * BigAES::pieceSize})
        QCOMPARE(encrypted.mid(16 + offset, 64).toHex(), nistCiphertext256.toHex());
    // Behind the example's 64 bytes the pieces hold different random text, so their ciphertext
    // must part there. This shows that the matches above come from the restart and not from pieces
    // that are alike throughout.
    QVERIFY(encrypted.mid(16 + 64, 64) != encrypted.mid(16 + BigAES::pieceSize + 64, 64));
    QCOMPARE(BigAES::decryptWithIv(encrypted.mid(16), nistKey256, nistIv), plaintext);
}

void TestBigAES::roundTrip_data()
{
    QTest::addColumn<qsizetype>("length");

    // The lengths sit on and beside block borders, both for short texts and around 500000 and
    // 1000000. Both large values are multiples of 16, so a byte less or more changes how much
    // padding follows.
    for (qsizetype length : {1, 15, 16, 17, 31, 32, 499983, 499984, 499999, 500000, 500001,
                             999999, 1000000, 1000001})
        QTest::addRow("%lld bytes", qlonglong(length)) << length;
}

void TestBigAES::roundTrip()
{
    QFETCH(qsizetype, length);

    // Last bytes that could pass for padding must survive. With 15 bytes ending in 0x01 the
    // padding is a single 0x01, giving a run of two of which one is removed. 0x7f and 0x80 lie on
    // either side of the highest value the rule treats as padding.
    for (const char lastByte : {'\x01', '\x10', '\x7f', '\x80'}) {
        QByteArray plaintext = randomBytes(length, quint32(length));
        plaintext.back() = lastByte;
        const QByteArray payload = BigAES::Encrypt(plaintext, testKey);
        // Padding is always added: 15 bytes make 16 + 16 = 32, while 16 bytes already make 16 + 32
        // = 48.
        QCOMPARE(payload.size(), 16 + (length / 16 + 1) * 16);
        QCOMPARE(BigAES::Decrypt(payload, testKey), plaintext);
    }
}

void TestBigAES::newVectorForEveryEncryption()
{
    const QByteArray plaintext("{\"case\": \"first\"}");
    const QByteArray first = BigAES::Encrypt(plaintext, testKey);
    const QByteArray second = BigAES::Encrypt(plaintext, testKey);
    QVERIFY(first.left(16) != second.left(16));
    // The vector is mixed into the first block, so the same text under the same key must also
    // differ behind the vector.
    QVERIFY(first.mid(16) != second.mid(16));
    QCOMPARE(BigAES::Decrypt(first, testKey), plaintext);
    QCOMPARE(BigAES::Decrypt(second, testKey), plaintext);
}

// The rule these rows fix: the last byte's value is the most that may be removed, and only
// trailing bytes equal to it go. Malformed padding is thus trimmed as far as it matches and not
// reported as an error.
void TestBigAES::unpadding_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("removed");

    QTest::newRow("valid padding") << QByteArray("ab\x03\x03\x03") << 3;
    QTest::newRow("full block") << QByteArray(16, '\x10') << 16;
    // The value 3 allows three bytes, but the run of 0x03 stops after two, so 0x01 stays.
    QTest::newRow("shorter run than its value") << QByteArray("ab\x01\x03\x03") << 2;
    QTest::newRow("longer run than its value") << QByteArray("a\x02\x02\x02\x02") << 2;
    // The explicit length keeps the zero bytes, at which the constructor would otherwise stop
    // reading.
    QTest::newRow("zero") << QByteArray("ab\x00\x00", 4) << 0;
    QTest::newRow("0x80") << QByteArray("ab\x80\x80") << 0;
    QTest::newRow("0xff") << QByteArray("ab\xff") << 0;
    QTest::newRow("0x7f") << QByteArray("ab") + QByteArray(5, '\x7f') << 5;
    // The value is 17 but only 16 bytes carry it, so the run sets the limit and the filler before
    // it stays.
    QTest::newRow("value beyond the text") << QByteArray(16, '\x11') << 16;
}

void TestBigAES::unpadding()
{
    QFETCH(QByteArray, tail);
    QFETCH(int, removed);

    // A whole-block text enciphered without its padding block deciphers to the text with the
    // rule applied to its end.
    const QByteArray blocks = QByteArray(32 - tail.size() % 16, 'z') + tail;
    // The filler brings the text to whole blocks: a tail of 5 gets 27 bytes, a tail of 16 gets 32.
    // mid(16) takes off the vector and chopped(16) the padding block. In CBC a block needs only
    // the one before it to decipher, so the rest stays readable and the tail becomes the end the
    // rule works on.
    const QByteArray ciphertext = BigAES::encryptWithIv(blocks, testKey, testIv).mid(16).chopped(16);
    QCOMPARE(BigAES::decryptWithIv(ciphertext, testKey, testIv).toHex(),
             blocks.chopped(removed).toHex());
}

void TestBigAES::partialTrailingBlockIsDropped()
{
    const QByteArray plaintext = randomBytes(40, 3);
    const QByteArray ciphertext = BigAES::encryptWithIv(plaintext, testKey, testIv).mid(16);
    // The reference is itself deciphered, not cut from the plaintext, because the unpadding rule
    // also runs on the end of these 32 bytes and could remove some of them.
    const QByteArray wholeBlocks = BigAES::decryptWithIv(ciphertext.left(32), testKey, testIv);
    for (qsizetype extra : {1, 7, 15})
        QCOMPARE(BigAES::decryptWithIv(ciphertext.left(32 + extra), testKey, testIv), wholeBlocks);
    // Less than one block leaves nothing to decipher, and the result is empty.
    QCOMPARE(BigAES::decryptWithIv(ciphertext.left(15), testKey, testIv), QByteArray());
    // Of the 20 bytes 16 are the vector, and the 4 left over are a partial block.
    QCOMPARE(BigAES::Decrypt(QByteArray(20, 'x'), testKey), QByteArray());
}

// Each row names the function to call, its arguments and the exact debug message it must give. The
// vector column stays empty for Encrypt and Decrypt, which take none.
void TestBigAES::failures_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QByteArray>("message");

    const QByteArray text("text");
    QTest::newRow("encrypt empty") << "Encrypt" << QByteArray() << testKey << QByteArray()
                                   << QByteArray("BigAES::Encrypt(..): cannot encrypt empty input");
    QTest::newRow("encrypt with vector, empty")
        << "encryptWithIv" << QByteArray() << testKey << testIv
        << QByteArray("BigAES::Encrypt(...): cannot encrypt empty input");
    // Key sizes of 16, 24 and 32 bytes work in knownAnswers; the rows here use 31, 33 and 20.
    QTest::newRow("encrypt, short key") << "Encrypt" << text << testKey.left(31) << QByteArray()
                                        << QByteArray("BigAES::Encrypt(): INVALID KEYSIZE");
    QTest::newRow("encrypt, long key") << "encryptWithIv" << text << testKey + 'x' << testIv
                                       << QByteArray("BigAES::Encrypt(): INVALID KEYSIZE");
    QTest::newRow("encrypt, long vector") << "encryptWithIv" << text << testKey << testIv + 'x'
                                          << QByteArray("BigAES::Encrypt(): INVALID IVSIZE");
    QTest::newRow("decrypt empty") << "Decrypt" << QByteArray() << testKey << QByteArray()
                                   << QByteArray("BigAES::Decrypt(..): cannot decrypt empty input");
    QTest::newRow("decrypt a vector alone")
        << "Decrypt" << testIv << testKey << QByteArray()
        << QByteArray("BigAES::Decrypt(...): cannot decrypt empty input");
    // Five bytes do not even fill the vector, yet the outcome is the same as for a vector with
    // nothing behind it.
    QTest::newRow("decrypt a short vector")
        << "Decrypt" << testIv.left(5) << testKey << QByteArray()
        << QByteArray("BigAES::Decrypt(...): cannot decrypt empty input");
    QTest::newRow("decrypt with vector, empty")
        << "decryptWithIv" << QByteArray() << testKey << testIv
        << QByteArray("BigAES::Decrypt(...): cannot decrypt empty input");
    QTest::newRow("decrypt, wrong key size") << "Decrypt" << QByteArray(48, 'x') << testKey.left(20)
                                             << QByteArray()
                                             << QByteArray("BigAES::Encrypt(): INVALID KEYSIZE");
    QTest::newRow("decrypt, short vector") << "decryptWithIv" << QByteArray(32, 'x') << testKey
                                           << testIv.left(15)
                                           << QByteArray("BigAES::Encrypt(): INVALID IVSIZE");
}

void TestBigAES::failures()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QByteArray, message);

    // It must stand before the call. The expected message is kept out of the log, and the test
    // fails if it never arrives, so the text is checked along with the empty result.
    QTest::ignoreMessage(QtDebugMsg, message.constData());
    // A value that is not empty, so a row whose operation matches no branch fails instead of
    // passing unnoticed.
    QByteArray result("not run");
    if (operation == u"Encrypt")
        result = BigAES::Encrypt(input, key);
    else if (operation == u"encryptWithIv")
        result = BigAES::encryptWithIv(input, key, iv);
    else if (operation == u"Decrypt")
        result = BigAES::Decrypt(input, key);
    else if (operation == u"decryptWithIv")
        result = BigAES::decryptWithIv(input, key, iv);
    QVERIFY(result.isEmpty());
}

// Runs without a GUI application, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestBigAES)
#include "tst_bigaes.moc"
