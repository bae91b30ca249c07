// libFuzzer target for scene files: every input goes to both loaders. A scene that loads is
// walked, saved in both kinds and each saved file loaded again; a failure there is a finding,
// because the library must read everything it writes.

#include "render/LibraryGlobals.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneElement.h"
#include "serialization/SceneSerializer.h"

#include <QtGlobal>

#include <cereal/details/helpers.hpp>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

using namespace LibVellum;

namespace {

void silence(QtMsgType, const QMessageLogContext &, const QString &)
{
}

// Touches every element, as the editor's first frame would.
void walk(const SceneElement &element)
{
    (void)element.elementType();
    (void)element.worldMatrix();
    for (const SceneElement::Pointer &child : element.children())
        walk(*child);
}

void walk(const Scene &scene)
{
    for (int i = 0; i < scene.contentLayerCount(); ++i)
        walk(*scene.contentLayerAt(i));
}

std::shared_ptr<Scene> load(bool json, const std::string &bytes)
{
    std::stringstream stream(bytes);
    return json ? SceneSerializer::loadSceneJson(stream) : SceneSerializer::loadSceneBinary(stream);
}

std::string save(bool json, const std::shared_ptr<Scene> &scene)
{
    std::stringstream stream;
    if (json)
        SceneSerializer::saveSceneJson(scene, stream);
    else
        SceneSerializer::saveSceneBinary(scene, stream);
    return stream.str();
}

// The element-id counter is process-wide and only ever raised: once an input has raised it to
// 2^31, the elements that later loads create get ids that no scene file may hold, so their
// saved files are refused by design.
bool idsPastTheFileLimit(const cereal::Exception &error)
{
    return elementIdCounter() >= 0x80000000u
        && std::string_view(error.what()).starts_with("Stored element id ");
}

[[noreturn]] void trap(const cereal::Exception &error)
{
    std::fprintf(stderr, "A saved scene did not load again: %s\n", error.what());
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(silence);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    for (const bool json : {true, false}) {
        std::shared_ptr<Scene> scene;
        try {
            scene = load(json, bytes);
        } catch (const cereal::Exception &) {
            continue;
        }
        if (!scene)
            continue;
        walk(*scene);
        for (const bool savedAsJson : {true, false}) {
            std::string saved;
            try {
                saved = save(savedAsJson, scene);
            } catch (const cereal::Exception &) {
                // Elements of classes without a record yet cannot be saved; not a finding.
                continue;
            }
            try {
                const auto reloaded = load(savedAsJson, saved);
                if (reloaded)
                    walk(*reloaded);
            } catch (const cereal::Exception &error) {
                if (!idsPastTheFileLimit(error))
                    trap(error);
            }
        }
    }
    return 0;
}
