#include "scene/ContentLayer.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "serialization/SceneSerializer.h"

#include "SceneFiles.h"

#include <QTest>

#include <cereal/details/helpers.hpp>

#include <algorithm>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <utility>

using namespace LibVellum;
using namespace SceneFiles;

namespace {

// Plays an element class that has no record: saving one through a child list must fail.
class UnregisteredElement : public Layer
{
public:
    int elementType() const override { return SelectionBoxType; }
};

// A stream that takes no byte.
class RefusingBuffer : public std::streambuf
{
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
};

// Hands its bytes out a few at a time and cannot seek, as a pipe would.
class TricklingBuffer : public std::streambuf
{
public:
    explicit TricklingBuffer(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }

protected:
    int_type underflow() override
    {
        if (m_handedOut == m_bytes.size())
            return traits_type::eof();
        char *const piece = m_bytes.data() + m_handedOut;
        m_handedOut += std::min<qsizetype>(1000, m_bytes.size() - m_handedOut);
        setg(piece, piece, m_bytes.data() + m_handedOut);
        return traits_type::to_int_type(*piece);
    }

private:
    QByteArray m_bytes;
    qsizetype m_handedOut = 0;
};

QByteArray replaced(QByteArray bytes, const QByteArray &from, const QByteArray &to)
{
    if (!bytes.contains(from))
        qFatal("Fixture text not found: %s", from.constData());
    return bytes.replace(from, to);
}

} // namespace

class SceneFileFrameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goldenFiles_data();
    void goldenFiles();
    void jsonToBinaryToJson();
    void byteOrderFlag_data();
    void byteOrderFlag();
    void rootShapes_data();
    void rootShapes();
    void failures_data();
    void failures();
    void saveFailures();
    void inputStreams_data();
    void inputStreams();
    void bytesInMemory_data();
    void bytesInMemory();
    void binaryCutShortInMemory_data();
    void binaryCutShortInMemory();
};

void SceneFileFrameTest::goldenFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    for (const char *name : {"frame", "golden"}) {
        QTest::addRow("%s json", name) << QString::fromLatin1(name) << Json;
        QTest::addRow("%s binary", name) << QString::fromLatin1(name) << Binary;
    }
}

// Load then save gives the fixture's exact bytes, and a second round gives them again.
void SceneFileFrameTest::goldenFiles()
{
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    const QByteArray golden = fixture(name, kind);

    const auto scene = load(kind, golden);
    QVERIFY(scene);
    const QByteArray saved = save(kind, scene);
    QCOMPARE(saved, golden);

    const auto again = load(kind, saved);
    QCOMPARE(save(kind, again), golden);
}

void SceneFileFrameTest::jsonToBinaryToJson()
{
    const auto fromJson = load(Json, fixture(QStringLiteral("golden"), Json));
    const QByteArray binary = save(Binary, fromJson);
    QCOMPARE(binary, fixture(QStringLiteral("golden"), Binary));

    const auto fromBinary = load(Binary, binary);
    QCOMPARE(save(Json, fromBinary), fixture(QStringLiteral("golden"), Json));
}

void SceneFileFrameTest::byteOrderFlag_data()
{
    QTest::addColumn<char>("flag");
    QTest::addRow("big-endian flag 0") << char(0);
    QTest::addRow("flag 2 reads as big-endian") << char(2);
}

// A file written on a big-endian machine loads the same scene as its little-endian twin.
void SceneFileFrameTest::byteOrderFlag()
{
    QFETCH(char, flag);
    QByteArray bigEndian = fixture(QStringLiteral("golden-bigendian.pbin"));
    bigEndian[0] = flag;

    const auto scene = load(Binary, bigEndian);
    QVERIFY(scene);
    QCOMPARE(save(Binary, scene), fixture(QStringLiteral("golden"), Binary));
}

void SceneFileFrameTest::rootShapes_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hasScene");

    const QByteArray frameJson = fixture(QStringLiteral("frame"), Json);
    const QByteArray frameBinary = fixture(QStringLiteral("frame"), Binary);
    QTest::addRow("another root key") << Json << replaced(frameJson, "\"theScene\"", "\"somethingElse\"") << true;
    QTest::addRow("further root members ignored")
        << Json << replaced(frameJson, "\n}", ",\n    \"extra\": 1\n}") << true;
    QByteArray rootArray = frameJson;
    rootArray.replace(0, rootArray.indexOf('{', 1), "[\n    ");
    rootArray.chop(1);
    rootArray.append(']');
    QTest::addRow("root array") << Json << rootArray << true;
    QTest::addRow("null root json") << Json << QByteArray("{\"theScene\": {\"polymorphic_id\": 0}}") << false;
    QTest::addRow("null root binary") << Binary << QByteArray::fromHex("0100000000") << false;
    QTest::addRow("bytes after the scene") << Binary << frameBinary + QByteArray("trailing") << true;
}

void SceneFileFrameTest::rootShapes()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hasScene);
    const auto scene = load(kind, bytes);
    QCOMPARE(bool(scene), hasScene);
    if (scene)
        QCOMPARE(save(kind, scene), fixture(QStringLiteral("frame"), kind));
}

void SceneFileFrameTest::failures_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray frame = fixture(QStringLiteral("frame"), Json);
    const QByteArray golden = fixture(QStringLiteral("golden"), Json);
    const QByteArray goldenBinary = fixture(QStringLiteral("golden"), Binary);

    QTest::addRow("not JSON") << Json << QByteArray("theScene");
    QTest::addRow("text after the root") << Json << frame + "x";
    QTest::addRow("root of another type") << Json << QByteArray("42");
    QTest::addRow("empty root object") << Json << QByteArray("{}");
    QTest::addRow("missing member") << Json << replaced(frame, "\"ActivePhotoTag\"", "\"PhotoTag\"");
    QTest::addRow("missing class version of the first record")
        << Json << replaced(frame, "\"cereal_class_version\": 6,\n", "");
    QTest::addRow("bool of another type") << Json << replaced(golden, "\"_active\": true", "\"_active\": 1");
    QTest::addRow("negative unsigned") << Json << replaced(golden, "\"_id\": 10", "\"_id\": -10");
    QTest::addRow("fractional signed") << Json << replaced(golden, "\"tag\": 0", "\"tag\": 0.5");
    QTest::addRow("binary cut short") << Binary << goldenBinary.left(goldenBinary.size() - 3);
    // The design layer's class number 2 used before the class was named.
    QTest::addRow("undefined class number")
        << Json << replaced(golden, "\"polymorphic_id\": 2147483650,\n                                                \"polymorphic_name\": \"LibVellum::DesignLayer\",",
                            "\"polymorphic_id\": 9,");
    QTest::addRow("undefined object id") << Json << replaced(golden, "\"id\": 2147483650,", "\"id\": 77,");
    QTest::addRow("unregistered class")
        << Json << replaced(golden, "\"LibVellum::DesignLayer\"", "\"LibVellum::SelectionBox\"");
    QTest::addRow("root stored by class name")
        << Json << replaced(frame, "\"polymorphic_id\": 1073741824,",
                            "\"polymorphic_id\": 2147483649,\n        \"polymorphic_name\": \"LibVellum::Scene\",");
}

// Each failure of the frame and the registry is one cereal::Exception. Its text is cereal's or
// RapidJSON's, which nothing of ours reads.
void SceneFileFrameTest::failures()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, bytes);
    QVERIFY_THROWS_EXCEPTION(cereal::Exception, load(kind, bytes));
}

void SceneFileFrameTest::saveFailures()
{
    const auto scene = std::make_shared<Scene>();
    scene->newContentLayer()->addChild(std::make_shared<UnregisteredElement>());
    // An element without a record.
    QVERIFY_THROWS_EXCEPTION(cereal::Exception, save(Json, scene));
    // The scene's lock is free again after the failed save.
    QVERIFY(scene->mutex().tryLock());
    scene->mutex().unlock();

    RefusingBuffer refusing;
    std::ostream output(&refusing);
    QVERIFY_THROWS_EXCEPTION(cereal::Exception, SceneSerializer::saveSceneBinary(std::make_shared<Scene>(), output));
}

void SceneFileFrameTest::inputStreams_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("seekable");
    for (const Kind kind : {Json, Binary}) {
        const char *name = kind == Json ? "json" : "binary";
        QTest::addRow("%s from part-way", name) << kind << true;
        QTest::addRow("%s from a stream that cannot seek", name) << kind << false;
    }
}

// A load reads the rest of its stream, whatever the stream can tell of its length.
void SceneFileFrameTest::inputStreams()
{
    QFETCH(Kind, kind);
    QFETCH(bool, seekable);
    const QByteArray golden = fixture(QStringLiteral("golden"), kind);
    // White space ahead of JSON text runs the stream past the first chunk that a load takes
    // when it cannot know the length.
    const QByteArray padded = kind == Json ? QByteArray(100 * 1024, ' ') + golden : golden;

    const QByteArray skipped("read before the scene file");
    std::stringstream partWay(skipped.toStdString() + padded.toStdString());
    partWay.seekg(skipped.size());
    TricklingBuffer trickling(padded);
    std::istream unseekable(&trickling);
    std::istream &input = seekable ? static_cast<std::istream &>(partWay) : unseekable;

    const auto scene = kind == Json ? SceneSerializer::loadSceneJson(input) : SceneSerializer::loadSceneBinary(input);
    QVERIFY(scene);
    QCOMPARE(save(kind, scene), golden);
}

void SceneFileFrameTest::bytesInMemory_data()
{
    addKinds();
}

// Bytes in memory load the same scene as a stream of them, and stay as they were.
void SceneFileFrameTest::bytesInMemory()
{
    QFETCH(Kind, kind);
    const QByteArray golden = fixture(QStringLiteral("golden"), kind);
    // A JSON load rewrites zeros spelled out at length before it parses the text.
    const QByteArray bytes = kind == Json ? replaced(golden, "\"_angle\": 0.0,", "\"_angle\": 0.000,") : golden;
    const QByteArray before = bytes;
    const std::string_view view(bytes.constData(), std::size_t(bytes.size()));

    const auto scene = kind == Json ? SceneSerializer::loadSceneJson(view) : SceneSerializer::loadSceneBinary(view);
    QVERIFY(scene);
    QCOMPARE(save(kind, scene), golden);
    QCOMPARE(bytes, before);
}

void SceneFileFrameTest::binaryCutShortInMemory_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"frame.pbin", "golden.pbin", "golden-bigendian.pbin", "fills.pbin"})
        QTest::addRow("%s", name) << QString::fromLatin1(name);
}

// Every strict prefix of a binary file fails as one cereal::Exception. Each prefix sits in a heap
// block of exactly its size, so that a read past its end is caught by the address sanitizer.
void SceneFileFrameTest::binaryCutShortInMemory()
{
    QFETCH(QString, name);
    const QByteArray whole = fixture(name);
    QVERIFY(SceneSerializer::loadSceneBinary(std::string_view(whole.constData(), std::size_t(whole.size()))));
    for (qsizetype length = 0; length < whole.size(); ++length) {
        const auto prefix = std::make_unique<char[]>(std::size_t(length));
        std::copy_n(whole.constData(), length, prefix.get());
        const std::string_view view(prefix.get(), std::size_t(length));
        bool refused = false;
        try {
            SceneSerializer::loadSceneBinary(view);
        } catch (const cereal::Exception &) {
            refused = true;
        }
        QVERIFY2(refused, qPrintable(QStringLiteral("%1 bytes of %2 loaded").arg(length).arg(whole.size())));
    }
}

QTEST_GUILESS_MAIN(SceneFileFrameTest)
#include "tst_scenefileframe.moc"
