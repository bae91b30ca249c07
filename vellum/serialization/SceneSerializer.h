#pragma once

#include "render/LibraryGlobals.h"

#include <iosfwd>
#include <memory>
#include <string_view>

namespace LibVellum {

class Scene;

// The four entry points of scene files: JSON text ("c_json") and portable binary ("c_pbin").
// They keep no state, so loads and saves of different scenes may run on several threads at once;
// a save needs the caller to hold the scene's SceneLock. Each load and each save resolves or
// writes every stored path against one set of folders: the given ones, by default the library's
// current folders read once at its start.
//
// Every failure leaves as one cereal::Exception (a cereal::RapidJSONException for JSON parse and
// type errors), also for failures that cereal would report otherwise or not at all, so that the
// caller's one catch reports it. A failed load yields no scene; a failed save leaves a partial
// stream that the caller must discard.
class SceneSerializer
{
public:
    // Null when the file stores a null root.
    static std::shared_ptr<Scene> loadSceneJson(std::istream &input, const CaseFolders &folders = caseFolders());
    static std::shared_ptr<Scene> loadSceneBinary(std::istream &input, const CaseFolders &folders = caseFolders());
    // The same from a whole file's bytes in memory. Binary bytes are read where they are, with
    // no copy; JSON text is copied once, as the load readies it in place.
    static std::shared_ptr<Scene> loadSceneJson(std::string_view bytes, const CaseFolders &folders = caseFolders());
    static std::shared_ptr<Scene> loadSceneBinary(std::string_view bytes, const CaseFolders &folders = caseFolders());
    // The text is complete when this returns: the archive is closed first.
    static bool saveSceneJson(const std::shared_ptr<Scene> &scene, std::ostream &output,
                              const CaseFolders &folders = caseFolders());
    static bool saveSceneBinary(const std::shared_ptr<Scene> &scene, std::ostream &output,
                                const CaseFolders &folders = caseFolders());

    // RapidJSON parses nested values recursively; deeper text fails before it is parsed.
    static constexpr int MaximumJsonDepth = 512;
};

} // namespace LibVellum
