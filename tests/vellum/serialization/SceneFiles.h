#pragma once

// Helpers shared by the scene-file tests: fixtures of tests/data/scenes, the two kinds of file
// and the step that keeps a loaded scene saveable until the mask layer has a record.

#include "scene/ContentLayer.h"
#include "scene/MaskLayer.h"
#include "scene/Scene.h"
#include "serialization/SceneSerializer.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <cereal/details/helpers.hpp>

#include <memory>
#include <sstream>
#include <string>

namespace SceneFiles {

enum Kind { Json, Binary };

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

// Every load adds a mask layer to each content layer, and its record comes with the mask
// layer's own work; until then the tests take it out again before saving.
inline void dropMaskLayers(LibVellum::Scene &scene)
{
    for (int i = 0; i < scene.contentLayerCount(); ++i) {
        const auto layer = scene.contentLayerAt(i);
        if (const auto mask = layer->elementByKey(LibVellum::MaskLayerKey))
            layer->removeChild(mask);
    }
}

// Loads bytes of one kind, takes the mask layers out and saves the scene in another kind: the
// round trip the golden-file tests compare.
inline QByteArray resave(Kind from, Kind to, const QByteArray &bytes)
{
    const auto scene = load(from, bytes);
    dropMaskLayers(*scene);
    return save(to, scene);
}

} // namespace SceneFiles
