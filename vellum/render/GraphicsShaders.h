#pragma once

namespace LibVellum {

// The device's set of GPU programs and the draw operations built on them.
class GraphicsShaders
{
public:
    GraphicsShaders();
    GraphicsShaders(const GraphicsShaders &) = delete;
    GraphicsShaders &operator=(const GraphicsShaders &) = delete;
    ~GraphicsShaders();
};

} // namespace LibVellum
