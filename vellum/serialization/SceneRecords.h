#pragma once

// The scene record as the entry points of SceneSerializer need it. The records themselves
// live in SceneRecords.cpp, instantiated there for the four archives.

#include "serialization/ClassVersions.h"
#include "serialization/ValueRecords.h"

#include <concepts>
#include <cstdint>

namespace LibVellum {

template <class Archive, std::same_as<Scene> Document>
void save(Archive &archive, const Document &scene, std::uint32_t version);
template <class Archive, std::same_as<Scene> Document>
void load(Archive &archive, Document &scene, std::uint32_t version);

} // namespace LibVellum
