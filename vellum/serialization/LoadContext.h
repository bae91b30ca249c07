#pragma once

#include "render/LibraryGlobals.h"

#include <cstdint>
#include <iosfwd>
#include <unordered_map>
#include <unordered_set>

namespace LibVellum {

class BrushDefinition;
class BrushDefinitionV2;
class Effect;
class PostProcessEffect;
class SceneElement;
struct SimulationComponentTransform;

// What one scene load has made so far, for the checks that cereal leaves to us: it casts a
// back-reference to whatever class the reader asks for, reads element trees recursively and
// trusts every binary count. A load installs one for its thread; the records and the binary
// size check reach it through current(). Every failed check is one cereal::Exception.
class LoadContext
{
public:
    // Deeper element trees fail the load; designs nest under ten elements deep.
    static constexpr int MaximumElementDepth = 64;

    // binaryInput and inputEnd bound binary counts; a JSON load passes neither. Stored paths
    // resolve against folders.
    explicit LoadContext(std::istream *binaryInput = nullptr, std::int64_t inputEnd = -1,
                         CaseFolders folders = caseFolders());
    ~LoadContext();
    LoadContext(const LoadContext &) = delete;
    LoadContext &operator=(const LoadContext &) = delete;

    // The context of this thread's running load, or null.
    static LoadContext *current();

    // The folders of this load, fixed at its start: the GUI thread may change the case folder
    // while a worker loads, and one file must not resolve its paths against two.
    const CaseFolders &folders() const { return m_folders; }
    // The running load's folders on this thread; outside a load, the current ones.
    static CaseFolders currentFolders();

    // Fails the running binary load unless count values of at least elementSize bytes each fit
    // into the input that is left. Does nothing outside a binary load.
    static void requireBytes(std::uint64_t count, std::uint64_t elementSize);

    // Objects of this load, each entered by its record before anything of it is read.
    void addElement(const SceneElement *element);
    void addEffect(const Effect *effect);
    void addPostProcessEffect(const PostProcessEffect *effect);
    // The two brush generations are told apart: a first-generation record fills only the
    // first-generation members, so a current brush pointer may never name one.
    void addBrush(const BrushDefinition *brush);
    void addCurrentBrush(const BrushDefinitionV2 *brush);
    void addFillTransform(const SimulationComponentTransform *transform);

    // A pointer read from the file must name an object of this load of the declared kind.
    void checkElement(const SceneElement *element) const;
    void checkEffect(const Effect *effect) const;
    void checkPostProcessEffect(const PostProcessEffect *effect) const;
    void checkBrush(const BrushDefinition *brush) const;
    void checkCurrentBrush(const BrushDefinitionV2 *brush) const;
    void checkFillTransform(const SimulationComponentTransform *transform) const;
    // The element of this load that a pointer read from the file names; fails the load when it
    // names none. The caller checks the class: cereal casts a reference to an object read
    // before to whatever class the reader declares.
    const SceneElement *loadedElement(const void *object) const;

    // An element record is open from its first value to its last; the depth of open records
    // is bounded.
    void openElement(const SceneElement *element);
    void closeElement(const SceneElement *element);
    bool isOpen(const SceneElement *element) const;

    // An element joins one list of the file only (a child list, "Elements" or "ContentLayers").
    void adopt(const SceneElement *element);

private:
    enum class Kind { Element, Effect, PostProcessEffect, Brush, CurrentBrush, FillTransform };

    void add(const void *object, Kind kind);
    void check(const void *object, Kind kind, const char *what) const;

    std::istream *m_binaryInput;
    std::int64_t m_inputEnd;
    LoadContext *m_previous;
    CaseFolders m_folders;
    std::unordered_map<const void *, Kind> m_objects;
    std::unordered_set<const SceneElement *> m_open;
    std::unordered_set<const SceneElement *> m_adopted;
};

} // namespace LibVellum
