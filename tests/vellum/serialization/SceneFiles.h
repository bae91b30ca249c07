#pragma once

// Helpers shared by the scene-file tests: fixtures of tests/data/scenes, the offsets of values in
// them and edits of their text, the two kinds of file and the photo a loaded sprite draws.

#include "render/Texture2DSplit.h"
#include "render/TextureCacheCoordinator.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "serialization/SceneSerializer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QTest>

#include <cereal/details/helpers.hpp>

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace SceneFiles {

enum Kind { Json, Binary };

} // namespace SceneFiles

Q_DECLARE_METATYPE(SceneFiles::Kind)

namespace SceneFiles {

// The "kind" column of a test run once for each kind of file.
inline void addKinds()
{
    QTest::addColumn<Kind>("kind");
    QTest::addRow("json") << Json;
    QTest::addRow("binary") << Binary;
}

inline const char *extension(Kind kind)
{
    return kind == Json ? ".json" : ".pbin";
}

inline QByteArray fixture(const QString &name)
{
    const QString path = QFINDTESTDATA(QStringLiteral("data/scenes/") + name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Missing fixture %s", qPrintable(name));
    return file.readAll();
}

inline QByteArray fixture(const QString &name, Kind kind)
{
    return fixture(name + QLatin1String(extension(kind)));
}

// Where a value of a binary fixture starts, as the fixture writer noted it in the fixture's
// offsets file.
inline qsizetype fixtureOffset(const QString &name, const char *value)
{
    QFile file(QFINDTESTDATA(QStringLiteral("data/scene-offsets/") + name + QLatin1String(".json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Missing offsets of the fixture %s", qPrintable(name));
    const QJsonObject offsets = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue offset = offsets.value(QLatin1String(value));
    if (!offset.isDouble())
        qFatal("No offset %s in the fixture %s", value, qPrintable(name));
    return qsizetype(offset.toInteger());
}

// Replaces the first `from` that follows each anchor in turn: fixtures repeat many members. The
// anchors are a braced list so that a single literal in braces still picks this form.
inline QByteArray replacedAfter(QByteArray bytes, std::initializer_list<QByteArray> anchors, const QByteArray &from,
                                const QByteArray &to)
{
    qsizetype at = 0;
    for (const QByteArray &anchor : anchors) {
        at = bytes.indexOf(anchor, at);
        if (at < 0)
            qFatal("Fixture text not found: %s", anchor.constData());
    }
    at = bytes.indexOf(from, at);
    if (at < 0)
        qFatal("Fixture text not found: %s", from.constData());
    return bytes.replace(at, from.size(), to);
}

// Replaces the first `from` that follows the anchor.
inline QByteArray replacedAfter(QByteArray bytes, const QByteArray &anchor, const QByteArray &from, const QByteArray &to)
{
    return replacedAfter(std::move(bytes), {anchor}, from, to);
}

inline std::shared_ptr<LibVellum::Scene> load(Kind kind, const QByteArray &bytes)
{
    std::stringstream stream(bytes.toStdString());
    return kind == Json ? LibVellum::SceneSerializer::loadSceneJson(stream)
                        : LibVellum::SceneSerializer::loadSceneBinary(stream);
}

inline QByteArray save(Kind kind, const std::shared_ptr<LibVellum::Scene> &scene)
{
    std::stringstream stream;
    if (kind == Json)
        LibVellum::SceneSerializer::saveSceneJson(scene, stream);
    else
        LibVellum::SceneSerializer::saveSceneBinary(scene, stream);
    const std::string bytes = stream.str();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The message of the load's one exception, or an empty string when it loaded.
inline QString loadError(Kind kind, const QByteArray &bytes)
{
    try {
        load(kind, bytes);
    } catch (const cereal::Exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Loads bytes of one kind and saves the scene in another kind: the round trip the golden-file
// tests compare.
inline QByteArray resave(Kind from, Kind to, const QByteArray &bytes)
{
    return save(to, load(from, bytes));
}

// The cleaned path of the photo the sprite draws, or an empty string when it draws none.
inline QString photoSource(const LibVellum::Sprite &sprite)
{
    return sprite.tiledTexture() ? QDir::cleanPath(sprite.tiledTexture()->coordinator()->sourcePath()) : QString();
}

} // namespace SceneFiles
