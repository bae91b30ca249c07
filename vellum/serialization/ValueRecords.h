#pragma once

// The value records that many scene records hold under their own keys: the point, the colour
// and the path. Generic over the archive like every record; included by the serialization
// units that write or read them.

#include "scene/Color4ub.h"
#include "scene/Path.h"
#include "scene/Vector2.h"
#include "serialization/LoadContext.h"

#include <cereal/cereal.hpp>
#include <cereal/details/helpers.hpp>
#include <cereal/details/traits.hpp>

#include <cstdint>

namespace cereal {
class PortableBinaryInputArchive;

// Every binary sequence, map and string, cereal's polymorphic class name included, starts with
// a 64-bit count that cereal allocates for before it reads a single element. This overload is
// preferred to cereal's own template and fails the load when the input left cannot hold one
// byte per element; sequences of larger values check their own size as well. Every unit that
// reads portable binary archives must see it.
void serialize(PortableBinaryInputArchive &archive, SizeTag<size_type &> &tag);

// cereal copies a stored bool's byte into the bool as it is; any byte but 0 and 1 makes a bool
// that is neither true nor false, so it fails the load instead.
void load(PortableBinaryInputArchive &archive, bool &value);
} // namespace cereal

template <class Archive>
void serialize(Archive &archive, Vector2 &point)
{
    archive(cereal::make_nvp("x", point.x), cereal::make_nvp("y", point.y));
}

namespace LibVellum {

// Colour: one byte per channel in binary; JSON reads any unsigned 32-bit number and keeps its
// low 8 bits.
template <class Archive>
void serialize(Archive &archive, Color4ub &colour)
{
    if constexpr (cereal::traits::is_text_archive<Archive>::value) {
        quint32 channels[4] = {colour.r, colour.g, colour.b, colour.a};
        archive(cereal::make_nvp("r", channels[0]), cereal::make_nvp("g", channels[1]),
                cereal::make_nvp("b", channels[2]), cereal::make_nvp("a", channels[3]));
        colour = Color4ub(quint8(channels[0]), quint8(channels[1]), quint8(channels[2]),
                          quint8(channels[3]));
    } else {
        archive(cereal::make_nvp("r", colour.r), cereal::make_nvp("g", colour.g),
                cereal::make_nvp("b", colour.b), cereal::make_nvp("a", colour.a));
    }
}

namespace PathRecord {

// The smallest binary encoding of a point: its two floats.
inline constexpr std::uint64_t PointBytes = 8;

struct Points
{
    Path::Points &points;
};

template <class Archive>
void save(Archive &archive, const Points &list)
{
    archive(cereal::make_size_tag(static_cast<cereal::size_type>(list.points.size())));
    for (const Vector2 &point : list.points)
        archive(point);
}

template <class Archive>
void load(Archive &archive, Points &list)
{
    cereal::size_type count = 0;
    archive(cereal::make_size_tag(count));
    LoadContext::requireBytes(count, PointBytes);
    list.points.resize(qsizetype(count));
    for (Vector2 &point : list.points)
        archive(point);
}

struct Box
{
    Vector2 center;
    Vector2 offset;
};

template <class Archive>
void serialize(Archive &archive, Box &box)
{
    archive(cereal::make_nvp("center", box.center), cereal::make_nvp("offset", box.offset));
}

} // namespace PathRecord

// The stored box is the cache as it stands, never refreshed first; on loading it is kept in
// the cache but stays invalid.
template <class Archive>
void save(Archive &archive, const Path &path)
{
    const AABB &box = path.cachedBounds();
    Path::Points points = path.points();
    archive(cereal::make_nvp("Closed", path.isClosed()),
            cereal::make_nvp("AABB", PathRecord::Box{box.center, box.offset}),
            cereal::make_nvp("Points", PathRecord::Points{points}));
}

template <class Archive>
void load(Archive &archive, Path &path)
{
    bool closed = false;
    PathRecord::Box box;
    Path::Points points;
    PathRecord::Points pointList{points};
    archive(cereal::make_nvp("Closed", closed), cereal::make_nvp("AABB", box),
            cereal::make_nvp("Points", pointList));
    path.restore(closed, box.center, box.offset, std::move(points));
}

} // namespace LibVellum
