#pragma once

// The scene library is a static library, so the linker keeps its compiled-in resources (the GLSL
// programs under ":/shaders" and the stripes texture) only when the consuming program registers
// them: call this once at start-up, before the first graphics device is made.
namespace LibVellum {

void initResources();

} // namespace LibVellum
