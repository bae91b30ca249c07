#include "serialization/RecordSupport.h"

#include "serialization/ValueRecords.h"

#include <cereal/archives/portable_binary.hpp>

void cereal::serialize(PortableBinaryInputArchive &archive, SizeTag<size_type &> &tag)
{
    archive(tag.size);
    LibVellum::LoadContext::requireBytes(tag.size, 1);
}

void cereal::load(PortableBinaryInputArchive &archive, bool &value)
{
    std::uint8_t byte = 0;
    archive(byte);
    if (byte > 1)
        throw Exception("Stored bool byte " + std::to_string(byte) + " is neither 0 nor 1");
    value = byte == 1;
}

namespace LibVellum {

LoadContext &loadContext()
{
    LoadContext *context = LoadContext::current();
    if (!context)
        throw cereal::Exception("Scene records are read only through SceneSerializer");
    return *context;
}

void checkLoaded(const std::shared_ptr<SceneElement> &element)
{
    if (element)
        loadContext().checkElement(element.get());
}

void checkLoaded(const std::shared_ptr<Effect> &effect)
{
    if (effect)
        loadContext().checkEffect(effect.get());
}

// Whether element is start or lies on the parent chain above it. Every parent a load sets is
// checked with this first, so the chains stay free of cycles and the walk ends.
bool isOnParentChain(const SceneElement *element, SceneElement::Pointer start)
{
    for (; start; start = start->parent()) {
        if (start.get() == element)
            return true;
    }
    return false;
}

// Child lists and "Elements" own their entries: null entries are dropped, and an entry that is
// the owner itself, a record still being read or an element on the owner's parent chain (an
// ancestor) or an element of another list would make the tree a graph, so it fails the load.
SceneElement::List adoptElements(const SceneElement::List &entries, const SceneElement *owner)
{
    LoadContext &context = loadContext();
    SceneElement::List adopted;
    for (const SceneElement::Pointer &entry : entries) {
        if (!entry)
            continue;
        if (entry.get() == owner || context.isOpen(entry.get())
            || (owner && isOnParentChain(entry.get(), owner->parent())))
            throw cereal::Exception("Stored element list holds its own owner or an ancestor");
        context.adopt(entry.get());
        adopted.append(entry);
    }
    return adopted;
}

} // namespace LibVellum
