/*
 * Compares cereal's registry of polymorphic classes with a table kept by hand,
 * registeredClasses(), which gives each class's stored name, its type and the base its record
 * names. The names and types are checked against the JSON and portable binary archives in both
 * directions, and the converters between base and derived pointers are checked row by row. Two
 * further tests go through real files: one swaps a class name in the golden file, the other saves
 * a built design and looks at the versions in its records. When a class is registered or removed,
 * the table, the fixed totals and the map in relations_data() have to follow.
 */
#include "render/EffectEdgeAlphaFade.h"
#include "render/EffectTextureMix.h"
#include "render/EffectWhitening.h"
#include "render/LibraryGlobals.h"
#include "scene/BasicText.h"
#include "scene/BasicTextVersioned.h"
#include "scene/BrushDefinition.h"
#include "scene/BrushDefinitionV2.h"
#include "scene/CalibrationLine.h"
#include "scene/Content3DLayer.h"
#include "scene/ContentLayer.h"
#include "scene/ControlPoint.h"
#include "scene/ControlPointVersioned.h"
#include "scene/DesignLayer.h"
#include "scene/DistortionStroke.h"
#include "scene/GuideLine.h"
#include "scene/GuidesLayer.h"
#include "scene/MaskLayer.h"
#include "scene/MouthShadow.h"
#include "scene/ProportionGuide.h"
#include "scene/ProportionMeasurmentCaliper.h"
#include "scene/RulerDimension.h"
#include "scene/RulerDimensionControlPoint.h"
#include "scene/Scene.h"
#include "scene/SimulationComponent.h"
#include "scene/SimulationtexTextureInfo.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/VirizCurveGuide.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/MagnifierLoupe.h"
#include "tools/ManipButton.h"

#include "SceneDesign.h"
#include "SceneFiles.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cereal/types/polymorphic.hpp>

#include <optional>
#include <set>
#include <typeindex>

namespace cereal {
// The archives serve here only as template arguments that select a binding map, so declaring them
// is enough and their headers are not needed.
class JSONInputArchive;
class JSONOutputArchive;
class PortableBinaryInputArchive;
class PortableBinaryOutputArchive;
} // namespace cereal

using namespace LibVellum;
using namespace SceneFiles;

namespace {

// The golden file with its design layer's class name replaced; the binary kind gets the new
// name's length too.
QByteArray withDesignLayerNamed(Kind kind, const QByteArray &name)
{
    QByteArray bytes = fixture(QStringLiteral("golden"), kind);
    const QByteArray stored = "LibVellum::DesignLayer";
    // Finds the first occurrence only. That is the one to change, because cereal writes a class
    // name once, at its first use, and refers to it by number afterwards.
    const qsizetype at = bytes.indexOf(stored);
    if (at < 0)
        qFatal("No design layer in the golden file");
    if (kind == Json)
        return bytes.replace(at, stored.size(), name);
    // The portable binary format stores a string as a 64-bit length followed by its characters,
    // and the golden file is little-endian.
    QByteArray length(8, '\0');
    qToLittleEndian<quint64>(quint64(name.size()), length.data());
    // Starts 8 bytes before the name to replace the length along with it. Changing the 22
    // characters of LibVellum::DesignLayer to the 26 of LibVellum::CalibrationLine takes out 30
    // bytes and puts in 34; with the old length, the reader would stop inside the new name.
    return bytes.replace(at - 8, 8 + stored.size(), length + name);
}

template <class Archive>
std::set<std::string> inputNames()
{
    std::set<std::string> names;
    // Input bindings are keyed by the stored name, because a name is all that a loader has to
    // start from.
    for (const auto &entry : cereal::detail::StaticObject<cereal::detail::InputBindingMap<Archive>>::getInstance().map)
        names.insert(entry.first);
    return names;
}

template <class Archive>
std::set<std::type_index> outputTypes()
{
    std::set<std::type_index> types;
    // Output bindings are keyed by the object's type instead, because a save starts from an
    // existing object. This is why the table has to list both names and types.
    for (const auto &entry : cereal::detail::StaticObject<cereal::detail::OutputBindingMap<Archive>>::getInstance().map)
        types.insert(entry.first);
    return types;
}

using Casters = cereal::detail::PolymorphicCasters;

// The number of converters from base to derived: 1 for a relation of its own, more for a chain,
// 0 when the registry has no way.
std::size_t chainLength(const std::type_index &base, const std::type_index &derived)
{
    const auto &map = cereal::detail::StaticObject<Casters>::getInstance().map;
    const auto found = map.find(base);
    if (found == map.end())
        return 0;
    const auto chain = found->second.find(derived);
    // Layer is one converter away from SceneElement, ContentLayer two (through Layer), and
    // RulerDimensionControlPoint three (through Sprite and ControlPointVersioned).
    return chain == found->second.end() ? 0 : chain->second.size();
}

// A std::type_index has no default constructor, so an entry cannot be made empty and filled in
// later; the two registered() templates build it in one go.
struct RegisteredClass
{
    const char *name;
    std::type_index type;
    // The class whose record names it as its base, if any.
    std::optional<std::type_index> base;
};

// Chosen when only one class is named: the other template's Base cannot be deduced from the
// argument, so it drops out. The entry then states that the class has no registered base.
template <class T>
RegisteredClass registered(const char *name)
{
    return {name, typeid(T), std::nullopt};
}

// Base is the class named directly by the record, not the root of the hierarchy: ContentLayer is
// listed with Layer, not with SceneElement.
template <class T, class Base>
RegisteredClass registered(const char *name)
{
    return {name, typeid(T), std::type_index(typeid(Base))};
}

const QList<RegisteredClass> &registeredClasses()
{
    // Built once, at the first call, and never changed. An index put into a test row therefore
    // still names the same class when the row runs.
    static const QList<RegisteredClass> classes{
        registered<Scene>("LibVellum::Scene"),
        registered<Layer, SceneElement>("LibVellum::Layer"),
        registered<ContentLayer, Layer>("LibVellum::ContentLayer"),
        registered<Content3DLayer, Layer>("LibVellum::Content3DLayer"),
        registered<DesignLayer, Layer>("LibVellum::DesignLayer"),
        registered<GuidesLayer, Layer>("LibVellum::GuidesLayer"),
        registered<MaskLayer, Layer>("LibVellum::MaskLayer"),
        registered<VirizSimulationLayer, Layer>("LibVellum::VirizSimulationLayer"),
        registered<Sprite, SceneElement>("LibVellum::Sprite"),
        registered<SimulationComponent, Sprite>("LibVellum::SimulationComponent"),
        registered<BasicText, Sprite>("LibVellum::BasicText"),
        registered<BasicTextVersioned, Sprite>("LibVellum::BasicTextVersioned"),
        registered<ControlPoint, Sprite>("LibVellum::ControlPoint"),
        registered<ControlPointVersioned, Sprite>("LibVellum::ControlPointVersioned"),
        registered<RulerDimensionControlPoint, ControlPointVersioned>("LibVellum::RulerDimensionControlPoint"),
        registered<ManipButton, Sprite>("LibVellum::ManipButton"),
        registered<MagnifierLoupe, Sprite>("LibVellum::MagnifierLoupe"),
        registered<Stroke, SceneElement>("LibVellum::Stroke"),
        registered<GuideLine, Stroke>("LibVellum::GuideLine"),
        registered<ProportionGuide, Stroke>("LibVellum::ProportionGuide"),
        registered<VirizCurveGuide, Stroke>("LibVellum::VirizCurveGuide"),
        registered<ProportionMeasurmentCaliper, Stroke>("LibVellum::ProportionMeasurmentCaliper"),
        registered<MouthShadow, Stroke>("LibVellum::MouthShadow"),
        registered<DistortionStroke, Stroke>("LibVellum::DistortionStroke"),
        registered<CalibrationLine>("LibVellum::CalibrationLine"),
        registered<RulerDimension, SceneElement>("LibVellum::RulerDimension"),
        registered<EffectEdgeAlphaFade, Effect>("LibVellum::EffectEdgeAlphaFade"),
        registered<EffectTextureMix, Effect>("LibVellum::EffectTextureMix"),
        registered<EffectWhitening, Effect>("LibVellum::EffectWhitening"),
        registered<SimulationtexTextureInfo>("LibVellum::SimulationtexTextureInfo"),
        registered<BrushDefinition>("LibVellum::BrushDefinition"),
        registered<BrushDefinitionV2>("LibVellum::BrushDefinitionV2"),
    };
    return classes;
}

// The data of the first record of each named class in a JSON file, in the order of the file.
void collectFirstRecords(const QJsonValue &value, QMap<QString, QJsonObject> &records)
{
    if (value.isArray()) {
        for (const QJsonValue &entry : value.toArray())
            collectFirstRecords(entry, records);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    const QString name = object.value(QLatin1String("polymorphic_name")).toString();
    // Stored before the search goes deeper, so a record takes precedence over one of the same
    // class nested inside it. If a member is missing, toObject() gives an empty object, and the
    // class is then listed with no data.
    if (!name.isEmpty() && !records.contains(name))
        records.insert(name, object.value(QLatin1String("ptr_wrapper")).toObject().value(QLatin1String("data")).toObject());
    for (const QJsonValue &member : object)
        collectFirstRecords(member, records);
}

} // namespace

class SceneRegistryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot before all the others, so the data root is set before any scene is
    // loaded or built.
    void initTestCase();
    void calibrationLineIsNoElement_data() { addKinds(); }
    void calibrationLineIsNoElement();
    void everyClassIsBoundToEveryArchive();
    void relations_data();
    void relations();
    void firstRecordsCarryTheirVersions_data();
    void firstRecordsCarryTheirVersions();

private:
    // Belongs to the test object, so the directory lasts through all the tests and is removed with
    // the object at the end.
    QTemporaryDir m_dataRoot;
};

void SceneRegistryTest::initTestCase()
{
    QVERIFY(m_dataRoot.isValid());
    setDataRootPath(m_dataRoot.path());
}

// The name is known, so the record is made and read; it names no base class, so the way to the
// element pointer the list declares is missing.
void SceneRegistryTest::calibrationLineIsNoElement()
{
    QFETCH(Kind, kind);
    // Puts the same name back in as a control. If this loads, the replacement leaves a readable
    // file, and the failure below comes from the class and not from damaged bytes.
    QVERIFY(load(kind, withDesignLayerNamed(kind, "LibVellum::DesignLayer")));
    const QString error = loadError(kind, withDesignLayerNamed(kind, "LibVellum::CalibrationLine"));
    QVERIFY2(error.contains(QLatin1String("unregistered polymorphic cast")), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("CalibrationLine")), qPrintable(error));
}

void SceneRegistryTest::everyClassIsBoundToEveryArchive()
{
    std::set<std::string> names;
    std::set<std::type_index> types;
    for (const RegisteredClass &entry : registeredClasses()) {
        names.insert(entry.name);
        types.insert(entry.type);
    }
    // A set drops duplicates, so a name entered twice in the table would show up here as a smaller
    // count.
    QCOMPARE(names.size(), size_t(32));
    // Tests for equality in both directions: a class missing from an archive fails, and so does
    // one that is registered but absent from the table.
    QVERIFY(inputNames<cereal::JSONInputArchive>() == names);
    QVERIFY(inputNames<cereal::PortableBinaryInputArchive>() == names);
    QVERIFY(outputTypes<cereal::JSONOutputArchive>() == types);
    QVERIFY(outputTypes<cereal::PortableBinaryOutputArchive>() == types);

    // Every relation comes from a record that names its base; none is registered otherwise.
    std::size_t relations = 0;
    // The registry also holds the longer ways it has put together from single steps, such as
    // SceneElement to ContentLayer. Counting only chains of one converter leaves the relations
    // that were registered directly.
    for (const auto &[base, derived] : cereal::detail::StaticObject<Casters>::getInstance().map) {
        for (const auto &[type, chain] : derived)
            relations += chain.size() == 1 ? 1 : 0;
    }
    // 32 classes less the five without a base: Scene, CalibrationLine, SimulationtexTextureInfo,
    // BrushDefinition and BrushDefinitionV2.
    QCOMPARE(relations, std::size_t(27));
}

void SceneRegistryTest::relations_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("loadsBehind");
    // What the table says: through the named base, or no relation at all.
    const QMap<QString, QString> behind{
        {"LibVellum::Scene", ""}, {"LibVellum::CalibrationLine", ""}, {"LibVellum::SimulationtexTextureInfo", ""},
        {"LibVellum::BrushDefinition", ""}, {"LibVellum::BrushDefinitionV2", ""},
        {"LibVellum::EffectEdgeAlphaFade", "Effect"}, {"LibVellum::EffectTextureMix", "Effect"},
        {"LibVellum::EffectWhitening", "Effect"}};
    for (int i = 0; i < registeredClasses().size(); ++i) {
        const RegisteredClass &entry = registeredClasses().at(i);
        // A class that is not in the map above is expected behind SceneElement. A new effect, or a
        // new class without a base, therefore needs an entry there, or its row will fail.
        QTest::addRow("%s", entry.name) << i << behind.value(QLatin1String(entry.name), QStringLiteral("SceneElement"));
    }
}

// Which names load behind an element or effect pointer: the way from that base goes through
// the base each record names.
void SceneRegistryTest::relations()
{
    QFETCH(int, index);
    QFETCH(QString, loadsBehind);
    const RegisteredClass &entry = registeredClasses().at(index);
    QCOMPARE(entry.base.has_value(), !loadsBehind.isEmpty());
    // The step from the named base must be a relation of its own; a longer chain would mean that
    // the record names some other class in between.
    if (entry.base)
        QCOMPARE(chainLength(*entry.base, entry.type), std::size_t(1));
    // Here a chain of any length will do, as loading only needs some way from the declared pointer
    // type to the stored class.
    QCOMPARE(chainLength(typeid(SceneElement), entry.type) > 0, loadsBehind == QLatin1String("SceneElement"));
    QCOMPARE(chainLength(typeid(Effect), entry.type) > 0, loadsBehind == QLatin1String("Effect"));
    std::size_t reachedFrom = 0;
    // Counts every base with a way to this class, for example two for ContentLayer: Layer and
    // SceneElement. A class without a base must not be reachable from anywhere, not even from a
    // type that the table does not mention.
    for (const auto &[other, derived] : cereal::detail::StaticObject<Casters>::getInstance().map)
        reachedFrom += derived.contains(entry.type) ? 1 : 0;
    QCOMPARE(reachedFrom == 0, !entry.base);
}

void SceneRegistryTest::firstRecordsCarryTheirVersions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("version");
    // -1: the record takes no version.
    const QList<QPair<const char *, int>> rows{
        {"ContentLayer", 3}, {"VirizSimulationLayer", 7}, {"SimulationComponent", 3},
        {"DistortionStroke", 0}, {"ProportionGuide", 6}, {"VirizCurveGuide", 1},
        {"ProportionMeasurmentCaliper", 0}, {"RulerDimensionControlPoint", 1},
        {"DesignLayer", -1}, {"GuidesLayer", -1}, {"MaskLayer", -1}, {"MouthShadow", -1},
        {"GuideLine", -1}, {"BasicTextVersioned", -1}, {"ControlPointVersioned", -1},
        {"RulerDimension", -1}};
    for (const auto &[name, version] : rows)
        QTest::addRow("%s", name) << QStringLiteral("LibVellum::") + QLatin1String(name) << version;
}

// The design holds every class this program writes; a class whose record takes its version
// writes it at its first record, the others never.
void SceneRegistryTest::firstRecordsCarryTheirVersions()
{
    QFETCH(QString, name);
    QFETCH(int, version);
    SceneDesign::Options options;
    // The same directory that initTestCase() set as the data root, so the design and the library
    // work with one location.
    options.dataRoot = m_dataRoot.path();
    const QByteArray json = save(Json, SceneDesign::build(options));
    QMap<QString, QJsonObject> records;
    collectFirstRecords(QJsonDocument::fromJson(json).object(), records);
    QVERIFY2(records.contains(name), qPrintable(name));
    const QJsonObject record = records.value(name);
    // Presence is checked apart from the value, because toInt() gives 0 for a missing member and
    // could not tell "no version" from version 0. Only the record's own members count, not those
    // of objects nested in it.
    QCOMPARE(record.contains(QLatin1String("cereal_class_version")), version >= 0);
    if (version >= 0)
        QCOMPARE(record.value(QLatin1String("cereal_class_version")).toInt(), version);
}

// The .moc file included after this line holds the meta-object code for the test class. It is
// needed because a class with Q_OBJECT is defined in a source file here, not in a header.
QTEST_GUILESS_MAIN(SceneRegistryTest)
#include "tst_sceneregistry.moc"
