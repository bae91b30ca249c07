/*
 * Pins down the contract of an in-memory buffer that is writable, readable or empty depending on
 * how it was made. A writable one starts with a block of 1024 bytes and grows as data arrives,
 * with position() counting the bytes written. A readable one hands out the bytes it was given
 * until they run out. A refused call returns 0 and leaves position and contents as they were.
 */
#include "BytePattern.h"

#include "render/MemBuffer.h"

#include <QRegularExpression>
#include <QTest>

#include <limits>

using LibVellum::MemBuffer;

class TestMemBuffer : public QObject
{
    Q_OBJECT

private slots:
    void writableStartsWithOneBlock();
    void growsByWholeMultiples_data();
    void growsByWholeMultiples();
    void unreachableSizeKeepsData();
    void wrongModeMovesNothing();
    void readableStopsAtEnd();
    void registersAsIOBuffer();
};

void TestMemBuffer::writableStartsWithOneBlock()
{
    const auto buffer = MemBuffer::createWritable();
    QCOMPARE(buffer->mode(), MemBuffer::Writable);
    QCOMPARE(buffer->capacity(), 1024u);
    QCOMPARE(buffer->position(), 0u);
    QVERIFY(buffer->data());
    QCOMPARE(MemBuffer().mode(), MemBuffer::Empty);
}

void TestMemBuffer::growsByWholeMultiples_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<quint32>("capacity");

    QTest::newRow("fits the first block") << 1000 << 24 << 1024u;
    QTest::newRow("one byte over") << 1000 << 25 << 2048u;
    QTest::newRow("1000 then 100") << 1000 << 100 << 2048u;
    // 4000 bytes need four blocks of 1024.
    QTest::newRow("1000 then 3000") << 1000 << 3000 << 4096u;
    // 2049 bytes take 3 x 1024 = 3072; doubling the capacity would give 4096.
    QTest::newRow("three blocks, not four") << 1 << 2048 << 3072u;
    // The first write grows the buffer to 2048, and that becomes the unit: 4500 bytes take 3 x
    // 2048 = 6144, where blocks of 1024 would stop at 5120.
    QTest::newRow("multiples of the grown block") << 1500 << 3000 << 6144u;
}

void TestMemBuffer::growsByWholeMultiples()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(quint32, capacity);

    const QByteArray a = bytePattern(first, 'a');
    const QByteArray b = bytePattern(second, 'B');
    const auto buffer = MemBuffer::createWritable();
    QCOMPARE(buffer->write(a.constData(), quint32(first)), quint32(first));
    QCOMPARE(buffer->write(b.constData(), quint32(second)), quint32(second));

    QCOMPARE(buffer->capacity(), capacity);
    QCOMPARE(buffer->position(), quint32(first + second));
    // The joined bytes show that growing kept the first write and that the second follows it
    // directly.
    QCOMPARE(buffer->writtenBytes(), a + b);
}

void TestMemBuffer::unreachableSizeKeepsData()
{
    const QByteArray a = bytePattern(1000, 'x');
    const auto buffer = MemBuffer::createWritable();
    buffer->write(a.constData(), 1000);

    // The sum passes 4 GiB: nothing may be allocated or copied for it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot grow a buffer"));
    // In 32 bits 1000 + huge wraps round to 499, which would seem to fit into the 1024 bytes at
    // hand. The count is also far beyond the 1000 bytes of a, so a copy would run off its end.
    const quint32 huge = std::numeric_limits<quint32>::max() - 500;
    QCOMPARE(buffer->write(a.constData(), huge), 0u);

    QCOMPARE(buffer->position(), 1000u);
    QCOMPARE(buffer->capacity(), 1024u);
    QCOMPARE(buffer->writtenBytes(), a);
    // The refusal leaves the buffer usable: the next write goes on at position 1000.
    QCOMPARE(buffer->write("yz", 2), 2u);
    QCOMPARE(buffer->writtenBytes(), a + "yz");
}

void TestMemBuffer::wrongModeMovesNothing()
{
    char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    char target[8] = {};

    const auto writable = MemBuffer::createWritable();
    writable->write(bytes, 8);
    QCOMPARE(writable->read(target, 4), 0u);
    QCOMPARE(writable->position(), 8u);
    QCOMPARE(target[0], char(0));

    const auto readable = MemBuffer::createReadable(bytes, 8);
    QCOMPARE(readable->write(bytes, 4), 0u);
    QCOMPARE(readable->position(), 0u);

    MemBuffer empty;
    QCOMPARE(empty.write(bytes, 4), 0u);
    QCOMPARE(empty.read(target, 4), 0u);
}

void TestMemBuffer::readableStopsAtEnd()
{
    const char bytes[6] = {10, 20, 30, 40, 50, 60};
    const auto buffer = MemBuffer::createReadable(bytes, 6);
    char target[8] = {};

    QCOMPARE(buffer->read(target, 4), 4u);
    QCOMPARE(buffer->position(), 4u);
    QCOMPARE(target[3], char(40));
    // Two of the six bytes are left, so a request for four is cut short. target[2] below still
    // holds the 30 of the first read.
    QCOMPARE(buffer->read(target, 4), 2u);
    QCOMPARE(target[0], char(50));
    QCOMPARE(target[1], char(60));
    QCOMPARE(target[2], char(30));
    QCOMPARE(buffer->read(target, 4), 0u);
    QCOMPARE(buffer->position(), 6u);
}

void TestMemBuffer::registersAsIOBuffer()
{
    using Table = LibVellum::ManagedArray<LibVellum::IOBuffer, 256>;
    // Counted relative to what is there already, as the table belongs to the whole IOBuffer
    // family.
    const quint32 before = Table::registeredCount();
    {
        const auto buffer = MemBuffer::createWritable();
        QCOMPARE(Table::registeredCount(), before + 1);
        // The table holds pointers to its own base class, so the buffer is cast to that before
        // comparing.
        QCOMPARE(Table::registeredAt(buffer->registrySlot()),
                 static_cast<const Table *>(buffer.get()));
    }
    QCOMPARE(Table::registeredCount(), before);
}

QTEST_GUILESS_MAIN(TestMemBuffer)
#include "tst_membuffer.moc"
