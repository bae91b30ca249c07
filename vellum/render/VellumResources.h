#pragma once

// The scene library is a static library, so the linker keeps its compiled-in resources (the GLSL
// programs under ":/shaders", textures, tool images and guide outlines) only when the consuming
// program registers them. The graphics device registers them when it is made; code that reads
// them without a device calls this first. Registering again is harmless.
namespace LibVellum {

void initResources();

} // namespace LibVellum
