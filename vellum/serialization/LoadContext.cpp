/*
 * Keeps a per-thread chain of load contexts, the newest one current, and records in each what its
 * load has made. The constructor puts itself on the chain and the destructor restores the one
 * before, so contexts on a thread must end in reverse order of their creation. Objects are entered
 * by address and kind, and a later check looks the address up and compares the kind, so an object
 * must be entered before a reference to it is checked. Two further sets track the elements being
 * read and those already placed in a list.
 */
#include "serialization/LoadContext.h"

#include "scene/BrushDefinitionV2.h"

#include <cereal/details/helpers.hpp>

#include <istream>
#include <string>
#include <utility>

namespace LibVellum {

namespace {
thread_local LoadContext *t_currentLoadContext = nullptr;
}

LoadContext::LoadContext(std::istream *binaryInput, std::int64_t inputEnd, CaseFolders folders)
    : m_binaryInput(binaryInput)
    , m_inputEnd(inputEnd)
    , m_previous(t_currentLoadContext)
    , m_folders(std::move(folders))
{
    t_currentLoadContext = this;
}

LoadContext::~LoadContext()
{
    t_currentLoadContext = m_previous;
}

LoadContext *LoadContext::current()
{
    return t_currentLoadContext;
}

CaseFolders LoadContext::currentFolders()
{
    return t_currentLoadContext ? t_currentLoadContext->m_folders : caseFolders();
}

void LoadContext::requireBytes(std::uint64_t count, std::uint64_t elementSize)
{
    const LoadContext *context = t_currentLoadContext;
    if (!context || !context->m_binaryInput || context->m_inputEnd < 0)
        return;
    const std::int64_t position = context->m_binaryInput->tellg();
    // A failed tellg gives -1, which counts as nothing left, as does a position past the end.
    const std::uint64_t left = position < 0 || position > context->m_inputEnd
        ? 0
        : std::uint64_t(context->m_inputEnd - position);
    // Dividing instead of multiplying keeps a huge count from overflowing. With 10 bytes left and
    // 4-byte elements, 10 / 4 is 2, so a count of 2 passes and 3 throws.
    if (elementSize != 0 && count > left / elementSize) {
        throw cereal::Exception("Stored count " + std::to_string(count) + " needs more than the "
                                + std::to_string(left) + " bytes left in the input");
    }
}

void LoadContext::add(const void *object, Kind kind)
{
    // An address entered twice keeps its latest kind, and checks for the earlier kind then fail.
    m_objects.insert_or_assign(object, kind);
}

void LoadContext::check(const void *object, Kind kind, const char *what) const
{
    const auto found = m_objects.find(object);
    if (found == m_objects.end() || found->second != kind)
        throw cereal::Exception(std::string("Stored pointer does not name ") + what + " of this file");
}

void LoadContext::addElement(const SceneElement *element)
{
    add(element, Kind::Element);
}

void LoadContext::addEffect(const Effect *effect)
{
    add(effect, Kind::Effect);
}

void LoadContext::addPostProcessEffect(const PostProcessEffect *effect)
{
    add(effect, Kind::PostProcessEffect);
}

void LoadContext::addBrush(const BrushDefinition *brush)
{
    add(brush, Kind::Brush);
}

void LoadContext::addCurrentBrush(const BrushDefinitionV2 *brush)
{
    add(brush, Kind::CurrentBrush);
}

void LoadContext::addFillTransform(const SimulationComponentTransform *transform)
{
    add(transform, Kind::FillTransform);
}

void LoadContext::checkElement(const SceneElement *element) const
{
    check(element, Kind::Element, "a scene element");
}

const SceneElement *LoadContext::loadedElement(const void *object) const
{
    check(object, Kind::Element, "a scene element");
    // The cast from void is valid because the check has just shown that this address was entered
    // from a SceneElement pointer.
    return static_cast<const SceneElement *>(object);
}

void LoadContext::checkEffect(const Effect *effect) const
{
    check(effect, Kind::Effect, "an effect");
}

void LoadContext::checkPostProcessEffect(const PostProcessEffect *effect) const
{
    check(effect, Kind::PostProcessEffect, "a post-process effect");
}

void LoadContext::checkBrush(const BrushDefinition *brush) const
{
    check(brush, Kind::Brush, "a first-generation brush");
}

void LoadContext::checkCurrentBrush(const BrushDefinitionV2 *brush) const
{
    check(brush, Kind::CurrentBrush, "a brush");
}

void LoadContext::checkFillTransform(const SimulationComponentTransform *transform) const
{
    check(transform, Kind::FillTransform, "a fill transform");
}

void LoadContext::openElement(const SceneElement *element)
{
    // The test comes before the insert, so 64 records can be open at once and the 65th throws
    // without being entered.
    if (int(m_open.size()) >= MaximumElementDepth)
        throw cereal::Exception("Element tree deeper than " + std::to_string(MaximumElementDepth));
    m_open.insert(element);
}

void LoadContext::closeElement(const SceneElement *element)
{
    m_open.erase(element);
}

bool LoadContext::isOpen(const SceneElement *element) const
{
    return m_open.contains(element);
}

void LoadContext::adopt(const SceneElement *element)
{
    if (!m_adopted.insert(element).second)
        throw cereal::Exception("Stored element appears in more than one list");
}

} // namespace LibVellum
