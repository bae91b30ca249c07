#pragma once

#include "scene/Vector2.h"

#include <QString>

namespace LibVellum {

// Where the material image of a simulated tooth sits: its file and its placement. The path is
// absolute in memory; scene files store it relative to the data root.
struct SimulationtexTextureInfo
{
    SimulationtexTextureInfo() = default;
    SimulationtexTextureInfo(const SimulationtexTextureInfo &) = default;
    SimulationtexTextureInfo &operator=(const SimulationtexTextureInfo &) = default;
    virtual ~SimulationtexTextureInfo() = default;

    QString texturePath;
    Vector2 scale{1.0f, 1.0f};
    float angle = 0.0f;
    bool adjustPosition = false;
    Vector2 position;
    bool initialized = true;
};

} // namespace LibVellum
