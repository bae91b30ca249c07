/*
 * Checks the frame that wraps encrypted case information: three big-endian 32-bit numbers (magic,
 * version, payload length), then the BigAES payload. Frames come from GMCaseInfoFrame::encode, or
 * are put together by header() around a BigAES::Encrypt payload so that damaged ones can be tried
 * too. decodeFrame() runs them through the decoder and returns text, failure and stream position
 * together. The position shows how much of the device the decoder took.
 */
#include "storage/BigAES.h"
#include "storage/GMAppConstants.h"
#include "storage/GMCaseInfoFrame.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

namespace {

const QByteArray testKey = QByteArrayLiteral("k3y0f7h3c4531nf0rm4710n7357v4lue");
// The frame carries any bytes. These are two whole blocks ending in a byte that no padding rule
// removes, so a frame cut inside its padding block reads back as exactly these bytes.
const QByteArray document = QByteArrayLiteral("stored case information of Ren\xc3\xa9");

// Shifts of 24, 16, 8 and 0 put the high byte first whatever the host's byte order, so 200 becomes
// 00 00 00 c8. Negative numbers keep their two's complement bits: a length of -1 is written as ff
// ff ff ff.
QByteArray header(quint32 magic, qint32 version, qint32 length)
{
    QByteArray bytes;
    for (const quint32 value : {magic, quint32(version), quint32(length)})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((value >> shift) & 0xff));
    return bytes;
}

// plaintext stays empty when decoding throws, and failure stays empty when it does not; position
// is set in both cases.
struct Decoded
{
    QByteArray plaintext;
    QString failure;
    qint64 position = -1;
};

Decoded decodeFrame(const QByteArray &frame, const QByteArray &key = testKey)
{
    QBuffer buffer;
    buffer.setData(frame);
    buffer.open(QIODevice::ReadOnly);
    Decoded decoded;
    try {
        decoded.plaintext = GMCaseInfoFrame::decode(buffer, key);
    } catch (const char *message) {
        decoded.failure = QString::fromLatin1(message);
    }
    // Read after the catch, so a refused frame also reports how far it was consumed.
    decoded.position = buffer.pos();
    return decoded;
}

} // namespace

class TestGMCaseInfoFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout();
    void newVectorForEveryFrame();
    void decode_data();
    void decode();
    void wrongKeyGivesOtherBytes();
    void emptyDocument();
    void storedFrameReadsWithTheDefaultKey();
};

// Qt Test runs this first and skips the other functions if it fails. The expected sizes and
// positions rest on a document of exactly two 16-byte blocks.
void TestGMCaseInfoFrame::initTestCase()
{
    QCOMPARE(document.size(), 32);
    QCOMPARE(testKey.size(), 32);
}

void TestGMCaseInfoFrame::layout()
{
    const QByteArray sixteen("{\"tag\": \"11\"}   ");
    const QByteArray frame = GMCaseInfoFrame::encode(sixteen, testKey);
    // Sixteen bytes of text fill one block, yet the payload is 48 bytes: 32 more, for the vector
    // and a whole padding block. The 30 that ends the header below is this 48 in hexadecimal, and
    // c8 is version 200.
    QCOMPARE(frame.size(), 12 + 48);
    QCOMPARE(frame.left(12).toHex(), QByteArray("a0b0c0d0000000c800000030"));
    QCOMPARE(BigAES::Decrypt(frame.mid(12), testKey), sixteen);
    const Decoded decoded = decodeFrame(frame);
    QCOMPARE(decoded.plaintext, sixteen);
    QCOMPARE(decoded.position, frame.size());
}

void TestGMCaseInfoFrame::newVectorForEveryFrame()
{
    const QByteArray first = GMCaseInfoFrame::encode(document, testKey);
    const QByteArray second = GMCaseInfoFrame::encode(document, testKey);
    // Equal text and key still give different frames, because each encryption draws its own
    // vector.
    QVERIFY(first != second);
    QCOMPARE(decodeFrame(first).plaintext, document);
    QCOMPARE(decodeFrame(second).plaintext, document);

    const QByteArray key = GMAppConstants::caseInfoKey();
    QCOMPARE(decodeFrame(GMCaseInfoFrame::encode(document, key), key).plaintext, document);
}

void TestGMCaseInfoFrame::decode_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QByteArray>("plaintext");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QByteArray>("logged");

    const QByteArray payload = BigAES::Encrypt(document, testKey);
    const qint32 length = qint32(payload.size());
    const QString corrupt = QStringLiteral("Error: Case information data corrupt");
    const QByteArray emptyPayload("BigAES::Decrypt(..): cannot decrypt empty input");

    // Fewer than four bytes, or four that are not the magic, are refused as corrupt. The decoder
    // goes no further, so the position is 4 at most.
    QTest::newRow("empty file") << QByteArray() << corrupt << QByteArray() << qint64(0)
                                << QByteArray();
    QTest::newRow("part of the magic") << QByteArray::fromHex("a0b0c0") << corrupt << QByteArray()
                                       << qint64(3) << QByteArray();
    QTest::newRow("bytes in the other order")
        << header(0xD0C0B0A0, 200, length) + payload << corrupt << QByteArray() << qint64(4)
        << QByteArray();
    QTest::newRow("plain JSON") << document << corrupt << QByteArray() << qint64(4) << QByteArray();
    QTest::newRow("current version") << header(0xA0B0C0D0, 200, length) + payload << QString()
                                     << document << qint64(12 + length) << QByteArray();
    QTest::newRow("other version") << header(0xA0B0C0D0, 7, length) + payload << QString()
                                   << document << qint64(12 + length) << QByteArray();
    // Once the magic has matched, nothing is refused. A missing, zero or negative length reads no
    // payload and gives empty text plus the debug message from BigAES::Decrypt.
    QTest::newRow("magic alone") << header(0xA0B0C0D0, 200, length).left(4) << QString()
                                 << QByteArray() << qint64(4) << emptyPayload;
    QTest::newRow("no payload") << header(0xA0B0C0D0, 200, 0) << QString() << QByteArray()
                                << qint64(12) << emptyPayload;
    QTest::newRow("negative length") << header(0xA0B0C0D0, 200, -1) + payload << QString()
                                     << QByteArray() << qint64(12) << emptyPayload;
    QTest::newRow("most negative length")
        << header(0xA0B0C0D0, 200, std::numeric_limits<qint32>::min()) + payload << QString()
        << QByteArray() << qint64(12) << emptyPayload;
    // The length is an upper bound: the decoder takes what the device holds. The next row is the
    // opposite case, where the eight extra bytes stay unread.
    QTest::newRow("length beyond the file")
        << header(0xA0B0C0D0, 200, std::numeric_limits<qint32>::max()) + payload << QString()
        << document << qint64(12 + length) << QByteArray();
    QTest::newRow("bytes after the payload")
        << header(0xA0B0C0D0, 200, length) + payload + "trailing" << QString() << document
        << qint64(12 + length) << QByteArray();
    QTest::newRow("cut inside the padding block")
        << header(0xA0B0C0D0, 200, length) + payload.chopped(5) << QString() << document
        << qint64(12 + length - 5) << QByteArray();
}

void TestGMCaseInfoFrame::decode()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, failure);
    QFETCH(QByteArray, plaintext);
    QFETCH(qint64, position);
    QFETCH(QByteArray, logged);

    // ignoreMessage() also demands the message: the row fails if it is not logged.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, logged.constData());
    const Decoded decoded = decodeFrame(frame);
    QCOMPARE(decoded.failure, failure);
    QCOMPARE(decoded.plaintext, plaintext);
    QCOMPARE(decoded.position, position);
}

// Nothing in the frame tells a wrong key from the right one, so decoding reports no failure and
// the mistake shows only in the bytes.
void TestGMCaseInfoFrame::wrongKeyGivesOtherBytes()
{
    const QByteArray frame = GMCaseInfoFrame::encode(document, testKey);
    const Decoded decoded = decodeFrame(frame, QByteArray(32, 'x'));
    QVERIFY(decoded.failure.isEmpty());
    QVERIFY(!decoded.plaintext.isEmpty());
    QVERIFY(decoded.plaintext != document);
}

void TestGMCaseInfoFrame::emptyDocument()
{
    QTest::ignoreMessage(QtDebugMsg, "BigAES::Encrypt(..): cannot encrypt empty input");
    const QByteArray frame = GMCaseInfoFrame::encode(QByteArray(), testKey);
    // Only the header is written, with a payload length of 0.
    QCOMPARE(frame.toHex(), QByteArray("a0b0c0d0000000c800000000"));
    QTest::ignoreMessage(QtDebugMsg, "BigAES::Decrypt(..): cannot decrypt empty input");
    QCOMPARE(decodeFrame(frame).plaintext, QByteArray());
}

// The fixture frame was made with another AES implementation: bundles written with the default
// key must stay readable, whatever changes here.
void TestGMCaseInfoFrame::storedFrameReadsWithTheDefaultKey()
{
    QFile frame(QFINDTESTDATA("data/caseinfo/caseInfo.dat"));
    QFile json(QFINDTESTDATA("data/caseinfo/caseInfo.json"));
    QVERIFY(frame.open(QIODevice::ReadOnly));
    QVERIFY(json.open(QIODevice::ReadOnly));
    QCOMPARE(GMCaseInfoFrame::decode(frame, GMAppConstants::defaultCaseInfoKey()), json.readAll());
    // Bytes left over would mean that the stored length does not cover the payload.
    QVERIFY(frame.atEnd());
}

QTEST_GUILESS_MAIN(TestGMCaseInfoFrame)
#include "tst_gmcaseinfoframe.moc"
