#pragma once

// What the record units share: the running load, the checks of pointers read from the file and
// the list of shared pointers. For the units of this folder that define records only.

#include "scene/SceneElement.h"
#include "serialization/LoadContext.h"

#include <cereal/cereal.hpp>
#include <cereal/details/helpers.hpp>

#include <cstdint>
#include <memory>

namespace LibVellum {

class Effect;

// The smallest binary encoding of a pointer: its polymorphic id.
inline constexpr std::uint64_t PointerBytes = 4;

// The context of the running load; a record read outside SceneSerializer fails.
LoadContext &loadContext();

// A pointer read from the file must name an object of this load of the declared kind.
void checkLoaded(const std::shared_ptr<SceneElement> &element);
void checkLoaded(const std::shared_ptr<Effect> &effect);

// A list of shared pointers written as a sequence of its own: an array in JSON, a count and
// the pointers in binary. Entries are checked as objects of this load of the declared kind.
template <class T>
struct PointerList
{
    QList<std::shared_ptr<T>> &items;
};

template <class Archive, class T>
void save(Archive &archive, const PointerList<T> &list)
{
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(list.items.size())));
    for (const std::shared_ptr<T> &item : list.items)
        archive(item);
}

template <class Archive, class T>
void load(Archive &archive, PointerList<T> &list)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    LoadContext::requireBytes(count, PointerBytes);
    QList<std::shared_ptr<T>> items;
    for (cereal::size_type i = 0; i < count; ++i) {
        std::shared_ptr<T> item;
        archive(item);
        checkLoaded(item);
        items.append(std::move(item));
    }
    list.items = std::move(items);
}

bool isOnParentChain(const SceneElement *element, SceneElement::Pointer start);
SceneElement::List adoptElements(const SceneElement::List &entries, const SceneElement *owner);

} // namespace LibVellum

// Instantiates the record of a class for the four archives in the unit that defines it; the
// other units reach it through its declaration in SceneRecords.h.
#define VELLUM_INSTANTIATE_RECORD(Type)                                                           \
    template void save(cereal::JSONOutputArchive &, const Type &);                                \
    template void save(cereal::PortableBinaryOutputArchive &, const Type &);                      \
    template void load(cereal::JSONInputArchive &, Type &);                                       \
    template void load(cereal::PortableBinaryInputArchive &, Type &)

#define VELLUM_INSTANTIATE_VERSIONED_RECORD(Type)                                                 \
    template void save(cereal::JSONOutputArchive &, const Type &, std::uint32_t);                 \
    template void save(cereal::PortableBinaryOutputArchive &, const Type &, std::uint32_t);       \
    template void load(cereal::JSONInputArchive &, Type &, std::uint32_t);                        \
    template void load(cereal::PortableBinaryInputArchive &, Type &, std::uint32_t)
