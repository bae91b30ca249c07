/*
 * Pins the exact stored form of Color4ub, Path and Vector2 values, as JSON text and as portable
 * binary bytes, and checks what reading accepts, adjusts or refuses. jsonOf and binaryOf write a
 * single value to memory, and readJson and readBinary do the reverse, so no scene or file is
 * involved. Both readers create a LoadContext before the archive and keep it alive until the value
 * is read. The binary helpers leave out the archive's leading byte, so the expected bytes describe
 * the record alone.
 */
#include "scene/Color4ub.h"
#include "scene/Path.h"
#include "serialization/LoadContext.h"
#include "serialization/ValueRecords.h"

#include <QTest>

#include <cereal/archives/json.hpp>
#include <cereal/archives/portable_binary.hpp>

#include <cmath>
#include <sstream>
#include <string>

using namespace LibVellum;

namespace {

// The JSON text of a record under one key, squeezed to one line.
template <typename Value>
QByteArray jsonOf(const char *key, const Value &value)
{
    std::ostringstream stream;
    {
        // The JSON archive writes its closing brace in its destructor, so the inner scope must end
        // before the stream is read.
        cereal::JSONOutputArchive archive(stream, cereal::JSONOutputArchive::Options::NoIndent());
        archive(cereal::make_nvp(key, value));
    }
    // cereal still breaks lines without indentation, so the line breaks are removed here along
    // with the space after each colon.
    return QByteArray::fromStdString(stream.str()).replace("\n", "").replace(": ", ":");
}

template <typename Value>
void readJson(const std::string &text, const char *key, Value &value)
{
    std::istringstream stream(text);
    LoadContext context;
    cereal::JSONInputArchive archive(stream);
    archive(cereal::make_nvp(key, value));
}

template <typename Value>
QByteArray binaryOf(const Value &value)
{
    std::ostringstream stream;
    {
        cereal::PortableBinaryOutputArchive archive(stream);
        archive(value);
    }
    // A portable binary archive starts with one byte that tells the byte order. It is not part of
    // the record, so the copy starts at index 1.
    const std::string bytes = stream.str();
    return QByteArray(bytes.data() + 1, qsizetype(bytes.size() - 1));
}

template <typename Value>
void readBinary(const QByteArray &record, Value &value)
{
    // Puts back the byte-order flag that binaryOf removed; 1 means little-endian.
    const std::string bytes = "\x01" + record.toStdString();
    std::istringstream stream(bytes);
    // The context gets the stream and its full size, flag byte included, so a stored count can be
    // checked against the bytes that are left.
    LoadContext context(&stream, std::int64_t(bytes.size()));
    cereal::PortableBinaryInputArchive archive(stream);
    archive(value);
}

QByteArray floatBytes(float value)
{
    // Copies the float as it lies in memory. This fits the expected records on a little-endian
    // machine, the order in which the hex counts below are written too.
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

} // namespace

class ValueRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colourText();
    void colourBytes();
    void colourChannelsKeepTheirLowBits_data();
    void colourChannelsKeepTheirLowBits();
    void pathText();
    void pathBytes();
    void pathRoundTrip_data();
    void pathRoundTrip();
    void storedBoxIsRecomputed();
    void floatsRoundTrip();
    void pointCountBeyondTheInput();
};

void ValueRecordsTest::colourText()
{
    QCOMPARE(jsonOf("_color", Color4ub(255, 128, 0, 255)),
             QByteArray("{\"_color\":{\"r\":255,\"g\":128,\"b\":0,\"a\":255}}"));
}

void ValueRecordsTest::colourBytes()
{
    // One byte for each channel in the order r, g, b, a, without padding: 255, 128, 0, 255 become
    // ff 80 00 ff.
    QCOMPARE(binaryOf(Color4ub(255, 128, 0, 255)), QByteArray::fromHex("ff8000ff"));
    Color4ub colour;
    readBinary(QByteArray::fromHex("01020304"), colour);
    QVERIFY(colour == Color4ub(1, 2, 3, 4));
}

void ValueRecordsTest::colourChannelsKeepTheirLowBits_data()
{
    // The channel is given as text so that a row can hold input such as 1.5. The expected number
    // is not looked at in rows that are refused.
    QTest::addColumn<QString>("g");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("refused");
    QTest::addRow("300") << QStringLiteral("300") << 44 << false;
    QTest::addRow("256") << QStringLiteral("256") << 0 << false;
    QTest::addRow("negative") << QStringLiteral("-1") << 0 << true;
    QTest::addRow("fraction") << QStringLiteral("1.5") << 0 << true;
}

void ValueRecordsTest::colourChannelsKeepTheirLowBits()
{
    QFETCH(QString, g);
    QFETCH(int, expected);
    QFETCH(bool, refused);
    const std::string text = "{\"c\": {\"r\": 1, \"g\": " + g.toStdString() + ", \"b\": 2, \"a\": 3}}";
    Color4ub colour;
    if (refused) {
        // RapidJSON's refusal, as one cereal::Exception.
        QVERIFY_THROWS_EXCEPTION(cereal::Exception, readJson(text, "c", colour));
        return;
    }
    readJson(text, "c", colour);
    QCOMPARE(int(colour.g), expected);
}

void ValueRecordsTest::pathText()
{
    Path path;
    path.append({1.0f, 2.0f});
    path.append({3.0f, 6.0f});
    // Fills the cached box before writing. The points span 1 to 3 and 2 to 6, so the centre is (2,
    // 4) and the offset, half the size, is (1, 2).
    path.boundingBox();
    QCOMPARE(jsonOf("m_path", path),
             QByteArray("{\"m_path\":{\"Closed\":false,\"AABB\":{\"center\":{\"x\":2.0,\"y\":4.0},"
                         "\"offset\":{\"x\":1.0,\"y\":2.0}},\"Points\":[{\"x\":1.0,\"y\":2.0},{\"x\":3.0,\"y\":6.0}]}}"));

    // The cache is written as it stands: never computed, it is zeros.
    Path empty;
    QCOMPARE(jsonOf("m_path", empty),
             QByteArray("{\"m_path\":{\"Closed\":false,\"AABB\":{\"center\":{\"x\":0.0,\"y\":0.0},"
                         "\"offset\":{\"x\":0.0,\"y\":0.0}},\"Points\":[]}}"));
}

void ValueRecordsTest::pathBytes()
{
    Path path;
    path.setClosed(true);
    path.append({1.0f, 2.0f});
    // One byte for closed, four floats for the box, an eight-byte count with the lowest byte
    // first, then two floats per point: 33 bytes here. The box is zero because boundingBox() was
    // not called.
    const QByteArray expected = QByteArray::fromHex("01") + floatBytes(0) + floatBytes(0) + floatBytes(0)
        + floatBytes(0) + QByteArray::fromHex("0100000000000000") + floatBytes(1) + floatBytes(2);
    QCOMPARE(binaryOf(path), expected);
}

void ValueRecordsTest::pathRoundTrip_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("points");
    QTest::addRow("empty") << false << 0;
    QTest::addRow("open") << false << 3;
    QTest::addRow("closed") << true << 3;
}

void ValueRecordsTest::pathRoundTrip()
{
    QFETCH(bool, closed);
    QFETCH(int, points);
    Path path;
    for (int i = 0; i < points; ++i)
        path.append({float(i) * 0.5f, -float(i)});
    path.setClosed(closed);

    Path fromJson;
    readJson(jsonOf("p", path).toStdString(), "p", fromJson);
    Path fromBinary;
    readBinary(binaryOf(path), fromBinary);
    for (const Path *loaded : {&fromJson, &fromBinary}) {
        QCOMPARE(loaded->isClosed(), closed);
        QCOMPARE(loaded->points(), path.points());
        // Loading does not count as an edit: the revision is 0 even when three points were read.
        QCOMPARE(loaded->revision(), 0u);
    }
}

// A stored box that does not match the points never reaches a query.
void ValueRecordsTest::storedBoxIsRecomputed()
{
    const std::string text = "{\"p\": {\"Closed\": false, \"AABB\": {\"center\": {\"x\": 0, \"y\": 0}, "
                             "\"offset\": {\"x\": 0, \"y\": 0}}, \"Points\": [{\"x\": 2, \"y\": 2}, {\"x\": 4, \"y\": 6}]}}";
    Path path;
    readJson(text, "p", path);
    // The stored box is all zeros, but the points (2, 2) and (4, 6) give centre (3, 4) and offset
    // (1, 2).
    const AABB box = path.boundingBox();
    QCOMPARE(box.center, Vector2(3.0f, 4.0f));
    QCOMPARE(box.offset, Vector2(1.0f, 2.0f));
}

void ValueRecordsTest::floatsRoundTrip()
{
    Vector2 point(0.1f, std::nanf(""));
    const QByteArray text = jsonOf("v", point);
    // The float is written with the digits of a double, which narrow back to exactly 0.1f. NaN is
    // written as a bare word, which is not standard JSON, yet must be read back.
    QCOMPARE(text, QByteArray("{\"v\":{\"x\":0.10000000149011612,\"y\":NaN}}"));
    Vector2 loaded;
    readJson(text.toStdString(), "v", loaded);
    QCOMPARE(loaded.x, 0.1f);
    QVERIFY(std::isnan(loaded.y));

    // A whole number without a decimal point must be accepted for a float.
    readJson("{\"v\": {\"x\": 1.5, \"y\": -2}}", "v", loaded);
    QCOMPARE(loaded.x, 1.5f);
    QCOMPARE(loaded.y, -2.0f);
}

// A damaged count fails before the points are allocated.
void ValueRecordsTest::pointCountBeyondTheInput()
{
    // The count's highest byte is 0x10, which makes it 2^60, while only one point of eight bytes
    // follows. At eight bytes a point that would be 2^63 bytes, one more than a signed 64-bit
    // integer can hold, so a size check must not simply multiply.
    const QByteArray record = QByteArray::fromHex("00") + QByteArray(16, '\0') + QByteArray::fromHex("0000000000000010")
        + floatBytes(1) + floatBytes(2);
    Path path;
    // Caught by hand rather than with the throw macro, because the message is checked as well.
    try {
        readBinary(record, path);
        QFAIL("read a count the input cannot hold");
    } catch (const cereal::Exception &error) {
        QVERIFY2(QByteArray(error.what()).startsWith("Stored count 1152921504606846976 needs more than the 8 bytes"), error.what());
    }
}

// This file gets a main() of its own, so it has to be built as a separate program from the other
// tests.
QTEST_GUILESS_MAIN(ValueRecordsTest)
#include "tst_valuerecords.moc"
