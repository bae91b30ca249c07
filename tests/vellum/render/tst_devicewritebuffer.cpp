/*
 * Checks how small writes are gathered into blocks before they reach a QIODevice, and what happens
 * once the device refuses one. A recording device stands in for the file and keeps both the bytes
 * and the size of each write, so the tests see the content as well as the grouping. Bytes may stay
 * in the buffer until flush(), so the tests flush before they compare.
 */
#include "BytePattern.h"

#include "render/DeviceWriteBuffer.h"

#include <QIODevice>
#include <QTest>

#include <limits>

using LibVellum::DeviceWriteBuffer;

namespace {

constexpr int Block = int(DeviceWriteBuffer::BlockSize);

// Keeps what arrives and the size of every write; refuses a write that would pass its limit.
class RecordingDevice : public QIODevice
{
public:
    explicit RecordingDevice(qint64 limit = std::numeric_limits<qint64>::max()) : m_limit(limit)
    {
        // QIODevice::write() passes data on to writeData() only while the device is open for
        // writing.
        open(QIODevice::WriteOnly);
    }

    QByteArray bytes;
    QList<qint64> writes;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        // A refused write leaves nothing behind, so the recorded bytes remain an unbroken start of
        // the stream.
        if (bytes.size() + length > m_limit)
            return -1;
        bytes.append(data, length);
        writes.append(length);
        return length;
    }

private:
    qint64 m_limit;
};

} // namespace

class TestDeviceWriteBuffer : public QObject
{
    Q_OBJECT

private slots:
    void deliversEveryByteInBlocks_data();
    void deliversEveryByteInBlocks();
    void refusedWriteStopsTheStream();
};

void TestDeviceWriteBuffer::deliversEveryByteInBlocks_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QList<qint64>>("deviceWrites");

    QTest::newRow("nothing") << QList<int>{} << QList<qint64>{};
    QTest::newRow("one small write") << QList<int>{50} << QList<qint64>{50};
    QTest::newRow("exactly one block") << QList<int>{Block - 50, 50} << QList<qint64>{Block};
    // The 51 bytes no longer fit behind the first Block - 50, and a write is not split to fill the
    // block.
    QTest::newRow("one byte over a block")
        << QList<int>{Block - 50, 51} << QList<qint64>{Block - 50, 51};
    // The 84 waiting bytes must leave first, or the large write would overtake them.
    QTest::newRow("a write larger than the block goes past it")
        << QList<int>{84, 2 * Block, 50} << QList<qint64>{84, 2 * Block, 50};
    // An STL header and facets: a block takes whole facets only.
    QList<int> facets(3000, 50);
    facets.prepend(84);
    // Integer division counts the whole facets that fit after the header: in a block of 1000
    // bytes, 916 / 50 = 18 facets, so 984 bytes.
    const qint64 first = 84 + (Block - 84) / 50 * 50;
    const qint64 second = Block / 50 * 50;
    QTest::newRow("small writes across blocks")
        << facets << QList<qint64>{first, second, 84 + 3000 * 50 - first - second};
}

void TestDeviceWriteBuffer::deliversEveryByteInBlocks()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QList<qint64>, deviceWrites);

    RecordingDevice device;
    DeviceWriteBuffer buffer(device);
    QByteArray expected;
    for (int i = 0; i < sizes.size(); ++i) {
        const QByteArray bytes = bytePattern(sizes.at(i), i);
        QCOMPARE(buffer.write(bytes.constData(), quint32(bytes.size())), quint32(bytes.size()));
        expected += bytes;
    }
    buffer.flush();

    QVERIFY(!buffer.hasFailed());
    QCOMPARE(device.bytes, expected);
    QCOMPARE(device.writes, deviceWrites);
    char byte = 0;
    QCOMPARE(buffer.read(&byte, 1), 0u);
}

void TestDeviceWriteBuffer::refusedWriteStopsTheStream()
{
    // The device takes the first block and refuses the second.
    RecordingDevice device(Block + 10);
    DeviceWriteBuffer buffer(device);
    const QByteArray bytes = bytePattern(Block, 1);
    QCOMPARE(buffer.write(bytes.constData(), quint32(Block)), quint32(Block));
    // Accepted means buffered, not delivered: the device has room for only 10 more bytes, yet no
    // failure shows until the flush.
    QCOMPARE(buffer.write(bytes.constData(), 20u), 20u);
    QVERIFY(!buffer.hasFailed());

    buffer.flush();
    QVERIFY(buffer.hasFailed());
    // After the gap nothing more arrives, however small.
    QCOMPARE(buffer.write(bytes.constData(), 5u), 0u);
    // Five bytes would still fit the device's limit, so it is the buffer that must hold them back.
    buffer.flush();
    QCOMPARE(device.bytes, bytes);
}

QTEST_GUILESS_MAIN(TestDeviceWriteBuffer)
#include "tst_devicewritebuffer.moc"
